// The annealing run: refined back to a known structure (the target image
// made by the engine's calculation chain from a committed cell), the order
// of its reports and window calls, its log file and movie, the ways it ends,
// a stop, and its lifetime with a progress window.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <ostream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/ImageMatching.h"
#include "analysis/refinement/RefinementResults.h"
#include "analysis/refinement/MicroscopeRefinementRun.h"
#include "analysis/refinement/RefinementRun.h"
#include "analysis/refinement/TMicroscopeRefinement.h"
#include "analysis/refinement/TRefinementSimulation.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "crystal/StructureTextFile.h"
#include "crystal/TQuorixDataRec.h"
#include "image/TImage.h"
#include "image/formats/ImageImport.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CellImageRows.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/RunningCalculations.h"
#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "simulation/ui/specimen/RefinementCrystalView.h"
#include "tests/analysis/refinement/SaveChooser.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"
#include "tests/support/FileBytes.h"

// Texts in failure messages as texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace refinement_run_test {

// ---- the synthetic truth ----

struct Position {
  double x, y;
};

// The cell's three heavy atoms (Ba, Sr, Zr) and where the start puts them:
// 0.2 to 0.3 A off in x and y (the cell is 8 A square).
const Position kTruth[3] = {{0.25, 0.25}, {0.75, 0.30}, {0.30, 0.75}};
const Position kStartShift[3] = {{0.20 / 8, -0.25 / 8}, {-0.30 / 8, 0.20 / 8}, {0.25 / 8, 0.22 / 8}};

// The committed cell in a folder of its own, the target image the engine's
// calculation chain makes of it (written as a file calibrated in A), and the
// start: the cell with its three heavy atoms displaced.
struct SyntheticTruth {
  QTemporaryDir dir;
  QString truthPath, startPath, targetPath, sigmaPath;
  std::unique_ptr<TImage> target;

  SyntheticTruth() {
    EnsureCrystalResources();
    gAbort = false;
    // No sigma image unless a case gives one (tests before may leave theirs).
    gStandardDeviationImage = nullptr;
    truthPath = dir.filePath("truth.at");
    startPath = dir.filePath("start.at");
    targetPath = dir.filePath("target.mrc");
    sigmaPath = dir.filePath("sigma.mrc");
    const QByteArray cell = ReadAll(SourceTreePath("tests/analysis/refinement/fixtures/three_columns.at"));
    EXPECT_TRUE(WriteAll(truthPath, cell));
    QByteArray start = cell;
    const char* names[3] = {"1 Ba", "2 Sr", "3 Zr"};
    for (int a = 0; a < 3; ++a) {
      const QByteArray line = QString::asprintf("%s %.6f %.6f", names[a], kTruth[a].x, kTruth[a].y).toLatin1();
      const QByteArray moved =
          QString::asprintf("%s %.6f %.6f", names[a], kTruth[a].x + kStartShift[a].x, kTruth[a].y + kStartShift[a].y)
              .toLatin1();
      EXPECT_TRUE(start.contains(line)) << line.constData();
      start.replace(line, moved);
    }
    EXPECT_TRUE(WriteAll(startPath, start));
    makeTarget();
  }

  void makeTarget() {
    CapturingMessageSink quiet;
    TQuorixDataObject document(truthPath);
    TSimulation& s = *document.mSimulation;
    bool handled = false;
    s.DoCommand(MessageId("calc"), &handled);
    std::unique_ptr<TArray> image(s.ImageLoadImage(0, kRealSpace));
    ASSERT_NE(image, nullptr) << quiet.log().toStdString();
    target = std::make_unique<TImage>(image->Width(), image->Height(), FloatData, image->data, 90.0f);
    // In the row order of the shown simulated images.
    FlipCellRows(*target);
    calibrate(*target);
    ASSERT_TRUE(target->SaveAsMRCFile(targetPath));
  }

  static void calibrate(TImage& image) {
    image.mPhysicalWidth = 8.0f, image.mPhysicalHeight = 8.0f;
    image.mCalibrationX = 8.0f / float(image.Width()), image.mCalibrationY = 8.0f / float(image.Height());
    image.mCalibrationUnit = kAngstrom;
    image.UpdateCalibrationUnitString();
  }

  // The target with Gaussian noise of sigma times its standard deviation,
  // and the sigma image, both written; the noisy target replaces the file.
  void addNoise(double fraction, uint64_t seed) {
    Random::seedThisThread(seed);
    // In counts of some hundred electrons a pixel.
    TArray& a = *target->GetArray();
    for (int64_t i = 0; i < a.count; ++i) a.data[i] *= 100.0f;
    a.InvalidateStatistics();
    const double sigma = fraction * a.Stdv();
    TImage noisy(*target), deviation(*target);
    for (int64_t i = 0; i < a.count; ++i) {
      noisy.GetArray()->data[i] = float(a.data[i] + Random::normal(0.0, sigma));
      deviation.GetArray()->data[i] = float(sigma);
    }
    noisy.GetArray()->InvalidateStatistics();
    deviation.GetArray()->InvalidateStatistics();
    calibrate(noisy), calibrate(deviation);
    ASSERT_TRUE(noisy.SaveAsMRCFile(targetPath));
    ASSERT_TRUE(deviation.SaveAsMRCFile(sigmaPath));
  }
};

// The atoms of a structure text file.
std::vector<TAtom> AtomsOf(const QString& path) {
  const QByteArray text = ReadAll(path);
  TQuorixDataRec record;
  if (text.isEmpty() || !ReadStructureText(text.constData(), record, StructureTextReader::Document)) return {};
  return std::vector<TAtom>(record.atoms, record.atoms + record.numAtoms);
}

// The distance in A across the 8 A square cell, the shorter way round.
double Miss(const TAtom& atom, const Position& truth) {
  auto wrap = [](double d) { return d - std::round(d); };
  return 8.0 * std::hypot(wrap(atom.x - truth.x), wrap(atom.y - truth.y));
}

