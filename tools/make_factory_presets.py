#!/usr/bin/env python3
"""Generates the factory preset bank's C++ table and its expected-values file from the compact
description below (the form the bank's designer gave it in): a table of global values per preset, the
group of further parameters each preset names, two band-frequency layouts, a neutral band, and the
bands in which each preset differs from that start.

    python3 tools/make_factory_presets.py        # rewrites presets/FactoryPresetTable.inc and
                                                 # tests/presets/data/factory_presets_expected.json

The C++ table lists every preset as (name, pairs); the pairs run band by band (Active, Type, ChMode,
Slope, Gain, Freq, Q), then the global parameters. Enumerated values are written as the index of their
value text, looked up here by the text, so a misspelt text fails the generation instead of storing a
wrong number.
"""
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

TYPE_TEXTS = ["A-Peak", "A-Low Cut", "A-High Cut", "A-Low Shelf", "A-High Shelf", "A-Tilt Shelf",
              "A-Flat Tilt", "A-Band Pass", "A-Notch", "Gain", "D-Peak", "D-Low Cut", "D-High Cut",
              "D-Low Shelf", "D-High Shelf", "D-Tilt Shelf", "D-Band Pass"]
CHMODE_TEXTS = ["Stereo", "Left/Mid", "Right/Side"]
QUALITY_TEXTS = ["Eco", "Normal", "High", "Ultra", "Ultra 2", "Ultra 3", "Eco Eco"]
PROC_TEXTS = ["Soft", "Normal", "Strong"]

FILTER_PARAM = 8
BAND_FIELDS = ["kFilter_Active", "kFilter_Type", "kFilter_Source", "kFilter_Slope", "kFilter_Gain",
               "kFilter_Freq", "kFilter_Q"]
GLOBAL_INDEX = {
    "kos_mode": 1, "kFilterMode": 3, "kdeq_threshold": 101, "kdeq_attack": 102, "kdeq_release": 103,
    "kdeq_selectivity": 104, "kdeq_slope": 105, "kdeq_quality": 106, "kdeq_mix": 107,
    "kdeq_balance": 108, "kdeq_grstrength": 111, "kdeq_maxgr": 112, "kdeq_qualityoffline": 113,
    "kos_modeoffline": 114, "kdeq_linksratequality": 115, "kdeq_customthresholdoffon": 116,
    "kAIProcMode": 117, "kAnalyzerSource": 120, "kAIMode": 134, "kAIInfoText": 135,
}
DOUBLE_PARAMS = {"kdeq_threshold", "kdeq_attack", "kdeq_release", "kdeq_selectivity", "kdeq_slope",
                 "kdeq_mix", "kdeq_balance", "kdeq_grstrength", "kdeq_maxgr"}

LAYOUTS = {
    1: [50, 80, 100, 120, 250, 500, 1000, 2000, 4000, 8000, 14000, 18000],
    2: [50, 50, 80, 100, 250, 500, 1000, 2000, 4000, 8000, 14000, 18000],
}

GROUPS = {
    "A": (104, list(range(1, 11))),
    "B": (103, [17]),
    "C": (101, [40, 41, 42, 43]),
    "D": (100, [14, 18, 25, 26, 44, 46, 50, 52]),
    "E": (97, [15, 51]),
    "F": (96, [27, 32, 49]),
}
OS_2X = {19, 25}
MID_SIDE = {9, 10, 22, 23, 24, 28, 30, 31, 32, 36}
ANALYZER = {9: 3, 10: 3, 28: 3, 24: 4, 30: 4, 31: 4}  # Mid = 3, Side = 4; All = 0 elsewhere

