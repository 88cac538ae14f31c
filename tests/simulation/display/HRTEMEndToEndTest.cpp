// End to end along the HRTEM road: the committed silicon file opens in a
// structure display window (with Shift, a simulation display window beside
// it); the specimen dialog sets the thicknesses and the microscope dialog
// 200 kV with a focus series; the slice method becomes the 3-D potential
// (whose calculation shows a progress window); Full HRTEM Calculation runs
// from the menu,
// once stopped from its progress window (the exit waves stay uncalculated)
// and once to the end; exit waves and images appear in the structure
// display window; the exit-wave amplitudes are written as one MRC file,
// the images as floating-point TIFF and the diffraction pattern of an exit
// wave as text, and each is read back with mrcfile, tifffile and numpy and
// compared with the result records (check_exported_outputs.py). With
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
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <cmath>

#include "app/QuorinGlobals.h"
#include "app/StructureDocumentFileDialogs.h"
#include "app/TQuorinApplication.h"
#include "app/TWindow.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "image/TImage.h"
#include "image/formats/ImageWriters.h"
#include "simulation/display/TDisplayWindow.h"
#include "simulation/display/TSimulationWindow.h"
#include "simulation/document/OpenStructureDocument.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/windows/SimulationOutputExport.h"
#include "simulation/progress/EngineHooks.h"
#include "simulation/windows/TProgressDialog.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/simulation/display/DisplayWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr unsigned int C(const char (&code)[5]) { return FourCharCode(code); }

Qt::KeyboardModifiers Shift() { return Qt::ShiftModifier; }

void Type(QWidget* dialog, const char* name, const QString& text) {
  auto* field = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
  ASSERT_NE(field, nullptr) << name;
  field->selectAll();
  QTest::keyClicks(field, text);
}

void KeepPicture(QWidget* window, const char* name) {
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  window->grab().save(folder + "/" + name);
}

QStringList ShownNames(TDisplayWindow* window) {
  QStringList names;
  TDisplayObjectList* list = window->GetDisplayList();
  for (int i = 0; list && list->GetListObject(i); ++i)
    if (list->GetListObject(i)->IsImage()) names << static_cast<TImage*>(list->GetListObject(i))->GetName();
  return names;
}

// Presses Stop on the first progress window the calculation opens, as soon
// as it shows.
class StopAtFirstProgress {
public:
  StopAtFirstProgress() {
    mPrevious = SetProgressDisplayMaker([this](const QString& title, const QString& message, QWidget* parent) {
      TProgressIndicator* shown = mPrevious(title, message, parent);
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

private:
  ProgressDisplayMaker mPrevious;
  QString mTitle;
};

// Runs the checker; false when a module is missing (the test then skips).
bool Check(const QStringList& arguments, std::string* output) {
  QProcess python;
  python.start("/usr/bin/python3",
               QStringList{SourceTreePath("tests/simulation/windows/check_exported_outputs.py")} + arguments);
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

  // Thicknesses 10.86 to 21.72 Å by one cell, and 200 kV with foci -500 to -100 Å.
  AnswerNextModal([](QWidget* dialog) {
    Type(dialog, "thicknessStart", "10.86");
    Type(dialog, "thicknessEnd", "21.72");
    Type(dialog, "thicknessIncrement", "5.43");
    static_cast<QDialog*>(dialog)->accept();
  });
  ASSERT_TRUE(window->handleCommand(int(C("eSpc"))));
  AnswerNextModal([](QWidget* dialog) {
    Type(dialog, "voltage", "200");
    Type(dialog, "focusStart", "-500");
    Type(dialog, "focusEnd", "-100");
    Type(dialog, "focusIncrement", "200");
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
  EXPECT_TRUE(ShownNames(window).isEmpty());

  // The full run: exit waves and images in the structure display window.
  {
    CapturingMessageSink sink;
    gDisplayWindow = window;
    gFrontWindow = window;
    window->on_actionCalculateMenuAboutToShow();
    calc->trigger();
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
  }
  EXPECT_EQ(simulation.fStatus & (kStatusExitWaves | kStatusImages), kStatusExitWaves | kStatusImages);
  EXPECT_EQ(ShownNames(window),
            (QStringList{"Si001 Images T11A 1-3", "Si001 Images T16A 1-3", "Si001 Images T22A 1-3"}));
  KeepPicture(window, "hrtem-si-images.png");
  KeepPicture(beside, "hrtem-si-simulation-display-window.png");

  // Exports of the results, answered without dialogs.
  SimulationExportDialogs answers;
  answers.imageFile = [&dir](QString& chosen, int32_t, SimulationExportFormat& format, QWidget*) {
    chosen = dir.filePath(format.fileFormat == kMRCFile ? "amplitudes.mrc" : "images.tif");
    return true;
  };
  answers.diffractionPatternFile = [&dir](QString& chosen, QWidget*) {
    chosen = dir.filePath("pattern.txt");
    return true;
  };
  const SimulationExportDialogs kept = SetSimulationExportDialogs(answers);
  const PrintFileOptionRec keptOptions = gPrintFileOptionRec;
  const QString nx = QString::number(simulation.fNx), ny = QString::number(simulation.fNy);
  CapturingMessageSink sink;

  // The exit-wave amplitudes (the amplitude choice of Alt on Exit Wave).
  SimulationExportFormat mrc{kMRCFile, 3};
  SimulationOutputSelection amplitudes;
  amplitudes.displayType = kExitWaveAmplitude;
  amplitudes.outputs = {0, 1, 2};
  gPrintFileOptionRec.complexPart = 0;
  EXPECT_EQ(ExportSimulationOutputs(simulation, amplitudes, mrc, window), 1);

  // The nine images as floating-point TIFF.
  SimulationExportFormat tiff{kFloatTiffFile, 2};
  SimulationOutputSelection images;
  images.displayType = kImageDisplay;
  images.outputs = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(ExportSimulationOutputs(simulation, images, tiff, window), 9);

  // The diffraction pattern of the second exit wave, as amplitudes and as
  // intensities, with the pattern's own indices.
  gPrintFileOptionRec.crystalIndices = 0;
  SimulationOutputSelection pattern;
  pattern.displayType = kExitWaveComplex;
  pattern.index = 1;
  pattern.fourier = true;
  pattern.outputs = {1};
  EXPECT_EQ(ExportSimulationOutputs(simulation, pattern, tiff, window), 1);
  ASSERT_TRUE(QFile::rename(dir.filePath("pattern_001.txt"), dir.filePath("amplitudes_001.txt")));
  gPrintFileOptionRec.complexPart = 1;
  EXPECT_EQ(ExportSimulationOutputs(simulation, pattern, tiff, window), 1);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
  gPrintFileOptionRec = keptOptions;
  SetSimulationExportDialogs(kept);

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
  Check({"pattern", dir.filePath("amplitudes_001.txt"), simulation.ResultFilePath(".mout"), nx, ny, "1", "amplitude"},
        &output);
  Check({"pattern", dir.filePath("pattern_001.txt"), simulation.ResultFilePath(".mout"), nx, ny, "1", "intensity"},
        &output);
  CloseAllDisplayWindows();
}
