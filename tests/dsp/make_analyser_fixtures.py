#!/usr/bin/python3
"""Reference spectra and band lists of the two analysers, made with numpy and scipy.signal.

Writes tests/dsp/data/analysers.txt, one list per line: "name v0 v1 ...".
- display_frame_<f>: |rfft(frame * window)| of the display analyser's frame f (1..3), bins 0..B-1, for
  B = 64 (N = 128 points, hop 16): frame f holds the last N samples pushed after f hops, zeros before
  the first sample; the window is the 7-term Blackman-Harris, normalised to sum 1, times 10^(6/20).
- mfft_frame_<f>: the same for the FFT analyser with N = 64 (128-point frames, hop 64) of the sum of
  two channels; 4-term Blackman-Harris normalised, times 2.51188643150958.
- display_bands_<r>: the display band list of band resolution r (R10, R20, R40, R80 steps from 10 Hz,
  the last band 22050 Hz), from the R80 preferred numbers.
- mfft_bands_<c>: band frequencies of c divisions per octave: 10 * 2^(k/c), the last 22000 Hz.
The test signals are x[j] = 0.5 sin(0.37 j) + 0.25 cos(1.3 j + 0.3) + 0.1 sin(0.011 j^2) and
y[j] = 0.3 cos(0.21 j) - 0.2 sin(2.1 j).
Run from anywhere: ./tests/dsp/make_analyser_fixtures.py
"""
import os
from decimal import Decimal

import numpy as np
import scipy
from scipy import signal

BH7 = [0.2712203605850388, 0.4334446123274422, 0.2180041228929303, 0.06578534329560609,
       0.01076186730534183, 0.0007700127105808265, 0.00001368088305992921]
BH4 = [0.358750287312166, 0.4882901074726, 0.141279712970519, 0.011679892244715]
R80 = ("1.0 1.03 1.06 1.09 1.12 1.15 1.18 1.22 1.25 1.28 1.32 1.36 1.4 1.45 1.5 1.55 1.6 1.65 1.7 1.75 1.8 "
       "1.85 1.9 1.95 2.0 2.06 2.12 2.18 2.24 2.3 2.36 2.43 2.5 2.58 2.65 2.72 2.8 2.9 3.0 3.07 3.15 3.25 "
       "3.35 3.45 3.55 3.65 3.75 3.87 4.0 4.12 4.25 4.37 4.5 4.62 4.75 4.87 5.0 5.15 5.3 5.45 5.6 5.8 6.0 "
       "6.15 6.3 6.5 6.7 6.9 7.1 7.3 7.5 7.75 8.0 8.25 8.5 8.75 9.0 9.25 9.5 9.75").split()


def x_signal(n):
    j = np.arange(n, dtype=float)
    return 0.5 * np.sin(0.37 * j) + 0.25 * np.cos(1.3 * j + 0.3) + 0.1 * np.sin(0.011 * j * j)


def y_signal(n):
    j = np.arange(n, dtype=float)
    return 0.3 * np.cos(0.21 * j) - 0.2 * np.sin(2.1 * j)


def normalised(count, coefficients, gain):
    w = signal.windows.general_cosine(count, coefficients, sym=True)
    return w / w.sum() * gain


def frames(samples, size, hop, count):
    padded = np.concatenate([np.zeros(size), samples])
    return [padded[(f + 1) * hop:(f + 1) * hop + size] for f in range(count)]


def main():
    lines = ["# name values... (made by tests/dsp/make_analyser_fixtures.py with numpy %s, scipy %s)"
             % (np.__version__, scipy.__version__)]
    fmt = lambda name, values: name + " " + " ".join(repr(float(v)) for v in values)

    bins, size, hop = 64, 128, 16
    w = normalised(size, BH7, 10 ** (6 / 20))
    for f, frame in enumerate(frames(x_signal(3 * hop), size, hop, 3), start=1):
        lines.append(fmt("display_frame_%d" % f, np.abs(np.fft.rfft(frame * w))[:bins]))

    half = 64
    w = normalised(2 * half, BH4, 2.51188643150958)
    total = x_signal(3 * half) + y_signal(3 * half)
    for f, frame in enumerate(frames(total, 2 * half, half, 3), start=1):
        lines.append(fmt("mfft_frame_%d" % f, np.abs(np.fft.rfft(frame * w))[:half]))

    table = [Decimal(v) * Decimal(10) ** d for d in range(5) for v in R80]
    for resolution, step in ((0, 8), (1, 4), (2, 2), (3, 1)):
        bands = [float(t) for t in table[::step] if 10 <= t <= 22050]
        bands[-1] = 22050.0
        lines.append(fmt("display_bands_%d" % resolution, bands))
    for c in (1, 3, 6, 12, 24):
        bands = 10.0 * 2.0 ** (np.arange(11 * c + 1) / c)
        bands[-1] = 22000.0
        lines.append(fmt("mfft_bands_%d" % c, bands))

    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "analysers.txt")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
