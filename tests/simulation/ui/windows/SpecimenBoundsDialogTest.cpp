// The specimen-bounds dialog on a mono layer: what opening and OK at once
// store, Apply and Reset with the view's magnification, refused lengths,
// the rotation threshold and the preview turning as the specimen will,
// Export writing a copy with the dialog's angles (the specimen untouched),
// the palette back on the pointer after closing, and 'Modify Specimen
// Bounds...' through the specimen's hook. The picture of the dialog with a
// turned layer goes to QUORIN_SCREENSHOT_DIR when it is set.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/drawing/CurrentTool.h"
#include "crystal/StructureTextFile.h"
#include "crystal/TQuorixDataRec.h"
#include "simulation/specimen/SpecimenHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/specimen/CCrystalWidget.h"
#include "simulation/ui/specimen/TBoundsCrystal.h"
#include "simulation/ui/setup/SetupDialogHooks.h"
#include "simulation/ui/setup/TChangeSpecimenBoundsDialog.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// A palette that only remembers its tool (rotate is kept as 26, as the
// palette does).
struct FakePalette : TCurrentToolHolder {
  int tool = 0;
  int CurrentTool() const override { return tool; }
  void SelectTool(int id) override { tool = id == kRotateTool ? kLineTraceTool : id; }
};

// A mono layer of a 4 x 5 x 6 Å cell along [0 0 1]: a box of 8 x 10 x 12 Å.
class BoundsDialog : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureCrystalResources();
    crystal.reset(MakeCrystal(4, 5, 6, 90, 90, 90, 1, false,
                              {{"Cu", 0.1, 0.2, 0.3}, {"O", 0.5, 0.5, 0.25}, {"O", 0.7, 0.1, 0.8}}));
    specimen = std::make_unique<TSpecimen>(crystal.get());
    TVector zone{0, 0, 1, 0};
    specimen->CreateSpecimenUnitCell(zone);
    specimen->mMonoLayer = true;
    specimen->DefineMonoLayer();
    SetCurrentToolHolder(&palette);
  }
  void TearDown() override { SetCurrentToolHolder(nullptr); }

  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
  FakePalette palette;
};

QLineEdit* Edit(QWidget* dialog, const char* name) { return dialog->findChild<QLineEdit*>(QString::fromLatin1(name)); }
void Press(QWidget* dialog, const char* name) { dialog->findChild<QAbstractButton*>(QString::fromLatin1(name))->click(); }

std::vector<TAtom> ModelAtoms(const TChangeSpecimenBoundsDialog& d) {
  return {d.model->mUnitCellAtoms, d.model->mUnitCellAtoms + d.model->mNumUnitCellAtoms};
}

// The largest distance (fractions) from an atom of either list to the
// nearest atom of the other; the order of the lists does not matter.
double Mismatch(const std::vector<TAtom>& a, const std::vector<TAtom>& b) {
  if (a.empty() != b.empty()) return INFINITY;
  auto oneWay = [](const std::vector<TAtom>& from, const std::vector<TAtom>& to) {
    double worst = 0.0;
    for (const TAtom& p : from) {
      double best = INFINITY;
      for (const TAtom& q : to) best = std::min(best, std::hypot(p.x - q.x, p.y - q.y, p.z - q.z));
      worst = std::max(worst, best);
    }
    return worst;
  };
  return std::max(oneWay(a, b), oneWay(b, a));
}

