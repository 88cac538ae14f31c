#include "analysis/propagation/SinogramBackProjection.h"

#include <QFile>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/numeric/TArray.h"
#include "core/progress/ParallelParts.h"
#include "image/TImage.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- records ----

// One sinogram: P projections of B samples each, the sample interval and the
// angle of every projection.
struct sinograms {
  int nProj = 0;
  int nBins = 0;
  float T = 1.0f;
  std::vector<float> proj;  // projection k starts at k * nBins
  std::vector<float> sinTheta;
  std::vector<float> cosTheta;

  void Allocate(int projections, int bins) {
    nProj = projections;
    nBins = bins;
    proj.assign(size_t(projections) * size_t(bins), 0.0f);
    sinTheta.assign(size_t(projections), 0.0f);
    cosTheta.assign(size_t(projections), 0.0f);
  }
  float* Projection(int k) { return proj.data() + size_t(k) * size_t(nBins); }
  const float* Projection(int k) const { return proj.data() + size_t(k) * size_t(nBins); }
  void SetAngles() {
    for (int k = 0; k < nProj; ++k) {
      const double theta = double(k) * kPi / double(nProj) + kPi / 2.0;
      sinTheta[size_t(k)] = float(std::sin(theta));
      cosTheta[size_t(k)] = float(std::cos(theta));
    }
  }
};

// A rectangular block of the result: rows of width pixels, stride apart.
struct image {
  float* origin = nullptr;
  long stride = 0;
  int width = 0;
  int height = 0;
  float* Row(int r) const { return origin + long(r) * stride; }
};

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// ---- reading the sinogram text file ----

class TSinogramFileReader {
public:
  TSinogramFileReader(const char* path, std::string* error) : mPath(path ? path : ""), mError(error) {}

  bool Read(sinograms& sino) {
    const QString name = QString::fromLocal8Bit(mPath.c_str());
    QFile file(name);
    if (mPath.empty() || !file.open(QIODevice::ReadOnly)) return fail("it cannot be opened");
    mFile = &file;
    long long projections = 0, bins = 0;
    if (!readCount(projections, "the number of projections")) return false;
    if (!readCount(bins, "the number of samples")) return false;
    if (projections < 1 || bins < 1) return fail("the numbers of projections and samples must be at least 1");
    double interval = 0.0;
    if (!readValue(interval, 15, "the sample interval")) return false;
    if (!(interval > 0.0)) return fail("the sample interval must be greater than 0");
    const long long values = projections * bins;  // both below 2^63 / 2^31 once checked
    if (projections > 0x7fffffffLL || bins > 0x7fffffffLL || values > 0x7fffffffLL)
      return fail(std::to_string(projections) + " x " + std::to_string(bins) +
                  " values are more than a sinogram can hold");
    // Every value takes a character and a separator: a file shorter than
    // that ends early, whatever its header promises.
    if (values * 2 - 1 > file.size() - file.pos())
      return fail("it ends before its " + std::to_string(values) + " values");
    sino.Allocate(int(projections), int(bins));
    sino.T = float(interval);
    for (int n = 0; n < sino.nBins; ++n)
      for (int k = 0; k < sino.nProj; ++k) {
        double v = 0.0;
        const std::string item = "value " + std::to_string(static_cast<long long>(n) * sino.nProj + k + 1);
        if (!readValue(v, 63, item.c_str())) return false;
        sino.Projection(k)[n] = float(v);
      }
    sino.SetAngles();
    return true;
  }

private:
  bool fail(const std::string& reason) {
    SetError(mError, "Error reading sinogram file " + mPath + ": " + reason);
    return false;
  }

  // The next word, at most limit characters; false at the end of the file
  // (word empty) or for a longer word (word holds limit + 1 characters).
  bool nextWord(std::string& word, int limit) {
    word.clear();
    char c = 0;
    bool found = false;
    while (mFile->getChar(&c))
      if (!std::isspace(static_cast<unsigned char>(c))) {
        found = true;
        break;
      }
    if (!found) return false;
    word += c;
    while (mFile->getChar(&c)) {
      if (std::isspace(static_cast<unsigned char>(c))) break;
      word += c;
      if (int(word.size()) > limit) return false;
    }
    return true;
  }

