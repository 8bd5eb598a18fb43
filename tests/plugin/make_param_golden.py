#!/usr/bin/env python3
"""Writes data/params_golden.txt: the expected configuration of all 137 parameters.

The table below is transcribed from the product's parameter list, written independently of the C++
code, so that a typo in the code is caught instead of being repeated. Band rows are expanded for
the twelve bands here. One line per parameter, fields separated by '|':

  index|name|kind|min|max|step|default|unit|shape|partial|texts

kind is enum or double; numbers are Python repr() of the doubles; texts are value=text pairs
joined by '^' in ascending value order (texts may contain blanks, '/', ':' and '%').
"""
import os

OFF_ON = ["off", "on"]
OFF_ON_CAPS = ["Off", "On"]
PRE_FILTER_TYPES = ["A-Peak", "A-Low Cut", "A-High Cut", "A-Low Shelf", "A-High Shelf", "A-Tilt Shelf",
                    "A-Flat Tilt", "A-Band Pass", "A-Notch", "Gain", "D-Peak", "D-Low Cut", "D-High Cut",
                    "D-Low Shelf", "D-High Shelf", "D-Tilt Shelf", "D-Band Pass"]
SLOPES = [" 6 dB", "12 dB", "18 dB", "24 dB", "30 dB", "36 dB", "42 dB", "48 dB", "54 dB", "60 dB",
          "66 dB", "72 dB", "78 dB", "84 dB", "90 dB", "96 dB"]
BAND_FREQS = [50, 80, 100, 120, 250, 500, 1000, 2000, 4000, 8000, 14000, 18000]
FREQ_SHAPE = 2.6020599913279625
Q_SHAPE = 3.4771212547196626


def enum(name, default, texts, partial):
    return dict(name=name, kind="enum", min=0.0, max=float(len(texts) - 1), step=1.0, default=float(default),
                unit="", shape=1.0, partial=partial, texts=list(enumerate(texts)))


def double(name, lo, hi, step, default, unit, partial, texts=(), shape=1.0):
    return dict(name=name, kind="double", min=float(lo), max=float(hi), step=float(step), default=float(default),
                unit=unit, shape=shape, partial=partial, texts=list(texts))


P = {}
P[0] = enum("GUI Scale", 3, ["50%", "75%", "90%", "100%", "110%", "125%", "150%", "175%", "200%", "225%",
                             "250%", "275%", "300%"], False)
P[1] = enum("OS Mode", 0, ["Off", "2x", "4x"], True)
P[2] = enum("AB", 0, OFF_ON, False)
P[3] = enum("Filter Mode", 0, ["Left/Right", "Mid/Side"], True)
for b in range(12):
    n = b + 1
    base = 4 + 8 * b
    P[base + 0] = enum("Active %d" % n, 0, OFF_ON, True)
    P[base + 1] = enum("Type %d" % n, 0, PRE_FILTER_TYPES, True)
    P[base + 2] = enum("ChMode %d" % n, 0, ["Stereo", "Left/Mid", "Right/Side"], True)
    P[base + 3] = enum("Slope %d" % n, 0, SLOPES, True)
    P[base + 4] = double("Gain %d" % n, -48, 30, 0.01, 0, "dB", True)
    P[base + 5] = double("Freq %d" % n, 50, 20000, 0.001, BAND_FREQS[b], "Hz", True, shape=FREQ_SHAPE)
    P[base + 6] = double("Q %d" % n, 0.01, 30, 0.001, 0.7, "", True, shape=Q_SHAPE)
    P[base + 7] = enum("Solo %d" % n, 0, OFF_ON, False)
