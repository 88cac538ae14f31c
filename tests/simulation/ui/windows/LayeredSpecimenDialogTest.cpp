// The specimen dialog of a layered document: what it shows (the stacking
// sequence shortened after 14 characters), OK's table of stored values and
// state effects, its refusals (nothing stored), the thickness-step copy,
// and the stacking button without layers.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <cmath>
#include <functional>
#include <memory>

#include "crystal/TCrystal.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/dialogs/TEditLayeredSpecimenDialog.h"
#include "tests/simulation/ui/windows/DialogTestSupport.h"
#include "tests/simulation/ui/windows/LayeredDocumentFixture.h"
#include "tests/support/CapturingMessageSink.h"

using namespace layered_fixtures;

namespace {

constexpr double kPi = 3.14159265358979323846;

using dialog_test::ShownText;
using dialog_test::TypeInto;

// A layered document with the two committed layers stacked 1,2 and the
// crystal's a set to 3.6147 Å, thicknesses 10 to 50 by 10 Å.
std::unique_ptr<TQuorixDataObject> LayeredSpecimenDocument(bool withLayers = true) {
  auto document = StackedLayeredDocument("layered_specimen", withLayers);
  if (!document) return nullptr;
  document->SetCalculationState(7);
  document->mNeedsUpdate = false;
  return document;
}

TEST(LayeredSpecimenDialog, ShortensTheStackingSequenceAfterFourteenCharacters) {
  struct Case {
    QString text, shown;
  } cases[] = {{"1,2,3,4,5,6,7,8", "1,2,3,4,5,6,7,8..."},
               {"1,2,3,4,5,6,7", "1,2,3,4,5,6,7"},
               {"", ""},
               {"1,2,1,2,1,2,1,2,1,2", "1,2,1,2,1,2,1,2..."}};
  for (const Case& c : cases) EXPECT_EQ(ShortenedStackingText(c.text), c.shown) << c.text.toStdString();

  auto document = LayeredSpecimenDocument();
  ASSERT_NE(document, nullptr);
  LayeredSimulationOf(document.get())->GetStackingInfo()->sequence = {1, 2, 1, 2, 1, 2, 1, 2};
  TEditLayeredSpecimenDialog dialog(document.get(), nullptr);
  EXPECT_EQ(ShownText(dialog, "stackingSequence"), "1,2,1,2,1,2,1,2...");
  EXPECT_EQ(ShownText(dialog, "numPhasegratings"), "2");
  EXPECT_EQ(ShownText(dialog, "totalSpecimenThickness"), "20.00");
  EXPECT_EQ(ShownText(dialog, "aAxis"), "3.6147");
  EXPECT_EQ(ShownText(dialog, "zone3W"), "1");
  EXPECT_EQ(ShownText(dialog, "storeAmplitudes"), "No");
}

TEST(LayeredSpecimenDialog, OKStoresWhatTheUserChangedWithItsStateEffects) {
  struct Expect {
    double a;
    float gMax;
    TVector thickness;
    int state;
    bool changed;
  };
  struct Case {
    const char* name;
    std::function<void(QDialog&)> edit;
    Expect expect;
  } cases[] = {
      {"nothing", [](QDialog&) {}, {3.6147, 0.0f, {10, 50, 10, 0}, 7, false}},
      {"a 3.63 over 3.6147", [](QDialog& d) { TypeInto(d, "aAxis", "3.63"); }, {3.63, 0.0f, {10, 50, 10, 0}, 1, true}},
      {"g-max", [](QDialog& d) { TypeInto(d, "gMax", "1.5"); }, {3.6147, 1.5f, {10, 50, 10, 0}, 1, true}},
      {"step 0", [](QDialog& d) { TypeInto(d, "thicknessIncrement", "0"); }, {3.6147, 0.0f, {10, 10, 0, 0}, 3, false}},
      {"end 30", [](QDialog& d) { TypeInto(d, "thicknessEnd", "30"); }, {3.6147, 0.0f, {10, 30, 10, 0}, 3, false}},
      {"h 40", [](QDialog& d) { TypeInto(d, "laueCircleH", "40"); }, {3.6147, 0.0f, {10, 50, 10, 0}, 3, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = LayeredSpecimenDocument();
    ASSERT_NE(document, nullptr);
    const float gMax = document->mSpecimen->mGMax;
    TEditLayeredSpecimenDialog dialog(document.get(), nullptr);
    c.edit(dialog);
    CapturingMessageSink sink;
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
    // A typed value is stored in single precision, an untouched one unrounded.
    EXPECT_EQ(document->mCrystal->mA, c.expect.a == 3.6147 ? 3.6147 : double(float(c.expect.a)));
    EXPECT_FLOAT_EQ(document->mSpecimen->mGMax, c.expect.gMax == 0.0f ? gMax : c.expect.gMax);
    EXPECT_EQ(document->mSpecimen->mThickness, c.expect.thickness);
    EXPECT_EQ(document->mCalculationState, c.expect.state);
    EXPECT_EQ(dialog.mChanged, c.expect.changed);
    EXPECT_EQ(document->mCrystal->mLatticeChanged, c.expect.a != 3.6147);
    // Always: c = 3 Å, alpha = beta = 90°, zone [0 0 1], the file kind.
    EXPECT_DOUBLE_EQ(document->mCrystal->mC, 3.0);
    EXPECT_DOUBLE_EQ(document->mCrystal->mAlpha, kPi / 2.0);
    EXPECT_EQ(document->mSpecimen->mZoneAxis, (TVector{0, 0, 1, 0}));
    EXPECT_STREQ(document->mTitle, "Quorin Structure File");
  }
}

TEST(LayeredSpecimenDialog, ARefusalStoresNothing) {
  struct Case {
    std::function<void(QDialog&)> edit;
    QString message;
  } cases[] = {
      {[](QDialog& d) {
         TypeInto(d, "thicknessStart", "20");
         TypeInto(d, "thicknessIncrement", "60");
       },
       "Improper Value - 60.00 - for Incremental Thickness (allowed: 0 to 50)"},
      {[](QDialog& d) {
         TypeInto(d, "thicknessIncrement", "5");
         TypeInto(d, "thicknessEnd", "5");
       },
       "Improper Value - 5.00 - for Final Thickness (allowed: 10 to 1000000000)"},
      {[](QDialog& d) {
         TypeInto(d, "aAxis", "5");
         TypeInto(d, "laueCircleH", "1001");
       },
       "Improper Value for Center of Ewald Sphere (allowed: -1000 to 1000)"},
      {[](QDialog& d) { TypeInto(d, "gMax", "20.01"); }, "Improper Value for G-max (allowed: above 0 to 20)"},
      {[](QDialog& d) { TypeInto(d, "gMax", "0"); }, "Improper Value for G-max (allowed: above 0 to 20)"},
      {[](QDialog& d) { TypeInto(d, "gamma", "181"); }, "Improper Value for Gamma (allowed: 0 to 180)"},
      // Text that is no number, refused by the field's label.
      {[](QDialog& d) { TypeInto(d, "thicknessIncrement", "abc"); },
       "Thickness (beg,inc,end), inc needs a number: \"abc\" is not one."},
      {[](QDialog& d) {
         TypeInto(d, "aAxis", "5");
         TypeInto(d, "thicknessEnd", "5e");
       },
       "Thickness (beg,inc,end), end needs a number: \"5e\" is not one."},
      {[](QDialog& d) { TypeInto(d, "laueCircleK", "-"); }, "Cent. of Laue Circle, k needs a number: \"-\" is not one."},
      // The end copied the start when the increment began with 0 and kept
      // the copy once the start was mended: it is checked as typed.
      {[](QDialog& d) {
         TypeInto(d, "thicknessStart", "20abc");
         TypeInto(d, "thicknessIncrement", "0");
         TypeInto(d, "thicknessIncrement", "10");
         TypeInto(d, "thicknessStart", "20");
       },
       "Thickness (beg,inc,end), end needs a number: \"20abc\" is not one."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    auto document = LayeredSpecimenDocument();
    ASSERT_NE(document, nullptr);
    const double c0 = document->mCrystal->mC;
    TEditLayeredSpecimenDialog dialog(document.get(), nullptr);
    c.edit(dialog);
    CapturingMessageSink sink;
    dialog.accept();
    EXPECT_EQ(sink.messages().join(" | ").toStdString(), c.message.toStdString());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(document->mCrystal->mA, 3.6147);
    EXPECT_DOUBLE_EQ(document->mCrystal->mC, c0);
    EXPECT_EQ(document->mSpecimen->mThickness, (TVector{10, 50, 10, 0}));
    EXPECT_EQ(document->mSpecimen->mCrystalTilt.x, 0.0);
    EXPECT_EQ(document->mCalculationState, 7);
    EXPECT_FALSE(dialog.mChanged);
  }
}

TEST(LayeredSpecimenDialog, LiveEditsAndTheStackingButtonWithoutLayers) {
  auto document = LayeredSpecimenDocument(false);
  ASSERT_NE(document, nullptr);
  TEditLayeredSpecimenDialog dialog(document.get(), nullptr);
  // A step beginning with "0" copies the start into the end.
  TypeInto(dialog, "thicknessIncrement", "5");
  EXPECT_EQ(ShownText(dialog, "thicknessEnd"), "50.00");
  TypeInto(dialog, "thicknessIncrement", "0.5");
  EXPECT_EQ(ShownText(dialog, "thicknessEnd"), "10.00");
  // Tilt and Laue-circle centre follow each other.
  TypeInto(dialog, "laueCircleH", "1");
  const QString tilt = ShownText(dialog, "laueCircleTilt");
  EXPECT_NE(tilt, "0.00");
  EXPECT_EQ(ShownText(dialog, "laueCircleAngle"), "0.0");
  TypeInto(dialog, "laueCircleH", "0");
  TypeInto(dialog, "laueCircleTilt", tilt);
  EXPECT_EQ(ShownText(dialog, "laueCircleH"), "1.00");
  EXPECT_EQ(ShownText(dialog, "laueCircleK"), "0.00");
  // The tilt field left; typed again key by key, a number beyond the
  // tilt's range is not followed, its prefixes neither: the centre shows
  // what it showed before.
  Q_EMIT dialog.findChild<QLineEdit*>("laueCircleTilt")->editingFinished();
  for (const char* text : {"1e400", "99999999999"}) {
    TypeInto(dialog, "laueCircleTilt", text);
    EXPECT_EQ(ShownText(dialog, "laueCircleH"), "1.00") << text;
    EXPECT_EQ(ShownText(dialog, "laueCircleK"), "0.00") << text;
  }

  CapturingMessageSink sink;
  dialog.findChild<QPushButton*>("defineStacking")->click();
  EXPECT_EQ(sink.messages(), QStringList{"No phasegratings have been set"});
  EXPECT_EQ(document->mCalculationState, 7);
}

}  // namespace
