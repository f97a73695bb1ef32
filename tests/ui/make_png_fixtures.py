#!/usr/bin/env python3
"""Writes the PNG decoder's fixtures, each expected result computed from the
pixels the file was made from, never by decoding it:

  good/NAME.png, good/NAME.bgra  small pictures of every colour type and bit
                                 depth, every row filter, split and padded
                                 image data, ancillary chunks; .bgra holds
                                 the expected premultiplied B, G, R, A bytes
  bad/NAME.png                   malformed or refused files
  skin/NAME.png, skin/NAME.bgra  every picture of the skin package, drawn by
                                 tools/art, with the canvas's own pixels
  skin/list.txt                  the skin names
  seeds/                         the good and skin pictures, as fuzz seeds

usage: make_png_fixtures.py OUTPUT_DIR"""
import os
import shutil
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "art"))
import make_skin_art  # noqa: E402
import raster  # noqa: E402

SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunk(kind, data, crc=None):
    if crc is None:
        crc = zlib.crc32(kind + data) & 0xFFFFFFFF
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def ihdr(width, height, depth, colour, compression=0, filter_method=0, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, compression, filter_method, interlace))


def pack_row(samples, depth):
    """Packs one row of samples (already flattened over channels)."""
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out = bytearray()
    acc, bits = 0, 0
    for s in samples:
        acc = (acc << depth) | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, prev, step):
    out = bytearray([kind])
    for i, x in enumerate(row):
        left = row[i - step] if i >= step else 0
        up = prev[i]
        up_left = prev[i - step] if i >= step else 0
        predictor = [0, left, up, (left + up) // 2, paeth(left, up, up_left)][kind]
        out.append((x - predictor) & 0xFF)
    return bytes(out)


def image_data(rows, depth, channels, filters):
    """The filtered, uncompressed scanlines; row y uses filters[y % len]."""
    step = max(1, channels * depth // 8)
    packed = [pack_row(r, depth) for r in rows]
    prev = bytes(len(packed[0]))
    out = b""
    for y, row in enumerate(packed):
        out += filter_row(filters[y % len(filters)], row, prev, step)
        prev = row
    return out


def scale8(v, depth):
    if depth == 16:
        return (v * 255 + 32767) // 65535
    return v * 255 // ((1 << depth) - 1)


def premultiply(c, a):
    return (c * a + 127) // 255


def bgra(r, g, b, a):
    return bytes([premultiply(b, a), premultiply(g, a), premultiply(r, a), a])


class Lcg:
    def __init__(self, seed):
        self.state = seed

    def next(self, limit):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return (self.state >> 8) % limit


def make_picture(name, width, height, depth, colour, seed=1, filters=(0, 1, 2, 3, 4), palette=None, trns=None,
                 before_idat=b"", after_idat=b"", idat_split=None, key_every=0):
    """Random samples of the given format; returns (png bytes, expected bgra)."""
    rnd = Lcg(seed)
    channels = CHANNELS[colour]
    limit = (len(palette) if palette else 1 << depth) if colour == 3 else 1 << depth
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            row.extend(rnd.next(limit) for _ in range(channels))
        rows.append(row)
    # Plant the transparent key value in some pixels.
    if key_every and trns is not None and colour in (0, 2):
        for y in range(height):
            for x in range(width):
                if (x + y) % key_every == 0:
                    rows[y][x * channels:(x + 1) * channels] = list(trns)
    expected = b""
    for row in rows:
        for x in range(width):
            s = row[x * channels:(x + 1) * channels]
            if colour == 0:
                v = scale8(s[0], depth)
                a = 0 if trns is not None and s[0] == trns[0] else 255
                expected += bgra(v, v, v, a)
            elif colour == 2:
                a = 0 if trns is not None and list(s) == list(trns) else 255
                expected += bgra(scale8(s[0], depth), scale8(s[1], depth), scale8(s[2], depth), a)
            elif colour == 3:
                r, g, b = palette[s[0]]
                a = trns[s[0]] if trns is not None and s[0] < len(trns) else 255
                expected += bgra(r, g, b, a)
            elif colour == 4:
                v = scale8(s[0], depth)
                expected += bgra(v, v, v, scale8(s[1], depth))
            else:
                expected += bgra(*(scale8(v, depth) for v in s))
    raw = image_data(rows, depth, channels, filters)
    stream = zlib.compress(raw, 9)
    if idat_split:
        idats = b"".join(chunk(b"IDAT", stream[i:i + idat_split]) for i in range(0, len(stream), idat_split))
        idats = chunk(b"IDAT", b"") + idats + chunk(b"IDAT", b"")
    else:
        idats = chunk(b"IDAT", stream)
    extra = b""
    if palette is not None:
        extra += chunk(b"PLTE", b"".join(bytes(p) for p in palette))
    if trns is not None:
        if colour == 3:
            extra += chunk(b"tRNS", bytes(trns))
        else:
            extra += chunk(b"tRNS", b"".join(struct.pack(">H", v) for v in trns))
    png = SIGNATURE + ihdr(width, height, depth, colour) + before_idat + extra + idats + after_idat + chunk(b"IEND", b"")
    return png, expected


def palette_of(n, seed):
    rnd = Lcg(seed)
    return [(rnd.next(256), rnd.next(256), rnd.next(256)) for _ in range(n)]


def good_pictures():
    text = chunk(b"tEXt", b"Comment\x00made for the decoder test")
    gamma = chunk(b"gAMA", struct.pack(">I", 45455))
    cases = {
        "rgba8": dict(width=7, height=5, depth=8, colour=6),
        "rgba16": dict(width=5, height=6, depth=16, colour=6),
        "rgb8": dict(width=9, height=5, depth=8, colour=2),
        "rgb16": dict(width=4, height=5, depth=16, colour=2),
        "rgb8_key": dict(width=6, height=5, depth=8, colour=2, trns=(10, 200, 30), key_every=3),
        "rgb16_key": dict(width=6, height=5, depth=16, colour=2, trns=(1000, 20000, 65535), key_every=4),
        "rgb8_suggested_palette": dict(width=5, height=5, depth=8, colour=2, palette=palette_of(12, 3)),
        "grey1": dict(width=13, height=5, depth=1, colour=0),
        "grey2": dict(width=11, height=5, depth=2, colour=0),
        "grey4": dict(width=7, height=6, depth=4, colour=0),
        "grey8": dict(width=8, height=5, depth=8, colour=0),
        "grey16": dict(width=5, height=5, depth=16, colour=0),
        "grey4_key": dict(width=9, height=5, depth=4, colour=0, trns=(7,), key_every=2),
        "grey8_key": dict(width=6, height=5, depth=8, colour=0, trns=(128,), key_every=3),
        "grey16_key": dict(width=6, height=5, depth=16, colour=0, trns=(40000,), key_every=3),
        "grey_alpha8": dict(width=7, height=5, depth=8, colour=4),
        "grey_alpha16": dict(width=5, height=5, depth=16, colour=4),
        "palette1": dict(width=17, height=5, depth=1, colour=3, palette=palette_of(2, 5)),
        "palette2": dict(width=10, height=5, depth=2, colour=3, palette=palette_of(3, 6)),
        "palette4": dict(width=9, height=6, depth=4, colour=3, palette=palette_of(16, 7)),
        "palette8": dict(width=8, height=5, depth=8, colour=3, palette=palette_of(200, 8)),
        "palette8_alpha": dict(width=8, height=6, depth=8, colour=3, palette=palette_of(40, 9),
                               trns=[(i * 37) % 256 for i in range(25)]),
        "palette4_alpha": dict(width=7, height=5, depth=4, colour=3, palette=palette_of(16, 10), trns=[0, 128, 255, 7]),
        "filter_none": dict(width=6, height=4, depth=8, colour=6, filters=(0,)),
        "filter_sub": dict(width=6, height=4, depth=8, colour=6, filters=(1,)),
        "filter_up": dict(width=6, height=4, depth=8, colour=6, filters=(2,)),
        "filter_average": dict(width=6, height=4, depth=8, colour=6, filters=(3,)),
        "filter_paeth": dict(width=6, height=4, depth=8, colour=6, filters=(4,)),
        "filter_paeth_grey1": dict(width=20, height=4, depth=1, colour=0, filters=(4, 3, 1)),
        "one_pixel": dict(width=1, height=1, depth=8, colour=6),
        "one_row": dict(width=300, height=1, depth=8, colour=2, filters=(4,)),
        "one_column": dict(width=1, height=40, depth=16, colour=4),
        "split_idat": dict(width=12, height=8, depth=8, colour=6, idat_split=7),
        "one_byte_idats": dict(width=5, height=3, depth=8, colour=2, idat_split=1),
        "ancillary_chunks": dict(width=6, height=4, depth=8, colour=6, before_idat=text + gamma, after_idat=text),
    }
    for i, (name, args) in enumerate(sorted(cases.items())):
        yield name, make_picture(name, seed=i + 11, **args)


def replace_chunk(png, kind, data, crc=None):
    """The file with the first chunk of `kind` given new data."""
    pos = 8
    while pos < len(png):
        length = struct.unpack(">I", png[pos:pos + 4])[0]
        if png[pos + 4:pos + 8] == kind:
            return png[:pos] + chunk(kind, data, crc) + png[pos + 12 + length:]
        pos += 12 + length
    raise ValueError(kind)


def chunks_of(png):
    out = []
    pos = 8
    while pos < len(png):
        length = struct.unpack(">I", png[pos:pos + 4])[0]
        out.append((png[pos + 4:pos + 8], png[pos + 8:pos + 8 + length]))
        pos += 12 + length
    return out


def assemble(parts):
    return SIGNATURE + b"".join(chunk(k, d) for k, d in parts)


def simple(width, height, depth, colour, raw, **header):
    return SIGNATURE + ihdr(width, height, depth, colour, **header) + chunk(b"IDAT", zlib.compress(raw)) + \
        chunk(b"IEND", b"")


def bad_pictures():
    base, _ = make_picture("base", 5, 4, 8, 6, seed=99)
    parts = chunks_of(base)
    header, idat, end = parts[0], parts[1], parts[2]
    stream = idat[1]
    raw = zlib.decompress(stream)
    row = len(raw) // 4
    pal_base, _ = make_picture("pal", 4, 3, 8, 3, seed=98, palette=palette_of(5, 1))
    pal_parts = chunks_of(pal_base)  # IHDR PLTE IDAT IEND
    text = (b"tEXt", b"a\x00b")
    yield "empty", b""
    yield "signature_only", SIGNATURE
    yield "bad_signature", b"\x89PNG\r\n\x1a\x0a"[:7] + b"\x0b" + base[8:]
    yield "truncated_in_header", base[:20]
    yield "truncated_in_data", base[:60]
    yield "truncated_before_end", base[:-12]
    yield "truncated_in_end", base[:-3]
    yield "bad_header_crc", replace_chunk(base, b"IHDR", header[1], crc=0x12345678)
    yield "bad_data_crc", replace_chunk(base, b"IDAT", stream, crc=(zlib.crc32(b"IDAT" + stream) ^ 1) & 0xFFFFFFFF)
    yield "bad_ancillary_crc", assemble([header]) + chunk(b"tEXt", b"a\x00b", crc=0) + assemble([idat, end])[8:]
    yield "length_past_end", base[:33] + struct.pack(">I", len(stream) + 1000) + base[37:]
    yield "length_huge", base[:33] + struct.pack(">I", 0x80000000) + base[37:]
    yield "data_before_header", assemble([idat, header, end])
    yield "two_headers", assemble([header, header, idat, end])
    yield "header_too_short", assemble([(b"IHDR", header[1][:12]), idat, end])
    yield "header_too_long", assemble([(b"IHDR", header[1] + b"\x00"), idat, end])
    yield "width_zero", simple(0, 4, 8, 6, raw)
    yield "height_zero", simple(5, 0, 8, 6, raw)
    yield "width_over_limit", simple(16385, 1, 8, 0, b"\x00" * 16386)
    yield "height_over_limit", simple(1, 16385, 8, 0, b"\x00\x00" * 16385)
    yield "width_huge", simple(0x80000001, 1, 8, 0, b"\x00\x00")
    yield "pixels_over_limit", simple(4097, 4096, 1, 0, b"\x00" * 513 * 4096)
    # 64 MiB of pixels from a few bytes of image data: refused before the
    # pixels are asked for.
    yield "more_rows_than_data_could_hold", simple(4096, 4096, 8, 6, b"\x00" * 10)
    yield "depth_3", simple(5, 4, 3, 0, raw)
    yield "colour_type_5", simple(5, 4, 8, 5, raw)
    yield "colour_type_7", simple(5, 4, 8, 7, raw)
    yield "rgb_depth_4", simple(5, 4, 4, 2, raw)
    yield "rgba_depth_1", simple(5, 4, 1, 6, raw)
    yield "palette_depth_16", simple(5, 4, 16, 3, raw)
    yield "compression_method_1", simple(5, 4, 8, 6, raw, compression=1)
    yield "filter_method_1", simple(5, 4, 8, 6, raw, filter_method=1)
    yield "interlaced", simple(5, 4, 8, 6, raw, interlace=1)
    yield "interlace_method_2", simple(5, 4, 8, 6, raw, interlace=2)
    yield "row_filter_5", simple(5, 4, 8, 6, raw[:row] + b"\x05" + raw[row + 1:])
    yield "row_filter_255", simple(5, 4, 8, 6, raw[:3 * row] + b"\xff" + raw[3 * row + 1:])
    yield "not_zlib", assemble([header, (b"IDAT", b"\x00" * 20), end])
    yield "corrupt_deflate", assemble([header, (b"IDAT", stream[:2] + b"\xff" * (len(stream) - 2)), end])
    yield "zlib_bad_checksum", assemble([header, (b"IDAT", stream[:-1] + bytes([stream[-1] ^ 1])), end])
    yield "zlib_no_checksum", assemble([header, (b"IDAT", stream[:-4]), end])
    yield "zlib_preset_dictionary", assemble([header, (b"IDAT", b"\x78\xbb" + b"\x00" * 12), end])
    yield "zlib_window_64k", assemble([header, (b"IDAT", bytes([0x88, (31 - (0x88 * 256) % 31) % 31]) + stream[2:]),
                                       end])
    yield "one_row_missing", simple(5, 4, 8, 6, raw[:3 * row])
    yield "part_row_missing", simple(5, 4, 8, 6, raw[:-1])
    yield "extra_row", simple(5, 4, 8, 6, raw + raw[:row])
    yield "extra_byte", simple(5, 4, 8, 6, raw + b"\x00")
    yield "bytes_after_stream", assemble([header, (b"IDAT", stream + b"\x00"), end])
    yield "data_chunk_after_stream", assemble([header, idat, (b"IDAT", b"\x00"), end])
    yield "data_chunks_apart", assemble([header, (b"IDAT", stream[:10]), text, (b"IDAT", stream[10:]), end])
    yield "no_data", assemble([header, end])
    yield "only_empty_data", assemble([header, (b"IDAT", b""), end])
    yield "no_end", assemble([header, idat])
    yield "end_not_empty", assemble([header, idat, (b"IEND", b"x")])
    yield "bytes_after_end", base + b"\x00"
    yield "chunk_after_end", base + chunk(b"tEXt", b"a\x00b")
    yield "data_after_end", assemble([header, (b"IDAT", stream[:10]), end, (b"IDAT", stream[10:]), end])
    yield "unknown_critical_chunk", assemble([header, (b"CRIT", b"x"), idat, end])
    yield "chunk_type_not_letters", assemble([header, (b"t3Xt", b"x"), idat, end])
    yield "chunk_cut_in_type", base[:-12] + b"\x00\x00\x00\x00IE"
    # Palettes and transparency.
    pal_header, plte, pal_idat = pal_parts[0], pal_parts[1], pal_parts[2]
    yield "palette_missing", assemble([pal_header, pal_idat, end])
    yield "palette_after_data", assemble([pal_header, pal_idat, plte, end])
    yield "palette_twice", assemble([pal_header, plte, plte, pal_idat, end])
    yield "palette_empty", assemble([pal_header, (b"PLTE", b""), pal_idat, end])
    yield "palette_length_not_triples", assemble([pal_header, (b"PLTE", plte[1] + b"\x00"), pal_idat, end])
    yield "palette_too_long", assemble([pal_header, (b"PLTE", b"\x01" * 771), pal_idat, end])
    yield "palette_index_past_end", assemble([pal_header, (b"PLTE", plte[1][:6]), pal_idat, end])
    yield "palette_longer_than_depth_allows", simple(8, 2, 1, 3, b"\x00\x55" * 2)[:33] + \
        chunk(b"PLTE", b"\x00" * 9) + simple(8, 2, 1, 3, b"\x00\x55" * 2)[33:]
    yield "palette_for_grey", assemble([(b"IHDR", struct.pack(">IIBBBBB", 5, 4, 8, 0, 0, 0, 0)), plte,
                                        (b"IDAT", zlib.compress(b"\x00\x01\x02\x03\x04\x05" * 4)), end])
    yield "transparency_before_palette", assemble([pal_header, (b"tRNS", b"\x00"), plte, pal_idat, end])
    yield "transparency_longer_than_palette", assemble([pal_header, plte, (b"tRNS", b"\x00" * 6), pal_idat, end])
    yield "transparency_twice", assemble([pal_header, plte, (b"tRNS", b"\x00"), (b"tRNS", b"\x00"), pal_idat, end])
    yield "transparency_after_data", assemble([pal_header, plte, pal_idat, (b"tRNS", b"\x00"), end])
    yield "transparency_with_alpha_channel", assemble([header, (b"tRNS", b"\x00" * 6), idat, end])
    rgb_raw = (b"\x00" + b"\x10" * 15) * 4
    rgb_header = (b"IHDR", struct.pack(">IIBBBBB", 5, 4, 8, 2, 0, 0, 0))
    yield "rgb_transparency_short", assemble([rgb_header, (b"tRNS", b"\x00" * 4), (b"IDAT", zlib.compress(rgb_raw)),
                                              end])
    grey_header = (b"IHDR", struct.pack(">IIBBBBB", 5, 4, 8, 0, 0, 0, 0))
    yield "grey_transparency_long", assemble([grey_header, (b"tRNS", b"\x00" * 3),
                                              (b"IDAT", zlib.compress(b"\x00" * 24)), end])


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main(out):
    for sub in ("good", "bad", "skin", "seeds"):
        shutil.rmtree(os.path.join(out, sub), ignore_errors=True)
    for name, (png, expected) in good_pictures():
        write(os.path.join(out, "good", name + ".png"), png)
        write(os.path.join(out, "good", name + ".bgra"), expected)
        write(os.path.join(out, "seeds", "good_" + name + ".png"), png)
    names = set()
    for name, png in bad_pictures():
        assert name not in names, name
        names.add(name)
        write(os.path.join(out, "bad", name + ".png"), png)
    skin_names = []
    for member, canvas in make_skin_art.pictures().items():
        flat = member.replace("/", "_")[:-len(".png")]
        png = raster.png_bytes(canvas)
        expected = b"".join(bgra(*p) for p in canvas.px)
        write(os.path.join(out, "skin", flat + ".png"), png)
        write(os.path.join(out, "skin", flat + ".bgra"), expected)
        write(os.path.join(out, "seeds", "skin_" + flat + ".png"), png)
        skin_names.append(flat)
    write(os.path.join(out, "skin", "list.txt"), "".join(n + "\n" for n in skin_names).encode())


if __name__ == "__main__":
    main(sys.argv[1])
