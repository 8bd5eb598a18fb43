#!/usr/bin/env bash
# The main job in one command: builds the plug-in and the stand-in host (optimised, build-release/),
# then renders the shipped example (examples/example.wav, made by tools/make_example_audio.sh) with
# a factory preset, and draws the editor showing that state.
#   tools/render_example.sh [PRESET]     PRESET: a factory preset's name or number (default 1)
# Writes out/example_processed.wav and out/example_editor.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-1}
"$root/tools/install-deps.sh"

build="$root/build-release"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${VORN_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target vorn-host VORNMono

host="$build/bin/vorn-host"
mkdir -p "$root/out"
"$host" render "$root/examples/example.wav" "$root/out/example_processed.wav" --preset "$preset" \
        --save-state "$root/out/example.state"
# The editor needs an X display: a virtual one when there is none.
xrun=()
[ -z "${DISPLAY:-}" ] && xrun=(xvfb-run -a -s "-screen 0 1920x1200x24")
"${xrun[@]}" "$host" editor --state "$root/out/example.state" --png "$root/out/example_editor.png"
echo "wrote out/example_processed.wav and out/example_editor.png"
