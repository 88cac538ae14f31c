// The output series of a simulation: thicknesses (moved to whole slices when
// the potential is sliced within a cell), focus values, the per-slice output
// test of the multislice runs and the montage table.

#include <QString>

#include <cmath>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/StructureFileUtilities.h"
#include "image/TDisplaySettings.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

// Number of values of a series start..end by step: 1 for a zero step, none
// when the step points away from the end. The quotient is truncated, but an
// end that lies on the step grid up to float rounding counts (92.16 − 23.04
// over 23.04 comes out as 2.9999998 for thicknesses moved to whole slices).
int SeriesCount(float start, float end, float step) {
  if (step == 0.0f) return 1;
  constexpr double kGridTolerance = 1e-4;
  const double steps = (double(end) - double(start)) / double(step) + kGridTolerance;
  return steps >= 0.0 ? int(std::floor(steps)) + 1 : 0;
}

// A focus series runs towards its end: the step takes the sign of end − start.
void SignFocusStep(float start, float end, float& step) {
  if (end < start && step > 0.0f) step = -step;
  if (step < 0.0f && start < end) step = -step;
}

} // namespace

int TSimulation::thicknessCount() const { return SeriesCount(fThicknessStart, fThicknessEnd, fThicknessStep); }

void TSimulation::SetFocus() {
  if (!fMicroscope) return;
  fFocusStart = fMicroscope->focus;
  fFocusEnd = fMicroscope->focusEnd;
  fFocusStep = fMicroscope->focusStep;
  SignFocusStep(fFocusStart, fFocusEnd, fFocusStep);
  fNumFocus = SeriesCount(fFocusStart, fFocusEnd, fFocusStep);
}

void TSimulation::ChangeFocus(TVector& focus) {
  fFocusStart = float(focus.x);
  fFocusEnd = float(focus.y);
  fFocusStep = float(focus.z);
  // Images and the image-plane waves made with them are out of date.
  fStatus &= uint16_t(~(kStatusImages | kStatusImagePlaneWaves));
  SignFocusStep(fFocusStart, fFocusEnd, fFocusStep);
  fNumFocus = SeriesCount(fFocusStart, fFocusEnd, fFocusStep);
  if (fMicroscope) {
    fMicroscope->focus = fFocusStart;
    fMicroscope->focusEnd = fFocusEnd;
    fMicroscope->focusStep = fFocusStep;
  }
}

void TSimulation::ChangeThickness(TVector& thickness) {
  fThicknessStart = float(thickness.x);
  fThicknessEnd = float(thickness.y);
  fThicknessStep = float(thickness.z);
  // Exit waves and everything made from them are out of date.
  fStatus &= uint16_t(~(kStatusExitWaves | kStatusImages | kStatusImagePlaneWaves));
  fNumThickness = thicknessCount();
  SetSliceThickness();
  SetNumSlices();
}

void TSimulation::SetSliceThickness() {
  if (fSpecimen && fNumSlices > 0) fSliceThickness = float(fSpecimen->mC / double(fNumSlices));
}

void TSimulation::SetNumSlices() {
  fTotalSlices = 0;
  if (fSliceThickness > 0.0f) {
    // Rounded as inear does, but counted in double: thick specimens of thin
    // slices need far more than 16 (or 31) bits. Beyond the limit the count
    // stays one above it, for CheckSliceCount to refuse.
    const float ratio = fThicknessEnd / fSliceThickness;
    const double rounded = std::trunc(double(ratio >= 0.0f ? ratio + 0.5f : ratio - 0.5f));
    if (std::isnan(rounded)) fTotalSlices = 0;  // CheckSliceCount refuses the thickness
    else if (rounded > double(kMaxTotalSlices)) fTotalSlices = kMaxTotalSlices + 1;
    else if (rounded < -double(kMaxTotalSlices)) fTotalSlices = -kMaxTotalSlices - 1;
    else fTotalSlices = int32_t(rounded);
  }
  if (!fSpecimen) return;
  const bool slicedCell = fUse3DPotential || fSpecimen->mFull3DUnitCell;
  const int perCell = fSpecimen->mNumSlices;
  if (slicedCell && perCell > 1 && fTotalSlices % perCell != 0 && !gHaveWarnedAboutIncompleteCell) {
    gHaveWarnedAboutIncompleteCell = true;
    PutMessage(QString::asprintf("Output thicknesses fall on an incomplete unit cell. Repeat in Z-Direction = %.2f",
                                 fSpecimen->mC));
  }
}

