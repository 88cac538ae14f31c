// The MRC headers of images and stacks as this system writes them: sizes and
// mode, the cell in Angstrom (calibrations in nm are multiplied by 10), the
// maker's label and the calibration labels that the readers take back.

#include <QString>

#include "image/TImage.h"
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
  SetFloat(XLEN, cellLength(first->mPhysicalWidth, first->mCalibrationUnit));
  SetFloat(YLEN, cellLength(first->mPhysicalHeight, first->mCalibrationUnit));
  SetFloat(ZLEN, 1.0f);
  const double sd = first->GetArray()->Stdv();
  SetFloat(RMS, float(sd));
  first->mStandardDeviation = sd;
  int label = 0;
  SetLabel(label++, QLatin1String(kMRCMakerLabel));
  if (stack->mZCalibrationUnit == 8) {
    SetLabel(label++, QLatin1String(kMRCStemLabel));
    SetLabel(label++, QStringLiteral("Wavelength: %1").arg(0.0, 0, 'f', 6));
  }
  SetLabel(label++, QString::asprintf("CalibrationX: %f", first->mCalibrationX));
  SetLabel(label++, QString::asprintf("CalibrationY: %f", first->mCalibrationY));
  SetLabel(label++, QString::asprintf("CalibrationZ: %f", 1.0));
  SetLabel(label++, QString::asprintf("CalibrationUnit: %d", first->mCalibrationUnit));
  SetInt(NLABL, label);
}
