#!/usr/bin/env python3
"""Writes the reference pictures of draw-image-all.zef: each scene's shapes
laid out by hand, each pixel's colour the share of 8x8 samples inside a
shape, painted over white in the scene's order. The pictures owe nothing to
cairo nor to zef: a raster that matches them within a few levels draws what
the commands say.

    make_references.py   # writes NAME.png beside this file

Coordinates name pixel centres, as DRAW's do: pixel (i, j) covers the
points from i - 0.5 to i + 0.5 across and j - 0.5 to j + 0.5 down.
"""
import math
import os
import struct
import zlib

SIZE = 100
SAMPLES = 8
WHITE = (255, 255, 255)


def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def turned(shape, tx, ty, degrees):
    """The shape moved by tx, ty and turned clockwise on the picture."""
    a = math.radians(degrees)
    def inside(x, y):
        dx, dy = x - tx, y - ty
        return shape(dx * math.cos(a) + dy * math.sin(a), -dx * math.sin(a) + dy * math.cos(a))
    return inside


def triangle(p, q, r):
    def side(a, b, x, y):
        return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])
    def inside(x, y):
        s = [side(p, q, x, y), side(q, r, x, y), side(r, p, x, y)]
        return all(v >= 0 for v in s) or all(v <= 0 for v in s)
    return inside


def outline(x0, y0, x1, y1, width):
    """A box's outline with mitred corners: the band of the width centred
    on its edges."""
    h = width / 2
    outer, inner = box(x0 - h, y0 - h, x1 + h, y1 + h), box(x0 + h, y0 + h, x1 - h, y1 - h)
    return lambda x, y: outer(x, y) and not inner(x, y)


# Each scene: (shape, colour) in drawing order; the commands are the case's.
SCENES = {
    # pen off fill-pen 255.0.0 box 10x10 60x40 fill-pen 0.128.0 circle 70x60 20
    # pen 0.0.255 line-width 3 line 0x85 99x85
    "shapes": [
        (box(10, 10, 60, 40), (255, 0, 0)),
        (ellipse(70, 60, 20, 20), (0, 128, 0)),
        (box(0, 83.5, 99, 86.5), (0, 0, 255)),
    ],
    # pen off fill-pen 0.0.255 translate 50x50 rotate 30 box -25x-15 25x15
    # reset-matrix fill-pen 255.160.0 ellipse 5x60 40x30
    # polygon 60x95 95x95 80x60
    "turned": [
        (turned(box(-25, -15, 25, 15), 50, 50, 30), (0, 0, 255)),
        (ellipse(25, 75, 20, 15), (255, 160, 0)),
        (triangle((60, 95), (95, 95), (80, 60)), (255, 160, 0)),
    ],
    # pen 0.0.0 line-width 2 fill-pen 255.255.0 box 10x10 89x89
    # pen off fill-pen 0.0.255 circle 50x50 30 15
    "outlined": [
        (box(10, 10, 89, 89), (255, 255, 0)),
        (outline(10, 10, 89, 89, 2), (0, 0, 0)),
        (ellipse(50, 50, 30, 15), (0, 0, 255)),
    ],
}


def render(scene):
    rows = []
    offsets = [(k + 0.5) / SAMPLES - 0.5 for k in range(SAMPLES)]
    for j in range(SIZE):
        row = bytearray()
        for i in range(SIZE):
            colour = list(WHITE)
            for shape, paint in scene:
                hits = sum(shape(i + dx, j + dy) for dy in offsets for dx in offsets)
                share = hits / (SAMPLES * SAMPLES)
                if share:
                    colour = [c * (1 - share) + p * share for c, p in zip(colour, paint)]
            row += bytes(int(round(c)) for c in colour)
        rows.append(row)
    return rows


def png(rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(r) for r in rows)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, scene in SCENES.items():
        with open(os.path.join(here, name + ".png"), "wb") as f:
            f.write(png(render(scene)))
