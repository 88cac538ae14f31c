#!/usr/bin/python3
"""Reference values of the image matching measures, computed independently
with numpy and scipy in double precision:

  image_matching_images.txt   the test images: a line "name width height
                              kind" (kind r or c), then one value (r) or one
                              "re im" pair (c) per line, row by row
  image_matching_values.txt   one "case value" line per measured case

Run from this folder: python3 image_matching_reference.py
"""
import numpy as np
from scipy.stats import entropy

rng = np.random.default_rng(20261219)
W, H = 16, 12
images = {}


def put(name, a):
    images[name] = a


# Real and complex pairs, the second related to the first so that the
# measures are far from their degenerate values.
A = rng.normal(1.0, 0.4, (H, W))
B = 0.7 * A + rng.normal(0.2, 0.2, (H, W))
C = rng.normal(0.5, 0.3, (H, W)) + 1j * rng.normal(-0.2, 0.3, (H, W))
D = 1.3 * C + (rng.normal(0, 0.2, (H, W)) + 1j * rng.normal(0, 0.2, (H, W)))
# A standard-deviation image with values below each threshold.
S = rng.uniform(0.05, 0.5, (H, W))
S.flat[::7] = 0.005
S.flat[3::11] = 0.00005
# Positive images for the entropies, one with zero and negative pixels.
P = rng.uniform(0.2, 2.0, (H, W))
Q = P * rng.uniform(0.5, 1.5, (H, W))
Qz = Q.copy()
Qz.flat[::9] = 0.0
Qz.flat[4::13] = -0.3
for name, a in dict(A=A, B=B, C=C, D=D, S=S, P=P, Q=Q, Qz=Qz).items():
    put(name, a)
# Float32 from here on: the program reads the images in single precision.
for k in images:
    images[k] = images[k].astype(np.complex64 if np.iscomplexobj(images[k]) else np.float32)
A, B, C, D, S, P, Q, Qz = (images[k].astype(np.complex128 if np.iscomplexobj(images[k]) else np.float64)
                           for k in ['A', 'B', 'C', 'D', 'S', 'P', 'Q', 'Qz'])

AREAS = {
    'whole': (0.0, 0.0, 1.0, 1.0),
    'pixels': (0.25, 0.25, 0.75, 0.75),  # on pixel boundaries: rows 3..8, columns 4..11
    'off': (0.13, 0.21, 0.77, 0.9),      # top, left, bottom, right
}


def trunc_block(area):
    t, l, b, r = area
    return slice(int(np.trunc(t * H)), int(np.trunc(b * H))), slice(int(np.trunc(l * W)), int(np.trunc(r * W)))


def inear(x):
    return int(np.floor(x + 0.5)) if x >= 0 else -int(np.floor(-x + 0.5))


def round_block(area):
    t, l, b, r = area
    return slice(inear(H * t), inear(H * b)), slice(inear(W * l), inear(W * r))


def correlation(a, b, area):
    if area == AREAS['whole']:
        a, b = a - a.mean(), b - b.mean()
    else:
        rows, cols = trunc_block(area)
        a, b = a[rows, cols], b[rows, cols]
        a, b = a - a.mean(), b - b.mean()
    return (a * b).sum() / np.sqrt((a * a).sum() * (b * b).sum())


def parts(a, method):
    return (a.real, a.imag) if method == 'r' else (np.abs(a), np.angle(a))


def plain_chi(a, b, s, p):
    sigma = np.where(s > 0.0001, s, 1.0) if s is not None else 0.1 * b.std()
    return (((a - b) / sigma) ** 2).sum() / (a.size - p)


def chi_area(a, b, s, area, p, method='r'):
    if np.iscomplexobj(a):
        rows, cols = trunc_block(area)
        pa, pb = parts(a[rows, cols], method), parts(b[rows, cols], method)
        sc = s[rows, cols] if s is not None else None
        return plain_chi(pa[0], pb[0], sc, p) + plain_chi(pa[1], pb[1], sc, p)
    k = a.std() / b.std()
    d = a.mean() - k * b.mean()
    whole = area == AREAS['whole']
    thr = 0.01 if whole else 0.001
    r = a - k * b - d
    sigma = np.where(s > thr, s, 1.0) if s is not None else np.full(a.shape, 0.1 * a.std())
    if not whole:
        rows, cols = trunc_block(area)
        r, sigma = r[rows, cols], sigma[rows, cols]
    nu = r.size - p
    if nu < 2:
        nu = 1
    return ((r / sigma) ** 2).sum() / nu


def chi_whole(a, b, s, method='r'):
    if np.iscomplexobj(a):
        pa, pb = parts(a, method), parts(b, method)
        return chi_whole(pa[0], pb[0], s) + chi_whole(pa[1], pb[1], s)
    r = (b - b.mean()) - (b.std() / a.std()) * (a - a.mean())
    sigma = np.where(s > 0.01, s, 1.0) if s is not None else 0.1 * b.std()
    return ((r / sigma) ** 2).sum() / a.size


MEAN_EXP, SIGMA_EXP = 1.2, 0.35


def scaled(b, unscaled):
    if unscaled:
        return b
    k = SIGMA_EXP / b.std()
    return k * b + (MEAN_EXP - k * b.mean())


def rms(a, b, area, unscaled):
    r = a - scaled(b, unscaled)
    if area != AREAS['whole']:
        rows, cols = trunc_block(area)
        r = r[rows, cols]
    return np.sqrt((r ** 2).mean())


