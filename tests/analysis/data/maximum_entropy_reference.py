#!/usr/bin/python3
"""Reference run of the maximum-entropy deconvolution, computed
independently with numpy in double precision:

  maximum_entropy_data.f32   64 x 64 raw float32 image: four Gaussian points
                             (sigma 1.2 px; two of them 8 px apart) of height
                             1 on a background of 0.2, blurred by a Gaussian
                             of half width 3 px at half height, with Gaussian
                             noise of 1 % of the mean (seed 7)
  maximum_entropy_run.txt    the chi-square of each of 10 iterations (one per
                             line), then the 64 x 64 map after the last one

The run follows the Lagrange-multiplier form with Fletcher-Reeves directions
and one secant step per iteration; the map keeps the data's total through
the blur's zero-frequency gain.

Run from this folder: python3 maximum_entropy_reference.py
"""
import numpy as np

N = 64
HALF_WIDTH = 3.0
ITERATIONS = 10
CHANGE_LAMBDA = 1e-5
CONJUGATE_STEPS = 10


def gaussian_blur(n, h):
    a = (h / np.sqrt(np.log(2))) ** 2
    y, x = np.mgrid[0:n, 0:n]
    g = np.exp(-((x - n // 2) ** 2 + (y - n // 2) ** 2) / a)
    return np.roll(np.roll(g, -(n // 2), axis=0), -(n // 2), axis=1)


def conv(a, H):
    return np.real(np.fft.ifft2(np.fft.fft2(a) * H))


rng = np.random.default_rng(7)
y, x = np.mgrid[0:N, 0:N]
truth = np.full((N, N), 0.2)
for (px, py) in ((24, 32), (32, 32), (44, 18), (16, 48)):
    truth += np.exp(-((x - px) ** 2 + (y - py) ** 2) / (2 * 1.2 ** 2))
blur = gaussian_blur(N, HALF_WIDTH)
H = np.fft.fft2(blur)
blurred = conv(truth, H) / blur.sum()
noisy = blurred + rng.normal(0.0, 0.01 * blurred.max(), blurred.shape)
noisy.astype('<f4').tofile('maximum_entropy_data.f32')

data = np.fromfile('maximum_entropy_data.f32', dtype='<f4').astype(float).reshape(N, N)
data = data / data.mean()
D = np.abs(H) ** 2 + 0.25
model = np.real(np.fft.ifft2(np.fft.fft2(data) * np.conj(H) / D))
model -= model.min()
flux = data.sum() / np.real(H[0, 0])
model *= flux / model.sum()
flux = model.sum()

lam = np.zeros((N, N))
direction = np.zeros((N, N))
g2 = g2old = 0.0
count = 0
t = 0.0
NN = N * N


def make_map(lam):
    m = model * np.exp(np.minimum(-conv(lam, H), 20.0))
    return m * flux / m.sum()


chis = []
for k in range(1, ITERATIONS + 1):
    if k == 1:
        mp = make_map(lam)
        pred = conv(mp, H)
        g2old, g2 = g2, np.sum((pred - data) ** 2) / NN
        grad = pred - data
    if k == 1 or count >= CONJUGATE_STEPS or g2old == 0 or abs(g2 / g2old) > 1000:
        beta, count = 0.0, 0
    else:
        beta, count = g2 / g2old, count + 1
    direction = grad + beta * direction
    L = np.sqrt(np.sum(direction ** 2)) / NN
    if k == 1:
        t = CHANGE_LAMBDA / L
        Ls = L
    else:
        Ls = L * t
    G0 = -np.sum(direction * (pred - data)) / NN
    Dw = CHANGE_LAMBDA / Ls
    Hmax = min(max(Dw, 1.0), 10.0)
    H0 = min(Dw, 1.0)
    lam = lam + t * H0 * direction
    mp = make_map(lam)
    pred = conv(mp, H)
    G1 = -np.sum(direction * (pred - data)) / NN
    if G0 == G1:
        step = 1.0
    else:
        step = H0 * G0 / (G0 - G1)
        step = 1.0 if step < 0 else min(step, Hmax)
        if step <= 0:
            step = 1.0
    lam = lam + t * (step - H0) * direction
    mp = make_map(lam)
    pred = conv(mp, H)
    g2old, g2 = g2, np.sum((pred - data) ** 2) / NN
    grad = pred - data
    t = t * (step + 3) * 0.25
    chis.append(np.sum((data - pred) ** 2))

with open('maximum_entropy_run.txt', 'w') as f:
    for c in chis:
        f.write('%.9e\n' % c)
    for v in mp.ravel():
        f.write('%.9e\n' % v)
sigma = 0.01 * blurred.max() / noisy.mean()
print('chi2:', chis)
print('noise level N sigma^2:', NN * sigma ** 2)
print('points:', mp[32, 24], mp[32, 32], 'dip', mp[32, 28])
