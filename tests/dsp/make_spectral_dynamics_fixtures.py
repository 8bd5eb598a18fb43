#!/usr/bin/python3
"""Reference values for the spectral dynamics processor, made with scipy.signal and numpy.

Writes tests/dsp/data/spectral_dynamics.txt with three kinds of records:
  smooth <cutoff> <strength> <count>      then a line of input gains and a line of expected gains:
      the reduction amounts r = 1 - gain run through the audio-EQ-cookbook low-pass (q = 0.5) forward
      with scipy.signal.lfilter primed by lfiltic to r[0], then backward primed to the last forward
      value, rescaled so the deepest reduction survives, then times the strength.
  threshold <fs> <N> <count>              then lines of frequencies, levels, the expected per-bin factors
      (bins 0..N/2) and "slope reference_db": the custom threshold's shape relative to its largest
      level, and its octave slope from numpy.polyfit over the 200 log-spaced probe points.
  slope <fs> <N>                          then one line with the fitted octave ratio of the magnitude
      spectrum 1/(1 + bin) scaled by 1/N (numpy.polyfit over the same probes, bins clamped to N/2).
Run from anywhere: ./tests/dsp/make_spectral_dynamics_fixtures.py
"""
import os

import numpy as np
from scipy import signal

PROBES = 2.0 + np.arange(200) * 0.011020599913279625
FLOOR = 0.0010000000000000002


def smooth(curve, cutoff, strength, q=0.5):
    w = np.pi * max(cutoff, 0.001)
    cs, alpha = np.cos(w), np.sin(w) / (2 * q)
    b = np.array([(1 - cs) / 2, 1 - cs, (1 - cs) / 2])
    a = np.array([1 + alpha, -2 * cs, 1 - alpha])
    b, a = b / a[0], a / a[0]  # lfiltic expects the normalised form that lfilter runs
    r = 1.0 - np.asarray(curve)
    peak = max(0.0, r.max())
    fw, _ = signal.lfilter(b, a, r, zi=signal.lfiltic(b, a, [r[0], r[0]], [r[0], r[0]]))
    last = fw[-1]
    bw, _ = signal.lfilter(b, a, fw[::-1], zi=signal.lfiltic(b, a, [last, last], [last, last]))
    s = bw[::-1]
    top = max(0.0, s.max())
    s = s * (peak / top if top > 0 else 1.0)
    return np.where(s * strength < 1.0, 1.0 - s * strength, 0.0)


def lookup(freqs, levels, f):
    f = np.clip(f, 10.0, 22000.0)
    idx = np.searchsorted(np.asarray(freqs), f, side="right") - 1
    return np.asarray(levels)[np.maximum(idx, 0)]  # below the table: the first entry


def octave_ratio(y):
    b, a = np.polyfit(PROBES, y, 1)
    at1k = a + 3.0 * b
    return abs((a + 3.3010299956639813 * b) / at1k) if at1k > 0 else None


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = []
    count = 257
    dip = np.ones(count)
    dip[100] = 0.2
    step = np.where(np.arange(count) < 200, 1.0, 0.5)
    rng = np.random.default_rng(1234)
    ragged = np.clip(1.0 - np.abs(rng.normal(0.0, 0.3, count)), 0.0, 1.0)
    cases = [(curve, cutoff, strength) for curve in (dip, step)
             for cutoff, strength in ((0.05, 1.0), (0.3, 1.0), (0.7225, 1.0), (0.95, 1.0), (0.3, 1.5))]
    cases.append((ragged, 0.3, 1.0))
    for curve, cutoff, strength in cases:
        out.append(f"smooth {cutoff!r} {strength!r} {count}")
        out.append(" ".join(repr(float(v)) for v in curve))
        out.append(" ".join(repr(float(v)) for v in smooth(curve, cutoff, strength)))

    tables = (
        ([10.0, 1000.0, 22001.0], [0.5, 2.0, 0.001]),  # the top bins clamp to 22 kHz and miss the last entry
        ([100.0, 2000.0, 8000.0], [1e-4, 1.0, 0.25]),  # below 100 Hz the first level, under the floor
    )
    fs, n = 44100.0, 1024
    for freqs, levels in tables:
        largest = max(levels)
        bins = np.arange(n // 2 + 1) * fs / n
        factors = np.maximum(FLOOR, lookup(freqs, levels, bins) / largest)
        ratio = octave_ratio(lookup(freqs, levels, 10.0 ** PROBES))
        slope = 20 * np.log10(ratio) if ratio is not None else 0.0
        out.append(f"threshold {fs!r} {n} {len(freqs)}")
        out.append(" ".join(repr(v) for v in freqs))
        out.append(" ".join(repr(v) for v in levels))
        out.append(" ".join(repr(float(v)) for v in factors))
        out.append(f"{float(slope)!r} {float(20 * np.log10(largest))!r}")

    for fs in (8000.0, 22050.0, 44100.0):
        h = n // 2
        mags = 1.0 / (1.0 + np.arange(h + 1))
        bins = np.minimum(np.trunc(10.0 ** PROBES / (fs / n)), h).astype(int)
        out.append(f"slope {fs!r} {n}")
        out.append(repr(float(octave_ratio(mags[bins] / n))))

    path = os.path.join(here, "data", "spectral_dynamics.txt")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
