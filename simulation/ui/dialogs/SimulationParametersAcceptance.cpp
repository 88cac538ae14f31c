// OK and Cancel of the simulation parameters dialog.
//
// OK runs in two passes. The first reads and checks every field in the fixed
// order of the steps below and stops at the first value out of range with
// its message, leaving every record as it was. The second stores the values
// in the same order, each with the lowering of the calculation state its
// change requires: reset (1, everything to be recalculated), keep-potential
// (mask 0xFFE3: exit waves and what follows are invalid) or keep-exit-waves
// (mask 0xFFE7: images and image-plane waves are invalid).
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <array>
#include <cmath>
#include <cstring>

#include "core/numeric/Messages.h"
#include "core/numeric/PiConstants.h"
#include "core/numeric/Vectors.h"
#include "crystal/StructureFileUtilities.h"
#include "crystal/TCrystal.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/setup/ParameterRules.h"
#include "simulation/ui/dialogs/TSimulationParametersDialog.h"

namespace {

enum Effect { kReset = 1, kKeepPotential = 2, kKeepExitWaves = 3 };

}  // namespace

// What the checks derived for the stores: values OK computes itself.
struct TSimulationParametersDialog::Checked {
  float gMax = 0.0f;
  int slices = 1;
  TVector zone;  // the components read, as typed
  ThicknessSeries thickness;
  float outerAperture = 0.0f;
  bool outerCorrected = false;
};

