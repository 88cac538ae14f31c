#include "image/RadonTransform.h"

#include <cmath>
#include <vector>

#include "core/numeric/ArrayIndexing.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "core/progress/ParallelParts.h"
#include "image/TImage.h"

namespace {

// Source value at element index i: the value, or the real part.
inline float sourceValue(const TArray& a, int64_t i) { return a.isComplex ? a.data[2 * i] : a.data[i]; }

} // namespace

int RadonProjectionLength(int w, int h) {
  const int d = inear(std::sqrt(double(w) * w + double(h) * h));
  return 2 * (d / 2) + 1;
}

// Bin centre + n of a sinogram holds the line integral at p = n: the centre
// bin is the projection of the image centre, as the back-projections and
// sinogram files take it.
void drt(const TArray* source, TArray* sinogram, bool subSample) {
  if (!source || !sinogram || source->count == 0 || sinogram->count == 0) return;
  const TArray& src = *source;
  const int w = src.width, h = src.height;
  const int nAngles = sinogram->width, P = sinogram->height, centre = P / 2;
  const bool complexSinogram = sinogram->isComplex;
  float* out = sinogram->data;

  auto projectAngle = [&](int i) {
    double theta = double(i) * 180.0 / double(nAngles);
    DegreeToRad(&theta);
    const double c = std::cos(theta), s = std::sin(theta);
    std::vector<double> column(size_t(P), 0.0);
    for (int j = 0; j < h; ++j) {
      const double v = double(j - h / 2) + 0.5;
      for (int k = 0; k < w; ++k) {
        const double u = double(k - w / 2) + 0.5;
        const double value = sourceValue(src, int64_t(j) * w + k);
        if (!subSample) {
          column[size_t(positiveModulo(centre + inear(v * c - u * s), P))] += value;
          continue;
        }
        const double quarter = 0.25 * value;
        for (double du : {-0.25, 0.25})
          for (double dv : {-0.25, 0.25}) {
            const double p = (v + dv) * c - (u + du) * s;
            column[size_t(positiveModulo(centre + inear(p), P))] += quarter;
          }
      }
    }
    for (int b = 0; b < P; ++b) {
      const int64_t e = int64_t(b) * nAngles + i;
      float& target = complexSinogram ? out[2 * e] : out[e];
      target = float(double(target) + column[size_t(b)]);
    }
  };
  RunForEachIndex(nAngles, projectAngle);
  sinogram->InvalidateStatistics();
}

void drt(const TArray* source, TArray* projection, float angleDegrees) {
  if (!source || !projection || source->count == 0 || projection->width == 0) return;
  const TArray& src = *source;
  const int w = src.width, h = src.height;
  const int P = projection->width, centre = P / 2;
  float theta = angleDegrees;
  DegreeToRad(&theta);
  const float c = std::cos(theta), s = std::sin(theta);
  std::vector<double> bins(size_t(P), 0.0);
  for (int j = 0; j < h; ++j) {
    const float v = float(j - h / 2) + 0.5f;
    for (int k = 0; k < w; ++k) {
      const float u = float(k - w / 2) + 0.5f;
      const double value = sourceValue(src, int64_t(j) * w + k);
      for (float du : {-0.25f, 0.25f})
        for (float dv : {-0.25f, 0.25f}) {
          // Bin centre + n holds p = n, as in the sinogram; a sample on the
          // boundary between two bins (p half-way) is shared by both.
          const float q = (v + dv) * c - (u + du) * s;
          const float below = std::floor(q);
          if (std::fabs(q - below - 0.5f) < 1e-4f) {
            bins[size_t(positiveModulo(centre + int(below), P))] += 0.125 * value;
            bins[size_t(positiveModulo(centre + int(below) + 1, P))] += 0.125 * value;
          } else {
            bins[size_t(positiveModulo(centre + inear(q), P))] += 0.25 * value;
          }
        }
    }
  }
  float* out = projection->data;
  const int fpe = projection->isComplex ? 2 : 1;
  for (int b = 0; b < P; ++b) out[b * fpe] = float(double(out[b * fpe]) + bins[size_t(b)]);
  projection->InvalidateStatistics();
}

