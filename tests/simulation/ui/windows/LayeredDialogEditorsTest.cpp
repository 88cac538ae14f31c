// The layer and stacking buttons of both layered dialogs (specimen and
// simulation parameters): defining layers shows their cell, g-max and count;
// a new stack shows its sequence and total thickness, resets the state to
// 3, and its thickness, written by the dialog, is kept unrounded by OK.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <functional>
#include <memory>

#include "crystal/TCrystal.h"
#include "gui/DialogFieldText.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/dialogs/TEditLayeredSpecimenDialog.h"
#include "simulation/ui/dialogs/TLayeredSimulationParametersDialog.h"
#include "tests/simulation/ui/windows/DialogTestSupport.h"
#include "tests/simulation/ui/windows/LayeredDocumentFixture.h"
#include "tests/support/CapturingMessageSink.h"

using namespace layered_fixtures;

namespace {

using dialog_test::ShownText;

void ClickPushButton(QDialog& dialog, const char* name) {
  auto* button = dialog.findChild<QPushButton*>(name);
  ASSERT_NE(button, nullptr) << name;
  button->click();
}

// Layer editors that define the two committed layers (the first 2.345 Å
// thick, so that the stack's total has more decimals than the dialog shows)
// and stack them 1,2,2. Installed while they live.
class LayerEditors {
public:
  LayerEditors() {
    LayeredSimulationHooks hooks;
    hooks.defineLayers = [](TLayeredSimulation* simulation) {
      return simulation->DefineLayer(LayerPotential("layer_a"), 2.345f) &&
             simulation->DefineLayer(LayerPotential("layer_b"), 3.0f);
    };
    hooks.stacking = [](TStackingInfo* stacking) {
      stacking->sequence = {1, 2, 2};
      return true;
    };
    mPrevious = SetLayeredSimulationHooks(hooks);
  }
  ~LayerEditors() { SetLayeredSimulationHooks(mPrevious); }

private:
  LayeredSimulationHooks mPrevious;
};

TEST(LayeredDialogEditors, BothDialogsShowNewLayersAndKeepTheNewStacksThickness) {
  const struct {
    const char* name;
    std::function<std::unique_ptr<QDialog>(TQuorixDataObject*)> open;
  } dialogs[] = {
      {"specimen", [](TQuorixDataObject* d) { return std::make_unique<TEditLayeredSpecimenDialog>(d, nullptr); }},
      {"parameters",
       [](TQuorixDataObject* d) { return std::make_unique<TLayeredSimulationParametersDialog>(d, nullptr); }},
  };
  LayerEditors editors;
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.name);
    auto document = NewLayeredDocument(QString("layered_editors_") + d.name);
    ASSERT_NE(document, nullptr);
    document->mCrystal->mA = 5.0;
    document->mSpecimen->mThickness = TVector{10.0, 50.0, 10.0, 0.0};
    document->mMicroscope->voltage = 200.0f;
    document->mMicroscope->Update();
    document->SetCalculationState(15);
    std::unique_ptr<QDialog> dialog = d.open(document.get());
    EXPECT_EQ(ShownText(*dialog, "numPhasegratings"), "0");

    ClickPushButton(*dialog, "definePhasegratings");
    const TSpecimen& specimen = *document->mSpecimen;
    EXPECT_EQ(ShownText(*dialog, "numPhasegratings"), "2");
    EXPECT_EQ(ShownText(*dialog, "aAxis"), FormatValue("%.4f", specimen.mA));
    EXPECT_EQ(ShownText(*dialog, "gMax"), FormatValue("%.2f", specimen.mGMax));
    EXPECT_NE(specimen.mA, 5.0);

    CapturingMessageSink sink;
    ClickPushButton(*dialog, "defineStacking");
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
    const float total = 2.345f + 3.0f + 3.0f;
    EXPECT_EQ(ShownText(*dialog, "stackingSequence"), "1,2,2");
    EXPECT_EQ(ShownText(*dialog, "totalSpecimenThickness"), "8.3");
    EXPECT_EQ(ShownText(*dialog, "thicknessStart"), "8.35");
    EXPECT_EQ(ShownText(*dialog, "thicknessEnd"), "8.35");
    EXPECT_EQ(ShownText(*dialog, "thicknessIncrement"), "0.00");
    EXPECT_EQ(document->mCalculationState, 3);

    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The shown cell counts as the user's: OK gives it to the crystal.
    EXPECT_NEAR(document->mCrystal->mA, specimen.mA, 1e-4);
    // The stack's thickness was written by the dialog, not typed: kept as is.
    EXPECT_FLOAT_EQ(float(specimen.mThickness.x), total);
    EXPECT_FLOAT_EQ(float(specimen.mThickness.y), total);
    EXPECT_EQ(specimen.mThickness.z, 0.0);
  }
}

}  // namespace
