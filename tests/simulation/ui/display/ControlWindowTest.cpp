// The output control window on a copper-oxide cell of 2 thicknesses and 3
// foci whose result files the engine writes: the sources and their prompts
// (answers outside 1 ... n, Select All, Alt on Exit Wave), Fourier
// Transform, Display as one image, montages of layouts 0 and 1 and of the
// user's table, a Select All volume, fixed-size images, failures, and the rules behind them
// (names, unit cells, the fixed image's square, the montage flow).
// Pictures of the window, a montage and a volume go to
// QUORIN_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "analysis/reconstruction/MALFiles.h"
#include "gui/QuorinGlobals.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "image/TDisplaySettings.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/formats/ImageImport.h"
#include "image/formats/ImageWriters.h"
#include "simulation/ui/display/ControlWindowOutputs.h"
#include "simulation/ui/display/TControlWindow.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/ui/output/SimulationObjectInfo.h"
#include "simulation/ui/output/SimulationOutputExport.h"
#include "simulation/ui/output/TMontageDialog.h"
#include "simulation/ui/output/TSImage.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

using display_test::C;

// The copper-oxide cell (4 x 4 x 2 Å) with 2 thicknesses (2, 4 Å) and 3
// foci (-300, -200, -100 Å), calculated, in a display window; a control
// window whose prompts answer from the test.
class ControlFixture {
public:
  explicit ControlFixture(const char* name = "control_cell", const char* cell = "result_cell.at") {
    gAbort = false;
    QFile base(DisplayFixture(QString::fromLatin1(cell)));
    EXPECT_TRUE(base.open(QIODevice::ReadOnly));
    QString text = QString::fromLatin1(base.readAll());
    text.replace("2.000000,6.000000,2.000000", "2.000000,4.000000,2.000000");
    text.replace("-300.000000,100.000000,100.000000", "-300.000000,-100.000000,100.000000");
    path = dir.filePath(QString::fromLatin1(name) + ".at");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toLatin1());
    file.close();
    window = OpenInDisplayWindow(path);
    if (!window) return;
    window->resize(900, 700);
    window->handleCommand(int(C("calc")));
    window->Erase();
    gCurrentSimulation = window->GetSimulation();
    previousPrompts = SetControlWindowPrompts({
        [this](const char*, const char*, int& index, bool& all) {
          ++prompts;
          proposed = index;
          if (cancelPrompt) return false;
          index = answer;
          all = selectAll;
          return true;
        },
        [this](const char*, int value) {
          ++prompts;
          proposed = value;
          return answer;
        },
        [this](short current) {
          complexAsked = current;
          return complexAnswer;
        },
    });
  }
  ~ControlFixture() {
    SetControlWindowPrompts(std::move(previousPrompts));
    control.reset();
    gCurrentSimulation = nullptr;
    CloseAllDisplayWindows();
  }

  TSimulation& simulation() { return *window->GetSimulation(); }
  TDisplaySettings& settings() { return *simulation().fDisplaySettings; }
  QPushButton* button(const char* name) { return control->findChild<QPushButton*>(QString::fromLatin1(name)); }
  void press(const char* name, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mousePress(button(name), Qt::LeftButton, modifiers);
  }
  void click(const char* name) { button(name)->click(); }
  std::vector<TImage*> shownImages() const {
    std::vector<TImage*> images;
    TDisplayObjectList* list = window->GetDisplayList();
    for (int i = 0; list && list->GetListObject(i); ++i)
      if (list->GetListObject(i)->IsImage()) images.push_back(static_cast<TImage*>(list->GetListObject(i)));
    return images;
  }

  QTemporaryDir dir;
  QString path;
  TDisplayWindow* window = nullptr;
  std::unique_ptr<TControlWindow> control = std::make_unique<TControlWindow>();
  ControlWindowPrompts previousPrompts;
  int answer = 1;
  bool selectAll = false;
  bool cancelPrompt = false;
  int prompts = 0;
  int proposed = 0;
  short complexAnswer = 0;
  short complexAsked = -1;
};

int NumberOf(TImage* image) {
  auto* info = dynamic_cast<TImageInfo*>(image->GetInfo());
  return info ? int(info->mNumber) : -1;
}

