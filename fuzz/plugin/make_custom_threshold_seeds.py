#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_custom_threshold: ".cth" files and hex record texts, valid and
damaged in the ways that matter (counts, lengths, magic, version, values)."""
import math
import os
import struct

N = 134
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus", "fuzz_custom_threshold")
MAGIC = 0x43544820

freqs = [10.0 * math.pow(22050.0 / 10.0, i / (N - 1)) for i in range(N)]
freqs[-1] = 22050.0
levels = [0.1258925411794219] * N


def cth(n=N, version=1, f=freqs, l=levels):
    return struct.pack("<III", MAGIC, version, n) + struct.pack("<%dd" % len(f), *f) + struct.pack("<%dd" % len(l), *l)


def record(name=b"----------", n=N, fcount=None, lcount=None, f=freqs, l=levels, tail=MAGIC):
    fcount = n if fcount is None else fcount
    lcount = n if lcount is None else lcount
    return (struct.pack("<III", MAGIC, 1, len(name)) + name + struct.pack("<II", n & 0xFFFFFFFF, fcount & 0xFFFFFFFF)
            + struct.pack("<%dd" % len(f), *f) + struct.pack("<I", lcount & 0xFFFFFFFF)
            + struct.pack("<%dd" % len(l), *l) + struct.pack("<I", tail))


def hexof(b):
    return b.hex().upper().encode()


seeds = {
    "cth_valid": cth(),
    "cth_count_133": cth(n=133),
    "cth_version_2": cth(version=2),
    "cth_truncated": cth()[:2000],
    "cth_nan": cth(l=[float("nan")] + levels[1:]),
    "cth_unordered": cth(f=list(reversed(freqs))),
    "hex_valid": hexof(record()),
    "hex_lower": hexof(record()).lower(),
    "hex_empty_name": hexof(record(name=b"")),
    "hex_count_200": hexof(record(fcount=200)),
    "hex_negative_count": hexof(record(n=-1, fcount=-1, lcount=-1, f=[], l=[])),
    "hex_huge_name": hexof(struct.pack("<III", MAGIC, 1, 0x7FFFFFFF) + b"abc"),
    "hex_no_tail": hexof(record())[:-8],
    "hex_odd_length": hexof(record()) + b"7",
}
os.makedirs(OUT, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(OUT, name), "wb") as fh:
        fh.write(data)
print("wrote", len(seeds), "seeds to", os.path.normpath(OUT))
