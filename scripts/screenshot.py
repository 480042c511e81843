#!/usr/bin/env python3
"""Saves what a virtual X display shows as a PNG file.

Usage: screenshot.py <Xvfb_screen0> <out.png>

The first argument is the screen file Xvfb keeps when started with -fbdir: an XWD image
that is always current. Only the standard library is used, so nothing beyond what
scripts/setup.sh installs is needed.
"""
import struct
import sys
import zlib

HEADER_FIELDS = 25  # CARD32s of an XWD file header, most significant byte first


def read_xwd(data):
    fields = struct.unpack(">%dI" % HEADER_FIELDS, data[: HEADER_FIELDS * 4])
    (header_size, version, _format, _depth, width, height, _xoffset, byte_order, _unit,
     _bit_order, _pad, bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask,
     blue_mask, _bits_per_rgb, _entries, ncolors) = fields[:20]
    if version != 7:
        raise ValueError("not an XWD image (version %d)" % version)
    if bits_per_pixel != 32:
        raise ValueError("only 32-bit pixels are read, this image has %d" % bits_per_pixel)
    start = header_size + ncolors * 12
    end = start + bytes_per_line * height
    if len(data) < end:
        raise ValueError("the image is cut short")

    def byte_index(mask):
        shift = (mask & -mask).bit_length() - 1
        index = shift // 8
        # Byte order 0 is least significant byte first.
        return index if byte_order == 0 else 3 - index

    r, g, b = byte_index(red_mask), byte_index(green_mask), byte_index(blue_mask)
    rows = []
    for y in range(height):
        row = data[start + y * bytes_per_line : start + y * bytes_per_line + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3] = row[r::4]
        rgb[1::3] = row[g::4]
        rgb[2::3] = row[b::4]
        rows.append(b"\x00" + bytes(rgb))
    return width, height, b"".join(rows)


def png(width, height, raw):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    try:
        with open(sys.argv[1], "rb") as f:
            data = f.read()
        width, height, raw = read_xwd(data)
        with open(sys.argv[2], "wb") as f:
            f.write(png(width, height, raw))
    except (OSError, ValueError, struct.error) as error:
        sys.exit("No screenshot: %s" % error)
    print("Saved %s (%dx%d)." % (sys.argv[2], width, height))


if __name__ == "__main__":
    main()