// A run driven as a script drives it: the refinement from the start file,
// the target read as the experimental image, an area around each displaced
// atom, the settings; the test then runs and saves.
struct ScriptedRun {
  std::shared_ptr<TStructureRefinement> r;
  ScriptedRun(const SyntheticTruth& truth, const char* method, const QString& from = QString()) {
    InstallRefinementCrystalView();
    r = std::make_shared<TStructureRefinement>(from.isEmpty() ? truth.startPath : from);
    EXPECT_TRUE(r->openImage(truth.targetPath, 0));
    r->setRefinementParameters("11000");
    for (int a = 0; a < 3; ++a) {
      const double x = kTruth[a].x + kStartShift[a].x, y = kTruth[a].y + kStartShift[a].y;
      r->setRefinementArea(float(x - 0.05), float(y - 0.05), float(x + 0.05), float(y + 0.05));
    }
    r->setComparisonMethod(method);
    r->setComparisonObject("image");
    r->setStartTemp(0.1f);
    r->setEndTemp(0.0001f);
    r->setDeltaTemp(0.8f);
    r->setMaxDisplacement(0.25f);
    r->mRelaxationParams.numAttemptsPerTemp = 10;
    r->mRelaxationParams.numSuccessfulAttempts = 10;
    r->mCutoffImageMatchingEnergy = 0.0;
    r->keepAtLeastOneBond = false;
  }
  // One or two temperature stages of two loops.
  void shortSchedule() {
    r->setStartTemp(0.01f);
    r->setEndTemp(0.004f);
    r->setDeltaTemp(0.5f);
    r->mRelaxationParams.numAttemptsPerTemp = 2;
  }
};

// The three heavy atoms of a saved structure, as Ba, Sr, Zr.
std::vector<TAtom> HeavyAtoms(const QString& path) {
  std::vector<TAtom> heavy(3);
  int found = 0;
  for (const TAtom& atom : AtomsOf(path)) {
    const char* names[3] = {"Ba", "Sr", "Zr"};
    for (int a = 0; a < 3; ++a)
      if (QByteArray(atom.symbol) == names[a]) heavy[size_t(a)] = atom, ++found;
  }
  EXPECT_EQ(found, 3) << path.toStdString();
  return heavy;
}

double CycleChange(const QString& log) {
  const QRegularExpression cycle("from entire cycle of \\d+ shifts = (-?[0-9.]+)");
  const QRegularExpressionMatch m = cycle.match(log);
  return m.hasMatch() ? m.captured(1).toDouble() : NAN;
}

// ---- refined back to the truth ----

TEST(RefinementRun, RefinesDisplacedAtomsBackToTheKnownStructure) {
  // The temperatures follow the energy's scale: chi-square in units of the
  // noise, 1 minus the correlation coefficient a few hundredths at most. A
  // stage that changes the energy by less than 0.01 ends the refinement, so
  // the correlation's first stage is long and its steps short.
  struct Case {
    const char* method;
    bool noise;
    float startTemperature, endTemperature, step;
    int loops;
    double within;
  } cases[] = {{"chi-square", false, 0.1f, 0.0001f, 0.25f, 10, 0.05},
               {"cross correlation", false, 0.0001f, 0.0000001f, 0.15f, 30, 0.05},
               {"chi-square", true, 0.1f, 0.0001f, 0.25f, 10, 0.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + (c.noise ? " with noise" : ""));
    SyntheticTruth truth;
    std::unique_ptr<TImage> sigma;
    if (c.noise) {
      truth.addNoise(0.05, 5);
      sigma.reset(ReadImageFromFile(truth.sigmaPath));
      ASSERT_NE(sigma, nullptr);
      gStandardDeviationImage = sigma.get();
    }
    CapturingMessageSink sink;
    Random::seedThisThread(11);
    ScriptedRun run(truth, c.method);
    run.r->setStartTemp(c.startTemperature);
    run.r->setEndTemp(c.endTemperature);
    run.r->setMaxDisplacement(c.step);
    run.r->mRelaxationParams.numAttemptsPerTemp = c.loops;
    run.r->mRelaxationParams.numSuccessfulAttempts = c.loops;
    ASSERT_TRUE(run.r->run(false)) << sink.messages().join("\n").toStdString();
    EXPECT_EQ(run.r->mRefinementList.numGroups, 3);
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
    ASSERT_TRUE(run.r->save("refined"));
    const std::vector<TAtom> refined = HeavyAtoms(truth.dir.filePath("refined.at"));
    for (int a = 0; a < 3; ++a) {
      const TAtom& atom = refined[size_t(a)];
      EXPECT_LT(Miss(atom, kTruth[a]), c.within) << atom.symbol << " at " << atom.x << ", " << atom.y;
    }
    EXPECT_LT(CycleChange(sink.log()), 0.0) << "the matching energy falls";
    EXPECT_TRUE(sink.log().contains("*** Finished E="));
    sigma.reset();
    EXPECT_EQ(gStandardDeviationImage, nullptr);
  }
}

TEST(RefinementRun, FocusAndStructureRefinementsInTurnFindBothTruths) {
  // The start is off in its atoms and 100 A in focus; each round refines the
  // focus on the current structure, then the structure at that focus.
  SyntheticTruth truth;
  QByteArray start = ReadAll(truth.startPath);
  ASSERT_TRUE(start.contains("-400.000000,-400.000000,100.000000"));
  start.replace("-400.000000,-400.000000,100.000000", "-300.000000,-300.000000,100.000000");
  ASSERT_TRUE(WriteAll(truth.startPath, start));
  CapturingMessageSink sink;
  // About half of the seeds bring every atom within 0.05 A in two rounds;
  // this one does.
  Random::seedThisThread(3);
  QString current = truth.startPath;
  float focus = 0.0f;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    {
      TQuorixDataObject document(current);
      gExperimentalImage = truth.target.get();
      auto focusRun = std::make_shared<TMicroscopeRefinement>(document.mSimulation);
      focusRun->mOutputDirectory = truth.dir.path();
      FittingParameter& p = focusRun->parameters[focusRun->numParameters++];
      p.code = DEFO, p.step = 100.0f, p.minValue = -100000.0f, p.maxValue = 100000.0f;
      p.startValue = focusRun->refinementSimulation()->fCurrentFocus;
      focusRun->deltaTemperature = 0.7f, focusRun->numAttemptsPerTemp = 8, focusRun->agreementLimit = 1e-6f;
      ASSERT_TRUE(focusRun->execute()) << sink.messages().join("\n").toStdString();
      gExperimentalImage = nullptr;
      focus = focusRun->refinementSimulation()->fCurrentFocus;
      InstalledSaveChooser chooser(truth.dir.filePath(QString("focus%1.at").arg(round)));
      ASSERT_TRUE(focusRun->SaveRefinedParameters());
      current = chooser.chooser.path;
    }
    ScriptedRun run(truth, "chi-square", current);
    ASSERT_TRUE(run.r->run(false)) << sink.messages().join("\n").toStdString();
    const QString name = QString("round%1").arg(round);
    ASSERT_TRUE(run.r->save(name));
    current = truth.dir.filePath(name + ".at");
  }
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
  EXPECT_NEAR(focus, -400.0f, 30.0f);
  const std::vector<TAtom> refined = HeavyAtoms(current);
  for (int a = 0; a < 3; ++a)
    EXPECT_LT(Miss(refined[size_t(a)], kTruth[a]), 0.05) << refined[size_t(a)].symbol;
}

