#pragma once
// Free functions of the Fourier-space filters of TImage (the members are
// declared in TImage.h): the Butterworth low-pass and its transfer function.

class TImage;

// sqrt(x^(2 order) + 1): the reciprocal of the Butterworth weight at x = g / fc.
double BUTTERWORTH(double x, int order);

// Butterworth low-pass of cut-off fc (1/A for images calibrated in A or nm,
// 1/pixel for uncalibrated ones) and the given order, in place. Images with
// reciprocal units are taken to hold a transform in FFT order and are weighted
// without any transform. False when the working copy cannot be made.
bool ApplyButterWorthFilter(TImage* image, float cutOff, int order);

// A new size x size real image holding the Butterworth transfer function in
// FFT order for a sampling in A per pixel: 1 at [0,0], 1/sqrt(2) at g = fc.
TImage* ButterWorthFilter(int size, float sampling, float cutOff, int order);
