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


def cookbook_shelf(kind, fs, f0, gain, q):
    """(b, a) of the audio-EQ-cookbook low (kind 0) or high (kind 1) shelf."""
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
    return b, a


def cookbook_shelves():
    """Audio-EQ-cookbook shelves through freqz: kind(0 low, 1 high) fs f0 gainDb Q then dB per probe."""
    lines = ["# kind fs f0 gainDb Q  [dB]*len(PROBES)", "# probes (f/fs): " + fmt(PROBES)]
    for kind, fs, f0, gain, q in [(0, 44100.0, 100.0, 12.0, 0.7), (0, 48000.0, 1000.0, -18.0, 0.36),
                                  (1, 44100.0, 8000.0, 6.0, 0.7), (1, 96000.0, 10500.0, -24.0, 2.0),
                                  (0, 192000.0, 33.0, 30.0, 0.38), (1, 768000.0, 15000.0, 9.0, 0.3)]:
        b, a = cookbook_shelf(kind, fs, f0, gain, q)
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


# --- What each band type must measure, worked out from what the type is made of. ---
# Band types by their stored number (EqFilterType).
A_PEAK, A_LOW_CUT, A_HIGH_CUT, A_LOW_SHELF, A_HIGH_SHELF, A_TILT_SHELF, A_FLAT_TILT, A_BAND_PASS, A_NOTCH = range(9)
D_PEAK, D_LOW_CUT, D_HIGH_CUT, D_LOW_SHELF, D_HIGH_SHELF, D_TILT_SHELF, D_BAND_PASS, GAIN = range(9, 17)

EXACT_DB = 1e-6
# The matched second-order designs equal their analog prototype exactly where they are matched (DC
# and f0); elsewhere they follow it closely well below Nyquist: within 0.01 dB up to fs / 20 for
# every Q and gain used here, checked against the analog curve with 0.02 dB.
MATCH_POINT_DB = 1e-4
MATCHED_BELOW_FS_20_DB = 0.02


def db(h):
    return float(20 * np.log10(np.abs(h)))


def digital_db(b, a, fs, f):
    _, h = signal.freqz(b, a, worN=[2 * np.pi * f / fs])
    return db(h[0])


def sos_db(sos, fs, f):
    _, h = signal.sosfreqz(sos, worN=[2 * np.pi * f / fs])
    return db(h[0])


def analog_db(kind, f, f0, q, gain=0.0):
    """The analog second-order prototypes the matched sections follow, in s normalised to f0."""
    g = 10 ** (gain / 20)
    den = [1.0, 1.0 / q, 1.0]
    num = {"lowpass": [0.0, 0.0, 1.0], "highpass": [1.0, 0.0, 0.0], "bandpass": [0.0, 1.0 / q, 0.0],
           "peak": [1.0, np.sqrt(g) / q, 1.0]}[kind]
    if kind == "peak":
        den = [1.0, 1.0 / (np.sqrt(g) * q), 1.0]
    _, h = signal.freqs(num, den, worN=[f / f0])
    return db(h[0])


def butterworth_shelf_db(omega, order, gain):
    """Butterworth low shelf of an order, in the prototype's frequency omega: its poles and zeros lie
    on Butterworth circles of radius G^(-1/2n) and G^(1/2n) (G the linear gain), so
    |H|^2 = (omega^2n + G) / (omega^2n + 1/G): G at DC, 1 far above, sqrt(G) (half the dB) at 1."""
    g = 10 ** (gain / 20)
    w2n = np.abs(omega) ** (2 * order)
    return float(10 * np.log10((w2n + g) / (w2n + 1 / g)))


def band_prototype_omega(fs, fc, width, f):
    """The prototype frequency a geometric band design sees at f Hz: the digital low-pass to
    band-pass transform puts the prototype's +-1 on the band edges and 0 on their centre:
    omega = cot((wc - wc2) / 2) (cos w - a) / sin w, a = cos((wc + wc2) / 2) / cos((wc - wc2) / 2)."""
    lo, hi = band_edges(fs, fc, width)
    wc2, wc = 2 * np.pi * lo / fs, 2 * np.pi * hi / fs
    a = np.cos((wc + wc2) / 2) / np.cos((wc - wc2) / 2)
    b = 1 / np.tan((wc - wc2) / 2)
    w = 2 * np.pi * f / fs
    return b * (np.cos(w) - a) / np.sin(w)


def shelf_prototype_omega(fs, fc, f):
    """The bilinear transform warped to meet the analog curve at the cutoff."""
    return np.tan(np.pi * f / fs) / np.tan(np.pi * fc / fs)


