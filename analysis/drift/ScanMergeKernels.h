#pragma once
// Image primitives of the drift correction on its own arrays: smoothing
// kernels, padding, the distance map of a mask, the common part of a stack
// of masks, linear convolution through the FFT and by direct summation, the
// phase- and cross-correlation surfaces with the shifts read from them, and
// the score of bilinear samples against measured values.
//
// Placement rule (padding, the FFT convolution): an extent n goes into a
// frame of extent N at offset floor((N - n)/2) + (n mod 2), or at 0 when that
// leaves no room for its last element.

#include <string>
#include <utility>

#include "analysis/drift/NArray.h"
#include "core/numeric/TArray.h"  // convolutionMode


uint64_t placementOffset(uint64_t n, uint64_t frame);

// (2r + 1)² disk with fractional edge weights, sum 1.
NArray2D<double> fspecialDiskNArray(int radius);
// "gaussian": n × n normalised Gaussian of the given sigma, values below
// 1e-6 set to 0; "disk": the disk of radius n; any other type: an n × n unit
// impulse at (n/2, n/2).
NArray2D<double> fspecialNArray(const std::string& type, int n, double sigma);
NArray2D<double> fspecialNArray(const std::string& type, int n);
// exp(-((x - nx/2)² + (y - ny/2)²)/sigma²), peak 1.
NArray2D<double> createGaussianMask(uint64_t nx, uint64_t ny, double sigma);

// Length of the shortest 8-connected path (steps 1 and √2) from every element
// to the nearest true element; 1e9 everywhere when no element is true.
NArray2D<double> bwdist(const NArray2D<bool>& mask);
// The same where it is below reach; at least reach elsewhere (for a caller
// that saturates there). Bands of rows on the engine's threads.
NArray2D<double> bwdistWithin(const NArray2D<bool>& mask, double reach);
// newNx × newNy filled with value, the array placed by the placement rule.
NArray2D<double> pad(const NArray2D<double>& a, int newNx, int newNy, float value);
// True where the smallest value over the third index is exactly 1.
NArray2D<bool> computeSub(const NArray3D<double>* stack);

// FFT convolution. Full: (nxA + nxB - 1) × (nyA + nyB - 1), the kernel placed
// and (with centre) shifted by half the frame; along an axis of image extent
// n and kernel extent m the result is the textbook full convolution moved
// cyclically by 0 (one extent even), 2 (both odd) or -1 (both even). Same:
// the full result cut to A's size from (floor((nxB-1)/2), floor((nyB-1)/2)).
// Normal: the periodic convolution of A's size.
NArray2D<double> conv2D(const NArray2D<double>& a, const NArray2D<double>& b, bool centre);
NArray2D<double> conv2D(fftw_plan forward, fftw_plan backward, const NArray2D<double>& a,
                        const NArray2D<double>& b, bool centre);
NArray2D<double> conv2(const NArray2D<double>& a, const NArray2D<double>& b, convolutionMode mode, bool centre);
NArray2D<double> conv2(fftw_plan forward, fftw_plan backward, const NArray2D<double>& a, const NArray2D<double>& b,
                       convolutionMode mode, bool centre);
// "full", "same", anything else normal; centred.
NArray2D<double> conv2FFT(const NArray2D<double>& a, const NArray2D<double>& b, const std::string& shape);
NArray2D<double> conv2FFT(fftw_plan forward, fftw_plan backward, const NArray2D<double>& a, const NArray2D<double>& b,
                          const std::string& shape);
// The kernel frame of the periodic convolution of an image of nx × ny: the
// kernel placed (or taken as it is when not smaller) and, with centre,
// shifted by half the frame.
NArray2D<double> periodicKernelFrame(uint64_t nx, uint64_t ny, const NArray2D<double>& b, bool centre);

// Direct summation: the full convolution, and its "full", "same" or "valid"
// part (any other shape: full).
NArray2D<double> conv2D(const NArray2D<double>& a, const NArray2D<double>& b);
NArray2D<double> conv2(const NArray2D<double>& a, const NArray2D<double>& b, const std::string& shape);

// Correlation surfaces of two real images of equal element count (else the
// size error of operator*=). Frequencies beyond the cut-off radius (cycles
// per pixel) are removed.
NArray2D<double> phaseCorrelate(const NArray2D<double>& a, const NArray2D<double>& b, double cutoff);
NArray2D<double> crossCorrelate(const NArray2D<double>& a, const NArray2D<double>& b, double cutoff);
// Displacement (x, y) of A relative to B: A(u, v) = B(u - dx, v - dy) gives
// (dx, dy), for even and odd extents.
std::pair<double, double> phaseCorrelationShift(const NArray2D<double>& a, const NArray2D<double>& b, double cutoff);
// Displacement of B relative to A: the same A gives (-dx, -dy).
std::pair<double, double> crossCorrelationShift(const NArray2D<double>& a, const NArray2D<double>& b, double cutoff);
// As phaseCorrelationShift, without cut-off.
std::pair<double, double> phaseCorrelationShift2(const NArray2D<double>& a, const NArray2D<double>& b);

// Σ |bilinear sample of I at (X[i] + FX[i], Y[i] + FY[i]) - M[i]|; every
// X[i] + 1 < I.nx and Y[i] + 1 < I.ny (not checked).
double calcScore(const NArray2D<double>& image, const NArray1D<int>& y, const NArray1D<int>& x,
                 const NArray1D<double>& fy, const NArray1D<double>& fx, const NArray1D<double>& measured);
