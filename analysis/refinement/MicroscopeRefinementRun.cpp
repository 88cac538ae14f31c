// The microscope-parameter refinement run: the settings, the checks of the
// experimental image, the start values, the annealing of one random
// parameter per trial with its log file and movie, and the end with its
// final image.

#include "analysis/refinement/MicroscopeRefinementRun.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

#include <cmath>
#include <new>
#include <utility>

#include "analysis/ImageMatching.h"
#include "analysis/refinement/ExperimentalImage.h"
#include "analysis/refinement/RefinementRun.h"
#include "analysis/refinement/RunMovie.h"
#include "analysis/refinement/TMicroscopeRefinement.h"
#include "analysis/refinement/TRefinementSimulation.h"
#include "analysis/refinement/TrialImage.h"
#include "core/drawing/CurrentTool.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/Random.h"
#include "crystal/StructureFileUtilities.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/microscope/TMicroscope.h"
#include "core/progress/RunningCalculations.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"

extern TImage* gExperimentalImage;
extern TImage* gStandardDeviationImage;

namespace {

ParameterRefinementProgressMaker& InstalledMaker() {
  static ParameterRefinementProgressMaker maker;
  return maker;
}
ParameterRefinementSettingsDialog& InstalledDialog() {
  static ParameterRefinementSettingsDialog dialog;
  return dialog;
}
int gParameterRunsGoingOn = 0;

}  // namespace

ParameterRefinementProgressMaker SetParameterRefinementProgressMaker(ParameterRefinementProgressMaker maker) {
  return std::exchange(InstalledMaker(), std::move(maker));
}
ParameterRefinementSettingsDialog SetParameterRefinementSettingsDialog(ParameterRefinementSettingsDialog dialog) {
  return std::exchange(InstalledDialog(), std::move(dialog));
}
bool ParameterRefinementWindowsInstalled() { return InstalledMaker() && InstalledDialog(); }
bool ParameterRefinementRunning() { return gParameterRunsGoingOn > 0; }

namespace {

QString ParameterText(const char* format, double value) { return QString::asprintf(format, value); }

class ParameterRun {
public:
  explicit ParameterRun(TMicroscopeRefinement& r) : r(r), s(*r.mRefinementSimulation) {}
  bool execute();

private:
  bool checks();
  bool copyExperiment();
  void applyStartValues();
  bool firstImage();
  void openWindowLogAndMovie();
  void anneal();
  void trial(int& acceptedAtTemperature, bool& leaveTemperature);
  void stopAfterChange(bool waveChanged);
  void finish();
  // Texts of the window: every value from the model (astigmatism formats
  // before the run differ), or one changed entry from its values.
  void showModel(bool beforeRun);
  void showEntry(const FittingParameter& p);
  void showCost();
  void release();