P[100] = double("Output Gain", -48, 48, 0.1, 0, "dB", False)
P[101] = double("dEQ Threshold", -60, 30, 0.1, 0, "dB", True)
P[102] = double("dEQ Attack", 0, 100, 0.1, 25, "%", True, [(0, "Fast"), (100, "Slow")])
P[103] = double("dEQ Release", 0, 100, 0.1, 25, "%", True, [(0, "Fast"), (100, "Slow")])
P[104] = double("dEQ Selectivity", 0, 100, 1, 85, "%", True, [(0, "Soft"), (100, "Sharp")])
P[105] = double("dEQ Slope", -9, 9, 0.1, 3, "db", True)
P[106] = enum("dEQ Quality Mode", 1, ["Eco", "Normal", "High", "Ultra", "Ultra 2", "Ultra 3", "Eco Eco"], True)
P[107] = double("dEQ Mix", 0, 100, 1, 100, "%", True, [(0, "Dry"), (100, "Wet")])
P[108] = double("dEQ Channel Link", 0, 100, 1, 75, "%", True)
P[109] = enum("SC Toggle", 0, OFF_ON_CAPS, False)
P[110] = enum("SC Monitor Toggle", 0, OFF_ON_CAPS, False)
P[111] = double("dEQ GR Strength", 0.01, 10, 0.01, 1, "", True)
P[112] = double("dEQ Max GR", -90, 0, 0.1, -90, "", True, [(-90, "OFF")])
P[113] = enum("dEQ Offline Quality Mode", 0, ["1:1", "Eco", "Normal", "High", "Ultra", "Ultra 2", "Ultra 3",
                                              "Eco Eco"], True)
P[114] = enum("OS Offline Mode", 0, ["1:1", "Off", "2x", "4x"], True)
P[115] = enum("Link Quality to SRate", 0, OFF_ON, True)
P[116] = enum("Custom Threshold Toggle", 0, OFF_ON_CAPS, True)
P[117] = enum("Processing Mode", 0, ["Soft", "Normal", "Strong"], True)
P[118] = enum("AI IsLearned", 0, ["No", "Yes"], False)
P[119] = enum("Parameter AB", 0, ["A", "B"], False)
P[120] = enum("Analyzer Mode", 0, ["All", "Left", "Right", "Mid", "Side"], True)
P[121] = enum("Main Meter Mode", 0, ["Peak", "RMS", "EBU ML", "EBU SL", "VU"], False)
P[122] = enum("Main Meter Channel Mode", 0, ["In/Out", "In L/R", "Out L/R", "In M/S", "Out M/S", "Off"], False)
P[123] = enum("Tovra Lite Mode", 0, ["Tovra Lite off", "Tovra Lite fast", "Tovra Lite slow"], False)
P[124] = enum("Delta Monitor", 0, OFF_ON_CAPS, False)
P[125] = enum("Current filter nr", 6, [str(i) for i in range(1, 13)], False)
P[126] = enum("Show Filter Parameter", 1, OFF_ON, False)
P[127] = enum("EQ Cheat Sheet", 0, ["Off", "Piano Keys", "General 1", "General 2", "Octaves", "Vocal",
                                    "Bass Guitar", "Electric Guitar", "Acoustic Guitar", "Piano", "Strings",
                                    "Drums:Bass Drum", "Drums:Snare", "Drums:Tom", "Drums:HiHat Cymbals"], False)
P[128] = enum("Toggle Tooltips", 1, OFF_ON, False)
P[129] = double("EQ Scale", 1, 100, 1, 36, "%", False)
P[130] = double("GScale", 1, 100, 1, 36, "%", False)
P[131] = enum("Show Spectrum Slope", 1, OFF_ON, False)
P[132] = enum("Input Spectrum", 0, OFF_ON, False)
P[133] = enum("Custom Threshold Spectrum", 0, OFF_ON, False)
P[134] = enum("GUI Mode", 0, ["Expert", "Smart"], True)
P[135] = enum("AI info text", 0, OFF_ON, False)
P[136] = enum("Pre filter listen mode", 0, OFF_ON_CAPS, False)

assert sorted(P) == list(range(137))
assert sum(1 for p in P.values() if p["partial"]) == 103

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "params_golden.txt")
with open(out, "w", encoding="utf-8") as f:
    for i in range(137):
        p = P[i]
        texts = "^".join("%d=%s" % (v, t) for v, t in p["texts"])
        f.write("|".join([str(i), p["name"], p["kind"], repr(p["min"]), repr(p["max"]), repr(p["step"]),
                          repr(p["default"]), p["unit"], repr(p["shape"]), "1" if p["partial"] else "0",
                          texts]) + "\n")
print("wrote", out)
