#include "analysis/refinement/ComparisonCommands.h"

#include "analysis/refinement/SimulationComparison.h"
#include "analysis/refinement/TMicroscopeRefinement.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"

#include <cmath>

TResultTable* gMatchingResultTable = nullptr;

namespace comparison_commands {

ComparisonCommandHooks& hooks() {
  static ComparisonCommandHooks installed;
  return installed;
}

bool ask(const QString& question) { return hooks().question && hooks().question(question); }

// The result image's name, the success values and the two-image column
// label of a method.
struct MethodTable {
  const char* name;
  float ideal, threshold;
  const char* label;
};
MethodTable TableOf(ComparisonMethod method) {
  switch (method) {
    case XcfRealSpace: return {"XCF", 1.0f, 0.9f, "XCF"};
    case XcfReciprocalSpace:
      return {gCalculateExactFTXCF ? "FTXCF" : "FTXCF-Amplitudes", 1.0f, 0.9f, "XCF"};
    case ChiSquare: return {"Chi-Square", 0.0f, 4.0f, "ChiSqaure"};
    case RMS: return {"RMSD", 0.0f, 0.1f, "RMSD"};
    case DifferenceImage: return {"Chi-Square", 0.0f, 4.0f, "ChiSqaure"};
    case FMAD: return {"FMAD", 0.0f, 0.1f, "FMAD"};
  }
  return {nullptr, 0.0f, 0.0f, nullptr};
}

bool KnownMethod() { return gComparisonMethod >= XcfRealSpace && gComparisonMethod <= FMAD; }

bool ShiftForm() { return gComparisonMethod == XcfReciprocalSpace && !gCalculateExactFTXCF && gEstimateImageShift; }

MatchingTableLayout BaseLayout() {
  MatchingTableLayout layout;
  layout.shiftForm = ShiftForm();
  if (KnownMethod()) {
    const MethodTable t = TableOf(gComparisonMethod);
    layout.successValues = true;
    layout.ideal = t.ideal;
    layout.threshold = t.threshold;
  }
  return layout;
}

TResultTable* Show(TImage* result, const MatchingTableLayout& layout) {
  if (KnownMethod()) result->SetName(MatchingResultName());
  if (!hooks().showTable) {
    delete result;
    return nullptr;
  }
  return hooks().showTable(result, layout);
}

// The experimental and standard-deviation images on the simulation's grid,
// as copies marked as being on it.
std::unique_ptr<TImage> GridCopy(const TImage& image, int width, int height, const char* failure) {
  auto copy = std::make_unique<TImage>(image);
  if ((copy->Width() != width || copy->Height() != height) && !copy->ReSize(width, height)) {
    PutMessage(failure);
    return nullptr;
  }
  copy->mSimulationSampling = true;
  return copy;
}

// What both simulation comparisons check before their dialog: an
// experimental image and a simulation with a specimen.
TSimulation* SimulationToCompare() {
  if (gExperimentalImage == nullptr || gExperimentalImage->GetArray() == nullptr) {
    PutMessage("You haven't loaded an experimental image");
    return nullptr;
  }
  if (gCurrentSimulation == nullptr || gCurrentSimulation->fSpecimen == nullptr) {
    PutMessage("There is no simulation to compare the experimental image with");
    return nullptr;
  }
  return gCurrentSimulation;
}

// After the dialog and the calculation: the experimental image may have
// gone with its window meanwhile, and the simulation may have no images.
bool StillComparable(TSimulation* simulation) {
  // The calculation lets the GUI run: the simulation's window may have gone.
  if (gCurrentSimulation != simulation) {
    PutMessage("The current simulation changed during the comparison, which stops");
    return false;
  }
  if (gExperimentalImage == nullptr || gExperimentalImage->GetArray() == nullptr) {
    PutMessage("You haven't loaded an experimental image");
    return false;
  }
  if (simulation->fNx < 1 || simulation->fNy < 1) {
    PutMessage("The simulation has no images to compare with");
    return false;
  }
  return true;
}

// The copies of both images the walks change; false after a message.
bool MakeCopies(TSimulation& simulation, bool exitWave, std::unique_ptr<TImage>& experiment,
                std::unique_ptr<TImage>& sigma) {
  int rows = simulation.fNy;
  if (!ExperimentMatchesSpecimen(simulation, *gExperimentalImage, exitWave, rows)) return false;
  experiment = GridCopy(*gExperimentalImage, simulation.fNx, rows, "Unable to scale the experimental image");
  if (!experiment) return false;
  // The scaled measures and the weighted residual read the statistics of
  // the image compared.
  if (!experiment->IsComplex()) {
    gMeanOfExperiment = float(experiment->GetArray()->Mean());
    gSigmaOfExperiment = float(experiment->GetArray()->Stdv());
  }
  if (gStandardDeviationImage != nullptr && gStandardDeviationImage->GetArray() != nullptr) {
    sigma = GridCopy(*gStandardDeviationImage, simulation.fNx, rows, "Unable to scale the standard deviation image");
    if (!sigma) return false;
  }
  return true;
}

// The exit-wave resolution settings as they were, on every way out.
struct ExitWaveResolutionKept {
  bool limited = gExitWFResolutionLimited;
  float resolution = gExitWFResolution;
  ~ExitWaveResolutionKept() {
    gExitWFResolutionLimited = limited;
    gExitWFResolution = resolution;
  }
};

void SendIfEnabled(TSimulation& simulation, unsigned long long code) {
  bool enabled = false, checked = false;
  if (!simulation.GetCommandStatus(code, &enabled, &checked) || !enabled) return;
  bool handled = false;
  simulation.DoCommand(code, &handled);
}

}  // namespace comparison_commands

