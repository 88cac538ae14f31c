#!/usr/bin/env python3
"""References of the numeric builtin tests, from scipy.special and
scipy.stats, and an independent re-implementation of the Park-Miller deviates.

special_functions.txt: one 'builtin arg... value' line per case; the
arguments are written as the script literals the test passes, and the value is
scipy's, in double precision, at those arguments rounded to single precision
(the precision of script numbers).

park_miller_normal.txt: one 'previous state value' line per case: the
generator put at the previous state draws the state after it, and
scipy.stats.norm.ppf of state / (2^31 - 1) is the value. The states sweep
both tails and the middle.

Run from this folder: /usr/bin/python3 make_numeric_builtin_references.py
"""
import math

import numpy as np
from scipy import special, stats

M = 2147483647
A = 48271


def f32(x):
    return float(np.float32(x))


cases = []


def add(name, args, value):
    cases.append((name, args, value))


xs = [-3.5, -1.25, -0.5, 0.0, 0.1, 0.75, 1.0, 2.5, 4.0]
for x in xs:
    add('erf', [x], special.erf(f32(x)))
    add('erfc', [x], special.erfc(f32(x)))
for x in [0.25, 0.5, 1.5, 3.0, 5.0, 7.5, -0.5, -2.5]:
    add('Gamma', [x], special.gamma(f32(x)))
    add('LogGamma', [x], special.gammaln(f32(x)))
bessel_x = [0.1, 0.5, 1.0, 2.4048, 5.0, 10.0, 25.0]
for x in bessel_x:
    add('BesselJ0', [x], special.j0(f32(x)))
    add('BesselJ1', [x], special.j1(f32(x)))
    add('BesselY0', [x], special.y0(f32(x)))
    add('BesselY1', [x], special.y1(f32(x)))
    for n in [0, 2, 5]:
        add('BesselJN', [n, x], special.jv(n, f32(x)))
        add('BesselYN', [n, x], special.yv(n, f32(x)))
for x in [0.1, 1.0, 3.0, 12.5]:
    for n in [0, 1, 3]:
        add('BesselI', [n, x], special.iv(n, f32(x)))
        add('BesselK', [n, x], special.kv(n, f32(x)))
add('BesselI', [3, -2.0], special.iv(3, -2.0))
for x in [0.25, 1.0, 4.5, 13.0]:
    for n in range(4):
        add('SphericalBesselJ', [n, x], special.spherical_jn(n, f32(x)))
        add('SphericalBesselY', [n, x], special.spherical_yn(n, f32(x)))
for x in [-6.0, -2.5, 0.0, 1.0, 3.5]:
    ai, _, bi, _ = special.airy(f32(x))
    add('AiryAi', [x], ai)
    add('AiryBi', [x], bi)
for x in [-1.0, -0.6, 0.0, 0.5, 0.9]:
    for n in [0, 1, 2, 5, 9]:
        add('legendre', [n, x], special.eval_legendre(n, f32(x)))
for n, k in [(5, 2), (10, 0), (10, 10), (20, 7), (33, 16)]:
    add('binomialCoefficient', [n, k], special.comb(n, k, exact=True))
for a in [0.5, 1.0, 3.0, 10.0]:
    for x in [0.1, 1.0, 2.0, 8.0, 20.0]:
        add('GammaP', [a, x], special.gammainc(f32(a), f32(x)))
        add('GammaQ', [a, x], special.gammaincc(f32(a), f32(x)))

with open('special_functions.txt', 'w') as f:
    for name, args, value in cases:
        f.write('%s %s %.17g\n' % (name, ' '.join(repr(a) for a in args), float(value)))


def step(s):
    # Schrage's method, as the generator steps.
    s = A * (s % 44488) - 3399 * (s // 44488)
    return s + M if s <= 0 else s


inverse = pow(A, -1, M)
targets = [1, 2, 3, 17, 1000, 65536, 2 ** 20, M // 1000, M // 7, M // 3, M // 2 - 1, M // 2 + 1,
           M - M // 3, M - M // 1000, M - 65536, M - 1000, M - 3, M - 2, M - 1]
s = 123456789
for _ in range(400):
    s = step(s)
    targets.append(s)
with open('park_miller_normal.txt', 'w') as f:
    for t in targets:
        previous = t * inverse % M
        assert step(previous) == t
        f.write('%d %.17g\n' % (previous, stats.norm.ppf(t / M)))

# The first values from the start state, as the deviates' test expects them.
s1 = step(123456789)
u = s1 / M
p = min(u, 1 - u)
t = math.sqrt(-2 * math.log(p))
num = 0.322232431088 + t * (1 + t * (0.342242088547 + t * (0.0204231210245 + t * 4.53642210148e-5)))
den = 0.099348462606 + t * (0.588581570495 + t * (0.531103462366 + t * (0.10353775285 + t * 0.0038560700634)))
z = t - num / den
print('first states', s1, step(s1), step(step(s1)), step(step(step(s1))))
print('GaussianRandom(1)', -z if u < 0.5 else z, 'ExponentialRandom()', -math.log(1 - u))
k, total, s = -1, 0.0, 123456789
while True:
    s = step(s)
    total -= math.log(1 - s / M)
    k += 1
    if not 1.0 > total:
        break
print('Poisson(1)', k)
