// The microscope-parameter refinement's settings dialog and progress window:
// what the dialog shows and writes, the region button, the window's buttons
// through a run, a stop and a save, and the window closed right after a run.

#include "analysis/refinement/MicroscopeRefinementRun.h"
#include "analysis/refinement/TMicroscopeRefinement.h"
#include "analysis/refinement/TRefinementSimulation.h"
#include "analysis/ui/TParameterRefinementDialog.h"
#include "analysis/ui/TParameterRefinementProgressWindow.h"
#include "analysis/ui/TStructureRefinementProgressWindow.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Random.h"
#include "image/TImage.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/output/TSetImageComparisonDialog.h"
#include "tests/analysis/refinement/SaveChooser.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>
#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

extern TImage* gExperimentalImage;
extern TImage* gStandardDeviationImage;

namespace parameter_refinement_windows_test {

template <typename W>
W* Child(QWidget& window, const char* name) {
  W* w = window.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}
QString Text(QWidget& w, const char* name) {
  if (auto* e = w.findChild<QLineEdit*>(QString::fromLatin1(name))) return e->text();
  return Child<QLabel>(w, name)->text();
}
void SetText(QWidget& w, const char* name, const QString& text) { Child<QLineEdit>(w, name)->setText(text); }

// A simulation of the committed cell (optionally oblique) and its own image
// as the experiment.
struct Simulation {
  QTemporaryDir dir;
  std::unique_ptr<TQuorixDataObject> document;
  std::unique_ptr<TImage> experiment;
  TImage* previous = gExperimentalImage;

  explicit Simulation(const QByteArray& cellLine = QByteArray()) {
    PrepareImageWindowTest();
    EnsureCrystalResources();
    gAbort = false;
    gStandardDeviationImage = nullptr;
    QByteArray cell = ReadAll(SourceTreePath("tests/analysis/refinement/fixtures/focus_cell.at"));
    if (!cellLine.isEmpty()) cell.replace("8.000000 8.000000 3.000000 90.000000 90.000000 90.000000", cellLine);
    const QString path = dir.filePath("cell.at");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(cell) == cell.size());
    f.close();
    CapturingMessageSink quiet;
    document = std::make_unique<TQuorixDataObject>(path);
    experiment = std::make_unique<TImage>(64, 64, nullptr, 90.0f, FloatData);
    float* p = experiment->GetArray()->data;
    for (int i = 0; i < 64 * 64; ++i) p[i] = float((i * 37) % 101);
    experiment->GetArray()->InvalidateStatistics();
    experiment->mPhysicalWidth = experiment->mPhysicalHeight = 8.0f;
    experiment->mCalibrationX = experiment->mCalibrationY = 8.0f / 64.0f;
    experiment->mCalibrationUnit = kAngstrom;
    experiment->UpdateCalibrationUnitString();
    gExperimentalImage = experiment.get();
  }
  ~Simulation() { gExperimentalImage = previous; }

  std::shared_ptr<TMicroscopeRefinement> refinement() const {
    auto r = std::make_shared<TMicroscopeRefinement>(document->mSimulation);
    r->mOutputDirectory = dir.path();
    return r;
  }
};

// ---- the dialog ----

