// The progress window of a structure refinement: its state at construction
// by the target and what is compared, what the run posts, Stop and the close
// rule, the settings file it proposes (which the settings dialog loads
// back), and, after a short run of a committed cell, Save Structure and the
// model's double click; the window closed before and after the creator
// lets the refinement go.

#include "analysis/refinement/RefinementResults.h"
#include "analysis/refinement/RefinementRun.h"
#include "analysis/refinement/RefinementSettingsFile.h"
#include "analysis/ui/TSimulatedAnnealingDialog.h"
#include "analysis/ui/TStructureRefinementProgressWindow.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/SaveFileChooser.h"
#include "core/numeric/TArray.h"
#include "crystal/TCrystal.h"
#include "crystal/ui/CrystalWidgets.h"
#include "image/TImage.h"
#include "image/ui/dialogs/TImageWidget.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/specimen/CCrystal.h"
#include "simulation/ui/specimen/CCrystalWidget.h"
#include "simulation/ui/specimen/RefinementCrystalView.h"
#include "tests/analysis/refinement/ThreeColumnCell.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/ClippedTexts.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

namespace refinement_progress_test {

template <typename W>
W* Child(QWidget& window, const char* name) {
  W* w = window.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

QString Text(QWidget& window, const char* name) { return Child<QLabel>(window, name)->text(); }

struct Target {
  std::unique_ptr<TImage> image;
  TImage* previous = gExperimentalImage;
  explicit Target(bool complex) {
    PrepareImageWindowTest();
    image.reset(complex ? ComplexIndexImage(16, 16, "exp") : IndexImage(16, 16, "exp"));
    gExperimentalImage = image.get();
  }
  ~Target() { gExperimentalImage = previous; }
};

// A window that may be closed at the end of a test.
void Finish(QPointer<TStructureRefinementProgressWindow>& window) {
  if (!window) return;
  window->setStopped();
  window->close();
  FlushEvents();
}

TEST(RefinementProgressWindow, TheTogglesAndTheDisplayFollowTheTargetAndTheComparison) {
  struct Case {
    bool complex;
    int type, complexMethod;
    bool toggles;
    int mode;
    const char* checked;
  };
  const Case cases[] = {{false, 1, 1, false, 1, nullptr},     {true, 2, 1, false, 1, nullptr},
                        {true, 3, 1, false, 2, nullptr},      {true, 4, 1, true, 1, "showModulus"},
                        {true, 4, 0, true, 4, "showReal"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.complex << " " << c.type << " " << c.complexMethod);
    Target t(c.complex);
    auto r = std::make_shared<TStructureRefinement>();
    r->mRelaxationParams.imageComparisonType = c.type;
    r->mRelaxationParams.complexFittingMethod = c.complexMethod;
    QPointer<TStructureRefinementProgressWindow> w = new TStructureRefinementProgressWindow(r, nullptr);
    w->show();
    EXPECT_EQ(Child<QRadioButton>(*w, "showModulus")->isVisible(), c.toggles);
    EXPECT_EQ(Child<QRadioButton>(*w, "showImaginary")->isVisible(), c.toggles);
    EXPECT_EQ(w->DisplayMode(), c.mode);
    if (c.checked) EXPECT_TRUE(Child<QRadioButton>(*w, c.checked)->isChecked());
    Finish(w);
  }
}

TEST(RefinementProgressWindow, PostsTextsAndPointsAndNamesTheImagesByTheComparison) {
  Target t(false);
  auto r = std::make_shared<TStructureRefinement>();
  r->mRelaxationParams.imageComparisonType = 2;
  QPointer<TStructureRefinementProgressWindow> w = new TStructureRefinementProgressWindow(r, nullptr);
  w->show();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Structure Refinement Progress Window"));
  EXPECT_EQ(Text(*w, "status"), QStringLiteral("Idle"));
  EXPECT_EQ(Text(*w, "temperature"), QStringLiteral(" - "));
  EXPECT_EQ(Text(*w, "cycleNumber"), QStringLiteral("1"));
  for (const char* b : {"stopCalculation", "minimizeBondEnergy", "saveSettings", "saveModel", "dismiss"})
    EXPECT_FALSE(Child<QPushButton>(*w, b)->isEnabled()) << b;
  EXPECT_EQ(w->LiveGraph()->Message(), QStringLiteral("Starting..."));

  w->setWindowTitle(QStringLiteral("Structure Refinement - cell"));
  w->setRunning();
  w->postTemperature(QStringLiteral("0.1"));
  w->setEnergy(QStringLiteral("12.5"));
  w->postIteration(3);
  w->postBondPotential(0.25);
  w->postBondValenceSum(1.0 / 3.0);
  w->setLogFileName(QStringLiteral("/data/run/cell_0101.log"));
  w->postChiSquare(1, 2.5);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Structure Refinement - cell"));
  EXPECT_EQ(Text(*w, "status"), QStringLiteral("Running..."));
  EXPECT_EQ(Text(*w, "temperature"), QStringLiteral("0.1"));
  EXPECT_EQ(Text(*w, "cycleNumber"), QStringLiteral("3"));
  EXPECT_EQ(Text(*w, "bondValenceSum"), QStringLiteral("0.333333"));
  EXPECT_EQ(Text(*w, "imageEnergy"), QStringLiteral("2.5"));
  EXPECT_EQ(Text(*w, "logFileName"), QStringLiteral("cell_0101.log")) << "the file name only";
  EXPECT_EQ(Text(*w, "movieFileName"), QStringLiteral("NONE"));
  EXPECT_TRUE(Child<QPushButton>(*w, "stopCalculation")->isEnabled());
  // One point: the message still shows; the second brings the graph.
  EXPECT_EQ(w->LiveGraph()->PointCount(), 1);
  const QImage before = w->LiveGraph()->grab().toImage();
  w->postChiSquare(2, 2.0);
  EXPECT_EQ(w->LiveGraph()->RunningPoints().size(), 2);
  EXPECT_NE(w->LiveGraph()->grab().toImage(), before);

  auto calculated = std::shared_ptr<TImage>(IndexImage(16, 16, "calc"));
  auto experimental = std::shared_ptr<TImage>(IndexImage(16, 16, "exp copy"));
  w->setCalculatedImage(calculated);
  w->setExperimentalImage(experimental);
  EXPECT_EQ(calculated->GetName(), QStringLiteral("Calculated ExitWave Amplitude"));
  EXPECT_EQ(experimental->GetName(), QStringLiteral("Experimental Image"));
  EXPECT_EQ(w->CalculatedView()->GetImage(), calculated.get());
  std::weak_ptr<TImage> kept = calculated;
  calculated.reset();
  EXPECT_FALSE(kept.expired()) << "the window holds what it shows";

  // Stop: closing is refused until the run has stopped.
  Child<QPushButton>(*w, "stopCalculation")->click();
  EXPECT_TRUE(r->mStopRequested);
  w->close();
  FlushEvents();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isVisible());
  w->setStopped();
  EXPECT_EQ(Text(*w, "status"), QStringLiteral("Canceled"));
  EXPECT_TRUE(Child<QPushButton>(*w, "dismiss")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(*w, "stopCalculation")->isEnabled());
  SaveWindowScreenshot(*w, "refinement_progress_window");
  Child<QPushButton>(*w, "dismiss")->click();
  FlushEvents();
  EXPECT_FALSE(w) << "closed and deleted";
  EXPECT_TRUE(kept.expired()) << "and what it held with it";
}

TEST(RefinementProgressWindow, TheSettingsFileIsNamedAfterTheStructureAndLoadsBack) {
  struct Name {
    const char* structure;
    const char* settings;
  };
  for (const Name& n : {Name{"x.at", "x_ref.txt"}, Name{"/data/x.at", "/data/x_ref.txt"},
                        Name{"/data/run.1/cell", "/data/run.1/cell_ref.txt"}, Name{"/d/a.b.at", "/d/a.b_ref.txt"}})
    EXPECT_EQ(TStructureRefinementProgressWindow::SettingsFileName(QString::fromLatin1(n.structure)),
              QString::fromLatin1(n.settings));

  Target t(false);
  QTemporaryDir dir;
  auto r = std::make_shared<TStructureRefinement>();
  r->mStructureFileName = dir.filePath(QStringLiteral("x.at"));
  r->mRelaxationParams.maxAmplitude = 0.3f;
  TStructureRefinement* previousGlobal = gStructureRefinement;
  gStructureRefinement = new TStructureRefinement(*r);  // what a run's start leaves
  static QString proposed;
  const SaveFileChooser chooser = SetSaveFileChooser([](const QString&, const QString& name, unsigned) {
    proposed = name;
    return name;
  });
  QPointer<TStructureRefinementProgressWindow> w = new TStructureRefinementProgressWindow(r, nullptr);
  w->setStopped();
  Child<QPushButton>(*w, "saveSettings")->click();
  EXPECT_EQ(proposed, dir.filePath(QStringLiteral("x_ref.txt")));
  ASSERT_TRUE(QFile::exists(proposed));

  // The settings dialog takes the file for the same structure.
  auto other = std::make_shared<TStructureRefinement>();
  other->mStructureFileName = r->mStructureFileName;
  static QString chosen;
  chosen = proposed;
  const auto opener = TSimulatedAnnealingDialog::sChooseSettingsFile;
  TSimulatedAnnealingDialog::sChooseSettingsFile = [](const QString&) { return chosen; };
  {
    TSimulatedAnnealingDialog dialog(other.get(), nullptr);
    dialog.loadSettings();
  }
  EXPECT_FLOAT_EQ(other->mRelaxationParams.maxAmplitude, 0.3f);
  TSimulatedAnnealingDialog::sChooseSettingsFile = opener;
  SetSaveFileChooser(chooser);
  delete gStructureRefinement;
  gStructureRefinement = previousGlobal;
  Finish(w);
}

// ---- after a short run -----------------------------------------------------------------------

// The committed cell, its simulated image as the experimental image, and a
// short annealing of its three heavy atoms, with this window.
struct ShortRun {
  QTemporaryDir dir;
  QString cellPath, targetPath;
  std::shared_ptr<TStructureRefinement> r;
  QPointer<TStructureRefinementProgressWindow> window;
  StructureRefinementProgressMaker maker;
  ShortRun() {
    PrepareImageWindowTest();
    InstallRefinementCrystalView();
    cellPath = dir.filePath(QStringLiteral("cell.at"));
    targetPath = dir.filePath(QStringLiteral("cell.mrc"));
    EXPECT_TRUE(WriteThreeColumnCellAndImage(cellPath, targetPath));
    r = std::make_shared<TStructureRefinement>(cellPath);
    EXPECT_TRUE(r->openImage(targetPath, 0));
    r->setRefinementParameters("11000");
    r->setRefinementArea(0.2f, 0.2f, 0.35f, 0.35f);
    r->setComparisonMethod("chi-square");
    r->setComparisonObject("image");
    r->setStartTemp(0.01f);
    r->setEndTemp(0.004f);
    r->setDeltaTemp(0.5f);
    r->mRelaxationParams.numAttemptsPerTemp = 2;
    maker = SetStructureRefinementProgressMaker([this](std::shared_ptr<TStructureRefinement> refinement) {
      window = new TStructureRefinementProgressWindow(std::move(refinement), nullptr);
      window->show();
      return static_cast<StructureRefinementProgress*>(window.data());
    });
  }
  ~ShortRun() {
    SetStructureRefinementProgressMaker(maker);
    Finish(window);
  }
};

// Saves to the proposed name in a folder.
class SaveInto final : public StructureDocumentDialogs {
public:
  explicit SaveInto(QString folder) : folder(std::move(folder)) {}
  bool SimulationParameters(TQuorixDataObject*, const QString&) override { return false; }
  bool LayeredSimulationParameters(TQuorixDataObject*, const QString&) override { return false; }
  DialogAnswer BasisAtoms(TCrystal*, const QString&, QWidget*) override { return {}; }
  DialogAnswer SymmetryOperators(TCrystal*, const QString&, QWidget*) override { return {}; }
  void AtomsInUnitCell(TCrystal*, const QString&, QWidget*) override {}
  bool SliceMethod(bool, bool*) override { return false; }
  DialogAnswer PhasePlate(TQuorixDataObject*) override { return {}; }
  bool Absorption(AbsorptionControl*) override { return false; }
  QString ChooseSaveStructureFile(const QString&, const QString& proposed) override {
    ++asked;
    if (cancel) return {};
    return folder + QLatin1Char('/') + QFileInfo(proposed).fileName();
  }
  QString ChooseNewStructureFile(const QString&, const QString&, const QString&) override { return {}; }
  bool OptionKeyDown() override { return false; }
  QString folder;
  bool cancel = false;
  int asked = 0;
};

TQuorixDataObject* gShown = nullptr;

TEST(RefinementProgressWindow, AfterARunSaveStructureWritesAndOpensTheRefinedStructure) {
  ShortRun run;
  ASSERT_TRUE(run.r->execute(false, true));
  ASSERT_TRUE(run.window);
  EXPECT_EQ(Text(*run.window, "status"), QStringLiteral("Finished"));
  EXPECT_TRUE(run.window->windowTitle().startsWith(QStringLiteral("Structure Refinement - ")));
  EXPECT_GE(run.window->LiveGraph()->PointCount(), 1);

  SaveInto dialogs(run.dir.path());
  StructureDocumentDialogs* previous = SetStructureDocumentDialogs(&dialogs);
  gShown = nullptr;
  const RefinedStructureDisplay display = SetRefinedStructureDisplay([](TQuorixDataObject* d) { gShown = d; });
  auto* save = Child<QPushButton>(*run.window, "saveModel");
  dialogs.cancel = true;
  save->click();
  EXPECT_TRUE(save->isEnabled()) << "a cancelled save can be repeated";
  dialogs.cancel = false;
  save->click();
  EXPECT_EQ(dialogs.asked, 2);
  EXPECT_FALSE(save->isEnabled()) << "saved once";
  ASSERT_NE(gShown, nullptr) << "the saved file opens";
  EXPECT_TRUE(gShown->mFilePath.startsWith(run.dir.path()));
  EXPECT_TRUE(QFileInfo(gShown->mFilePath).fileName().startsWith(QStringLiteral("Refined-")));
  EXPECT_TRUE(QFile::exists(gShown->mFilePath));
  ASSERT_NE(gShown->mSpecimen, nullptr);
  EXPECT_FLOAT_EQ(float(gShown->mSpecimen->mThickness.x), 3.0f) << "the thickness refined at";
  delete gShown;
  SetRefinedStructureDisplay(display);
  SetStructureDocumentDialogs(previous);

  // A double click on the model opens it as a crystal, "Current Model".
  CCrystal* model = run.window->ModelView()->getCrystal();
  ASSERT_NE(model, nullptr);
  ASSERT_NE(model->mMouseDoubleClickCallback, nullptr);
  InstallCrystalWidgets();
  const QWidgetList before = QApplication::topLevelWidgets();
  EXPECT_TRUE(model->mouseDoubleClickEvent(nullptr, 0));
  FlushEvents();
  int opened = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (!before.contains(w) && w->isVisible()) {
      ++opened;
      EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("Current Model"))) << w->windowTitle().toStdString();
      w->close();
    }
  EXPECT_EQ(opened, 1);
  FlushEvents();
}