GLOBALS = """
| 1 | "AI - Instr Normal" | 0 | 25 | 25 | 85 | 3 | High | 75 | 1 | -90 |
| 2 | "AI - Instr Strong" | 0 | 25 | 25 | 85 | 3 | High | 75 | 1 | -90 |
| 3 | "AI - Male Normal" | 0 | 25 | 25 | 85 | 3 | High | 75 | 1 | -90 |
| 4 | "AI - Male Strong" | 0 | 25 | 25 | 85 | 3 | High | 75 | 1 | -90 |
| 5 | "AI - Female Normal" | 0 | 25 | 25 | 85 | 3 | High | 75 | 1 | -90 |
| 6 | "AI - Female Strong" | 0 | 25 | 25 | 85 | 3 | High | 75 | 1 | -90 |
| 7 | "AI - Bus Soft" | 0 | 25 | 25 | 85 | 3 | Normal | 75 | 1 | -90 |
| 8 | "AI - Bus Normal" | 0 | 25 | 25 | 85 | 3 | Normal | 75 | 1 | -90 |
| 9 | "AI - Master Soft" | 1.854 | 10 | 10 | 85 | 4.959 | Normal | 0 | 1 | -90 |
| 10 | "AI - Master Normal" | 1.854 | 10 | 10 | 85 | 4.959 | Normal | 0 | 1 | -90 |
| 11 | "Drums - all" | -20 | 15 | 25 | 100 | 3 | Normal | 75 | – | – |
| 12 | "Drums - highs" | -16 | 25 | 25 | 85 | 4 | Normal | 75 | – | – |
| 13 | "Drums - mids" | -15 | 25 | 25 | 60 | 3 | Normal | 75 | – | – |
| 14 | "AGuitar - control highs" | -10 | 5 | 15 | 85 | 7 | Ultra | 75 | 1 | -90 |
| 15 | "EGuitar - control cab" | -10 | 10 | 10 | 85 | 3 | High | 75 | 1 | -90 |
| 16 | "EGuitar - soften highs" | -25 | 25 | 25 | 90 | 3 | Normal | 75 | – | – |
| 17 | "Piano - soften highs" | -10 | 20 | 20 | 85 | 8 | High | 75 | 1 | -90 |
| 18 | "EBass - string noise" | -30 | 10 | 25 | 85 | 6 | High | 0 | 1 | -90 |
| 19 | "General - treat digital highs" | -5 | 0 | 0 | 100 | 3 | Normal | 75 | – | – |
| 20 | "General - remove signal" | -20 | 25 | 25 | 100 | 3 | Normal | 0 | – | – |
| 21 | "General - remove ringing" | -30 | 25 | 25 | 100 | 3 | Normal | 0 | – | – |
| 22 | "Master - balance hit" | -15 | 10 | 10 | 85 | 4 | Normal | 75 | – | – |
| 23 | "Master - balance soft" | -10 | 10 | 10 | 50 | 3.5 | Normal | 33 | – | – |
| 24 | "Master - balance" | -5 | 10 | 10 | 50 | 4.5 | Normal | 75 | – | – |
| 25 | "Master - electronic" | -10 | 8 | 20 | 94 | 4.5 | High | 75 | 0.5 | -90 |
| 26 | "Master - gentle highs" | 0 | 10 | 10 | 85 | 4.5 | High | 75 | 0.5 | -90 |
| 27 | "Master - heavy metal guitars" | 2 | 2 | 15 | 85 | 4 | Ultra | 75 | 3 | – |
| 28 | "Master - highs mid-side" | -10 | 10 | 10 | 85 | 3 | Normal | 0 | – | – |
| 29 | "Master - highs" | -10 | 10 | 10 | 85 | 3 | Normal | 75 | – | – |
| 30 | "Master - lows" | -10 | 10 | 10 | 20 | 3 | Normal | 90 | – | – |
| 31 | "Master - deess" | -10 | 10 | 10 | 100 | 3 | Normal | 100 | – | – |
| 32 | "Master - protect mids" | -2 | 1 | 10 | 85 | 3.5 | Normal | 75 | 3 | – |
| 33 | "Master - flat" | -5 | 20 | 20 | 85 | 0 | Normal | 75 | – | – |
| 34 | "Master - pink noise stereo" | -10 | 20 | 20 | 85 | 3 | Ultra | 75 | – | – |
| 35 | "Master - pink noise mid-side" | -10 | 10 | 10 | 85 | 3 | High | 0 | – | – |
| 36 | "Master - Pop" | -10 | 10 | 10 | 85 | 4.5 | Normal | 0 | – | – |
| 37 | "Master - Jazz" | -10 | 20 | 20 | 85 | 4.5 | High | 75 | – | – |
| 38 | "Master - Country" | -10 | 10 | 10 | 100 | 3 | Normal | 100 | – | – |
| 39 | "Master - Thriller" | -10 | 10 | 10 | 85 | 4.5 | Ultra | 75 | – | – |
| 40 | "Master - balance slope 3dB" | 0 | 50 | 50 | 85 | 3 | High | 75 | 0.5 | -90 |
| 41 | "Master - balance slope 4.5dB" | 0 | 50 | 50 | 85 | 4.5 | High | 75 | 0.501 | -90 |
| 42 | "Master - balance slope 6dB" | 0 | 50 | 50 | 85 | 6 | High | 75 | 0.501 | -90 |
| 43 | "Master - balance pink noise (custom threshold)" | -3 | 50 | 50 | 85 | 0 | High | 75 | 0.5 | -90 |
| 44 | "Sax - smooth highs" | -5 | 5 | 25 | 85 | 3 | High | 100 | 1 | -90 |
| 45 | "Strings - quartet" | -10 | 25 | 25 | 85 | 6 | Normal | 30 | – | – |
| 46 | "Speech - controls highs" | -15 | 5 | 10 | 85 | 8 | High | 100 | 0.5 | -90 |
| 47 | "Vocals - pod cast" | -25 | 10 | 10 | 85 | 4.5 | Normal | 100 | – | – |
| 48 | "Vocals - soften soprano" | -20 | 25 | 25 | 85 | 4.5 | Normal | 100 | – | – |
| 49 | "Vocals - male singer" | -10 | 10 | 15 | 85 | 5 | Normal | 100 | 1 | – |
| 50 | "Vocals - rock singer" | -20 | 5 | 15 | 85 | 6 | High | 100 | 0.5 | -90 |
| 51 | "Vocals - smooth mids" | -15 | 10 | 5 | 85 | 6 | Normal | 75 | 0.5 | -12 |
| 52 | "General - custom threshold" | 15 | 25 | 25 | 85 | 0 | High | 75 | 1 | -90 |
"""

