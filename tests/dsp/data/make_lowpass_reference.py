#!/usr/bin/python3
"""Reference kernels for the resampler tests, made independently of the C++ code.

The fitted design (length factor, adjusted transition, window exponent) is written out again here,
and the taps are computed with scipy's exact I0 and direct sines instead of the polynomial I0 and the
sine recurrence of the engine. The frequency response comes from scipy.signal.freqz.

Writes lowpass_reference.txt beside this script:
  i0 <x> <I0(x)>
  kernel <fc> <T%> <A> <p> <K> <h> <N> <F> <stop-band max dB> <pass-band ripple dB>
  taps <N values, scaled to sum to 2/F>
  fracdelay <fraction> <24 taps, normalised to sum 1>
"""
import math
import os

import numpy as np
from scipy import signal, special

HERE = os.path.dirname(os.path.abspath(__file__))


def tables():
    src = open(os.path.join(HERE, 'correction_tables.txt')).read().split('\n')
    out = {}
    for line in src:
        if line.strip() and not line.startswith('#'):
            name, vals = line.split(':')
            out[name.strip()] = [int(v) for v in vals.split(',')]
    return out


TAB = tables()


def design(fc, tp, A):
    T = tp / 100.0
    if T >= 0.25:
        c0 = -1.6 if A >= 117 else (-1.91 if A >= 60 else -2.25)
        tab, div = TAB['X'], 101.0
    elif T >= 0.1:
        c0 = -0.69 if A >= 117 else (-0.73 if A >= 60 else -1.13)
        tab, div = TAB['Y'], 210.0
    else:
        c0 = -0.21 if A >= 117 else (-0.25 if A >= 60 else -0.36)
        tab, div = TAB['Z'], 196.0
    d = c0 - A
    k = min(264, max(0, math.floor((-49 - d) * 264 / 176.25 + 0.5)))
    d -= tab[k] / div
    C = math.cos(0.00785021930010397 * d)
    y = (7.43932822146293e-08 * d * d + 0.000102747434588003 * C * math.cos(0.103208573657699 * d + 0.633854318781239)
         - 0.00798132247867036 - 0.000903555213543865 * d - 0.0969365532127236 * math.exp(0.0779275237937911 * d)
         - 1.37304948662012e-05 * d * C)
    if y > 0.067665322581:
        raise ValueError('only the low-exponent branches are used by the references')
    if T >= 0.25:
        K = (300.547590563091 * math.atan(math.atan(2.68959772209918 * y))
             / (5.5099277187035 * T - T * math.tanh(math.cos(math.asinh(d)))) + 2.6778150875894 / T)
        e = -6.19131357321578 * math.sqrt(y) - 0.321432067051302
        f = K - 1.14861472207245 / (K - 14.1821147585957)
        g = math.atan2(1.12018764830637, T)
        h = g ** (2.10988901686912 * K - 20.9691278378345)
        q = 0.9521145021664 ** h
        Tp = 1.00011788929851 * math.atan2(e, f + q) + 0.987205355829873 * T
    elif T >= 0.1:
        K = (142.064321294568 * y + 1.56688617018066 + 0.00419441117131136 * math.cos(243.633511747297 * y)
             - 0.022953443903576 * d - 0.026629568860284 * math.cos(127.715550622571 * y)) / T
        Tp = 0.999441744774215 * math.asinh((-5.80540593623676 * math.sqrt(y) - 0.361783054039583) / K) + 0.982299356642411 * T
    else:
        K = (269.183679500541 * y * math.cos(math.atan2(math.cosh(0.988861169868941 - 17.2201556280744 * y),
                                                          1.08340138240431 * y) + 5.73225668178813)
             + 2.45739657014937) / T
        Tp = 2.291956939 * T + 0.01942450693 * T * T * K - 4.67538973161837 * y * T - 1.668433124 * T * y ** y
    len2 = 0.25 * K / fc
    h = math.floor(len2)
    N = 2 * h + 1
    bits = max(1, (2 * h).bit_length())
    F = 2 ** (bits + 1)
    w = math.pi * fc * (1 - Tp)
    p = abs(y)
    i = np.arange(-h, h + 1, dtype=float)
    x = i / len2
    win = (special.i0(125.0 * np.sqrt(np.clip(1 - x * x, 0, None))) / special.i0(125.0)) ** p
    sinc = np.where(i == 0, w / math.pi, np.sin(w * i) / (math.pi * np.where(i == 0, 1, i)))
    taps = sinc * win
    taps *= (2.0 / F) / taps.sum()
    # Response of the filter with unity DC gain (taps * F/2), on a dense grid of [0, pi].
    freqs, resp = signal.freqz(taps * F / 2, worN=32768)
    mag = 20 * np.log10(np.maximum(np.abs(resp), 1e-300))
    nyq = freqs / math.pi
    stop = mag[nyq >= fc].max()
    passband = mag[nyq <= fc - T]
    ripple = max(abs(passband.max()), abs(passband.min()))
    return p, K, h, N, F, stop, ripple, taps


def frac_delay(fraction, beta=12.55262798, expo=1.51553897, h=12):
    t = np.arange(2 * h, dtype=float)
    x = t - h + fraction
    sinc = np.sinc(x)
    win = (special.i0(beta * np.sqrt(np.clip(1 - (x / h) ** 2, 0, None))) / special.i0(beta)) ** expo
    win[np.abs(x) > h] = 0
    v = sinc * win
    return v / v.sum()


def main():
    lines = []
    for x in [0.0, 0.5, 1.0, 2.0, 3.7, 3.75, 3.8, 5.0, 10.0, 12.55262798, 50.0, 125.0]:
        lines.append('i0 %.17g %.17g' % (x, special.i0(x)))
    for fc, tp in [(0.5, 3.0), (0.5, 8.0), (0.5, 34.0), (0.5, 45.0), (0.25, 3.0), (1.0 / 3.0, 8.0)]:
        p, K, h, N, F, stop, ripple, taps = design(fc, tp, 76.12)
        lines.append('kernel %.17g %.17g 76.12 %.17g %.17g %d %d %d %.6f %.6f' % (fc, tp, p, K, h, N, F, stop, ripple))
        lines.append('taps ' + ' '.join('%.17g' % v for v in taps))
    for fraction in [0.0, 0.25, 0.5, 0.9, 1.0]:
        lines.append('fracdelay %.17g ' % fraction + ' '.join('%.17g' % v for v in frac_delay(fraction)))
    with open(os.path.join(HERE, 'lowpass_reference.txt'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