bool TSimulationParametersDialog::checkFields(Checked& in) {
  // The cell and specimen fields as the refusals name them, by the labels of
  // the form; the lens fields follow.
  static const NumberFieldName numberFields[] = {
      {kA, "A [\u00C5]", nullptr},
      {kB, "B [\u00C5]", nullptr},
      {kC, "C [\u00C5]", nullptr},
      {kAlpha, "Alpha [deg.]", nullptr},
      {kBeta, "Beta [deg.]", nullptr},
      {kGamma, "Gamma [deg.]", nullptr},
      {kZone4U, "Zone", "1st index"},
      {kZone4V, "Zone", "2nd index"},
      {kZone4T, "Zone", "3rd index"},
      {kZone4W, "Zone", "4th index"},
      {kZone3U, "3-Index", "1st index"},
      {kZone3V, "3-Index", "2nd index"},
      {kZone3W, "3-Index", "3rd index"},
      {kGMax, "Max. Reciprocal distance Gmax [\u00C5-1]", nullptr},
      {kNumSlices, "Num. slices per cell", nullptr, true, FieldRange{1.0, 5000.0}},
      {kLaueH, "Cent. of Laue Circle", "h"},
      {kLaueK, "Cent. of Laue Circle", "k"},
      {kLaueTilt, "Eq. Tilt [mrad] & angle \u00B0", "tilt", false, EquivalentTiltRange()},
      {kLaueAngle, "Eq. Tilt [mrad] & angle \u00B0", "angle", false, AzimuthRange()},
  };
  // A field the user typed into, or one showing a copy of such a text, must
  // hold a number; one showing what the dialog wrote is read as before.
  // The lens fields come after the cell's (the aperture radii go up to the
  // g-max), the thickness fields with the ranges of the series below.
  const auto typedText = [this](int item) -> std::optional<QString> {
    if (std::optional<QString> typed = TypedText(mEdits.value(item))) return typed;
    const auto copied = mCopied.constFind(item);
    if (copied != mCopied.constEnd() && itemText(item) == copied.value()) return copied.value();
    return std::nullopt;
  };
  // A refusal gives the keyboard to the field refused.
  const auto refuse = [this](int item, const QString& message) { return RefuseField(mEdits.value(item), message); };
  const auto fieldOf = [this](int item) -> QWidget* { return mEdits.value(item); };
  const auto firstNotANumber = [&](std::span<const NumberFieldName> fields) {
    return FieldsHoldNumbers(fields, typedText, fieldOf);
  };
  if (!firstNotANumber(numberFields)) return false;
  if (!firstNotANumber(LensNumberFields("Cs [mm]", "Cs-5 [mm]"))) return false;

  auto range = [this](int item, float low, float high) { return TestFloatValue(itemFloat(item), low, high); };
  const struct {
    int item;
    float low, high;
    const char* message;
  } cell[] = {{kA, 0, 10000, "Improper Value for A"},         {kB, 0, 10000, "Improper Value for B"},
              {kC, 0, 10000, "Improper Value for C"},         {kAlpha, 0, 180, "Improper Value for Alpha"},
              {kBeta, 0, 180, "Improper Value for Beta"},     {kGamma, 0, 180, "Improper Value for Gamma"},
              {kGMax, 0, kLargestDialogGMax, "Improper Value for G-max"}};
  for (const auto& c : cell)
    if (!range(c.item, c.low, c.high)) return refuse(c.item, c.message + AllowedRange(c.low, c.high));
  // A cell without volume, which no structure file holds, and a g-max of 0.
  const double typedCell[6] = {itemDouble(kA), itemDouble(kB), itemDouble(kC),
                               itemDouble(kAlpha), itemDouble(kBeta), itemDouble(kGamma)};
  if (const int entry = RefusedCellEntry(typedCell); entry >= 0)
    return refuse(std::array{kA, kB, kC, kAlpha, kBeta, kGamma, kGamma}[entry], CellRefusalText(typedCell, entry));
  in.gMax = itemFloat(kGMax);
  if (!(in.gMax > 0.0f))
    return refuse(kGMax, "Improper Value for G-max" + FieldRange{0.0, kLargestDialogGMax, true}.allowed());

  in.slices = std::atoi(itemText(kNumSlices).toLatin1().constData());
  if (!TestIntValue(in.slices, 1, 5000))
    return refuse(kNumSlices, "Improper Value for number of sub-slices" + AllowedRange(1, 5000));

  // A voltage of 0 has no wavelength: refused like any value out of range.
  const float voltage = itemFloat(kVoltage);
  if (!(voltage > 0.0f) || !range(kVoltage, 0, 10000)) return refuse(kVoltage, kVoltageRefusal);
  if (!range(kCs, -100, 100)) return refuse(kCs, "Improper Value for Cs" + AllowedRange(-100, 100));
  if (!range(kCs5, -kMostCs5Millimetres, kMostCs5Millimetres)) return refuse(kCs5, kCs5Refusal);
  if (!range(kSpread, 0, 1000)) return refuse(kSpread, "Improper Value for Spread of Defocus" + AllowedRange(0, 1000));
  if (!range(kDivergence, 0, 50)) return refuse(kDivergence, "Improper Value for Divergence" + AllowedRange(0, 50));

  const int first = mCrystal->mHexagonal ? kZone3U : kZone4U;
  in.zone = TVector{itemDouble(first), itemDouble(first + 1), itemDouble(first + 2), 0.0};
  if (!mSpecimen->mMonoLayer)
    for (int i = 0; i < 3; ++i)
      if (!range(first + i, -100, 100))
        return refuse(first + i, "Improper Value for the Zone Axis" + AllowedRange(-100, 100));
  if (float(in.zone.x) == 0.0f && float(in.zone.y) == 0.0f && float(in.zone.z) == 0.0f)
    return refuse(first, "The Zone Axis [000] is not allowed");

  // A field left alone holds the stored value behind its rounded text.
  const TVector& storedThickness = mSpecimen->mThickness;
  const auto thicknessOf = [&](int item, double stored) { return fieldEdited(item) ? itemDouble(item) : stored; };
  const ThicknessSeries typed{thicknessOf(kThicknessStart, storedThickness.x),
                              thicknessOf(kThicknessEnd, storedThickness.y),
                              thicknessOf(kThicknessStep, storedThickness.z)};
  // The repeat distance unrounded (label 71 shows two decimals): a series
  // left alone snaps onto itself.
  const NumberFieldName thicknessFields[] = {
      {kThicknessStart, "Thickness (beg,inc,end)", "beg"},
      {kThicknessStep, "Thickness (beg,inc,end)", "inc"},
      {kThicknessEnd, "Thickness (beg,inc,end)", "end"},
  };
  if (!firstNotANumber(thicknessFields)) return false;
  // A series nobody typed into is kept as it is (a script may have set it
  // off whole cells) unless the cell it is cut into changed.
  const bool seriesTyped = fieldEdited(kThicknessStart) || fieldEdited(kThicknessEnd) || fieldEdited(kThicknessStep);
  const bool cutChanged = mRepeatDistance != mOpenRepeatDistance || in.slices != mSpecimen->mNumSlices ||
                          mCompleteCellBox->isChecked() != mCompleteCell || mSubDivide->isChecked() != mCompleteCell;
  if (seriesTyped || cutChanged) {
    const ThicknessAcceptance thickness =
        AcceptThicknessSeries(typed, mRepeatDistance, in.slices, mCompleteCellBox->isChecked());
    if (!thickness.accepted())
      return refuse(std::array{kThicknessStart, kThicknessStep, kThicknessEnd}[thickness.refused], thickness.message);
    in.thickness = thickness.series;
  } else {
    in.thickness = typed;
  }

  const float inner = itemFloat(kInnerAperture);
  in.outerAperture = itemFloat(kOuterAperture);
  if (const QString refusal = NegativeApertureRefusal(inner, in.outerAperture); !refusal.isEmpty())
    return refuse(inner < 0.0f ? kInnerAperture : kOuterAperture, refusal);
  if (!TestFloatValue(inner, 0.0f, in.gMax))
    return refuse(kInnerAperture, QString::fromUtf8("Please Use Min Aperture Size of 0.0Å-1"));
  if (!TestFloatValue(in.outerAperture, inner, in.gMax)) {
    in.outerAperture = 0.99f * in.gMax;
    in.outerCorrected = true;
  }

  const float focusStart = itemFloat(kFocusStart), focusEnd = itemFloat(kFocusEnd), focusStep = itemFloat(kFocusStep);
  if ((focusEnd > focusStart && focusStep < 0.0f) || (focusEnd < focusStart && focusStep > 0.0f))
    return refuse(kFocusStep, kDefocusIncrementRefusal);

  const struct {
    int h, k;
    const char* message;
  } centres[] = {{kLaueH, kLaueK, "Improper Value for Center of Ewald Sphere"},
                 {kApertureH, kApertureK, "Improper Value for Center of Aperture"},
                 {kOpticAxisH, kOpticAxisK, "Improper Value for Center of Optic Axis"}};
  for (const auto& c : centres) {
    const CentreRefusal refusal =
        RefuseCentre(c.message, itemFloat(c.h), itemFloat(c.k), mMicroscope->wavelength, *mSpecimen);
    if (!refusal.taken()) return refuse(refusal.refused ? c.k : c.h, refusal.message);
  }
  if (!range(kVibrationA, 0, 10) || !range(kVibrationB, 0, 10))
    return refuse(range(kVibrationA, 0, 10) ? kVibrationB : kVibrationA,
                  "Improper Value for Vibration" + AllowedRange(0, 10));
  if (!range(kVibrationAngle, -360, 360))
    return refuse(kVibrationAngle, "Improper Value for Vibration" + AllowedRange(-360, 360));
  const struct {
    int magnitude, angle;
    const char* message;
  } aberrations[] = {{kAstig2, kAstig2Angle, "Improper Value for 2-fold astigmatism"},
                     {kAstig3, kAstig3Angle, "Improper Value for 3-fold astigmatism"},
                     {kComa, kComaAngle, "Improper Value Coma"}};
  for (const auto& a : aberrations) {
    if (!range(a.magnitude, 0, 1e7f)) return refuse(a.magnitude, a.message + AllowedRange(0, 1e7));
    if (!range(a.angle, -360, 360)) return refuse(a.angle, a.message + AllowedRange(-360, 360));
  }
  if (!range(kMinIntensity, 0.1f, 16))
    return refuse(kMinIntensity, "Improper Value for min intensity" + AllowedRange(0.1, 16));
  return true;
}

