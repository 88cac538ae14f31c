#pragma once
// Fourier transforms of raw interleaved complex buffers (w elements per row,
// h rows, in place) and of real buffers. Forward uses the sign -1, backward
// +1; neither is scaled. Each returns false, after a message, when FFTW could
// not make a plan; those given a plan throw std::bad_alloc when it is null
// (one that could not be had). The TArray transforms are members of TArray.

#include <fftw3.h>

bool FFTW(float* p, int w, int h);
bool IFFTW(float* p, int w, int h);
bool FFTW(double* p, int w, int h);
bool IFFTW(double* p, int w, int h);
void FFTW(float* p, fftwf_plan plan);
void IFFTW(float* p, fftwf_plan plan);
void FFTW(double* p, fftw_plan plan);
void IFFTW(double* p, fftw_plan plan);

// Real-to-complex forward of w x h reals into a new[] buffer of h*(w/2+1)
// complex values, and the complex-to-real backward; null after a failure.
float* RFFTW(float* p, int w, int h);
float* IRFFTW(float* p, int w, int h);
double* RFFTW(double* p, int w, int h);
double* IRFFTW(double* p, int w, int h);

// In-place 2-D transform of power-of-two sizes above 1: direction 1 forward,
// -1 backward divided by w*h. Returns 0, or -50 (data untouched) for other
// sizes and for buffers not aligned to 16 bytes.
long FFT2DComplex(float* p, long w, long h, long direction);
long FFT2DComplex(double* p, long w, long h, long direction);

// Radix-2 transform of interleaved data for power-of-two w and h: rows, then
// columns, bit-reversed and combined with twiddles exp(-direction*2*pi*i*k/n).
void fft2d(float* p, int w, int h, int direction);
// Butterfly passes and bit reversal of one line of 2^log2n complex values
// spaced stride complex values apart; twiddles holds n (cos, sin) pairs.
void fft1d(int log2n, int stride, float* data, float* twiddles);
void binrev(int log2n, int stride, float* data);
