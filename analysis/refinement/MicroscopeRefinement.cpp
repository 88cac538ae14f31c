// The microscope-parameter refinement's record on a simulation: its trial
// changes, the scoring of a trial image and the refined structure file.

#include "analysis/refinement/TMicroscopeRefinement.h"

#include <QFileInfo>

#include <cmath>
#include <memory>

#include "analysis/refinement/TRefinementSimulation.h"
#include "analysis/refinement/TrialImage.h"
#include "core/numeric/Abort.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/Random.h"
#include "crystal/StructureTextFile.h"
#include "image/TImage.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/SimulationStructureFile.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

constexpr double kParameterPi = 3.14159265358979323846;

// The Laue-circle centre (h, k) as a reciprocal-space vector (1/Å): x along
// a, y perpendicular to it in the plane of a* and b*.
void LaueCentreToReciprocal(const TSpecimen& s, double h, double k, double& x, double& y) {
  x = h / s.mA;
  y = k * s.mBStar - h * s.mAStar * s.mCosGamma;
}

void ReciprocalToLaueCentre(const TSpecimen& s, double x, double y, double& h, double& k) {
  h = x * s.mA;
  k = (h * s.mAStar * s.mCosGamma + y) / s.mBStar;
}

// The step of one bounded scalar: reversed below the lower bound, then
// reversed again above the upper one.
float BoundedStep(float v, float d, const FittingParameter& p) {
  float next = v + d;
  if (next < p.minValue) next -= d;
  if (next > p.maxValue) next -= d;
  return next;
}

// A step of random length up to maxStep in a random direction on the vector
// (m sin phi, m cos phi), reversed when it leaves the magnitude bound; the
// new magnitude and angle (degrees, in (-90, 270)).
void AstigmatismStep(float& magnitude, float& angle, float maxStep, float maxMagnitude) {
  const double phi = double(angle) * kParameterPi / 180.0;
  const double u = magnitude * std::sin(phi), v = magnitude * std::cos(phi);
  const double r = CreateRandomValue(maxStep), theta = CreateRandomValue(2.0 * kParameterPi);
  double nu = u + r * std::sin(theta), nv = v + r * std::cos(theta);
  if (std::hypot(nu, nv) > maxMagnitude) nu -= 2.0 * r * std::sin(theta), nv -= 2.0 * r * std::cos(theta);
  magnitude = float(std::hypot(nu, nv));
  double a = 0.0;
  if (nv != 0.0) {
    a = std::atan(nu / nv) * 180.0 / kParameterPi;
    if (nv < 0.0) a += 180.0;
  } else if (nu != 0.0) {
    a = 90.0;
  }
  angle = float(a);
}

}  // namespace

TMicroscopeRefinement::TMicroscopeRefinement(TSimulation* simulation) : TMicroscopeRefinement() {
  mRefinementSimulation = std::make_shared<TRefinementSimulation>(simulation, nullptr);
  mSpecimen = mRefinementSimulation->fSpecimen;
  mMicroscope = mRefinementSimulation->fMicroscope;
  mOutputDirectory = QFileInfo(simulation->fPath).absolutePath();
}

float TMicroscopeRefinement::CurrentTilt() const {
  const TRefinementSimulation* s = mRefinementSimulation.get();
  if (!s || !mSpecimen || !mMicroscope) return 0.0f;
  double x = 0.0, y = 0.0;
  LaueCentreToReciprocal(*mSpecimen, s->fCrystalTilt.x, s->fCrystalTilt.y, x, y);
  return float(1000.0 * std::asin(std::min(1.0, double(mMicroscope->wavelength) * std::hypot(x, y))));
}

void TMicroscopeRefinement::ModifyParameter(int32_t* index) {
  *index = -1;
  TRefinementSimulation* s = mRefinementSimulation.get();
  if (numParameters < 1 || !s || !mMicroscope || !mSpecimen) return;
  int i = int(CreateRandomValue(double(numParameters)));
  if (i >= numParameters) i = numParameters - 1;
  FittingParameter& p = parameters[i];
  TMicroscope& m = *mMicroscope;
  switch (p.code) {
    case DEL:
      p.value = m.delta = BoundedStep(m.delta, float(CreateRandomDisplacement(p.step)), p);
      break;
    case DEFO:
      p.value = BoundedStep(s->fCurrentFocus, float(CreateRandomDisplacement(p.step)), p);
      m.focus = s->fCurrentFocus = p.value;
      break;
    case CS:
      p.value = BoundedStep(m.cs * 1.0e-7f, float(CreateRandomDisplacement(p.step)), p);
      m.cs = p.value * 1.0e7f;
      break;
    case DIV:
      p.value = BoundedStep(m.divergence * 1000.0f, float(CreateRandomDisplacement(p.step)), p);
      m.divergence = p.value * 0.001f;
      break;
    case THIC: {
      // Whole slices from the specimen's thickness, so thickness stays
      // within its start plus or minus the step. A draw of the current
      // slice count changes nothing; one of no slice is a trial when it
      // leads back to the specimen's thickness, which stays reachable.
      const int n = inear(CreateRandomDisplacement(p.step));
      const float slice = s->fSliceThickness;
      float t = float(mSpecimen->mThickness.x) + float(n) * slice;
      if (t <= p.minValue) t = slice;
      if (t > p.maxValue) t -= float(n) * slice;
      if (std::fabs(t - s->fCurrentThickness) < 0.5f * slice) return;
      s->SetImageThickness(t);
      p.value = t;
      break;
    }
    case ASTI:
      AstigmatismStep(m.astig2, m.astig2Angle, p.step, p.maxValue);
      p.value = m.astig2, p.value2 = m.astig2Angle;
      break;
    case AST3:
      AstigmatismStep(m.astig3, m.astig3Angle, p.step, p.maxValue);
      p.value = m.astig3, p.value2 = m.astig3Angle;
      break;
    case CTLT: {
      double x = 0.0, y = 0.0, h = 0.0, k = 0.0;
      LaueCentreToReciprocal(*mSpecimen, s->fCrystalTilt.x, s->fCrystalTilt.y, x, y);
      const double l = CreateRandomValue(p.step) * 0.001 / m.wavelength;
      const double theta = CreateRandomValue(2.0 * kParameterPi);
      x += l * std::cos(theta), y += l * std::sin(theta);
      ReciprocalToLaueCentre(*mSpecimen, x, y, h, k);
      s->fCrystalTilt.x = mSpecimen->mCrystalTilt.x = h;
      s->fCrystalTilt.y = mSpecimen->mCrystalTilt.y = k;
      p.value = CurrentTilt(), p.value2 = float(h), p.value3 = float(k);
      break;
    }
    default:
      return;
  }
  *index = i;
}

