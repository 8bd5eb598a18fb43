#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each (or those whose name contains $2) for $1 seconds (default 60), starting from a copy
# of its committed seed corpus. New findings are left in build-fuzz/findings/<target>/.
#   tools/fuzz.sh 600            every target, ten minutes each
#   tools/fuzz.sh 120 preset     only targets with "preset" in their name
# Only the fuzz targets and the libraries they use are built (VORN_JOBS jobs, default all
# processors). VORN_FUZZ_SEED fixes libFuzzer's seed, so that a short run repeats itself.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
filter=${2:-}
"$root/tools/install-deps.sh"
build="$root/build-fuzz"
jobs=${VORN_JOBS:-$(nproc 2>/dev/null || echo 2)}
options=()
command -v ninja >/dev/null && options+=(-G Ninja)
command -v ccache >/dev/null && options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${options[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
   -DVORN_FUZZ=ON -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCH=OFF -DVORN_SANITIZE="address;undefined" >/dev/null
cmake --build "$build" -j "$jobs" --target vorn_fuzz_targets
seed=()
[ -n "${VORN_FUZZ_SEED:-}" ] && seed=(-seed="$VORN_FUZZ_SEED")
# The targets' temporary folders go in a folder of the run, emptied here (tools/run_tmpdir.sh).
. "$root/tools/run_tmpdir.sh"
vorn_run_tmpdir vorn_fuzz "$build"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
status=0
ran=0
for target in "$build"/fuzz/*; do
  [ -f "$target" ] && [ -x "$target" ] || continue  # programs only, not the build's sub-folders
  name=$(basename "$target")
  case "$name" in *"$filter"*) ;; *) continue ;; esac
  work="$build/corpus/$name"; findings="$build/findings/$name"
  mkdir -p "$work" "$findings"
  cp -n "$root/fuzz/corpus/$name/"* "$work/" 2>/dev/null || true
  rm -f "$work/README.md"
  echo "== $name for ${seconds}s"
  ran=$((ran + 1))
  "$target" -max_total_time="$seconds" "${seed[@]}" -artifact_prefix="$findings/" -print_final_stats=1 \
            "$work" || { status=1; echo "!! $name failed: see $findings/"; }
done
if [ "$ran" -eq 0 ]; then
  echo "no fuzz target matches '$filter'"
  exit 1
fi
exit $status
