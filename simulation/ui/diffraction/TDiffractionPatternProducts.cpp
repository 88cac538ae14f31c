// What a diffraction pattern makes of itself: a rendered image, a reflection
// table and a text file of its reflections.

#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <cstdio>
#include <memory>

#include <fftw3.h>

#include <cstring>
#include <utility>
#include <vector>

#include "core/numeric/ArrayFFT.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "image/TImage.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/ParallelParts.h"
#include "image/formats/ImageWriters.h"
#include "simulation/ui/diffraction/TDiffractionPattern.h"

namespace {

// Largest rendered image; beyond it the two transforms would need gigabytes.
constexpr int kLargestImage = 16384;

// Two complex N x N work buffers, kept between renderings of one size (up
// to 2048 pixels) so that a rendering neither allocates nor faults in fresh
// pages; larger ones live for one rendering only. One set per thread.
class RenderBuffers {
public:
  ~RenderBuffers() { release(); }
  bool prepare(int n) {
    if (n == mSize && mSpikes) return true;
    release();
    const size_t count = size_t(n) * size_t(n);
    mSpikes = reinterpret_cast<Cmplx*>(fftwf_malloc(count * sizeof(Cmplx)));
    mKernel = reinterpret_cast<Cmplx*>(fftwf_malloc(count * sizeof(Cmplx)));
    if (!mSpikes || !mKernel) {
      release();
      return false;
    }
    mSize = n;
    return true;
  }
  // Keeps small buffers for the next rendering, frees large ones.
  void done() {
    if (mSize > 2048) release();
  }
  Cmplx* spikes() const { return mSpikes; }
  Cmplx* kernel() const { return mKernel; }

private:
  void release() {
    fftwf_free(mSpikes);
    fftwf_free(mKernel);
    mSpikes = mKernel = nullptr;
    mSize = 0;
  }
  int mSize = 0;
  Cmplx* mSpikes = nullptr;
  Cmplx* mKernel = nullptr;
};

RenderBuffers& Buffers() {
  thread_local RenderBuffers buffers;
  return buffers;
}

// The Gaussian spot kernel of width w = rmax² centred on pixel (0, 0) of a
// periodic N x N image, as the real parts of a complex array (cleared first).
void fillKernel(Cmplx* k, int N, float rmax) {
  std::memset(static_cast<void*>(k), 0, size_t(N) * size_t(N) * sizeof(Cmplx));
  const float w = rmax * rmax;
  if (!(w > 0.0f)) {
    k[0] = Cmplx{1.0f, 0.0f};
    return;
  }
  const int n = std::max(inear(rmax), 1);
  for (int i = -3 * n; i <= 3 * n; ++i) {
    if (float(i * i) > 3.0f * w) continue;
    const int row = i < 0 ? i + N : i;
    if (row < 0 || row >= N) continue;
    for (int j = -3 * n; j <= 3 * n; ++j) {
      if (float(i * i + j * j) > 3.0f * w) continue;
      const int column = j < 0 ? j + N : j;
      if (column < 0 || column >= N) continue;
      k[int64_t(row) * N + column] = Cmplx{std::exp(-float(i * i + j * j) / w), 0.0f};
    }
  }
}

// Runs body(first, last) over 0 .. count in blocks on the engine's threads.
template <class Body>
void inBlocks(int64_t count, Body body) {
  const int threads = std::max(1, EngineThreadCount());
  if (threads == 1 || count < (int64_t(1) << 16)) {
    body(int64_t(0), count);
    return;
  }
  RunParts(threads, [&](int t) { body(count * t / threads, count * (t + 1) / threads); });
}

// In place: x := x·y·scale, element by element.
void multiplySpectra(Cmplx* x, const Cmplx* y, int64_t count, float scale) {
  inBlocks(count, [=](int64_t first, int64_t last) {
    for (int64_t i = first; i < last; ++i) {
      const float re = x[i].re * y[i].re - x[i].im * y[i].im;
      const float im = x[i].re * y[i].im + x[i].im * y[i].re;
      x[i] = Cmplx{re * scale, im * scale};
    }
  });
}

} // namespace

