// The shared menus while a graph window is in front: the items its graph
// allows, the texts and ticks it sets, the raw export, table and line plots
// of its values, and the items that no graph command performs, which stay
// disabled.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/TQuorinApplication.h"
#include "core/messaging/FourCharCode.h"
#include "display/ui/GraphWindows.h"
#include "display/ui/TGraphWindow.h"
#include "gui/QuorinGlobals.h"
#include "gui/TTable.h"
#include "gui/TClipBoard.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/TLineTrace.h"
#include "image/peaks/TLattice.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/support/RawExportAnswer.h"
#include "tests/support/TestPaths.h"

namespace {

QAction* Item(const char* name) { return TestApplication()->FindAction(name); }

bool On(const char* name) {
  QAction* action = Item(name);
  EXPECT_NE(action, nullptr) << name;
  return action && action->isEnabled();
}

bool SubmenuOn(const char* parent, const char* name) {
  QMenu* top = TestApplication()->FindMenu(parent);
  QMenu* menu = top ? top->findChild<QMenu*>(name) : nullptr;
  EXPECT_NE(menu, nullptr) << name;
  return menu && menu->menuAction()->isEnabled();
}

TImage* LineImage(bool complex, ImageDisplayMode mode) {
  std::vector<float> values(complex ? 32 : 16);
  for (size_t i = 0; i < values.size(); ++i) values[i] = float(i % 5);
  auto* image = new TImage(16, 1, values.data(), 90.0f, complex ? ComplexFloatData : FloatData);
  image->SetDisplayType(mode);
  image->SetName("profile");
  return image;
}

class GraphMenusTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    InstallGraphWindows();
    if (gClipBoard) gClipBoard->Clear();
  }
  void TearDown() override {
    const QList<TGraphWindow*> windows = TGraphWindow::qGraphWindowList;
    for (TGraphWindow* window : windows) delete window;
    gFrontWindow = nullptr;
    if (gClipBoard) gClipBoard->Clear();
  }

  static TGraphWindow* Front(TImage* image) {
    auto* window = new TGraphWindow(image);
    window->setModified(false);
    Refresh(window);
    return window;
  }
  static void Refresh(TGraphWindow* window) {
    gFrontWindow = window;
    window->SetMenuItems();
  }
};

} // namespace

TEST_F(GraphMenusTest, ARealGraphAndItsTransform) {
  TGraphWindow* window = Front(LineImage(false, kDisplayLinePlot));
  for (const char* name : {"actionFFT", "actionPower_Spectrum", "actionMin_and_Max", "actionStatisticsAll",
                           "actionSmooth", "actionInvert", "actionPad", "actionFind_Peaks", "actionAuto_Correlation",
                           "actionAdd_Lattice", "actionCopy", "actionDuplicate", "actionSaveWindow"})
    EXPECT_TRUE(On(name)) << name;
  for (const char* name : {"actionIFFT", "actionReal_Part", "actionModulus", "actionPhase", "actionEdit_Lattice",
                           "actionFit_Lattice"})
    EXPECT_FALSE(On(name)) << name;
  EXPECT_FALSE(SubmenuOn("menuView", "menuComplex_Display_Mode"));
  EXPECT_FALSE(SubmenuOn("menuImages", "menuExtract_From_Complex"));

  window->doFFT();
  TGraphWindow* transform = TGraphWindow::qGraphWindowList.last();
  ASSERT_NE(transform, window);
  Refresh(transform);
  for (const char* name : {"actionFFT", "actionPower_Spectrum", "actionMin_and_Max", "actionSmooth",
                           "actionAuto_Correlation", "actionFind_Peaks"})
    EXPECT_FALSE(On(name)) << name;
  for (const char* name : {"actionIFFT", "actionReal_Part", "actionImaginary_Part", "actionModulus", "actionPhase"})
    EXPECT_TRUE(On(name)) << name;
  // A derived graph: modified, no file yet.
  EXPECT_TRUE(On("actionSave"));
  EXPECT_EQ(Item("actionSave")->text(), QString("Save \"Fourier Transform of profile...\""));
  EXPECT_FALSE(On("actionSave_As"));
}

