#!/usr/bin/env python3
"""Writes the seed corpus of the PNG reader's fuzz target (fuzz/corpus/fuzz_png/): tiny images of
every colour type and bit depth, with tRNS, interlacing, several IDAT chunks and a gAMA chunk,
plus a truncated file. Written with zlib only, so the bytes do not depend on an image library.
Run from the repository root: tools/make_png_seeds.py"""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus", "fuzz_png")


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, depth, color, rows, extra=b"", interlace=0, split=1):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, color, 0, 0, interlace)
    raw = b"".join(b"\x00" + r for r in rows)
    packed = zlib.compress(raw, 9)
    step = max(1, (len(packed) + split - 1) // split)
    idats = b"".join(chunk(b"IDAT", packed[i:i + step]) for i in range(0, len(packed), step))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + idats + chunk(b"IEND", b"")


def rows_of(width, height, bytes_per_row_fn):
    return [bytes_per_row_fn(y) for y in range(height)]


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {}
    w, h = 5, 3
    seeds["grey1"] = png(w, h, 1, 0, rows_of(w, h, lambda y: bytes([0b10110000 ^ (y << 3)])))
    seeds["grey4"] = png(w, h, 4, 0, rows_of(w, h, lambda y: bytes([0x1F, 0x3A, 0xC0])))
    seeds["grey8_trns"] = png(w, h, 8, 0, rows_of(w, h, lambda y: bytes(range(y, y + w))),
                              extra=chunk(b"tRNS", struct.pack(">H", 2)))
    seeds["grey16"] = png(w, h, 16, 0, rows_of(w, h, lambda y: bytes(range(2 * w))))
    seeds["grey_alpha8"] = png(w, h, 8, 4, rows_of(w, h, lambda y: bytes((i * 40 + y) & 255 for i in range(2 * w))))
    seeds["grey_alpha16"] = png(w, h, 16, 4, rows_of(w, h, lambda y: bytes((i * 7) & 255 for i in range(4 * w))))
    palette = bytes(v for i in range(4) for v in (i * 60, 255 - i * 60, 128))
    seeds["palette2_trns"] = png(w, h, 2, 3, rows_of(w, h, lambda y: bytes([0b00011011, 0b11100100])),
                                 extra=chunk(b"PLTE", palette) + chunk(b"tRNS", bytes([0, 85, 170])))
    seeds["rgb8_gama"] = png(w, h, 8, 2, rows_of(w, h, lambda y: bytes((i * 17 + y) & 255 for i in range(3 * w))),
                             extra=chunk(b"gAMA", struct.pack(">I", 45455)))
    seeds["rgb16"] = png(w, h, 16, 2, rows_of(w, h, lambda y: bytes((i * 29) & 255 for i in range(6 * w))))
    seeds["rgba8_split"] = png(w, h, 8, 6, rows_of(w, h, lambda y: bytes((i * 13 + y) & 255 for i in range(4 * w))),
                               split=3)
    seeds["rgba16"] = png(w, h, 16, 6, rows_of(w, h, lambda y: bytes((i * 11) & 255 for i in range(8 * w))))
    # Adam7: seven passes, each a small image of its own; with 8x8 every pass is non-empty.
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    raw = b""
    for x0, y0, dx, dy in passes:
        pw = len(range(x0, 8, dx))
        for y in range(y0, 8, dy):
            raw += b"\x00" + bytes((x * 30 + y * 5 + c) & 255 for x in range(pw) for c in range(4))
    ihdr = struct.pack(">IIBBBBB", 8, 8, 8, 6, 0, 0, 1)
    seeds["rgba8_interlaced"] = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw))
                                 + chunk(b"IEND", b""))
    seeds["truncated"] = seeds["rgb8_gama"][:len(seeds["rgb8_gama"]) - 20]
    for name, data in seeds.items():
        with open(os.path.join(OUT, name + ".png"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
