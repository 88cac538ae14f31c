// The parameters dialog of a layered document: OK's stores and state
// effects, its refusals (nothing stored, the dialog stays open), the
// corrected outer aperture, the status override, the live voltage edit and
// its Cancel, and the stacking button without layers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <functional>
#include <memory>

#include "crystal/TCrystal.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/dialogs/TLayeredSimulationParametersDialog.h"
#include "tests/simulation/ui/windows/DialogTestSupport.h"
#include "tests/simulation/ui/windows/LayeredDocumentFixture.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/ClippedTexts.h"

using namespace layered_fixtures;

namespace {

using dialog_test::ShownText;
using dialog_test::TypeInto;

void Check(QDialog& dialog, const char* name) { dialog.findChild<QCheckBox*>(name)->setChecked(true); }

// A layered document with the two committed layers stacked 1,2, the
// crystal's a at 3.6147 Å, thicknesses 10 to 50 by 10 Å, everything
// calculated (state 15).
std::unique_ptr<TQuorixDataObject> LayeredParametersDocument(bool withLayers = true) {
  auto document = StackedLayeredDocument("layered_parameters", withLayers);
  if (!document) return nullptr;
  document->mMicroscope->voltage = 200.0f;
  document->mMicroscope->Update();
  document->SetCalculationState(15);
  document->mNeedsUpdate = false;
  return document;
}

TEST(LayeredParametersDialog, OKStoresWhatTheUserChangedWithItsStateEffects) {
  struct Case {
    const char* name;
    std::function<void(QDialog&)> edit;
    std::function<void(TQuorixDataObject&)> check;
    int state;
  } cases[] = {
      {"nothing", [](QDialog&) {},
       [](TQuorixDataObject& d) {
         EXPECT_EQ(d.mCrystal->mA, 3.6147);  // unrounded
         EXPECT_DOUBLE_EQ(d.mCrystal->mC, 3.0);
         EXPECT_EQ(d.mSpecimen->mZoneAxis, (TVector{0, 0, 1, 0}));
         EXPECT_FALSE(d.mNeedsUpdate);
       },
       15},
      {"a 3.63 over 3.6147", [](QDialog& d) { TypeInto(d, "aAxis", "3.63"); },
       [](TQuorixDataObject& d) {
         EXPECT_EQ(d.mCrystal->mA, double(3.63f));
         EXPECT_TRUE(d.mCrystal->mLatticeChanged);
       },
       1},
      {"step 0", [](QDialog& d) { TypeInto(d, "thicknessIncrement", "0"); },
       [](TQuorixDataObject& d) { EXPECT_EQ(d.mSpecimen->mThickness, (TVector{10, 10, 0, 0})); }, 3},
      {"Cs", [](QDialog& d) { TypeInto(d, "cs3", "1.2"); },
       [](TQuorixDataObject& d) { EXPECT_FLOAT_EQ(d.mMicroscope->cs, 1.2e7f); }, 7},
      {"h 40", [](QDialog& d) { TypeInto(d, "laueCircleH", "40"); },
       [](TQuorixDataObject& d) { EXPECT_EQ(d.mSpecimen->mCrystalTilt.x, 40.0); }, 3},
      {"outer aperture above g-max",
       [](QDialog& d) {
         TypeInto(d, "gMax", "2");
         TypeInto(d, "objectiveApertureOuter", "3");
       },
       // g-max is already 2 (the layers'), so only the lens changed.
       [](TQuorixDataObject& d) { EXPECT_FLOAT_EQ(d.mMicroscope->outerAperture, 1.98f); }, 7},
      {"both re-calculation boxes",
       [](QDialog& d) {
         Check(d, "calculateExitWave");
         Check(d, "calculateImage");
       },
       [](TQuorixDataObject&) {}, 3},
      {"both calculated boxes",
       [](QDialog& d) {
         TypeInto(d, "aAxis", "4");
         Check(d, "exitWaveCalculated");
         Check(d, "imageCalculated");
       },
       [](TQuorixDataObject&) {}, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = LayeredParametersDocument();
    ASSERT_NE(document, nullptr);
    TLayeredSimulationParametersDialog dialog(document.get(), nullptr);
    c.edit(dialog);
    CapturingMessageSink sink;
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
    EXPECT_EQ(document->mCalculationState, c.state);
    EXPECT_STREQ(document->mTitle, "Quorin Structure File");
    c.check(*document);
  }
}

TEST(LayeredParametersDialog, ARefusalStoresNothing) {
  struct Case {
    std::function<void(QDialog&)> edit;
    QString message;
  } cases[] = {
      {[](QDialog& d) {
         TypeInto(d, "aAxis", "5");
         TypeInto(d, "thicknessIncrement", "60");
       },
       "Improper Value - 60.00 - for Incremental Thickness (allowed: 0 to 50)"},
      {[](QDialog& d) {
         TypeInto(d, "thicknessIncrement", "5");
         TypeInto(d, "thicknessEnd", "5");
       },
       "Improper Value - 5.00 - for Final Thickness (allowed: 10 to 1000000000)"},
      {[](QDialog& d) { TypeInto(d, "laueCircleH", "1001"); },
       "Improper Value for Center of Ewald Sphere (allowed: -1000 to 1000)"},
      {[](QDialog& d) { TypeInto(d, "gMax", "20.01"); }, "Improper Value for G-max (allowed: 0 to 20)"},
      // What no layered file holds: no g-max, a cell without volume.
      {[](QDialog& d) { TypeInto(d, "gMax", "0"); }, "Improper Value for G-max (allowed: above 0 to 20)"},
      {[](QDialog& d) { TypeInto(d, "aAxis", "0"); }, "A = 0 Å is no cell edge (allowed: above 0)"},
      {[](QDialog& d) { TypeInto(d, "gamma", "180"); },
       "Gamma = 180° is no cell angle (allowed: above 0 to below 180)"},
      {[](QDialog& d) { TypeInto(d, "voltage", "0"); }, "Improper Value for the Voltage (allowed: above 0 to 10000)"},
      {[](QDialog& d) {
         TypeInto(d, "focusStart", "-1000");
         TypeInto(d, "focusIncrement", "-50");
         TypeInto(d, "focusEnd", "-500");
       },
       "Improper Value for Defocus Increment (allowed: 0, or a step towards the final defocus)"},
      {[](QDialog& d) {
         TypeInto(d, "cs3", "2");
         TypeInto(d, "comaAngle", "400");
       },
       "Improper Value Coma (allowed: -360 to 360)"},
      // Text that is no number, refused by the field's label.
      {[](QDialog& d) { TypeInto(d, "thicknessIncrement", "abc"); },
       "Thickness (beg,inc,end), inc needs a number: \"abc\" is not one."},
      {[](QDialog& d) { TypeInto(d, "voltage", "2OO"); }, "Voltage [kV] needs a number: \"2OO\" is not one."},
      {[](QDialog& d) {
         TypeInto(d, "aAxis", "5");
         TypeInto(d, "comaMagnitude", "1e");
       },
       "Coma, Magnitude needs a number: \"1e\" is not one."},
      // The end copied the start when the increment began with 0 and kept
      // the copy once the start was mended: it is checked as typed.
      {[](QDialog& d) {
         TypeInto(d, "focusStart", "-50x");
         TypeInto(d, "focusIncrement", "0");
         TypeInto(d, "focusIncrement", "5");
         TypeInto(d, "focusStart", "-50");
       },
       "Defocus (beg,inc,end) [\u00C5], end needs a number: \"-50x\" is not one."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    auto document = LayeredParametersDocument();
    ASSERT_NE(document, nullptr);
    const float cs = document->mMicroscope->cs;
    const float voltage = document->mMicroscope->voltage;
    TLayeredSimulationParametersDialog dialog(document.get(), nullptr);
    c.edit(dialog);
    CapturingMessageSink sink;
    dialog.accept();
    EXPECT_EQ(sink.messages().join(" | ").toStdString(), c.message.toStdString());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(document->mCrystal->mA, 3.6147);
    EXPECT_EQ(document->mSpecimen->mThickness, (TVector{10, 50, 10, 0}));
    EXPECT_EQ(document->mMicroscope->cs, cs);
    EXPECT_EQ(document->mMicroscope->voltage, voltage);
    EXPECT_EQ(document->mCalculationState, 15);
  }
}

TEST(LayeredParametersDialog, ATypedVoltageActsAtOnceAndCancelPutsItBack) {
  auto document = LayeredParametersDocument(false);
  ASSERT_NE(document, nullptr);
  const float wavelength = document->mMicroscope->wavelength;
  TLayeredSimulationParametersDialog dialog(document.get(), nullptr);
  TypeInto(dialog, "laueCircleH", "1");
  EXPECT_NE(ShownText(dialog, "laueCircleTilt"), "0.00");
  TypeInto(dialog, "voltage", "300");
  EXPECT_FLOAT_EQ(document->mMicroscope->voltage, 300.0f);
  EXPECT_LT(document->mMicroscope->wavelength, wavelength);
  for (const char* name : {"laueCircleH", "laueCircleTilt", "apertureCenterK", "opticAxisAngle"})
    EXPECT_EQ(ShownText(dialog, name), "0") << name;
  dialog.reject();
  EXPECT_FLOAT_EQ(document->mMicroscope->voltage, 200.0f);
  EXPECT_FLOAT_EQ(document->mMicroscope->wavelength, wavelength);

  TLayeredSimulationParametersDialog again(document.get(), nullptr);
  CapturingMessageSink sink;
  again.findChild<QPushButton*>("defineStacking")->click();
  EXPECT_EQ(sink.messages(), QStringList{"No phasegratings have been set"});
  EXPECT_EQ(ShownText(again, "numPhasegratings"), "0");
}

}  // namespace

// Every caption, group title and shown value fits its place at the
// dialog's opening size.
TEST(LayeredParametersDialog, TextsShowWhole) {
  auto document = LayeredParametersDocument();
  ASSERT_NE(document, nullptr);
  TLayeredSimulationParametersDialog dialog(document.get(), nullptr);
  dialog.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(ClippedTexts(&dialog), "");
}