TEST(ParameterRefinementDialog, OpensByTheComparisonTypeAndEnablesRefineWithABox) {
  Simulation sim;
  struct Case {
    int type;
    const char* checked;
    const char *start, *end, *limit, *label;
  } cases[] = {{0, "useXCF", "0.01000", "0.00010", "0.01000", "Stop for 1-XCF less than "},
               {1, "useChiSquare", "0.10000", "0.00100", "1.00000", "Stop for CHI-Square less than "},
               {2, "useReciprocalXCF", "0.01000", "0.00010", "0.12345", "Stop when fit has reached"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto r = sim.refinement();
    r->comparisonType = c.type;
    r->agreementLimit = 0.12345f;
    r->startTemperature = 3.0f;
    r->numParameters = 4;
    TParameterRefinementDialog dialog(r.get(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Microscope Parameter Refinement Settings");
    EXPECT_TRUE(Child<QRadioButton>(dialog, c.checked)->isChecked());
    EXPECT_EQ(Text(dialog, "startTemperature"), c.start);
    EXPECT_EQ(Text(dialog, "endTemperature"), c.end);
    EXPECT_EQ(Text(dialog, "imageAgreementLimit"), c.limit);
    EXPECT_EQ(Text(dialog, "imageFitLabel"), c.label);
    EXPECT_EQ(r->numParameters, 0);
    EXPECT_EQ(r->mExperimentalImage, gExperimentalImage);
    // The model's values as start values.
    EXPECT_EQ(Text(dialog, "startThickness"), "24");
    EXPECT_EQ(Text(dialog, "startFocus"), "-400");
    EXPECT_EQ(Text(dialog, "startCs"), "1.20");
    EXPECT_EQ(Text(dialog, "startDivergence"), "0.200");
    EXPECT_EQ(Text(dialog, "deltaThickness"), "5");
    EXPECT_EQ(Text(dialog, "delta3FoldAstigmatism"), "1000");

    QPushButton* refine = dialog.refineButton();
    EXPECT_EQ(refine->text(), "Refine...");
    EXPECT_FALSE(refine->isEnabled());
    Child<QCheckBox>(dialog, "refineFocus")->click();
    EXPECT_TRUE(refine->isEnabled());
    Child<QCheckBox>(dialog, "refineCs")->click();
    Child<QCheckBox>(dialog, "refineFocus")->click();
    EXPECT_TRUE(refine->isEnabled());
    Child<QCheckBox>(dialog, "refineCs")->click();
    EXPECT_FALSE(refine->isEnabled());
    // A cross-correlation button sets the temperatures, not the limit.
    Child<QRadioButton>(dialog, "useXCF")->click();
    EXPECT_EQ(Text(dialog, "startTemperature"), "0.01");
    EXPECT_EQ(Text(dialog, "imageAgreementLimit"), c.limit);
  }
}

TEST(ParameterRefinementDialog, AcceptWritesTheRecordTheMicroscopeAndTheSimulation) {
  Simulation sim;
  auto r = sim.refinement();
  TParameterRefinementDialog dialog(r.get(), nullptr);
  for (const char* box : {"refineThickness", "refineFocus", "refineCs", "refineDelta", "refineDivergence",
                          "refineCrystalTilt", "refineAstigmatism", "refine3FoldAstigmatism"})
    Child<QCheckBox>(dialog, box)->click();
  SetText(dialog, "startThickness", "21");
  SetText(dialog, "startFocus", "-350");
  SetText(dialog, "startCs", "0.7");
  SetText(dialog, "startDelta", "40");
  SetText(dialog, "startDivergence", "0.5");
  SetText(dialog, "startAstigmatism", "30");
  SetText(dialog, "startAstigmatismAngle", "45");
  SetText(dialog, "start3FoldAstigmatism", "500");
  SetText(dialog, "start3FoldAstigmatismAngle", "-10");
  SetText(dialog, "deltaTemperature", "0.85");
  SetText(dialog, "numAttemptsPerTemp", "12");
  Child<QRadioButton>(dialog, "useChiSquare")->click();
  Child<QCheckBox>(dialog, "createLogFile")->setChecked(true);

  // Text that is no number is refused, naming its field; nothing changes.
  SetText(dialog, "deltaFocus", "1OO");
  {
    CapturingMessageSink sink;
    dialog.accept();
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_EQ(sink.messages()[0], "Defocus [\u00C5] (max change): \"1OO\" is not a number");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(r->numParameters, 8) << "the boxes' count, no entries written";
    EXPECT_FLOAT_EQ(r->mMicroscope->focus, -400.0f);
  }
  SetText(dialog, "deltaFocus", "100");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);

  const TRefinementSimulation& s = *r->refinementSimulation();
  const TMicroscope& m = *r->mMicroscope;
  EXPECT_FLOAT_EQ(s.fCurrentThickness, 21.0f);
  EXPECT_FLOAT_EQ(float(r->mSpecimen->mThickness.x), 24.0f) << "the specimen keeps its thickness";
  EXPECT_FLOAT_EQ(s.fCurrentFocus, -350.0f);
  EXPECT_FLOAT_EQ(m.focus, -350.0f);
  EXPECT_FLOAT_EQ(m.cs, 0.7e7f);
  EXPECT_FLOAT_EQ(m.delta, 40.0f);
  EXPECT_FLOAT_EQ(m.divergence, 0.0005f);
  EXPECT_FLOAT_EQ(m.astig2, 30.0f);
  EXPECT_FLOAT_EQ(m.astig2Angle, 45.0f);
  EXPECT_FLOAT_EQ(m.astig3, 500.0f);
  EXPECT_FLOAT_EQ(m.astig3Angle, -10.0f);
  EXPECT_EQ(r->comparisonType, 1);
  EXPECT_FLOAT_EQ(r->deltaTemperature, 0.85f);
  EXPECT_EQ(r->numAttemptsPerTemp, 12);
  EXPECT_TRUE(r->mWriteLog);
  ASSERT_EQ(r->numParameters, 8);
  const struct {
    uint32_t code;
    float min, max, start, step;
  } expected[] = {{THIC, 0, 1000, 21, 5},        {DEFO, -100000, 100000, -350, 100}, {CS, 0, 100, 0.7f, 0.1f},
                  {DEL, 0, 1000, 40, 10},        {DIV, 0, 10, 0.5f, 0.1f},           {CTLT, 0, 10000, 0, 1},
                  {ASTI, 0, 100000, 30, 10},     {AST3, 0, 100000, 500, 1000}};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const FittingParameter& p = r->parameters[i];
    EXPECT_EQ(p.code, expected[i].code);
    EXPECT_FLOAT_EQ(p.minValue, expected[i].min);
    EXPECT_FLOAT_EQ(p.maxValue, expected[i].max);
    EXPECT_FLOAT_EQ(p.startValue, expected[i].start);
    EXPECT_FLOAT_EQ(p.step, expected[i].step);
  }
  EXPECT_FLOAT_EQ(r->parameters[6].startValue2, 45.0f);
}

TEST(ParameterRefinementDialog, TheTiltStartGoesToTheLaueCentreAndBackOnAnObliqueCell) {
  Simulation sim("7.000000 9.000000 3.000000 90.000000 90.000000 110.000000");
  auto r = sim.refinement();
  {
    TParameterRefinementDialog dialog(r.get(), nullptr);
    SetText(dialog, "startTiltMagnitude", "5");
    SetText(dialog, "startTiltAngle", "30");
    Child<QCheckBox>(dialog, "refineCrystalTilt")->click();
    dialog.accept();
  }
  const double h = r->refinementSimulation()->fCrystalTilt.x, k = r->refinementSimulation()->fCrystalTilt.y;
  // numpy: the reciprocal vector of the tilt, |g| = sin(theta)/lambda at psi
  // from a, solved for h a* + k b* of the oblique cell.
  QProcess python;
  python.start("/usr/bin/python3",
               {"-c",
                "import numpy as np, sys\n"
                "lam, th, psi = float(sys.argv[1]), 5e-3, np.radians(30)\n"
                "a = np.array([7.0, 0]); g = np.radians(110); b = 9.0 * np.array([np.cos(g), np.sin(g)])\n"
                "R = np.linalg.inv(np.array([a, b]))\n"  // columns a*, b*
                "v = np.sin(th) / lam * np.array([np.cos(psi), np.sin(psi)])\n"
                "print(*np.linalg.solve(R, v))",
                QString::number(r->mMicroscope->wavelength, 'g', 10)});
  ASSERT_TRUE(python.waitForFinished(20000));
  const QStringList hk = QString::fromLatin1(python.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
  ASSERT_EQ(hk.size(), 2) << python.readAllStandardError().toStdString();
  EXPECT_NEAR(h, hk[0].toDouble(), 1e-4);
  EXPECT_NEAR(k, hk[1].toDouble(), 1e-4);
  // Opened again, the dialog shows the same tilt.
  TParameterRefinementDialog again(r.get(), nullptr);
  EXPECT_EQ(Text(again, "startTiltMagnitude"), "5");
  EXPECT_EQ(Text(again, "startTiltAngle"), "30");
}

TEST(ParameterRefinementDialog, TheRegionButtonSetsTheRunsRegion) {
  Simulation sim;
  auto r = sim.refinement();
  const FRect kept = gComparisonRect;
  gComparisonRect.top = gComparisonRect.left = 0.2, gComparisonRect.bottom = gComparisonRect.right = 0.6;
  TParameterRefinementDialog dialog(r.get(), nullptr);
  bool opened = false;
  QTimer::singleShot(0, [&] {
    auto* region = qobject_cast<TSetImageComparisonDialog*>(QApplication::activeModalWidget());
    if (!region) return;
    opened = true;
    QMetaObject::invokeMethod(region, "setUseEntireImage");
    region->accept();
  });
  Child<QPushButton>(dialog, "setComparisonArea")->click();
  EXPECT_TRUE(opened);
  EXPECT_DOUBLE_EQ(gComparisonRect.right, 1.0);
  Child<QCheckBox>(dialog, "refineFocus")->click();
  dialog.accept();
  EXPECT_DOUBLE_EQ(r->comparisonRect.top, 0.0);
  EXPECT_DOUBLE_EQ(r->comparisonRect.bottom, 1.0);
  gComparisonRect = kept;
  // Without an experimental image the button does nothing.
  gExperimentalImage = nullptr;
  TParameterRefinementDialog none(r.get(), nullptr);
  Child<QPushButton>(none, "setComparisonArea")->click();
}

// ---- the window ----

// The run configured as the dialog would, with the installed windows.
struct WindowRun {
  Simulation sim;
  ParameterRefinementSettingsDialog keptDialog;
  ParameterRefinementProgressMaker keptMaker;
  EngineHooks keptHooks;
  QPointer<TParameterRefinementProgressWindow> window;
  WindowRun() {
    InstallParameterRefinementWindows();
    keptDialog = SetParameterRefinementSettingsDialog([](TMicroscopeRefinement& r) {
      r.numParameters = 0;
      FittingParameter& p = r.parameters[r.numParameters++];
      p.code = DEFO, p.startValue = -300.0f, p.step = 100.0f, p.minValue = -100000.0f, p.maxValue = 100000.0f;
      r.numAttemptsPerTemp = 3, r.deltaTemperature = 0.5f, r.agreementLimit = 1e-6f;
      r.mWriteLog = true;
      return true;
    });
    gCurrentSimulation = sim.document->mSimulation;
    EngineHooks hooks;
    hooks.handleEvents = [] { QCoreApplication::processEvents(); };
    keptHooks = SetEngineHooks(hooks);
  }
  ~WindowRun() {
    gCurrentSimulation = nullptr;
    SetEngineHooks(keptHooks);
    SetParameterRefinementSettingsDialog(keptDialog);
    if (window) {
      window->runEnded();
      window->close();
    }
    FlushEvents();
  }
  // Calls act once with the window while the run goes.
  void whileRunning(std::function<void(TParameterRefinementProgressWindow&)> act) {
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [this, act] {
      TParameterRefinementProgressWindow* w = Shown();
      if (!w || !ParameterRefinementRunning() || w->LiveGraph()->PointCount() < 1) return;
      poll.stop();
      act(*w);
    });
    poll.start();
  }
  QTimer poll;
  static TParameterRefinementProgressWindow* Shown() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TParameterRefinementProgressWindow*>(w); p && p->isVisible()) return p;
    return nullptr;
  }
};