  bool readWord(std::string& word, int limit, const char* item) {
    if (nextWord(word, limit)) return true;
    if (word.empty()) return fail(std::string("it ends before ") + item);
    return fail(std::string(item) + " is longer than " + std::to_string(limit) + " characters");
  }

  bool readCount(long long& count, const char* item) {
    std::string word;
    if (!readWord(word, 63, item)) return false;
    char* end = nullptr;
    errno = 0;
    count = std::strtoll(word.c_str(), &end, 10);
    if (end == word.c_str() || *end || errno) return fail(std::string(item) + " \"" + word + "\" is not a whole number");
    return true;
  }

  bool readValue(double& value, int limit, const char* item) {
    std::string word;
    if (!readWord(word, limit, item)) return false;
    if (!ParseValue(word, value)) return fail(std::string(item) + " \"" + word + "\" is not a number");
    return true;
  }

  // A decimal real; a word with a lower-case e is a real mantissa and a whole
  // exponent, the value mantissa times ten to the exponent.
  static bool ParseValue(const std::string& word, double& value) {
    for (char c : word)
      if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'))
        return false;
    const size_t e = word.find('e');
    char* end = nullptr;
    if (e == std::string::npos) {
      value = std::strtod(word.c_str(), &end);
      if (end == word.c_str() || *end) return false;
    } else {
      const std::string mantissaText = word.substr(0, e), exponentText = word.substr(e + 1);
      const double mantissa = std::strtod(mantissaText.c_str(), &end);
      if (mantissaText.empty() || end == mantissaText.c_str() || *end) return false;
      const long exponent = std::strtol(exponentText.c_str(), &end, 10);
      if (exponentText.empty() || end == exponentText.c_str() || *end) return false;
      value = mantissa * double(std::pow(10.0f, float(std::clamp(exponent, -400L, 400L))));
    }
    return std::isfinite(value) && std::isfinite(float(value));
  }

  std::string mPath;
  std::string* mError;
  QFile* mFile = nullptr;
};

bool sinoFromFile(const char* path, sinograms& sino, std::string* error) {
  return TSinogramFileReader(path, error).Read(sino);
}

// Column k of the image is projection k, row n its sample n (real parts).
bool sinoFromImage(TImage* picture, sinograms& sino, std::string* error) {
  const TArray* array = picture ? picture->GetArray() : nullptr;
  if (!array || array->width < 1 || array->height < 1) {
    SetError(error, "The sinogram is empty");
    return false;
  }
  sino.Allocate(array->width, array->height);
  sino.T = 1.0f;
  const int step = array->isComplex ? 2 : 1;
  for (int n = 0; n < sino.nBins; ++n) {
    const float* row = array->data + size_t(n) * size_t(array->width) * size_t(step);
    for (int k = 0; k < sino.nProj; ++k) sino.Projection(k)[n] = row[size_t(k) * size_t(step)];
  }
  sino.SetAngles();
  return true;
}

// ---- the hierarchical back-projection ----

// Linear interpolation of a projection at sample position d: the samples q
// with d - 1 - 1e-4 < q <= d + 1 weighted 1 - |d - q|.
inline float Interpolate(const float* p, int bins, float d) {
  if (!(d > -2.0f && d < float(bins) + 1.0f)) return 0.0f;
  int qlo = int(std::floor(d - 1.0001f)) + 1;
  int qhi = int(std::floor(d + 1.0f));
  qlo = std::max(qlo, 0);
  qhi = std::min(qhi, bins - 1);
  float sum = 0.0f;
  for (int q = qlo; q <= qhi; ++q) sum += (1.0f - std::fabs(d - float(q))) * p[q];
  return sum;
}

