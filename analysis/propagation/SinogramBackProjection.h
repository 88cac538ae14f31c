#pragma once
// Parallel-beam tomography from a sinogram: the ramp filter of a sinogram's
// projections, the sinogram text file and the hierarchical (quadtree) fast
// back-projection. Filtering and back-projection are separate steps: a
// script filters first and back-projects the filtered sinogram.
//
// A sinogram image is P wide (column k is projection k) and B high (row n is
// sample n), sampled at one pixel; complex sinograms contribute their real
// parts. Projection k has the angle theta_k = k*pi/P + pi/2. In a block of
// side n, pixel (row i, column j) sits at x = j - n/2 + 1/2, y = i - n/2 + 1/2
// and reads projection k at the sample d = (x cos theta_k + y sin theta_k)/T
// + B/2 - 1/2, interpolated linearly.
//
// The sinogram text file holds whitespace-separated words: P, B, the sample
// interval T (at most 15 characters), then P*B values (at most 63 characters
// each), sample by sample with the projections across. A value with a
// lower-case e is mantissa e exponent.
//
// The functions are reentrant: each reconstruction keeps its own state.
// Failures leave the reason in error ("Error reading ..." for files) and
// return null.

#include <string>

class TImage;

// The filtered sinogram, a new float image of the input's size. Every
// projection is zero-padded to the next power of two L >= 2H and multiplied
// in Fourier space by the band-limited discrete ramp (the transform of the
// kernel 1/4 at 0, -1/(pi n)^2 at odd n, 0 at even n) times a window of
// f = j/L: sin(pi f)/(pi f) for filter 0, cos(pi f) for any other filter.
TImage* FilterSinogram(TImage* sinogram, int filter, std::string* error = nullptr);

// The sinogram of a text file as an image P wide and B high whose column x
// holds the file's projection P - 1 - x.
TImage* sinogramFromFile(const char* path, std::string* error = nullptr);

// The N x N back-projection of a sinogram (an image, or a text file whose
// projections keep their order), times pi/P. Blocks of side at most
// baseSize are back-projected directly; blocks of side at most dwnsplSize
// split with every second angle (weights 1/4, 1/2, 1/4). threads: the most
// threads that share the work (0: all of the engine's); the result is the
// same for every count.
TImage* reconstructHFBP(TImage* sinogram, int N, int baseSize, int dwnsplSize, std::string* error = nullptr,
                        int threads = 0);
TImage* reconstructHFBP(const char* path, int N, int baseSize, int dwnsplSize, std::string* error = nullptr,
                        int threads = 0);

// ---- the module's small kernels (the reconstruction itself interpolates
// linearly and weights angles 1/4, 1/2, 1/4) ----

// t - (p s + q r).
float nu(float t, float p, float q, float r, float s);
// 1 - |x - n|.
float weight(float x, int n);
// i pi / n + pi / 2 in single precision.
float myTheta(int i, int n);
// Radial interpolation kernels of a sample distance x, with their supports:
// nearest neighbour, linear, cubic Lagrange and a smoothed cubic.
inline constexpr int myRadialIntpSupport0 = 1;
inline constexpr int myRadialIntpSupport1 = 1;
inline constexpr int myRadialIntpSupport2 = 2;
inline constexpr int myRadialIntpSupport3 = 2;
float myRadialIntp0(float x);
float myRadialIntp1(float x);
float myRadialIntp2(float x);
float myRadialIntp3(float x);
// sin(pi x)/(pi x) cos(pi x / 6), 1 near 0.
float mySincIntp(float x);
// Angular kernels of an angle-index distance x.
inline constexpr int myAngularIntpSupport = 1;
inline constexpr int myAngularIntpSupport2 = 5;
float myAngularIntp(float x);
float myAngularIntp2(float x);
// The pixel footprint: 1 in the unit square about the origin.
inline constexpr int mySpXSupport = 0;
inline constexpr int mySpYSupport = 0;
float mySp(float x, float y);