// Runs the checker of exported outputs; false, with its words in output,
// when python3 lacks a module it needs.
bool CheckExport(const QStringList& arguments, std::string* output) {
  QProcess python;
  python.start("/usr/bin/python3",
               QStringList{SourceTreePath("tests/simulation/ui/windows/check_exported_outputs.py")} + arguments);
  EXPECT_TRUE(python.waitForFinished(60000));
  const std::string said = python.readAllStandardOutput().toStdString() + python.readAllStandardError().toStdString();
  if (python.exitCode() == 3) {
    *output = said;
    return false;
  }
  EXPECT_EQ(python.exitCode(), 0) << arguments.join(' ').toStdString() << ": " << said;
  return true;
}

// ---- the rules ----

TEST(ControlWindowRules, NamesAndInformationTextsOfEachKind) {
  struct Case {
    int type;
    int i;
    float t, f;
    const char *info, *single, *collective, *stack;
  } cases[] = {
      {1, 0, 2, -300, "Projected Potential", "S Potential(1)", "S Potentials (1-6)", "S Potentials"},
      {2, 1, 4, 0, "XWF Complex T4A", "S ExitWave-Complex T4A", "S ExitWaves-Complex (1-6)", "S ExitWaves-Complex"},
      {3, 1, 4, 0, "XWF Intensity at 4A", "S ExitWave-Intensity T4A", "S ExitWaves-Intensity (1-6)",
       "S ExitWave-Intensities"},
      {4, 0, 2, 0, "XWF Amplitude at 2A", "S ExitWave-Amplitude T2A", "S ExitWaves-Amplitude (1-6)",
       "S ExitWave-Amplitudes"},
      {5, 0, 2, 0, "XWF Phase at 2A", "S ExitWave-Phase T2A", "S ExitWaves-Phase (1-6)", "S ExitWave-Phases"},
      {6, 4, 4, -200, "", "S Image T4A F-200A", "S Images (1-6)", "S Images"},
      {7, 4, 4, -200, "Image WF Complex # 5, F = -200A, T = 4A", "S ImagePlane WaveFunction-Complex T4A F-200A",
       "S ImagePlane WaveFunctions-Complex (1-6)", "S ImagePlane WaveFunctions-Complex"},
      {10, 0, 2, -300, "Image WF Phase # 1, F = -300A, T = 2A", "S ImagePlane WaveFunction-Phase T2A F-300A",
       "S ImagePlane WaveFunctions-Phase (1-6)", "S ImagePlane WaveFunctions-Phase"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const OutputTexts texts = ControlWindowOutputTexts(c.type, "S", c.i, c.t, c.f, 6);
    EXPECT_EQ(texts.info, QString::fromUtf8(c.info));
    EXPECT_EQ(texts.single, QString::fromUtf8(c.single));
    EXPECT_EQ(texts.collective, QString::fromUtf8(c.collective));
    EXPECT_EQ(texts.stackTitle, QString::fromUtf8(c.stack));
  }
  EXPECT_EQ(DiffractogramText(2, 4.0f, 0.0f), "Diffraction Pattern [4A]");
  EXPECT_EQ(DiffractogramText(1, 4.0f, 0.0f), "Structure Factors");
  EXPECT_EQ(DiffractogramText(6, 4.0f, -100.0f), QString::fromUtf8("FT of Image [T=4Å, F=-100A]"));
}

TEST(ControlWindowRules, UnitCellFieldsAndTheFixedImageSquare) {
  TControlWindow window;
  const struct {
    const char* text;
    int cells;
  } cases[] = {{"0", 1}, {"abc", 1}, {"250", 100}, {"7", 7}, {"-4", 1}};
  for (const auto& c : cases) {
    window.numX->setText(c.text);
    window.numY->setText("3");
    int x = 0, y = 0;
    window.getNumberOfUnitCells(x, y);
    EXPECT_EQ(x, c.cells) << c.text;
    EXPECT_EQ(window.mUnitCellsX, c.cells) << c.text;
    EXPECT_EQ(y, 3);
  }
  // A single cell is cut about its centre; several cells from the corner.
  EXPECT_EQ(FixedImageSquare(100, 160, true), QRect(0, 30, 100, 100));
  EXPECT_EQ(FixedImageSquare(160, 100, true), QRect(30, 0, 100, 100));
  EXPECT_EQ(FixedImageSquare(100, 160, false), QRect(0, 0, 100, 100));
}

TEST(ControlWindowRules, MontageFlowWrapsAndStopsAtTheBottom) {
  TDisplaySettings settings;
  settings.montageStartX = settings.montageStartY = 2;
  settings.montageDx = settings.montageDy = 2;
  settings.fitMontageImagesToCells = false;  // no fit to cells
  // Three columns of 100-pixel images in a 250-pixel area: the third wraps
  // early; a third line no longer fits 300 pixels.
  MontageFlow flow(settings, 250, 300, 2, 3);
  QPoint p;
  ASSERT_TRUE(flow.Place(0, 100, 100, p));
  EXPECT_EQ(p, QPoint(2, 2));
  ASSERT_TRUE(flow.Place(1, 100, 100, p));
  EXPECT_EQ(p, QPoint(104, 2));
  ASSERT_TRUE(flow.Place(2, 100, 100, p));
  EXPECT_EQ(p, QPoint(2, 104));
  EXPECT_FALSE(flow.Place(0, 100, 100, p));  // 206 + 100 leaves the area

  settings.fitMontageImagesToCells = true;
  MontageFlow fitted(settings, 302, 202, 2, 3);  // cells of 98.67 x 98 pixels
  EXPECT_FLOAT_EQ(fitted.ShownScale(50, 50), 1.0f);
  EXPECT_NEAR(fitted.ShownScale(200, 100), 98.6667f / 200.0f, 1e-4f);
}

// ---- the window on calculated results ----

TEST(ControlWindow, SourcesNeedASimulationAndCalculatedOutputs) {
  CapturingMessageSink sink;
  TControlWindow window;
  gCurrentSimulation = nullptr;
  QTest::mousePress(window.findChild<QPushButton*>("image"), Qt::LeftButton);
  EXPECT_EQ(sink.messages(), QStringList({"There is no Simulation Object Selected"}));
  EXPECT_FALSE(window.findChild<QPushButton*>("image")->isChecked());
  EXPECT_EQ(window.mSource, -1);
  // Display and Fourier Transform without a source only uncheck.
  window.findChild<QPushButton*>("display")->click();
  window.findChild<QPushButton*>("fourierTransform")->click();
  EXPECT_FALSE(window.findChild<QPushButton*>("display")->isChecked());
  EXPECT_FALSE(window.findChild<QPushButton*>("fourierTransform")->isChecked());
  EXPECT_EQ(sink.messages().size(), 1);
  // Closing is refused unless the program quits.
  window.show();
  EXPECT_FALSE(window.close());
}

// The kind buttons say that they only choose: Display shows what they chose.
TEST(ControlWindow, KindButtonsSayThatDisplayShows) {
  TControlWindow window;
  for (const char* name : {"potential", "exitWave", "diffractionPattern", "image"}) {
    const QString tip = window.findChild<QPushButton*>(name)->toolTip();
    EXPECT_TRUE(tip.startsWith("Selects the ") && tip.contains("Display shows them")) << name << ": "
                                                                                       << tip.toStdString();
  }
  EXPECT_FALSE(window.findChild<QPushButton*>("display")->toolTip().isEmpty());
}

TEST(ControlWindow, PromptAnswersAreLimitedToTheOutputs) {
  ControlFixture f;
  ASSERT_TRUE(f.window);
  ASSERT_EQ(f.simulation().fNumThickness, 2);
  ASSERT_EQ(f.simulation().fNumFocus, 3);
  const struct {
    int answer;
    int index;
  } cases[] = {{0, 0}, {-3, 0}, {4, 3}, {6, 5}, {99, 5}};
  for (const auto& c : cases) {
    f.answer = c.answer;
    f.press("image");
    EXPECT_EQ(f.control->mSource, 3);
    EXPECT_EQ(f.control->mDisplayType, 6);
    EXPECT_EQ(f.control->mIndex, c.index) << c.answer;
    EXPECT_EQ(f.control->mLastImage, c.index);
    f.click("cancel");
  }
  // The prompt proposes the output after the last one chosen.
  f.answer = 2;
  f.press("image");
  EXPECT_EQ(f.proposed, 6);  // the last was 6 of 6: limited
  f.click("cancel");
  f.press("image");
  EXPECT_EQ(f.proposed, 3);
  f.click("cancel");
  // A cancelled prompt leaves no source selected.
  f.cancelPrompt = true;
  f.press("exitWave");
  EXPECT_EQ(f.control->mSource, -1);
  EXPECT_FALSE(f.button("exitWave")->isChecked());
}

TEST(ControlWindow, DisplayShowsTheChosenImageWithItsNameAndInformation) {
  ControlFixture f;
  ASSERT_TRUE(f.window);
  CapturingMessageSink sink;
  f.answer = 5;
  f.press("image");
  f.click("display");
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
  const std::vector<TImage*> shown = f.shownImages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->GetType(), C("simg"));
  EXPECT_EQ(shown[0]->GetName(), "control_cell Image T4A F-200A");
  EXPECT_EQ(NumberOf(shown[0]), 5);
  EXPECT_STREQ(shown[0]->GetInfo()->text, "Image # 5 F = -200A T = 4A");
  EXPECT_EQ(shown[0]->mDisplaySettings, f.simulation().fDisplaySettings);
  EXPECT_EQ(f.control->mSource, -1);
  EXPECT_FALSE(f.button("image")->isChecked() || f.button("display")->isChecked());

  // Two unit cells across and three down repeat the cell.
  f.control->numX->setText("2");
  f.control->numY->setText("3");
  f.answer = 1;
  f.press("potential");
  f.click("display");
  const std::vector<TImage*> potential = f.shownImages();
  ASSERT_EQ(potential.size(), 1u);  // automatic erase
  EXPECT_EQ(potential[0]->GetName(), "control_cell Potential(1)");
  auto* simulated = dynamic_cast<TSImage*>(potential[0]);
  ASSERT_NE(simulated, nullptr);
  EXPECT_EQ(simulated->mUnitCellsX, 2);
  EXPECT_EQ(simulated->mUnitCellsY, 3);
  EXPECT_NEAR(simulated->mPhysicalHeight / simulated->mPhysicalWidth, 1.5f, 0.02f);
}