// One block still to back-project: its sinogram, the shifts that sinogram
// did not absorb, and where the block lies in the result.
struct TBlockJob {
  sinograms sino;
  std::vector<float> shift;
  image block;
};

class TReconstruction {
public:
  TReconstruction(float interval, int base, int downsample, int threads)
      : T(interval), oneOverT(1.0f / interval), baseSize(base), dwnsplSize(downsample), mThreads(threads) {}

  // Back-projects the top sinogram into the block, level by level: the
  // blocks of a level split into quadrants together, then all leaves are
  // back-projected directly, row by row.
  void bp(sinograms&& top, image block) {
    std::vector<TBlockJob> level(1);
    level[0].sino = std::move(top);
    level[0].shift.assign(size_t(level[0].sino.nProj), 0.0f);
    level[0].block = block;
    std::vector<TBlockJob> leaves;
    while (!level.empty()) {
      std::vector<TBlockJob> splitting;
      for (TBlockJob& job : level) (isLeaf(job) ? leaves : splitting).push_back(std::move(job));
      std::vector<TBlockJob> next(splitting.size() * 4);
      RunForEachIndex(
          int(next.size()), [&](int i) { splitQuadrant(splitting[size_t(i / 4)], i % 4, next[size_t(i)]); },
          mThreads);
      splitting.clear();
      level.clear();
      for (TBlockJob& child : next)
        if (child.block.width > 0 && child.block.height > 0) level.push_back(std::move(child));
    }
    std::vector<int> firstRow(leaves.size() + 1, 0);
    for (size_t i = 0; i < leaves.size(); ++i) firstRow[i + 1] = firstRow[i] + leaves[i].block.height;
    RunForEachIndex(firstRow.back(), [&](int row) {
      const size_t leaf = size_t(std::upper_bound(firstRow.begin(), firstRow.end(), row) - firstRow.begin()) - 1;
      direct(leaves[leaf], row - firstRow[leaf]);
    }, mThreads);
  }

private:
  bool isLeaf(const TBlockJob& job) const {
    // A base size below 1 still stops at single pixels.
    return std::max(job.block.width, job.block.height) <= std::max(baseSize, 1) || job.sino.nProj <= 1;
  }

  // Quadrant q of the parent (0: +x +y, 1: -x +y, 2: -x -y, 3: +x -y). A
  // block of odd side splits into floor(n/2) and ceil(n/2) pixels; every
  // quadrant is centred on its own middle.
  void splitQuadrant(const TBlockJob& parent, int q, TBlockJob& child) const {
    const image& block = parent.block;
    const int lowWidth = block.width / 2, lowHeight = block.height / 2;
    const bool plusX = q == 0 || q == 3, plusY = q == 0 || q == 1;
    const int firstColumn = plusX ? lowWidth : 0, firstRow = plusY ? lowHeight : 0;
    child.block.width = plusX ? block.width - lowWidth : lowWidth;
    child.block.height = plusY ? block.height - lowHeight : lowHeight;
    child.block.stride = block.stride;
    child.block.origin = block.Row(firstRow) + firstColumn;
    if (child.block.width == 0 || child.block.height == 0) return;
    const float ax = (float(firstColumn) + 0.5f * float(child.block.width) - 0.5f * float(block.width)) * oneOverT;
    const float ay = (float(firstRow) + 0.5f * float(child.block.height) - 0.5f * float(block.height)) * oneOverT;

    const sinograms& S = parent.sino;
    const int B = S.nBins;
    const int m = (B + 1) / 2 + ((B % 4 == 2 || B % 4 == 3) ? 1 : 0);
    const int offset = (m - B) / 2;
    std::vector<float> shifted(size_t(S.nProj)), rounded(size_t(S.nProj));
    for (int k = 0; k < S.nProj; ++k) {
      shifted[size_t(k)] = parent.shift[size_t(k)] - (S.sinTheta[size_t(k)] * ay + S.cosTheta[size_t(k)] * ax);
      rounded[size_t(k)] = std::nearbyint(shifted[size_t(k)]);
    }
    const int every = std::max(block.width, block.height) > dwnsplSize ? 1 : 2;
    if (every == 1)
      newSinoForNextIter2(S, m, offset, rounded, child.sino);
    else
      newSinoForNextIter(S, m, offset, shifted, rounded, child.sino);
    child.shift.resize(size_t(child.sino.nProj));
    for (int k = 0; k < child.sino.nProj; ++k)
      child.shift[size_t(k)] = shifted[size_t(every * k)] - rounded[size_t(every * k)];
  }