TArray* reconstructImage(const TArray* sinogram, int width, int height, bool anglesAlongX) {
  if (height <= 0) height = width;
  if (!sinogram || sinogram->count == 0 || width <= 0) {
    PutMessage("The back-projection needs a sinogram and an output size of at least one pixel");
    return nullptr;
  }
  const TArray& s = *sinogram;
  const int a = anglesAlongX ? s.height : s.width;
  const int nAngles = anglesAlongX ? s.width : s.height;
  const int m = a / 2, dx = width / 2, dy = height / 2;
  std::vector<double> cosines(static_cast<size_t>(nAngles)), minusSines(static_cast<size_t>(nAngles));
  for (int k = 0; k < nAngles; ++k) {
    double theta = double(k) * 180.0 / double(nAngles);
    DegreeToRad(&theta);
    cosines[size_t(k)] = std::cos(theta);
    minusSines[size_t(k)] = -std::sin(theta);
  }
  // Bin b of angle k.
  auto bin = [&](int k, int b) -> double {
    const int64_t e = anglesAlongX ? int64_t(b) * s.width + k : int64_t(k) * s.width + b;
    return sourceValue(s, e);
  };
  auto* result = new TArray(width, height, RealArraySpace);
  float* out = result->data;
  // Pixels sit where drt puts them (offset + 0.5 from the centre pixel) and
  // take the nearest bin, so a Radon transform and its back-projection
  // bring an image back in place.
  auto backProjectRow = [&](int y) {
    const double v = double(y - dy) + 0.5;
    for (int x = 0; x < width; ++x) {
      const double u = double(x - dx) + 0.5;
      double sum = 0.0;
      for (int k = 0; k < nAngles; ++k) {
        const double p = cosines[size_t(k)] * v + minusSines[size_t(k)] * u;
        sum += bin(k, positiveModulo(m + inear(p), a));
      }
      out[int64_t(y) * width + x] = float(sum);
    }
  };
  RunForEachIndex(height, backProjectRow);
  return result;
}

// ---- TImage ------------------------------------------------------------------------------

TImage* TImage::RadonTransform(int numberOfAngles, bool anglesAlongX) {
  if (mArray == nullptr) return nullptr;
  if (numberOfAngles < 1) {
    PutMessage(QString("The Radon transform needs at least one angle (%1 asked)").arg(numberOfAngles));
    return nullptr;
  }
  TArray sinogram(numberOfAngles, RadonProjectionLength(mWidth, mHeight), RealArraySpace);
  drt(mArray, &sinogram, true);
  auto* result = new TImage(&sinogram, 90.0f);
  if (!anglesAlongX) result->Transpose();
  result->SetName(QStringLiteral("Radon Transform of ") + mName);
  return result;
}

TImage* TImage::RadonTransform(float angleDegrees) {
  if (mArray == nullptr) return nullptr;
  TArray projection(RadonProjectionLength(mWidth, mHeight), 1, RealArraySpace);
  drt(mArray, &projection, angleDegrees);
  auto* result = new TImage(&projection, 90.0f);
  result->SetName(QString::asprintf("Radon Transform angle %.2f of ", angleDegrees) + mName);
  return result;
}

TImage* TImage::InverseRadonTransform(int size, int secondSize, bool anglesAlongX) {
  if (mArray == nullptr) return nullptr;
  TArray* reconstruction = reconstructImage(mArray, size, secondSize, anglesAlongX);
  if (reconstruction == nullptr) return nullptr;
  auto* result = new TImage(reconstruction, 90.0f);
  delete reconstruction;
  return result;
}

void TImage::Fill(TImage* profile, float angleDegrees) {
  if (profile == nullptr || profile->mArray == nullptr || mArray == nullptr) return;
  float c, s;
  if (angleDegrees == 90.0f) {
    c = 0.0f;
    s = 1.0f;
  } else if (angleDegrees == 0.0f) {
    c = 1.0f;
    s = 0.0f;
  } else {
    float theta = angleDegrees;
    DegreeToRad(&theta);
    c = std::cos(theta);
    s = std::sin(theta);
  }
  if (profile->mRealSpace != mRealSpace) {
    mRealSpace = profile->mRealSpace;
    mArray->storageMode = mRealSpace ? RealSpaceStorage : ReciprocalSpaceStorage;
  }
  const TArray& line = *profile->mArray;
  if (line.isComplex && !mArray->isComplex) promoteToComplex();
  if (profile->mHeight != 1 || mHeight < 2) return;
  const int n = line.width, w = mWidth, h = mHeight;
  if (line.isComplex && mArray->isComplex && !mRealSpace) {
    // The central line of the transform at this angle.
    for (int i = 0; i < n; ++i) {
      const float q = float(i - (i > n / 2 ? n : 0));
      const int u = inear(q * c), v = inear(q * s);
      if (u <= -(w / 2) || u > w / 2 || v <= -(h / 2) || v > h / 2) continue;
      float* e = mArray->GetRealHK(u, v);
      e[0] += line.data[2 * i];
      e[1] += line.data[2 * i + 1];
    }
  } else if (!line.isComplex && !mArray->isComplex) {
    // Nearest-pixel back-projection along the line through the centre.
    for (int i = 0; i < n; ++i) {
      const float t = float(i - n / 2);
      const int x = inear(float(w / 2) + t * c), y = inear(float(h / 2) + t * s);
      if (x < 0 || x >= w || y < 0 || y >= h) continue;
      mArray->data[int64_t(y) * w + x] += line.data[i];
    }
  }
  mArray->InvalidateStatistics();
}
