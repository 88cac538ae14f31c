// Layered documents in the structure display window: File > New Layered
// Structure makes one (its file written at once, its parameter dialog run,
// the layers defined there shown), and a layered document shows its defined
// potentials as one 3-D image whose every section can be reached: every
// slice potential of every layer file, in order. Defining the layers again
// shows them again. The layer files are potentials the engine writes for two
// small cells.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QSpinBox>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <vector>

#include "app/CommandDispatch.h"
#include "gui/QuorinGlobals.h"
#include "gui/TImageControlWindow.h"
#include "app/TQuorinApplication.h"
#include "core/drawing/ObjectLists.h"
#include "core/numeric/Abort.h"
#include "image/TImage3D.h"
#include "image/TSectionImage.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/ResultFileHeader.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// A copper oxide cell of 12 x 12 x 2 Å; the second keeps the cell and g-max
// (so both can be layers of one stack), moves the oxygen and is cut into two
// slices, so its potential file holds two records.
QByteArray Cell(const char* slicing, const char* oxygen) {
  return QByteArray("Copper oxide layer\n1\n12.0 12.0 2.0 90 90 90\n2.0 0\n0 0 1\n") + slicing +
         "\n2 2\n1 Cu 0.0 0.0 0.0 0.5 1.0\n2 O " + oxygen +
         " 0.6 1.0\nCM200 1.2000 20.00 0.2000\n200.0\n0.0 0.0\n2.0,2.0,0.0\nno\n-300.0,-300.0,0.0\n1.5\n"
         " 0.0 0.0 0.0 0.0\nx,y,z\n1\n";
}

// Record `index` of a result file as the image of it is shown: the record's
// row j is the picture's row (ny - j) mod ny, so the cell origin stays on
// row 0 with the b axis upwards.
std::vector<float> ShownRecord(const QString& path, int index) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  ResultFileHeader header;
  EXPECT_TRUE(DecodeResultHeader(bytes, header));
  const int floatsPerRow = header.nx * (header.complex ? 2 : 1);
  std::vector<float> values(size_t(floatsPerRow) * header.ny);
  const char* record = bytes.constData() + header.recordStart() + index * header.recordBytes();
  for (int row = 0; row < header.ny; ++row)
    std::memcpy(values.data() + size_t((header.ny - row) % header.ny) * floatsPerRow,
                record + size_t(row) * floatsPerRow * sizeof(float), size_t(floatsPerRow) * sizeof(float));
  return values;
}

std::vector<float> Pixels(TImage* image) {
  const TArray& a = *image->GetArray();
  return std::vector<float>(a.data, a.data + a.FloatCount());
}

// Answers the new-file chooser with a fixed path; its layered parameter
// dialog defines the layers it is given, as the user would in it.
class LayeredDialogs final : public StructureDocumentDialogs {
public:
  LayeredDialogs() : mPrevious((EnsureStructureDisplayInstalled(), SetStructureDocumentDialogs(this))) {}
  ~LayeredDialogs() override { SetStructureDocumentDialogs(mPrevious); }
  bool SimulationParameters(TQuorixDataObject*, const QString&) override { return false; }
  bool LayeredSimulationParameters(TQuorixDataObject* document, const QString& title) override {
    titles << title;
    auto* simulation = dynamic_cast<TLayeredSimulation*>(document->mSimulation);
    if (!simulation) return false;
    for (const QString& layer : layers) simulation->DefineLayer(layer, 2.0f);
    for (int i = 1; i <= layers.size(); ++i) simulation->GetStackingInfo()->sequence << i;
    return true;
  }
  DialogAnswer BasisAtoms(TCrystal*, const QString&, QWidget*) override { return {}; }
  DialogAnswer SymmetryOperators(TCrystal*, const QString&, QWidget*) override { return {}; }
  void AtomsInUnitCell(TCrystal*, const QString&, QWidget*) override {}
  bool SliceMethod(bool, bool*) override { return false; }
  DialogAnswer PhasePlate(TQuorixDataObject*) override { return {}; }
  bool Absorption(AbsorptionControl*) override { return false; }
  QString ChooseSaveStructureFile(const QString&, const QString&) override { return {}; }
  QString ChooseNewStructureFile(const QString& caption, const QString&, const QString&) override {
    titles << caption;
    return newFile;
  }
  bool OptionKeyDown() override { return false; }

  QString newFile;
  QStringList layers;
  QStringList titles;

private:
  StructureDocumentDialogs* mPrevious;
};

