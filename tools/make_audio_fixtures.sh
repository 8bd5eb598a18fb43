#!/usr/bin/env bash
# Makes the small audio files that the reader's tests decode and compare with libsndfile, and the
# fuzz target's seed corpus, with sox. Each file is 64 frames of noise plus a tone, a few KB at most.
#   tools/make_audio_fixtures.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
data="$root/tests/dsp/data/audio"
corpus="$root/fuzz/corpus/fuzz_audio_file_reader"
mkdir -p "$data" "$corpus"
rm -f "$data"/*.wav "$data"/*.aif* "$corpus"/*.wav "$corpus"/*.aif*

# name  channels  sox output options
while read -r name channels opts; do
  # -D: no dither, -R: repeatable noise; 64 frames at 8 kHz.
  sox -D -R -r 8000 -n -c "$channels" $opts "$data/$name" \
      synth 64s whitenoise synth 64s sine mix 1000 gain -1
done <<'LIST'
wav_u8_mono.wav        1 -t wav -e unsigned-integer -b 8
wav_s16_stereo.wav     2 -t wav -e signed-integer -b 16
wav_s24_stereo.wav     2 -t wav -e signed-integer -b 24
wav_s32_mono.wav       1 -t wav -e signed-integer -b 32
wav_f32_stereo.wav     2 -t wav -e floating-point -b 32
wav_s16_3ch.wav        3 -t wav -e signed-integer -b 16
wav_s24_6ch.wav        6 -t wav -e signed-integer -b 24
aiff_s8_mono.aiff      1 -t aiff -e signed-integer -b 8
aiff_s16_stereo.aiff   2 -t aiff -e signed-integer -b 16
aiff_s24_3ch.aiff      3 -t aiff -e signed-integer -b 24
aiff_s32_stereo.aiff   2 -t aiff -e signed-integer -b 32
aifc_none_stereo.aifc  2 -t aifc -e signed-integer -b 16
aifc_fl32_stereo.aifc  2 -t aifc -e floating-point -b 32
unsupported_wav_f64.wav    1 -t wav -e floating-point -b 64
unsupported_wav_ulaw.wav   1 -t wav -e u-law
LIST

# The seed corpus: every fixture, cut to its first 1200 bytes so that each run stays quick while the
# headers and some samples remain.
for f in "$data"/*; do
  head -c 1200 "$f" > "$corpus/$(basename "$f")"
done
ls -l "$data" "$corpus"