def fmad(a, b, area, unscaled):
    r, ref = a - scaled(b, unscaled), a
    if area != AREAS['whole']:
        rows, cols = trunc_block(area)
        r, ref = r[rows, cols], ref[rows, cols]
    return np.abs(r).sum() / np.abs(ref).sum()


def distributions(a, b, area):
    rows, cols = round_block(area)
    p, q = a[rows, cols].ravel(), b[rows, cols].ravel()
    return p / p.sum(), q / q.sum()


def cross_entropy(a, b, area):
    p, q = distributions(a, b, area)
    keep = q > 0
    return -(p[keep] * np.log(q[keep])).sum()


def relative_entropy(a, b, area):
    p, q = distributions(a, b, area)
    lp = np.where(p > 0, np.log(np.where(p > 0, p, 1)), 0.0)
    lq = np.where(q > 0, np.log(np.where(q > 0, q, 1)), 0.0)
    return (p * (lp - lq)).sum()


values = {}
for an, area in AREAS.items():
    values[f'corr.real.{an}'] = correlation(A, B, area)
    for m in 'ra':
        rows, cols = trunc_block(area)
        pc, pd = parts(C[rows, cols], m), parts(D[rows, cols], m)
        values[f'corr.complex{m}.{an}'] = 0.5 * (correlation(pc[0], pd[0], AREAS['whole']) +
                                                  correlation(pc[1], pd[1], AREAS['whole']))
    for p in (0, 3):
        values[f'chi.real.{an}.nosigma.p{p}'] = chi_area(A, B, None, area, p)
        values[f'chi.real.{an}.sigma.p{p}'] = chi_area(A, B, S, area, p)
        for m in 'ra':
            values[f'chi.complex{m}.{an}.sigma.p{p}'] = chi_area(C, D, S, area, p, m)
    for u in (0, 1):
        values[f'rms.{an}.u{u}'] = rms(A, B, area, u == 1)
        values[f'fmad.{an}.u{u}'] = fmad(A, B, area, u == 1)
    values[f'cross.{an}'] = cross_entropy(P, Q, area)
    values[f'cross.zero.{an}'] = cross_entropy(P, Qz, area)
    values[f'relative.{an}'] = relative_entropy(P, Q, area)
    values[f'relative.zero.{an}'] = relative_entropy(P, Qz, area)
# scipy's entropy is the relative entropy of positive distributions.
pp, qq = distributions(P, Q, AREAS['off'])
assert abs(entropy(pp, qq) - values['relative.off']) < 1e-12
# The pixel-rectangle form: columns 3..12, rows 2..9 (right and bottom excluded).
rows, cols = slice(2, 10), slice(3, 13)
values['chi.rect'] = chi_area(A, B, None, (2 / H + 0.01 / H, 3 / W + 0.01 / W, 10 / H + 0.01 / H, 13 / W + 0.01 / W), 0)
for s in ('nosigma', 'sigma'):
    sig = S if s == 'sigma' else None
    values[f'chiwhole.real.{s}'] = chi_whole(A, B, sig)
    values[f'chiwhole.complexr.{s}'] = chi_whole(C, D, sig, 'r')
    for p in (0, 5):
        values[f'plain.{s}.p{p}'] = plain_chi(A, B, sig, p)

# Residual images over the rounding mapping of the off-boundary area.
rows, cols = round_block(AREAS['off'])
for kind, (a, b) in dict(real=(A, B), complex=(C, D)).items():
    for s in ('nosigma', 'sigma'):
        d = a[rows, cols] - b[rows, cols]
        sc = S[rows, cols] if s == 'sigma' else None
        if sc is not None:
            d = np.where(np.abs(d) < sc, 0, d)
        put(f'residual.{kind}.{s}', d)
        values[f'residual.{kind}.{s}'] = (chi_area(a[rows, cols], b[rows, cols], sc, AREAS['whole'], 0, 'r'))

# The weighted residual of the whole image, the model mapped onto the
# experiment's statistics, and its chi-square over the off-boundary area.
for s in ('nosigma', 'sigma'):
    sig = np.where(S > 0.01, S, 1.0) if s == 'sigma' else 0.1 * SIGMA_EXP
    put(f'weighted.{s}', (A - scaled(B, False)) / sig)
    values[f'weighted.{s}'] = chi_area(A, B, S if s == 'sigma' else None, AREAS['off'], 2)

# A bilinear resize of 4 x 4 to 8 x 8: old positions 0, 0.5, ..., 3.5, the
# neighbour of the last row and column being the first.
G = rng.normal(0, 1, (4, 4)).astype(np.float32).astype(np.float64)
put('G', G)
pos = np.arange(8) * 0.5
i0 = np.floor(pos).astype(int)
f = pos - i0
i1 = (i0 + 1) % 4
Gx = G[:, i0] * (1 - f) + G[:, i1] * f
put('G8', Gx[i0, :] * (1 - f)[:, None] + Gx[i1, :] * f[:, None])

with open('image_matching_images.txt', 'w') as f:
    for name, a in images.items():
        c = np.iscomplexobj(a)
        f.write(f'{name} {a.shape[1]} {a.shape[0]} {"c" if c else "r"}\n')
        for v in a.ravel():
            f.write(f'{v.real:.9g} {v.imag:.9g}\n' if c else f'{v:.9g}\n')
with open('image_matching_values.txt', 'w') as f:
    for k, v in values.items():
        f.write(f'{k} {v:.12g}\n')