// A polar cell (4 x 5 x 3 Å, Ga at the origin, O at (0.25, 0.3)): its
// potential and exit wave written through "->FIle" as floating-point TIFF
// hold the rows as Display shows them. Read back by tifffile, each equals
// the shown image saved by itself (the road of Show Image in new Window and
// Save), and O lies 30 % of the cell above the bottom edge, not below the top.
TEST(ControlWindow, ExportsOpenAsDisplayShowsThem) {
  ControlFixture f("polar_cell", "polar_cell.at");
  ASSERT_TRUE(f.window);
  QTemporaryDir out;
  QString chosen;
  SimulationExportDialogs dialogs;
  dialogs.imageFile = [&](QString& path, int32_t, SimulationExportFormat& format, QWidget*) {
    path = out.filePath(chosen);
    format.fileFormat = kFloatTiffFile;
    return true;
  };
  const SimulationExportDialogs kept = SetSimulationExportDialogs(dialogs);
  struct Case {
    const char* source;
    const char* part;
  };
  for (const Case c : {Case{"potential", "real"}, Case{"exitWave", "phase"}}) {
    SCOPED_TRACE(c.source);
    CapturingMessageSink sink;
    f.answer = 1;
    f.press(c.source);
    f.click("display");
    const std::vector<TImage*> shown = f.shownImages();
    ASSERT_EQ(shown.size(), 1u);
    const std::unique_ptr<TImage> copy(static_cast<TImage*>(shown[0]->Copy()));
    QString saved = out.filePath(QString::fromLatin1(c.source) + "-shown.tif");
    ASSERT_TRUE(copy->DoFile(saved, kFloatTiffFile));
    chosen = QString::fromLatin1(c.source) + ".tif";
    f.press(c.source);
    f.click("file");
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
    const QString exported = out.filePath(QString::fromLatin1(c.source) + "_001.tif");
    ASSERT_TRUE(QFile::exists(exported));
    std::string output;
    if (!CheckExport({"same", exported, saved}, &output)) {
      SetSimulationExportDialogs(kept);
      GTEST_SKIP() << output;
    }
    CheckExport({"polar", exported, "0.25", "0.3", c.part}, &output);
    CheckExport({"polar", saved, "0.25", "0.3", c.part}, &output);
  }
  SetSimulationExportDialogs(kept);
}

