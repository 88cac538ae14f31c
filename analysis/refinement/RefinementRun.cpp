// The structure refinement run: the checks of the experimental image, the
// first simulation and energy, the cycles of temperature stages whose loops
// sweep over the groups one trial each, the minimisations between cycles,
// the progress window, log file and movie, and the end with its final image.

#include "analysis/refinement/RefinementRun.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <numeric>
#include <utility>

#include "analysis/ImageMatching.h"
#include "analysis/refinement/ExperimentalImage.h"
#include "analysis/refinement/RunMovie.h"
#include "analysis/refinement/TRefinementSimulation.h"
#include "analysis/refinement/TrialImage.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/Random.h"
#include "display/movie/TMovieRecorder.h"
#include "image/ElectronDose.h"
#include "image/TImage.h"
#include "core/progress/RunningCalculations.h"
#include "core/progress/EngineHooks.h"
#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"

// ---- the hooks ----

namespace {

// One installed hook of each kind (the kinds are distinct types).
template <class Hook>
Hook& Installed() {
  static Hook hook;
  return hook;
}

int gRunsGoingOn = 0;

template <class Hook>
Hook Install(Hook hook) {
  return std::exchange(Installed<Hook>(), std::move(hook));
}

}  // namespace

StructureRefinementProgressMaker SetStructureRefinementProgressMaker(StructureRefinementProgressMaker maker) {
  return Install(std::move(maker));
}
StructureRefinementSettingsDialog SetStructureRefinementSettingsDialog(StructureRefinementSettingsDialog dialog) {
  return Install(std::move(dialog));
}
bool StructureRefinementWindowsInstalled() {
  return bool(Installed<StructureRefinementSettingsDialog>()) && bool(Installed<StructureRefinementProgressMaker>());
}
RefinementForceConstantPrompt SetRefinementForceConstantPrompt(RefinementForceConstantPrompt prompt) {
  return Install(std::move(prompt));
}
RefinementSimulationFinder SetRefinementSimulationFinder(RefinementSimulationFinder finder) {
  return Install(std::move(finder));
}

bool StructureRefinementRunning() { return gRunsGoingOn > 0; }

void RollingEnergyWindow::push(double energy) {
  mEnergies.push_front(energy);
  if (size() > kSize) mEnergies.pop_back();
}

double RollingEnergyWindow::mean() const {
  if (mEnergies.empty()) return 0.0;
  return std::accumulate(mEnergies.begin(), mEnergies.end(), 0.0) / double(mEnergies.size());
}

double RollingEnergyWindow::fittedNewest() const {
  // For i = 0 .. 14: the sum of (i - 7)^2 is 280 and the sum of i is 105.
  double sum = 0.0, moment = 0.0;
  for (int i = 0; i < size(); ++i) {
    sum += mEnergies[size_t(i)];
    moment += (i - 7) * mEnergies[size_t(i)];
  }
  const double q = moment / 280.0;
  return (sum - 105.0 * q) / 15.0;
}

namespace {

// ---- report texts ----

const QString kShortRule = "// " + QString(125, '-') + "\n";
const QString kLongRule = "// " + QString(135, '-') + "\n";

void Say(const QString& text) { Report(text); }
void SayRuled(const QString& newlines, const QString& rule, const QString& text) {
  Report(newlines + rule + text + rule);
}

class RunCounter {
public:
  RunCounter() { ++gRunsGoingOn; }
  ~RunCounter() { --gRunsGoingOn; }
  RunCounter(const RunCounter&) = delete;
  RunCounter& operator=(const RunCounter&) = delete;
};

std::shared_ptr<TImage> SharedImage(TImage* image) { return std::shared_ptr<TImage>(image); }

// ---- one run ----

class RefinementRun {
public:
  RefinementRun(TStructureRefinement& r, bool askSettings, bool showProgress)
      : r(r), p(r.mRelaxationParams), askSettings(askSettings), showProgress(showProgress) {}
  bool execute();

private:
  // Preparation and the first image.
  bool checkImages();
  bool firstImage();
  void openWindowLogAndMovie();
  // The cycles.
  void cycles();
  enum class StageEnd { Next, EndStages };
  StageEnd stage();
  void trial(int group);
  void trendTest(bool increased);
  void trendCounters(double change, bool increased);
  bool endOfCycle(int k);  // true: another cycle
  // Minimisations and the display.
  void minimiseBetweenCycles(bool startingOver);
  void rollingAverageMinimisation();
  void requestedMinimisation();
  void constraintEnergiesAfterMinimisation();
  void imageAfterMinimisation();
  // The window brought up to date; refresh adds the next graph point.
  void refresh();
  void show(int point, double energy, double bond, double valence);
  void refreshAtAcceptance();
  void finish();