bool TSimulation::CheckSliceCount() const {
  // A negative or missing thickness has no slices: the run would write an
  // exit-wave file without a wave.
  if (!(fThicknessEnd >= 0.0f) || fTotalSlices < 0) {
    PutMessage(QString::asprintf("The thickness of %.2f A is no thickness a run can calculate: the exit waves were "
                                 "not calculated",
                                 double(fThicknessEnd)));
    return false;
  }
  // A script sets the ends of a series one at a time; a series that still
  // ends below its begin has no thickness to output. (Without a step only
  // the end thickness is output, and the begin, moved to whole slices, may
  // lie a little above it.)
  if (fThicknessStep > 0.0f && fThicknessEnd < fThicknessStart) {
    const float series[3] = {fThicknessStart, fThicknessEnd, fThicknessStep};
    PutMessage(ThicknessSeriesRefusal(series) + QStringLiteral(": the exit waves were not calculated"));
    return false;
  }
  if (fTotalSlices > kMaxTotalSlices) {
    PutMessage(QString::asprintf("The thickness of %.2f A needs more than %d slices of %.4f A, the most one run can "
                                 "calculate",
                                 double(fThicknessEnd), kMaxTotalSlices, double(fSliceThickness)));
    return false;
  }
  if (fStoreAmplitudes && fNumStoredBeams > 0 && fTotalSlices > kMaxStoredAmplitudeSlices) {
    PutMessage(QString::asprintf("The thickness of %.2f A needs %d slices, but the stored beam amplitudes can be kept "
                                 "for at most %d slices. Lower the thickness or stop storing amplitudes",
                                 double(fThicknessEnd), fTotalSlices, kMaxStoredAmplitudeSlices));
    return false;
  }
  return true;
}

bool TSimulation::OutputThisThickness(float t) {
  const float halfSlice = fSliceThickness / 2.0f;
  if (fThicknessStep == 0.0f) return std::fabs(t - fThicknessEnd) < halfSlice;
  // A series that runs backwards, or whose step points away from its end,
  // has no output.
  if (fThicknessEnd < fThicknessStart || fThicknessStep < 0.0f) return false;
  for (int i = 0;; ++i) {
    const float c = fThicknessStart + float(i) * fThicknessStep;
    if (c > fThicknessEnd) return false;
    if (std::fabs(t - c) <= halfSlice) {
      if (c == fLastOutputThickness) return false;
      fLastOutputThickness = c;
      return true;
    }
  }
}

float TSimulation::GetImageFocus(int32_t n) const {
  const int focusCount = fNumFocus > 0 ? fNumFocus : 1;
  return float(n % focusCount) * fFocusStep + fFocusStart;
}

float TSimulation::GetImageThickness(int32_t n) const {
  const int focusCount = fNumFocus > 0 ? fNumFocus : 1;
  return ExitWaveThickness(n / focusCount);
}

bool TSimulation::SetMontageSequence() {
  if (!fDisplaySettings) return false;
  const int order = fDisplaySettings->montageLayout;
  if (order != 0 && order != 1) return true;
  const int rows = order == 0 ? fNumThickness : fNumFocus;
  const int columns = order == 0 ? fNumFocus : fNumThickness;
  if (rows > kMontageRows || columns > kMontageColumns) {
    PutMessage(QString::asprintf("A montage of %d rows of %d images does not fit: at most %d rows of %d images",
                                 rows, columns, kMontageRows, kMontageColumns));
    return false;
  }
  TMontageTable& table = fDisplaySettings->montageTable;
  if (!table.IsAllocated()) table.Allocate();
  for (int i = 0; i < fNumThickness; ++i)
    for (int j = 0; j < fNumFocus; ++j) {
      const int row = order == 0 ? i : j, column = order == 0 ? j : i;
      table[row][column] = int16_t(i * fNumFocus + j + 1);
    }
  return true;
}

uint16_t TSimulation::MontageImage(int row, int column) const {
  return fDisplaySettings ? uint16_t(fDisplaySettings->montageTable.At(row, column)) : uint16_t(0);
}
