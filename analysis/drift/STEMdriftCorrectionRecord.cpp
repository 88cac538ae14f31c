#include "analysis/drift/STEMdriftCorrectionRecord.h"

#include <cmath>
#include <cstring>

#include "image/TImage.h"
#include "image/TImageStack.h"

STEMdriftCorrectionRecord gStemRecord;

namespace {

template <size_t N>
void copyCut(char (&field)[N], const std::string& text) {
  const size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

// Halves away from zero, as the grid sizing has always rounded.
double roundHalfAway(double v) {
  const double half = 0.49999999999999994;
  return std::trunc(v + (v < 0 ? -half : half));
}

}  // namespace

STEMdriftCorrectionRecord::STEMdriftCorrectionRecord() = default;

STEMdriftCorrectionRecord::~STEMdriftCorrectionRecord() { delete imageStack; }

void STEMdriftCorrectionRecord::clear() {
  delete imageStack;
  imageStack = nullptr;
  scanFiles.clear();
  inputReady = false;
  useImageStack = false;
  displayedImageStack = false;
  useFileSeries = false;
  startingScanAngle = 0.0;
  scanIncrement = 90.0;
  sampling = 1.0;
  calibrated = 0;
}

void STEMdriftCorrectionRecord::setBaseName(const std::string& text) { copyCut(baseName, text); }
void STEMdriftCorrectionRecord::setFileExtension(const std::string& text) { copyCut(fileExtension, text); }

int32_t MergeGridExtent(double paddingScale, int32_t n) {
  return int32_t(4.0 * roundHalfAway(paddingScale * double(n) / 4.0));
}

std::string CheckDriftCorrectionSettings(const STEMdriftCorrectionRecord& r, int32_t pixelsPerLine,
                                         int32_t numLines) {
  // Written so that a value that is not a number fails as well.
  if (!(r.upsamplefactor >= 1)) return "upsamplefactor must be at least 1.";
  if (!(r.KDEsigma > 0)) return "KDEsigma must be above 0.";
  if (!(r.sigmaDensity > 0)) return "sigmaDensity must be above 0.";
  if (!(r.paddingScale > 0) || MergeGridExtent(r.paddingScale, numLines) < numLines ||
      MergeGridExtent(r.paddingScale, pixelsPerLine) < pixelsPerLine)
    return "paddingScale makes the grid smaller than the scans.";
  if (r.numInitialGlobalIterations < 0) return "numInitialGlobalIterations must not be negative.";
  if (r.numRefinementCycles < 0) return "numRefinementCycles must not be negative.";
  if (!(r.densityCutoff > 0 && r.densityCutoff < 1)) return "densityCutoff must lie between 0 and 1.";
  if (!(r.stepSizeReduce > 0 && r.stepSizeReduce <= 1)) return "stepSizeReduce must lie above 0 and at most 1.";
  return {};
}

std::string CheckDriftCorrectionSettings(const STEMdriftCorrectionRecord& r) {
  return CheckDriftCorrectionSettings(r, r.imageWidth, r.imageHeight);
}

void STEMdriftCorrectionRecord::calibrateFrom(const TImage& image) {
  if (image.mCalibrationUnit == 1) {
    sampling = image.mCalibrationX;
    calibrated = 1;
  } else if (image.mCalibrationUnit == 2) {
    sampling = image.mCalibrationX * 10.0;
    calibrated = 1;
  } else {
    sampling = 1.0;
    calibrated = 0;
  }
}
