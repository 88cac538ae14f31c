// The document operations around the simulation's small dialogs, run with
// the real dialogs answered as they show: absorption (what an accepted change
// invalidates, and Cancel restoring the record), the slice method from the
// display window's Slice Method... command, the phase plate and the stored
// reflections.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/StoredReflections.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/specimen/AbsorptionControl.h"
#include "image/microscope/TPhasePlate.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/setup/TAbsorptionParametersDialog.h"
#include "simulation/ui/diffraction/THKLDialog.h"
#include "simulation/ui/transfer/TPhasePlateEditDialog.h"
#include "simulation/ui/setup/TSliceMethodDialog.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"

namespace {

// The slice-method, phase-plate, absorption and stored-reflections dialogs
// as the program runs them; the rest is passed on.
class RealDialogs final : public StructureDocumentDialogs {
public:
  // Installed over the program's own dialogs, which are installed first so
  // that this stand-in never becomes what they pass on to.
  RealDialogs() : mPrevious((EnsureStructureDisplayInstalled(), SetStructureDocumentDialogs(this))) {}
  ~RealDialogs() override { SetStructureDocumentDialogs(mPrevious); }
  bool SimulationParameters(TQuorixDataObject*, const QString&) override { return false; }
  bool LayeredSimulationParameters(TQuorixDataObject*, const QString&) override { return false; }
  DialogAnswer BasisAtoms(TCrystal*, const QString&, QWidget*) override { return {}; }
  DialogAnswer SymmetryOperators(TCrystal*, const QString&, QWidget*) override { return {}; }
  void AtomsInUnitCell(TCrystal*, const QString&, QWidget*) override {}
  bool SliceMethod(bool full3D, bool* answer) override {
    TSliceMethodDialog dialog(full3D, nullptr);
    if (dialog.exec() != QDialog::Accepted) return false;
    *answer = dialog.is3DCalculation();
    return true;
  }
  DialogAnswer PhasePlate(TQuorixDataObject* document) override {
    TPhasePlateEditDialog dialog(document, nullptr);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    return {accepted, accepted && dialog.changed()};
  }
  bool Absorption(AbsorptionControl* settings) override {
    TAbsorptionParametersDialog dialog(settings, nullptr);
    return dialog.exec() == QDialog::Accepted;
  }
  bool StoredReflections(TVector zone, std::vector<TVector>* reflections, QWidget* parent) override {
    THKLDialog dialog(zone, short(reflections->size()), reflections->empty() ? nullptr : reflections->data(),
                      parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    reflections->assign(size_t(std::max<short>(dialog.reflectionCount(), 0)), TVector{});
    dialog.GetReflections(reflections->data());
    return true;
  }
  QString ChooseSaveStructureFile(const QString&, const QString&) override { return {}; }
  QString ChooseNewStructureFile(const QString&, const QString&, const QString&) override { return {}; }
  bool OptionKeyDown() override { return false; }

private:
  StructureDocumentDialogs* mPrevious;
};

template <typename W>
W* Child(QWidget* dialog, const char* name) {
  W* widget = dialog->findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}
void Click(QWidget* dialog, const char* name) { Child<QAbstractButton>(dialog, name)->click(); }
void PressOk(QWidget* d) { Child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Ok)->click(); }
void PressCancel(QWidget* d) { Child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Cancel)->click(); }

class SimulationDocumentDialogs : public ::testing::Test {
protected:
  void SetUp() override {
    window = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
    ASSERT_NE(window, nullptr);
    document = window->GetDataObject();
  }
  void TearDown() override { CloseAllDisplayWindows(); }

  RealDialogs dialogs;
  TDisplayWindow* window = nullptr;
  TQuorixDataObject* document = nullptr;
};

TEST_F(SimulationDocumentDialogs, AbsorptionInvalidatesByTheOldModelAndLenzFlag) {
  struct Case {
    int32_t model;
    uint8_t lenz;
    const char* choose;  // null: Cancel
    int on;
    int32_t newModel;
    int16_t state;  // from 31
  } cases[] = {
      {1, 0, "imaginary", 1, 2, 31 & ~(4 | 8 | 16)},
      {1, 1, "inelastic", 1, 3, 1},
      {2, 0, "inelastic", 1, 3, 31 & ~(4 | 8 | 16)},
      {2, 1, "noAbsorption", 1, 1, 1},
      {3, 0, "imaginary", 1, 2, 1},
      {2, 0, "imaginary", 1, 2, 31},  // the same model: nothing to recalculate
      {3, 0, nullptr, 0, 1, 1},        // switched off without the dialog
      {2, 0, nullptr, 0, 1, 31 & ~(4 | 8 | 16)},
      {1, 0, nullptr, 0, 1, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " " << int(c.lenz) << " " << (c.choose ? c.choose : "off"));
    AbsorptionControl& record = document->mSpecimen->mAbsorption;
    record = AbsorptionControl{};
    record.model = c.model;
    record.percentage = 4.0f;
    record.flag = c.lenz;
    document->SetCalculationState(31);
    document->mNeedsUpdate = false;
    if (c.on) {
      AnswerNextModal([&](QWidget* d) {
        Click(d, c.choose);
        Child<QLineEdit>(d, "imaginaryPercentage")->setText("6");
        PressOk(d);
      });
    }
    document->SetAbsorption(c.on);
    EXPECT_EQ(record.model, c.newModel);
    EXPECT_EQ(document->mCalculationState, c.state);
    EXPECT_EQ(document->mSimulation->fStatus, c.state);
    EXPECT_EQ(document->mNeedsUpdate, c.state != 31);
  }
}