// One polar cell in a fixed-size image and in a MAL file: both cut the cell
// (16 x 20 pixels) to its centred 16 x 16 square and resample it to 48
// pixels, and keep the shown rows: O, 30 % of the cell above its bottom
// edge, lies a quarter of the square above the bottom, where the potential
// is higher than at the mirror position a quarter below the top.
TEST(ControlWindow, FixedImagesAndMALFilesKeepTheShownRows) {
  ControlFixture f("polar_cell", "polar_cell.at");
  ASSERT_TRUE(f.window);
  constexpr int kSide = 48;
  const auto oxygenAboveItsMirror = [](const std::vector<float>& values) {
    const int column = kSide / 4;
    return values[size_t(kSide - kSide / 4) * kSide + column] > values[size_t(kSide / 4) * kSide + column];
  };

  std::vector<std::unique_ptr<TImage>> opened;
  SetImageDisplayHook([&opened](TImage* image) { opened.emplace_back(image); });
  f.settings().createFixedImage = true;
  f.settings().imageSize = kSide;
  f.settings().imageMagnification = 4.0f / float(kSide);  // the 4 Å of a across
  f.press("potential");
  f.click("display");
  SetImageDisplayHook({});
  f.settings().createFixedImage = false;
  ASSERT_EQ(opened.size(), 1u);
  const TArray& fixed = *opened[0]->GetArray();
  ASSERT_EQ(fixed.Width(), kSide);
  ASSERT_EQ(fixed.Height(), kSide);
  std::vector<float> real(size_t(kSide) * kSide);
  const int step = fixed.IsComplex() ? 2 : 1;
  for (size_t i = 0; i < real.size(); ++i) real[i] = fixed.data[i * step];
  EXPECT_TRUE(oxygenAboveItsMirror(real)) << "fixed-size image";

  QTemporaryDir out;
  SimulationExportDialogs dialogs;
  dialogs.imageFile = [&](QString& path, int32_t, SimulationExportFormat& format, QWidget*) {
    path = out.filePath("mal.dat");
    format.fileFormat = kMALFile;
    return true;
  };
  dialogs.malOptions = [](MalOptionsRecord& options, QWidget*) {
    options.imageSize = kSide;
    options.sampling = 0.4f / float(kSide);  // nm: the same 4 Å field of view
    return true;
  };
  const SimulationExportDialogs kept = SetSimulationExportDialogs(dialogs);
  CapturingMessageSink sink;
  f.press("potential");
  f.click("file");
  SetSimulationExportDialogs(kept);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
  const QStringList written = QDir(out.path()).entryList({"*.dat"}, QDir::Files);
  ASSERT_EQ(written.size(), 1) << written.join(' ').toStdString();
  QFile mal(out.filePath(written[0]));
  ASSERT_TRUE(mal.open(QIODevice::ReadOnly));
  const QByteArray bytes = mal.readAll();
  ASSERT_EQ(bytes.size(), kSide * kSide * 2);
  std::vector<float> levels(size_t(kSide) * kSide);
  for (size_t i = 0; i < levels.size(); ++i) {
    uint16_t level;
    std::memcpy(&level, bytes.constData() + 2 * i, 2);
    levels[i] = float(level);
  }
  EXPECT_TRUE(oxygenAboveItsMirror(levels)) << "MAL file";
}

