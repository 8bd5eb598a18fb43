#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each (or those whose name contains $2) for $1 seconds (default 60), starting from a copy
# of its committed seed corpus. New findings are left in build-fuzz/findings/<target>/.
#   tools/fuzz.sh 600            every target, ten minutes each
#   tools/fuzz.sh 120 preset     only targets with "preset" in their name
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
filter=${2:-}
"$root/tools/install-deps.sh"
build="$root/build-fuzz"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
   -DVORN_FUZZ=ON -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCH=OFF -DVORN_SANITIZE="address;undefined" >/dev/null
cmake --build "$build" -j "$(nproc)"
status=0
for target in "$build"/fuzz/*; do
  [ -f "$target" ] && [ -x "$target" ] || continue  # programs only, not the build's sub-folders
  name=$(basename "$target")
  case "$name" in *"$filter"*) ;; *) continue ;; esac
  work="$build/corpus/$name"; findings="$build/findings/$name"
  mkdir -p "$work" "$findings"
  cp -n "$root/fuzz/corpus/$name/"* "$work/" 2>/dev/null || true
  rm -f "$work/README.md"
  echo "== $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -artifact_prefix="$findings/" -print_final_stats=1 "$work" || status=1
done
exit $status