  // The quadrant's sinogram with all angles: sample s of projection k is
  // sample s - (R_k + offset) of the parent's projection k.
  void newSinoForNextIter2(const sinograms& S, int m, int offset, const std::vector<float>& rounded,
                           sinograms& out) const {
    out.Allocate(S.nProj, m);
    out.T = T;
    out.sinTheta = S.sinTheta;
    out.cosTheta = S.cosTheta;
    for (int k = 0; k < S.nProj; ++k) {
      const int b = int(rounded[size_t(k)]) + offset;
      const float* source = S.Projection(k);
      float* target = out.Projection(k);
      for (int s = 0; s < m; ++s) {
        const int from = s - b;
        target[s] = from >= 0 && from < S.nBins ? source[from] : 0.0f;
      }
    }
  }

  // The quadrant's sinogram with every second angle: projection i (the
  // angle of projection 2i) weighs its neighbours 1/4, 1/2, 1/4. A pixel
  // that reads sample s of the kept angle reads a neighbour l where the
  // difference of their shifts moves it: the parent's sample
  // s - (R_2i + offset) + D'_2i - D'_l.
  void newSinoForNextIter(const sinograms& S, int m, int offset, const std::vector<float>& shifted,
                          const std::vector<float>& rounded, sinograms& out) const {
    const int count = (S.nProj + 1) / 2;
    out.Allocate(count, m);
    out.T = T;
    for (int i = 0; i < count; ++i) {
      out.sinTheta[size_t(i)] = S.sinTheta[size_t(2 * i)];
      out.cosTheta[size_t(i)] = S.cosTheta[size_t(2 * i)];
      float* target = out.Projection(i);
      const int first = std::max(2 * i - 1, 0), last = std::min(2 * i + 1, S.nProj - 1);
      for (int l = first; l <= last; ++l) {
        const float w = l == 2 * i ? 0.5f : 0.25f;
        const float start = shifted[size_t(2 * i)] - shifted[size_t(l)] - (rounded[size_t(2 * i)] + float(offset));
        const float* source = S.Projection(l);
        for (int s = 0; s < m; ++s) target[s] += w * Interpolate(source, S.nBins, float(s) + start);
      }
    }
  }

  // Row r of a leaf: every pixel sums the interpolated projections at its
  // sample position, in the order of the projections, times pi/P.
  void direct(const TBlockJob& job, int r) const {
    const sinograms& S = job.sino;
    const image& block = job.block;
    float* row = block.Row(r);
    std::vector<float> sum(size_t(block.width), 0.0f);
    const float y = float(r) - 0.5f * float(block.height) + 0.5f;
    const float centre = 0.5f * float(S.nBins) - 0.5f;
    for (int k = 0; k < S.nProj; ++k) {
      const float cx = S.cosTheta[size_t(k)] * oneOverT;
      const float base = y * S.sinTheta[size_t(k)] * oneOverT - job.shift[size_t(k)] + centre;
      const float* p = S.Projection(k);
      const float inner = float(S.nBins) - 2.0f;
      for (int j = 0; j < block.width; ++j) {
        const float x = float(j) - 0.5f * float(block.width) + 0.5f;
        const float d = x * cx + base;
        if (d >= 1.0f && d < inner) {
          // Inside the projection: the two samples around d, and the one
          // below them when d lies within 1e-4 of a sample.
          const int q = int(d);
          const float f = d - float(q);
          float value = (1.0f - f) * p[q] + f * p[q + 1];
          if (f < 1e-4f) value -= f * p[q - 1];
          sum[size_t(j)] += value;
        } else {
          sum[size_t(j)] += Interpolate(p, S.nBins, d);
        }
      }
    }
    const float scale = float(kPi / double(S.nProj));
    for (int j = 0; j < block.width; ++j) row[j] = sum[size_t(j)] * scale;
  }