// The Fourier-filter and binning submenus are on for a real-space graph,
// as the graph's menu rules set them, though none of their items works on a
// graph; on its transform they are off.
TEST_F(GraphMenusTest, FilterAndBinningSubmenusFollowTheGraphsRulesNotTheirItems) {
  TGraphWindow* window = Front(LineImage(false, kDisplayLinePlot));
  const char* items[] = {"actionGaussian_Low_Pass_Filter", "actionGaussian_High_Pass_Filter",
                         "actionAnnular_Low_Pass_Filter", "actionAnnular_High_Pass_Filter", "actionBin2x2",
                         "actionBin3x3", "actionBin4x4", "actionBinNxN"};
  EXPECT_TRUE(SubmenuOn("menuImages", "menuFourier_Filters"));
  EXPECT_TRUE(SubmenuOn("menuTransform", "menuBin_Image"));
  for (const char* name : items) EXPECT_FALSE(On(name)) << name;
  window->doFFT();
  Refresh(TGraphWindow::qGraphWindowList.last());
  EXPECT_FALSE(SubmenuOn("menuImages", "menuFourier_Filters"));
  EXPECT_FALSE(SubmenuOn("menuTransform", "menuBin_Image"));
}

TEST_F(GraphMenusTest, ItemsThatNoGraphCommandPerformsStayDisabled) {
  TGraphWindow* window = Front(LineImage(false, kDisplayLinePlot));
  // Objects exist, so the plain window's rule would offer Object Info.
  window->doAddLattice();
  Refresh(window);
  for (const char* name : {"actionFit_Peaks_as_Single_Gaussians", "actionFit_Peaks_as_Pairs_of_Gaussians",
                           "actionObject_Info"})
    EXPECT_FALSE(On(name)) << name;
  bool enabled = true, marked = false;
  for (const char* code : {"FPGa", "FP2F", "Info"}) {
    enabled = true;
    EXPECT_TRUE(TestApplication()->GetCommandStatus(FourCharCodeOf(code), &enabled, &marked)) << code;
    EXPECT_FALSE(enabled) << code;
  }
}

// Convolution... on a real graph convolves a copy of its values with the
// one-row kernel of the dialog, normalised by the kernel's sum, into a new
// graph; a transform (not real space) does not offer it.
TEST_F(GraphMenusTest, ConvolutionOfARealGraphWithAOneRowKernel) {
  TGraphWindow* window = Front(LineImage(false, kDisplayLinePlot));
  ASSERT_TRUE(On("actionKernelConvolution"));
  const TImage* source = window->GetImage();
  const std::vector<float> values(source->mData, source->mData + source->mWidth);
  WhenDialogShows([](QDialog* dialog) {
    // The 3 x 1 kernel sits in the middle row of the 5 x 5 grid: K_12 to K_14.
    const char* coefficients[] = {"1", "2", "1"};
    for (int i = 0; i < 3; ++i)
      dialog->findChild<QLineEdit*>(QString("K_%1").arg(12 + i))->setText(coefficients[i]);
    dialog->accept();
  });
  ASSERT_TRUE(window->handleCommand(int(FourCharCodeOf("Kern"))));
  TGraphWindow* convolved = TGraphWindow::qGraphWindowList.last();
  ASSERT_NE(convolved, window);
  const TImage* result = convolved->GetImage();
  ASSERT_EQ(result->mWidth, source->mWidth);
  for (int i = 1; i + 1 < result->mWidth; ++i)
    EXPECT_NEAR(result->mData[i], (values[i - 1] + 2.0f * values[i] + values[i + 1]) / 4.0f, 1e-5f) << i;

  gFrontWindow = window;
  window->doFFT();
  Refresh(TGraphWindow::qGraphWindowList.last());
  EXPECT_FALSE(On("actionKernelConvolution"));
}

TEST_F(GraphMenusTest, ALatticeWithoutPeaksOffersOnlyItsEditing) {
  TGraphWindow* window = Front(LineImage(false, kDisplayLinePlot));
  window->doAddLattice();
  ASSERT_NE(window->GetLattice(), nullptr);
  Refresh(window);
  EXPECT_TRUE(On("actionEdit_Lattice"));
  for (const char* name : {"actionFit_Lattice", "actionKeep_Only_Peak_at_Lattice_Points",
                           "actionRemove_Peaks_at_Lattice_Points", "actionTab_Delimited_Text_File"})
    EXPECT_FALSE(On(name)) << name;
}

