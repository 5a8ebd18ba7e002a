"""A picture of a whole Xvfb screen without an X client: Xvfb started with `-fbdir` keeps each screen in a file
in the XWD format, which is read here and written as PNG."""

import struct
import zlib

# The XWD header's fields that are used here, by their index among its 25 big-endian 32-bit words.
HEADER_SIZE, DEPTH, WIDTH, HEIGHT, BYTE_ORDER, BITS_PER_PIXEL, BYTES_PER_LINE, RED, GREEN, BLUE, NCOLORS = \
    0, 3, 4, 5, 7, 11, 12, 14, 15, 16, 19


def _shift(mask):
    return (mask & -mask).bit_length() - 1


def xwd_to_png(xwd_path, png_path):
    """Writes the true-colour 32-bit XWD image (what Xvfb keeps for a 24-bit screen) as an RGB PNG."""
    with open(xwd_path, "rb") as f:
        data = f.read()
    header = struct.unpack(">25I", data[:100])
    if header[BITS_PER_PIXEL] != 32 or header[DEPTH] != 24:
        raise ValueError(f"{xwd_path}: not a 24-bit screen ({header[DEPTH]} bits in {header[BITS_PER_PIXEL]})")
    width, height, stride = header[WIDTH], header[HEIGHT], header[BYTES_PER_LINE]
    order = "<" if header[BYTE_ORDER] == 0 else ">"
    masks = [(header[i], _shift(header[i])) for i in (RED, GREEN, BLUE)]
    start = header[HEADER_SIZE] + 12 * header[NCOLORS]
    rows = []
    for y in range(height):
        line = data[start + y * stride:start + y * stride + 4 * width]
        row = bytearray(b"\0")  # PNG filter type "none"
        for (pixel,) in struct.iter_unpack(order + "I", line):
            row += bytes((pixel & mask) >> shift for mask, shift in masks)
        rows.append(bytes(row))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(png_path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(b"".join(rows))))
        f.write(chunk(b"IEND", b""))