def resonance_db(fs, fc, q, slope, f):
    """The band shelf the kit cuts add at their cutoff: order 1, width (s or 1) sqrt(C), gain
    20 log10(C / 0.7), with C = max(0.7, Q) at slope index 0 and Q otherwise."""
    c = max(0.7, q) if slope == 0 else q
    width = (slope if slope > 0 else 1) * np.sqrt(c)
    return butterworth_shelf_db(band_prototype_omega(fs, fc, width, f), 1, 20 * np.log10(c / 0.7))


def held_one_pole_db(fs, fc, f):
    """The odd-order high cut's one-pole: the bilinear one-pole low-pass designed for twice the rate,
    stepped twice per sample on the held input, of which the second step is the output. Measured on
    its impulse response, made exactly that way."""
    b, a = signal.butter(1, fc, "lowpass", fs=2 * fs)
    held = np.zeros(2 * 20000)
    held[:2] = 1.0
    impulse = signal.lfilter(b, a, held)[1::2]
    assert abs(impulse[-1]) < 1e-30
    return digital_db(impulse, [1.0], fs, f)


def band_level(t, fs, fc, gain, q, slope, compensated, f):
    """(level dB, tolerance dB) of band type t at f Hz; tolerance -1 marks an upper bound."""
    n = slope + 1
    sections, odd = n // 2, n % 2 == 1
    matched_tol = MATCH_POINT_DB if f in (0.0, fc) else MATCHED_BELOW_FS_20_DB
    if t == A_PEAK:
        if compensated:
            # The bell is lowered by half the shortfall near Nyquist and a cookbook high shelf of the
            # whole shortfall is added at f0, where a cookbook shelf has half its gain: together
            # exactly the band gain at f0, and 0 dB at DC.
            assert f in (0.0, fc)
            return (gain if f == fc else 0.0), MATCH_POINT_DB
        return analog_db("peak", f, fc, q, gain), matched_tol
    if t == A_LOW_CUT:
        level = sections * analog_db("highpass", f, fc, q) if sections else 0.0
        if odd:
            level += sos_db(signal.butter(1, fc, "highpass", fs=fs, output="sos"), fs, f)
        return level, matched_tol if sections else EXACT_DB
    if t == A_HIGH_CUT:
        level = sections * analog_db("lowpass", f, fc, q) if sections else 0.0
        if odd:
            level += held_one_pole_db(fs, fc, f)
        return level, matched_tol if sections else EXACT_DB
    if t in (A_LOW_SHELF, A_HIGH_SHELF):
        return digital_db(*cookbook_shelf(t - A_LOW_SHELF, fs, fc, gain, q), fs, f), EXACT_DB
    if t == A_TILT_SHELF:  # a high shelf of +g, then a low shelf of -g, same frequency and Q
        return (digital_db(*cookbook_shelf(1, fs, fc, gain, q), fs, f) +
                digital_db(*cookbook_shelf(0, fs, fc, -gain, q), fs, f)), EXACT_DB
    if t == A_FLAT_TILT:
        k, q_top = (0.75, 0.46) if fs <= 44100 else ((0.8, 0.48) if fs <= 48000 else (0.85, 0.55))
        level = (digital_db(*cookbook_shelf(1, fs, 1000.0, gain, 0.36), fs, f) +
                 digital_db(*cookbook_shelf(0, fs, 1000.0, -gain, 0.36), fs, f) +
                 digital_db(*cookbook_shelf(0, fs, 33.0, -2 * gain, 0.38), fs, f) +
                 digital_db(*cookbook_shelf(1, fs, 10500.0, k * gain, q_top), fs, f))
        return level + (3 - np.log10(fc)) * 4 / 3 * gain, EXACT_DB
    if t == A_BAND_PASS:
        return n * analog_db("bandpass", f, fc, q), matched_tol
    if t == A_NOTCH:
        # Unity at DC (the reference gain), and no signal at f0: n zeros on the unit circle there.
        assert f in (0.0, fc)
        return (0.0, EXACT_DB) if f == 0.0 else (-100.0, -1)
    if t == D_PEAK:
        return butterworth_shelf_db(band_prototype_omega(fs, fc, q / 0.7, f), n, gain), EXACT_DB
    if t in (D_LOW_CUT, D_HIGH_CUT):
        sos = signal.butter(n, fc, "highpass" if t == D_LOW_CUT else "lowpass", fs=fs, output="sos")
        return sos_db(sos, fs, f) + resonance_db(fs, fc, q, slope, f), EXACT_DB
    if t == D_LOW_SHELF:
        return butterworth_shelf_db(shelf_prototype_omega(fs, fc, f), n, gain), EXACT_DB
    if t == D_HIGH_SHELF:
        return butterworth_shelf_db(1 / shelf_prototype_omega(fs, fc, f), n, gain), EXACT_DB
    if t == D_TILT_SHELF:  # a low shelf of -g, then a high shelf of +g
        omega = shelf_prototype_omega(fs, fc, f)
        return butterworth_shelf_db(omega, n, -gain) + butterworth_shelf_db(1 / omega, n, gain), EXACT_DB
    if t == D_BAND_PASS:
        return sos_db(signal.butter(n, band_edges(fs, fc, q), "bandpass", fs=fs, output="sos"), fs, f), EXACT_DB
    assert t == GAIN
    return gain, EXACT_DB