  void endOfStage(double changeT, int acceptedT, bool& endStages);
  bool stopped() const { return r.mStopRequested; }
  bool belowCutoff() const { return r.mMatchingEnergy < cutoff; }
  bool bothMinimisationFlags() const { return r.mIncludeBondDistances && r.mRunMolecularEnergyMinimization; }
  QString totalEnergyText() const;
  void releaseImages();

  TStructureRefinement& r;
  RelaxationParamRecord& p;
  const bool askSettings;
  bool showProgress;

  QString outputDirectory, runName;
  std::shared_ptr<TImage> experimental, working;
  std::unique_ptr<TImage> calculated, finalImage;
  ProgressWindowLink<StructureRefinementProgress> window;
  QFile log;
  bool logOpen = false;
  RunMovie movie;

  RollingEnergyWindow rolling;
  double cutoff = 0.0;
  double requestedForce = 0.0, automaticForce = 0.0;
  int acceptedLimit = 0;
  int trialsInCycle = 0, acceptedAtTemperature = 0, acceptedInSweep = 0;
  int loopsInRun = 0, refreshes = 0, logLines = 0, minimisations = 0;
  int increases = 0, noChanges = 0;
  bool finished = false;
  double lastStageChange = 0.0;
  int lastStageAccepted = 0;
  TRect localRect{};
  QElapsedTimer runClock, displayClock, movieClock;
};

bool RefinementRun::execute() {
  // Where the results go, the settings, and the settings published.
  TRefinementSimulation* simulation = r.mRefinementSimulation.get();
  if (simulation) {
    outputDirectory = QFileInfo(simulation->fPath).absolutePath();
    runName = simulation->mName;
    r.mOutputDirectory = outputDirectory;
  }
  r.mStopRequested = false;
  const StructureRefinementSettingsDialog& dialog = Installed<StructureRefinementSettingsDialog>();
  if (askSettings && dialog && !dialog(r)) return false;
  // The bond-valence energy reads the specimen's entries: they are the
  // refinement's from here on.
  if (r.mSpecimen) r.mSpecimen->mBondStrengths.assign(r.mBondStrengthList.begin(), r.mBondStrengthList.end());
  gRelaxationParamRecord = r.mRelaxationParams;
  if (gStructureRefinement != &r) {
    delete gStructureRefinement;
    gStructureRefinement = new TStructureRefinement(r);
  }

  if (!checkImages()) return false;
  if (!simulation || !r.mSpecimen) {
    PutMessage("The refinement has no structure to refine");
    releaseImages();
    return false;
  }
  if (!firstImage()) return false;
  openWindowLogAndMovie();
  cycles();
  finish();
  return true;
}

// ---- preparation: the experimental image and the schedule ----

bool RefinementRun::checkImages() {
  // Schedules that never end are refused before anything is made.
  if (!ExperimentalImageReadyForRefinement() || !AnnealingScheduleEnds(p.deltaTemperature, p.numAttemptsPerTemp))
    return false;
  if (r.mSparseImage && !(r.electronCount >= 0.0 && r.electronCount <= double(INT_MAX))) {
    PutMessage(QString::asprintf("The electron count %g of the sparse image is beyond %d", r.electronCount, INT_MAX));
    return false;
  }

  const int type = p.imageComparisonType;
  experimental = std::make_shared<TImage>(*gExperimentalImage);
  if (type == kCompareExitWaveAmplitude && experimental->IsComplex()) experimental->Modulus();
  if (type == kCompareExitWavePhase && experimental->IsComplex()) experimental->Phase(0);
  if (type == kCompareComplexExitWave && !experimental->IsComplex()) {
    PutMessage("For your Image Comparison Setting, the Exit Wave must be Complex");
    releaseImages();
    return false;
  }
  r.mStandardDeviationImage.reset();
  if (HasStandardDeviationImage()) {
    auto* deviation = new TImage(*gStandardDeviationImage);
    r.mStandardDeviationImage = RefinementOwned<TImage>(deviation, [](TImage* i) { delete i; });
    const char* refusal = nullptr;
    if (deviation->Width() != experimental->Width() || deviation->Height() != experimental->Height())
      refusal = "The Standard Deviotion Image has different dimensions of that of the Experimental Image";
    else if (type == kCompareComplexExitWave && !deviation->IsComplex())
      refusal = "For your Image Comparison Setting, the Standard Deviation Wave must be Complex";
    if (refusal) {
      PutMessage(refusal);
      releaseImages();
      return false;
    }
    if (type == kCompareExitWavePhase && deviation->IsComplex()) deviation->Phase(0);
    if (type == kCompareExitWaveAmplitude && deviation->IsComplex()) deviation->Modulus();
  }
  CalibrateInAngstrom(*experimental);
  r.mImageSampling = experimental->mCalibrationX;
  r.mExperimentalImage = experimental.get();

  if (r.mSpecimen) {
    const double a = r.mSpecimen->mA, b = r.mSpecimen->mB;
    const double w = experimental->mPhysicalWidth, h = experimental->mPhysicalHeight;
    if (!(std::fabs(a - w) < 0.5) || !(std::fabs(b - h) < 0.5)) {
      PutMessage(
          QString::asprintf("The dimensions do not match. Simulated Image: %.1fx%.1f A, Experimental Image: "
                            "%.1fx%.1f A",
                            a, b, w, h));
      releaseImages();
      return false;
    }
  }
  return true;
}

void RefinementRun::releaseImages() {
  r.mExperimentalImage = nullptr;
  r.mStandardDeviationImage.reset();
  experimental.reset();
  working.reset();
  calculated.reset();
}

// ---- the first image and energy ----

bool RefinementRun::firstImage() {
  TRefinementSimulation& s = *r.mRefinementSimulation;
  const double a = r.mSpecimen->mA, b = r.mSpecimen->mB;
  calculated = std::make_unique<TImage>(s.fNx, s.fNy, nullptr, r.mSpecimen->GetSpecimenGamma(), FloatData);
  calculated->mPhysicalWidth = float(a), calculated->mPhysicalHeight = float(b);
  calculated->mCalibrationX = float(a / s.fNx), calculated->mCalibrationY = float(b / s.fNy);
  calculated->mCalibrationUnit = kAngstrom;
  calculated->UpdateCalibrationUnitString();
  r.mTimeStamp = QDateTime::currentDateTime().toString("dd_MM_yyyy__hh_mm");

  const char* failure = nullptr;
  if (!s.CalculateInitialPotential()) {
    failure = "Error calculating the initial potential";
  } else {
    switch (p.imageComparisonType) {
      case kCompareImage:
        if (!s.CalculateInitialExitWaveFunction())
          failure = "Error calculating the initial Exit Wave";
        else if (!s.CalculateNewImage(calculated.get()))
          failure = "Error calculating the initial Image";
        break;
      case kCompareExitWaveAmplitude:
      case kCompareExitWavePhase:
      case kCompareComplexExitWave: {
        const ExitWaveMode mode = p.imageComparisonType == kCompareExitWaveAmplitude ? ExitWaveMode::Amplitude
                                  : p.imageComparisonType == kCompareExitWavePhase   ? ExitWaveMode::Phase
                                                                                     : ExitWaveMode::ComplexExitWave;
        if (!s.CalculateNewExitWaveFunction(calculated.get(), mode))
          failure = "Error calculating the initial Exit Wave";
        break;
      }
      default:
        break;
    }
  }
  if (failure) {
    PutMessage(failure);
    releaseImages();
    TakeBackTheStopOfTheWork();
    return false;
  }

  // The working image on the experiment's pixel grid, as every trial image.
  working = SharedImage(ImageOnExperimentGrid(r, calculated.get(), experimental.get()));
  if (r.mSparseImage) {
    TImage* sparse = (r.mUseStartingSparseImage && r.mStartingSparseImage)
                         ? new TImage(*r.mStartingSparseImage)
                         : CreateSparseImage(working.get(), int(r.electronCount), 100.0);
    r.mCurrentSparseImage = RefinementOwned<TImage>(new TImage(*sparse), [](TImage* i) { delete i; });
    if (r.mSmoothImage) sparse->AnnularLowPassFilter(float(r.mFrequencyCutoff), 0);
    working = SharedImage(sparse);
  }
  finalImage = std::make_unique<TImage>(*working);
  finalImage->SetName("Final");
  finalImage->mPhysicalWidth = float(a), finalImage->mPhysicalHeight = float(b);
  finalImage->mCalibrationX = float(a / finalImage->Width()),
  finalImage->mCalibrationY = float(b / finalImage->Height());

  r.CalculateInitialMatchingEnergy(experimental.get(), r.mStandardDeviationImage.get(), working.get());
  WriteStatus("Comparing...");
  return true;
}

// ---- progress window, log and movie ----

void RefinementRun::openWindowLogAndMovie() {
  if (showProgress) {
    std::shared_ptr<TStructureRefinement> holder = r.weak_from_this().lock();
    StructureRefinementProgress* made = nullptr;
    if (!holder)
      Report("The refinement is shown without its progress window: nothing holds it for the window\n");
    else if (Installed<StructureRefinementProgressMaker>())
      made = Installed<StructureRefinementProgressMaker>()(holder);
    window.attach(made);
    showProgress = made != nullptr;
  }
  if (StructureRefinementProgress* w = window.get()) {
    w->setWindowTitle("Structure Refinement - " + runName);
    w->setRunning();
  }
  if (showProgress && r.mCreateLogFile) {
    // Never cut: a long run name keeps its file's extension.
    const QString name = QString("%1_%2.log").arg(runName, r.mTimeStamp);
    const QString path = outputDirectory + "/" + name;
    if (StructureRefinementProgress* w = window.get()) w->setLogFileName(path);
    logOpen = OpenRefinementLog(log, path, "SuccessIndex\t#Successful-Tries\tChi-Square\n");
  }
  if (r.mUseSymmetryElements) {
    const RefinementCrystalViewHooks& hooks = InstalledRefinementCrystalViewHooks();
    if (r.mCrystalView && hooks.useSymmetry) hooks.useSymmetry(r.mCrystalView.get(), r.mSpecimen);
    r.SaveBasis();
  }
  if (StructureRefinementProgress* w = window.get()) {
    w->setCrystal(r.mCrystalView.get());
    w->setExperimentalImage(experimental);
    w->setCalculatedImage(working);
    w->setEnergy(totalEnergyText());
    if (r.mIncludeBondDistances) w->postBondPotential(r.mBondDistanceEnergy);
    if (r.mIncludeBondValenceSum) w->postBondValenceSum(r.mBondValenceEnergy);
  }
  if (showProgress && r.mCreateMovieFile) {
    const QString name = QString("%1_%2.mpg").arg(runName, r.mTimeStamp);
    const QString path = outputDirectory + "/" + name;
    if (StructureRefinementProgress* w = window.get()) w->setMovieFileName(path);
    if (movie.open(path))
      if (StructureRefinementProgress* w = window.get()) movie.addFrame(w->grabFrame());
  }
  displayClock.start();
  movieClock.start();
  if (StructureRefinementProgress* w = window.get()) {
    w->postChiSquare(0, r.mMatchingEnergy);
    if (r.mIncludeBondDistances) w->postBondPotential(r.mBondDistanceEnergy);
    if (r.mIncludeBondValenceSum) w->postBondValenceSum(r.mBondValenceEnergy);
    if (p.imageComparisonType == kCompareExitWaveAmplitude || p.imageComparisonType == kCompareComplexExitWave)
      w->showModulus();
    else if (p.imageComparisonType == kCompareExitWavePhase)
      w->showPhase();
  }
  rolling.clear();
  localRect.left = 0, localRect.top = 0;
  localRect.right = experimental->Width(), localRect.bottom = experimental->Height();
  acceptedLimit = 2 * r.mRefinementList.numGroups * p.numSuccessfulAttempts;
  runClock.start();
  cutoff = r.mImageComparisonWeight * r.mCutoffImageMatchingEnergy;
  requestedForce = automaticForce = r.mStartingForceConstant;
}

QString RefinementRun::totalEnergyText() const {
  double total = r.mMatchingEnergy;
  if (r.mIncludeBondDistances) total += r.mBondDistanceEnergy;
  if (r.mIncludeBondValenceSum) total += r.mBondValenceEnergy;
  return QString::asprintf("%.4f", total);
}

// ---- cycles and temperatures ----

void RefinementRun::cycles() {
  for (int k = 0; !stopped(); ++k) {
    const double cycleStart = r.mMatchingEnergy;
    InitializeRandomNumberGenerator();
    p.currentTemperature = p.startTemperature;
    SayRuled("\n\n", kShortRule, QString::asprintf("// \t\t\tTop of Refinement.\t Cycle # %d\n", k + 1));
    finished = false;
    trialsInCycle = 0;
    if (!stopped() && !belowCutoff())
      while (p.currentTemperature > p.endTemperature)
        if (stage() == StageEnd::EndStages) break;

    Say(QString::asprintf("\n\tChange in Image Matching 'Energy' from entire cycle of %d shifts = %.2f\n",
                          trialsInCycle, r.mMatchingEnergy - cycleStart));
    ProcessEngineEvents();
    if (belowCutoff()) {
      SayRuled("\n\n", kShortRule,
               QString::asprintf("// \t FINISHED: Image Matching Criteria has been met\t 'Energy' (%.3f) <  %.3f\n",
                                 r.mMatchingEnergy, cutoff));
      return;
    }
    if (!bothMinimisationFlags()) return;
    if (!endOfCycle(k)) return;
  }
}

RefinementRun::StageEnd RefinementRun::stage() {
  Say(QString::asprintf("Temperature = %.5f\n", double(p.currentTemperature)));
  const double stageStart = r.mMatchingEnergy;
  p.numLoopsAtTemperature = 0;
  finished = false;
  acceptedAtTemperature = 0;
  const bool stoppedAtStart = stopped();
  if (!stoppedAtStart) {
    while (!belowCutoff() && p.numLoopsAtTemperature < p.numAttemptsPerTemp) {
      Say(QString::asprintf("\tLoop # %d (T = %.5f).  Creating random shifts for %d atoms ....\n",
                            p.numLoopsAtTemperature + 1, double(p.currentTemperature), r.mRefinementList.numGroups));
      ++loopsInRun;
      if (StructureRefinementProgress* w = window.get()) {
        w->postTemperature(QString::asprintf("T=%.5f ", double(p.currentTemperature)));
        w->postIteration(loopsInRun);
      }
      if (window.opened()) ProcessEngineEvents();
      rolling.push(r.mMatchingEnergy);
      const double oldMean = rolling.mean();

      acceptedInSweep = 0;
      finished = false;
      const int groups = std::min(r.mRefinementList.numGroups, int(r.mRefinementList.groups.size()));
      for (int g = 0; g < groups && !stopped() && !finished; ++g) {
        trial(g);
        ++trialsInCycle;
      }
      if (acceptedAtTemperature > acceptedLimit) break;

      const double change = rolling.mean() - oldMean;
      const bool increased = change > 0.0;
      trendTest(increased);
      Say(QString::asprintf(
          "\t\tNumber of accepted shifts = %d; Image Match = %.4f (Change in Rolling Average = %.2f)\n",
          acceptedInSweep, r.mMatchingEnergy, change));
      ProcessEngineEvents();
      trendCounters(change, increased);
      ++p.numLoopsAtTemperature;
      if (stopped() || finished) break;
    }
  }
  bool endStages = false;
  endOfStage(stoppedAtStart ? 0.0 : r.mMatchingEnergy - stageStart, acceptedAtTemperature, endStages);
  return endStages ? StageEnd::EndStages : StageEnd::Next;
}

void RefinementRun::trendTest(bool increased) {
  if (!increased || !rolling.full()) return;
  const double fitted = rolling.fittedNewest();
  if (!(fitted > 1.0) || increases < 4) return;
  if (bothMinimisationFlags()) {
    rollingAverageMinimisation();
    return;
  }
  SayRuled("\n", kLongRule,
           QString::asprintf("// \tRolling energy %.4f is above the allowed 1.0 and has risen %d times in a row. "
                             "TERMINATING!\n",
                             fitted, increases));
  finished = true;
}

void RefinementRun::trendCounters(double change, bool increased) {
  const int allowed = r.mNumAlowedSuccessiveIncreaseInRunningAverage;
  auto finishedText = [&](int n) {
    Say(QString::asprintf("\t\tNumber of successive increases %d greater than allowed %d. Setiing FINISHED Flag\n", n,
                          allowed));
    finished = true;
  };
  auto increasedText = [&](int n) {
    Say(QString::asprintf("\t\tChange in Rolling Average = %.2f increased. Number of succesive increases is %d\n",
                          change, n));
  };
  if (bothMinimisationFlags()) {
    if (increased) {
      const int n = increases + 1;
      increasedText(n);
      if (increases >= allowed) finishedText(n);
      increases = n;
      noChanges = 0;
    } else if (std::fabs(change) < 0.0001) {
      const int m = noChanges + 1;
      Say(QString::asprintf("\t\tNo Change in Rolling Average. Number of succesive no change is %d\n", m));
      ProcessEngineEvents();
      if (noChanges >= allowed) finishedText(increases);
      noChanges = m;
    } else {
      increases = 0;
      noChanges = 0;
    }
    return;
  }
  if (increased && !r.mUseLocalImageMatch) {
    const int n = increases + 1;
    increasedText(n);
    if (increases >= allowed) finishedText(n);
    increases = n;
  } else if (!r.mUseLocalImageMatch) {
    increases = 0;
  }
}

void RefinementRun::endOfStage(double changeT, int acceptedT, bool& endStages) {
  const int allowed = r.mNumAlowedSuccessiveIncreaseInRunningAverage;
  lastStageChange = changeT;
  lastStageAccepted = acceptedT;
  if (!r.mIncludeBondDistances) {
    if (std::fabs(changeT) < 0.01) {
      Say("\t\tChange in Fit < 0.01 over entire temperature cycle. Setiing FINISHED Flag\n");
      finished = true;
    }
    if (!r.mUseLocalImageMatch) {
      if (increases > allowed) {
        Say(QString::asprintf(
            "\t\tNumber of successive increases in running average %d greater than allowed %d Setiing "
            "FINISHED Flag\n",
            increases, allowed));
        finished = true;
      }
      if (noChanges > allowed) {
        Say(QString::asprintf("\t\tNumber of successive increases %d greater than allowed %d. Setiing FINISHED Flag\n",
                              increases, allowed));
        finished = true;
      }
    }
  }
  p.currentTemperature *= p.deltaTemperature;
  if (!r.mUseLocalImageMatch && !r.mSparseImage && acceptedT == 0) {
    Say("\t\tNumber of successive attempts is ZERO over Temperature Cycle. Setiing FINISHED Flag\n");
    finished = true;
    endStages = true;
    return;
  }
  endStages = stopped() || finished || belowCutoff();
}

bool RefinementRun::endOfCycle(int k) {
  const int maximum = r.mNumMaximumCycles;
  const int allowed = r.mNumAlowedSuccessiveIncreaseInRunningAverage;
  const QString maximumText =
      QString::asprintf("// \tNumber of cycles has reached maximum limit set at %d major cycles. TERMINATING!\n", k);
  if (!finished) {
    // The temperatures ran out: another cycle, within the cycle limit.
    if (k >= maximum) {
      SayRuled("\n", kLongRule, maximumText);
      return false;
    }
    return true;
  }
  const double A = std::fabs(lastStageChange);
  const int accepted = lastStageAccepted;
  if ((A >= 0.1 && accepted != 0) || k >= maximum) {
    if (noChanges >= 6) {
      SayRuled("\n", kLongRule,
               QString::asprintf("// \tNo significant changes in Image Matching after %d cycles. Terminating!\n",
                                 noChanges));
      return false;
    }
    if ((accepted == 0 && increases <= allowed) || k >= maximum) {
      SayRuled("\n", kLongRule,
               k == maximum ? maximumText
                            : QString::asprintf("// \tNo significant changes in Image Matching after %d major cycles. "
                                                "TERMINATING!\n",
                                                k));
      return false;
    }
    QString text;
    if (increases > allowed) {
      text =
          QString::asprintf("// \tRunning Average of Matching Energy has increased %d consecutive times.\n", increases);
      increases = 0;
    } else {
      text = QString::asprintf(
          "// \tNumber of successful shifts = %d Change in Image Matching 'Energy' from entire "
          "temperature cycle = %.2f\n",
          accepted, lastStageChange);
    }
    text += QString::asprintf("// \tPerforming Energy Minimization. Number of cycles is less than %d\n", maximum);
    SayRuled("\n", kLongRule, text);
    minimiseBetweenCycles(false);
    return true;
  }
  QString text = A < 0.1 ? QString::asprintf(
                               "// \tChange in Image Matching 'Energy' from entire temperature cycle of %d "
                               "shifts = %.2f ( < 0.1)\n",
                               trialsInCycle, lastStageChange)
                         : QString::asprintf(
                               "// \tNumber of successful shifts = %d Change in Image Matching 'Energy' "
                               "from entire temperature cycle = %.2f\n",
                               0, lastStageChange);
  text += "// \tPerforming Molecular Energy Minimization and starting over.\n";
  SayRuled("\n", kLongRule, text);
  minimiseBetweenCycles(true);
  return true;
}

// ---- one trial ----

void RefinementRun::trial(int g) {
  const RefinementGroup& group = r.mRefinementList.groups[size_t(g)];
  TRefinementSimulation& s = *r.mRefinementSimulation;
  if (r.mUseLocalImageMatch) localRect = r.GroupRectangle(g, experimental.get());
  const bool constraints = r.mIncludeBondDistances || r.mIncludeBondValenceSum;
  auto groupSums = [&](double& bond, double& valence) {
    bond = valence = 0.0;
    for (int m = 0; m < group.numInGroup && m < int(group.atomIndex.size()); ++m) {
      const int atom = group.atomIndex[size_t(m)];
      if (r.mIncludeBondDistances) bond += r.BondingPotential(atom);
      if (r.mIncludeBondValenceSum) valence += r.mSpecimen->BondValenceEnergy(atom);
    }
  };
  if (constraints) groupSums(r.mPreviousBondEnergy, r.mPreviousValenceEnergy);
  if (r.mUseLocalImageMatch) r.mLocalMatchEnergy = r.localImageMatch(experimental.get(), finalImage.get(), &localRect);
  float d[5] = {0, 0, 0, 0, 0};
  r.ModifyStructure(g, &d[0], &d[1], &d[2], &d[3], &d[4]);
  r.ReplaceStructureWithNew(g, d[0], d[1], d[2], d[3], d[4]);
  if (constraints) {
    double bond = 0.0, valence = 0.0;
    groupSums(bond, valence);
    r.mDeltaBondEnergy = bond - r.mPreviousBondEnergy;
    r.mDeltaValenceEnergy = valence - r.mPreviousValenceEnergy;
  }
  r.mTrialGroup = g;
  std::copy(d, d + 5, r.mTrialValues);
  if (!r.mUseSymmetryElements && (s.fUse3DPotential || s.SliceCount() == 1))
    s.CalculateNewPotential(g, d[0], d[1], d[2], d[3], d[4]);
  else
    s.CalculateNewPotential();
  ProcessEngineEvents();

  const bool accepted = r.AcceptNewStructure(experimental.get(), r.mStandardDeviationImage.get(), calculated.get(),
                                             working.get(), &localRect);
  if (!accepted) {
    r.RewindStructure(g, d[0], d[1], d[2], d[3], d[4]);
    p.currentEnergy = p.acceptedEnergy;
    r.mMatchingEnergy = r.mReferenceMatchingEnergy = r.mAcceptedMatchingEnergy;
  } else {
    // The trial kept its potential as the accepted one.
    rolling.push(r.mMatchingEnergy);
    *finalImage = *working;
    ++acceptedAtTemperature;
    refreshAtAcceptance();
    ++acceptedInSweep;
    if (belowCutoff()) {
      SayRuled("\n\n", kShortRule,
               QString::asprintf("// \t FINISHED: Image Matching Criteria has been met\t 'Energy' (%.3f) <  %.3f\n",
                                 r.mMatchingEnergy, cutoff));
      finished = true;
    }
  }
  if (r.mRunEnergyMinimization) requestedMinimisation();
}

void RefinementRun::refreshAtAcceptance() {
  if (!window.opened()) return;
  if (displayClock.elapsed() > 1000 || refreshes < 2) {
    refresh();
    if (logOpen)
      log.write(QString::asprintf("%d\t%d\t%f\n", ++logLines, acceptedAtTemperature, p.currentEnergy).toLatin1());
    if (movieClock.elapsed() > qint64(r.mTimeBetweenFrames) * 1000) {
      if (r.mCreateMovieFile && movie.recording())
        if (StructureRefinementProgress* w = window.get()) movie.addFrame(w->grabFrame());
      movieClock.restart();
    }
    displayClock.restart();
  }
}

// ---- minimisations and the display ----

void RefinementRun::imageAfterMinimisation() {
  r.computeImageWithUpdatedStructure(experimental.get(), r.mStandardDeviationImage.get(), calculated.get(),
                                     working.get());
  // The minimised structure is the accepted one; so is its image.
  *finalImage = *working;
}

void RefinementRun::constraintEnergiesAfterMinimisation() {
  r.mBondDistanceEnergy = r.mPreviousBondEnergy = r.BondingPotential();
  r.mDeltaBondEnergy = 0.0;
  if (r.mIncludeBondValenceSum && r.mSpecimen) {
    r.mBondValenceEnergy = r.mPreviousValenceEnergy = r.mSpecimen->BondValenceEnergy();
    r.mDeltaValenceEnergy = 0.0;
  }
}

void RefinementRun::minimiseBetweenCycles(bool startingOver) {
  r.minimizeBondingEnergy(automaticForce);
  if (startingOver) {
    r.mBondDistanceEnergy = r.mPreviousBondEnergy = r.BondingPotential();
    r.mDeltaBondEnergy = 0.0;
  }
  ++minimisations;
  if (r.mDeltaForceCycleIncrease > 0 && minimisations % r.mDeltaForceCycleIncrease == 0)
    automaticForce += r.mDeltaForceConstant;
  imageAfterMinimisation();
  refresh();
  finished = false;
}

void RefinementRun::rollingAverageMinimisation() {
  SayRuled("\n", kLongRule, "// \tRolling Average Increasing. Performing Molecular Energy Minimization\n");
  r.minimizeBondingEnergy(automaticForce);
  imageAfterMinimisation();
  constraintEnergiesAfterMinimisation();
  rolling.clear();
  refresh();
}

void RefinementRun::requestedMinimisation() {
  const int type = r.mBondingPotentialType;
  QString text;
  if (type == 1 || type == 2) {
    const QString prompt = "Enter the value for the Force Constant";
    if (const RefinementForceConstantPrompt& ask = Installed<RefinementForceConstantPrompt>())
      requestedForce = double(ask(prompt, float(requestedForce)));
    text =
        QString::asprintf("// \t\tPerforming Molecular Energy Minimization. Force Constant = %.2f\n\n", requestedForce);
  } else {
    text = "// \t\tPerforming Molecular Energy Minimization.\n\n";
  }
  Report("\n\n" + kLongRule + text);
  if (type == 2)
    r.minimizeLennardJonesTersoffBondingEnergies(requestedForce);
  else if (type == 1)
    r.minimizeTersoffBondingEnergies(requestedForce);
  else if (type == 0)
    r.minimizeLennardJonesBondingEnergies();
  Report("\n// \t\tFinished\n" + kLongRule + "\n");
  constraintEnergiesAfterMinimisation();
  imageAfterMinimisation();
  if (window.opened()) refresh();
  r.mRunEnergyMinimization = false;
}

void RefinementRun::refresh() {
  if (!window.get()) return;
  ++refreshes;
  show(refreshes, r.mMatchingEnergy, r.mBondDistanceEnergy, r.mBondValenceEnergy);
}

void RefinementRun::show(int point, double energy, double bond, double valence) {
  StructureRefinementProgress* w = window.get();
  if (!w) return;
  const RefinementCrystalViewHooks& hooks = InstalledRefinementCrystalViewHooks();
  if (r.mCrystalView && hooks.redisplay) hooks.redisplay(r.mCrystalView.get());
  w->updateCrystal();
  working->Update(true);
  w->updateCalculatedImage();
  w->setEnergy(totalEnergyText());
  w->postChiSquare(point, energy);
  if (r.mIncludeBondDistances) w->postBondPotential(bond);
  if (r.mIncludeBondValenceSum) w->postBondValenceSum(valence);
}

// ---- the end ----

void RefinementRun::finish() {
  const double seconds = double(runClock.elapsed()) / 1000.0;
  if (r.mUseSymmetryElements) r.DeleteSavedBasis();
  if (log.isOpen()) log.close();
  if (!window.opened()) {
    Report(QString::asprintf("%.4f\n", double(p.currentEnergy)));
  } else if (StructureRefinementProgress* w = window.get()) {
    if (loopsInRun == 0) w->setLiveGraphMessage("\tFINISHED");
    w->setStopped();
    // The last accepted structure, under the last point's number.
    show(refreshes, r.mAcceptedMatchingEnergy, r.mPreviousBondEnergy, r.mPreviousValenceEnergy);
    if (r.mCurrentSparseImage) w->setSparseImage(r.mCurrentSparseImage.get());
    if (movie.recording()) movie.addFrame(w->grabFrame());
  }
  movie.close();

  if (finalImage->Width() != experimental->Width() || finalImage->Height() != experimental->Height())
    finalImage->ReSize(experimental->Width(), experimental->Height());
  finalImage->mPhysicalWidth = experimental->mPhysicalWidth;
  finalImage->mPhysicalHeight = experimental->mPhysicalHeight;
  finalImage->mCalibrationX = finalImage->mPhysicalWidth / float(finalImage->Width());
  finalImage->mCalibrationY = finalImage->mPhysicalHeight / float(finalImage->Height());
  finalImage->mGamma = experimental->mGamma;
  const bool wasStopped = r.mStopRequested || gAbort;
  if (wasStopped) {
    Report(QString::asprintf("\nAborted E=%f\n", double(p.currentEnergy)));
    finalImage->SetName("Last Accepted Image for Refinement");
  } else {
    Report(QString::asprintf("\n*** Finished E=%f ***\n", double(p.currentEnergy)));
    finalImage->SetName("Final Image at the end of Refinement");
  }
  r.mFinalImage = RefinementOwned<TImage>(finalImage.release(), [](TImage* i) { delete i; });
  if (StructureRefinementProgress* w = window.get()) w->setStopped();
  r.mStopRequested = false;
  TakeBackTheStopOfTheWork();

  r.mExperimentalImage = nullptr;
  experimental.reset();
  working.reset();
  calculated.reset();
  if (askSettings && r.mShowFinalStructure) r.showFinalStructure();

  const QString slashes = QString(64, '/');
  Report("\n// " + slashes + " \n");
  Report(QString::asprintf("Elapsed Time for Structure Refinement  %f seconds\n", seconds));
  Report("// " + slashes + " \n");
  Report("Finished\n");
}

}  // namespace

