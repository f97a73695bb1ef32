"""Small pure-Python raster helpers for the project's generated artwork:
an RGBA canvas painted with anti-aliased shapes, PNG and ICO writers.
Output is a pure function of the drawing calls, so builds are reproducible."""
import math
import struct
import zlib


class Canvas:
    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.px = [list(fill) for _ in range(width * height)]

    def blend(self, x, y, rgba, coverage):
        if coverage <= 0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        a = rgba[3] / 255.0 * min(coverage, 1.0)
        dst = self.px[y * self.width + x]
        da = dst[3] / 255.0
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for i in range(3):
            dst[i] = int(round((rgba[i] * a + dst[i] * da * (1 - a)) / oa))
        dst[3] = int(round(oa * 255))

    def paint(self, sdf, color, bbox=None):
        """Fills the region where the signed distance `sdf(x, y)` (pixels,
        negative inside) is below zero, with one pixel of anti-aliasing.
        `color` is an RGBA tuple or a function of (x, y) giving one."""
        x0, y0, x1, y1 = bbox or (0, 0, self.width, self.height)
        for y in range(max(0, int(y0) - 1), min(self.height, int(y1) + 2)):
            for x in range(max(0, int(x0) - 1), min(self.width, int(x1) + 2)):
                cx, cy = x + 0.5, y + 0.5
                d = sdf(cx, cy)
                cov = 0.5 - d
                if cov > 0:
                    self.blend(x, y, color(cx, cy) if callable(color) else color, cov)

    def rgba_rows(self):
        return [bytes(v for p in self.px[y * self.width:(y + 1) * self.width] for v in p)
                for y in range(self.height)]


def sd_round_rect(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def f(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0), max(qy, 0))
        return outside + min(max(qx, qy), 0) - r
    return f


def sd_circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def sd_polyline(points, half_width):
    segs = list(zip(points, points[1:]))

    def f(x, y):
        best = 1e9
        for (ax, ay), (bx, by) in segs:
            dx, dy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
            best = min(best, math.hypot(x - ax - t * dx, y - ay - t * dy))
        return best - half_width
    return f


def sd_polygon(points):
    """Signed distance to a simple polygon (negative inside)."""
    n = len(points)

    def f(x, y):
        d = 1e18
        inside = False
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            ex, ey = bx - ax, by - ay
            wx, wy = x - ax, y - ay
            t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
            d = min(d, (wx - ex * t) ** 2 + (wy - ey * t) ** 2)
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / ey:
                inside = not inside
        return -math.sqrt(d) if inside else math.sqrt(d)
    return f


def vertical_gradient(top, bottom, y0, y1):
    def f(x, y):
        t = max(0.0, min(1.0, (y - y0) / max(1e-9, y1 - y0)))
        return tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom))
    return f


def png_bytes(canvas):
    raw = b"".join(b"\x00" + row for row in canvas.rgba_rows())

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    ihdr = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def write_png(path, canvas):
    with open(path, "wb") as f:
        f.write(png_bytes(canvas))


def _dib_bytes(canvas):
    w, h = canvas.width, canvas.height
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = canvas.rgba_rows()
    pixels = b"".join(bytes(b for i in range(0, len(row), 4) for b in (row[i + 2], row[i + 1], row[i], row[i + 3]))
                      for row in reversed(rows))
    mask_stride = ((w + 31) // 32) * 4
    mask = b"\x00" * (mask_stride * h)
    return header + pixels + mask


def ico_bytes(canvases):
    """An icon file: images of 256 pixels are stored as PNG, smaller ones as
    32-bit DIBs with an empty AND mask."""
    images = [png_bytes(c) if c.width >= 256 else _dib_bytes(c) for c in canvases]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for c, data in zip(canvases, images):
        out += struct.pack("<BBBBHHII", c.width % 256, c.height % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)
