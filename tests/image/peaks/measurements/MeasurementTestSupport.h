#pragma once
// Shared pieces of the lattice-point measurement tests: images made from a
// function or read from the fixtures of this folder, and the global peak
// settings kept for the duration of a test.

#include <QFile>

#include <functional>
#include <memory>
#include <vector>

#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/peaks/LatticePeaks.h"
#include "image/peaks/PeakCriteria.h"
#include "image/peaks/SinglePeakSearch.h"
#include "tests/support/TestPaths.h"

using OwnedMeasureImage = std::unique_ptr<TImage>;

inline OwnedMeasureImage MeasureImageOf(int w, int h, const std::function<float(int x, int y)>& f) {
  std::vector<float> pixels(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[size_t(y) * w + x] = f(x, y);
  return std::make_unique<TImage>(w, h, pixels.data(), 90.0f, FloatData);
}

inline OwnedMeasureImage MeasureFixture(const char* name, int w, int h) {
  QFile file(SourceTreePath(QString("tests/image/peaks/measurements/") + name));
  std::vector<float> pixels(size_t(w) * h, 0.0f);
  if (file.open(QIODevice::ReadOnly))
    file.read(reinterpret_cast<char*>(pixels.data()), qint64(pixels.size() * sizeof(float)));
  return std::make_unique<TImage>(w, h, pixels.data(), 90.0f, FloatData);
}

// The settings the measurements read, restored when the test ends.
class MeasureSettingsGuard {
public:
  MeasureSettingsGuard()
      : form(gPeakForm), method(gIntensityMeasurementMethod), criteria(gPeakCriteria), useAll(UseAllDiffractionSpots),
        useBiweight(UseBiweight), offTol(PeakOffTol), saturated(PeakIsSaturated), motifSum(MotifSum),
        aperture(gDiffractionAperture) {}
  ~MeasureSettingsGuard() {
    gPeakForm = form;
    gIntensityMeasurementMethod = method;
    gPeakCriteria = criteria;
    UseAllDiffractionSpots = useAll;
    UseBiweight = useBiweight;
    PeakOffTol = offTol;
    PeakIsSaturated = saturated;
    MotifSum = motifSum;
    gDiffractionAperture = aperture;
  }

private:
  PeakForm form;
  int32_t method, criteria;
  bool useAll, useBiweight;
  float offTol, saturated, motifSum, aperture;
};