TEST(RefinementRun, TheSameSeedRepeatsTheRunExactly) {
  SyntheticTruth truth;
  QByteArray saved[2];
  QString logs[2];
  for (int n = 0; n < 2; ++n) {
    CapturingMessageSink sink;
    Random::seedThisThread(23);
    ScriptedRun run(truth, "chi-square");
    run.shortSchedule();
    ASSERT_TRUE(run.r->run(false));
    ASSERT_TRUE(run.r->save(QString("repeat%1").arg(n)));
    saved[n] = ReadAll(truth.dir.filePath(QString("repeat%1.at").arg(n)));
    // The elapsed time is the one line that may differ.
    logs[n] = sink.log().remove(QRegularExpression("Elapsed Time[^\n]*\n"));
  }
  EXPECT_FALSE(saved[0].isEmpty());
  EXPECT_EQ(saved[0], saved[1]);
  EXPECT_EQ(logs[0], logs[1]);
}

TEST(RefinementRun, RollingWindowFitsItsNewestEnergy) {
  RollingEnergyWindow window;
  // Oldest pushed first: the newest (i = 0) is 3, older ones rise by 0.5.
  for (int i = 16; i >= 0; --i) window.push(3.0 + 0.5 * i);
  EXPECT_TRUE(window.full());
  EXPECT_EQ(window.size(), 15);
  EXPECT_NEAR(window.fittedNewest(), 3.0, 1e-12);
  EXPECT_NEAR(window.mean(), 3.0 + 0.5 * 7, 1e-12);
  // Off the line, the value is the least-squares intercept (numpy.polyfit
  // of these values against 0 .. 14 gives 6.725).
  RollingEnergyWindow bent;
  const double values[15] = {5, 7, 6, 9, 8, 2, 4, 6, 5, 7, 3, 1, 4, 2, 6};
  for (int i = 14; i >= 0; --i) bent.push(values[i]);
  EXPECT_NEAR(bent.fittedNewest(), 6.725, 1e-12);
}

// ---- the progress window, log and movie ----

// A progress window that writes down every call; it holds the refinement and
// the images it is given, as the real window does. onCall runs after each
// call is written down (it may release the window).
struct RecordingProgress final : StructureRefinementProgress {
  QStringList calls;
  std::shared_ptr<TStructureRefinement> refinement;
  std::shared_ptr<TImage> experimental, calculated;
  std::unique_ptr<TImage> sparse;
  std::function<void(const QString&)> onCall;
  int frames = 0;

  void note(const QString& call) {
    calls << call;
    // Last, and from a copy: it may delete this window.
    if (const std::function<void(const QString&)> f = onCall) f(call);
  }
  void setWindowTitle(const QString& t) override { note("setWindowTitle " + t); }
  void setRunning() override { note("setRunning"); }
  void setStatus(const QString& t) override { note("setStatus " + t); }
  void postTemperature(const QString& t) override { note("postTemperature " + t); }
  void setEnergy(const QString& t) override { note("setEnergy " + t); }
  void postIteration(int n) override { note(QString("postIteration %1").arg(n)); }
  void postChiSquare(int n, double) override { note(QString("postChiSquare %1").arg(n)); }
  void postBondPotential(double) override { note("postBondPotential"); }
  void postBondValenceSum(double) override { note("postBondValenceSum"); }
  void setLiveGraphMessage(const QString& t) override { note("setLiveGraphMessage " + t); }
  void setCrystal(CCrystal* c) override { note(c ? "setCrystal" : "setCrystal null"); }
  void setExperimentalImage(std::shared_ptr<TImage> i) override {
    experimental = std::move(i);
    note("setExperimentalImage");
  }
  void setCalculatedImage(std::shared_ptr<TImage> i) override {
    calculated = std::move(i);
    note("setCalculatedImage");
  }
  void updateCalculatedImage() override { note("updateCalculatedImage"); }
  void updateCrystal() override { note("updateCrystal"); }
  void setSparseImage(const TImage* i) override {
    if (i) sparse = std::make_unique<TImage>(*i);
    note("setSparseImage");
  }
  void setLogFileName(const QString& p) override { note("setLogFileName " + QFileInfo(p).fileName()); }
  void setMovieFileName(const QString& p) override { note("setMovieFileName " + QFileInfo(p).fileName()); }
  void setStopped() override { note("setStopped"); }
  void showModulus() override { note("showModulus"); }
  void showPhase() override { note("showPhase"); }
  QImage grabFrame() override {
    // Synthetic frames: a picture whose colour changes with each one.
    ++frames;
    QImage picture(96, 64, QImage::Format_RGB32);
    picture.fill(QColor((frames * 37) % 256, (frames * 91) % 256, 128));
    note("grabFrame");
    return picture;
  }
};