TEST(ControlWindow, ImagesTakeTheAtomOverlayOfTheDisplayWindow) {
  ControlFixture f;
  ASSERT_TRUE(f.window);
  f.control->numX->setText("3");
  f.control->numY->setText("3");
  for (bool overlay : {false, true}) {
    if (f.window->atomOverlay() != overlay) f.window->handleCommand(int(C("ovrl")));
    ASSERT_EQ(f.window->atomOverlay(), overlay);
    f.answer = 1;
    f.press("image");
    f.click("display");
    const std::vector<TImage*> shown = f.shownImages();
    ASSERT_EQ(shown.size(), 1u);
    auto* image = dynamic_cast<TSImage*>(shown[0]);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->mOverlayAtoms, overlay);
  }
  SaveScreenshot(f.window, "control_window_atom_overlay");
}

TEST(ControlWindow, MontageLayoutsPlaceImagesByThicknessAndFocus) {
  ControlFixture f;
  ASSERT_TRUE(f.window);
  f.settings().montageOn = true;
  // Six unit cells each way: every image of the montage repeats its cell.
  f.control->numX->setText("6");
  f.control->numY->setText("6");
  for (int layout : {0, 1}) {
    SCOPED_TRACE(layout);
    f.settings().montageLayout = layout;
    f.prompts = 0;
    f.press("image");
    EXPECT_EQ(f.prompts, 0);  // a montage asks for no output
    f.click("display");
    std::vector<TImage*> shown = f.shownImages();
    ASSERT_EQ(shown.size(), 6u);
    // Rows by their top, columns by their left.
    std::vector<int> tops, lefts;
    for (TImage* image : shown) {
      tops.push_back(image->mRect.top());
      lefts.push_back(image->mRect.left());
    }
    std::sort(tops.begin(), tops.end());
    std::sort(lefts.begin(), lefts.end());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    lefts.erase(std::unique(lefts.begin(), lefts.end()), lefts.end());
    const int rows = layout == 0 ? 2 : 3, columns = layout == 0 ? 3 : 2;
    ASSERT_EQ(int(tops.size()), rows);
    ASSERT_EQ(int(lefts.size()), columns);
    for (TImage* image : shown) {
      const int i = int(std::find(tops.begin(), tops.end(), image->mRect.top()) - tops.begin());
      const int j = int(std::find(lefts.begin(), lefts.end(), image->mRect.left()) - lefts.begin());
      const int expected = layout == 0 ? 3 * i + j : i + 3 * j;
      EXPECT_EQ(NumberOf(image), expected + 1) << "row " << i << " column " << j;
      auto* simulated = dynamic_cast<TSImage*>(image);
      ASSERT_NE(simulated, nullptr);
      EXPECT_EQ(simulated->mUnitCellsX, 6);
      EXPECT_EQ(simulated->mUnitCellsY, 6);
    }
    EXPECT_TRUE(f.window->automaticErase());  // restored after the montage
    if (layout == 0) SaveScreenshot(f.window, "control_window_montage_2x3");
  }
}