TImage* TDiffractionPattern::CreateImage(int size, TVector* direction) {
  if (size != 0) mOptions.mImageSize = size;
  if (mOptions.mImageSize < 1 || mOptions.mImageSize > kLargestImage) return nullptr;
  const int N = int(mOptions.mImageSize);
  const float gm = EffectiveGMax();
  if (!(gm > 0.0f)) return nullptr;
  const float sc = 0.375f * float(N) / gm;

  // Orientation: the direction's position in the pattern plane onto +x.
  float cosTheta = 1.0f, sinTheta = 0.0f;
  if (direction) {
    const TVector v = ApplyIndexMatrix(InverseOfIndexMatrix(mIndexMatrix), *direction);
    const float ah = mAStar * float(v.x);
    const float theta = std::atan2(mBStar * float(v.y) + mCosGammaStar * ah, mSinGammaStar * ah);
    cosTheta = std::cos(theta);
    sinTheta = std::sin(theta);
  }
  const float kS = mStructureFactorMode ? 0.02f : 0.25f;
  const float rmax = std::min(10.0f, mOptions.mDivergence * kS * sc * 1000.0f);

  RenderBuffers& buffers = Buffers();
  if (!buffers.prepare(N)) return nullptr;
  Cmplx* spike = buffers.spikes();
  Cmplx* kernel = buffers.kernel();
  const int64_t count = int64_t(N) * N;

  // The kernel and the spikes are made and transformed as two parts, side
  // by side where a part thread is to be had (each thread keeps its own
  // plans).
  bool kernelOk = false, spikesDone = false;
  RunParts(2, [&](int part) {
    if (part == 0) {
      fillKernel(kernel, N, rmax);
      kernelOk = FFTW(reinterpret_cast<float*>(kernel), N, N);
      return;
    }
    // Spikes of height rmax·√level at the reflections inside g-max (a later
    // record on the same pixel replaces an earlier one).
    std::memset(static_cast<void*>(spike), 0, size_t(count) * sizeof(Cmplx));
    for (int64_t i = 0; i < mReflectionCount; ++i) {
      const DiffractionSpotRecord& r = mReflections[size_t(i)];
      const float x = r.mX * cosTheta + r.mY * sinTheta;
      const float y = -r.mX * sinTheta + r.mY * cosTheta;
      if (!(x * x + y * y < gm * gm)) continue;
      const int column = int(std::trunc(x * sc)) + N / 2, row = int(std::trunc(-y * sc)) + N / 2;
      if (column < 0 || column >= N || row < 0 || row >= N) continue;
      spike[int64_t(row) * N + column] = Cmplx{rmax * std::sqrt(r.mLevel), 0.0f};
    }
    spikesDone = FFTW(reinterpret_cast<float*>(spike), N, N);
  });
  bool ok = spikesDone && kernelOk;
  // The periodic convolution: the product of the spectra (with the inverse
  // transform's normalisation), transformed back; its real part.
  if (ok) {
    multiplySpectra(spike, kernel, count, float(1.0 / (double(N) * double(N))));
    ok = IFFTW(reinterpret_cast<float*>(spike), N, N);
  }
  TImage* image = ok ? new TImage(N, N, nullptr, 90.0f, FloatData) : nullptr;
  if (image && image->GetArray() && image->GetArray()->data) {
    float* out = image->GetArray()->data;
    inBlocks(count, [=](int64_t first, int64_t last) {
      for (int64_t i = first; i < last; ++i) out[i] = spike[i].re;
    });
    image->GetArray()->InvalidateStatistics();
  } else {
    delete image;
    image = nullptr;
  }
  buffers.done();
  return image;
}

QString TDiffractionPattern::TableTitle() const {
  return (mStructureFactorMode ? QString("HKL Structure Factor Data for ") : QString("HKL Diffraction Data for ")) +
         mName;
}

void TDiffractionPattern::CreateTable() {
  ReflectionTableMaker maker = GetReflectionTableMaker();
  if (!maker) return;
  // The table lists the reflections inside g-max: the others go to zero in
  // a copy, which the table reads while it is built.
  TDiffractionPattern copy(this);
  const float gm = EffectiveGMax();
  for (int64_t i = 0; i < copy.mReflectionCount; ++i) {
    DiffractionSpotRecord& r = copy.mReflections[size_t(i)];
    if (!(r.mX * r.mX + r.mY * r.mY < gm * gm)) r.mValue = Cmplx{0.0f, 0.0f};
  }
  maker(QString::fromLatin1(TableTitle().toLatin1()), &copy);
}

bool TDiffractionPattern::DoFile(const QString& path) {
  const QFileInfo info(path);
  if (info.exists() && !info.permission(QFileDevice::WriteOwner)) {
    PutMessage(QString("You do not have the permission to modify existing file ") + path);
    return false;
  }
  // Written beside the target and moved over it when complete, so a failed
  // write leaves the old file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
    PutMessage(QString("Unable to open ") + info.fileName());
    return false;
  }
  const PrintFileOptionRec options = gPrintFileOptionRec;
  const bool intensity = options.complexPart != 0;
  const bool degrees = options.phaseInDegrees == 1;
  const bool scaled = options.scaledIntegers == 1;
  QByteArray text;
  text += "h\tk\tl\t";
  text += intensity ? "Intensity\t" : "Amplitude\t";
  text += degrees ? "Phase[Degrees]\n" : "Phase[Radians]\n";
  const double n = double(mWidth) * double(mHeight);
  const double scale = mStructureFactorMode ? 4.0 : std::sqrt(std::pow(10.0, double(mOptions.mMinIntensity)));
  char line[160];
  for (int64_t i = 0; i < mReflectionCount; ++i) {
    const DiffractionSpotRecord& r = mReflections[size_t(i)];
    const TVector& index = options.crystalIndices != 0 ? r.mIndex3D : r.mIndex2D;
    // Rounded: crystal indices come out of a matrix product as 1.9999999.
    const int h = inear(index.x), k = inear(index.y), l = options.crystalIndices != 0 ? inear(index.z) : 0;
    double a = std::sqrt(double(r.mValue.re) * r.mValue.re + double(r.mValue.im) * r.mValue.im) / n;
    double phi = std::atan2(double(r.mValue.im), double(r.mValue.re));
    if (scaled) a *= scale;
    if (intensity) a *= a;
    if (degrees) phi *= 180.0 / M_PI;
    if (scaled && degrees)
      std::snprintf(line, sizeof line, "%d\t%d\t%d\t%d\t%d\n", h, k, l, inear(a), inear(phi));
    else if (scaled)
      std::snprintf(line, sizeof line, "%d\t%d\t%d\t%d\t%9.6f\n", h, k, l, inear(a), phi);
    else
      std::snprintf(line, sizeof line, "%d\t%d\t%d\t%9.6f\t%9.6f\n", h, k, l, a, phi);
    text += line;
  }
  if (file.write(text) != text.size() || !file.commit()) {
    PutMessage(QString("Unable to write ") + info.fileName());
    return false;
  }
  return true;
}
