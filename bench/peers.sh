#!/usr/bin/env bash
# Times VORNMono against two Debian-packaged LV2 plug-ins a user would pick instead (a multiband
# dynamics processor and a one-band dynamic EQ with side chain) on the same file in one run. Installs
# its own benchmark-only packages (the plug-ins and lilv); the test set-up never needs them.
#   bench/peers.sh [build folder]        (default: build-bench, configured as tools/bench.sh does)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
"$root/tools/install-deps.sh" "$root/bench/peers/packages.txt"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
      -DVORN_SANITIZE= -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "${VORN_JOBS:-$(nproc)}" --target peers_lv2
echo "== peers_lv2"
"$build/bench/peers_lv2"