TEST_F(BoundsDialog, OpeningAndOkAtOnceReportNoChange) {
  specimen->mMonoLayerRotX = 12.0f;
  specimen->mMonoLayerRotY = -3.25f;
  const TMatrix before = specimen->mMonoLayerBounds;
  TChangeSpecimenBoundsDialog dialog(specimen.get(), nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Change Specimen Bounding Volume");
  EXPECT_EQ(Edit(&dialog, "latticeParameterA")->text(), "8.0000");
  EXPECT_EQ(Edit(&dialog, "latticeParameterC")->text(), "12.0000");
  EXPECT_EQ(Edit(&dialog, "latticeParameterA0")->text(), "4.0000");
  EXPECT_EQ(Edit(&dialog, "latticeParameterB0")->text(), "5.0000");
  EXPECT_EQ(Edit(&dialog, "latticeParameterC0")->text(), "6.0000");
  EXPECT_FALSE(dialog.findChild<QCheckBox*>("fixedBounds")->isVisible());
  EXPECT_EQ(dialog.findChild<QLabel*>("infoPanel")->text(), "Double-Clicking in the View for any Tool will reset the View");
  EXPECT_FALSE(dialog.boundsChanged);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.boundsChanged);
  EXPECT_FLOAT_EQ(specimen->mMonoLayerSize[0], 8.0f);
  EXPECT_FLOAT_EQ(specimen->mMonoLayerSize[2], 12.0f);
  EXPECT_TRUE(specimen->mMonoLayerBoundsSet);
  EXPECT_FLOAT_EQ(specimen->mMonoLayerRotX, 12.0f);
  EXPECT_FLOAT_EQ(specimen->mMonoLayerRotY, -3.25f);
  // Row i: L_i e_i / D_i of the matrix held at opening.
  EXPECT_NEAR(specimen->mMonoLayerBounds(0, 1), 8.0 * before(0, 1) / 4.0, 1e-9);
  EXPECT_NEAR(specimen->mMonoLayerBounds(2, 2), 12.0 * before(2, 2) / 6.0, 1e-9);
  EXPECT_DOUBLE_EQ(specimen->mMonoLayerBounds(1, 0), 0.5);
}

TEST_F(BoundsDialog, ApplyResetAndRefusedLengths) {
  TChangeSpecimenBoundsDialog dialog(specimen.get(), nullptr);
  TBoundsCrystal& model = *dialog.model;
  const float m0 = model.GetMagnification();
  // The model's cell is the box itself: its own lengths are one cell.
  Press(&dialog, "applyBounds");
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(model.mBounds(axis, 1), 0.5, 1e-7);
    EXPECT_NEAR(model.mBounds(axis, 2), 0.5, 1e-7);
  }
  EXPECT_FLOAT_EQ(model.GetMagnification(), m0);
  EXPECT_TRUE(dialog.boundsChanged);

  Edit(&dialog, "latticeParameterA")->setText("16");
  Press(&dialog, "applyBounds");
  EXPECT_NEAR(model.mBounds(0, 1), 1.0, 1e-7);
  EXPECT_NEAR(model.mBounds(1, 2), 0.5, 1e-7);
  EXPECT_FLOAT_EQ(model.GetMagnification(), m0 / 2);
  Press(&dialog, "applyBounds");
  EXPECT_FLOAT_EQ(model.GetMagnification(), m0 / 4);
  EXPECT_EQ(Edit(&dialog, "latticeParameterA")->text(), "16.0000");

  Press(&dialog, "resetAxes");
  EXPECT_EQ(Edit(&dialog, "latticeParameterB")->text(), "5.0000");
  EXPECT_NEAR(model.mBounds(1, 1), 0.25, 1e-7);
  EXPECT_FLOAT_EQ(model.GetMagnification(), m0 / 4);

  CapturingMessageSink sink;
  for (const char* refused : {"0", "-2", "abc"}) {
    Edit(&dialog, "latticeParameterC")->setText(refused);
    Press(&dialog, "applyBounds");
    EXPECT_EQ(Edit(&dialog, "latticeParameterC")->text(), "6.0000") << refused;
    EXPECT_NEAR(model.mBounds(2, 1), 0.25, 1e-7);
    EXPECT_FLOAT_EQ(model.GetMagnification(), m0 / 4);
    EXPECT_TRUE(std::isfinite(model.mScale));
  }
  EXPECT_EQ(sink.messages().count("The box lengths must be positive"), 3);
  // OK refuses too and leaves the specimen alone.
  Edit(&dialog, "latticeParameterA")->setText("0");
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_FLOAT_EQ(specimen->mMonoLayerSize[0], 8.0f);
  Edit(&dialog, "latticeParameterA")->setText("12.5");
  dialog.accept();
  EXPECT_FLOAT_EQ(specimen->mMonoLayerSize[0], 12.5f);
  EXPECT_FLOAT_EQ(specimen->mMonoLayerSize[1], 5.0f);
}