  float T;
  float oneOverT;
  int baseSize;
  int dwnsplSize;
  int mThreads;
};

TImage* Reconstruct(sinograms&& sino, int N, int baseSize, int dwnsplSize, std::string* error, int threads) {
  if (N <= 0) {
    SetError(error, "The size of a back-projection must be at least 1");
    return nullptr;
  }
  if (N > 46340) {
    SetError(error, "The size of a back-projection must be at most 46340");
    return nullptr;
  }
  // The leaves cover every pixel: the result is back-projected into the
  // image's own array, its statistics taken once it is filled.
  auto result = std::make_unique<TImage>(N, N, nullptr, 90.0f, FloatData);
  image block{result->GetArray()->data, long(N), N, N};
  TReconstruction(sino.T, baseSize, dwnsplSize, threads > 0 ? threads : std::numeric_limits<int>::max())
      .bp(std::move(sino), block);
  result->SetData(nullptr, FloatData, false);
  return result.release();
}

// The discrete ramp of L samples, band-limited: the transform of the
// kernel 1/4 at 0, -1/(pi n)^2 at odd n, 0 at even n (periodic in L).
std::vector<double> RampResponse(int L) {
  TArray kernel(L, 1, ComplexArraySpace);
  kernel = 0.0f;
  kernel.data[0] = 0.25f;
  for (int i = 1; i < L; i += 2) {
    const int n = i < L / 2 ? i : L - i;
    kernel.data[2 * i] = float(-1.0 / ((kPi * n) * (kPi * n)));
  }
  kernel.FFT();
  std::vector<double> response(static_cast<size_t>(L));
  for (int j = 0; j < L; ++j) response[size_t(j)] = kernel.data[2 * j];
  return response;
}

}  // namespace

TImage* FilterSinogram(TImage* sinogram, int filter, std::string* error) {
  const TArray* array = sinogram ? sinogram->GetArray() : nullptr;
  if (!array || array->width < 1 || array->height < 1) {
    SetError(error, "The sinogram is empty");
    return nullptr;
  }
  const int W = array->width, H = array->height;
  int L = 1;
  while (L < 2 * H) L *= 2;
  std::vector<double> response = RampResponse(L);
  for (int j = 0; j < L; ++j) {
    const int signedJ = j < L / 2 ? j : j - L;
    const double f = double(signedJ) / double(L);
    const double window = filter == 0 ? (signedJ == 0 ? 1.0 : std::sin(kPi * f) / (kPi * f)) : std::cos(kPi * f);
    response[size_t(j)] *= window;
  }
  const int start = (L - H) / 2;
  const int step = array->isComplex ? 2 : 1;
  std::vector<float> result(size_t(W) * size_t(H));
  TArray line(L, 1, ComplexArraySpace);
  for (int k = 0; k < W; ++k) {
    line = 0.0f;
    for (int n = 0; n < H; ++n) line.data[2 * (start + n)] = array->data[(size_t(n) * size_t(W) + size_t(k)) * size_t(step)];
    line.FFT();
    for (int j = 0; j < L; ++j) {
      line.data[2 * j] = float(line.data[2 * j] * response[size_t(j)]);
      line.data[2 * j + 1] = float(line.data[2 * j + 1] * response[size_t(j)]);
    }
    line.IFFT(true, true);
    for (int n = 0; n < H; ++n) result[size_t(n) * size_t(W) + size_t(k)] = line.data[2 * (start + n)];
  }
  return new TImage(W, H, result.data(), 90.0f, FloatData);
}