// Installs a maker of recording windows for the life of the scope.
struct RecordingWindows {
  std::unique_ptr<RecordingProgress> window;
  std::function<void(const QString&)> onCall;
  StructureRefinementProgressMaker previous;
  RecordingWindows() {
    previous = SetStructureRefinementProgressMaker([this](std::shared_ptr<TStructureRefinement> r) {
      window = std::make_unique<RecordingProgress>();
      window->refinement = std::move(r);
      window->onCall = onCall;
      return window.get();
    });
  }
  ~RecordingWindows() { SetStructureRefinementProgressMaker(previous); }
};

// The positions of the texts in the log, in the order given; -1 for one not
// found after the one before.
std::vector<qsizetype> InOrder(const QString& log, const QStringList& texts) {
  std::vector<qsizetype> at;
  qsizetype from = 0;
  for (const QString& t : texts) {
    const qsizetype i = log.indexOf(t, from);
    at.push_back(i);
    if (i >= 0) from = i + t.size();
  }
  return at;
}

TEST(RefinementRun, WindowCallsAndReportsComeInTheirOrder) {
  SyntheticTruth truth;
  RecordingWindows windows;
  CapturingMessageSink sink;
  Random::seedThisThread(3);
  ScriptedRun run(truth, "chi-square");
  run.shortSchedule();
  run.r->mCreateLogFile = true;
  run.r->mCreateMovieFile = true;
  run.r->mTimeBetweenFrames = 0;
  ASSERT_TRUE(run.r->run(true)) << sink.messages().join("\n").toStdString();
  ASSERT_TRUE(windows.window);
  // The window shares the refinement with the run.
  EXPECT_EQ(windows.window->refinement, run.r);
  const QStringList& calls = windows.window->calls;
  const QString stamp = run.r->mTimeStamp;
  EXPECT_TRUE(QRegularExpression("^\\d\\d_\\d\\d_\\d{4}__\\d\\d_\\d\\d$").match(stamp).hasMatch())
      << stamp.toStdString();
  const QStringList opening = {"setWindowTitle Structure Refinement - start",
                               "setRunning",
                               "setLogFileName start_" + stamp + ".log",
                               "setCrystal",
                               "setExperimentalImage",
                               "setCalculatedImage",
                               "setEnergy " + calls.value(6).mid(10),
                               "setMovieFileName start_" + stamp + ".mpg",
                               "grabFrame",
                               "postChiSquare 0",
                               "postTemperature T=0.01000 ",
                               "postIteration 1"};
  ASSERT_GE(calls.size(), opening.size());
  EXPECT_EQ(calls.mid(0, opening.size()), opening);
  EXPECT_TRUE(QRegularExpression("^setEnergy \\d+\\.\\d{4}$").match(calls[6]).hasMatch()) << calls[6].toStdString();
  // A refresh: the model, the image, the energy and the next graph point.
  const qsizetype refresh = calls.indexOf("updateCrystal");
  ASSERT_GT(refresh, 0);
  EXPECT_EQ(calls.mid(refresh, 4),
            (QStringList{"updateCrystal", "updateCalculatedImage", calls[refresh + 2], "postChiSquare 1"}));
  // The end: stopped, a last refresh with the unchanged count, the last
  // frame, stopped again.
  const qsizetype stopped = calls.indexOf("setStopped");
  ASSERT_GT(stopped, refresh);
  const QString lastPoint = calls.mid(0, stopped).filter(QRegularExpression("^postChiSquare ")).last();
  EXPECT_EQ(calls.mid(stopped), (QStringList{"setStopped", "updateCrystal", "updateCalculatedImage", calls[stopped + 3],
                                             lastPoint, "grabFrame", "setStopped"}));
  EXPECT_FALSE(calls.contains("setLiveGraphMessage \tFINISHED")) << "loops ran";

  // The log window: the schedule, each loop, the end.
  const QString log = sink.log();
  const std::vector<qsizetype> at =
      InOrder(log, {"// \t\t\tTop of Refinement.\t Cycle # 1\n", "Temperature = 0.01000\n",
                    "\tLoop # 1 (T = 0.01000).  Creating random shifts for 3 atoms ....\n",
                    "\t\tNumber of accepted shifts = ", "\tLoop # 2 (T = 0.01000)", "Temperature = 0.00500\n",
                    "\n\tChange in Image Matching 'Energy' from entire cycle of 12 shifts = ", "\n*** Finished E=",
                    "Elapsed Time for Structure Refinement  ", "Finished\n"});
  for (size_t i = 0; i < at.size(); ++i) EXPECT_GE(at[i], 0) << i << "\n" << log.toStdString();
  EXPECT_TRUE(log.contains("\n// " + QString(64, '/') + " \n"));
  EXPECT_FALSE(QRegularExpression("\n\\d+\\.\\d{4}\n\n\\*\\*\\* Finished").match(log).hasMatch())
      << "the bare energy only without a window";

  // The log file, read by numpy under its header.
  const QString logPath = truth.dir.filePath("start_" + stamp + ".log");
  EXPECT_TRUE(ReadAll(logPath).startsWith("SuccessIndex\t#Successful-Tries\tChi-Square\n"));
  QProcess python;
  python.start("/usr/bin/python3", {"-c",
                                    "import sys, numpy; a = numpy.loadtxt(sys.argv[1], skiprows=1, ndmin=2); "
                                    "print(a.shape[0], a.shape[1], int(a[0, 0]), int(a[-1, 0]))",
                                    logPath});
  ASSERT_TRUE(python.waitForFinished(30000));
  const QStringList shape = QString::fromUtf8(python.readAllStandardOutput()).split(' ');
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  ASSERT_EQ(shape.size(), 4);
  EXPECT_GE(shape[0].toInt(), 2) << "the first two refreshes write a line each";
  EXPECT_EQ(shape[1].toInt(), 3);
  EXPECT_EQ(shape[2].toInt(), 1);
  EXPECT_EQ(shape[3].toInt(), shape[0].toInt()) << "lines numbered from 1";

  // The movie, read by ffprobe: MPEG-2 video of the frames handed over.
  const QString moviePath = truth.dir.filePath("start_" + stamp + ".mpg");
  QProcess ffprobe;
  ffprobe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0", moviePath});
  if (!ffprobe.waitForStarted(10000)) GTEST_SKIP() << "no ffprobe";
  ASSERT_TRUE(ffprobe.waitForFinished(30000));
  const QStringList probed = QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed().split(',');
  ASSERT_GE(probed.size(), 4) << ffprobe.readAllStandardError().toStdString();
  EXPECT_EQ(probed.mid(0, 4), (QStringList{"mpeg2video", "96", "64", QString::number(windows.window->frames)}));
  EXPECT_GE(windows.window->frames, 3);
}

