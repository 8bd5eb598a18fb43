#!/usr/bin/env bash
# The one test command: installs what is missing, configures a sanitizer build (address + undefined),
# builds everything and runs the whole test suite through CTest.
#   tools/test.sh              all tests
#   tools/test.sh -R Fft       only tests whose name matches (any ctest arguments pass through)
#   VORN_TSAN=1 tools/test.sh  thread-sanitizer build instead (build-tsan/)
# A whole run (no ctest arguments, not under ThreadSanitizer) then builds the libFuzzer targets with
# clang (build-fuzz/, only those targets) and runs each for VORN_FUZZ_SECONDS seconds (default 3, 0
# leaves the step out) with a fixed seed, so the fuzz command cannot break unseen.
# The tests' temporary files go in one folder of the run (see tools/run_tmpdir.sh), emptied when
# the tests start: $TMPDIR/vorn_tests_N, N a checksum of the build folder's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"

jobs=${VORN_JOBS:-$(nproc 2>/dev/null || echo 2)}
if [ "${VORN_TSAN:-0}" = 1 ]; then
  build="$root/build-tsan"; san="thread"
else
  build="$root/build-test"; san="address;undefined"
fi
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVORN_SANITIZE="$san" -DVORN_BUILD_TESTS=ON -DVORN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:${TSAN_OPTIONS:-}"
# TMPDIR is the caller's again for the fuzz command, which makes a folder of its own.
(. "$root/tools/run_tmpdir.sh" && vorn_run_tmpdir vorn_tests "$build" &&
 cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 900 "$@")
fuzz_seconds=${VORN_FUZZ_SECONDS:-3}
if [ $# -eq 0 ] && [ "${VORN_TSAN:-0}" != 1 ] && [ "$fuzz_seconds" != 0 ]; then
  VORN_JOBS=$jobs VORN_FUZZ_SEED=${VORN_FUZZ_SEED:-1} "$root/tools/fuzz.sh" "$fuzz_seconds"
fi
