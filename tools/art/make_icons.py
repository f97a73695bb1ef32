"""Generates the installer's two icon groups: program.ico (a rising chart on
a blue tile) and secondary.ico (the same on an amber tile), each with images
of 256, 96, 48, 32 and 16 pixels.

usage: make_icons.py OUTPUT_DIR"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import raster  # noqa: E402

SIZES = (256, 96, 48, 32, 16)


def draw(size, top, bottom):
    c = raster.Canvas(size, size)
    s = size / 256.0
    margin = 8 * s
    c.paint(raster.sd_round_rect(margin, margin, size - margin, size - margin, 44 * s),
            raster.vertical_gradient(top, bottom, margin, size - margin))
    # Three bars and a rising line with a dot at its peak.
    bar = (255, 255, 255, 90)
    for i, height in enumerate((60, 95, 130)):
        x0 = (62 + i * 48) * s
        c.paint(raster.sd_round_rect(x0, (200 - height) * s, x0 + 30 * s, 200 * s, 5 * s), bar)
    line = [(52 * s, 170 * s), (102 * s, 128 * s), (140 * s, 146 * s), (196 * s, 78 * s)]
    c.paint(raster.sd_polyline(line, max(0.9, 11 * s)), (255, 255, 255, 255))
    c.paint(raster.sd_circle(196 * s, 78 * s, max(1.2, 17 * s)), (255, 214, 90, 255))
    return c


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    themes = {
        "program.ico": ((38, 132, 228, 255), (18, 62, 140, 255)),
        "secondary.ico": ((247, 170, 60, 255), (196, 96, 20, 255)),
    }
    for name, (top, bottom) in themes.items():
        data = raster.ico_bytes([draw(size, top, bottom) for size in SIZES])
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