TEST(RefinementRun, WithoutAWindowTheEnergyIsReportedAndNoFilesAreWritten) {
  SyntheticTruth truth;
  CapturingMessageSink sink;
  ScriptedRun run(truth, "chi-square");
  run.shortSchedule();
  run.r->mCreateLogFile = true;
  run.r->mCreateMovieFile = true;
  ASSERT_TRUE(run.r->run(false));
  const QString energy = QString::asprintf("%.4f", double(run.r->mRelaxationParams.currentEnergy));
  EXPECT_TRUE(sink.log().contains("\n" + energy + "\n\n*** Finished E=")) << sink.log().right(400).toStdString();
  EXPECT_EQ(run.r.use_count(), 1);
  EXPECT_TRUE(QDir(truth.dir.path()).entryList({"*.log", "*.mpg"}).isEmpty());
  EXPECT_EQ(run.r->mExperimentalImage, nullptr);
  ASSERT_TRUE(run.r->mFinalImage);
  EXPECT_EQ(run.r->mFinalImage->GetName(), "Final Image at the end of Refinement");
}

TEST(RefinementRun, ExitWaveComparisonsAndSparseImagesReachTheWindow) {
  SyntheticTruth truth;
  struct Case {
    int type;
    bool sparse;
    QString shown;  // the window call after the first graph point
  } cases[] = {{kCompareExitWaveAmplitude, false, "showModulus"},
               {kCompareExitWavePhase, false, "showPhase"},
               {kCompareImage, true, "postTemperature T=0.01000 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    RecordingWindows windows;
    CapturingMessageSink sink;
    Random::seedThisThread(4);
    ScriptedRun run(truth, "chi-square");
    run.shortSchedule();
    // A real target compared as an exit wave's amplitude or phase is taken
    // as it is.
    run.r->mRelaxationParams.imageComparisonType = c.type;
    run.r->mSparseImage = c.sparse;
    run.r->electronCount = 20000;
    ASSERT_TRUE(run.r->run(true)) << sink.messages().join("\n").toStdString();
    const QStringList& calls = windows.window->calls;
    const qsizetype first = calls.indexOf("postChiSquare 0");
    ASSERT_GE(first, 0);
    EXPECT_EQ(calls.value(first + 1), c.shown);
    EXPECT_EQ(calls.contains("setSparseImage"), c.sparse);
    EXPECT_EQ(bool(windows.window->sparse), c.sparse);
    EXPECT_EQ(bool(run.r->mCurrentSparseImage), c.sparse);
    if (c.sparse) {
      // On the experiment's grid.
      const TImage& sparse = *run.r->mCurrentSparseImage;
      EXPECT_EQ(sparse.Width(), truth.target->Width());
      EXPECT_EQ(sparse.Height(), truth.target->Height());
    }
  }
}

// ---- the checks before a run ----

TEST(RefinementRun, ChecksOfTheImagesAndTheScheduleRefuseTheRun) {
  SyntheticTruth truth;
  struct Case {
    const char* name;
    std::function<void(TStructureRefinement&, TImage&)> change;
    QString message;  // empty: the run goes on
  } cases[] = {
      {"no image", [](TStructureRefinement&, TImage&) { gExperimentalImage = nullptr; },
       "You haven't loaded an experimental image"},
      {"pixels", [](TStructureRefinement&, TImage& e) { e.mCalibrationUnit = kPixels; },
       "The Image has not been calibrated. Please calibrate first"},
      {"another unit", [](TStructureRefinement&, TImage& e) { e.mCalibrationUnit = 3; },
       "The Image needs to be calibrated in Angstrom or Nanometer. Please calibrate"},
      {"nm",
       [](TStructureRefinement&, TImage& e) {
         e.mCalibrationUnit = kNanometer;
         e.mCalibrationX = e.mCalibrationY = 0.8f / float(e.Width());
         e.mPhysicalWidth = e.mPhysicalHeight = 0.8f;
       },
       ""},
      {"0.5 A wider", [](TStructureRefinement&, TImage& e) { e.mPhysicalWidth = 8.5f; },
       "The dimensions do not match. Simulated Image: 8.0x8.0 A, Experimental Image: 8.5x8.0 A"},
      {"0.49 A wider", [](TStructureRefinement&, TImage& e) { e.mPhysicalWidth = 8.49f; }, ""},
      {"complex comparison of a real image",
       [](TStructureRefinement& r, TImage&) { r.mRelaxationParams.imageComparisonType = kCompareComplexExitWave; },
       "For your Image Comparison Setting, the Exit Wave must be Complex"},
      {"cooling factor 1", [](TStructureRefinement& r, TImage&) { r.setDeltaTemp(1.0f); },
       "The cooling factor 1 must lie between 0 and 1"},
      {"cooling factor 0", [](TStructureRefinement& r, TImage&) { r.setDeltaTemp(0.0f); },
       "The cooling factor 0 must lie between 0 and 1"},
      {"no attempts", [](TStructureRefinement& r, TImage&) { r.mRelaxationParams.numAttemptsPerTemp = 0; },
       "The number of attempts per temperature (0) must be at least 1"},
      {"sparse electrons beyond int",
       [](TStructureRefinement& r, TImage&) {
         r.mSparseImage = true;
         r.electronCount = 3e9;
       },
       "The electron count 3e+09 of the sparse image is beyond 2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRun run(truth, "chi-square");
    run.r->mCutoffImageMatchingEnergy = 1e9;  // what passes ends at once
    TImage* experimental = gExperimentalImage;
    c.change(*run.r, *experimental);
    CapturingMessageSink sink;
    const bool ran = run.r->run(false);
    EXPECT_EQ(ran, c.message.isEmpty());
    EXPECT_EQ(sink.messages(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    EXPECT_EQ(run.r->mExperimentalImage, nullptr) << "the run's copies are gone";
    ASSERT_NE(gStructureRefinement, nullptr) << "the settings are published before the checks";
    EXPECT_EQ(gRelaxationParamRecord.deltaTemperature, run.r->mRelaxationParams.deltaTemperature);
    if (QByteArray(c.name) == "nm") EXPECT_FLOAT_EQ(run.r->mImageSampling, 8.0f / float(experimental->Width()));
  }

  // A sigma image of another size.
  ScriptedRun run(truth, "chi-square");
  TImage sigma(16, 16, nullptr, 90.0f, FloatData);
  gStandardDeviationImage = &sigma;
  CapturingMessageSink sink;
  EXPECT_FALSE(run.r->run(false));
  EXPECT_EQ(sink.messages(),
            QStringList{"The Standard Deviotion Image has different dimensions of that of the Experimental Image"});
  EXPECT_FALSE(run.r->mStandardDeviationImage);
  gStandardDeviationImage = nullptr;
}

TEST(RefinementRun, TheSettingsDialogAndTheCommandDecideWhetherARunStarts) {
  SyntheticTruth truth;
  ScriptedRun run(truth, "chi-square");
  run.r->mCutoffImageMatchingEnergy = 1e9;
  run.r->setRefinementList();
  int asked = 0;
  bool answer = false;
  const StructureRefinementSettingsDialog previous = SetStructureRefinementSettingsDialog([&](TStructureRefinement& r) {
    ++asked;
    EXPECT_EQ(&r, run.r.get());
    return answer;
  });
  CapturingMessageSink sink;
  delete gStructureRefinement;
  gStructureRefinement = nullptr;
  EXPECT_FALSE(run.r->execute(true, false));
  EXPECT_EQ(gStructureRefinement, nullptr) << "a cancelled dialog publishes nothing";
  answer = true;
  EXPECT_TRUE(run.r->execute(true, false));
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(run.r->execute(false, false));
  EXPECT_EQ(asked, 2) << "the script's run asks nothing";
  SetStructureRefinementSettingsDialog(previous);

  // With the settings asked for, the refined structure is shown at the end
  // when the settings say so; display shows it at any time.
  QStringList shown;
  const RefinedStructureDisplay display = SetRefinedStructureDisplay([&](TQuorixDataObject* document) {
    shown << QString::fromLatin1(document->mSpecimen->mName);
    delete document;
  });
  run.r->mShowFinalStructure = true;
  EXPECT_TRUE(run.r->execute(false, false));
  EXPECT_TRUE(shown.isEmpty()) << "not without the settings";
  EXPECT_TRUE(run.r->execute(true, false));
  run.r->display();
  EXPECT_EQ(shown, (QStringList{"Refined-start.at", "Refined-start.at"}));
  SetRefinedStructureDisplay(display);

  TSimulation* current = gCurrentSimulation;
  gCurrentSimulation = nullptr;
  EXPECT_FALSE(CompareAndRefine());
  EXPECT_EQ(sink.messages(), QStringList{"No Current Simulation\nMake sure there is an active Simulation Window"});
  gCurrentSimulation = current;
}

// ---- the ways a run ends ----

int Count(const QString& log, const QString& text) { return int(log.count(text)); }

TEST(RefinementRun, EndsOfARun) {
  SyntheticTruth truth;
  const QString top = "Top of Refinement.\t Cycle # ";
  const QString startingOver = "// \tPerforming Molecular Energy Minimization and starting over.\n";
  struct Case {
    const char* name;
    bool fromTruth;
    std::function<void(TStructureRefinement&)> set;
    std::function<void(const QString& log, TStructureRefinement&)> check;
  } cases[] = {
      {"energy below the cut-off at the start", false,
       [](TStructureRefinement& r) { r.mCutoffImageMatchingEnergy = 1e9; },
       [&](const QString& log, TStructureRefinement& r) {
         EXPECT_FALSE(log.contains("Temperature ="));
         EXPECT_TRUE(log.contains("from entire cycle of 0 shifts = 0.00\n"));
         EXPECT_TRUE(log.contains("// \t FINISHED: Image Matching Criteria has been met\t 'Energy' ("));
         EXPECT_EQ(r.mFinalImage->GetName(), "Final Image at the end of Refinement");
       }},
      {"one cycle without bond distances", false,
       [](TStructureRefinement& r) { r.mRunMolecularEnergyMinimization = true; },
       [&](const QString& log, TStructureRefinement&) {
         EXPECT_EQ(Count(log, top), 1);
         EXPECT_FALSE(log.contains("Minimization"));
       }},
      {"cycles with minimisations between them", true,
       [](TStructureRefinement& r) {
         r.mIncludeBondDistances = r.mRunMolecularEnergyMinimization = true;
         r.mNumMaximumCycles = 2;
         r.setStartTemp(1e-9f), r.setEndTemp(1e-10f);
       },
       [&](const QString& log, TStructureRefinement&) {
         EXPECT_EQ(Count(log, top), 3);
         EXPECT_EQ(Count(log, startingOver), 2);
         EXPECT_TRUE(
             log.contains("// \tNumber of cycles has reached maximum limit set at 2 major cycles. TERMINATING!\n"));
       }},
      {"the cycle limit", true,
       [](TStructureRefinement& r) {
         r.mIncludeBondDistances = r.mRunMolecularEnergyMinimization = true;
         r.mNumMaximumCycles = 0;
         r.setStartTemp(1e-9f), r.setEndTemp(1e-10f);
       },
       [&](const QString& log, TStructureRefinement&) {
         EXPECT_EQ(Count(log, top), 1);
         EXPECT_EQ(Count(log, startingOver), 0);
         EXPECT_TRUE(
             log.contains("// \tNumber of cycles has reached maximum limit set at 0 major cycles. TERMINATING!\n"));
       }},
      {"temperatures running out, within the cycle limit", false,
       [](TStructureRefinement& r) {
         r.mIncludeBondDistances = r.mRunMolecularEnergyMinimization = true;
         r.mUseLocalImageMatch = true;
         r.mNumAlowedSuccessiveIncreaseInRunningAverage = 1000;
         r.mNumMaximumCycles = 1;
       },
       [&](const QString& log, TStructureRefinement&) {
         EXPECT_EQ(Count(log, top), 2);
         EXPECT_TRUE(
             log.contains("// \tNumber of cycles has reached maximum limit set at 1 major cycles. TERMINATING!\n"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CapturingMessageSink sink;
    Random::seedThisThread(5);
    ScriptedRun run(truth, "chi-square", c.fromTruth ? truth.truthPath : QString());
    run.shortSchedule();
    c.set(*run.r);
    ASSERT_TRUE(run.r->run(false)) << sink.messages().join("\n").toStdString();
    const QString log = sink.log();
    EXPECT_TRUE(log.contains("\n*** Finished E="));
    c.check(log, *run.r);
  }
}

// The energies pushed into the rolling window before a text: one per loop
// and one per accepted trial.
int PushesBefore(const QString& log, qsizetype end) {
  const QString head = log.left(end);
  int pushes = int(head.count("\tLoop # "));
  const QRegularExpression accepted("Number of accepted shifts = (\\d+);");
  for (auto it = accepted.globalMatch(head); it.hasNext();) pushes += it.next().captured(1).toInt();
  return pushes;
}

TEST(RefinementRun, TheTrendTestWaitsForAFullWindow) {
  // Hot enough that every trial is taken: from the truth the energy climbs.
  SyntheticTruth truth;
  struct Case {
    bool minimise;
    QString text;
  } cases[] = {{false, "is above the allowed 1.0 and has risen "},
               {true, "// \tRolling Average Increasing. Performing Molecular Energy Minimization\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minimise);
    CapturingMessageSink sink;
    Random::seedThisThread(2);
    ScriptedRun run(truth, "chi-square", truth.truthPath);
    TStructureRefinement& r = *run.r;
    r.setStartTemp(1e6f), r.setEndTemp(5e5f), r.setDeltaTemp(0.4f);
    r.setMaxDisplacement(0.3f);
    r.mRelaxationParams.numAttemptsPerTemp = 20;
    r.mRelaxationParams.numSuccessfulAttempts = 100;
    r.mNumAlowedSuccessiveIncreaseInRunningAverage = 1000;
    r.mIncludeBondDistances = r.mRunMolecularEnergyMinimization = c.minimise;
    // One group: two energies a loop, so the window fills in the eighth.
    r.setRefinementList();
    r.mRefinementList.groups.resize(1);
    r.mRefinementList.numGroups = 1;
    ASSERT_TRUE(r.execute(false, false));
    const QString log = sink.log();
    const qsizetype at = log.indexOf(c.text);
    ASSERT_GE(at, 0) << log.toStdString();
    EXPECT_GE(PushesBefore(log, at), RollingEnergyWindow::kSize);
    // The energy had risen four times before the window was full: only the
    // window held the test back.
    const qsizetype fourth = log.indexOf("Number of succesive increases is 4\n");
    ASSERT_GE(fourth, 0);
    EXPECT_LT(PushesBefore(log, fourth), RollingEnergyWindow::kSize);
    if (!c.minimise) {
      const QRegularExpression line(
          "// \tRolling energy ([0-9.]+) is above the allowed 1.0 and has risen (\\d+) times "
          "in a row. TERMINATING!\n");
      const QRegularExpressionMatch m = line.match(log);
      ASSERT_TRUE(m.hasMatch());
      EXPECT_GT(m.captured(1).toDouble(), 1.0);
      EXPECT_GE(m.captured(2).toInt(), 4);
      EXPECT_FALSE(log.contains("Slope of rolling average"));
    }
  }
}

TEST(RefinementRun, ARequestedMinimisationIsServedOnceAfterATrial) {
  SyntheticTruth truth;
  struct Case {
    int type;
    QString text;
    int prompts;
  } cases[] = {{1, "// \t\tPerforming Molecular Energy Minimization. Force Constant = 25.00\n\n", 1},
               {0, "// \t\tPerforming Molecular Energy Minimization.\n\n", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    int prompts = 0;
    const RefinementForceConstantPrompt previous =
        SetRefinementForceConstantPrompt([&](const QString& prompt, float v) {
          ++prompts;
          EXPECT_EQ(prompt, "Enter the value for the Force Constant");
          EXPECT_FLOAT_EQ(v, 10.0f);
          return 25.0f;
        });
    CapturingMessageSink sink;
    ScriptedRun run(truth, "chi-square");
    run.shortSchedule();
    run.r->mBondingPotentialType = c.type;
    run.r->mRunEnergyMinimization = true;
    ASSERT_TRUE(run.r->run(false));
    SetRefinementForceConstantPrompt(previous);
    const QString log = sink.log();
    EXPECT_EQ(Count(log, c.text), 1);
    EXPECT_EQ(Count(log, "\n// \t\tFinished\n"), 1);
    EXPECT_EQ(prompts, c.prompts);
    EXPECT_FALSE(run.r->mRunEnergyMinimization);
    // Served after the first trial.
    EXPECT_EQ(Count(log.left(log.indexOf(c.text)), "Number of atoms in the group is"), 1);
  }
}

// ---- a stop ----

// Passes everything on to the sink below it and, at the k-th trial, asks
// for a stop (or sets gAbort, as the interface's cancel does).
class StopAtTrial final : public MessageSink {
public:
  StopAtTrial(int k, std::function<void()> stop) : mK(k), mStop(std::move(stop)) { mBelow = SetMessageSink(this); }
  ~StopAtTrial() override { SetMessageSink(mBelow); }
  void putMessage(const QString& text) override { mBelow->putMessage(text); }
  void report(const QString& text) override {
    mBelow->report(text);
    if (text.startsWith("Number of atoms in the group is") && ++mTrials == mK) mStop();
  }
  int trials() const { return mTrials; }

private:
  int mK, mTrials = 0;
  std::function<void()> mStop;
  MessageSink* mBelow = nullptr;
};

// A stop of the refinement's own is taken back at its end; one of the script
// whose step the refinement is stays for the script.
TEST(RefinementRun, AStopEndsWithTheLastAcceptedStructureAndItsImage) {
  SyntheticTruth truth;
  const struct {
    bool abort, inScript;
  } cases[] = {{false, false}, {true, false}, {true, true}};
  for (const auto& c : cases) {
    const bool abort = c.abort, inScript = c.inScript;
    SCOPED_TRACE(std::string(abort ? "gAbort in the propagation" : "stop request") + (inScript ? ", in a script" : ""));
    std::optional<WorkScope> script;
    if (inScript) script.emplace(QStringLiteral("the script \"a\""));
    CapturingMessageSink sink;
    Random::seedThisThread(9);
    ScriptedRun run(truth, "chi-square");
    TStructureRefinement& r = *run.r;
    const int k = 7;
    bool runningSeen = false;
    StopAtTrial stopper(k, [&] {
      runningSeen = StructureRefinementRunning();
      if (abort)
        gAbort = true;
      else
        r.mStopRequested = true;
    });
    ASSERT_TRUE(r.run(false));
    EXPECT_TRUE(runningSeen);
    EXPECT_FALSE(StructureRefinementRunning());
    EXPECT_EQ(stopper.trials(), k) << "no trial after the stop";
    const QString log = sink.log();
    EXPECT_TRUE(log.contains("\nAborted E=")) << log.right(300).toStdString();
    EXPECT_FALSE(log.contains("*** Finished E="));
    EXPECT_FALSE(r.mStopRequested);
    EXPECT_EQ(gAbort.load(), inScript);
    gAbort = false;
    ASSERT_TRUE(r.mFinalImage);
    EXPECT_EQ(r.mFinalImage->GetName(), "Last Accepted Image for Refinement");

    // The saved structure is the last accepted one: simulated again, it
    // gives the final image.
    ASSERT_TRUE(r.save("stopped"));
    TStructureRefinement again(truth.dir.filePath("stopped.at"));
    TRefinementSimulation& s = *again.mRefinementSimulation;
    ASSERT_TRUE(s.CalculateInitialPotential());
    ASSERT_TRUE(s.CalculateInitialExitWaveFunction());
    TImage image(1, 1, nullptr, 90.0f, FloatData);
    ASSERT_TRUE(s.CalculateNewImage(&image));
    const TArray& a = *image.GetArray();
    const TArray& f = *r.mFinalImage->GetArray();
    ASSERT_EQ(a.count, f.count);
    double worst = 0.0;
    for (int64_t i = 0; i < a.count; ++i) worst = std::max(worst, double(std::fabs(a.data[i] - f.data[i])));
    EXPECT_LT(worst, 1e-3 * const_cast<TArray&>(f).Stdv());
  }
}

TEST(RefinementRun, ALogThatCannotBeCreatedDoesNotEndTheRun) {
  SyntheticTruth truth;
  RecordingWindows windows;
  CapturingMessageSink sink;
  ScriptedRun run(truth, "chi-square");
  run.shortSchedule();
  run.r->mCreateLogFile = true;
  run.r->mCreateMovieFile = true;
  // The structure's folder, where the log and the movie go, is gone.
  ASSERT_TRUE(QDir(truth.dir.path()).removeRecursively());
  ASSERT_TRUE(run.r->run(true));
  const QString log = sink.log();
  EXPECT_TRUE(log.contains("could not be created")) << log.left(600).toStdString();
  EXPECT_TRUE(log.contains("the refinement goes on without it"));
  EXPECT_TRUE(log.contains("Failed to start the movie recorder"));
  EXPECT_TRUE(log.contains("\n*** Finished E="));
  EXPECT_TRUE(windows.window->calls.contains("setStopped"));
}

// ---- lifetime ----

TEST(RefinementRun, TheRefinementAndItsImagesLiveWhileTheCreatorOrTheWindowHoldsThem) {
  SyntheticTruth truth;
  enum Release { WindowDuringTheRun, WindowAfterTheRun, CreatorDuringTheRun };
  for (Release release : {WindowDuringTheRun, WindowAfterTheRun, CreatorDuringTheRun}) {
    SCOPED_TRACE(int(release));
    RecordingWindows windows;
    CapturingMessageSink sink;
    auto run = std::make_unique<ScriptedRun>(truth, "chi-square");
    run->shortSchedule();
    std::weak_ptr<TStructureRefinement> refinement = run->r;
    std::weak_ptr<TImage> shown;
    windows.onCall = [&](const QString& call) {
      if (call != "postIteration 1") return;
      shown = windows.window->experimental;
      if (release == WindowDuringTheRun) windows.window.reset();
      if (release == CreatorDuringTheRun) run->r.reset();
    };
    // Called through a plain pointer: only the creator, the window and the
    // run itself hold the refinement.
    TStructureRefinement* plain = run->r.get();
    ASSERT_TRUE(plain->run(true));
    EXPECT_TRUE(sink.log().contains("\n*** Finished E="));
    EXPECT_EQ(refinement.lock() ? refinement.lock()->mExperimentalImage : nullptr, nullptr);
    switch (release) {
      case WindowDuringTheRun:
        EXPECT_TRUE(shown.expired()) << "the run let go of the images it shared";
        EXPECT_FALSE(refinement.expired());
        break;
      case WindowAfterTheRun:
        EXPECT_FALSE(shown.expired()) << "the window's images outlive the run";
        windows.window.reset();
        EXPECT_TRUE(shown.expired());
        EXPECT_FALSE(refinement.expired()) << "the creator still holds it";
        break;
      case CreatorDuringTheRun:
        EXPECT_FALSE(refinement.expired()) << "the window holds it";
        EXPECT_FALSE(shown.expired());
        windows.window.reset();
        EXPECT_TRUE(refinement.expired());
        EXPECT_TRUE(shown.expired());
        break;
    }
    run.reset();
    windows.window.reset();
    EXPECT_TRUE(refinement.expired());
  }
}

}  // namespace refinement_run_test