TEST_F(BoundsDialog, TurnsAboveTheThresholdShowWhatTheSpecimenBecomes) {
  TChangeSpecimenBoundsDialog dialog(specimen.get(), nullptr);
  dialog.show();
  const std::vector<TAtom> opening = ModelAtoms(dialog);
  auto* x = dialog.findChild<QDoubleSpinBox*>("rotationX");
  auto* y = dialog.findChild<QDoubleSpinBox*>("rotationY");
  EXPECT_EQ(x->minimum(), -90.0);
  EXPECT_EQ(x->maximum(), 90.0);
  // valueChanged of a step too small for the boxes' two decimals.
  dialog.valueChangedRotationX(0.001);
  EXPECT_FALSE(dialog.boundsChanged);
  EXPECT_EQ(Mismatch(ModelAtoms(dialog), opening), 0.0);

  x->setValue(10.0);
  EXPECT_TRUE(dialog.boundsChanged);
  std::vector<TAtom> expected = opening;
  TurnMonoLayerAtoms(expected.data(), int(expected.size()), 8, 10, 12, -10.0f, xAxis);
  EXPECT_LT(Mismatch(ModelAtoms(dialog), expected), 1e-6);
  y->setValue(25.0);
  EXPECT_FLOAT_EQ(specimen->mMonoLayerRotX, 0.0f) << "the specimen changes only on OK";

  const QImage picture = dialog.grab().toImage();
  if (const char* folder = std::getenv("QUORIN_SCREENSHOT_DIR")) picture.save(QString("%1/specimen_bounds_dialog.png").arg(folder));

  // What OK and the window's rebuild make of the layer is what was shown.
  const std::vector<TAtom> shown = ModelAtoms(dialog);
  dialog.accept();
  specimen->UpdateMonoLayer();
  EXPECT_LT(Mismatch({specimen->mAtoms, specimen->mAtoms + specimen->mNumAtoms}, shown), 1e-5);
}