TEST_F(SimulationDocumentDialogs, CancelledAbsorptionLeavesTheRecordAsItWas) {
  AbsorptionControl& record = document->mSpecimen->mAbsorption;
  record = AbsorptionControl{};
  record.model = 1;
  record.percentage = 3.0f;  // the dialog offers 10 on opening
  record.parameters[2] = 0.125f;
  const AbsorptionControl before = record;
  document->SetCalculationState(31);
  AnswerNextModal([&](QWidget* d) {
    EXPECT_EQ(Child<QLineEdit>(d, "imaginaryPercentage")->text(), "10");
    Click(d, "imaginary");
    Child<QCheckBox>(d, "lenzModel")->setChecked(true);
    SaveScreenshot(d, "absorption_from_document");
    PressCancel(d);
  });
  document->SetAbsorption(1);
  // Every byte of every field (the padding after the flag is nobody's).
  EXPECT_EQ(std::memcmp(&record, &before, offsetof(AbsorptionControl, flag) + 1), 0);
  EXPECT_EQ(document->mCalculationState, 31);
}

TEST_F(SimulationDocumentDialogs, SliceMethodCommandSwitchesTo3DWithTwoSubSlices) {
  const unsigned int slmt = FourCharCode("slmt");
  bool enabled = false, ticked = false;
  window->GetCommandStatus(slmt, &enabled, &ticked);
  EXPECT_TRUE(enabled);
  TSpecimen* specimen = document->mSpecimen;
  specimen->mNumSlices = 1;
  ASSERT_FALSE(specimen->mUse3DPotential);
  document->SetCalculationState(31);
  // The window shows the rebuilt specimen (a copy) in place of the old one
  // (it erases automatically).
  auto shownObject = [&] { return window->GetDisplayList()->GetListObject(ShownObjectCount(window) - 1); };
  TObject* shownBefore = shownObject();
  AnswerNextModal([](QWidget* d) {
    EXPECT_TRUE(Child<QRadioButton>(d, "twoD")->isChecked());
    Click(d, "threeD");
    SaveScreenshot(d, "slice_method_from_window");
    PressOk(d);
  });
  EXPECT_TRUE(window->handleCommand(int(slmt)));
  specimen = document->mSpecimen;
  EXPECT_TRUE(specimen->mUse3DPotential);
  EXPECT_TRUE(document->mSimulation->fUse3DPotential);
  EXPECT_EQ(specimen->mNumSlices, 2);
  EXPECT_EQ(document->mCalculationState, 1);
  EXPECT_TRUE(document->mNeedsUpdate);
  TObject* shownAfter = shownObject();
  EXPECT_NE(shownAfter, shownBefore);
  EXPECT_NE(dynamic_cast<TSpecimen*>(shownAfter), nullptr);
  EXPECT_NE(shownAfter, document->mSpecimen);

  // Accepting the same choice changes nothing.
  document->SetCalculationState(31);
  document->mNeedsUpdate = false;
  AnswerNextModal([](QWidget* d) { PressOk(d); });
  window->handleCommand(int(slmt));
  EXPECT_TRUE(document->mSpecimen->mUse3DPotential);
  EXPECT_EQ(document->mCalculationState, 31);
  EXPECT_FALSE(document->mNeedsUpdate);
  EXPECT_EQ(shownObject(), shownAfter);
}