# Bands: type fs f gainDb Q slope compensated, and where to probe them (Hz). The matched types are
# probed at their match points and at or below fs / 20 only.
BANDS = [
    (A_PEAK, 48000.0, 1000.0, 12.0, 0.7, 0, False, [0.0, 100.0, 500.0, 1000.0, 2000.0]),
    (A_PEAK, 48000.0, 1000.0, -18.0, 4.0, 0, False, [0.0, 800.0, 1000.0, 1200.0]),
    (A_PEAK, 192000.0, 300.0, 9.0, 10.0, 15, False, [0.0, 280.0, 300.0, 330.0, 3000.0]),
    (A_PEAK, 44100.0, 12000.0, 9.0, 1.5, 0, True, [0.0, 12000.0]),
    (A_LOW_CUT, 48000.0, 1000.0, 0.0, 0.7, 0, False, [100.0, 1000.0, 10000.0, 20000.0]),
    (A_LOW_CUT, 48000.0, 1000.0, 0.0, 0.7, 1, False, [100.0, 1000.0, 2400.0]),
    (A_LOW_CUT, 48000.0, 500.0, 0.0, 2.0, 2, False, [100.0, 500.0, 2000.0]),
    (A_LOW_CUT, 96000.0, 2000.0, 0.0, 0.5, 5, False, [500.0, 2000.0, 4800.0]),
    (A_HIGH_CUT, 48000.0, 1000.0, 0.0, 0.7, 0, False, [100.0, 1000.0, 5000.0, 20000.0]),
    (A_HIGH_CUT, 48000.0, 1000.0, 0.0, 0.7, 1, False, [0.0, 300.0, 1000.0, 2400.0]),
    (A_HIGH_CUT, 44100.0, 400.0, 0.0, 1.4, 4, False, [0.0, 400.0, 1500.0]),
    (A_LOW_SHELF, 48000.0, 200.0, 9.0, 0.7, 0, False, [2.0, 60.0, 200.0, 600.0, 20000.0]),
    (A_LOW_SHELF, 44100.0, 3000.0, -12.0, 2.0, 3, False, [30.0, 1000.0, 3000.0, 9000.0, 20000.0]),
    (A_HIGH_SHELF, 48000.0, 5000.0, 6.0, 0.7, 0, False, [50.0, 1500.0, 5000.0, 15000.0, 22000.0]),
    (A_HIGH_SHELF, 96000.0, 800.0, -15.0, 0.5, 0, False, [8.0, 250.0, 800.0, 2500.0, 40000.0]),
    (A_TILT_SHELF, 48000.0, 1000.0, 6.0, 0.7, 0, False, [10.0, 300.0, 1000.0, 3000.0, 23000.0]),
    (A_TILT_SHELF, 44100.0, 200.0, -10.0, 1.5, 7, False, [2.0, 200.0, 20000.0]),
    (A_TILT_SHELF, 192000.0, 800.0, 12.0, 0.5, 0, False, [8.0, 800.0, 80000.0]),
    (A_FLAT_TILT, 48000.0, 1000.0, 6.0, 0.7, 0, False, [20.0, 100.0, 1000.0, 10000.0, 20000.0]),
    (A_FLAT_TILT, 44100.0, 100.0, -4.0, 0.7, 0, False, [20.0, 1000.0, 10000.0]),
    (A_FLAT_TILT, 96000.0, 5000.0, 3.0, 2.0, 0, False, [50.0, 1000.0, 30000.0]),
    (A_BAND_PASS, 48000.0, 1000.0, 0.0, 2.0, 0, False, [250.0, 700.0, 1000.0, 1400.0, 2400.0]),
    (A_BAND_PASS, 48000.0, 1000.0, 0.0, 0.7, 3, False, [300.0, 1000.0, 2400.0]),
    (A_NOTCH, 48000.0, 1000.0, 0.0, 2.0, 0, False, [0.0, 1000.0]),
    (A_NOTCH, 96000.0, 3000.0, 0.0, 0.7, 2, False, [0.0, 3000.0]),
    (D_PEAK, 48000.0, 1000.0, 12.0, 0.7, 0, False, [20.0, 500.0, 1000.0, 2000.0, 20000.0]),
    (D_PEAK, 48000.0, 3000.0, -9.0, 2.0, 3, False, [300.0, 2500.0, 3000.0, 3600.0, 12000.0]),
    (D_PEAK, 96000.0, 200.0, 18.0, 0.35, 1, False, [10.0, 100.0, 200.0, 400.0, 4000.0]),
    (D_LOW_CUT, 48000.0, 1000.0, 0.0, 0.7, 3, False, [250.0, 1000.0, 4000.0]),
    (D_LOW_CUT, 48000.0, 1000.0, 0.0, 1.4, 2, False, [250.0, 900.0, 1000.0, 1100.0, 4000.0]),
    (D_LOW_CUT, 44100.0, 200.0, 0.0, 0.3, 1, False, [50.0, 200.0, 800.0]),
    (D_HIGH_CUT, 48000.0, 2000.0, 0.0, 0.7, 0, False, [200.0, 2000.0, 8000.0]),
    (D_HIGH_CUT, 96000.0, 5000.0, 0.0, 2.0, 4, False, [500.0, 5000.0, 10000.0]),
    (D_LOW_SHELF, 48000.0, 300.0, 9.0, 0.7, 1, False, [3.0, 150.0, 300.0, 600.0, 23000.0]),
    (D_LOW_SHELF, 44100.0, 2000.0, -12.0, 0.7, 5, False, [20.0, 1500.0, 2000.0, 2500.0, 20000.0]),
    (D_HIGH_SHELF, 48000.0, 4000.0, 6.0, 0.7, 0, False, [40.0, 2000.0, 4000.0, 8000.0, 23000.0]),
    (D_HIGH_SHELF, 192000.0, 8000.0, -18.0, 0.7, 3, False, [80.0, 6000.0, 8000.0, 10000.0, 90000.0]),
    (D_TILT_SHELF, 48000.0, 1000.0, 6.0, 0.7, 1, False, [10.0, 500.0, 1000.0, 2000.0, 23000.0]),
    (D_TILT_SHELF, 96000.0, 500.0, -12.0, 0.7, 3, False, [5.0, 500.0, 45000.0]),
    (D_BAND_PASS, 48000.0, 1000.0, 0.0, 1.0, 1, False, [200.0, 500.0, 1000.0, 2000.0, 5000.0]),
    (D_BAND_PASS, 96000.0, 5000.0, 0.0, 3.0, 3, False, [3000.0, 5000.0, 8000.0]),
    (GAIN, 48000.0, 1000.0, -7.5, 0.7, 0, False, [20.0, 1000.0, 20000.0]),
]


