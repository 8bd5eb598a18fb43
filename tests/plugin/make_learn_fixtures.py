#!/usr/bin/python3
"""Test signals for a learn run and the threshold and slope a learn run must set for them, computed
with numpy (Debian's python3-numpy) straight from the processor's measurement rules, not from its code.

Run from anywhere:  /usr/bin/python3 tests/plugin/make_learn_fixtures.py
Writes tests/plugin/data/learn_signals.txt.

Each signal is one period of N samples and is played in a loop. A loop of period N has the same
magnitude spectrum in every N-sample frame wherever the frame starts, so the processor's frames see
exactly the spectrum numpy sees here, whatever the latency in front of it.
"""
import os
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")

RATE = 32000.0          # keeps every slope probe (up to 15.6 kHz) below Nyquist
N = 1024                # frame length of quality "Normal"
CALIBRATION = 1.035142166679344   # level calibration of quality "Normal" without oversampling
ATTACK = 100.0          # kdeq_attack during the run: the threshold lands 12 dB below peak + 30 dB


def pink(seed):
    """Pink noise: -3 dB per octave, random phases, bins 1 .. N/2-1, peak 0.5."""
    rng = np.random.default_rng(seed)
    k = np.arange(N // 2 + 1)
    spectrum = np.zeros(N // 2 + 1, dtype=complex)
    spectrum[1:N // 2] = np.exp(2j * np.pi * rng.random(N // 2 - 1)) / np.sqrt(k[1:N // 2])
    x = np.fft.irfft(spectrum, N)
    return 0.5 * x / np.max(np.abs(x))


def sine_mix():
    """Three bin-centred sines, 250 Hz, 2 kHz and 6 kHz, falling in level."""
    i = np.arange(N)
    x = np.zeros(N)
    for amp, hz, phase in ((0.4, 250.0, 0.3), (0.2, 2000.0, 1.1), (0.05, 6000.0, 2.0)):
        x += amp * np.sin(2 * np.pi * hz * i / RATE + phase)
    return x


def measured_slope(x):
    """The settled spectral slope in dB per octave: a straight line fitted to the linear magnitudes
    of the unwindowed frame at 200 log-spaced probes from 100 Hz, read as the ratio of the line at
    2 kHz to the line at 1 kHz."""
    mag = np.abs(np.fft.fft(x)) / N
    p = 2.0 + np.arange(200) * 0.011020599913279625
    bins = np.trunc(10.0 ** p / (RATE / N)).astype(int)
    y = mag[bins]
    b, a = np.polyfit(p, y, 1)
    at1k = a + 3.0 * b
    rho = abs((a + b * np.log10(2000.0)) / at1k) if at1k > 0 else 1.0
    return 20.0 * np.log10(rho), rho


def learned_slope(s):
    s = s * 1.5 if s < 0 else s * 0.5
    return -float(np.clip(s, -9.0, 9.0))


def learned_threshold(x, tilt):
    """The peak detection level over the second phase (taken with the tilt the first phase set),
    then peak + 30 dB, less 12 dB scaled by the attack's cube root."""
    mag = np.abs(np.fft.fft(x))[: N // 2 + 1] / N
    k1 = max(int(1000.0 / (RATE / N)), 1)
    i = np.maximum(np.arange(N // 2 + 1), 1)
    level = mag * CALIBRATION * (i / k1) ** (tilt / 6.0)
    t = 20.0 * np.log10(np.max(level)) + 30.0 - 12.0 * (ATTACK / 100.0) ** (1.0 / 3.0)
    return float(np.clip(t, -60.0, 30.0))


def main():
    os.makedirs(DATA, exist_ok=True)
    with open(os.path.join(DATA, "learn_signals.txt"), "w") as f:
        f.write("# learn runs at %r Hz on a loop of %d samples, kdeq_attack %r\n" % (RATE, N, ATTACK))
        f.write("# per signal: a line 'measured_slope rho kdeq_slope kdeq_threshold', then the %d samples\n" % N)
        for x in (pink(20), sine_mix()):
            s, rho = measured_slope(x)
            tilt = learned_slope(s)
            f.write("%r %r %r %r\n" % (s, rho, tilt, learned_threshold(x, tilt)))
            f.write(" ".join(repr(float(v)) for v in x) + "\n")


if __name__ == "__main__":
    main()