TEST(RefinementProgressWindow, TheWindowAndTheCreatorLetTheRefinementGoInEitherOrder) {
  for (const bool windowFirst : {true, false}) {
    SCOPED_TRACE(windowFirst);
    ShortRun run;
    std::weak_ptr<TStructureRefinement> held = run.r;
    ASSERT_TRUE(run.r->execute(false, true));
    ASSERT_TRUE(run.window);
    if (windowFirst) {
      run.window->close();
      FlushEvents();
      EXPECT_FALSE(run.window);
      EXPECT_FALSE(held.expired());
      run.r.reset();
    } else {
      run.r.reset();
      EXPECT_FALSE(held.expired()) << "the window holds it";
      run.window->close();
      FlushEvents();
    }
    EXPECT_TRUE(held.expired());
  }
}

// Thirty trials of a run whose energy falls from 0.8 to 0.5: the grid lines
// leave the plot mostly white, so the curve stays visible (ticks stepped for
// a free routine's page drew a dashed grid line every pixel or two, a field
// of grey bars over the curve).
TEST(RefinementProgressWindow, TheLiveGraphsGridLeavesTheCurveVisible) {
  Target t(false);
  auto r = std::make_shared<TStructureRefinement>();
  QPointer<TStructureRefinementProgressWindow> w = new TStructureRefinementProgressWindow(r, nullptr);
  w->show();
  w->setRunning();
  for (int n = 1; n <= 30; ++n) w->postChiSquare(n * 7, 0.5 + 0.3 * std::exp(-n / 10.0));
  const QImage graph = w->LiveGraph()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRect plot = w->LiveGraph()->GetPlotRect().adjusted(4, 4, -4, -4);
  int grey = 0, curve = 0;
  for (int y = plot.top(); y <= plot.bottom(); ++y)
    for (int x = plot.left(); x <= plot.right(); ++x) {
      const QColor c = graph.pixelColor(x, y);
      if (c.red() == c.green() && c.green() == c.blue() && c.red() > 60 && c.red() < 200) ++grey;
      if (c.blue() > c.red() + 40) ++curve;
    }
  const int area = plot.width() * plot.height();
  EXPECT_LT(grey, area / 4) << grey << " grid pixels of " << area;
  EXPECT_GT(curve, plot.width() / 2) << "the curve's pixels";
  Finish(w);
}

}  // namespace refinement_progress_test
