#pragma once
// Noise-spectrum filters: the noise amplitude at each spatial frequency is
// estimated as the median of the Fourier amplitudes over the ring of that
// frequency (most coefficients of a ring are noise), and the amplitudes are
// then weighted (Wiener-type) or reduced (threshold, background subtraction).
//
// Buffers are w x h interleaved complex floats, transformed in place. Ring
// number of element (column j, row i) in FFT order: r = inear(sqrt(kx^2 +
// ky^2)) with kx = j - w (j > w/2) else j, ky likewise; rings 0 .. w/2 - 1
// carry profile values, and elements of higher rings (the corners outside the
// circle of radius w/2) are cleared by every filter. The ring profile is read
// from rows 0 .. w/2 - 1 of the transform, so the engines refuse, with a
// message, images narrower than 2 columns or with fewer than w/2 rows.
//
// The engines keep no state and allocate their own work buffers, so they may
// run on several threads at once; the plan forms only execute the caller's
// in-place single-precision plans made for h rows of w columns.

#include <fftw3.h>

class TImage;

// Ring medians of the first float of each pair of a buffer of rows of n pairs
// (rows 0 .. n/2 - 1 are read) into profile[0 .. n/2 - 1]; with positiveOnly
// only values above 0 count. An empty ring has median 0. n <= 1 writes
// nothing. Returns true.
bool FindMedianBackground(const float* pairs, int n, float* profile, bool positiveOnly);

// Wiener-type filter: every amplitude A (power P = A^2) of ring r is scaled
// by max(0, (P - k N(r)) / (P + 1)), N(r) the squared ring median; the zero
// frequency passes unchanged. False, after a message, for a negative k or an
// unsuitable size.
bool ApplyWienerFilter(float* buffer, int w, int h, float k);
bool ApplyWienerFilter(float* buffer, int w, int h, float k, fftwf_plan forward, fftwf_plan backward);
// The same weighting with the noise power per ring given as the pixels of a
// noise image (at least w/2 values, e.g. kind 0 of FindNoiseSpectrum); its
// first pixel is set to 0. The image is filtered in place and left in direct
// space; a real image stays real.
bool ApplyWienerFilter(TImage* image, TImage* noise, float k);
bool ApplyWienerFilter(TImage* image, TImage* noise, float k, fftwf_plan forward, fftwf_plan backward);

// Every amplitude of ring r becomes A - k M(r) (M the ring median), or 0 where
// that would be negative; the zero frequency passes unchanged. The two filters
// give the same image; they differ only in which floats the inverse transform
// rescales (the real parts, or all).
bool ApplyThresholdFilter(float* buffer, int w, int h, float k);
bool ApplyThresholdFilter(float* buffer, int w, int h, float k, fftwf_plan forward, fftwf_plan backward);
bool ApplyBackgroundSubtractFilter(float* buffer, int w, int h, float k);
bool ApplyBackgroundSubtractFilter(float* buffer, int w, int h, float k, fftwf_plan forward, fftwf_plan backward);

// The weighting steps alone, on a polar buffer (amplitude, phase pairs) and
// the ring profile (profile[0] is set to 0); the Wiener step also takes the
// power buffer and keeps the first (zero-frequency) amplitude as it was.
void DoApplyWienerFilter(float* polar, float* noise, const float* power, int w, int h, float k);
void DoApplyThresholdFilter(float* polar, float* profile, int w, int h, float k);
void DoApplyBackgroundSubtractFilter(float* polar, float* profile, int w, int h, float k);

// The noise power per ring of an image as a new image: kind 0 a w/2 x 1
// profile (first value 0); kind 1 the centred power spectrum with its right
// half replaced by the noise power at the same radius; kind 2 a w x h image of
// the noise power by radius. Null for any other kind or an unsuitable size.
TImage* FindNoiseSpectrum(TImage* image, int kind);
TImage* FindNoiseSpectrum(TImage* image, int kind, fftwf_plan forward);

// Strided float-vector routines; strides count floats, except for polar and
// rect, whose strides count complex elements. Source and destination may be
// the same vector; n <= 0 does nothing.
void polar(const float* src, int srcStride, float* dst, int dstStride, int n);
void rect(const float* src, int srcStride, float* dst, int dstStride, int n);
void vsq(const float* src, int srcStride, float* dst, int dstStride, int n);  // dst = src * dst
void vmov(const float* src, int srcStride, float* dst, int dstStride, int n);
void vsmul(const float* src, int srcStride, float scalar, float* dst, int dstStride, int n);
void vclr(float* v, int stride, int n);
void vsqrt(const float* src, int srcStride, float* dst, int dstStride, int n);
