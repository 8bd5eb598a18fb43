#!/usr/bin/env python3
"""Independent check of the stored factory presets: parses each slot's XML with xml.etree and
compares every parameter with the expected row made by tools/make_factory_presets.py.

usage: check_factory_xml.py FOLDER EXPECTED.json PARAMS_GOLDEN.txt
FOLDER holds slot_0.xml .. slot_52.xml as the plug-in stored them. A parameter a row does not name
must hold slot 0's value (the value at construction). Prints one line per mismatch; exit 1 on any.
"""
import json
import sys
import xml.etree.ElementTree as ET


def values_of(path):
    """name -> float of every Param element of the document."""
    root = ET.parse(path).getroot()
    found = {}
    for el in root.iter("Param"):
        found[el.get("name")] = float(el.get("val"))
    return root, found


def main():
    folder, expected_path, golden_path = sys.argv[1:4]
    names = {}
    with open(golden_path) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                cells = line.rstrip("\n").split("|")
                names[int(cells[0])] = cells[1]
    expected = json.load(open(expected_path))
    _, start = values_of("%s/slot_0.xml" % folder)
    errors = 0
    if len(start) != len(names):
        print("slot 0 holds %d parameters, expected %d" % (len(start), len(names)))
        errors += 1
    for row in expected:
        _, got = values_of("%s/slot_%d.xml" % (folder, row["slot"]))
        named = {names[int(i)]: v for i, v in row["values"].items()}
        for index, name in names.items():
            want = named.get(name, start.get(name))
            have = got.get(name)
            if have is None or want is None or abs(have - want) > 1e-6:
                print("slot %d (%s): %s = %s, expected %s" % (row["slot"], row["name"], name, have, want))
                errors += 1
    print("%d slots checked, %d mismatches" % (len(expected), errors))
    sys.exit(1 if errors else 0)


if __name__ == "__main__":
    main()
