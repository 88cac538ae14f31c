// Main Simulation Parameters... ('parm') of the structure display window:
// through the command dispatch the document's parameters dialog opens over
// the window, titled after the file; OK after a cell change rebuilds the
// specimen with the new cell, Cancel leaves the document as it was.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>

#include "core/messaging/FourCharCode.h"
#include "crystal/TCrystal.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/dialogs/TSimulationParametersDialog.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"

namespace {

// The parameters dialog as the application runs it; the rest is passed on.
class ParameterDialogs final : public StructureDocumentDialogs {
public:
  ParameterDialogs() : mPrevious((EnsureStructureDisplayInstalled(), SetStructureDocumentDialogs(this))) {}
  ~ParameterDialogs() override { SetStructureDocumentDialogs(mPrevious); }
  bool SimulationParameters(TQuorixDataObject* document, const QString& title) override {
    TSimulationParametersDialog dialog(document, gDisplayWindowForTest);
    dialog.setWindowTitle(title);
    return dialog.exec() == QDialog::Accepted;
  }
  bool LayeredSimulationParameters(TQuorixDataObject*, const QString&) override { return false; }
  DialogAnswer BasisAtoms(TCrystal*, const QString&, QWidget*) override { return {}; }
  DialogAnswer SymmetryOperators(TCrystal*, const QString&, QWidget*) override { return {}; }
  void AtomsInUnitCell(TCrystal*, const QString&, QWidget*) override {}
  bool SliceMethod(bool, bool*) override { return false; }
  DialogAnswer PhasePlate(TQuorixDataObject*) override { return {}; }
  bool Absorption(AbsorptionControl*) override { return false; }
  QString ChooseSaveStructureFile(const QString&, const QString&) override { return {}; }
  QString ChooseNewStructureFile(const QString&, const QString&, const QString&) override { return {}; }
  bool OptionKeyDown() override { return false; }

  QWidget* gDisplayWindowForTest = nullptr;

private:
  StructureDocumentDialogs* mPrevious;
};

class SimulationParametersCommand : public ::testing::Test {
protected:
  void SetUp() override {
    window = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
    ASSERT_NE(window, nullptr);
    document = window->GetDataObject();
    // Installed after the display (which puts the crystal editors in front
    // of the set it finds), taken away before the next test.
    dialogs = std::make_unique<ParameterDialogs>();
    dialogs->gDisplayWindowForTest = window;
  }
  void TearDown() override {
    dialogs.reset();
    CloseAllDisplayWindows();
  }

  std::unique_ptr<ParameterDialogs> dialogs;
  TDisplayWindow* window = nullptr;
  TQuorixDataObject* document = nullptr;
};

TEST_F(SimulationParametersCommand, OkAfterACellChangeRebuildsTheSpecimen) {
  document->SetCalculationState(31);
  const int shownBefore = ShownObjectCount(window);
  QString title;
  bool parented = false;
  AnswerNextModal([&](QWidget* modal) {
    title = modal->windowTitle();
    parented = modal->parentWidget() == window;
    SaveScreenshot(modal, "simulation_parameters_from_display_window");
    auto* a = modal->findChild<QLineEdit*>("aAxis");
    a->selectAll();
    QTest::keyClicks(a, "5.9");
    PressDialogButton(modal, QDialogButtonBox::Ok);
  });
  EXPECT_TRUE(window->handleCommand(int(FourCharCode("parm"))));
  EXPECT_EQ(title, "Simulation Parameters for NaCl");
  EXPECT_TRUE(parented);
  EXPECT_DOUBLE_EQ(document->mCrystal->mA, 5.9);
  EXPECT_DOUBLE_EQ(document->mCrystal->mC, 5.9);  // the cubic c followed a
  // The specimen along [001] has the new cell edge, the results are gone.
  EXPECT_NEAR(document->mSpecimen->mA, 5.9, 1e-9);
  EXPECT_NEAR(document->mSpecimen->mC, 5.9, 1e-9);
  EXPECT_EQ(document->mCalculationState, 1);
  EXPECT_EQ(document->mSimulation->fStatus, 1);
  EXPECT_FALSE(document->mCrystal->mLatticeChanged);
  EXPECT_TRUE(document->mModified);
  EXPECT_GE(ShownObjectCount(window), std::min(shownBefore, 1));
}

TEST_F(SimulationParametersCommand, CancelLeavesTheDocumentAsItWas) {
  const float voltage = document->mMicroscope->voltage, wavelength = document->mMicroscope->wavelength;
  const double a = document->mCrystal->mA;
  document->mNeedsUpdate = false;
  AnswerNextModal([&](QWidget* modal) {
    auto* field = modal->findChild<QLineEdit*>("voltage");
    field->selectAll();
    QTest::keyClicks(field, "120");
    auto* cell = modal->findChild<QLineEdit*>("aAxis");
    cell->selectAll();
    QTest::keyClicks(cell, "6.5");
    PressDialogButton(modal, QDialogButtonBox::Cancel);
  });
  EXPECT_TRUE(window->handleCommand(int(FourCharCode("parm"))));
  EXPECT_EQ(document->mMicroscope->voltage, voltage);
  EXPECT_EQ(document->mMicroscope->wavelength, wavelength);
  EXPECT_EQ(document->mCrystal->mA, a);
  EXPECT_FALSE(document->mNeedsUpdate);
}

}  // namespace
