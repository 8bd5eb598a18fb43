#!/usr/bin/env bash
# The main job in one command: builds the plug-in and the stand-in host (optimised, build-release/),
# first installing what that takes and is missing (the section [main] of tools/packages.txt),
# then renders the shipped example (examples/example.wav, made by tools/make_example_audio.sh) with
# a factory preset, and draws the editor as it stands after that render (spectra, gain change,
# meters).
#   tools/render_example.sh [PRESET]     PRESET: a factory preset's name or number
#                                        (default "Master - balance")
# Writes out/example_processed.wav and out/example_editor.png; the stand-in host stays in
# build-release/bin/vorn-host for renders of one's own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-Master - balance}
"$root/tools/install-deps.sh" --main

build="$root/build-release"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${VORN_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target vorn-host VORNMono

host="$build/bin/vorn-host"
mkdir -p "$root/out"
# The picture is the first channel's editor at the end of the render, drawn in memory (no display
# needed), with the input spectrum shown and the analyser on the whole signal ("All") whatever the
# preset chose, so that the spectra and the gain change of the render are in it.
"$host" render "$root/examples/example.wav" "$root/out/example_processed.wav" --preset "$preset" \
        --set "Input Spectrum=on" --set "Analyzer Mode=All" --png "$root/out/example_editor.png"
echo "wrote out/example_processed.wav and out/example_editor.png; the host is build-release/bin/vorn-host" \
     "(build-release/bin/vorn-host --help)"
