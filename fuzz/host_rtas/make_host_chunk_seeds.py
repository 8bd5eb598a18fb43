#!/usr/bin/env python3
"""Writes the seed corpus of the host-chunk fuzz target (fuzz/corpus/fuzz_host_chunk/): whole chunks
with sound and broken size fields, and payloads of the product's state as vorn-host saves it when a
saved state is given.
    fuzz/host_rtas/make_host_chunk_seeds.py [STATE_FILE_FROM vorn-host --save-state]
A state file with the sectioned payload also gives the seeds of a later version's state."""
import os
import struct
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus", "fuzz_host_chunk")


def chunk(payload, size=None, cid=b"53NQ"):
    # Size little-endian; the id as a little-endian word of 'QN35' (bytes 5 3 N Q).
    size = 56 + len(payload) if size is None else size
    return struct.pack("<i", size) + b"\0" * 16 + cid + b"\0" * 32 + payload


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "empty_payload": chunk(b""),
        "size_below_header": chunk(b"abcd", size=20),
        "size_past_end": chunk(b"abcd", size=4096),
        "negative_size": chunk(b"abcd", size=-1),
        "short": b"\x38\x00\x00",
        "text_payload": chunk(b"<VORNMono><Param name=\"Output Gain\" value=\"3.000000\"/></VORNMono>"),
    }
    if len(sys.argv) > 1:
        with open(sys.argv[1], "rb") as f:
            state = f.read()
        # A sectioned state (magic first) keeps its own seeds beside those of an older plain one.
        sectioned = state[56:60] == struct.pack("<I", 0xF0E1D2C3)
        prefix = "sectioned_state_" if sectioned else "saved_state_"
        seeds[prefix + "whole"] = state
        seeds[prefix + "payload"] = state[56:]
        seeds[prefix + "cut"] = state[: len(state) // 2]
        if sectioned:
            # What a later version may write: a section this version does not know after the last
            # one, and one where the A/B section belongs (after the parameters section).
            later = struct.pack("<II", 0xF0E1D2C8, 4) + b"next"
            seeds[prefix + "trailing_section"] = chunk(state[56:] + later)
            ab = 56 + 16 + struct.unpack_from("<I", state, 56 + 12)[0]
            seeds[prefix + "foreign_tag"] = chunk(state[56:ab] + later + state[ab:])
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
