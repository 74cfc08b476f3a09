#!/usr/bin/env python3
"""The image codec cases' oracle: writes PNG and BMP files with struct and
zlib alone, and reads back the ones zef wrote.

    oracle.py write DIR         pictures in DIR, each NAME.png or NAME.bmp
                                beside NAME.argb, its pixels as zef lays
                                them out (B, G, R, A bytes, rows top down)
    oracle.py read FILE ARGB    prints true when the PNG or BMP FILE holds
                                exactly the pixels of ARGB, else what differs
"""
import os
import struct
import sys
import zlib

W, H = 7, 5


def pattern(w, h):
    """(r, g, b, a) rows: every channel varies, alpha from 0 to 255."""
    return [[((x * 37 + y * 11) % 256, (x * y * 53 + 7) % 256, (x + y * 3) * 19 % 256,
              (255 if y == 0 else (x * 41 + y * 67) % 256 if x else 0))
             for x in range(w)] for y in range(h)]


def argb(rows):
    return b"".join(bytes((b, g, r, a)) for row in rows for (r, g, b, a) in row)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def filter_row(kind, row, prior, bpp):
    out = bytearray()
    for i, v in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prior[i]
        c = prior[i - bpp] if i >= bpp else 0
        pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
        out.append((v - pred) % 256)
    return bytes([kind]) + bytes(out)


def unfilter(data, stride, bpp, h):
    rows, prior, at = [], bytes(stride), 0
    for _ in range(h):
        kind, line, at = data[at], bytearray(data[at + 1:at + 1 + stride]), at + 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prior[i]
            c = prior[i - bpp] if i >= bpp else 0
            line[i] = (line[i] + [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]) % 256
        rows.append(bytes(line))
        prior = line
    return rows


def png(rows, filters=None, level=6):
    """An RGBA PNG; row y uses filters[y % len(filters)]."""
    h, w = len(rows), len(rows[0])
    raw, prior = [], bytes(w * 4)
    for y, row in enumerate(rows):
        line = bytes(v for px in row for v in px)
        raw.append(filter_row(filters[y % len(filters)] if filters else 0, line, prior, 4))
        prior = line
    ihdr = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(b"".join(raw), level)) + chunk(b"IEND", b""))


def read_png(data):
    """(r, g, b, a) rows of an 8-bit RGBA or RGB PNG, not interlaced."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    bpp = 4 if colour == 6 else 3
    lines = unfilter(zlib.decompress(idat), w * bpp, bpp, h)
    return [[tuple(line[x * bpp:x * bpp + 3]) + ((line[x * bpp + 3],) if bpp == 4 else (255,))
             for x in range(w)] for line in lines]


def bmp(rows, bits, top_down=False):
    """A BMP of 1, 4, 8, 24 or 32 bits; 32 bits with BITFIELDS masks and a
    108-byte header carrying the alpha mask, the others BI_RGB."""
    h, w = len(rows), len(rows[0])
    palette = []
    if bits <= 8:
        for row in rows:
            for px in row:
                if px[:3] not in palette:
                    palette.append(px[:3])
        assert len(palette) <= 1 << bits
    stride = (w * bits + 31) // 32 * 4
    pixels = b""
    for row in (rows if top_down else rows[::-1]):
        if bits == 24:
            line = b"".join(bytes((b, g, r)) for r, g, b, _ in row)
        elif bits == 32:
            line = b"".join(bytes((b, g, r, a)) for r, g, b, a in row)
        else:
            value = 0
            for px in row:
                value = value << bits | palette.index(px[:3])
            value <<= stride * 8 - w * bits
            line = value.to_bytes(stride, "big")
        pixels += line + bytes(stride - len(line))
    header_size = 108 if bits == 32 else 40
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    offset = 14 + header_size + len(colours)
    info = struct.pack("<IiiHHIIiiII", header_size, w, -h if top_down else h, 1, bits,
                       3 if bits == 32 else 0, len(pixels), 2835, 2835, len(palette), 0)
    if bits == 32:
        info += struct.pack("<IIII", 0xFF0000, 0xFF00, 0xFF, 0xFF000000) + b"BGRs" + bytes(48)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + colours + pixels


def read_bmp(data):
    """(r, g, b, a) rows of the 32-bit BI_RGB BMP that zef writes."""
    assert data[:2] == b"BM"
    offset, = struct.unpack("<I", data[10:14])
    size, w, h, planes, bits, compression = struct.unpack("<IiiHHI", data[14:34])
    assert bits == 32 and compression == 0 and size == 40
    rows = [[tuple(data[offset + (y * w + x) * 4:offset + (y * w + x) * 4 + 4])
             for x in range(w)] for y in range(abs(h))]
    rows = [[(r, g, b, a) for (b, g, r, a) in row] for row in rows]
    return rows if h < 0 else rows[::-1]


def write(directory):
    rows = pattern(W, H)
    opaque = [[px[:3] + (255,) for px in row] for row in rows]
    # A few colours for the palette depths.
    few = [[((x + y) % 2 * 255, 0, 0, 255) for x in range(W)] for y in range(H)]
    eight = [[((x * 30) % 256, y * 40, 99, 255) for x in range(W)] for y in range(H)]
    sixteen = [[((x % 4) * 80, (y % 4) * 80, 0, 255) for x in range(W)] for y in range(H)]
    files = {
        "filters.png": (png(rows, [0, 1, 2, 3, 4]), rows),
        "bottom-up-24.bmp": (bmp(opaque, 24), opaque),
        "top-down-32.bmp": (bmp(rows, 32, True), rows),
        "one-bit.bmp": (bmp(few, 1), few),
        "four-bit.bmp": (bmp(sixteen, 4, True), sixteen),
        "eight-bit.bmp": (bmp(eight, 8), eight),
    }
    for name, (data, pixels) in files.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
        with open(os.path.join(directory, os.path.splitext(name)[0] + ".argb"), "wb") as f:
            f.write(argb(pixels))


def read(path, expected):
    data = open(path, "rb").read()
    rows = read_png(data) if path.endswith(".png") else read_bmp(data)
    want = open(expected, "rb").read()
    print("true" if argb(rows) == want else f"differs: {argb(rows).hex()} {want.hex()}")


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
    else:
        read(sys.argv[2], sys.argv[3])
