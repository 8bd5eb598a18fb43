#!/usr/bin/python3
"""Reference data for the band filter tests, made with scipy.signal (Debian's python3-scipy).

Run from anywhere:  /usr/bin/python3 tests/dsp/make_filter_fixtures.py
Writes tests/dsp/data/filter_*.txt. Every line is one case of whitespace-separated numbers; lines
starting with '#' say what the columns are.
"""
import os
import numpy as np
from scipy import signal
from scipy.interpolate import PchipInterpolator

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
# Frequencies (as fractions of the sample rate) at which responses are compared.
PROBES = [0.0005, 0.002, 0.01, 0.03, 0.08, 0.15, 0.25, 0.35, 0.45, 0.499]


def fmt(values):
    return " ".join(repr(float(v)) for v in values)


def butter_sos():
    """Butterworth low-pass/high-pass in second-order sections: fs order fc kind then, per probe,
    the complex response (re im) and then the sections (b0 b1 b2 a0 a1 a2)."""
    lines = ["# fs order fc kind(0 low,1 high) nsections  [re im]*len(PROBES)  [b0 b1 b2 a0 a1 a2]*nsections",
             "# probes (f/fs): " + fmt(PROBES)]
    cases = []
    for fs in (44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 768000.0):
        for order in (1, 2, 3, 4, 5, 8, 11, 16):
            for fc in (10.0, 50.0, 1000.0, 12000.0, 0.99 * 22050.0):
                if fc >= 0.99 * fs / 2:
                    continue
                for kind in (0, 1):
                    cases.append((fs, order, fc, kind))
    # keep the file small: every sixth case, but always both kinds of the extremes
    picked = [c for i, c in enumerate(cases) if i % 6 == 0 or c[1] in (1, 16) and c[2] in (10.0, 0.99 * 22050.0)]
    for fs, order, fc, kind in picked:
        sos = signal.butter(order, fc, "lowpass" if kind == 0 else "highpass", fs=fs, output="sos")
        _, h = signal.sosfreqz(sos, worN=2 * np.pi * np.array(PROBES))
        row = [fs, order, fc, kind, len(sos)]
        for v in h:
            row += [v.real, v.imag]
        for s in sos:
            row += list(s)
        lines.append(fmt(row))
    return lines


def band_edges(fs, fc, width):
    upper = fc * (1.0 + 1.0 / width)
    lower = fc * fc / upper
    lower = max(lower, 1.0)
    upper = min(upper, fs - 1.0)
    wc = min(2 * np.pi * upper / fs, np.pi - 0.001)
    wc2 = max(2 * np.pi * lower / fs, 1e-8)
    return wc2 * fs / (2 * np.pi), wc * fs / (2 * np.pi)


def bandpass_zpk():
    """Butterworth band-pass with the geometric edges: fs order centre width npoles then the poles
    (re im, sorted by angle then radius) and the complex response at the probes."""
    lines = ["# fs order centre width npoles  [pole re im]*npoles  [re im]*len(PROBES)",
             "# probes (f/fs): " + fmt(PROBES)]
    cases = [(44100.0, 1, 1000.0, 1.0), (44100.0, 2, 1000.0, 2.0), (48000.0, 3, 250.0, 0.5),
             (48000.0, 4, 5000.0, 1.4), (96000.0, 5, 80.0, 3.0), (96000.0, 8, 15000.0, 0.7),
             (192000.0, 16, 2000.0, 1.0), (192000.0, 7, 40000.0, 10.0), (768000.0, 12, 100.0, 0.3),
             (44100.0, 6, 10.0, 0.1), (44100.0, 2, 20000.0, 0.05), (384000.0, 16, 10.0, 42.0)]
    for fs, order, fc, width in cases:
        lo, hi = band_edges(fs, fc, width)
        z, p, k = signal.butter(order, [lo, hi], "bandpass", fs=fs, output="zpk")
        p = sorted(p, key=lambda c: (round(np.angle(c), 9), abs(c)))
        _, h = signal.freqz_zpk(z, p, k, worN=2 * np.pi * np.array(PROBES))
        row = [fs, order, fc, width, len(p)]
        for c in p:
            row += [c.real, c.imag]
        for v in h:
            row += [v.real, v.imag]
        lines.append(fmt(row))
    return lines


def cookbook_shelves():
    """Audio-EQ-cookbook shelves through freqz: kind(0 low, 1 high) fs f0 gainDb Q then dB per probe."""
    lines = ["# kind fs f0 gainDb Q  [dB]*len(PROBES)", "# probes (f/fs): " + fmt(PROBES)]
    for kind, fs, f0, gain, q in [(0, 44100.0, 100.0, 12.0, 0.7), (0, 48000.0, 1000.0, -18.0, 0.36),
                                  (1, 44100.0, 8000.0, 6.0, 0.7), (1, 96000.0, 10500.0, -24.0, 2.0),
                                  (0, 192000.0, 33.0, 30.0, 0.38), (1, 768000.0, 15000.0, 9.0, 0.3)]:
        A = 10 ** (gain / 40)
        w0 = 2 * np.pi * f0 / fs
        alpha = np.sin(w0) / (2 * q)
        cs = np.cos(w0)
        sa = 2 * np.sqrt(A) * alpha
        if kind == 0:
            b = [A * ((A + 1) - (A - 1) * cs + sa), 2 * A * ((A - 1) - (A + 1) * cs), A * ((A + 1) - (A - 1) * cs - sa)]
            a = [(A + 1) + (A - 1) * cs + sa, -2 * ((A - 1) + (A + 1) * cs), (A + 1) + (A - 1) * cs - sa]
        else:
            b = [A * ((A + 1) + (A - 1) * cs + sa), -2 * A * ((A - 1) + (A + 1) * cs), A * ((A + 1) + (A - 1) * cs - sa)]
            a = [(A + 1) - (A - 1) * cs + sa, 2 * ((A - 1) - (A + 1) * cs), (A + 1) - (A - 1) * cs - sa]
        _, h = signal.freqz(b, a, worN=2 * np.pi * np.array(PROBES))
        lines.append(fmt([kind, fs, f0, gain, q] + list(20 * np.log10(np.abs(h)))))
    return lines


def q_correction():
    """Monotone cubic (PCHIP) through the notch's Q-correction anchors, rows sampled: row factor."""
    anchors = [(10, 0.951), (500, 0.951), (1000, 0.953), (2000, 0.959), (5000, 0.984), (8000, 1.023),
               (10000, 1.056), (12000, 1.099), (14000, 1.156), (16000, 1.234), (18000, 1.351),
               (20000, 1.539), (21000, 1.679), (22000, 1.874), (22050, 1.886)]
    x, y = zip(*anchors)
    pchip = PchipInterpolator(x, y)
    lines = ["# row factor(unrounded PCHIP at frequency row + 10 Hz)"]
    rows = sorted(set(list(range(0, 22041, 97)) + [22040, 21990, 21000, 20500, 15000, 6000, 300]))
    for r in rows:
        lines.append(fmt([r, pchip(r + 10.0)]))
    return lines


def main():
    os.makedirs(DATA, exist_ok=True)
    for name, lines in [("filter_butter_sos.txt", butter_sos()), ("filter_bandpass_zpk.txt", bandpass_zpk()),
                        ("filter_cookbook_shelves.txt", cookbook_shelves()),
                        ("filter_q_correction.txt", q_correction())]:
        with open(os.path.join(DATA, name), "w") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