  TMicroscopeRefinement& r;
  TRefinementSimulation& s;
  std::shared_ptr<TImage> experimental, shown;
  std::unique_ptr<TImage> deviation, simulated, target, finalImage;
  ProgressWindowLink<ParameterRefinementProgress> window;
  QFile log;
  RunMovie movie;
  QElapsedTimer displayClock, movieClock;
  float startCost = NAN;  // of the start's image
  bool keptExact = true, keptEstimate = false;
  bool stopped = false;
  int trialsPerTemperature = 0, acceptancesPerTemperature = 0;
  int pointsPosted = 0, acceptedInRun = 0;
};

bool ParameterRun::execute() {
  r.mSpecimen = s.fSpecimen;
  r.mMicroscope = s.fMicroscope;
  if (InstalledDialog()) {
    const bool accepted = InstalledDialog()(r);
    SetCurrentTool(0);
    if (!accepted) return false;
  }
  if (!checks() || !copyExperiment()) return false;
  applyStartValues();
  if (!firstImage()) return false;
  openWindowLogAndMovie();
  anneal();
  finish();
  return true;
}

// ---- checks and set-up ----

bool ParameterRun::checks() {
  if (r.numParameters < 1) {
    PutMessage("No fitting parameters have been specified");
    return false;
  }
  // Schedules that never end are refused before anything is made.
  if (!ExperimentalImageReadyForRefinement() || !AnnealingScheduleEnds(r.deltaTemperature, r.numAttemptsPerTemp))
    return false;
  if (!r.mSpecimen || !r.mMicroscope) {
    PutMessage("The refinement has no simulation to refine");
    return false;
  }
  return true;
}

bool ParameterRun::copyExperiment() {
  experimental = std::make_shared<TImage>(*gExperimentalImage);
  if (HasStandardDeviationImage()) deviation = std::make_unique<TImage>(*gStandardDeviationImage);
  CalibrateInAngstrom(*experimental);
  r.mExperimentalSampling = experimental->mCalibrationX;
  r.mExperimentalImage = experimental.get();
  r.mDeviationImage = deviation.get();
  const double a = r.mSpecimen->mA, b = r.mSpecimen->mB;
  const double w = experimental->mPhysicalWidth, h = experimental->mPhysicalHeight;
  if (!(std::fabs(w - a) < 0.5) || !(std::fabs(h - b) < 0.5)) {
    PutMessage(QString::asprintf(
        "The dimensions do not match. Simulated Image: %.1fx%.1f A, Experimental Image: %.1fx%.1f A", a, b, w, h));
    release();
    return false;
  }
  return true;
}

void ParameterRun::applyStartValues() {
  TMicroscope& m = *r.mMicroscope;
  // A focal series is imaged at its mean focus (the image is formed at the
  // refinement simulation's focus, so both hold it).
  if (m.focusStep != 0.0f) {
    m.focus = s.fCurrentFocus = 0.5f * (m.focus + m.focusEnd);
    m.focusStep = 0.0f;
  }
  for (int i = 0; i < r.numParameters; ++i) {
    const FittingParameter& p = r.parameters[i];
    switch (p.code) {
      case ASTI: m.astig2 = p.startValue, m.astig2Angle = p.startValue2; break;
      case AST3: m.astig3 = p.startValue, m.astig3Angle = p.startValue2; break;
      case CS: m.cs = p.startValue * 1.0e7f; break;
      case DEL: m.delta = p.startValue; break;
      case DIV: m.divergence = p.startValue * 0.001f; break;
      case DEFO: m.focus = s.fCurrentFocus = p.startValue; break;
      case THIC: s.SetImageThickness(p.startValue); break;
      case CTLT: {
        float h = 0.0f, k = 0.0f;
        CalculateTiltPosition(p.startValue, p.startValue2, m.wavelength, r.mSpecimen, &h, &k);
        s.fCrystalTilt.x = r.mSpecimen->mCrystalTilt.x = h;
        s.fCrystalTilt.y = r.mSpecimen->mCrystalTilt.y = k;
        s.MarkPropagatorStale();
        break;
      }
      default: break;
    }
    r.ReloadParameter(i);
  }
}

bool ParameterRun::firstImage() {
  const double a = r.mSpecimen->mA, b = r.mSpecimen->mB;
  simulated = std::make_unique<TImage>(s.fNx, s.fNy, nullptr, r.mSpecimen->GetSpecimenGamma(), FloatData);
  simulated->mPhysicalWidth = float(a), simulated->mPhysicalHeight = float(b);
  simulated->mCalibrationX = float(a / s.fNx), simulated->mCalibrationY = float(b / s.fNy);
  simulated->mCalibrationUnit = kAngstrom;
  simulated->UpdateCalibrationUnitString();
  trialsPerTemperature = 2 * r.numParameters * r.numAttemptsPerTemp;
  acceptancesPerTemperature = 2 * r.numParameters * r.numSuccessfulAttempts;
  r.currentEnergy = r.agreementLimit + 100.0f;
  r.acceptedEnergy = 1.0e7f;
  r.mLastAcceptedEnergy = 1.0e7;

  const char* failure = nullptr;
  if (!s.CalculateInitialPotential())
    failure = "Error calculating initial projected potential";
  else if (!s.CalculateInitialExitWaveFunction() || !s.CalculateNewImage(simulated.get()))
    failure = "Error calculating the initial image";
  if (failure) {
    PutMessage(failure);
    release();
    TakeBackTheStopOfTheWork();
    return false;
  }
  r.mStartTimeText = QDateTime::currentDateTime().toString("dd_MM_yyyy__hh_mm");
  keptExact = gCalculateExactFTXCF, keptEstimate = gEstimateImageShift;
  gCalculateExactFTXCF = false, gEstimateImageShift = true;
  if (r.comparisonType == kParameterFitFourierXCF) {
    target = std::make_unique<TImage>(*experimental);
    target->ZeroMean(nullptr);
    target->FFT();
  }
  shown = std::shared_ptr<TImage>(ImageOnExperimentGrid(r.mExperimentalSampling, simulated.get(), experimental.get()));
  // The start is scored as every trial, and the first trial judged against
  // it: a refinement started at the truth is not sent away from it.
  startCost = r.Cost(target ? target.get() : experimental.get(), deviation.get(), shown.get());
  if (std::isfinite(startCost)) r.currentEnergy = r.acceptedEnergy = startCost;
  finalImage = std::make_unique<TImage>(*shown);
  finalImage->SetName("Final");
  return true;
}

void ParameterRun::openWindowLogAndMovie() {
  const QString name = r.mRefinementSimulation->mName;
  if (std::shared_ptr<TMicroscopeRefinement> holder = r.weak_from_this().lock(); holder && InstalledMaker())
    window.attach(InstalledMaker()(holder));
  if (ParameterRefinementProgress* w = window.get()) {
    w->setRunning();
    w->setWindowTitle("Parameter Refinement - " + name);
  }
  if (r.mWriteLog) {
    const QString path = r.mOutputDirectory + "/" + QString("%1_%2.log").arg(name, r.mStartTimeText);
    if (ParameterRefinementProgress* w = window.get()) w->setLogFileName(path);
    if (!OpenRefinementLog(log, path, "SuccessIndex\t#Successful Tries\tChi-Square\n"))
      if (ParameterRefinementProgress* w = window.get()) w->setLogFileName("Could not be created");
  }
  showModel(true);
  if (ParameterRefinementProgress* w = window.get()) {
    w->setExperimentalImage(experimental);
    w->setCalculatedImage(shown);
    w->updateCalculatedImage();
  }
  if (r.mRecordMovie) {
    const QString path = r.mOutputDirectory + "/" + QString("%1_%2.mpg").arg(name, r.mStartTimeText);
    if (ParameterRefinementProgress* w = window.get()) w->setMovieFileName(path);
    if (movie.open(path))
      if (ParameterRefinementProgress* w = window.get()) movie.addFrame(w->grabFrame());
  }
  displayClock.start();
  movieClock.start();
  // A start that meets the agreement limit is not refined.
  r.mLastAcceptedEnergy = std::isfinite(startCost) ? double(startCost) : 1.0e5;
  r.mStopRequested = false;
  InitializeRandomNumberGenerator();
  r.currentTemperature = r.startTemperature;
}

// ---- annealing ----

void ParameterRun::anneal() {
  while (!stopped && r.mLastAcceptedEnergy > r.agreementLimit && r.currentTemperature > r.endTemperature) {
    Report(QString::asprintf("Temperature = %.5f\n", double(r.currentTemperature)));
    r.numAttemptsAtTemperature = 0;
    int accepted = 0;
    bool leave = false;
    while (!stopped && !leave && r.mLastAcceptedEnergy > r.agreementLimit &&
           r.numAttemptsAtTemperature < trialsPerTemperature)
      trial(accepted, leave);
    r.currentTemperature *= r.deltaTemperature;
  }
}

void ParameterRun::trial(int& acceptedAtTemperature, bool& leaveTemperature) {
  ProcessEngineEvents();
  if (ParameterRefinementProgress* w = window.get())
    w->postTemperature(QString::asprintf("T=%.5f ", double(r.currentTemperature)));
  if (r.mStopRequested || gAbort) {
    stopped = true;
    return;
  }
  s.SaveParameters();
  int32_t index = -1;
  r.ModifyParameter(&index);
  r.mLastParameterIndex = index;
  bool waveChanged = false;
  if (index >= 0) {
    const uint32_t code = r.parameters[index].code;
    if (code == CTLT) s.MarkPropagatorStale();
    if (code == CTLT || code == THIC) {
      waveChanged = true;
      if (!s.CalculateNewExitWaveFunction() && (gAbort || r.mStopRequested)) {
        stopAfterChange(waveChanged);
        return;
      }
    }
    if (r.mStopRequested) {
      stopAfterChange(waveChanged);
      return;
    }
    if (r.AcceptNewParameter(target ? target.get() : experimental.get(), deviation.get(), simulated.get(),
                             shown.get())) {
      *finalImage = *shown;
      ++acceptedInRun;
      if (displayClock.elapsed() > 100 || pointsPosted < 2) {
        if (ParameterRefinementProgress* w = window.get()) {
          showEntry(r.parameters[index]);
          shown->Update(true);
          w->updateCalculatedImage();
          showCost();
          w->postChiSquare(++pointsPosted, r.currentEnergy);
          if (movieClock.elapsed() > qint64(r.mMovieFrameInterval) * 1000) {
            if (movie.recording()) movie.addFrame(w->grabFrame());
            movieClock.restart();
          }
        }
        displayClock.restart();
      }
      if (log.isOpen())
        log.write(QString::asprintf("%d\t%d\t%f\n", acceptedInRun, acceptedAtTemperature + 1, double(r.currentEnergy))
                      .toLatin1());
      if (waveChanged) s.SaveWavefunction();
      if (acceptedAtTemperature >= acceptancesPerTemperature) leaveTemperature = true;
      ++acceptedAtTemperature;
    } else {
      s.RestoreParameters();
      if (waveChanged) s.RestoreExitWavefunction();
      r.ReloadParameter(index);
    }
  }
  ++r.numAttemptsAtTemperature;
  if (r.mStopRequested || gAbort) stopped = true;
}

void ParameterRun::stopAfterChange(bool waveChanged) {
  s.RestoreParameters();
  if (waveChanged) s.RestoreExitWavefunction();
  if (r.mLastParameterIndex >= 0) r.ReloadParameter(r.mLastParameterIndex);
  stopped = true;
}

// ---- the window's texts ----

void ParameterRun::showModel(bool beforeRun) {
  ParameterRefinementProgress* w = window.get();
  if (!w) return;
  const TMicroscope& m = *r.mMicroscope;
  w->setThickness(ParameterText("%.2f", s.fCurrentThickness));
  w->setFocus(ParameterText("%.2f", s.fCurrentFocus));
  w->setCs(ParameterText("%.2f", m.cs * 1.0e-7));
  w->setDivergence(ParameterText("%.2f", m.divergence * 1000.0));
  w->setSpreadOfFocus(ParameterText("%.2f", m.delta));
  w->setCrystalTilt(ParameterText("%.2f", r.CurrentTilt()));
  const double h = s.fCrystalTilt.x, k = s.fCrystalTilt.y;
  w->setLaueHK(QString::asprintf("%.2f,%.2f,0", h, k));
  const TVector hkl = r.mSpecimen->mLatticeTransform * TVector{h, k, 0.0, 0.0};
  w->setLaueHKL(QString::asprintf("%.2f,%.2f,%.2f", hkl.x, hkl.y, hkl.z));
  w->setTwoFoldAstigmatismMagnitude(ParameterText(beforeRun ? "%.0f" : "%.2f", m.astig2));
  w->setTwoFoldAstigmatismAngle(ParameterText(beforeRun ? "%.1f" : "%.2f", m.astig2Angle));
  w->setThreeFoldAstigmatismMagnitude(ParameterText("%.0f", m.astig3));
  w->setThreeFoldAstigmatismAngle(ParameterText(beforeRun ? "%.1f" : "%.2f", m.astig3Angle));
}

void ParameterRun::showEntry(const FittingParameter& p) {
  ParameterRefinementProgress* w = window.get();
  if (!w) return;
  switch (p.code) {
    case THIC: w->setThickness(ParameterText("%.2f", p.value)); break;
    case DEFO: w->setFocus(ParameterText("%.2f", p.value)); break;
    case CS: w->setCs(ParameterText("%.2f", p.value)); break;
    case DIV: w->setDivergence(ParameterText("%.2f", p.value)); break;
    case DEL: w->setSpreadOfFocus(ParameterText("%.2f", p.value)); break;
    case ASTI:
      w->setTwoFoldAstigmatismMagnitude(ParameterText("%.2f", p.value));
      w->setTwoFoldAstigmatismAngle(ParameterText("%.2f", p.value2));
      break;
    case AST3:
      w->setThreeFoldAstigmatismMagnitude(ParameterText("%.2f", p.value));
      w->setThreeFoldAstigmatismAngle(ParameterText("%.2f", p.value2));
      break;
    case CTLT: {
      w->setCrystalTilt(ParameterText("%.2f", p.value));
      w->setLaueHK(QString::asprintf("%.2f,%.2f,0", double(p.value2), double(p.value3)));
      const TVector hkl = r.mSpecimen->mLatticeTransform * TVector{p.value2, p.value3, 0.0, 0.0};
      w->setLaueHKL(QString::asprintf("%.2f,%.2f,%.2f", hkl.x, hkl.y, hkl.z));
      break;
    }
    default: break;
  }
}

void ParameterRun::showCost() {
  ParameterRefinementProgress* w = window.get();
  if (!w) return;
  if (r.comparisonType == kParameterFitFourierXCF)
    w->setEnergy(QString::asprintf("%.4f, Shift: (%d,%d)", double(r.currentEnergy), r.mShiftX, r.mShiftY));
  else
    w->setEnergy(QString::asprintf("%.4f", double(r.currentEnergy)));
}

// ---- the end ----

void ParameterRun::finish() {
  if (log.isOpen()) log.close();
  gCalculateExactFTXCF = keptExact, gEstimateImageShift = keptEstimate;
  target.reset();
  const bool wasStopped = stopped || r.mStopRequested || gAbort;
  *shown = *finalImage;
  shown->Update(true);
  if (ParameterRefinementProgress* w = window.get()) {
    showModel(false);
    w->updateCalculatedImage();
    if (!wasStopped) w->setStopped();
    showCost();
    if (movie.recording()) movie.addFrame(w->grabFrame());
  }
  movie.close();
  WriteStatus(QString::asprintf(wasStopped ? "Aborted E=%f" : "Finished E=%f", double(r.currentEnergy))
                  .toLatin1()
                  .constData());
  if (finalImage->Width() != experimental->Width() || finalImage->Height() != experimental->Height())
    finalImage->ReSize(experimental->Width(), experimental->Height());
  finalImage->SetName(wasStopped ? "Last Accepted Image for Refinement" : "Final Image at the end of Refinement");
  finalImage->mGamma = experimental->mGamma;
  r.mFinalImage = std::shared_ptr<TImage>(finalImage.release());
  if (HasImageWindowMaker(kDisplayRaster)) {
    // A copy has no name of its own: the window is titled as the image it shows.
    auto* copy = new TImage(*r.mFinalImage);
    copy->SetName(r.mFinalImage->GetName());
    copy->Display(nullptr, nullptr);
  }
  TakeBackTheStopOfTheWork();
  r.mExperimentalImage = nullptr;
  r.mDeviationImage = nullptr;
  simulated.reset();
  deviation.reset();
  if (ParameterRefinementProgress* w = window.get()) w->runEnded();
}

void ParameterRun::release() {
  r.mExperimentalImage = nullptr;
  r.mDeviationImage = nullptr;
  experimental.reset();
  deviation.reset();
  simulated.reset();
}

class ParameterRunCounter {
public:
  ParameterRunCounter() { ++gParameterRunsGoingOn; }
  ~ParameterRunCounter() { --gParameterRunsGoingOn; }
  ParameterRunCounter(const ParameterRunCounter&) = delete;
  ParameterRunCounter& operator=(const ParameterRunCounter&) = delete;
};

}  // namespace

bool TMicroscopeRefinement::execute() {
  if (!mRefinementSimulation) return false;
  const std::shared_ptr<TMicroscopeRefinement> keep = weak_from_this().lock();
  // The run hands out events: it is a work, and none starts beside another.
  const WorkScope work(QStringLiteral("the parameter refinement"), QStringLiteral("Refine Parameters"));
  if (work.Refused()) return false;
  const ParameterRunCounter running;
  ParameterRun run(*this);
  return run.execute();
}

bool CompareAndRefineParameters() {
  if (ParameterRefinementRunning() || StructureRefinementRunning()) return false;
  TSimulation* simulation = CurrentRefinementSimulation();
  if (!simulation) return false;
  std::shared_ptr<TMicroscopeRefinement> refinement;
  try {
    refinement = std::make_shared<TMicroscopeRefinement>(simulation);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return refinement->execute();
}