TEST(ParameterRefinementWindow, ThroughARunTheButtonsFollowTheRunAndClosingAfterTheEndReleasesIt) {
  WindowRun run;
  std::weak_ptr<TMicroscopeRefinement> held;
  bool checkedWhileRunning = false;
  // While the run goes, the buttons but Stop are off.
  run.whileRunning([&](TParameterRefinementProgressWindow& w) {
    checkedWhileRunning = true;
    EXPECT_EQ(Text(w, "status"), "Running...");
    EXPECT_TRUE(Child<QPushButton>(w, "stopCalculation")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(w, "dismiss")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(w, "saveParameters")->isEnabled());
    EXPECT_TRUE(Child<QCheckBox>(w, "CBDefocus")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(w, "CBThickness")->isChecked());
  });
  // The run opens no image window but the final image's.
  InstallImageWindows();
  const QList<TImageWindow*> before = ImageWindows();
  Random::seedThisThread(3);
  EXPECT_TRUE(CompareAndRefineParameters());
  run.window = WindowRun::Shown();
  ASSERT_TRUE(run.window);
  EXPECT_TRUE(checkedWhileRunning);
  QStringList opened;
  for (TImageWindow* w : ImageWindows())
    if (!before.contains(w)) {
      opened << w->GetImage()->GetName();
      EXPECT_TRUE(w->windowTitle().endsWith(" : Final Image at the end of Refinement"))
          << w->windowTitle().toStdString();
      const TArray& shown = *w->GetImage()->GetArray();
      const TArray& final = *run.window->Refinement()->mFinalImage->GetArray();
      ASSERT_EQ(shown.count, final.count);
      EXPECT_TRUE(std::equal(shown.data, shown.data + shown.count, final.data)) << "the final image";
    }
  EXPECT_EQ(opened, QStringList{"Final Image at the end of Refinement"});
  held = run.window->Refinement()->weak_from_this();
  EXPECT_EQ(Text(*run.window, "status"), "Finished");
  EXPECT_TRUE(run.window->windowTitle().startsWith("Parameter Refinement - cell"));
  EXPECT_TRUE(Child<QPushButton>(*run.window, "dismiss")->isEnabled());
  EXPECT_GE(run.window->LiveGraph()->PointCount(), 2);
  EXPECT_TRUE(run.window->LogFilePath().startsWith(run.sim.dir.path() + "/cell_"));
  EXPECT_EQ(Text(*run.window, "logFileName"), QFileInfo(run.window->LogFilePath()).fileName());
  EXPECT_NE(Text(*run.window, "defocus"), "TextLabel");
  // Closed right after the end: the window and the refinement go.
  EXPECT_TRUE(run.window->close());
  FlushEvents();
  EXPECT_FALSE(run.window);
  EXPECT_TRUE(held.expired());
}