// ---- the record's entries ----

bool TStructureRefinement::execute(bool askSettings, bool showProgress) {
  // Whoever holds the record may let go while the run processes events.
  const std::shared_ptr<TStructureRefinement> keep = weak_from_this().lock();
  // The run hands out events: it is a work, and none starts beside another.
  const WorkScope work(QStringLiteral("the structure refinement"), QStringLiteral("Refine Structure"));
  if (work.Refused()) return false;
  const RunCounter running;
  RefinementRun run(*this, askSettings, showProgress);
  return run.execute();
}

bool TStructureRefinement::run(bool showProgress) {
  // A script sets the focus through the simulation's own members, which
  // change its focus series: the refinement images at the series' start.
  if (mRefinementSimulation) mRefinementSimulation->fCurrentFocus = mRefinementSimulation->fFocusStart;
  const RefinementCrystalViewHooks& hooks = InstalledRefinementCrystalViewHooks();
  if (mRefineAllAtoms && mCrystalView && hooks.markArea) hooks.markArea(mCrystalView.get(), 0.0f, 0.0f, 1.0f, 1.0f);
  setRefinementList();
  if (mRefinementList.numGroups < 1) return false;
  return execute(false, showProgress);
}

void TStructureRefinement::display() { showFinalStructure(); }

TSimulation* CurrentRefinementSimulation() {
  if (Installed<RefinementSimulationFinder>())
    if (TSimulation* only = Installed<RefinementSimulationFinder>()()) gCurrentSimulation = only;
  if (!gCurrentSimulation) PutMessage("No Current Simulation\nMake sure there is an active Simulation Window");
  return gCurrentSimulation;
}

bool CompareAndRefine() {
  if (StructureRefinementRunning()) return false;
  if (!CurrentRefinementSimulation()) return false;
  std::shared_ptr<TStructureRefinement> refinement;
  try {
    refinement = std::make_shared<TStructureRefinement>(gCurrentSimulation);
  } catch (const char* text) {
    PutMessage(text);
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  // A progress window keeps its own reference; without one the refinement
  // goes with this one.
  return refinement->execute(true, true);
}