TImage* sinogramFromFile(const char* path, std::string* error) {
  sinograms sino;
  if (!sinoFromFile(path, sino, error)) return nullptr;
  const int P = sino.nProj, B = sino.nBins;
  std::vector<float> pixels(size_t(P) * size_t(B));
  for (int n = 0; n < B; ++n)
    for (int x = 0; x < P; ++x) pixels[size_t(n) * size_t(P) + size_t(x)] = sino.Projection(P - 1 - x)[n];
  return new TImage(P, B, pixels.data(), 90.0f, FloatData);
}

TImage* reconstructHFBP(TImage* sinogram, int N, int baseSize, int dwnsplSize, std::string* error, int threads) {
  sinograms sino;
  if (!sinoFromImage(sinogram, sino, error)) return nullptr;
  return Reconstruct(std::move(sino), N, baseSize, dwnsplSize, error, threads);
}

TImage* reconstructHFBP(const char* path, int N, int baseSize, int dwnsplSize, std::string* error, int threads) {
  if (N <= 0) {
    SetError(error, "The size of a back-projection must be at least 1");
    return nullptr;
  }
  sinograms sino;
  if (!sinoFromFile(path, sino, error)) return nullptr;
  return Reconstruct(std::move(sino), N, baseSize, dwnsplSize, error, threads);
}

// ---- small kernels ----

float nu(float t, float p, float q, float r, float s) { return t - (p * s + q * r); }

float weight(float x, int n) { return 1.0f - std::fabs(x - float(n)); }

float myTheta(int i, int n) { return float(double(i) * kPi / double(n) + kPi / 2.0); }

float myRadialIntp0(float x) { return x >= -0.5f && x < 0.5f ? 1.0f : 0.0f; }

float myRadialIntp1(float x) { return std::fabs(x) < 1.0f ? 1.0f - std::fabs(x) : 0.0f; }

float myRadialIntp2(float x) {
  if (std::fabs(x) < 1e-4f) return 1.0f;
  if (std::fabs(x) > 2.0f) return 0.0f;
  if (x < -1.0f) return (x + 1.0f) * (x + 2.0f) * (x + 3.0f) / 6.0f;
  if (x < 0.0f) return -(x + 2.0f) * (x + 1.0f) * (x - 1.0f) / 2.0f;
  if (x < 1.0f) return (x + 1.0f) * (x - 1.0f) * (x - 2.0f) / 2.0f;
  return -(x - 1.0f) * (x - 2.0f) * (x - 3.0f) / 6.0f;
}

float myRadialIntp3(float x) {
  if (std::fabs(x) >= 1.9999f) return 0.0f;
  auto cube = [](float v) { return v * v * v; };
  auto outer = [&](float a) { return 0.2667f * cube(2.0f - a) + 0.0667f * cube(1.0f - a) - 0.0667f * (1.0f - a) - 0.2667f * (2.0f - a); };
  auto inner = [&](float a) { return 1.6f * (1.0f - a) - 0.6f * cube(1.0f - a) - 0.4f * a + 0.4f * cube(a); };
  if (x > 1.0001f) return outer(x);
  if (x > 1e-4f) return inner(x);
  // Below, the mirror image of the two pieces.
  return x < -1.0001f ? outer(-x) : inner(-x);
}

float mySincIntp(float x) {
  if (std::fabs(x) <= 1e-4f) return 1.0f;
  const double px = kPi * double(x);
  return float(std::sin(px) / px * std::cos(px / 6.0));
}

float myAngularIntp(float x) { return std::fabs(x) < 1e-4f ? 0.5f : 0.25f; }

float myAngularIntp2(float x) {
  if (std::fabs(x) < 1e-4f) return 1.0f;
  return float(std::sin(double(x) / 3.0) / double(x) * std::cos(kPi * double(x) / 30.0));
}

float mySp(float x, float y) { return std::fabs(x) <= 0.5f && std::fabs(y) <= 0.5f ? 1.0f : 0.0f; }