BANDS = """
| 1 | 1 | 5: on A-Low Cut, slope 12 dB, 3000 Hz |
| 2 | 1 | 5: on A-Low Cut, slope 12 dB, 3000 Hz |
| 3 | 1 | 5: on A-Low Cut, slope 12 dB, 4500 Hz |
| 4 | 1 | 5: on A-Low Cut, slope 12 dB, 4500 Hz |
| 5 | 1 | 5: on A-Low Cut, slope 12 dB, 5500 Hz |
| 6 | 1 | 5: on A-Low Cut, slope 12 dB, 5500 Hz |
| 7 | 1 | 5: on A-Low Cut, slope 12 dB, 300 Hz |
| 8 | 1 | 5: on A-Low Cut, slope 12 dB, 300 Hz |
| 9 | 2 | 7: on Gain, Right/Side, 1000 Hz, gain -48 dB; 8: on A-Low Cut, Left/Mid, slope 18 dB, 300 Hz; 9: on A-High Shelf, Left/Mid, 3000 Hz, gain 6 dB |
| 10 | 2 | 7: on Gain, Right/Side, 1000 Hz, gain -48 dB; 8: on A-Low Cut, Left/Mid, slope 18 dB, 300 Hz; 9: on A-High Shelf, Left/Mid, 3000 Hz, gain 6 dB |
| 11 | 1 | 2: on A-Peak, 80 Hz, gain 6 dB, Q 2.524; 5: on Gain, 210.108 Hz, gain -6 dB; 6: on A-Peak, 500 Hz, gain 11 dB, Q 2.524; 9: on A-High Shelf, 2337.779 Hz, gain 4 dB, Q 1.035 |
| 12 | 2 | 8: on A-Low Cut, slope 12 dB, 4069.248 Hz; 9: on A-High Shelf, 6563.172 Hz, gain 11 dB |
| 13 | 2 | 8: off A-Peak, 2000 Hz, Q 3.372; 9: on A-Low Cut, slope 12 dB, 242.832 Hz; 10: on A-Peak, 929.658 Hz, gain 4 dB, Q 0.237; 11: on A-High Cut, slope 12 dB, 2186.536 Hz |
| 14 | 1 | 8: on A-High Shelf, 1747.067 Hz, gain 6.14 dB |
| 15 | 1 | 7: on A-Low Cut, slope 12 dB, 1000 Hz; 8: on A-Peak, 2500 Hz; 10: on A-High Cut, slope 12 dB, 7000 Hz |
| 16 | 1 | 7: off A-Band Pass, 6305.12 Hz, Q 0.281; 9: on A-Low Cut, slope 12 dB, 1000 Hz; 10: on A-High Cut, slope 12 dB, 7000 Hz |
| 17 | 1 | 8: on A-High Shelf, 1500 Hz, gain 6 dB |
| 18 | 1 | 6: on A-Low Cut, slope 24 dB, 500 Hz; 8: on A-High Shelf, 1542.021 Hz, gain 9 dB |
| 19 | 2 | 7: off A-Low Cut, slope 12 dB, 1000 Hz; 8: on A-Low Cut, 3000 Hz; 9: off A-High Shelf, 4000 Hz, gain 15 dB |
| 20 | 2 | 10: off A-Peak, slope 96 dB, 10000 Hz, gain 20 dB, Q 100; 11: on A-Band Pass, slope 96 dB, 10000 Hz, Q 100 |
| 21 | 2 | 8: on A-Band Pass, slope 54 dB, 2298.367 Hz |
| 22 | 2 | 4: on A-Low Cut, slope 12 dB, 121.079 Hz, gain 0.1 dB; 5: on A-Peak, Right/Side, 235.43 Hz, gain 3 dB; 6: on A-Peak, Right/Side, 855.698 Hz, gain 1 dB; 9: on A-Peak, Right/Side, 4800 Hz, gain 7 dB; 11: on A-Peak, 15000 Hz; 12: on A-High Cut, slope 12 dB, 16000 Hz |
| 23 | 2 | 4: on A-Low Cut, slope 12 dB, 83.265 Hz, gain 0.1 dB, Q 0.801; 5: on A-Peak, 215.724 Hz, gain 2.4 dB, Q 0.528; 6: on A-Peak, Right/Side, 773.807 Hz, gain -1 dB; 9: on A-Peak, 8404.456 Hz, gain 1.3 dB, Q 0.528; 11: off A-Peak, 15000 Hz; 12: on A-High Cut, slope 12 dB, 16000 Hz |
| 24 | 1 | 4: on A-Low Cut, slope 12 dB, 157.261 Hz; 5: on A-Peak, 350.542 Hz, gain 7 dB, Q 0.528; 6: on A-Peak, Right/Side, 500 Hz, gain -5 dB, Q 1.01; 7: on Gain, Right/Side, 1000 Hz, gain 4 dB; 10: on A-Peak, 8914.333 Hz, gain 5 dB, Q 0.528; 11: on A-High Cut, slope 12 dB, 16179.228 Hz |
| 25 | 1 | 5: on D-Low Cut, slope 12 dB, 396.063 Hz |
| 26 | 2 | 8: on A-Low Cut, slope 12 dB, 2471.557 Hz; 9: on A-High Shelf, 2543.049 Hz, gain 6 dB |
| 27 | 1 | 7: on A-Low Cut, slope 12 dB, 1500 Hz |
| 28 | 2 | 7: on Gain, Right/Side, 1000 Hz, gain -48 dB; 8: on A-Low Cut, Left/Mid, slope 18 dB, 3000 Hz; 9: on A-High Shelf, Left/Mid, 3000 Hz, gain 6 dB |
| 29 | 2 | 8: on A-Low Cut, slope 18 dB, 3000 Hz; 9: on A-High Shelf, 3000 Hz, gain 6 dB |
| 30 | 2 | 4: on A-Low Cut, slope 12 dB, 150.964 Hz; 5: on A-High Cut, 600 Hz |
| 31 | 2 | 4: off A-Low Cut, 100 Hz; 5: off A-High Cut, 250 Hz; 7: on A-Low Cut, 1000 Hz; 8: on A-Peak, 6000 Hz, gain 5 dB; 10: on A-Peak, 11000 Hz, gain 5 dB |
| 32 | 2 | 6: on A-Peak, Left/Mid, 1000 Hz, gain 6 dB, Q 0.5; 7: off A-Low Cut, slope 24 dB, 1668.881 Hz; 8: off A-High Shelf, 3159.523 Hz, gain 0.1 dB; 9: off A-High Shelf, 1924.937 Hz, gain 15 dB |
| 33 | 2 | none |
| 34 | 2 | 9: off A-High Shelf, 1924.937 Hz, gain 15 dB |
| 35 | 2 | 9: off A-High Shelf, 1924.937 Hz, gain 15 dB |
| 36 | 2 | 5: on A-Low Shelf, Left/Mid, 200 Hz, gain -7 dB; 6: on A-Low Shelf, Right/Side, 200 Hz, gain 12 dB |
| 37 | 2 | 7: off A-Low Cut, slope 24 dB, 1668.881 Hz; 8: off A-High Shelf, 3159.523 Hz, gain 0.1 dB; 9: off A-High Shelf, 1924.937 Hz, gain 15 dB |
| 38 | 2 | 7: off A-Low Cut, slope 24 dB, 1668.881 Hz; 8: off A-High Shelf, 2297.26 Hz, gain 9.31 dB; 9: off A-High Shelf, 1924.937 Hz, gain 15 dB |
| 39 | 2 | 7: off A-Low Cut, slope 24 dB, 1668.881 Hz; 8: off A-High Shelf, 3159.523 Hz, gain 0.1 dB; 9: off A-High Shelf, 1924.937 Hz, gain 15 dB |
| 40 | 1 | 3: on A-Low Cut, slope 24 dB, 100 Hz; 11: on A-High Cut, slope 24 dB, 16000 Hz |
| 41 | 1 | 3: on A-Low Cut, slope 24 dB, 100 Hz; 11: on A-High Cut, slope 24 dB, 16000 Hz |
| 42 | 1 | 3: on A-Low Cut, slope 24 dB, 100 Hz; 11: on A-High Cut, slope 24 dB, 16000 Hz |
| 43 | 1 | 3: on A-Low Cut, slope 24 dB, 100 Hz; 11: on A-High Cut, slope 24 dB, 16000 Hz |
| 44 | 1 | 6: on A-Low Cut, 796.455 Hz; 9: on A-High Shelf, 3450.873 Hz, gain 6 dB |
| 45 | 1 | 6: on A-Peak, 1500 Hz, gain 6 dB, Q 0.455; 7: on A-Low Cut, slope 12 dB, 300 Hz, gain 0.1 dB; 10: on A-High Cut, slope 12 dB, 6000 Hz |
| 46 | 1 | none |
| 47 | 1 | none |
| 48 | 2 | 7: off A-Flat Tilt, 1000 Hz, gain 6 dB; 8: on A-Low Cut, slope 18 dB, 5705.335 Hz; 9: on A-High Shelf, 3000 Hz, gain 6 dB |
| 49 | 2 | 7: off A-Flat Tilt, 1000 Hz, gain 6 dB; 8: on A-Low Cut, slope 18 dB, 4500 Hz; 9: on A-High Shelf, 3000 Hz, gain 6 dB |
| 50 | 2 | 7: off A-Flat Tilt, 1000 Hz, gain 6 dB; 8: on A-Low Cut, slope 18 dB, 2875.308 Hz; 9: on D-High Shelf, slope 18 dB, 3000 Hz, gain 6 dB |
| 51 | 1 | 5: on A-Low Cut, slope 12 dB, 200 Hz; 7: on A-Peak, 2300 Hz, gain 3 dB, Q 0.5; 11: on A-High Cut, slope 12 dB, 15000 Hz |
| 52 | 1 | 3: on A-Low Cut, slope 24 dB, 100 Hz; 11: on A-High Cut, slope 24 dB, 16000 Hz |
"""