def band_type_levels():
    """Levels of every band type at chosen frequencies: type fs f gainDb Q slope compensated probeHz
    levelDb toleranceDb (a tolerance of -1: the level is an upper bound)."""
    lines = ["# type fs freq gainDb q slope compensated(1 on) probeHz levelDb toleranceDb (-1: at most levelDb)"]
    for t, fs, fc, gain, q, slope, compensated, probes in BANDS:
        for f in probes:
            level, tol = band_level(t, fs, fc, gain, q, slope, compensated, f)
            lines.append(fmt([t, fs, fc, gain, q, slope, int(compensated), f, level, tol]))
    # The tilts read about -g two decades below their frequency, 0 dB at it and +g two decades above.
    for t, fs, fc, gain, q, slope, _, _ in BANDS:
        if t in (A_TILT_SHELF, D_TILT_SHELF) and fc / 100 >= 1.0 and fc * 100 < fs / 2:
            low, mid, high = (band_level(t, fs, fc, gain, q, slope, False, f)[0] for f in (fc / 100, fc, fc * 100))
            assert abs(low + gain) < 0.05 * abs(gain) and abs(mid) < 1e-9 and abs(high - gain) < 0.05 * abs(gain)
    return lines




def main():
    os.makedirs(DATA, exist_ok=True)
    for name, lines in [("filter_butter_sos.txt", butter_sos()), ("filter_bandpass_zpk.txt", bandpass_zpk()),
                        ("filter_cookbook_shelves.txt", cookbook_shelves()),
                        ("filter_q_correction.txt", q_correction()),
                        ("filter_band_type_levels.txt", band_type_levels())]:
        with open(os.path.join(DATA, name), "w") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
