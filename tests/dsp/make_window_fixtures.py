#!/usr/bin/python3
"""Reference values of the window factory, made with scipy.signal (Debian's python3-scipy).

Writes tests/dsp/data/windows.txt: one line per window, "shape count v0 v1 ... v(count-1)".
The cosine-sum shapes use the factory's own coefficients (not scipy's built-in Blackman-Harris, whose
coefficients differ slightly); the Kaiser shapes run over half their support, t = (i - count//2)/(count-1).
Run from anywhere: ./tests/dsp/make_window_fixtures.py
"""
import os

import numpy as np
from scipy import signal, special

COSINE_SUMS = {
    0: [0.53836, 0.46164],
    1: [0.42, 0.5, 0.08],
    7: [0.5, 0.5],
    9: [0.358750287312166, 0.4882901074726, 0.141279712970519, 0.011679892244715],
    10: [1.0, 1.93, 1.29, 0.388, 0.028],
    13: [0.2712203605850388, 0.4334446123274422, 0.2180041228929303, 0.06578534329560609,
         0.01076186730534183, 0.0007700127105808265, 0.00001368088305992921],
}
KAISER_BETA = {2: 4.0, 3: 5.0, 4: 6.0, 5: 8.0}
COUNTS = [2, 3, 8, 33, 256]


def window(shape, count):
    if shape in COSINE_SUMS:
        return signal.windows.general_cosine(count, COSINE_SUMS[shape], sym=True)
    if shape in KAISER_BETA:
        beta = KAISER_BETA[shape]
        t = (np.arange(count) - count // 2) / (count - 1)
        return special.i0(beta * np.sqrt(1.0 - t * t)) / special.i0(beta)
    if shape == 6:
        return signal.windows.boxcar(count, sym=True)
    if shape == 8:
        return signal.windows.bartlett(count, sym=True)
    if shape == 11:
        return signal.windows.hann(count, sym=True) ** 2
    if shape == 12:
        x = (np.arange(count) - count // 2) / np.pi * 0.25
        return np.sinc(x / np.pi)  # numpy's sinc is sin(pi y) / (pi y)
    raise ValueError(shape)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "windows.txt")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w") as f:
        f.write("# shape count values... (made by tests/dsp/make_window_fixtures.py with scipy %s)\n"
                % __import__("scipy").__version__)
        for shape in range(14):
            for count in COUNTS:
                values = window(shape, count)
                f.write("%d %d %s\n" % (shape, count, " ".join("%.17g" % v for v in values)))


if __name__ == "__main__":
    main()
