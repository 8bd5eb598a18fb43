#!/usr/bin/env bash
# Builds an optimised, sanitizer-free tree and runs every benchmark program (or those matching $1).
# Each program measures our hot path and its outside reference in the same run and prints the ratio;
# bench/peers.sh then times VORNMono against two packaged LV2 plug-ins on the same file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
build="$root/build-bench"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
      -DVORN_SANITIZE= -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "${VORN_JOBS:-$(nproc)}"
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  case "$(basename "$b")" in *${1:-}*) ;; *) continue ;; esac
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2 "${@:2}"
done
# VORNMono against the plug-ins a user would pick instead (installs its own benchmark-only packages).
case peers_lv2 in *${1:-}*) "$root/bench/peers.sh" "$build" ;; esac