TEST_F(BoundsDialog, ExportWritesTheDialogsTurnAndLeavesTheSpecimen) {
  QTemporaryDir dir;
  SpecimenHooks hooks = GetSpecimenHooks();
  const SpecimenHooks saved = hooks;
  hooks.chooseSaveStructureFile = [&](const QString&, const QString&) { return dir.filePath("bounded"); };
  SetSpecimenHooks(hooks);
  const std::vector<TAtom> before(specimen->mAtoms, specimen->mAtoms + specimen->mNumAtoms);
  {
    TChangeSpecimenBoundsDialog dialog(specimen.get(), nullptr);
    dialog.findChild<QDoubleSpinBox*>("rotationY")->setValue(30.0);
    const std::vector<TAtom> shown = ModelAtoms(dialog);
    Press(&dialog, "exportUnitCell");
    QFile file(dir.filePath("bounded.at"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    TQuorixDataRec record;
    ASSERT_TRUE(ReadStructureText(text.constData(), record, StructureTextReader::Document));
    EXPECT_LT(Mismatch({record.atoms, record.atoms + record.numAtoms}, shown), 1e-4);
    EXPECT_GT(Mismatch({record.atoms, record.atoms + record.numAtoms}, before), 0.01);
    dialog.reject();
  }
  SetSpecimenHooks(saved);
  EXPECT_EQ(Mismatch({specimen->mAtoms, specimen->mAtoms + specimen->mNumAtoms}, before), 0.0);
  EXPECT_FLOAT_EQ(specimen->mMonoLayerRotY, 0.0f);
}

TEST_F(BoundsDialog, ToolsAndClosingReturnThePaletteToThePointer) {
  {
    TChangeSpecimenBoundsDialog dialog(specimen.get(), nullptr);
    auto* info = dialog.findChild<QLabel*>("infoPanel");
    const struct {
      const char* button;
      int tool;
      const char* help;
    } tools[] = {{"handToolButton", kHandTool, "Use HandTool to move the Model around"},
                 {"rotateButton", kLineTraceTool, "Use RotateTool to rotate the Model around"},
                 {"zoomButton", kZoomTool, "Use ZoomTool to change the magnification of the Model"},
                 {"measureButton", kRulerTool, "Use MeasureTool to Measure distances between atoms"}};
    for (const auto& t : tools) {
      Press(&dialog, t.button);
      EXPECT_EQ(palette.tool, t.tool) << t.button;
      EXPECT_EQ(info->text(), t.help);
    }
    // The view's measurement texts reach the info line.
    dialog.model->WriteInfo("Distance: 2.5 A");
    EXPECT_EQ(info->text(), "Distance: 2.5 A");
  }
  EXPECT_EQ(palette.tool, kPointerTool);
}

// The view acts by the palette's tool: zoom clicks magnify (Shift by 2),
// the hand drags the model, a double click resets it, a tiny wheel step is
// left to others.
TEST_F(BoundsDialog, TheViewActsByThePalettesTool) {
  TChangeSpecimenBoundsDialog dialog(specimen.get(), nullptr);
  dialog.show();
  auto* view = dialog.findChild<CCrystalWidget*>("viewingArea");
  ASSERT_NE(view, nullptr);
  TBoundsCrystal& model = *dialog.model;
  Press(&dialog, "zoomButton");
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
  EXPECT_FLOAT_EQ(model.GetMagnification(), 1.1f);
  QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, QPoint(300, 300));
  EXPECT_FLOAT_EQ(model.GetMagnification(), 2.2f);
  QTest::mouseClick(view, Qt::LeftButton, Qt::AltModifier, QPoint(300, 300));
  EXPECT_FLOAT_EQ(model.GetMagnification(), 2.2f);

  Press(&dialog, "handToolButton");
  const float pan = model.mPan[0];
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
  QMouseEvent move(QEvent::MouseMove, QPointF(340, 300), QPointF(340, 300), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &move);
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(340, 300));
  EXPECT_FLOAT_EQ(model.mPan[0], pan + 40);

  QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
  EXPECT_FLOAT_EQ(model.GetMagnification(), 1.0f);
  EXPECT_FLOAT_EQ(model.mPan[0], 0.0f);

  QWheelEvent tiny(QPointF(300, 300), QPointF(300, 300), QPoint(), QPoint(0, 10), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &tiny);
  EXPECT_FALSE(tiny.isAccepted());
  EXPECT_FLOAT_EQ(model.GetMagnification(), 1.0f);
  QWheelEvent step(QPointF(300, 300), QPointF(300, 300), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &step);
  EXPECT_NEAR(model.GetMagnification(), 1.2f, 1e-6);
}

TEST_F(BoundsDialog, TheSpecimensHookReportsAChangeOnlyAfterApplyOrATurn) {
  InstallSimulationSetupDialogs();
  WhenDialogShows([](QDialog* dialog) { dialog->accept(); });
  EXPECT_FALSE(specimen->TrimSpecimenBoundingVolume());
  WhenDialogShows([](QDialog* dialog) {
    dialog->findChild<QLineEdit*>("latticeParameterB")->setText("20");
    dialog->findChild<QAbstractButton*>("applyBounds")->click();
    dialog->accept();
  });
  EXPECT_TRUE(specimen->TrimSpecimenBoundingVolume());
  EXPECT_FLOAT_EQ(specimen->mMonoLayerSize[1], 20.0f);
  WhenDialogShows([](QDialog* dialog) {
    dialog->findChild<QDoubleSpinBox*>("rotationX")->setValue(5.0);
    dialog->reject();
  });
  EXPECT_FALSE(specimen->TrimSpecimenBoundingVolume());
  EXPECT_FLOAT_EQ(specimen->mMonoLayerRotX, 0.0f);
}

}  // namespace
