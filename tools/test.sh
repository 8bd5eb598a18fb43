#!/usr/bin/env bash
# The one test command: installs what is missing, configures a sanitizer build (address + undefined),
# builds everything and runs the whole test suite through CTest.
#   tools/test.sh              all tests
#   tools/test.sh -R Fft       only tests whose name matches (any ctest arguments pass through)
#   VORN_TSAN=1 tools/test.sh  thread-sanitizer build instead (build-tsan/)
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
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 900 "$@"
