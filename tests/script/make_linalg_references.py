#!/usr/bin/env python3
"""numpy references of the vector and matrix tests (LinalgTest.cpp).

The matrices and systems are filled from a 64-bit linear congruential
sequence that the test repeats exactly (state ← state·6364136223846793005 +
1442695040888963407 mod 2^64, value = (state >> 11)·2^-53 − 0.5), so only
numpy's results are stored. Each line of linalg_references.txt is a name and
its values:
  det_real_N, det_complex_N     determinant (re im)
  inv_real_N, inv_complex_N     the inverse row by row (re im pairs when complex)
  invrows_real_50, ...          rows 0 and 49 of the 50 x 50 inverses
  prod_KK                       the 3 x 4 by 4 x 5 product, K r(eal) or c(omplex)
  lstsq                         the least-squares solution of the 2000 x 200 system
Run from this folder: python3 make_linalg_references.py
"""
import numpy as np

M = 2 ** 64


class Sequence:
    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % M
        return (self.state >> 11) * 2.0 ** -53 - 0.5


def matrix(seed, rows, cols, complex_):
    """Filled row by row; a complex element takes two values, real part first."""
    s = Sequence(seed)
    a = np.zeros((rows, cols), dtype=complex if complex_ else float)
    for i in range(rows):
        for j in range(cols):
            a[i, j] = complex(s.next(), s.next()) if complex_ else s.next()
    return a


def values(a):
    flat = a.ravel()
    if np.iscomplexobj(a):
        return [v for z in flat for v in (z.real, z.imag)]
    return list(flat)


def line(name, numbers):
    return name + ' ' + ' '.join('%.17g' % v for v in numbers) + '\n'


out = []
for complex_, kind, base in ((False, 'real', 1000), (True, 'complex', 2000)):
    for n in (1, 2, 5, 12, 50):
        a = matrix(base + n, n, n, complex_)
        d = np.linalg.det(a)
        out.append(line('det_%s_%d' % (kind, n), (complex(d).real, complex(d).imag)))
        inv = np.linalg.inv(a)
        if n < 50:
            out.append(line('inv_%s_%d' % (kind, n), values(inv)))
        else:
            out.append(line('invrows_%s_%d' % (kind, n), values(inv[[0, n - 1], :])))

for ka in 'rc':
    for kb in 'rc':
        a = matrix(3001, 3, 4, ka == 'c')
        b = matrix(3002, 4, 5, kb == 'c')
        out.append(line('prod_%s%s' % (ka, kb), values(a @ b)))

# The inconsistent system: A uniform, b = A v + noise of a few per cent.
s = Sequence(4242)
A = np.array([[s.next() for _ in range(200)] for _ in range(2000)])
v = np.array([4.0 * s.next() for _ in range(200)])
noise = np.array([0.2 * s.next() for _ in range(2000)])
b = A @ v + noise
out.append(line('lstsq', np.linalg.lstsq(A, b, rcond=None)[0]))

with open('linalg_references.txt', 'w') as f:
    f.writelines(out)
