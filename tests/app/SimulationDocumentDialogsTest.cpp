// The application's answers to the structure document run the simulation's
// slice-method, absorption and phase-plate dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

#include "app/StructureDocumentFileDialogs.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/microscope/TMicroscope.h"
#include "simulation/specimen/AbsorptionControl.h"
#include "simulation/ui/setup/TAbsorptionParametersDialog.h"
#include "simulation/ui/transfer/TPhasePlateEditDialog.h"
#include "simulation/ui/setup/TSliceMethodDialog.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

void PressOk(QDialog* d) {
  d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
}

TEST(ApplicationDocumentDialogs, RunTheSimulationsDialogs) {
  InstallStructureDocumentFileDialogs();
  StructureDocumentDialogs* dialogs = GetStructureDocumentDialogs();
  ASSERT_NE(dialogs, nullptr);

  bool threeD = false;
  WhenDialogShows([](QDialog* d) {
    ASSERT_NE(qobject_cast<TSliceMethodDialog*>(d), nullptr);
    d->findChild<QRadioButton*>("threeD")->click();
    PressOk(d);
  });
  EXPECT_TRUE(dialogs->SliceMethod(false, &threeD));
  EXPECT_TRUE(threeD);

  AbsorptionControl settings;
  WhenDialogShows([](QDialog* d) {
    ASSERT_NE(qobject_cast<TAbsorptionParametersDialog*>(d), nullptr);
    d->findChild<QRadioButton*>("inelastic")->click();
    PressOk(d);
  });
  EXPECT_TRUE(dialogs->Absorption(&settings));
  EXPECT_EQ(settings.model, kCalculatedAbsorption);

  std::unique_ptr<TQuorixDataObject> document(
      new TQuorixDataObject(SourceTreePath("tests/simulation/ui/display/fixtures/NaCl.at")));
  WhenDialogShows([](QDialog* d) {
    ASSERT_NE(qobject_cast<TPhasePlateEditDialog*>(d), nullptr);
    d->findChild<QPushButton*>("createPhasePlate")->click();
    PressOk(d);
  });
  const DialogAnswer answer = dialogs->PhasePlate(document.get());
  EXPECT_TRUE(answer.accepted && answer.changed);
  EXPECT_NE(document->mMicroscope->phasePlate, nullptr);
}

}  // namespace