def group_of(number):
    for name, (_, members) in GROUPS.items():
        if number in members:
            return name
    return "G"


def parse_band(text):
    """'5: on A-Low Cut, slope 12 dB, 3000 Hz' -> (band, dict of the band's seven fields)."""
    head, rest = text.split(":", 1)
    band = int(head)
    words = [w.strip() for w in rest.split(",")]
    first = words.pop(0)
    m = re.fullmatch(r"(on|off) (.+)", first)
    if not m:
        sys.exit("bad band entry: " + text)
    fields = {"active": 1 if m.group(1) == "on" else 0, "type": TYPE_TEXTS.index(m.group(2))}
    for w in words:
        if w in CHMODE_TEXTS:
            fields["chmode"] = CHMODE_TEXTS.index(w)
        elif (s := re.fullmatch(r"slope (\d+) dB", w)):
            k = int(s.group(1))
            if k % 6 or not 6 <= k <= 96:
                sys.exit("bad slope: " + text)
            fields["slope"] = k // 6 - 1
        elif (s := re.fullmatch(r"gain (-?[\d.]+) dB", w)):
            fields["gain"] = float(s.group(1))
        elif (s := re.fullmatch(r"Q ([\d.]+)", w)):
            fields["q"] = float(s.group(1))
        elif (s := re.fullmatch(r"([\d.]+) Hz", w)):
            fields["freq"] = float(s.group(1))
        else:
            sys.exit("unknown word '%s' in: %s" % (w, text))
    return band, fields


