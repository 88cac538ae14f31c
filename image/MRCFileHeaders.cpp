// The MRC headers of images and stacks as this system writes them: sizes and
// mode, the cell in Angstrom (calibrations in nm are multiplied by 10), the
// maker's label and the calibration labels that the readers take back.

#include <QString>

#include <algorithm>
#include <cmath>

#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/formats/ImageWriters.h"
#include "image/formats/MRCFile.h"

namespace {

float cellLength(float physical, int32_t unit) { return unit == kNanometer ? physical * 10.0f : physical; }

void setSizes(TMRCFileHeader& h, int nx, int ny, int nz, bool complex) {
  h.SetInt(TMRCFileHeader::NX, nx);
  h.SetInt(TMRCFileHeader::NY, ny);
  h.SetInt(TMRCFileHeader::NZ, nz);
  h.SetInt(TMRCFileHeader::MODE, complex ? 4 : 2);
  h.SetInt(TMRCFileHeader::MX, nx);
  h.SetInt(TMRCFileHeader::MY, ny);
  h.SetInt(TMRCFileHeader::MZ, nz);
}

// The labels of a stack or volume: the maker, for STEM series by scattering
// angle the series label and the wavelength, then the calibration records.
void setSeriesLabels(TMRCFileHeader& h, bool stemSeries, float x, float y, float z, int unit) {
  int label = 0;
  h.SetLabel(label++, QLatin1String(kMRCMakerLabel));
  if (stemSeries) {
    h.SetLabel(label++, QLatin1String(kMRCStemLabel));
    h.SetLabel(label++, QStringLiteral("Wavelength: %1").arg(0.0, 0, 'f', 6));
  }
  h.SetLabel(label++, QString::asprintf("CalibrationX: %f", x));
  h.SetLabel(label++, QString::asprintf("CalibrationY: %f", y));
  h.SetLabel(label++, QString::asprintf("CalibrationZ: %f", z));
  h.SetLabel(label++, QString::asprintf("CalibrationUnit: %d", unit));
  h.SetInt(TMRCFileHeader::NLABL, label);
}

// Minimum, maximum, mean and standard deviation over every section (moduli
// of complex values; values that are not finite are left out).
void setStackStatistics(TMRCFileHeader& h, TImageStack& stack, bool complex) {
  double lo = INFINITY, hi = -INFINITY, sum = 0.0, sum2 = 0.0;
  int64_t count = 0;
  for (int i = 0; i < stack.NumberOfImages(); ++i) {
    TImage* image = stack.GetImage(i);
    const TArray* a = image ? image->GetArray() : nullptr;
    if (!a || !a->data) continue;
    const int64_t n = int64_t(image->mWidth) * image->mHeight;
    for (int64_t p = 0; p < n; ++p) {
      const double v = complex ? std::hypot(double(a->data[2 * p]), double(a->data[2 * p + 1])) : double(a->data[p]);
      if (!std::isfinite(v)) continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      sum += v;
      sum2 += v * v;
      ++count;
    }
  }
  if (count == 0) return;
  const double mean = sum / double(count);
  h.SetFloat(TMRCFileHeader::DMIN, float(lo));
  h.SetFloat(TMRCFileHeader::DMAX, float(hi));
  h.SetFloat(TMRCFileHeader::DMEAN, float(mean));
  h.SetFloat(TMRCFileHeader::RMS, float(std::sqrt(std::max(0.0, sum2 / double(count) - mean * mean))));
}

} // namespace

// The single-image header is the one the image writers use.
TMRCFileHeader::TMRCFileHeader(TImage* image) : TMRCFileHeader() {
  if (image == nullptr || image->GetArray() == nullptr) return;
  *this = MRCHeaderOf(*image, image->GetArray()->data, image->IsComplex());
  image->mMean = Float(DMEAN);
  image->mStandardDeviation = Float(RMS);
}

TMRCFileHeader::TMRCFileHeader(TImageStack* stack) : TMRCFileHeader() {
  TImage* first = stack ? stack->GetImage(0) : nullptr;
  if (first == nullptr || first->GetArray() == nullptr) return;
  const int n = stack->NumberOfImages();
  setSizes(*this, first->mWidth, first->mHeight, n, first->IsComplex());
  // The cell of the calibration, as the single-image writer's: the pixels
  // times the pixel size the window shows.
  SetFloat(XLEN, cellLength(float(first->mWidth) * first->mCalibrationX, first->mCalibrationUnit));
  SetFloat(YLEN, cellLength(float(first->mHeight) * first->mCalibrationY, first->mCalibrationUnit));
  // The cell along z spans the n sections at the stack's z step (one per
  // section when it has none), so that readers that take the voxel size
  // from the cell find that step.
  const float zStep = std::isfinite(stack->mZCalibration) && stack->mZCalibration > 0.0f ? stack->mZCalibration : 1.0f;
  const bool stemSeries = stack->mZCalibrationUnit == 8;
  SetFloat(ZLEN, float(n) * (stemSeries ? zStep : cellLength(zStep, stack->mZCalibrationUnit)));
  setStackStatistics(*this, *stack, first->IsComplex());
  first->mStandardDeviation = Float(RMS);
  setSeriesLabels(*this, stemSeries, first->mCalibrationX, first->mCalibrationY, zStep, first->mCalibrationUnit);
}

TMRCFileHeader::TMRCFileHeader(TImage3D* volume) : TMRCFileHeader() {
  if (volume == nullptr) return;
  setSizes(*this, volume->width, volume->height, volume->depth, volume->isComplex);
  const int32_t unit = int32_t(volume->calibrationUnit);
  SetFloat(XLEN, cellLength(volume->sizeX, unit));
  SetFloat(YLEN, cellLength(volume->sizeY, unit));
  SetFloat(ZLEN, volume->zCalibrationUnit == 8 ? volume->sizeZ : cellLength(volume->sizeZ, unit));
  setSeriesLabels(*this, volume->zCalibrationUnit == 8, volume->samplingX, volume->samplingY, volume->samplingZ, unit);
}
