// End to end along the HRTEM road: the committed silicon file opens in a
// structure display window (with Shift, a simulation display window beside
// it); the specimen dialog sets the thicknesses and the microscope dialog
// 200 kV with a focus series; the slice method becomes the 3-D potential
// (whose calculation shows a progress window); Full HRTEM Calculation runs
// from the menu, stopped from its progress window once in the potentials
// and once in the multislice run (the potentials stay, the exit waves stay
// uncalculated, and the output panel and the control window say so), and
// once to the end. The
// images appear in the structure display window; exit wave, image and
// diffraction pattern are then shown through the output control window in
// the structure display window and through the simulation display window's
// output panel in its widget. The exit-wave amplitudes (Alt on Exit Wave)
// are written through "->FIle" as one MRC file, the images as
// floating-point TIFF and the diffraction pattern of an exit wave as text,
// and each is read back with mrcfile, tifffile and numpy and compared with
// the result records (check_exported_outputs.py). With
// QUORIN_SCREENSHOT_DIR set (run under Xvfb with the xcb platform) the
// windows are kept as pictures.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <cmath>
#include <memory>

#include "gui/QuorinGlobals.h"
#include "app/StructureDocumentFileDialogs.h"
#include "app/TQuorinApplication.h"
#include "gui/TWindow.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "image/TImage.h"
#include "image/formats/ImageWriters.h"
#include "simulation/ui/display/SimulationOutputPanel.h"
#include "simulation/ui/display/TControlWindow.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/ui/display/TSimulationWindow.h"
#include "simulation/document/OpenStructureDocument.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/ui/output/SimulationOutputExport.h"
#include "core/progress/EngineHooks.h"
#include "simulation/ui/output/TProgressDialog.h"
#include "simulation/ui/output/TSimulationDisplayWidget.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

using display_test::C;

Qt::KeyboardModifiers Shift() { return Qt::ShiftModifier; }

QStringList ImageNames(TDisplayObjectList* list) {
  QStringList names;
  for (int i = 0; list && list->GetListObject(i); ++i)
    if (list->GetListObject(i)->IsImage()) names << static_cast<TImage*>(list->GetListObject(i))->GetName();
  return names;
}

int PatternCount(TDisplayObjectList* list) {
  int n = 0;
  for (int i = 0; list && list->GetListObject(i); ++i)
    if (list->GetListObject(i)->GetType() == C("dpat")) ++n;
  return n;
}

// The answers a person gives to the output control window's questions.
struct Answers {
  int index = 1;
  bool all = false;
  short complexType = 0;
};

// Presses Stop on the first progress window the calculation opens (with
// the title given, the first of that title), as soon as it shows; records
// the titles of the windows opened.
class StopAtFirstProgress {
public:
  explicit StopAtFirstProgress(const QString& wanted = QString()) {
    mPrevious = SetProgressDisplayMaker([this, wanted](const QString& title, const QString& message, QWidget* parent) {
      TProgressIndicator* shown = mPrevious(title, message, parent);
      mShown << title;
      if (!wanted.isEmpty() && title != wanted) return shown;
      if (auto* progress = dynamic_cast<TProgressDialog*>(shown); progress && mTitle.isEmpty())
        if (auto* stop = progress->findChild<QPushButton*>("stop")) {
          mTitle = title;
          stop->click();
        }
      return shown;
    });
  }
  ~StopAtFirstProgress() { SetProgressDisplayMaker(mPrevious); }
  QString title() const { return mTitle; }
  QStringList shown() const { return mShown; }

private:
  ProgressDisplayMaker mPrevious;
  QString mTitle;
  QStringList mShown;
};

// Runs the checker; false when a module is missing (the test then skips).
bool Check(const QStringList& arguments, std::string* output) {
  QProcess python;
  python.start("/usr/bin/python3",
               QStringList{SourceTreePath("tests/simulation/ui/windows/check_exported_outputs.py")} + arguments);
  python.waitForFinished(60000);
  *output = (python.readAllStandardOutput() + python.readAllStandardError()).toStdString();
  if (python.exitCode() == 3) return false;
  EXPECT_EQ(python.exitCode(), 0) << arguments.join(' ').toStdString() << ": " << *output;
  return true;
}

}  // namespace

