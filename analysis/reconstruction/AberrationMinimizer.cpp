#include "analysis/reconstruction/AberrationMinimizer.h"

#include <cmath>

#include "analysis/TIERecord.h"
#include "analysis/reconstruction/AberrationPhase.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TObjectSurface.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TSelection.h"
#include "core/linalg/Matrix.h"
#include "core/progress/EngineHooks.h"

namespace {

// The standard deviation of the modulus of a complex wave.
double modulusDeviation(const TImage& wave) {
  TImage modulus(wave, nullptr);
  modulus.Modulus();
  return modulus.GetArray()->Stdv();
}

// The selection of the window that shows the image, as whole pixels.
bool windowSelection(const TImage& image, TRect& rect) {
  TObjectWindow* window = image.GetWindow();
  if (!window || window->GetWindowType() != FourCharCode("iwnd") || !window->GetDisplayList()) return false;
  const TDisplayObjectList& list = *window->GetDisplayList();
  for (int i = 0; TObject* object = list.GetListObject(i); ++i) {
    if (auto* selection = dynamic_cast<TSelection*>(object)) {
      rect = TRect(selection->selectionRect);
      return true;
    }
  }
  return false;
}

} // namespace

TAberrationMinimizer::TAberrationMinimizer(const TImage* image, const TRect* region) {
  ResetAberrationTable(terms, false);
  ResetAberrationTable(savedTerms, false);
  searchedValues[0] = &terms[1][0].x;
  searchedValues[1] = &terms[1][1].x;
  searchedValues[2] = &terms[1][1].y;
  searchedValues[3] = &terms[0][2].x;
  searchedValues[4] = &terms[0][2].y;
  searchedValues[5] = &terms[0][3].x;
  searchedValues[6] = &terms[0][3].y;
  mRegion = new TImage(image, region);
  mRegion->ConvertingToComplex();
  mCurrentWave = new TImage(*mRegion, nullptr);
}

TAberrationMinimizer::~TAberrationMinimizer() {
  delete mCurrentWave;
  delete mRegion;
}

void TAberrationMinimizer::modifyAberrations() {
  const double u1 = ran1();
  const double u2 = ran1();
  int k = int(7.0 * u1);
  if (k > 6) k = 6;
  float& value = *searchedValues[k];
  value = float(double(value) + double(stepSizes[k]) * (2.0 * u2 - 1.0));
}

TImage* TAberrationMinimizer::correctedRegion() const {
  return CorrectedExitWave(*mRegion, terms, microscope.wavelength, true);
}

bool TAberrationMinimizer::acceptCurrentSolution(double sigma) {
  QString text = QString::asprintf("Current Sigma = %f; this Sigma = %f", currentSigma, sigma);
  bool accepted;
  if (currentSigma > sigma) {
    accepted = true;
    text += "\t deltaE: NEGATIVE \t ACCEPTED \n";
  } else {
    const double deltaE = (sigma - currentSigma) / currentSigma;
    lastIncrease = deltaE;
    const double p = std::exp(-deltaE / temperature);
    accepted = p > ran1();
    text += QString::asprintf(accepted ? "\t T = %f deltaE = %f: POSITIVE \t ACCEPTED \n"
                                       : "\t T = %f deltaE = %f: POSITIVE \t REJECTED \n",
                              temperature, deltaE);
  }
  Report(text.left(255));
  return accepted;
}

bool TAberrationMinimizer::acceptAberrations() {
  TImage* w = correctedRegion();
  const double sigma = modulusDeviation(*w);
  if (!acceptCurrentSolution(sigma)) {
    delete w;
    return false;
  }
  delete mCurrentWave;
  mCurrentWave = w;
  currentSigma = sigma;
  return true;
}

void TAberrationMinimizer::exec() {
  ResetAberrationTable(terms, false);
  currentSigma = 1.0;
  acceptedAtTemperature = 0;
  int quietRun = 0;
  int rejectionRun = 0;
  mIterations = 0;
  if (!gAbort) {
    for (int i = 1; temperature > minimumTemperature; ++i) {
      mIterations = i;
      Report(QString::asprintf(" Iteration # %d :", i));
      saveAberrations();
      modifyAberrations();
      previousSigma = currentSigma;
      bool converged = false;
      if (acceptAberrations()) {
        Report(QString::asprintf("Current Temperature = %f; Current Standard Deviation: %f\n", temperature, currentSigma));
        const bool small = std::fabs((currentSigma - previousSigma) / previousSigma) < 0.001;
        converged = small && quietRun >= 10;
        quietRun = small ? quietRun + 1 : 0;
        if (++acceptedAtTemperature >= acceptsPerTemperature) {
          acceptedAtTemperature = 0;
          temperature *= double(coolingFactor);
        }
        rejectionRun = 0;
      } else {
        resetAberrations();
        if (rejectionRun >= 4) {
          temperature *= double(coolingFactor);
          rejectionRun = 0;
        } else {
          ++rejectionRun;
        }
      }
      ProcessEngineEvents();
      if (converged || gAbort || i >= maximumIterations) break;
    }
  }
  printTerms();
}

void TAberrationMinimizer::printTerms() const {
  Matrix table(7, 7, RowMajor, true);
  for (int n = 0; n < 7; ++n)
    for (int m = 0; m < 7; ++m)
      table.setElement(n, m, DCmplx{double(terms[size_t(n)][size_t(m)].x), double(terms[size_t(n)][size_t(m)].y)});
  table.print();
}

void findAberrations(TImage* image, float voltage, float sampling) {
  if (!image || !image->GetArray()) return;
  TMicroscope microscope(gTIERecord.microscope);
  microscope.SetVoltage(voltage);
  TRect region(0, 0, image->Width(), image->Height());
  windowSelection(*image, region);
  if (image->mCalibrationUnit == kPixels) {
    image->mCalibrationX = image->mCalibrationY = sampling;
    image->mPhysicalWidth = sampling * float(image->Width());
    image->mPhysicalHeight = sampling * float(image->Height());
    image->mCalibrationUnit = kAngstrom;
    image->UpdateCalibrationUnitString();
  }
  TAberrationMinimizer minimizer(image, &region);
  minimizer.microscope = microscope;
  minimizer.exec();
}
