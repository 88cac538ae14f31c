// The measuring commands of the image window: minimum and maximum with their
// positions, mean and standard deviation, all of these with the sum (written
// to the log), and the rotational averages of the image about its centre as
// new images (the whole image, or the right half only, which leaves the left
// half as measured).

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "analysis/WavePropagationHelpers.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/RadialProfilePlanes.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/ui/window/ImageWindowCommandSet.h"
#include "image/ui/window/TImageWindow.h"

namespace {

// The 2-D array the statistics measure: that of a plain, simulated or stack
// image; null for other kinds (a section is measured through its volume).
TArray* measuredArray(TImage* image) {
  if (!image || !image->GetArray()) return nullptr;
  const unsigned int kind = image->GetType();
  if (kind == FourCharCode("imag") || kind == FourCharCode("simg") || kind == FourCharCode("stkI"))
    return image->GetArray();
  return nullptr;
}

struct Extremes {
  float min, max;
  int minX, minY, maxX, maxY;
};

Extremes extremesOf(TArray& a) {
  Extremes e{};
  e.max = a.Max(&e.maxX, &e.maxY);
  e.min = a.Min(&e.minX, &e.minY);
  return e;
}

// The component of a complex image its display mode shows, as a real array.
TArray displayedComponent(const TArray& a, int mode) {
  switch (mode) {
  case kPhase: return Phase(a);
  case kIntensity: return Intensity(a);
  case kRealPart: return Real(a);
  case kImaginaryPart: return Imag(a);
  default: return Modulus(a);
  }
}

// Makes the copy real (the displayed component of complex data) and centred:
// a transform in FFT order is shifted cyclically by (w/2, h/2) so that its
// zero frequency lies at (w/2, h/2), and is a real-space image afterwards.
void prepareForRings(TImage& copy) {
  TArray* a = copy.GetArray();
  if (a->isComplex) {
    auto* real = new TArray(displayedComponent(*a, copy.mComplexDisplayMode));
    copy.ConvertingToReal();
    delete copy.mArray;
    copy.mArray = a = real;
    copy.mData = real->data;
    copy.mIsComplex = false;
  }
  if (!copy.mRealSpace) {
    const int w = a->width, h = a->height;
    std::vector<float> shifted(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) shifted[size_t((y + h / 2) % h) * w + size_t((x + w / 2) % w)] = a->data[size_t(y) * w + x];
    std::memcpy(a->data, shifted.data(), shifted.size() * sizeof(float));
    copy.mRealSpace = true;
  }
  a->storageMode = RealSpaceStorage;
  a->InvalidateStatistics();
}

// The ring-average image: both planes, or the right half only.
void writeRotationalAverage(TImage& copy, bool rightHalfOnly) {
  prepareForRings(copy);
  TArray* a = copy.GetArray();
  const int w = a->width, h = a->height;
  std::vector<float> profile(size_t(std::max(w / 2, 1)), 0.0f);
  CalculateAzimuthalAverage(a->data, w, h, profile.data());
  if (rightHalfOnly) SetHalfPlane(a->data, w, h, profile.data());
  else SetBothPlanes(a->data, w, h, profile.data(), false);
  a->InvalidateStatistics();
}

// The ring-average profile (the radius in pixels along x) as a one-row
// image shown as a line plot, in a graph window.
TImage* rotationalAverageProfile(TImage& copy) {
  prepareForRings(copy);
  const TArray* a = copy.GetArray();
  std::vector<float> profile(size_t(std::max(a->width / 2, 1)), 0.0f);
  CalculateAzimuthalAverage(a->data, a->width, a->height, profile.data());
  auto* result = new TImage(int(profile.size()), 1, profile.data(), 90.0f, FloatData);
  result->SetDisplayType(kDisplayLinePlot);
  return result;
}

ImageCommand rotationalAverage(bool rightHalfOnly) {
  ImageCommand c;
  c.prefix = rightHalfOnly ? QStringLiteral("2D Split Plane Rotational Average of ")
                           : QStringLiteral("Rotational Average of ");
  c.everyKindAsSingleImage = true;
  c.changeCopy = [rightHalfOnly](TImage& copy) { writeRotationalAverage(copy, rightHalfOnly); };
  return c;
}

} // namespace

ImageCommand RotationalAverageCommand(unsigned int code) { return rotationalAverage(code == FourCharCode("az2s")); }

