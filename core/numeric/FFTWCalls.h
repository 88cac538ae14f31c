#pragma once
// The FFTW calls of one precision, so that code over both precisions (the
// plan contexts, the block transforms) is written once.

#include <cstddef>
#include <cstdint>

#include <fftw3.h>

template <typename Real>
struct FFTWCalls;

template <>
struct FFTWCalls<float> {
  using Plan = fftwf_plan;
  using Complex = fftwf_complex;
  static float* alloc(uint64_t n) { return static_cast<float*>(fftwf_malloc(n * sizeof(float))); }
  static Complex* allocComplex(size_t n) { return fftwf_alloc_complex(n); }
  static void release(void* p) { fftwf_free(p); }
  static int alignment(const float* p) { return fftwf_alignment_of(const_cast<float*>(p)); }
  static Plan dft(int rank, const int* n, float* p, int sign, unsigned f) {
    return fftwf_plan_dft(rank, n, reinterpret_cast<Complex*>(p), reinterpret_cast<Complex*>(p), sign, f);
  }
  static Plan many(int n, int howmany, Complex* p, int stride, int dist, int sign, unsigned f) {
    return fftwf_plan_many_dft(1, &n, howmany, p, nullptr, stride, dist, p, nullptr, stride, dist, sign, f);
  }
  static Plan manyR2C(int n, int howmany, float* in, int inDist, Complex* out, int outDist, unsigned f) {
    return fftwf_plan_many_dft_r2c(1, &n, howmany, in, nullptr, 1, inDist, out, nullptr, 1, outDist, f);
  }
  static void executeR2C(Plan plan, float* in, float* out) {
    fftwf_execute_dft_r2c(plan, in, reinterpret_cast<Complex*>(out));
  }
  static Plan manyC2R(int n, int howmany, Complex* in, int inDist, float* out, int outDist, unsigned f) {
    return fftwf_plan_many_dft_c2r(1, &n, howmany, in, nullptr, 1, inDist, out, nullptr, 1, outDist, f);
  }
  static void executeC2R(Plan plan, float* in, float* out) {
    fftwf_execute_dft_c2r(plan, reinterpret_cast<Complex*>(in), out);
  }
  static Plan r2c(int rank, const int* n, float* in, float* out, unsigned f) {
    return fftwf_plan_dft_r2c(rank, n, in, reinterpret_cast<Complex*>(out), f);
  }
  static Plan c2r(int rank, const int* n, float* in, float* out, unsigned f) {
    return fftwf_plan_dft_c2r(rank, n, reinterpret_cast<Complex*>(in), out, f);
  }
  static void executeDft(Plan plan, float* p) {
    fftwf_execute_dft(plan, reinterpret_cast<Complex*>(p), reinterpret_cast<Complex*>(p));
  }
  static void execute(Plan plan) { fftwf_execute(plan); }
  static void destroy(Plan plan) { fftwf_destroy_plan(plan); }
  static void planWithThreads(int threads) { fftwf_plan_with_nthreads(threads); }
};

template <>
struct FFTWCalls<double> {
  using Plan = fftw_plan;
  using Complex = fftw_complex;
  static double* alloc(uint64_t n) { return static_cast<double*>(fftw_malloc(n * sizeof(double))); }
  static Complex* allocComplex(size_t n) { return fftw_alloc_complex(n); }
  static void release(void* p) { fftw_free(p); }
  static int alignment(const double* p) { return fftw_alignment_of(const_cast<double*>(p)); }
  static Plan dft(int rank, const int* n, double* p, int sign, unsigned f) {
    return fftw_plan_dft(rank, n, reinterpret_cast<Complex*>(p), reinterpret_cast<Complex*>(p), sign, f);
  }
  static Plan many(int n, int howmany, Complex* p, int stride, int dist, int sign, unsigned f) {
    return fftw_plan_many_dft(1, &n, howmany, p, nullptr, stride, dist, p, nullptr, stride, dist, sign, f);
  }
  static Plan manyR2C(int n, int howmany, double* in, int inDist, Complex* out, int outDist, unsigned f) {
    return fftw_plan_many_dft_r2c(1, &n, howmany, in, nullptr, 1, inDist, out, nullptr, 1, outDist, f);
  }
  static void executeR2C(Plan plan, double* in, double* out) {
    fftw_execute_dft_r2c(plan, in, reinterpret_cast<Complex*>(out));
  }
  static Plan manyC2R(int n, int howmany, Complex* in, int inDist, double* out, int outDist, unsigned f) {
    return fftw_plan_many_dft_c2r(1, &n, howmany, in, nullptr, 1, inDist, out, nullptr, 1, outDist, f);
  }
  static void executeC2R(Plan plan, double* in, double* out) {
    fftw_execute_dft_c2r(plan, reinterpret_cast<Complex*>(in), out);
  }
  static Plan r2c(int rank, const int* n, double* in, double* out, unsigned f) {
    return fftw_plan_dft_r2c(rank, n, in, reinterpret_cast<Complex*>(out), f);
  }
  static Plan c2r(int rank, const int* n, double* in, double* out, unsigned f) {
    return fftw_plan_dft_c2r(rank, n, reinterpret_cast<Complex*>(in), out, f);
  }
  static void executeDft(Plan plan, double* p) {
    fftw_execute_dft(plan, reinterpret_cast<Complex*>(p), reinterpret_cast<Complex*>(p));
  }
  static void execute(Plan plan) { fftw_execute(plan); }
  static void destroy(Plan plan) { fftw_destroy_plan(plan); }
  static void planWithThreads(int threads) { fftw_plan_with_nthreads(threads); }
};

// The calling thread's scratch of at least n complex values, aligned as
// FFTW's own buffers and kept for the thread's life: it only grows (the same
// shapes are transformed again and again). Each Owner type has its own, so
// that a buffer held across a transform is never the one the transform works
// in. Null when there is no memory for it.
template <typename Real, typename Owner>
Real* ThreadScratch(size_t n) {
  using F = FFTWCalls<Real>;
  struct Scratch {
    typename F::Complex* data = nullptr;
    size_t size = 0;
    ~Scratch() { F::release(data); }
  };
  thread_local Scratch scratch;
  if (scratch.size < n) {
    F::release(scratch.data);
    scratch.data = F::allocComplex(n);
    scratch.size = scratch.data ? n : 0;
  }
  return reinterpret_cast<Real*>(scratch.data);
}