TEST_F(GraphMenusTest, ComplexDisplayItemsOnlyForComplexLinePlots) {
  TGraphWindow* lines = Front(LineImage(true, kDisplayComplexLinePlot));
  EXPECT_TRUE(SubmenuOn("menuView", "menuComplex_Display_Mode"));
  for (const char* name : {"complexModulus", "complexPhase", "complexRealPart"}) EXPECT_TRUE(On(name)) << name;
  EXPECT_TRUE(Item("complexModulus")->isChecked());
  lines->displayImagePhase();
  Refresh(lines);
  EXPECT_TRUE(Item("complexPhase")->isChecked());
  EXPECT_FALSE(Item("complexModulus")->isChecked());

  Front(LineImage(true, kDisplayArgandPlot));
  EXPECT_FALSE(SubmenuOn("menuView", "menuComplex_Display_Mode"));
  EXPECT_TRUE(On("actionCreateArgand_Plot"));
}

TEST_F(GraphMenusTest, ALineTraceGraphRefusesPasteInto) {
  TGraphWindow* source = Front(LineImage(false, kDisplayLinePlot));
  source->doCommandCopy();
  Refresh(source);
  EXPECT_TRUE(On("actionPasteInto"));
  EXPECT_EQ(Item("actionPasteInto")->text(), QString("Paste Into Graph"));

  std::vector<float> values(200 * 48, 1.0f);
  TImage image(200, 48, values.data(), 90.0f, FloatData);
  QPoint press(0, 0);
  auto trace = std::make_unique<TLineTrace>(press, &image, nullptr, true);
  trace->mEnd1 = FPoint{10, 20};
  trace->mEnd2 = FPoint{60, 20};
  ASSERT_TRUE(trace->finishCreate());
  auto* traced = new TGraphWindow(trace.get(), nullptr);
  Refresh(traced);
  EXPECT_FALSE(On("actionPasteInto"));
  EXPECT_EQ(Item("actionPasteInto")->text(), QString("Paste Into"));
  EXPECT_TRUE(On("actionPaste"));
  delete traced;
}

namespace {

// A graph that follows a line trace across an image whose values rise along
// the line, as the user draws one.
struct TracedGraph {
  std::vector<float> values = std::vector<float>(200 * 48);
  TImage image;
  std::unique_ptr<TLineTrace> trace;
  TGraphWindow* window = nullptr;

  TracedGraph() : image(200, 48, Ramp(values).data(), 90.0f, FloatData) {
    QPoint press(0, 0);
    trace = std::make_unique<TLineTrace>(press, &image, nullptr, true);
    trace->mEnd1 = FPoint{10, 20};
    trace->mEnd2 = FPoint{60, 20};
    EXPECT_TRUE(trace->finishCreate());
    window = new TGraphWindow(trace.get(), nullptr);
  }
  ~TracedGraph() { delete window; }
  TracedGraph(const TracedGraph&) = delete;
  TracedGraph& operator=(const TracedGraph&) = delete;
  static std::vector<float>& Ramp(std::vector<float>& v) {
    for (size_t i = 0; i < v.size(); ++i) v[i] = float(i % 200) * 0.25f - 7.0f;
    return v;
  }
};

// The values of the file as numpy reads them with the dtype; empty when
// python3 with numpy is not there.
std::vector<double> NumpyValues(const QString& path, const char* dtype) {
  QProcess python;
  python.start("/usr/bin/python3", {"-c",
                                    "import sys\nimport numpy as np\n"
                                    "print(' '.join(repr(float(v)) for v in np.fromfile(sys.argv[1], dtype=sys.argv[2])))",
                                    path, dtype});
  std::vector<double> values;
  if (!python.waitForFinished(20000) || python.exitCode() != 0) return values;
  for (const QString& word : QString::fromUtf8(python.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts))
    values.push_back(word.toDouble());
  return values;
}

TTable* TableTitled(const QString& title) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* table = qobject_cast<TTable*>(widget); table && table->windowTitle().contains(title)) return table;
  return nullptr;
}

}  // namespace