TEST(HRTEMEndToEnd, SiliconFromTheDialogsThroughCalculationToCheckedExports) {
  TestApplication();
  EnsureStructureDisplayInstalled();
  // The output control window and the panels that work it, as main installs them.
  InstallSimulationOutputPanelHandler();
  KeepGlobal keepControl(gControlWindow);
  auto control = std::make_unique<TControlWindow>();
  gControlWindow = control.get();
  Answers answers;
  const ControlWindowPrompts keptPrompts = SetControlWindowPrompts({
      [&answers](const char*, const char*, int& index, bool& all) {
        index = answers.index;
        all = answers.all;
        return true;
      },
      [&answers](const char*, int) { return answers.index; },
      [&answers](short) { return answers.complexType; },
  });
  gAbort = false;
  QTemporaryDir dir;
  const QString path = dir.filePath("Si001.at");
  ASSERT_TRUE(QFile::copy(DisplayFixture("Si001.at"), path));
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  const OpeningModifierSource previous = SetOpeningModifierSource(&Shift);
  ASSERT_TRUE(OpenStructureDocument(path));
  SetOpeningModifierSource(previous);
  TDisplayWindow* window = FrontDisplayWindow();
  ASSERT_TRUE(window);
  window->resize(900, 700);
  TQuorixDataObject* document = window->GetDataObject();
  TSimulation& simulation = *window->GetSimulation();
  TSimulationDisplayWindow* beside = nullptr;
  for (TWindow* w : qWindowList)
    if (auto* s = qobject_cast<TSimulationDisplayWindow*>(w)) beside = s;
  ASSERT_TRUE(beside);
  EXPECT_EQ(beside->document(), document);
  beside->resize(800, 600);
  auto panel = [beside](const char* name) {
    QToolButton* button = beside->findChild<QToolButton*>(QString::fromLatin1(name));
    EXPECT_TRUE(button && button->isEnabled()) << name;
    return button;
  };
  auto controlButton = [&control](const char* name) {
    return control->findChild<QPushButton*>(QString::fromLatin1(name));
  };

  // Thicknesses 10.86 to 21.72 Å by one cell, and 200 kV with foci -500 to -100 Å.
  AnswerNextModal([](QWidget* dialog) {
    TypeIntoField(dialog, "thicknessStart", "10.86");
    TypeIntoField(dialog, "thicknessEnd", "21.72");
    TypeIntoField(dialog, "thicknessIncrement", "5.43");
    static_cast<QDialog*>(dialog)->accept();
  });
  ASSERT_TRUE(window->handleCommand(int(C("eSpc"))));
  AnswerNextModal([](QWidget* dialog) {
    TypeIntoField(dialog, "voltage", "200");
    TypeIntoField(dialog, "focusStart", "-500");
    TypeIntoField(dialog, "focusEnd", "-100");
    TypeIntoField(dialog, "focusIncrement", "200");
    static_cast<QDialog*>(dialog)->accept();
  });
  ASSERT_TRUE(window->handleCommand(int(C("eMic"))));
  ASSERT_EQ(simulation.fNumThickness, 3);
  ASSERT_EQ(simulation.fNumFocus, 3);
  EXPECT_EQ(document->mMicroscope->voltage, 200.0f);
  EXPECT_NEAR(simulation.fThicknessStart, 10.86f, 1e-3f);

  // The 3-D potential (Options > Slice Method...), whose calculation shows a
  // progress window; the application's document dialogs for this test.
  StructureDocumentDialogs* const documentDialogs = GetStructureDocumentDialogs();
  InstallStructureDocumentFileDialogs();
  AnswerNextModal([](QWidget* dialog) {
    if (auto* threeD = dialog->findChild<QRadioButton*>("threeD")) threeD->setChecked(true);
    static_cast<QDialog*>(dialog)->accept();
  });
  ASSERT_TRUE(window->handleCommand(int(C("slmt"))));
  SetStructureDocumentDialogs(documentDialogs);
  ASSERT_TRUE(simulation.fUse3DPotential);

  // Full HRTEM Calculation from the menu, stopped from its progress window.
  gDisplayWindow = window;
  gFrontWindow = window;
  window->on_actionCalculateMenuAboutToShow();
  QAction* calc = TestApplication()->FindAction("actionFull_Calculation");
  ASSERT_TRUE(calc);
  ASSERT_TRUE(calc->isEnabled());
  {
    CapturingMessageSink sink;
    StopAtFirstProgress stopper;
    calc->trigger();
    EXPECT_EQ(stopper.title(), "Calculating 3D Potential");
  }
  gAbort = false;
  EXPECT_EQ(simulation.fStatus & kStatusExitWaves, 0) << simulation.fStatus;
  EXPECT_TRUE(ShownImageNames(window).isEmpty());

  // Again, stopped in the multislice run, from its own progress window: the
  // potentials just made stay, the exit waves are still to be calculated.
  {
    CapturingMessageSink sink;
    StopAtFirstProgress stopper("Calculating Exit Wave(s)");
    gDisplayWindow = window;
    gFrontWindow = window;
    window->on_actionCalculateMenuAboutToShow();
    ASSERT_TRUE(calc->isEnabled());
    calc->trigger();
    EXPECT_EQ(stopper.title(), "Calculating Exit Wave(s)");
    EXPECT_EQ(stopper.shown(), (QStringList{"Calculating 3D Potential", "Calculating Exit Wave(s)"}));
    EXPECT_EQ(sink.messages(), QStringList{"Calculation Canceled"});
  }
  EXPECT_FALSE(gAbort);
  EXPECT_EQ(gProgressDialog, nullptr);
  EXPECT_EQ(simulation.fStatus & (kStatusPotentials | kStatusExitWaves), kStatusPotentials) << simulation.fStatus;
  EXPECT_TRUE(QFile::exists(simulation.ResultFilePath(".pout")));
  EXPECT_TRUE(ShownImageNames(window).isEmpty());
  {
    // Exit Wave on the output panel (and on the control window) is refused.
    CapturingMessageSink sink;
    QTest::mouseClick(panel("exitWave"), Qt::LeftButton);
    QTest::mousePress(controlButton("exitWave"), Qt::LeftButton);
    EXPECT_EQ(sink.messages(),
              (QStringList{"The Exit Wave needs to be Calculated", "The Exit Wave needs to be Calculated"}));
    EXPECT_FALSE(panel("exitWave")->isChecked());
    EXPECT_FALSE(controlButton("exitWave")->isChecked());
    EXPECT_EQ(control->mSource, -1);
  }

  // The full run: exit waves and images in the structure display window,
  // on the potentials the stopped run left.
  {
    CapturingMessageSink sink;
    StopAtFirstProgress watcher("no such window");
    gDisplayWindow = window;
    gFrontWindow = window;
    window->on_actionCalculateMenuAboutToShow();
    calc->trigger();
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
    EXPECT_FALSE(watcher.shown().contains("Calculating 3D Potential"));
    EXPECT_TRUE(watcher.shown().contains("Calculating Exit Wave(s)"));
  }
  EXPECT_EQ(simulation.fStatus & (kStatusExitWaves | kStatusImages), kStatusExitWaves | kStatusImages);
  EXPECT_EQ(ShownImageNames(window),
            (QStringList{"Si001 Images T11A 1-3", "Si001 Images T16A 1-3", "Si001 Images T22A 1-3"}));
  KeepPicture(window, "hrtem-si-images.png");

  CapturingMessageSink sink;
  // Exit wave and diffraction pattern through the control window, into the
  // structure display window (automatic erase: one at a time).
  gCurrentSimulation = &simulation;
  answers.index = 2;
  QTest::mousePress(controlButton("exitWave"), Qt::LeftButton);
  controlButton("display")->click();
  EXPECT_EQ(ShownImageNames(window), QStringList{"Si001 ExitWave-Complex T16A"});
  answers.index = 3;
  QTest::mousePress(controlButton("diffractionPattern"), Qt::LeftButton);
  controlButton("display")->click();
  EXPECT_EQ(PatternCount(window->GetDisplayList()), 1);
  KeepPicture(window, "hrtem-si-diffraction-pattern.png");

  // Exit wave, image and diffraction pattern through the simulation display
  // window's panel, into its widget; the structure display window keeps its pattern.
  auto besideList = [beside] { return beside->displayWidget()->GetDisplayList(); };
  gCurrentSimulation = nullptr;
  answers.index = 1;
  QTest::mouseClick(panel("exitWave"), Qt::LeftButton);
  EXPECT_TRUE(panel("exitWave")->isChecked());
  QTest::mouseClick(panel("display"), Qt::LeftButton);
  EXPECT_FALSE(panel("exitWave")->isChecked());
  EXPECT_EQ(ImageNames(besideList()), QStringList{"Si001 ExitWave-Complex T11A"});
  KeepPicture(beside, "hrtem-si-panel-exit-wave.png");
  answers.index = 9;
  QTest::mouseClick(panel("image"), Qt::LeftButton);
  QTest::mouseClick(panel("display"), Qt::LeftButton);
  EXPECT_EQ(ImageNames(besideList()), QStringList{"Si001 Image T22A F-100A"});
  KeepPicture(beside, "hrtem-si-panel-image.png");
  answers.index = 2;
  QTest::mouseClick(panel("diffractionPattern"), Qt::LeftButton);
  EXPECT_TRUE(panel("fourierTransform")->isChecked());
  QTest::mouseClick(panel("display"), Qt::LeftButton);
  EXPECT_EQ(PatternCount(besideList()), 1);
  EXPECT_TRUE(ImageNames(besideList()).isEmpty());
  KeepPicture(beside, "hrtem-si-panel-diffraction-pattern.png");
  EXPECT_EQ(PatternCount(window->GetDisplayList()), 1);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();

  // Exports through "->FIle", the save dialogs answered without showing.
  SimulationExportDialogs chooser;
  chooser.imageFile = [&dir](QString& chosen, int32_t displayType, SimulationExportFormat& format, QWidget*) {
    if (displayType == kExitWaveAmplitude)
      format = {kMRCFile, 3};
    else
      format = {kFloatTiffFile, 2};
    chosen = dir.filePath(format.fileFormat == kMRCFile ? "amplitudes.mrc" : "images.tif");
    return true;
  };
  chooser.diffractionPatternFile = [&dir](QString& chosen, QWidget*) {
    chosen = dir.filePath("pattern.txt");
    return true;
  };
  const SimulationExportDialogs kept = SetSimulationExportDialogs(chooser);
  const PrintFileOptionRec keptOptions = gPrintFileOptionRec;
  gPrintFileOptionRec.crystalIndices = 0;  // the pattern's own indices
  const QString nx = QString::number(simulation.fNx), ny = QString::number(simulation.fNy);

  // The three exit-wave amplitudes: Alt on Exit Wave, the amplitude, Select All.
  gCurrentSimulation = &simulation;
  answers = {1, true, 2};
  QTest::mousePress(controlButton("exitWave"), Qt::LeftButton, Qt::AltModifier);
  EXPECT_EQ(control->mDisplayType, kExitWaveAmplitude);
  EXPECT_EQ(gPrintFileOptionRec.complexPart, 0);
  controlButton("file")->click();
  EXPECT_TRUE(QFile::exists(dir.filePath("amplitudes.mrc")));

  // The diffraction pattern of the second exit wave, as amplitudes (the
  // print option of the amplitude choice) through the panel ...
  answers = {2, false, 2};
  QTest::mouseClick(panel("diffractionPattern"), Qt::LeftButton);
  QTest::mouseClick(panel("file"), Qt::LeftButton);
  ASSERT_TRUE(QFile::rename(dir.filePath("pattern_001.txt"), dir.filePath("amplitudes_001.txt")));
  // ... and as intensities after the intensity choice.
  answers = {2, false, 1};
  QTest::mousePress(controlButton("exitWave"), Qt::LeftButton, Qt::AltModifier);
  EXPECT_EQ(gPrintFileOptionRec.complexPart, 1);
  controlButton("cancel")->click();
  QTest::mousePress(controlButton("diffractionPattern"), Qt::LeftButton);
  controlButton("file")->click();

  // The nine images as floating-point TIFF, Select All on the panel.
  answers = {1, true, 0};
  QTest::mouseClick(panel("image"), Qt::LeftButton);
  QTest::mouseClick(panel("file"), Qt::LeftButton);
  EXPECT_FALSE(panel("image")->isChecked());
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
  gPrintFileOptionRec = keptOptions;
  SetSimulationExportDialogs(kept);
  SetControlWindowPrompts(keptPrompts);

  std::string output;
  if (!Check({"mrc", dir.filePath("amplitudes.mrc"), simulation.ResultFilePath(".mout"), nx, ny, "3", "amplitude"},
             &output)) {
    CloseAllDisplayWindows();
    GTEST_SKIP() << output;
  }
  for (int k : {0, 4, 8})
    Check({"tiff", dir.filePath(QString::asprintf("images_%03d.tif", k + 1)), simulation.ResultFilePath(".iout"), nx,
           ny, QString::number(k), "real"},
          &output);
  EXPECT_FALSE(QFile::exists(dir.filePath("images_010.tif")));
  Check({"pattern", dir.filePath("amplitudes_001.txt"), simulation.ResultFilePath(".mout"), nx, ny, "1", "amplitude"},
        &output);
  Check({"pattern", dir.filePath("pattern_001.txt"), simulation.ResultFilePath(".mout"), nx, ny, "1", "intensity"},
        &output);
  gCurrentSimulation = nullptr;
  CloseAllDisplayWindows();
}
