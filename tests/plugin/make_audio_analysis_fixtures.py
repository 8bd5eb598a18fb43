#!/usr/bin/python3
"""Audio files for the audio-file analysis tests, made with sox, and their reference band levels,
computed with numpy from the samples as sox decodes them.

Writes tests/plugin/data/analysis/<name>.{wav,aiff} and tests/plugin/data/analysis/reference.txt,
one line per file: "<file> level0 ... level133".

Reference: the channels are summed; frames of 2N = 32768 samples, hop N, the first frame N zeros
then the first N samples, only whole hops analysed; each frame times the symmetric 4-term
Blackman-Harris window normalised to sum 1 and times 2.51188643150958 (+8 dB); |rfft| bins
0 .. N-1 averaged over the frames. Bands: every second R80 preferred number from 10 Hz to 22050 Hz
(134 bands, the last at 22050 Hz); band i is the mean of the bins from the floor bin of band i-1's
frequency to the floor bin of band i+1's, the end bands the single bin at their own frequency, bin
width (rate / 2) / (N - 1); a band whose upper neighbour lies above rate / 2 keeps the flat level
10^(-18/20) the test starts from.
Run from anywhere: ./tests/plugin/make_audio_analysis_fixtures.py
"""
import os
import subprocess

import numpy as np
from scipy import signal

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "data", "analysis")
N = 16384
FRAMES = 2 * N + 100
FLAT = 0.1258925411794219
BH4 = [0.358750287312166, 0.4882901074726, 0.141279712970519, 0.011679892244715]
R80 = ("1.0 1.03 1.06 1.09 1.12 1.15 1.18 1.22 1.25 1.28 1.32 1.36 1.4 1.45 1.5 1.55 1.6 1.65 1.7 1.75 1.8 "
       "1.85 1.9 1.95 2.0 2.06 2.12 2.18 2.24 2.3 2.36 2.43 2.5 2.58 2.65 2.72 2.8 2.9 3.0 3.07 3.15 3.25 "
       "3.35 3.45 3.55 3.65 3.75 3.87 4.0 4.12 4.25 4.37 4.5 4.62 4.75 4.87 5.0 5.15 5.3 5.45 5.6 5.8 6.0 "
       "6.15 6.3 6.5 6.7 6.9 7.1 7.3 7.5 7.75 8.0 8.25 8.5 8.75 9.0 9.25 9.5 9.75").split()

# name, rate, sox encoding options, one synth type (with frequency) per channel, volume
FILES = [
    ("sine1k_mono_s16_44k.wav", 44100, ["-e", "signed-integer", "-b", "16"], ["sine 1000"], "0.5"),
    ("sine1k_stereo_f32_44k.wav", 44100, ["-e", "floating-point", "-b", "32"], ["sine 1000", "sine 1000"], "0.5"),
    ("white_mono_s24_44k.aiff", 44100, ["-e", "signed-integer", "-b", "24"], ["whitenoise"], "0.3"),
    ("pink_stereo_s24_96k.aiff", 96000, ["-e", "signed-integer", "-b", "24"], ["pinknoise", "sine 3000"], "0.3"),
    ("mix_stereo_s16_96k.wav", 96000, ["-e", "signed-integer", "-b", "16"], ["sine 250", "whitenoise"], "0.3"),
]


def bands():
    table = [float(m) * 10 ** d for d in range(5) for m in R80]
    centres = [f for f in table[::2] if 10.0 <= f <= 22050.0]
    centres[-1] = 22050.0
    return centres


def make(name, rate, encoding, channels, volume):
    path = os.path.join(OUT, name)
    synth = [word for c in channels for word in c.split()]
    # -R: repeatable noise; one synth type per channel.
    subprocess.run(["sox", "-R", "-r", str(rate), "-c", str(len(channels)), "-n", "-r", str(rate), "-c", str(len(channels))] + encoding +
                   [path, "synth", "%ds" % FRAMES] + synth + ["vol", volume], check=True)
    return path


def decode(path):
    raw = subprocess.run(["sox", path, "-t", "f32", "-e", "floating-point", "-b", "32", "-"],
                         capture_output=True, check=True).stdout
    info = subprocess.run(["soxi", "-c", path], capture_output=True, check=True, text=True).stdout
    channels = int(info.strip())
    return np.frombuffer(raw, dtype="<f4").astype(float).reshape(-1, channels)


def reference(x, rate):
    s = x.sum(axis=1)
    window = signal.windows.general_cosine(2 * N, BH4, sym=True)
    window = window / window.sum() * 2.51188643150958
    padded = np.concatenate([np.zeros(N), s])
    hops = len(s) // N
    spectra = [np.abs(np.fft.rfft(padded[h * N:h * N + 2 * N] * window))[:N] for h in range(hops)]
    average = np.mean(spectra, axis=0)
    centres = bands()
    nyquist = rate / 2
    width = nyquist / (N - 1)

    def bin_at(f):
        b = np.floor(f / width)
        return 0 if not b > 0 else min(int(b), N - 1)

    levels = [FLAT] * len(centres)
    for i in range(len(centres)):
        upper = centres[min(i + 1, len(centres) - 1)]
        if upper > nyquist:
            continue
        if i in (0, len(centres) - 1):
            levels[i] = average[bin_at(centres[i])]
            continue
        lo, hi = sorted((bin_at(centres[i - 1]), bin_at(upper)))
        levels[i] = average[lo:hi + 1].mean()
    return levels


def main():
    os.makedirs(OUT, exist_ok=True)
    lines = ["# file levels... (made by tests/plugin/make_audio_analysis_fixtures.py, numpy %s)" % np.__version__]
    for name, rate, encoding, channels, volume in FILES:
        path = make(name, rate, encoding, channels, volume)
        x = decode(path)
        assert x.shape[0] == FRAMES, (name, x.shape)
        lines.append(name + " " + " ".join(repr(float(v)) for v in reference(x, rate)))
    with open(os.path.join(OUT, "reference.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