class LayeredDisplay : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureStructureDisplayInstalled();
    gAbort = false;
    ASSERT_TRUE(dir.isValid());
    first = WritePotential("layer_a", Cell("1 1 0 0 0", "0.5 0.5 0.5"));
    second = WritePotential("layer_b", Cell("1 2 1 0 0", "0.25 0.75 0.25"));
  }
  void TearDown() override { CloseAllDisplayWindows(); }

  // The potential the engine writes for the structure file.
  QString WritePotential(const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name + ".at");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    TQuorixDataObject document(path);
    EXPECT_TRUE(document.mSimulation->CalculatePotential(false));
    return document.mSimulation->ResultFilePath(".pout");
  }

  // File > New Layered Structure with the layers defined in its dialog; the
  // window it opens.
  TDisplayWindow* NewLayeredStructure(LayeredDialogs& dialogs, const QStringList& layers) {
    dialogs.newFile = dir.filePath("stack.lay");
    dialogs.layers = layers;
    const int before = TDisplayWindow::numDisplayWindows;
    EXPECT_TRUE(HandleQuorinCommand(FourCharCode("newl")));
    return TDisplayWindow::numDisplayWindows == before + 1 ? FrontDisplayWindow() : nullptr;
  }

  static TSectionImage* ShownSection(TDisplayWindow* window) {
    TDisplayObjectList* list = window->GetDisplayList();
    TObject* shown = list ? list->GetListObject(0) : nullptr;
    return dynamic_cast<TSectionImage*>(shown);
  }

  QTemporaryDir dir;
  QString first, second;
};

TEST_F(LayeredDisplay, NewLayeredStructureWritesItsFileAndRunsItsParameterDialog) {
  LayeredDialogs dialogs;
  QAction* action = TestApplication()->FindAction("actionNew_Layered_Structure");
  ASSERT_NE(action, nullptr);
  bool enabled = false;
  ASSERT_TRUE(TestApplication()->GetCommandStatus(FourCharCode("newl"), &enabled, nullptr));
  EXPECT_TRUE(enabled);

  CapturingMessageSink sink;
  TDisplayWindow* window = NewLayeredStructure(dialogs, {first, second});
  ASSERT_NE(window, nullptr) << sink.messages().join('\n').toStdString();
  EXPECT_EQ(window->windowTitle(), "Layered Simulation: stack");
  EXPECT_EQ(dialogs.titles,
            (QStringList{"New Layered Simulation File", "Simulation Parameters for Layered Structure stack"}));
  TQuorixDataObject* document = window->GetDataObject();
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(document->mLayered);
  EXPECT_EQ(gCurrentSimulation, document->mSimulation);
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("stack.lay")));
  EXPECT_EQ(document->mSimulation->GetStackingInfo()->NumberOfLayers(), 2);
  // The layers its dialog defined are shown at once: one slice of the
  // first file, two of the second.
  ASSERT_EQ(ShownObjectCount(window), 1);
  ASSERT_NE(ShownSection(window), nullptr);
  EXPECT_EQ(ShownSection(window)->volume->depth, 3);

  // Saved and opened again, the layers are there.
  ASSERT_TRUE(document->Save());
  std::unique_ptr<TQuorixDataObject> reopened(new TQuorixDataObject(dir.filePath("stack.lay")));
  ASSERT_EQ(reopened->mSimulation->GetStackingInfo()->NumberOfLayers(), 2);
  EXPECT_EQ(reopened->mSimulation->GetStackingInfo()->layers[1]->path, second);

  // A cancelled file chooser opens nothing.
  dialogs.newFile.clear();
  const int before = TDisplayWindow::numDisplayWindows;
  EXPECT_TRUE(HandleQuorinCommand(FourCharCode("newl")));
  EXPECT_EQ(TDisplayWindow::numDisplayWindows, before);
}

