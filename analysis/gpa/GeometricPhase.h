#pragma once
// The numeric steps of the geometric phase analysis of a lattice image:
// the reflection masks, the Bragg-filtered complex image of one reflection
// (masked inverse transform), its geometric phase, the local g vector, the
// amplitude and the Bragg-filtered real image. Images are row-major W x H
// arrays, row 0 at the top. Positions of reflections are pixels of the
// centred power spectrum: zero frequency at (W/2, H/2), whole-number halves.
// The analysis window's calculations call these; they run headless.

#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

enum GeometricPhaseMaskType : int16_t {
  kSharpCircularMask = 0,
  kSoftCircularMask = 1,
  kGaussianMask = 2,
};

// Memory for the analysis's pixel arrays, aligned for any pixel type. A
// block of several megabytes is mapped afresh and asked to be backed by huge
// pages: its pages are first touched by the part threads, and a fault and
// a cleared page for every 4 kB (a 2048² float image is 4096 of them) is
// work those threads queue for on the process's page tables, as the caller
// does for the pages it unmaps when the array is freed. Advice only: where
// the kernel has no huge pages the block keeps small ones.
void* AllocatePixelBlock(size_t bytes);
void FreePixelBlock(void* block, size_t bytes);

// An allocator whose elements are left unset where a vector makes or grows
// them: the transform of an analysed image and the pixel arrays are written
// whole on the part threads, so a fresh buffer's pages are first touched there
// instead of being cleared on the calling thread first. For float and
// std::complex<float>, which are trivially copyable and destructible, the
// storage needs no constructor run.
template <class T>
struct UnsetElementAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetElementAllocator<U>;
  };
  UnsetElementAllocator() = default;
  template <class U>
  UnsetElementAllocator(const UnsetElementAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(AllocatePixelBlock(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { FreePixelBlock(p, n * sizeof(T)); }
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
// The forward transform of an analysed image (GeometricPhaseTransform).
using GPATransform = std::vector<std::complex<float>, UnsetElementAllocator<std::complex<float>>>;

// One reflection mask over a W x H grid in the centred layout of the power
// spectrum, centred on (gx, gy) with radius r; q = sy/sx scales a row step
// to the reciprocal length of a column step (the mask is an ellipse in
// pixels for q != 1). An unknown mask type gives all zeros.
//   sharp:    1 where d² <= r² (pixels at exactly r are inside), else 0
//   soft:     1 where d < 0.8 r, else exp(-(d - 0.8 r)² / (0.2 r)²)
//   Gaussian: exp(-d²/r²) where d < 2r, else exactly 0
std::vector<float> GeometricPhaseMask(int width, int height, int maskType, float gx, float gy, float r, float q);
void GeometricPhaseMask(int width, int height, int maskType, float gx, float gy, float r, float q,
                        std::vector<float>& mask);

// Forward complex transform of a real image (no window, no mean removal),
// in the transform's own layout (zero frequency at index 0).
GPATransform GeometricPhaseTransform(const std::vector<float>& image, int width, int height);
// The same into the caller's vector (its memory reused); false when the
// transform could not be planned.
bool GeometricPhaseTransform(const float* image, int width, int height, GPATransform& transform);

// The Bragg-filtered complex image B: the transform multiplied by the mask
// (brought from the centred layout into the transform's), transformed back
// and divided by W·H. Empty when the transform could not be planned.
std::vector<std::complex<float>> BraggFilteredWave(const GPATransform& transform, const std::vector<float>& centredMask,
                                                   int width, int height);
bool BraggFilteredWave(const GPATransform& transform, const std::vector<float>& centredMask, int width, int height,
                       std::vector<std::complex<float>>& wave);
// Into an array of the transform's kind, whose pages, fresh or not, are the
// same kind as the transform's (see AllocatePixelBlock).
bool BraggFilteredWave(const GPATransform& transform, const std::vector<float>& centredMask, int width, int height,
                       GPATransform& wave);

// The geometric phase of B for G = (Gx, Gy), the reflection relative to the
// centre of the transform in cycles per width and height: arg B minus the
// ramp 2π(x·Gx/W + y·Gy/H), wrapped into -π..π (π itself is stored as -π).
// Where B is exactly 0 the phase is 0.
std::vector<float> GeometricPhaseImage(const std::vector<std::complex<float>>& wave, int width, int height,
                                       float gX, float gY);
void GeometricPhaseImage(const std::vector<std::complex<float>>& wave, int width, int height, float gX, float gY,
                         float* phase);
void GeometricPhaseImage(const std::complex<float>* wave, int width, int height, float gX, float gY, float* phase);

// The local g vector of a phase image in transform pixels from the centre:
// x = sin(dP/dx)·W/2π + Gx and, counted upwards, y = -(sin(dP/dy)·H/2π + Gy).
// The last column (row) repeats the one before it.
void LocalGVector(const std::vector<float>& phase, int width, int height, float gX, float gY,
                  std::vector<float>& localX, std::vector<float>& localY);

// |B| and 2·Re B.
std::vector<float> WaveAmplitude(const std::vector<std::complex<float>>& wave);
std::vector<float> BraggFilteredImage(const std::vector<std::complex<float>>& wave);
std::vector<float> WaveAmplitude(const std::complex<float>* wave, size_t count);
std::vector<float> BraggFilteredImage(const std::complex<float>* wave, size_t count);

// Wraps a phase into -π..π by subtracting 2π times its quotient by 2π
// rounded to the nearest whole number, halves away from zero.
float WrapGeometricPhase(float phase);

// Runs body(y) for every row on the part threads; small images stay on this thread.
// Each row is written by one call only.
void ForEachImageRow(int height, int width, const std::function<void(int)>& body);