// A graph offers Export Raw Data As in the types its data take, Create Table
// From Image and Create Line Plot(s) From Image, and no surface plot: for a
// line trace, a real graph and a complex one, through the application's
// menu states as the user opens the menus.
TEST_F(GraphMenusTest, ExportTableAndLinePlotsOfTheGraphsValues) {
  const char* const realTypes[] = {"actionInteger_1_Byte_Signed", "actionInteger_1_Byte_Unsigned",
                                   "actionInteger_2_Byte_Signed", "actionInteger_2_Byte_Unsigned",
                                   "actionInteger_4_Byte_Signed", "actionInteger_4_Byte_Unsigned",
                                   "actionReal_4_Byte"};
  TracedGraph traced;
  struct Case {
    const char* what;
    std::function<TGraphWindow*()> open;
    bool complex;
  };
  const Case cases[] = {
      {"a line trace", [&] { return traced.window; }, false},
      {"a real graph", [] { return new TGraphWindow(LineImage(false, kDisplayLinePlot)); }, false},
      {"a complex graph", [] { return new TGraphWindow(LineImage(true, kDisplayComplexLinePlot)); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TGraphWindow* window = c.open();
    window->setModified(false);
    Refresh(window);
    TestApplication()->UpdateAllMenuStates();
    EXPECT_TRUE(SubmenuOn("menuFILE", "menuExport_Raw_Data_As"));
    for (const char* name : realTypes) EXPECT_EQ(On(name), !c.complex) << name;
    EXPECT_EQ(On("actionComplex_8_Byte"), c.complex);
    EXPECT_TRUE(On("actionCreateTable"));
    EXPECT_TRUE(On("actionCreateLine_Plot"));
    EXPECT_FALSE(On("actionCreateSurfacePlot"));
  }
}

// What the items do with a line trace in front: the raw file holds the
// trace's values as numpy reads them, the table and the line plots are of a
// copy of them, and the trace's window stays as it was.
TEST_F(GraphMenusTest, ALineTracesValuesGoToARawFileATableAndLinePlots) {
  TracedGraph traced;
  TGraphWindow* window = traced.window;
  Refresh(window);
  TImage* shown = window->GetImage();
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->mHeight, 1);
  const std::vector<float> trace(shown->mData, shown->mData + shown->mWidth);
  ASSERT_GT(trace.size(), 10u);

  const QString folder = TestTemporaryFolder() + "/graph-export";
  QDir().mkpath(folder);
  for (const auto& [code, dtype] : {std::pair{"4BFl", "float32"}, std::pair{"2Bsn", "int16"}}) {
    SCOPED_TRACE(code);
    const QString file = folder + "/trace-" + code + ".raw";
    QFile::remove(file);
    QString proposed;
    {
      RawExportAnswer answer(file);
      EXPECT_TRUE(TestApplication()->handleCommand(int(FourCharCodeOf(code))));
      proposed = answer.proposed;
    }
    EXPECT_TRUE(proposed.endsWith(QString("%1x1.raw").arg(trace.size()))) << proposed.toStdString();
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(QFileInfo(file).size(), qint64(trace.size()) * (dtype == std::string("float32") ? 4 : 2));
    const std::vector<double> read = NumpyValues(file, dtype);
    if (read.empty()) GTEST_SKIP() << "no python3 with numpy";
    ASSERT_EQ(read.size(), trace.size());
    if (dtype == std::string("float32")) {
      for (size_t i = 0; i < trace.size(); ++i) EXPECT_EQ(read[i], double(trace[i])) << i;
    } else {
      // Scaled over the type's range: the order of the values is kept.
      for (size_t i = 1; i < trace.size(); ++i) EXPECT_EQ(read[i] > read[i - 1], trace[i] > trace[i - 1]) << i;
    }
  }

  const QString name = shown->GetName();
  EXPECT_TRUE(TestApplication()->handleCommand(int(FourCharCodeOf("TBLE"))));
  QApplication::processEvents();
  TTable* table = TableTitled("Table from Image " + name);
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->isVisible());
  table->setModified(false);
  delete table;

  Refresh(window);
  const qsizetype graphs = TGraphWindow::qGraphWindowList.size();
  EXPECT_TRUE(TestApplication()->handleCommand(int(FourCharCodeOf("LPLT"))));
  ASSERT_EQ(TGraphWindow::qGraphWindowList.size(), graphs + 1);
  TImage* plotted = TGraphWindow::qGraphWindowList.last()->GetImage();
  ASSERT_NE(plotted, nullptr);
  EXPECT_EQ(plotted->GetName(), "Line Plots of " + name);
  EXPECT_EQ(std::vector<float>(plotted->mData, plotted->mData + plotted->mWidth), trace);
  EXPECT_EQ(window->GetImage(), shown);
  EXPECT_EQ(window->GetLineTrace(), traced.trace.get());
}