// Rows by their top, columns by their left: the image number (from 1) at
// each place of a montage, 0 where nothing stands.
std::vector<std::vector<int>> MontageNumbers(const std::vector<TImage*>& shown) {
  std::vector<int> tops, lefts;
  for (TImage* image : shown) {
    tops.push_back(image->mRect.top());
    lefts.push_back(image->mRect.left());
  }
  std::sort(tops.begin(), tops.end());
  std::sort(lefts.begin(), lefts.end());
  tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
  lefts.erase(std::unique(lefts.begin(), lefts.end()), lefts.end());
  std::vector<std::vector<int>> numbers(tops.size(), std::vector<int>(lefts.size(), 0));
  for (TImage* image : shown) {
    const size_t i = size_t(std::find(tops.begin(), tops.end(), image->mRect.top()) - tops.begin());
    const size_t j = size_t(std::find(lefts.begin(), lefts.end(), image->mRect.left()) - lefts.begin());
    numbers[i][j] = NumberOf(image);
  }
  return numbers;
}

TEST(ControlWindow, TheUserLayoutShowsTheTableOfTheMontageDialog) {
  ControlFixture f;
  ASSERT_TRUE(f.window);
  f.settings().montageOn = true;
  f.settings().montageLayout = kMontageUserDefined;
  // Before the layout is defined the first output is shown.
  f.press("image");
  f.click("display");
  ASSERT_EQ(f.shownImages().size(), 1u);
  EXPECT_EQ(NumberOf(f.shownImages()[0]), 1);

  // Foci 1 and 3 of both thicknesses, thickness across: images 1 4 / 3 6.
  {
    TMontageOptionsDialog dialog(&f.settings(), 2, 3, nullptr);
    dialog.findChild<QLineEdit*>("incrementFocus")->setText("2");
    dialog.findChild<QRadioButton*>("thicknessAcross")->setChecked(true);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
  }
  f.press("image");
  f.click("display");
  EXPECT_EQ(MontageNumbers(f.shownImages()), (std::vector<std::vector<int>>{{1, 4}, {3, 6}}));

  // A number outside the series leaves its cell empty; the others keep
  // their places.
  const std::vector<TImage*> before = f.shownImages();
  std::vector<QPoint> places;
  for (TImage* image : before) places.push_back(image->mRect.topLeft());
  f.settings().montageTable[0][1] = 7;
  f.press("image");
  f.click("display");
  const std::vector<TImage*> after = f.shownImages();
  ASSERT_EQ(after.size(), 3u);
  for (TImage* image : after)
    EXPECT_NE(std::find(places.begin(), places.end(), image->mRect.topLeft()), places.end()) << NumberOf(image);
  EXPECT_EQ(MontageNumbers(after), (std::vector<std::vector<int>>{{1, 0}, {3, 6}}));

  // Exit waves show one output.
  f.press("exitWave");
  f.click("display");
  ASSERT_EQ(f.shownImages().size(), 1u);
  EXPECT_STREQ(f.shownImages()[0]->GetInfo()->text, "XWF Complex T2A");
}