void TSimulationParametersDialog::applyState(int effect) {
  if (effect == kReset)
    mWorkingState = 1;
  else if (effect == kKeepPotential)
    mWorkingState &= 0xFFE3;
  else if (effect == kKeepExitWaves)
    mWorkingState &= 0xFFE7;
  mDocument->SetCalculationState(int16_t(mWorkingState));
  mDocument->mNeedsUpdate = true;
}

void TSimulationParametersDialog::storeFields(const Checked& in) {
  TCrystal& crystal = *mCrystal;
  TSpecimen& specimen = *mSpecimen;
  TMicroscope& microscope = *mMicroscope;
  std::strcpy(mDocument->mTitle, "Quorin Structure File");

  // Cell: an edited field is stored as typed; the crystal is rebuilt.
  double* cell[6] = {&crystal.mA, &crystal.mB, &crystal.mC, &crystal.mAlpha, &crystal.mBeta, &crystal.mGamma};
  for (int i = 0; i < 6; ++i) {
    if (!fieldEdited(kA + i)) continue;
    *cell[i] = i < 3 ? itemDouble(kA + i) : itemDouble(kA + i) * kPi / 180.0;
    applyState(kReset);
    crystal.mLatticeChanged = true;
  }
  if (fieldEdited(kGMax)) {
    specimen.mGMax = in.gMax;
    applyState(kReset);
  }
  if (in.slices != specimen.mNumSlices) {
    specimen.mNumSlices = in.slices;
    const bool reslice = mSubDivide->isChecked() || mSimulation->fUse3DPotential ||
                         in.slices != mSimulation->fSlicesPerCell;
    applyState(reslice ? kReset : kKeepPotential);
  }
  if (in.slices >= 2 && mSubDivide->isChecked() != specimen.mFull3DUnitCell) {
    specimen.mFull3DUnitCell = mSubDivide->isChecked();
    applyState(kReset);
    crystal.mLatticeChanged = true;
  }

  microscope.name = mMicroscopeName->currentText();
  if (fieldEdited(kVoltage)) {
    microscope.voltage = itemFloat(kVoltage);
    microscope.Update();
    applyState(kKeepPotential);
  }
  if (fieldEdited(kCs)) {
    microscope.cs = itemFloat(kCs) * 1e7f;
    applyState(kKeepExitWaves);
  }
  if (fieldEdited(kCs5)) {
    microscope.cs5 = itemFloat(kCs5) * 1e7f;
    applyState(kKeepExitWaves);
  }
  if (fieldEdited(kSpread)) {
    microscope.delta = itemFloat(kSpread);
    applyState(kKeepExitWaves);
  }
  if (fieldEdited(kDivergence)) {
    microscope.divergence = itemFloat(kDivergence) * 0.001f;
    applyState(kKeepExitWaves);
  }

  const bool planeNormal = mViewDirectionHKL->isChecked();
  if (planeNormal != specimen.mReciprocalZone) {
    specimen.mReciprocalZone = planeNormal;
    applyState(kReset);
    crystal.mLatticeChanged = true;
  }

  // Zone axis: the typed form, then the other one.
  const bool hexagonal = crystal.mHexagonal;
  TVector& typedZone = hexagonal ? specimen.mZoneAxis : specimen.mZoneAxis4;
  double* stored[3] = {&typedZone.x, &typedZone.y, &typedZone.z};
  const double read[3] = {in.zone.x, in.zone.y, in.zone.z};
  for (int i = 0; i < 3; ++i) {
    if (float(*stored[i]) == float(read[i])) continue;
    *stored[i] = read[i];
    applyState(kReset);
    // The stored reflections belong to the old zone: storing stops, the
    // list stays.
    specimen.mStoreAmplitudes = false;
    crystal.mLatticeChanged = true;
    crystal.mStructureChanged = true;
    specimen.ResetMonoLayerBounds();
  }
  if (hexagonal) {
    const double U = specimen.mZoneAxis.x, V = specimen.mZoneAxis.y;
    const double u = (2.0 * U - V) / 3.0, v = (2.0 * V - U) / 3.0;
    specimen.mZoneAxis4 = TVector{u, v, specimen.mZoneAxis.z, -(u + v)};
  } else {
    specimen.mZoneAxis4.t = 0.0;
    specimen.mZoneAxis = TVector{specimen.mZoneAxis4.x, specimen.mZoneAxis4.y, specimen.mZoneAxis4.z, 0.0};
  }
  specimen.mZoneAxis.t = 0.0;

  if (mCompleteCellBox->isChecked() != mCompleteCell) {
    mCompleteCell = mCompleteCellBox->isChecked();
    crystal.mLatticeChanged = true;
    mDocument->mNeedsUpdate = true;
  }

  // Thicknesses, as snapped by the checks; the fields show what is stored.
  SetDialogItemText(kThicknessStep, QString::asprintf("%.2f", in.thickness.increment));
  if (in.thickness.increment == 0.0) SetDialogItemText(kThicknessEnd, QString::asprintf("%.2f", in.thickness.begin));
  TVector& thickness = specimen.mThickness;
  const double now[3] = {in.thickness.begin, in.thickness.end, in.thickness.increment};
  double* before[3] = {&thickness.x, &thickness.y, &thickness.z};
  for (int i = 0; i < 3; ++i) {
    if (!DerivedValueChanged(*before[i], now[i])) continue;
    applyState(kKeepPotential);
    gHaveWarnedAboutIncompleteCell = false;
  }
  thickness = TVector{in.thickness.begin, in.thickness.end, in.thickness.increment, 0.0};
  mSimulation->SetThickness(thickness, float(mRepeatDistance));

  if (fieldEdited(kInnerAperture)) {
    microscope.innerAperture = itemFloat(kInnerAperture);
    applyState(kKeepExitWaves);
  }
  if (in.outerCorrected ? DerivedValueChanged(microscope.outerAperture, in.outerAperture)
                        : fieldEdited(kOuterAperture)) {
    microscope.outerAperture = in.outerAperture;
    applyState(kKeepExitWaves);
  }

  // Focus: the step first, then the end; equal ends make a single focus.
  if (fieldEdited(kFocusStart)) {
    microscope.focus = itemFloat(kFocusStart);
    applyState(kKeepExitWaves);
  }
  const bool stepEdited = fieldEdited(kFocusStep), endEdited = fieldEdited(kFocusEnd);
  if (stepEdited) microscope.focusStep = itemFloat(kFocusStep);
  if (stepEdited || endEdited) applyState(kKeepExitWaves);
  const float end = endEdited ? itemFloat(kFocusEnd) : microscope.focusEnd;
  microscope.focusEnd = microscope.focusStep != 0.0f ? end : microscope.focus;
  if (microscope.focusEnd == microscope.focus) microscope.focusStep = 0.0f;
  mSimulation->SetFocus();

  // The three tilt groups: a centre with its state effect, tilt and azimuth
  // as shown.
  auto centre = [&](int hItem, int kItem, auto storeH, auto storeK, int effect) {
    if (fieldEdited(hItem)) storeH(itemDouble(hItem)), applyState(effect);
    if (fieldEdited(kItem)) storeK(itemDouble(kItem)), applyState(effect);
  };
  centre(kLaueH, kLaueK, [&](double v) { specimen.mCrystalTilt.x = v; },
         [&](double v) { specimen.mCrystalTilt.y = v; }, kKeepPotential);
  if (fieldEdited(kLaueTilt)) specimen.mCrystalTilt.z = itemDouble(kLaueTilt) * 0.001;
  if (fieldEdited(kLaueAngle)) specimen.mCrystalTilt.t = itemDouble(kLaueAngle);
  centre(kApertureH, kApertureK,
         [&](double v) { microscope.apertureH = float(v), microscope.apertureCentreH = v; },
         [&](double v) { microscope.apertureK = float(v), microscope.apertureCentreK = v; }, kKeepExitWaves);
  if (fieldEdited(kApertureTilt)) microscope.apertureTilt = itemDouble(kApertureTilt) * 0.001;
  if (fieldEdited(kApertureAngle)) microscope.apertureAzimuth = itemDouble(kApertureAngle);
  centre(kOpticAxisH, kOpticAxisK,
         [&](double v) { microscope.opticAxisH = float(v), microscope.opticAxisCentreH = v; },
         [&](double v) { microscope.opticAxisK = float(v), microscope.opticAxisCentreK = v; }, kKeepExitWaves);
  if (fieldEdited(kOpticAxisTilt)) microscope.beamTilt = itemDouble(kOpticAxisTilt) * 0.001;
  if (fieldEdited(kOpticAxisAngle)) microscope.beamTiltAzimuth = itemDouble(kOpticAxisAngle);

  // Lens values stored with keep-exit-waves when edited.
  const struct {
    int item;
    float* field;
  } lens[] = {{kVibrationA, &microscope.vibrationX}, {kVibrationB, &microscope.vibrationY},
              {kVibrationAngle, &microscope.vibrationAngle}, {kAstig2, &microscope.astig2},
              {kAstig2Angle, &microscope.astig2Angle},   {kAstig3, &microscope.astig3},
              {kAstig3Angle, &microscope.astig3Angle},   {kComa, &microscope.coma},
              {kComaAngle, &microscope.comaAngle},       {kMinIntensity, &microscope.minIntensityExponent}};
  for (const auto& l : lens) {
    if (!fieldEdited(l.item)) continue;
    *l.field = itemFloat(l.item);
    applyState(kKeepExitWaves);
  }

  const int16_t strong = mStrongCentralBeam->isChecked() ? 1 : 0;
  if ((mDocument->mStrongCentralBeam != 0) != (strong != 0)) {
    mDocument->mStrongCentralBeam = strong;
    applyState(kKeepExitWaves);
  }

  // The status override: the first marked recalculation, then the marks.
  if (mCalculate[0]->isChecked())
    applyState(kReset);
  else if (mCalculate[1]->isChecked())
    applyState(kKeepPotential);
  else if (mCalculate[2]->isChecked())
    applyState(kKeepExitWaves);
  const uint16_t bits[3] = {2, 6, 14};
  for (int i = 0; i < 3; ++i) {
    if (!mCalculated[i]->isChecked()) continue;
    mWorkingState |= bits[i];
    mDocument->SetCalculationState(int16_t(mWorkingState));
    mDocument->mNeedsUpdate = true;
  }

  // The simulation's own microscope follows the document's; an unchanged
  // dialog leaves a modified document modified.
  if (mDocument->mNeedsUpdate) {
    if (mSimulation->fMicroscope && mSimulation->fMicroscope != mMicroscope) *mSimulation->fMicroscope = microscope;
    mDocument->mModified = true;
  }
}

void TSimulationParametersDialog::accept() {
  Checked in;
  if (!checkFields(in)) return;
  mWorkingState = mSimulation->fStatus;
  storeFields(in);
  QDialog::accept();
}

void TSimulationParametersDialog::reject() {
  // The live edits that reached the records go back; what the editors of
  // their own did stays.
  if (mVoltageEdited) {
    mMicroscope->voltage = mSaved.voltage;
    mMicroscope->wavelength = mSaved.wavelength;
    mMicroscope->sigma = mSaved.sigma;
  }
  if (mSpaceGroupChosen) {
    TCrystal& crystal = *mCrystal;
    crystal.mA = mSaved.a, crystal.mB = mSaved.b, crystal.mC = mSaved.c;
    crystal.mAlpha = mSaved.alpha, crystal.mBeta = mSaved.beta, crystal.mGamma = mSaved.gamma;
    crystal.mHexagonal = mSaved.hexagonal;
    crystal.SetSpacegroup(mSaved.spaceGroup, mSaved.secondSetting);
    crystal.mLatticeChanged = mSaved.latticeChanged;
    crystal.mStructureChanged = mSaved.structureChanged;
  }
  QDialog::reject();
}