namespace cc = comparison_commands;

ComparisonCommandHooks SetComparisonCommandHooks(ComparisonCommandHooks hooks) {
  ComparisonCommandHooks previous = cc::hooks();
  cc::hooks() = std::move(hooks);
  return previous;
}

bool SimulationComparisonAvailable() { return cc::hooks().imageComparisonDialog && cc::hooks().showTable; }

bool TwoImageComparisonAvailable() { return cc::hooks().twoImagesDialog && cc::hooks().showTable; }

QString MatchingResultName() {
  const char* name = cc::KnownMethod() ? cc::TableOf(gComparisonMethod).name : nullptr;
  return name ? QString::fromLatin1(name) : QString();
}

bool ExperimentMatchesSpecimen(TSimulation& simulation, const TImage& experiment, bool exitWave, int& rows) {
  TSpecimen& specimen = *simulation.fSpecimen;
  // The simulated images cover one projected cell.
  const float X = float(specimen.mA * specimen.mSinBeta), Y = float(specimen.mB * specimen.mSinAlpha);
  const float q = float(specimen.mSinGamma);
  const float gammaS = specimen.GetSpecimenGamma(), gammaE = experiment.mGamma;
  const float gammaOff = exitWave ? std::fabs(gammaS - gammaE) : std::fabs(180.0f - gammaS - gammaE);
  float Yq = Y;
  if (gammaOff > 0.01f) {
    rows = inear(float(rows) * q);
    Yq = Y * q;
  }
  float W = experiment.mPhysicalWidth, H = experiment.mPhysicalHeight;
  const int unit = experiment.mCalibrationUnit;
  if (!(X > 0.0f && Y > 0.0f && W > 0.0f && H > 0.0f)) return true;  // nothing to measure against
  if (unit == kAngstrom || unit == kNanometer) {
    if (unit == kNanometer) W *= 10.0f, H *= 10.0f;
    if (std::fabs(W - X) / X > 0.05f || std::fabs(H - Yq) / Yq > 0.05f)
      return cc::ask(QString::asprintf("Dimensions of image [%.1f,%.1f] differ by more than 5 percent from specimen "
                                       "dimensions [%.1f,%.1f]. Continue?",
                                       W, H, X, Yq));
    return true;
  }
  const float ratio = Y / X;
  if (std::fabs(H / W - ratio) / ratio > 0.05f)
    return cc::ask(QString::asprintf("Ratio of Dimensions of image [%.1f,%.1f] differ by more than 5 percent from "
                                     "ratio of specimen dimensions [%.1f,%.1f]. Continue?",
                                     W, H, X, Yq));
  return true;
}

