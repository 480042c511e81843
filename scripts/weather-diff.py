#!/usr/bin/env python3
"""Compares two folders of `tallix-render weather` pictures, picture by picture.

Usage: weather-diff.py <before-dir> <after-dir> [suffix]

For every <name><suffix> (default "-gl.png") in both folders it prints the mean absolute
difference per channel (0-255 scale), the share of channel values more than 8 apart and the
largest difference. Pictures of different sizes are not compared. Only the standard library is
used (8-bit RGB or RGBA, non-interlaced PNGs, as Qt writes them).
"""
import os
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is not a PNG file" % path)
    pos, idat = 8, b""
    width = height = channels = 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
            if depth != 8 or interlace or colour not in (2, 6):
                raise ValueError("%s: only 8-bit RGB(A) non-interlaced PNGs are read" % path)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(line)
        previous = line
    rgb = bytearray()
    for line in rows:
        if channels == 3:
            rgb += line
        else:
            for i in range(0, stride, 4):
                rgb += line[i:i + 3]
    return width, height, rgb


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    before, after = sys.argv[1], sys.argv[2]
    suffix = sys.argv[3] if len(sys.argv) > 3 else "-gl.png"
    names = sorted(n for n in os.listdir(before) if n.endswith(suffix) and os.path.exists(os.path.join(after, n)))
    print("%-32s %8s %8s %6s" % ("picture", "mean", ">8 %", "max"))
    worst = 0.0
    for name in names:
        w1, h1, a = read_png(os.path.join(before, name))
        w2, h2, b = read_png(os.path.join(after, name))
        if (w1, h1) != (w2, h2):
            print("%-32s sizes differ: %dx%d and %dx%d" % (name, w1, h1, w2, h2))
            continue
        diffs = [abs(x - y) for x, y in zip(a, b)]
        mean = sum(diffs) / len(diffs)
        worst = max(worst, mean)
        print("%-32s %8.3f %8.3f %6d" % (name[:-len(suffix)], mean, 100.0 * sum(d > 8 for d in diffs) / len(diffs),
                                          max(diffs)))
    print("largest mean difference: %.3f of 255" % worst)


if __name__ == "__main__":
    main()
