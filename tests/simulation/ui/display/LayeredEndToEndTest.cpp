// End to end in the structure display window: a layered document whose two
// layers are the potentials of two committed one-cell structures, defined in
// the layer dialog (Define Phasegratings), stacked 1,2,1,2 in the stacking
// dialog (Stack Phasegratings) and run with Calculate; the exit wave shown
// is that of the whole stack. Then frozen-phonon images of 3 configurations
// and a weak-phase-object series 3, 2, 1 Å run from the Calculate menu with
// their dialogs and show their images in the document's own window.
// Screenshots of the dialogs and windows go to QUORIN_SCREENSHOT_DIR.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <deque>

#include "app/CommandDispatch.h"
#include "gui/QuorinGlobals.h"
#include "app/TQuorinApplication.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "image/TImage.h"
#include "image/ImageWindowHooks.h"
#include "image/TImageStack.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "simulation/ui/output/SimulationObjectInfo.h"
#include "simulation/ui/output/TSImage.h"
#include "simulation/ui/dialogs/LayerPotentialList.h"
#include "simulation/ui/dialogs/LayeredSimulationDialogs.h"
#include "simulation/ui/dialogs/TDefineLayersDialog.h"
#include "simulation/ui/dialogs/TEditLayeredSpecimenDialog.h"
#include "simulation/ui/dialogs/TLayeredSimulationParametersDialog.h"
#include "simulation/ui/dialogs/TStackingDialog.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/simulation/ui/windows/LayeredDocumentFixture.h"
#include "tests/support/CapturingMessageSink.h"

using namespace layered_fixtures;

namespace {

TObject* ShownObject(TDisplayWindow* window, int index) {
  TDisplayObjectList* list = window->GetDisplayList();
  return list ? list->GetListObject(index) : nullptr;
}

// The layered hooks with the real dialogs, but the file chooser and the
// thickness prompt answered from queues.
class ScriptedLayerChoices {
public:
  ScriptedLayerChoices() {
    InstallLayeredSimulationDialogs();
    LayeredSimulationHooks hooks = SetLayeredSimulationHooks({});
    hooks.choosePotentialFile = [this](const QString&) {
      if (files.empty()) return QString();
      const QString file = files.front();
      files.pop_front();
      return file;
    };
    hooks.sliceThickness = [this](float* thickness) {
      if (thicknesses.empty()) return false;
      *thickness = thicknesses.front();
      thicknesses.pop_front();
      return true;
    };
    SetLayeredSimulationHooks(hooks);
  }
  ~ScriptedLayerChoices() { SetLayeredSimulationHooks({}); }
  std::deque<QString> files;
  std::deque<float> thicknesses;
};

class EndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureStructureDisplayInstalled();
    gAbort = false;
  }
  void TearDown() override { CloseAllDisplayWindows(); }

  // Runs the command as the menu does, through the front window.
  template <size_t N>
  static void Run(TDisplayWindow* window, const char (&code)[N]) {
    gDisplayWindow = window;
    gFrontWindow = window;
    EXPECT_TRUE(HandleQuorinCommand(FourCharCode(code))) << code;
  }
};