TEST(ControlWindow, SelectAllMakesOneVolumeSpacedByTheFocusStep) {
  ControlFixture f;
  ASSERT_TRUE(f.window);
  f.selectAll = true;
  f.answer = 2;
  f.press("image");
  EXPECT_TRUE(f.control->mSelectAll);
  f.click("display");
  const std::vector<TImage*> shown = f.shownImages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->GetType(), C("sect"));
  TImage3D* volume = shown[0]->mImage3D;
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->depth, 6);
  EXPECT_FLOAT_EQ(volume->samplingZ, 100.0f);
  EXPECT_FLOAT_EQ(volume->sizeZ, 600.0f);
  EXPECT_EQ(volume->calibrationUnit, uint32_t(kAngstrom));
  EXPECT_EQ(volume->name, "control_cell Images (1-6)");
  SaveScreenshot(f.window, "control_window_select_all_volume");
}

TEST(ControlWindow, FourierTransformTogglesOnlyForTheComplexExitWave) {
  ControlFixture f;
  ASSERT_TRUE(f.window);
  f.answer = 1;
  f.press("exitWave");
  EXPECT_EQ(f.control->mDisplayType, 2);
  f.click("fourierTransform");
  EXPECT_EQ(f.control->mFourier, 1);
  f.click("fourierTransform");
  EXPECT_EQ(f.control->mFourier, 0);
  EXPECT_FALSE(f.button("fourierTransform")->isChecked());
  f.click("cancel");

  f.press("image");
  f.click("fourierTransform");
  f.click("fourierTransform");
  EXPECT_EQ(f.control->mFourier, 1);
  EXPECT_TRUE(f.button("fourierTransform")->isChecked());
  f.click("display");
  TDisplayObjectList* list = f.window->GetDisplayList();
  ASSERT_NE(list->GetListObject(0), nullptr);
  EXPECT_EQ(list->GetListObject(0)->GetType(), C("dpat"));
  EXPECT_STREQ(list->GetListObject(0)->GetInfo()->text, "FT of Image [T=2Å, F=-300A]");

  // The pattern source is the exit wave's transform.
  f.answer = 2;
  f.press("diffractionPattern");
  EXPECT_EQ(f.control->mDisplayType, 2);
  EXPECT_EQ(f.control->mFourier, 1);
  EXPECT_EQ(f.control->mIndex, 1);
}