def build():
    presets = []
    band_rows = {}
    for line in BANDS.strip().splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        number, layout, diffs = int(cells[0]), int(cells[1]), cells[2]
        entries = [] if diffs == "none" else [parse_band(d) for d in diffs.split(";")]
        band_rows[number] = (layout, entries)
    for line in GLOBALS.strip().splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        number = int(cells[0])
        name = cells[1].strip('"')
        thr, att, rel, sel, slope = (float(c) for c in cells[2:7])
        quality = QUALITY_TEXTS.index(cells[7])
        link = float(cells[8])
        grs = None if cells[9] == "–" else float(cells[9])
        maxgr = None if cells[10] == "–" else float(cells[10])

        layout, entries = band_rows[number]
        bands = [{"active": 0, "type": 0, "chmode": 0, "slope": 0, "gain": 0.0,
                  "freq": float(LAYOUTS[layout][b]), "q": 0.7} for b in range(12)]
        seen = set()
        for band, fields in entries:
            if band in seen:
                sys.exit("band named twice in preset %d" % number)
            seen.add(band)
            bands[band - 1].update(fields)

        pairs = []
        for b in range(12):
            v = bands[b]
            for field, key in zip(BAND_FIELDS, ["active", "type", "chmode", "slope", "gain", "freq", "q"]):
                pairs.append((field, b, v[key], key in ("gain", "freq", "q")))
        g = group_of(number)

        def glob(name_, value):
            pairs.append((name_, None, value, name_ in DOUBLE_PARAMS))

        glob("kos_mode", 1 if number in OS_2X else 0)
        glob("kFilterMode", 1 if number in MID_SIDE else 0)
        glob("kAnalyzerSource", ANALYZER.get(number, 0))
        glob("kdeq_threshold", thr)
        glob("kdeq_attack", att)
        glob("kdeq_release", rel)
        glob("kdeq_selectivity", sel)
        glob("kdeq_slope", slope)
        glob("kdeq_quality", quality)
        glob("kdeq_mix", 100.0)
        glob("kdeq_balance", link)
        if g in "ABCDEF":
            if grs is None:
                sys.exit("preset %d of group %s lacks GR Strength" % (number, g))
            glob("kdeq_grstrength", grs)
        if g in "ABCDE":
            if maxgr is None:
                sys.exit("preset %d of group %s lacks Max GR" % (number, g))
            glob("kdeq_maxgr", maxgr)
        if g in "ABCD":
            glob("kdeq_qualityoffline", 0)
            glob("kos_modeoffline", 0)
            glob("kdeq_linksratequality", 0)
        if g in "ABC":
            glob("kdeq_customthresholdoffon", 1 if number == 43 else 0)
        if g == "A":
            glob("kAIProcMode", PROC_TEXTS.index(name.split()[-1]))
            glob("kAIMode", 1)  # Smart
            glob("kAIInfoText", 1)
        if g == "B":
            glob("kAIProcMode", 0)  # Soft
            glob("kAIMode", 0)  # Expert
        expected = GROUPS[g][0] if g != "G" else 95
        if len(pairs) != expected:
            sys.exit("preset %d has %d pairs, its group %s has %d" % (number, len(pairs), g, expected))
        presets.append((number, name, pairs))
    if [p[0] for p in presets] != list(range(1, 53)):
        sys.exit("presets out of order")
    return presets