TEST_F(EndToEnd, TwoLayersStackedAndRunGiveTheExitWaveOfTheWholeStack) {
  const QString first = LayerPotential("layer_a"), second = LayerPotential("layer_b");
  ASSERT_FALSE(first.isEmpty());
  ASSERT_FALSE(second.isEmpty());
  QTemporaryDir dir;
  NewFileChooser chooser(dir.filePath("stacked.lay"));
  const int before = TDisplayWindow::numDisplayWindows;
  ASSERT_TRUE(HandleQuorinCommand(FourCharCode("newl")));
  ASSERT_EQ(TDisplayWindow::numDisplayWindows, before + 1);
  TDisplayWindow* window = FrontDisplayWindow();
  window->resize(640, 520);
  TQuorixDataObject* document = window->GetDataObject();
  TLayeredSimulation* simulation = LayeredSimulationOf(document);
  ASSERT_NE(simulation, nullptr);

  // Define Phasegratings: two layers added in the layer dialog.
  ScriptedLayerChoices choices;
  choices.files = {first, second};
  choices.thicknesses = {2.0f, 3.0f};
  bool layersShown = false;
  AnswerNextModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<TDefineLayersDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    layersShown = true;
    dialog->findChild<QPushButton*>("addButton")->click();
    dialog->findChild<QPushButton*>("addButton")->click();
    EXPECT_EQ(dialog->potentialList()->topLevelItemCount(), 2);
    SaveScreenshotFile(dialog, "layers_defined.png");
    PressDialogButton(dialog, QDialogButtonBox::Ok);
  });
  Run(window, "dfpg");
  ASSERT_TRUE(layersShown);
  TStackingInfo* stacking = simulation->GetStackingInfo();
  ASSERT_EQ(stacking->NumberOfLayers(), 2);
  EXPECT_EQ(stacking->layers[1]->path, second);
  EXPECT_FLOAT_EQ(stacking->layers[1]->thickness, 3.0f);

  // Stack Phasegratings: 1,2,1,2 typed into the stacking dialog.
  bool stackingShown = false;
  AnswerNextModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<TStackingDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    stackingShown = true;
    dialog->findChild<QPlainTextEdit*>("stackingText")->setPlainText("1,2,1,2");
    SaveScreenshotFile(dialog, "stacking_1212.png");
    PressDialogButton(dialog, QDialogButtonBox::Ok);
  });
  Run(window, "stpg");
  ASSERT_TRUE(stackingShown);
  EXPECT_EQ(stacking->sequence, (QList<int32_t>{1, 2, 1, 2}));
  EXPECT_FLOAT_EQ(simulation->GetSpecimenThickness(), 2.0f + 3.0f + 2.0f + 3.0f);
  EXPECT_EQ(simulation->fTotalSlices, 4);

  // Calculate: the exit wave at the stack's thickness is shown.
  CapturingMessageSink sink;
  Run(window, "clxw");
  EXPECT_TRUE(simulation->fStatus & kStatusExitWaves) << sink.messages().join('\n').toStdString();
  ASSERT_EQ(ShownObjectCount(window), 1);
  auto* exitWave = dynamic_cast<TSImage*>(ShownObject(window, 0));
  ASSERT_NE(exitWave, nullptr);
  EXPECT_EQ(exitWave->GetName(), QString("%1 ExitWave-Complex T10A").arg(simulation->fNameC));
  ASSERT_EQ(simulation->fNumThickness, 1);
  EXPECT_FLOAT_EQ(simulation->GetImageThickness(0), 10.0f);
  SaveScreenshotFile(window, "layered_exit_wave.png");

  // Deleting layer 2 leaves the sequence 1,1, and a run afterwards reads
  // only the layer that is left.
  AnswerNextModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<TDefineLayersDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->itemClicked(dialog->potentialList()->topLevelItem(1), 0);
    dialog->findChild<QPushButton*>("deleteButton")->click();
    PressDialogButton(dialog, QDialogButtonBox::Ok);
  });
  Run(window, "dfpg");
  EXPECT_EQ(stacking->sequence, (QList<int32_t>{1, 1}));
  EXPECT_FLOAT_EQ(simulation->GetImageThickness(0), 4.0f);
  ASSERT_TRUE(QFile::rename(second, second + ".gone"));
  const int seen = int(sink.messages().size());
  Run(window, "clxw");
  QFile::rename(second + ".gone", second);
  EXPECT_TRUE(sink.messages().mid(seen).isEmpty()) << sink.messages().join('\n').toStdString();
  EXPECT_TRUE(simulation->fStatus & kStatusExitWaves);

  // Specimen Settings... of the layered document is its own dialog; a
  // changed g-max rebuilds the specimen and resets the calculation.
  QString title;
  AnswerNextModal([&](QWidget* modal) {
    ASSERT_NE(qobject_cast<TEditLayeredSpecimenDialog*>(modal), nullptr);
    title = modal->windowTitle();
    modal->findChild<QLineEdit*>("gMax")->setText("1.8");
    SaveScreenshotFile(modal, "layered_specimen_dialog.png");
    PressDialogButton(modal, QDialogButtonBox::Ok);
  });
  Run(window, "eSpc");
  EXPECT_EQ(title, "Specimen Settings: " + window->windowTitle());
  EXPECT_FLOAT_EQ(document->mSpecimen->mGMax, 1.8f);
  EXPECT_EQ(document->mCalculationState, 1);
  EXPECT_TRUE(document->mModified);
  // The rebuilt specimen keeps the layers' cell.
  EXPECT_DOUBLE_EQ(document->mSpecimen->mA, 12.0);
  EXPECT_DOUBLE_EQ(document->mSpecimen->mB, 12.0);

  // Main Simulation Parameters... of the layered document runs its layered
  // dialog (as the simulation windows answer the document).
  class LayeredParameters final : public StructureDocumentDialogs {
  public:
    LayeredParameters() : previous(SetStructureDocumentDialogs(this)) {}
    ~LayeredParameters() override { SetStructureDocumentDialogs(previous); }
    bool SimulationParameters(TQuorixDataObject*, const QString&) override { return false; }
    bool LayeredSimulationParameters(TQuorixDataObject* d, const QString& title) override {
      TLayeredSimulationParametersDialog dialog(d, gDisplayWindow);
      dialog.setWindowTitle(title);
      return dialog.exec() == QDialog::Accepted;
    }
    DialogAnswer BasisAtoms(TCrystal*, const QString&, QWidget*) override { return {}; }
    DialogAnswer SymmetryOperators(TCrystal*, const QString&, QWidget*) override { return {}; }
    void AtomsInUnitCell(TCrystal*, const QString&, QWidget*) override {}
    bool SliceMethod(bool, bool*) override { return false; }
    DialogAnswer PhasePlate(TQuorixDataObject*) override { return {}; }
    bool Absorption(AbsorptionControl*) override { return false; }
    QString ChooseSaveStructureFile(const QString&, const QString&) override { return {}; }
    QString ChooseNewStructureFile(const QString&, const QString&, const QString&) override { return {}; }
    bool OptionKeyDown() override { return false; }
    StructureDocumentDialogs* previous;
  } parameters;
  bool enabled = false;
  ASSERT_TRUE(window->GetCommandStatus(FourCharCode("parm"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  title.clear();
  AnswerNextModal([&](QWidget* modal) {
    ASSERT_NE(qobject_cast<TLayeredSimulationParametersDialog*>(modal), nullptr);
    title = modal->windowTitle();
    EXPECT_EQ(modal->findChild<QLabel*>("stackingSequence")->text(), "1,1");
    SaveScreenshotFile(modal, "layered_parameters_dialog.png");
    PressDialogButton(modal, QDialogButtonBox::Cancel);
  });
  Run(window, "parm");
  EXPECT_EQ(title, "Simulation Parameters for Layered Structure stacked");
}

// Frozen phonons: each averaged image, each configuration's slice
// potentials and each thickness' exit waves in an image window of its own,
// named as the run names them; nothing is drawn into the structure window.
// The weak-phase-object series is a montage in the document's window.
TEST_F(EndToEnd, FrozenPhononResultsOpenWindowsOfTheirOwnAndTheWeakPhaseObjectSeriesShowsInTheDocumentsWindow) {
  // The image windows for this test only, as the program installs them.
  const int modes[] = {kDisplayRaster, kDisplayTable, kDisplayLinePlot, kDisplayArgandPlot, kDisplayComplexLinePlot,
                       kDisplayPolarPlot};
  std::vector<ImageWindowMaker> makers;
  for (int mode : modes) makers.push_back(GetImageWindowMaker(mode));
  InstallImageWindows();
  const struct Restore {
    const int* modes;
    std::vector<ImageWindowMaker>& makers;
    ~Restore() {
      for (size_t i = 0; i < makers.size(); ++i) RegisterImageWindowMaker(modes[i], makers[i]);
    }
  } restore{modes, makers};
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
  ASSERT_NE(window, nullptr);
  window->resize(700, 560);
  window->on_actionCalculateMenuAboutToShow();
  const int shownBefore = ShownObjectCount(window);
  const auto imageWindows = [] {
    QList<TImageWindow*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* shown = qobject_cast<TImageWindow*>(w); shown && shown->GetImage()) found << shown;
    return found;
  };
  const int windowsBefore = int(imageWindows().size());

  bool phononsShown = false;
  AnswerNextModal([&](QWidget* modal) {
    ASSERT_EQ(modal->objectName(), "TFrozenPhononsDialog");
    phononsShown = true;
    modal->findChild<QLineEdit*>("numConfigurations")->setText("2");
    modal->findChild<QCheckBox*>("showPotentials")->setChecked(true);
    modal->findChild<QCheckBox*>("showExitWaves")->setChecked(true);
    SaveScreenshotFile(modal, "frozen_phonon_options.png");
    PressDialogButton(modal, QDialogButtonBox::Ok);
  });
  CapturingMessageSink sink;
  gDisplayWindow = window;
  gFrontWindow = window;
  TestApplication()->FindAction("actionCalculate_Frozen_Phonon_Images")->trigger();
  ASSERT_TRUE(phononsShown);
  EXPECT_EQ(ShownObjectCount(window), shownBefore) << "drawn into the structure window";
  // The structure window does not come back over the windows the run opened.
  EXPECT_NE(gFrontWindow, window);
  const QList<TImageWindow*> opened = imageWindows();
  QStringList titles;
  for (TImageWindow* own : opened) titles << own->GetImage()->GetName();
  ASSERT_GE(int(opened.size()) - windowsBefore, 4) << titles.join(", ").toStdString()
                                                   << sink.messages().join('\n').toStdString();
  static const QRegularExpression named("^(Image \\d+|Config #[12] Slice Potentials|Exit Waves Thickness \\d+)$");
  for (const QString& title : titles) EXPECT_TRUE(named.match(title).hasMatch()) << title.toStdString();
  for (const char* name : {"Image 1", "Config #1 Slice Potentials", "Config #2 Slice Potentials",
                           "Exit Waves Thickness 1"})
    EXPECT_TRUE(titles.contains(name)) << name << ": " << titles.join(", ").toStdString();
  for (TImageWindow* own : opened) {
    TImage* image = own->GetImage();
    if (image->GetName().startsWith("Config #")) {
      ASSERT_NE(image->mImageStack, nullptr);
      EXPECT_GT(image->mImageStack->NumberOfImages(), 1);
    }
    EXPECT_TRUE(own->windowTitle().contains(image->GetName())) << own->windowTitle().toStdString();
  }
  // A new window does not lie on the one before it.
  EXPECT_NE(opened[opened.size() - 1]->pos(), opened[opened.size() - 2]->pos());
  if (!opened.isEmpty()) SaveScreenshotFile(opened.back(), "frozen_phonon_images.png");
  for (TImageWindow* own : opened) delete own;

  bool wpoShown = false;
  AnswerNextModal([&](QWidget* modal) {
    ASSERT_EQ(modal->objectName(), "TWPODialog");
    wpoShown = true;
    modal->findChild<QLineEdit*>("start")->setText("3");
    modal->findChild<QLineEdit*>("end")->setText("1");
    modal->findChild<QLineEdit*>("decrement")->setText("1");
    modal->findChild<QRadioButton*>("fixed")->setChecked(true);
    modal->findChild<QRadioButton*>("singleImages")->setChecked(true);
    SaveScreenshotFile(modal, "wpo_options.png");
    PressDialogButton(modal, QDialogButtonBox::Ok);
  });
  TestApplication()->FindAction("actionCalculate_WPO_Images")->trigger();
  ASSERT_TRUE(wpoShown);
  QStringList names;
  for (int i = 0; i < ShownObjectCount(window); ++i)
    if (auto* image = dynamic_cast<TImage*>(ShownObject(window, i))) names << image->GetName();
  EXPECT_TRUE(names.contains("WPO: Resolution=3.00")) << names.join(", ").toStdString();
  EXPECT_TRUE(names.contains("WPO: Resolution=2.00"));
  EXPECT_TRUE(names.contains("WPO: Resolution=1.00"));
  EXPECT_EQ(names.filter("WPO").size(), 3) << sink.messages().join('\n').toStdString();
  SaveScreenshotFile(window, "wpo_montage.png");
}

}  // namespace
