#!/usr/bin/env python3
"""Writes the seed corpora of fuzz_state_chunk (state and preset chunks of the plug-in) and
fuzz_preset_action (".vrx" preset files, with and without a custom-threshold record), built here
from the byte layouts alone with struct, independently of the plug-in's own writers."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "corpus")
N = 134
MAGIC, PARAMS, AB, CUR, OTHER = 0xF0E1D2C3, 0xF0E1D2C4, 0xF0E1D2C5, 0xF0E1D2C6, 0xF0E1D2C7
CTH = 0x43544820

freqs = [10.0 * math.pow(22050.0 / 10.0, i / (N - 1)) for i in range(N)]
freqs[-1] = 22050.0
levels = [0.1258925411794219 * (1.0 + 0.5 * math.sin(i / 7.0)) for i in range(N)]


def document(preset, params, data=None, vendor="Quendrasyn", name="VORNMono"):
    lines = ['<?xml version="1.0" ?>', '<PresetXMLTree version="1">',
             "    <PluginVendor>%s</PluginVendor>" % vendor, "    <PluginName>%s</PluginName>" % name,
             "    <PluginVersion>2.2.5</PluginVersion>"]
    if data is not None:
        lines.append("    <Data>%s</Data>" % data)
    lines += ['    <Preset name="%s">' % preset, "        <Parameter>"]
    lines += ['            <Param name="%s" val="%s" />' % (k, v) for k, v in params]
    lines += ["        </Parameter>", "    </Preset>", "</PresetXMLTree>", ""]
    return "\n".join(lines).encode()


PARAMS_A = [("dEQ Threshold", "-12.500000"), ("dEQ Slope", "3.000000"), ("Gain 3", "6.250000"),
            ("Freq 3", "1234.500000"), ("Type 3", "4.000000"), ("Current filter nr", "2.000000"),
            ("Custom Threshold Toggle", "1.000000"), ("GUI Scale", "5.000000")]
PARAMS_WILD = [("dEQ Threshold", "1e300"), ("Current filter nr", "-7"), ("Type 1", "99"), ("Q 1", "nan"),
               ("Freq 2", "-inf"), ("Slope 4", "3.7")]


def block(text):
    return struct.pack("<I", len(text)) + text


def section(tag, payload):
    return struct.pack("<II", tag, len(payload)) + payload


def text(b):
    return struct.pack("<I", len(b)) + b


def threshold(name=b"Seed curve", folder=b"/music/", n=N, f=freqs, l=levels, version=1):
    return (struct.pack("<I", version) + text(name) + text(folder) + struct.pack("<I", n)
            + struct.pack("<%dd" % len(f), *f) + struct.pack("<%dd" % len(l), *l))


def state(params=PARAMS_A, ab=True, cur=None, other=None, version=4):
    p = section(PARAMS, block(document("Seed", params)))
    a = section(AB, block(document("AB", [("dEQ Threshold", "-3.000000")])) if ab else b"")
    c = section(CUR, threshold() if cur is None else cur)
    o = section(OTHER, threshold(name=b"Other") if other is None else other)
    return struct.pack("<II", MAGIC, version) + p + a + c + o


def record(name=b"Vocal", n=N, f=freqs, l=levels):
    return (struct.pack("<III", CTH, 1, len(name)) + name + struct.pack("<II", n, n)
            + struct.pack("<%dd" % len(f), *f) + struct.pack("<I", n) + struct.pack("<%dd" % len(l), *l)
            + struct.pack("<I", CTH))


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


full = state()
head = struct.pack("<II", MAGIC, 4) + section(PARAMS, block(document("Seed", PARAMS_A)))  # up to the A/B tag
preset = head + struct.pack("<II", AB, 0)
seeds = {
    "full": full,
    "preset_chunk": preset,
    "empty_ab": state(ab=False),
    "wild_values": state(params=PARAMS_WILD),
    "count_100": state(cur=threshold(n=100, f=freqs[:100], l=levels[:100])),
    "section_version_2": state(cur=threshold(version=2)),
    "current_empty": state(cur=b""),
    "nan_level": state(cur=threshold(l=[float("nan")] + levels[1:])),
    "unordered": state(other=threshold(f=list(reversed(freqs)))),
    "other_count_100": state(other=threshold(name=b"Short", n=100, f=freqs[:100], l=levels[:100])),
    # What a later version may write: a section this version does not know, where the A/B store or
    # after the other side; a current section of another version holding only its version word.
    "foreign_tag_after_params": head + section(0xF0E1D2C8, b"later") + full[len(head):],
    "trailing_section": full + section(0xF0E1D2C8, struct.pack("<I", 7)),
    "current_version_2_alone": head + section(AB, b"") + section(CUR, struct.pack("<I", 2))
    + section(OTHER, threshold(name=b"Other")),
    "ab_length_zero": full[:len(head) + 4] + struct.pack("<I", 0) + full[len(head) + 8:],
    "cut_in_levels": full[:-500],
    "huge_length": full[:12] + struct.pack("<I", 0xFFFFFFF0) + full[16:],
    "version_3": struct.pack("<II", MAGIC, 3) + full[8:],
    "plain_doubles": struct.pack("<137d", *([0.5] * 137)),
}
for name, data in seeds.items():
    write("fuzz_state_chunk", name, data)

hexrec = record().hex().upper()
files = {
    "bright_with_data.vrx": document("Bright", PARAMS_A, data=hexrec),
    "no_data.vrx": document("Plain", PARAMS_A),
    "empty_data.vrx": document("Plain", PARAMS_A, data=""),
    "data_count_120.vrx": document("Short", PARAMS_A,
                                   data=record(n=120, f=freqs[:120], l=levels[:120]).hex().upper()),
    "data_lower_case.vrx": document("Lower", PARAMS_A, data=hexrec.lower()),
    "data_cut.vrx": document("Cut", PARAMS_A, data=hexrec[:-3]),
    "wild_values.vrx": document("Wild", PARAMS_WILD, data=record(l=[float("inf")] * N).hex().upper()),
    "foreign.vrx": document("Other", PARAMS_A, name="SomethingElse"),
    "not_xml.vrx": b"<PresetXMLTree><Preset",
}
for name, data in files.items():
    write("fuzz_preset_action", name, data)