TEST_F(SimulationDocumentDialogs, PhasePlateChangesClearTheImageBitsAndDeletingResetsTheMicroscope) {
  TMicroscope& microscope = *document->mMicroscope;
  ASSERT_EQ(microscope.phasePlate, nullptr);

  // Cancel after Create: no plate, nothing invalid.
  document->SetCalculationState(31);
  AnswerNextModal([](QWidget* d) {
    Click(d, "createPhasePlate");
    PressCancel(d);
  });
  document->SetPhasePlate();
  EXPECT_EQ(microscope.phasePlate, nullptr);
  EXPECT_EQ(document->mCalculationState, 31);

  // Create, OK: the microscope takes the plate; images and image-plane
  // waves are to be recalculated. The spot overlay draws the zone's grid.
  AnswerNextModal([](QWidget* d) {
    Click(d, "createPhasePlate");
    Click(d, "overlaySpotPattern");
    SaveScreenshot(d, "phase_plate_with_spots");
    PressOk(d);
  });
  document->SetPhasePlate();
  ASSERT_NE(microscope.phasePlate, nullptr);
  EXPECT_EQ(microscope.phasePlate->numberArms, 3);
  EXPECT_FLOAT_EQ(microscope.phasePlate->outerRadius, 0.02f);
  EXPECT_EQ(document->mCalculationState, 31 & ~(8 | 16));
  EXPECT_EQ(document->mSimulation->fStatus, 31 & ~(8 | 16));
  EXPECT_TRUE(document->mNeedsUpdate);

  // OK without a change keeps the very plate.
  TPhasePlate* kept = microscope.phasePlate;
  document->SetCalculationState(31);
  AnswerNextModal([](QWidget* d) { PressOk(d); });
  document->SetPhasePlate();
  EXPECT_EQ(microscope.phasePlate, kept);
  EXPECT_EQ(document->mCalculationState, 31);

  // Delete, OK: no plate and the kept plate values back to their defaults.
  microscope.phaseShift = 0.5f;
  microscope.phasePlateRadius1 = 0.01f;
  microscope.phasePlateRadius2 = 0.02f;
  AnswerNextModal([](QWidget* d) {
    Click(d, "deletePhasePlate");
    PressOk(d);
  });
  document->SetPhasePlate();
  EXPECT_EQ(microscope.phasePlate, nullptr);
  EXPECT_EQ(microscope.phaseShift, 0.0f);
  EXPECT_EQ(microscope.phasePlateRadius1, 0.001f);
  EXPECT_EQ(microscope.phasePlateRadius2, 0.001f);
}

TEST_F(SimulationDocumentDialogs, StoredReflectionsGoBackToTheSpecimen) {
  TSpecimen& specimen = *document->mSpecimen;
  const TVector zone{0, 0, 1, 0};
  ASSERT_TRUE(StoreReflections(specimen, {TVector{1, 0, 0, 0}, TVector{0, 1, 0, 0}}));
  EXPECT_TRUE(specimen.mStoreAmplitudes);
  EXPECT_FALSE(StoreReflections(specimen, {TVector{1, 0, 0, 0}, TVector{0, 1, 0, 0}}));
  int16_t* arrayBefore = specimen.mStoredBeamH;

  // Cancel and an unchanged OK report nothing.
  AnswerNextModal([](QWidget* d) { PressCancel(d); });
  EXPECT_FALSE(document->DisplayStoredAmplitudeHKL(zone));
  AnswerNextModal([](QWidget* d) {
    EXPECT_EQ(Child<QListWidget>(d, "hklList")->count(), 2);
    PressOk(d);
  });
  EXPECT_FALSE(document->DisplayStoredAmplitudeHKL(zone));

  // A third reflection, typed in the reflection dialog: new arrays.
  AnswerNextModal([](QWidget* d) {
    AnswerNextModal([](QWidget* ask) {
      Child<QLineEdit>(ask, "hValue")->setText("-2");
      Child<QLineEdit>(ask, "kValue")->setText("3");
      PressOk(ask);
    });
    Click(d, "addButton");
    PressOk(d);
  });
  EXPECT_TRUE(document->DisplayStoredAmplitudeHKL(zone));
  ASSERT_EQ(specimen.mNumStoredBeams, 3);
  EXPECT_NE(specimen.mStoredBeamH, arrayBefore);
  EXPECT_EQ(specimen.mStoredBeamH[2], -2);
  EXPECT_EQ(specimen.mStoredBeamK[2], 3);

  // An emptied list switches storing off and reports the change; storing
  // off offers an empty list.
  AnswerNextModal([](QWidget* d) {
    Click(d, "clearButton");
    PressOk(d);
  });
  EXPECT_TRUE(document->DisplayStoredAmplitudeHKL(zone));
  EXPECT_FALSE(specimen.mStoreAmplitudes);
  EXPECT_EQ(specimen.mNumStoredBeams, 0);
  AnswerNextModal([](QWidget* d) {
    EXPECT_EQ(Child<QListWidget>(d, "hklList")->count(), 0);
    PressOk(d);
  });
  EXPECT_FALSE(document->DisplayStoredAmplitudeHKL(zone));

  // Indices are stored rounded, halves away from zero.
  EXPECT_TRUE(StoreReflections(specimen, {TVector{1.6, -1.5, 0.4, 0}}));
  EXPECT_EQ(specimen.mStoredBeamH[0], 2);
  EXPECT_EQ(specimen.mStoredBeamK[0], -2);
  EXPECT_EQ(specimen.mStoredBeamL[0], 0);
  EXPECT_EQ(StoredReflections(specimen).size(), 1u);
}

}  // namespace
