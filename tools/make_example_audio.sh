#!/usr/bin/env bash
# Makes the example signal that tools/render_example.sh processes: 4 s of stereo audio at 44.1 kHz
# with material a dynamic equaliser acts on (a plucked chord, a harsh resonance sweeping up through
# the presence range, and noise bursts), made by sox alone and repeatable (-R, no dither).
#   tools/make_example_audio.sh        writes examples/example.wav
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/examples/example.wav"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$(dirname "$out")"

# A chord of plucked strings, restruck every second.
sox -R -D -n -r 44100 -c 1 "$tmp/chord1.wav" synth 1 pluck C3 pluck E3 pluck G3 pluck C4 gain -8
sox -R -D "$tmp/chord1.wav" "$tmp/chord1.wav" "$tmp/chord1.wav" "$tmp/chord1.wav" "$tmp/chord.wav"
# A resonance sweeping from 2 to 6 kHz that swells and fades.
sox -R -D -n -r 44100 -c 1 "$tmp/res.wav" synth 4 sine 2000-6000 gain -20 fade q 1.5 4 1.5
# Noise bursts, two per second, high-passed like a hi-hat.
sox -R -D -n -r 44100 -c 1 "$tmp/burst.wav" synth 0.08 whitenoise gain -14 highpass 6000 fade 0 0.08 0.07 pad 0 0.42
sox -R -D "$tmp/burst.wav" "$tmp/burst.wav" "$tmp/burst.wav" "$tmp/burst.wav" \
    "$tmp/burst.wav" "$tmp/burst.wav" "$tmp/burst.wav" "$tmp/burst.wav" "$tmp/bursts.wav"
# Left: chord and resonance; right: chord and bursts, so the two channels differ.
sox -R -D -m "$tmp/chord.wav" "$tmp/res.wav" "$tmp/left.wav"
sox -R -D -m "$tmp/chord.wav" "$tmp/bursts.wav" "$tmp/right.wav"
sox -R -D -M "$tmp/left.wav" "$tmp/right.wav" -b 16 "$out" trim 0 4 gain -n -3
echo "wrote $out"