TEST(ControlWindow, AltOnExitWaveAsksForTheComplexRepresentation) {
  ControlFixture f;
  ASSERT_TRUE(f.window);
  const struct {
    short answer;
    int type, print;
  } cases[] = {{2, 4, 0}, {1, 3, 1}, {3, 5, 2}, {0, 2, 3}};
  for (const auto& c : cases) {
    f.complexAnswer = c.answer;
    f.press("exitWave", Qt::AltModifier);
    EXPECT_EQ(f.control->mDisplayType, c.type) << c.answer;
    EXPECT_EQ(f.control->mPrintOption, c.print) << c.answer;
    EXPECT_EQ(gPrintFileOptionRec.complexPart, c.print) << c.answer;
    EXPECT_EQ(f.control->mComplexType, c.answer);
    f.click("cancel");
  }
  // Without Alt the representation is the complex wave.
  f.press("exitWave");
  EXPECT_EQ(f.control->mDisplayType, 2);
  EXPECT_EQ(f.control->mPrintOption, 3);
  f.click("cancel");
  // Alt on Image takes the image-plane wave.
  f.press("image", Qt::AltModifier);
  EXPECT_EQ(f.control->mDisplayType, 7);
}

TEST(ControlWindow, FixedImagesOpenInWindowsOfTheirOwn) {
  ControlFixture f;
  ASSERT_TRUE(f.window);
  std::vector<std::unique_ptr<TImage>> opened;
  SetImageDisplayHook([&opened](TImage* image) { opened.emplace_back(image); });
  f.settings().createFixedImage = true;
  f.settings().imageSize = 64;
  f.settings().imageMagnification = 4.0f / 64.0f;  // one 4 Å cell across
  f.answer = 2;
  f.press("image");
  f.click("display");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]->mWidth, 64);
  EXPECT_EQ(opened[0]->mHeight, 64);
  EXPECT_EQ(opened[0]->GetName(), "control_cell Image T2A F-200A");
  EXPECT_EQ(opened[0]->GetInfo(), nullptr);
  EXPECT_TRUE(f.shownImages().empty());

  CapturingMessageSink sink;
  f.settings().imageSize = 0;
  f.press("image");
  f.click("display");
  EXPECT_EQ(sink.messages(), QStringList({"The fixed image size and magnification must be positive"}));
  EXPECT_EQ(opened.size(), 1u);
  SetImageDisplayHook({});
}

TEST(ControlWindow, AMissingResultFileEndsTheDisplayWithItsMessage) {
  ControlFixture f;
  ASSERT_TRUE(f.window);
  f.settings().montageOn = true;
  ASSERT_TRUE(QFile::remove(f.simulation().ResultFilePath(".iout")));
  CapturingMessageSink sink;
  f.press("image");
  f.click("display");
  EXPECT_EQ(sink.messages(), QStringList({"Could not load the requested Image."}));
  EXPECT_TRUE(f.shownImages().empty());
  EXPECT_TRUE(f.window->automaticErase());
  EXPECT_EQ(f.control->mSource, -1);
}

TEST(ControlWindow, FormAndPlacementUnderThePalette) {
  QWidget palette;
  palette.setGeometry(2, 38, 152, 106);
  KeepGlobal keep(gToolWindow);
  gToolWindow = &palette;
  TControlWindow window;
  EXPECT_EQ(window.windowTitle(), "Display");
  EXPECT_EQ(window.x(), 2);
  EXPECT_EQ(window.width(), 152);
  // The palette is not framed yet: room is kept for this window's title bar.
  EXPECT_GE(window.y(), palette.frameGeometry().bottom() + 1 + gTitleBarHeight);
  EXPECT_EQ(window.height(), 208);  // the minimum height
  for (const char* name : {"potential", "exitWave", "diffractionPattern", "image"}) {
    auto* button = window.findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    EXPECT_TRUE(button->isCheckable());
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
  }
  EXPECT_EQ(window.findChild<QPushButton*>("file")->text(), "->FIle");
  EXPECT_EQ(window.numX->text(), "1");
  window.show();
  QTest::qWaitForWindowExposed(&window);
  SaveScreenshot(&window, "control_window");
  // The caption is not cut by the two fields of the narrow panel.
  const QLabel* label = window.findChild<QLabel*>("label");
  ASSERT_NE(label, nullptr);
  EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance("# Unit Cells"));
  EXPECT_GT(window.numX->x(), label->geometry().right());
  EXPECT_LE(window.numY->geometry().right(), window.width());
}

}  // namespace