TEST(ParameterRefinementWindow, StopOnlyAsksAndSaveClosesOnlyAfterASave) {
  WindowRun run;
  run.whileRunning([&](TParameterRefinementProgressWindow& w) {
    Child<QPushButton>(w, "stopCalculation")->click();
    EXPECT_EQ(Text(w, "status"), "Canceled");
    EXPECT_FALSE(Child<QPushButton>(w, "dismiss")->isEnabled()) << "the run still works on the refinement";
  });
  EXPECT_TRUE(CompareAndRefineParameters());
  run.window = WindowRun::Shown();
  ASSERT_TRUE(run.window);
  EXPECT_EQ(Text(*run.window, "status"), "Canceled");
  EXPECT_TRUE(Child<QPushButton>(*run.window, "dismiss")->isEnabled());
  TMicroscopeRefinement* r = run.window->Refinement();
  EXPECT_FLOAT_EQ(r->mMicroscope->focus, r->refinementSimulation()->fCurrentFocus);

  // A cancelled save keeps the window; a save closes it.
  SaveChooser chooser;
  StructureDocumentDialogs* kept = SetStructureDocumentDialogs(&chooser);
  Child<QPushButton>(*run.window, "saveParameters")->click();
  FlushEvents();
  EXPECT_TRUE(run.window) << "cancelled: the window stays";
  chooser.path = run.sim.dir.filePath("refined.at");
  Child<QPushButton>(*run.window, "saveParameters")->click();
  FlushEvents();
  SetStructureDocumentDialogs(kept);
  EXPECT_FALSE(run.window);
  EXPECT_TRUE(ReadAll(chooser.path).startsWith("Quorin Structure File"));
}

// A close while the run goes stops it as Stop does, and the window goes once
// the run has returned to the event loop.
TEST(ParameterRefinementWindow, ACloseWhileRunningStopsTheRunAndFollowsItsEnd) {
  WindowRun run;
  bool closed = true;
  run.whileRunning([&](TParameterRefinementProgressWindow& w) { closed = w.close(); });
  CompareAndRefineParameters();
  EXPECT_FALSE(closed);
  run.window = WindowRun::Shown();
  ASSERT_TRUE(run.window);
  QTest::qWait(200);
  FlushEvents();
  EXPECT_FALSE(run.window);
}

}  // namespace parameter_refinement_windows_test