def index_of(field, band):
    if band is None:
        return GLOBAL_INDEX[field]
    return 4 + band * FILTER_PARAM + BAND_FIELDS.index(field)


def cpp_value(value, is_double):
    if not is_double:
        return "%d" % value
    text = repr(float(value))
    return text


def main():
    presets = build()
    out = []
    out.append("// Generated by tools/make_factory_presets.py: do not edit by hand.")
    out.append("// One row per factory preset, in slot order 1..52: the name, then (parameter, value) pairs;")
    out.append("// enumerated values are the index of their value text.")
    for number, name, pairs in presets:
        out.append("{%s, {  // %d" % (json.dumps(name), number))
        items = []
        for field, band, value, is_double in pairs:
            ident = field if band is None else "BandParam(%d, %s)" % (band, field)
            items.append("{%s, %s}" % (ident, cpp_value(value, is_double)))
        # One line per band (its seven fields), then the global parameters four to a line.
        for i in range(0, 84, 7):
            out.append("    " + ", ".join(items[i:i + 7]) + ",")
        for i in range(84, len(items), 4):
            out.append("    " + ", ".join(items[i:i + 4]) + ",")
        out.append("}},")
    with open(os.path.join(ROOT, "presets", "FactoryPresetTable.inc"), "w") as f:
        f.write("\n".join(out) + "\n")
    expected = [{"slot": n, "name": name,
                 "values": {str(index_of(field, band)): float(value) for field, band, value, _ in pairs}}
                for n, name, pairs in presets]
    data_dir = os.path.join(ROOT, "tests", "presets", "data")
    os.makedirs(data_dir, exist_ok=True)
    with open(os.path.join(data_dir, "factory_presets_expected.json"), "w") as f:
        json.dump(expected, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