MatchingTableLayout ImageMatchingLayout(TSimulation& simulation, bool exitWave) {
  MatchingTableLayout layout = cc::BaseLayout();
  if (exitWave) {
    layout.columnTexts.push_back({1, QString()});
  } else {
    for (int f = 0; f < std::max(1, int(simulation.fNumFocus)); ++f)
      layout.defocusLabels.push_back(simulation.fFocusStart + float(f) * simulation.fFocusStep);
  }
  for (int t = 0; t < std::max(1, int(simulation.fNumThickness)); ++t)
    layout.thicknessLabels.push_back(simulation.fThicknessStart + float(t) * simulation.fThicknessStep);
  return layout;
}

MatchingTableLayout TwoImagesMatchingLayout() {
  MatchingTableLayout layout = cc::BaseLayout();
  if (cc::KnownMethod()) layout.columnTexts.push_back({1, QString::fromLatin1(cc::TableOf(gComparisonMethod).label)});
  layout.rowTexts.push_back({1, QString()});
  return layout;
}

TResultTable* ShowImageMatchingResult(TImage* result, bool exitWave, TSimulation& simulation) {
  return cc::Show(result, ImageMatchingLayout(simulation, exitWave));
}

TResultTable* Show2ImagesMatchingResult(TImage* result) { return cc::Show(result, TwoImagesMatchingLayout()); }

bool CompareWithSimulation() {
  TSimulation* simulation = cc::SimulationToCompare();
  if (simulation == nullptr || !cc::hooks().imageComparisonDialog) return false;
  if (!cc::hooks().imageComparisonDialog(ExitWaveMode::ComplexExitWave)) return false;
  bool handled = false;
  simulation->DoCommand(MessageId("calc"), &handled);
  if (!cc::StillComparable(simulation)) return false;
  std::unique_ptr<TImage> experiment, sigma;
  if (!cc::MakeCopies(*simulation, false, experiment, sigma)) return false;
  TImage* result = CompareImageWithSavedImages(*simulation, experiment.get(), sigma.get());
  if (result == nullptr) return false;
  ShowImageMatchingResult(result, false, *simulation);
  return true;
}

bool CompareExitWaveWithSimulation(ExitWaveMode mode) {
  const cc::ExitWaveResolutionKept kept;
  TSimulation* simulation = cc::SimulationToCompare();
  if (simulation == nullptr || !cc::hooks().imageComparisonDialog) return false;
  if (!cc::hooks().imageComparisonDialog(ExitWaveMode::ComplexExitWave)) return false;
  cc::SendIfEnabled(*simulation, MessageId("clpp"));
  cc::SendIfEnabled(*simulation, MessageId("clxw"));
  if (!cc::StillComparable(simulation)) return false;
  std::unique_ptr<TImage> experiment, sigma;
  if (!cc::MakeCopies(*simulation, true, experiment, sigma)) return false;
  TImage* result = CompareExitWaveWithCalculation(*simulation, experiment.get(), sigma.get(), mode);
  if (result == nullptr) return false;
  gMatchingResultTable = ShowImageMatchingResult(result, true, *simulation);
  return true;
}

bool CompareTwoImages() {
  if (!cc::hooks().twoImagesDialog) return false;
  std::unique_ptr<TImage> first, second;
  if (!cc::hooks().twoImagesDialog(first, second) || !first || !second) return false;
  FRect area = gComparisonRect;
  TImage* result = CompareImageWithImage(first.get(), second.get(), &area, gComparisonMethod, nullptr);
  if (result == nullptr) return false;
  Show2ImagesMatchingResult(result);
  return true;
}
