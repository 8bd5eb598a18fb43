#!/usr/bin/python3
"""Reference data for the block chain's small pieces, made with numpy and scipy.signal (Debian's
python3-numpy and python3-scipy).

Run from anywhere:  /usr/bin/python3 tests/plugin/make_chain_fixtures.py
Writes tests/plugin/data/*.txt; lines starting with '#' say what the columns are.
"""
import os
import numpy as np
from scipy import signal

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
LEVEL_FACTOR = 8.656170245333781     # 6 / ln 2
DB_TO_AMP = 0.11512925464970228


def fmt(values):
    return " ".join(repr(float(v)) for v in values)


def loudness_signals(n):
    """Four signals for the matcher, from formulas the test computes too: input pair and output pair,
    with stretches of silence in and out, input-only and output-only silence, and a far louder
    output, so that the NaN and both clamps are reached."""
    i = np.arange(n, dtype=float)
    in0 = 0.5 * np.sin(0.013 * i) * (1.0 + 0.5 * np.sin(0.0011 * i))
    in1 = 0.3 * np.sin(0.071 * i)
    out0 = 0.25 * np.sin(0.029 * i + 0.4)
    out1 = 0.1 * np.sin(0.17 * i)
    q = n // 8
    in0[0:q] = in1[0:q] = out0[0:q] = out1[0:q] = 0.0          # both silent: NaN -> gain 0
    in0[2 * q:3 * q] = in1[2 * q:3 * q] = 0.0                   # input silent
    out0[4 * q:5 * q] = out1[4 * q:5 * q] = 0.0                 # output silent
    out0[5 * q:6 * q] *= 0.02                                   # far quieter output: clamp at +12 dB
    out1[5 * q:6 * q] *= 0.02
    out0[6 * q:7 * q] *= 20.0                                   # far louder output: clamp at -12 dB
    return in0, in1, out0, out1


def loudness_reference(mode, delay, fs, in0, in1, out0, out1):
    """The matcher run sample by sample, written from the rules rather than from the code."""
    tsec = 0.6 if mode == 1 else 3.0
    coef = 10.0 ** (-1.0 / (tsec * fs))
    line = np.zeros(max(delay, 1))
    pos = 0
    ein = 0.0
    eout = 0.0
    gains = np.empty(len(in0))
    with np.errstate(divide="ignore", invalid="ignore"):
        for i in range(len(in0)):
            pin = in0[i] ** 2 + in1[i] ** 2
            if delay:
                pin, line[pos] = line[pos], pin
                pos = (pos + 1) % delay
            pout = out0[i] ** 2 + out1[i] ** 2
            ein = pin + (ein - pin) * coef
            eout = pout + (eout - pout) * coef
            d = LEVEL_FACTOR * (np.log(np.sqrt(ein)) - np.log(np.sqrt(eout)))
            if np.isnan(d):
                gains[i] = 0.0
                continue
            d = min(max(d, -12.0), 12.0)
            gains[i] = np.exp(d * DB_TO_AMP)
    return gains


def write_loudness():
    fs = 2000.0  # short time constants keep the file small while every path is reached
    n = 8000
    in0, in1, out0, out1 = loudness_signals(n)
    lines = ["# mode delay fs n, then n lines: the gain (signals: loudness_signals)"]
    for mode, delay in ((1, 0), (2, 37)):
        g = loudness_reference(mode, delay, fs, in0, in1, out0, out1)
        lines.append(fmt([mode, delay, fs, n]))
        for i in range(n):
            lines.append(repr(float(g[i])))
    with open(os.path.join(DATA, "loudness_matcher.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def listen_design(fc, level_db, fs):
    """The display-listen coefficients written from the rules: Q from the level, centre held to
    50 Hz .. min(20 kHz, 0.45 fs), and the band-pass through scipy's bilinear map with prewarping,
    which is the same map the plug-in spells out by hand."""
    x = min(max(level_db, -30.0), 30.0) * 0.1151292546497
    q = 0.7 * np.exp(x)
    fc = min(max(fc, 50.0), 20000.0, 0.45 * fs)
    k = (1.0 / q) * 0.999 + 0.001
    # Analog prototype s k / (s^2 + k s + 1) at w0 = 1 through s -> m (1 - z^-1)/(1 + z^-1), with m =
    # 1 / tan(pi fc / fs): scipy's bilinear with fs' = m / 2 gives the same map.
    m = 1.0 / np.tan(np.pi * fc / fs)
    b, a = signal.bilinear([k, 0.0], [1.0, k, 1.0], fs=m / 2.0)
    b = b / a[0]
    a = a / a[0]
    return q, fc, b, a


def write_listen():
    rng = np.random.default_rng(1805)
    lines = ["# cursorHz cursorDb fs  q fc  b0 b1 b2 a1 a2  |H(fc)|  n, then n lines: x y(two cascaded sections)"]
    cases = [(1000.0, 0.0, 44100.0), (30.0, 40.0, 48000.0), (20000.0, -40.0, 96000.0),
             (19000.0, 12.0, 32000.0), (250.0, -6.5, 192000.0), (21000.0, 3.0, 22050.0)]
    for fc0, lev, fs in cases:
        q, fc, b, a = listen_design(fc0, lev, fs)
        _, h = signal.freqz(b, a, worN=[fc], fs=fs)
        n = 600
        x = rng.standard_normal(n)
        y = signal.lfilter(b, a, signal.lfilter(b, a, x))
        lines.append(fmt([fc0, lev, fs, q, fc, b[0], b[1], b[2], a[1], a[2], abs(h[0]), n]))
        for i in range(n):
            lines.append(fmt([x[i], y[i]]))
    with open(os.path.join(DATA, "display_listen.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    os.makedirs(DATA, exist_ok=True)
    write_loudness()
    write_listen()