namespace {

// The volume a section's statistics measure (all its voxels); null for
// other kinds.
TArray3D* measuredVolume(TImage* image) {
  if (!image || image->GetType() != FourCharCode("sect") || !image->mImage3D) return nullptr;
  return image->mImage3D->array;
}

struct VolumeExtremes {
  float min, max;
  int minX, minY, minZ, maxX, maxY, maxZ;
};

VolumeExtremes extremesOf(const TArray3D& a) {
  VolumeExtremes e{};
  e.max = a.Max(&e.maxX, &e.maxY, &e.maxZ);
  e.min = a.Min(&e.minX, &e.minY, &e.minZ);
  return e;
}

} // namespace

void TImageWindow::doReportMinMax() {
  if (TArray3D* v = measuredVolume(mImage)) {
    const VolumeExtremes e = extremesOf(*v);
    char text[256];
    std::snprintf(text, sizeof text, "Min = %f at (%d,%d,%d)\nMax = %f at (%d,%d,%d)\n", e.min, e.minX, e.minY, e.minZ,
                  e.max, e.maxX, e.maxY, e.maxZ);
    Report(text);
    return;
  }
  TArray* a = measuredArray(mImage);
  if (!a) return;
  const Extremes e = extremesOf(*a);
  char text[256];
  std::snprintf(text, sizeof text, "Min = %f at (%d,%d)\nMax = %f at (%d,%d)\n", e.min, e.minX, e.minY, e.max, e.maxX,
                e.maxY);
  Report(text);
}

void TImageWindow::doReportMeanStdDeviation() {
  if (TArray3D* v = measuredVolume(mImage)) {
    char text[256];
    std::snprintf(text, sizeof text, "Mean = %f\nStdv = %.2f\n", v->Mean(), v->Stdv());
    Report(text);
    return;
  }
  TArray* a = measuredArray(mImage);
  if (!a) return;
  char text[256];
  std::snprintf(text, sizeof text, "Mean = %f\nStdv = %.2f\n", a->Mean(), a->Stdv());
  Report(text);
}

void TImageWindow::doReportAllStatistics() {
  if (TArray3D* v = measuredVolume(mImage)) {
    const float mean = v->Mean();
    const VolumeExtremes e = extremesOf(*v);
    const double stdv = v->Stdv();
    // The sum in double precision: the values of real data, else the voxel
    // count times the mean modulus.
    double sum = 0.0;
    if (v->isComplex) {
      sum = double(v->count) * mean;
    } else {
      for (int64_t i = 0; i < int64_t(v->count); ++i) sum += double(v->data[i]);
    }
    char text[256];
    std::snprintf(text, sizeof text,
                  "Min = %f at (%d,%d,%d)\nMax = %f at (%d,%d,%d)\nMean = %f\nStdv = %.2f\nSum = %.2f\n", e.min, e.minX,
                  e.minY, e.minZ, e.max, e.maxX, e.maxY, e.maxZ, mean, stdv, sum);
    Report(text);
    return;
  }
  TArray* a = measuredArray(mImage);
  if (!a) return;
  const double mean = a->Mean();
  const Extremes e = extremesOf(*a);
  const double stdv = a->Stdv();
  // The sum in double precision: the count times the mean of the doubles.
  const double pixels = double(a->width) * double(a->height);
  double sum = 0.0;
  if (a->isComplex) {
    sum = pixels * mean;
  } else {
    for (int64_t i = 0; i < int64_t(a->count); ++i) sum += double(a->data[i]);
  }
  char text[256];
  std::snprintf(text, sizeof text, "Min = %f at (%d,%d)\nMax = %f at (%d,%d)\nMean = %f\nStdv = %.2f\nSum = %.2f\n",
                e.min, e.minX, e.minY, e.max, e.maxX, e.maxY, mean, stdv, sum);
  Report(text);
}

void TImageWindow::doAzimuthalAve1D() {
  ImageCommand c;
  c.prefix = QStringLiteral("1D Rotational Average of ");
  c.everyKindAsSingleImage = true;
  c.makeFromCopy = rotationalAverageProfile;
  RunImageCommand(*this, c);
}

void TImageWindow::doAzimuthalAve2D() { RunImageCommand(*this, rotationalAverage(false)); }
void TImageWindow::doAzimuthalAve2DSplitPlane() { RunImageCommand(*this, rotationalAverage(true)); }
