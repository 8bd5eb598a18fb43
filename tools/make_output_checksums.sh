#!/usr/bin/env bash
# Writes the output guard's checksums (tests/battery/data/output_checksums_{vector,portable}.txt) from
# the current tree, by running the guard's table in writing mode on both kernel choices.
#
#   tools/make_output_checksums.sh [build folder]          (default: build-test)
#
# Before regenerating after a change that moves samples on purpose, measure by how much:
#   VORN_OUTPUT_DUMP_DIR=/tmp/before <build>/tests/battery/battery_tests --gtest_filter='OutputGuard.*'
#   (the same with the change into /tmp/after), then
#   tools/make_output_checksums.sh --compare /tmp/before /tmp/after
# prints, per case, the largest sample difference in dB relative to full scale.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = "--compare" ]; then
  python3 - "$2" "$3" <<'PY'
import math, os, struct, sys
a, b = sys.argv[1], sys.argv[2]
worst = -math.inf
for name in sorted(os.listdir(a)):
    if not name.endswith(".f32") or not os.path.exists(os.path.join(b, name)):
        continue
    x = open(os.path.join(a, name), "rb").read()
    y = open(os.path.join(b, name), "rb").read()
    n = min(len(x), len(y)) // 4
    xs = struct.unpack("<%df" % n, x[:4 * n])
    ys = struct.unpack("<%df" % n, y[:4 * n])
    d = max((abs(p - q) for p, q in zip(xs, ys)), default=0.0)
    db = 20 * math.log10(d) if d > 0 else -math.inf
    worst = max(worst, db)
    print("%-40s %s" % (name[:-4], "identical" if d == 0 else "%.1f dB" % db))
print("largest difference: %s" % ("none" if worst == -math.inf else "%.1f dB" % worst))
PY
  exit 0
fi
build=${1:-$root/build-test}
cmake --build "$build" -j "${VORN_JOBS:-3}" --target battery_tests
for kernels in vector portable; do
  if [ $kernels = portable ]; then export VORN_PORTABLE=1; else unset VORN_PORTABLE; fi
  VORN_OUTPUT_CHECKSUMS_WRITE=1 VORN_SOURCE_DIR="$root" \
    "$build/tests/battery/battery_tests" --gtest_filter='OutputGuard.*'
done