void TMicroscopeRefinement::ReloadParameter(int index) {
  if (index < 0 || index >= numParameters || !mMicroscope || !mRefinementSimulation) return;
  FittingParameter& p = parameters[index];
  const TMicroscope& m = *mMicroscope;
  const TRefinementSimulation& s = *mRefinementSimulation;
  switch (p.code) {
    case DEL: p.value = m.delta; break;
    case DEFO: p.value = s.fCurrentFocus; break;
    case CS: p.value = m.cs * 1.0e-7f; break;
    case DIV: p.value = m.divergence * 1000.0f; break;
    case THIC: p.value = s.fCurrentThickness; break;
    case ASTI: p.value = m.astig2, p.value2 = m.astig2Angle; break;
    case AST3: p.value = m.astig3, p.value2 = m.astig3Angle; break;
    case CTLT: p.value = CurrentTilt(), p.value2 = float(s.fCrystalTilt.x), p.value3 = float(s.fCrystalTilt.y); break;
    default: break;
  }
}

float TMicroscopeRefinement::Cost(TImage* experimental, TImage* deviation, TImage* image) {
  switch (comparisonType) {
    case kParameterFitXCF:
      return 1.0f - RealSpaceXCoeffCompareFromArea(experimental, image, &comparisonRect, RealImaginary);
    case kParameterFitChiSquare:
      return ComputeImageChiSquare(experimental, image, deviation, &comparisonRect, numParameters, RealImaginary);
    case kParameterFitFourierXCF: {
      TImage transformed(*image);
      transformed.ZeroMean(nullptr);
      transformed.FFT();
      mShiftX = mShiftY = 0;
      return 1.0f - FourierSpaceXCoeffCompare(experimental, &transformed, mShiftX, mShiftY);
    }
    default:
      return 0.0f;
  }
}

bool TMicroscopeRefinement::AcceptNewParameter(TImage* experimental, TImage* deviation, TImage* calculated,
                                               TImage* accepted) {
  TRefinementSimulation* s = mRefinementSimulation.get();
  if (!s || !experimental || !calculated) return false;
  const bool made = s->CalculateNewImage(calculated);
  if (gAbort) mStopRequested = true;
  // A failed or stopped calculation leaves an image that is not the
  // trial's: never scored.
  if (!made || mStopRequested) {
    currentEnergy = acceptedEnergy;
    return false;
  }
  std::unique_ptr<TImage> trial(ImageOnExperimentGrid(mExperimentalSampling, calculated, experimental));
  const float e = Cost(experimental, deviation, trial.get());
  currentEnergy = e;
  const double change = double(e) - double(acceptedEnergy);
  const bool accept = std::isfinite(e) && (change < 0.0 || std::exp(-change / currentTemperature) > RandomProbability());
  if (!accept) {
    currentEnergy = acceptedEnergy;
    return false;
  }
  if (accepted) *accepted = *trial;
  acceptedEnergy = e;
  mLastAcceptedEnergy = e;
  return true;
}

bool TMicroscopeRefinement::SaveRefinedParameters() {
  TRefinementSimulation* s = mRefinementSimulation.get();
  StructureDocumentDialogs* dialogs = GetStructureDocumentDialogs();
  if (!s || !dialogs) return false;
  const QString proposed = mOutputDirectory + "/Refined " + s->mName + ".at";
  const QString chosen = dialogs->ChooseSaveStructureFile("Save structure file as:", proposed);
  if (chosen.isEmpty()) return false;
  s->fStatus = 1;
  s->fSpecimen->mCrystalTilt.x = s->fCrystalTilt.x;
  s->fSpecimen->mCrystalTilt.y = s->fCrystalTilt.y;
  const QByteArray text = SimulationStructureText(*s, s->fCurrentThickness, s->fCurrentFocus, nullptr);
  return WriteStructureBytes(StructureTextFilePath(chosen), text);
}
