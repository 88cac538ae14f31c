#!/usr/bin/python3
"""References of the script's ChiSquare over 12 x 10 images (the test script
builds the same): a = sin(0.5 x) + 0.3 y, b = a^2 + 0.1 cos(x y) and the
error image e = 0.05 x. The first image is matched to the second by mean
and standard deviation (numpy's, ddof 0): residual (b - mb) - (sb/sa)(a - ma),
divided by the error pixel where it exceeds 0.01 (else by 1), or without
errors by 0.1 sb; the mean of the squared residuals. Prints ChiSquare(a, b),
ChiSquare(a, b, e), ChiSquare(b, a, e) (without errors the measure is
symmetric, with them it is not), and for the complex images complex(a, b)
and complex(b, a) the sum of the results over the real and the imaginary
parts."""
import numpy as np

y, x = np.mgrid[0:10, 0:12].astype(np.float64)
a = np.sin(0.5 * x) + 0.3 * y
b = a ** 2 + 0.1 * np.cos(x * y)
e = 0.05 * x


def chi_square(first, second, errors=None):
    residual = (second - second.mean()) - second.std() / first.std() * (first - first.mean())
    if errors is None:
        residual = residual / (0.1 * second.std())
    else:
        residual = residual / np.where(errors > 0.01, errors, 1.0)
    return (residual ** 2).mean()


print("%.6e" % chi_square(a, b))
print("%.6e" % chi_square(a, b, e))
print("%.6e" % chi_square(b, a, e))
print("%.6e" % (chi_square(a, b) + chi_square(b, a)))