TEST_F(LayeredDisplay, EverySectionOfTheDefinedPotentialsIsReachable) {
  {
    LayeredDialogs dialogs;
    TDisplayWindow* made = NewLayeredStructure(dialogs, {first, second});
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->GetDataObject()->Save());
  }
  CapturingMessageSink sink;
  TDisplayWindow* window = OpenInDisplayWindow(dir.filePath("stack.lay"));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
  ASSERT_EQ(ShownObjectCount(window), 1);
  TSectionImage* section = ShownSection(window);
  ASSERT_NE(section, nullptr);
  TImage3D* volume = section->volume;
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->name, "Defined Potentials");
  EXPECT_EQ(section->GetName(), "Defined Potentials");
  ASSERT_EQ(volume->depth, 3);
  // The sections are the slice potentials of the layer files in order: the
  // one of the first, the two of the second.
  const std::vector<float> expected[] = {ShownRecord(first, 0), ShownRecord(second, 0), ShownRecord(second, 1)};
  ASSERT_NE(expected[0], expected[1]);
  ASSERT_NE(expected[1], expected[2]);
  EXPECT_EQ(Pixels(section), expected[0]);

  // The image-control panel pages through the sections, and the window
  // shows each (the picture drawn is the new section's).
  window->resize(600, 500);
  const QImage firstPicture = window->grab().toImage();
  std::unique_ptr<TImageControlWindow> panel;
  if (!gImageControlWindow) panel = std::make_unique<TImageControlWindow>();
  DrawImageDisplaySettings(section, true);
  auto* slice = gImageControlWindow->findChild<QSpinBox*>("imageIndex");
  ASSERT_NE(slice, nullptr);
  EXPECT_TRUE(slice->isEnabled());
  EXPECT_EQ(slice->maximum(), 3);
  slice->setValue(2);
  EXPECT_EQ(volume->currentPosition, 1);
  EXPECT_EQ(ShownSection(window), section);
  EXPECT_EQ(Pixels(section), expected[1]);
  EXPECT_NE(window->grab().toImage(), firstPicture);
  SaveScreenshotFile(window, "layered_defined_potentials_section2.png");
  // So do the arrow keys, wrapping around.
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  EXPECT_TRUE(section->keyPressEvent(&up));
  EXPECT_EQ(volume->currentPosition, 2);
  EXPECT_EQ(Pixels(section), expected[2]);
  EXPECT_TRUE(section->keyPressEvent(&up));
  EXPECT_EQ(volume->currentPosition, 0);
  EXPECT_EQ(Pixels(section), expected[0]);
  EXPECT_EQ(window->grab().toImage(), firstPicture);
  if (auto* shownPanel = qobject_cast<TImageControlWindow*>(gImageControlWindow)) shownPanel->ForgetImage(section);

  // Closing the window takes the volume with the section (AddressSanitizer
  // sees a leak or a double delete here).
  delete window;
}

TEST_F(LayeredDisplay, AMissingLayerFileIsReportedAndTheOthersShown) {
  {
    LayeredDialogs dialogs;
    TDisplayWindow* made = NewLayeredStructure(dialogs, {first, second});
    ASSERT_NE(made, nullptr);
    auto* stacking = made->GetDataObject()->mSimulation->GetStackingInfo();
    // A third layer named after a file that is gone by the time it opens.
    const QString gone = dir.filePath("gone.pout");
    ASSERT_TRUE(QFile::copy(first, gone));
    ASSERT_TRUE(dynamic_cast<TLayeredSimulation*>(made->GetDataObject()->mSimulation)->DefineLayer(gone, 2.0f));
    stacking->layers.move(2, 1);  // the missing one in the middle
    ASSERT_TRUE(made->GetDataObject()->Save());
    ASSERT_TRUE(QFile::remove(gone));
  }
  CapturingMessageSink sink;
  TDisplayWindow* window = OpenInDisplayWindow(dir.filePath("stack.lay"));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(sink.messages(), QStringList{"The file '" + dir.filePath("gone.pout") + "' does not exist"});
  TSectionImage* section = ShownSection(window);
  ASSERT_NE(section, nullptr);
  ASSERT_EQ(section->volume->depth, 3);  // first's slice, second's two
  section->volume->SetCurrentPosition(1);
  EXPECT_EQ(Pixels(section), ShownRecord(second, 0));
}

TEST_F(LayeredDisplay, DefiningThePhasegratingsShowsTheNewLayers) {
  {
    LayeredDialogs dialogs;
    TDisplayWindow* made = NewLayeredStructure(dialogs, {first});
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->GetDataObject()->Save());
  }
  TDisplayWindow* window = OpenInDisplayWindow(dir.filePath("stack.lay"));
  ASSERT_NE(window, nullptr);
  ASSERT_NE(ShownSection(window), nullptr);
  EXPECT_EQ(ShownSection(window)->volume->depth, 1);
  // An image the user put beside it stays.
  window->setAutomaticErase(false);
  auto* beside = new TImage(*ShownSection(window));
  window->AddDisplayObjectHere(beside);

  // Commands > Define Phasegratings...: the layers dialog adds the second
  // file; the window shows both, in place of what it showed.
  LayeredSimulationHooks hooks;
  hooks.defineLayers = [this](TLayeredSimulation* simulation) { return simulation->DefineLayer(second, 2.0f); };
  const LayeredSimulationHooks previous = SetLayeredSimulationHooks(hooks);
  EXPECT_TRUE(window->handleCommand(int(FourCharCode("dfpg"))));
  SetLayeredSimulationHooks(previous);
  EXPECT_EQ(window->GetDataObject()->mSimulation->GetStackingInfo()->NumberOfLayers(), 2);
  ASSERT_EQ(ShownObjectCount(window), 2);
  EXPECT_GE(window->GetDisplayList()->IndexOfObject(beside), 0);
  auto* section = dynamic_cast<TSectionImage*>(window->GetDisplayList()->GetLastObject());  // in front
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->volume->name, "Defined Potentials");
  ASSERT_EQ(section->volume->depth, 3);
  section->volume->SetCurrentPosition(2);
  EXPECT_EQ(Pixels(section), ShownRecord(second, 1));
}

}  // namespace
