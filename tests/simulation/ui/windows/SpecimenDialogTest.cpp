// The specimen dialog of a structure document: what it shows on opening,
// its live previews, OK's round trip into the records with the calculation
// state it leaves, its refusals, and Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest/QTest>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "crystal/TCrystal.h"
#include "gui/DialogFieldText.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/document/StoredReflections.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/setup/ParameterRules.h"
#include "simulation/ui/diffraction/THKLDialog.h"
#include "simulation/ui/dialogs/SimulationDocumentDialogs.h"
#include "simulation/ui/dialogs/TEditSpecimenDialog.h"
#include "tests/simulation/ui/windows/DialogTestSupport.h"
#include "tests/simulation/ui/windows/ParameterDialogFixtures.h"
#include "tests/support/CapturingMessageSink.h"

using namespace parameter_dialog_fixtures;

namespace {

using dialog_test::Field;
using dialog_test::ShownText;

// Replaces the field's text key by key, as the user types it.
void ReplaceByTyping(QDialog& dialog, const char* name, const QString& text) {
  QLineEdit* field = Field(dialog, name);
  field->selectAll();
  if (text.isEmpty())
    QTest::keyClick(field, Qt::Key_Backspace);
  else
    QTest::keyClicks(field, text);
}

// What OK may store, compared before and after a refusal (g-max and the
// grid follow the preview while the user types, and go back on Cancel).
struct SpecimenRecord {
  int slices;
  bool subDivide, planeNormal, storeAmplitudes;
  double zone[3], zone4[4], thickness[3], tilt[4];
  int16_t state;
  bool modified;

  static SpecimenRecord Of(const TQuorixDataObject& d) {
    const TSpecimen& s = *d.mSpecimen;
    return {s.mNumSlices,
            s.mFull3DUnitCell,
            s.mReciprocalZone,
            s.mStoreAmplitudes,
            {s.mZoneAxis.x, s.mZoneAxis.y, s.mZoneAxis.z},
            {s.mZoneAxis4.x, s.mZoneAxis4.y, s.mZoneAxis4.z, s.mZoneAxis4.t},
            {s.mThickness.x, s.mThickness.y, s.mThickness.z},
            {s.mCrystalTilt.x, s.mCrystalTilt.y, s.mCrystalTilt.z, s.mCrystalTilt.t},
            d.mCalculationState,
            d.mModified};
  }
  bool operator==(const SpecimenRecord& o) const {
    auto same = [](const double* a, const double* b, int n) {
      for (int i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
      return true;
    };
    return slices == o.slices && subDivide == o.subDivide && planeNormal == o.planeNormal &&
           storeAmplitudes == o.storeAmplitudes && same(zone, o.zone, 3) && same(zone4, o.zone4, 4) &&
           same(thickness, o.thickness, 3) && same(tilt, o.tilt, 4) && state == o.state && modified == o.modified;
  }
};

class SpecimenDialog : public ::testing::Test {
protected:
  void SetUp() override { gHaveWarnedAboutIncompleteCell = false; }
};

}  // namespace

TEST_F(SpecimenDialog, OpensWithTheRecordsAndReducedZones) {
  auto cubic = OpenDocument("cubic", kCubic);
  ASSERT_TRUE(cubic);
  cubic->mSpecimen->mZoneAxis = TVector{2, 2, 0, 0};
  cubic->mSpecimen->mAbsorption.model = kPercentageAbsorption;
  {
    TEditSpecimenDialog dialog(cubic.get());
    EXPECT_EQ(dialog.objectName(), "TEditSpecimenDialog");
    EXPECT_EQ(ShownText(dialog, "zone4U") + ShownText(dialog, "zone4V") + ShownText(dialog, "zone4W"), "110");
    EXPECT_EQ(ShownText(dialog, "zone3U") + ShownText(dialog, "zone3V") + ShownText(dialog, "zone3W"), "110");
    EXPECT_FALSE(Field(dialog, "zone4T")->isEnabled());
    EXPECT_FALSE(Field(dialog, "zone3U")->isEnabled());
    EXPECT_EQ(cubic->mSpecimen->mZoneAxis.x, 1.0);
    EXPECT_EQ(ShownText(dialog, "repeatDistance"), "5.66");
    EXPECT_EQ(ShownText(dialog, "gMax"), "3.00");
    EXPECT_EQ(ShownText(dialog, "thicknessStart") + " " + ShownText(dialog, "thicknessIncrement") + " " +
                  ShownText(dialog, "thicknessEnd"),
              "4.00 4.00 40.00");
    EXPECT_EQ(ShownText(dialog, "storeAmplitudes"), "No");
    EXPECT_EQ(ShownText(dialog, "aAxis"), "4.00");
    EXPECT_EQ(ShownText(dialog, "gamma"), "90.00");
    // An absorbing specimen shows its absorption, not "None".
    EXPECT_EQ(dialog.findChild<QComboBox*>("absorption")->currentIndex(), 1);
  }

  auto hexagonal = OpenDocument("hexagonal", kHexagonal);
  ASSERT_TRUE(hexagonal);
  TEditSpecimenDialog dialog(hexagonal.get());
  EXPECT_EQ(ShownText(dialog, "zone4U") + " " + ShownText(dialog, "zone4V") + " " + ShownText(dialog, "zone4T") + " " +
                ShownText(dialog, "zone4W"),
            "2 -1 -1 0");
  EXPECT_EQ(ShownText(dialog, "zone3U") + " " + ShownText(dialog, "zone3V") + " " + ShownText(dialog, "zone3W"),
            "1 0 0");
  EXPECT_TRUE(Field(dialog, "zone4T")->isEnabled());
  EXPECT_TRUE(Field(dialog, "zone3U")->isEnabled());
  EXPECT_EQ(dialog.findChild<QComboBox*>("absorption")->currentIndex(), 0);
}

TEST_F(SpecimenDialog, ZoneRowsConvertBetweenThreeAndFourIndices) {
  auto hexagonal = OpenDocument("hexagonal", kHexagonal);
  ASSERT_TRUE(hexagonal);
  TEditSpecimenDialog dialog(hexagonal.get());
  ReplaceByTyping(dialog, "zone4U", "1");
  ReplaceByTyping(dialog, "zone4V", "0");
  ReplaceByTyping(dialog, "zone4W", "0");
  EXPECT_EQ(ShownText(dialog, "zone4T"), "-1");
  EXPECT_EQ(ShownText(dialog, "zone3U") + " " + ShownText(dialog, "zone3V") + " " + ShownText(dialog, "zone3W"),
            "2 1 0");

  ReplaceByTyping(dialog, "zone3U", "2");
  ReplaceByTyping(dialog, "zone3V", "1");
  ReplaceByTyping(dialog, "zone3W", "0");
  EXPECT_EQ(ShownText(dialog, "zone4U") + " " + ShownText(dialog, "zone4V") + " " + ShownText(dialog, "zone4T") + " " +
                ShownText(dialog, "zone4W"),
            "1 0 -1 0");
  // The repeat distance of [2 1 0] on these axes: a sqrt(3).
  EXPECT_EQ(ShownText(dialog, "repeatDistance"), FormatValue("%.2f", 3.21 * std::sqrt(3.0)));

  // A first index that is not a whole number reads as 0: [0 1 0].
  ReplaceByTyping(dialog, "zone3U", "1.5");
  EXPECT_EQ(ShownText(dialog, "zone4U") + " " + ShownText(dialog, "zone4V") + " " + ShownText(dialog, "zone4T") + " " +
                ShownText(dialog, "zone4W"),
            "-1 2 -1 0");

  // Plane normals (h k i l) keep their first indices.
  dialog.findChild<QRadioButton*>("viewDirectionHKL")->click();
  ReplaceByTyping(dialog, "zone4U", "1");
  ReplaceByTyping(dialog, "zone4V", "0");
  EXPECT_EQ(ShownText(dialog, "zone3U") + " " + ShownText(dialog, "zone3V") + " " + ShownText(dialog, "zone3W"),
            "1 0 0");
}

TEST_F(SpecimenDialog, PreviewsOfSlicesRepeatDistanceGridAndTilt) {
  auto cubic = OpenDocument("cubic", kCubic);
  ASSERT_TRUE(cubic);
  const double lambda = cubic->mMicroscope->wavelength;
  ASSERT_NEAR(lambda, 0.0197, 1e-4);
  TEditSpecimenDialog dialog(cubic.get());

  // a = 4, [0 0 1], g-max 3: m = 4 x 4 x lambda x 9 = 2.83, so 3 slices.
  ReplaceByTyping(dialog, "gMax", "3");
  EXPECT_EQ(ShownText(dialog, "numSlices"), "3");
  EXPECT_TRUE(dialog.findChild<QCheckBox*>("subDivide")->isEnabled());
  ReplaceByTyping(dialog, "gMax", "1");
  EXPECT_EQ(ShownText(dialog, "numSlices"), "1");
  EXPECT_FALSE(dialog.findChild<QCheckBox*>("subDivide")->isEnabled());
  EXPECT_EQ(ShownText(dialog, "width"), "16");
  ReplaceByTyping(dialog, "gMax", "2");
  EXPECT_EQ(ShownText(dialog, "width"), "32");

  ReplaceByTyping(dialog, "zone4U", "1");
  ReplaceByTyping(dialog, "zone4V", "1");
  ReplaceByTyping(dialog, "zone4W", "0");
  EXPECT_EQ(ShownText(dialog, "zone3U") + ShownText(dialog, "zone3V") + ShownText(dialog, "zone3W"), "110");
  EXPECT_EQ(ShownText(dialog, "repeatDistance"), "5.66");
  dialog.findChild<QRadioButton*>("viewDirectionHKL")->click();
  EXPECT_EQ(ShownText(dialog, "repeatDistance"), "2.83");

  // The Laue-circle centre and the tilt it stands for.
  ReplaceByTyping(dialog, "laueCircleH", "1");
  ReplaceByTyping(dialog, "laueCircleK", "0");
  EXPECT_EQ(ShownText(dialog, "laueCircleTilt"), FormatValue("%.2f", 1000.0 * std::asin(lambda / 4.0)));
  EXPECT_EQ(ShownText(dialog, "laueCircleAngle"), "0.0");
  ReplaceByTyping(dialog, "laueCircleK", "-1");
  ReplaceByTyping(dialog, "laueCircleH", "0");
  EXPECT_EQ(ShownText(dialog, "laueCircleAngle"), "-90.0");
  ReplaceByTyping(dialog, "laueCircleTilt", FormatValue("%.2f", 1000.0 * std::asin(lambda / 4.0)));
  ReplaceByTyping(dialog, "laueCircleAngle", "0");
  EXPECT_EQ(ShownText(dialog, "laueCircleH") + " " + ShownText(dialog, "laueCircleK"), "1.00 0.00");

  // With an increment written with a leading 0 the end follows the start.
  ReplaceByTyping(dialog, "thicknessIncrement", "0.5");
  EXPECT_EQ(ShownText(dialog, "thicknessEnd"), ShownText(dialog, "thicknessStart"));
  ReplaceByTyping(dialog, "thicknessStart", "12");
  EXPECT_EQ(ShownText(dialog, "thicknessEnd"), "12");
}

TEST_F(SpecimenDialog, CancelPutsBackWhatThePreviewsChanged) {
  auto cubic = OpenDocument("cubic", kCubic);
  ASSERT_TRUE(cubic);
  TSpecimen& s = *cubic->mSpecimen;
  const double c = s.mC;
  const float gMax = s.mGMax;
  const int grid[3] = {s.mNx, s.mNy, s.mNz};
  const SpecimenRecord before = SpecimenRecord::Of(*cubic);
  {
    TEditSpecimenDialog dialog(cubic.get());
    dialog.show();
    ReplaceByTyping(dialog, "gMax", "5");
    ReplaceByTyping(dialog, "zone4U", "1");
    ReplaceByTyping(dialog, "zone4V", "1");
    EXPECT_NE(s.mNx, grid[0]);
    EXPECT_NE(s.mC, c);
    dialog.reject();
  }
  EXPECT_EQ(s.mC, c);
  EXPECT_EQ(s.mGMax, gMax);
  EXPECT_EQ(s.mNx, grid[0]);
  EXPECT_EQ(s.mNy, grid[1]);
  EXPECT_EQ(s.mNz, grid[2]);
  EXPECT_TRUE(SpecimenRecord::Of(*cubic) == before);
}

TEST_F(SpecimenDialog, RoundTripOfEveryField) {
  // Typed text, the record value after OK (record units) and the text shown
  // on reopening.
  struct Case {
    const char* fixture;
    const char* field;
    const char* typed;
    double (*record)(const TQuorixDataObject&);
    double expected;
    const char* reopened;
  };
  using D = const TQuorixDataObject&;
  const Case cases[] = {
      {"cubic", "gMax", "2.87", [](D d) { return double(d.mSpecimen->mGMax); }, 2.87f, "2.87"},
      {"cubic", "numSlices", "4", [](D d) { return double(d.mSpecimen->mNumSlices); }, 4, "4"},
      {"cubic", "zone4U", "1", [](D d) { return d.mSpecimen->mZoneAxis.x; }, 1, "1"},
      {"cubic", "thicknessStart", "8", [](D d) { return d.mSpecimen->mThickness.x; }, 8, "8.00"},
      {"cubic", "thicknessIncrement", "12", [](D d) { return d.mSpecimen->mThickness.z; }, 12, "12.00"},
      {"cubic", "thicknessEnd", "100", [](D d) { return d.mSpecimen->mThickness.y; }, 100, "100.00"},
      {"cubic", "laueCircleH", "0.33", [](D d) { return d.mSpecimen->mCrystalTilt.x; }, 0.33f, "0.33"},
      {"cubic", "laueCircleK", "-2", [](D d) { return d.mSpecimen->mCrystalTilt.y; }, -2, "-2.00"},
      {"cubic", "laueCircleTilt", "3.5", [](D d) { return d.mSpecimen->mCrystalTilt.z; }, 0.0035f, "3.50"},
      {"hexagonal", "zone3V", "1", [](D d) { return d.mSpecimen->mZoneAxis.y; }, 1, "1"},
      // [1 0 1] is [2 -1 -1 3] in four indices.
      {"hexagonal", "zone3W", "1", [](D d) { return d.mSpecimen->mZoneAxis4.z; }, 3, "1"},
      {"hexagonal", "gMax", "2.8", [](D d) { return double(d.mSpecimen->mGMax); }, 2.8f, "2.80"},
      {"hexagonal", "laueCircleK", "1", [](D d) { return d.mSpecimen->mCrystalTilt.y; }, 1, "1.00"},
      // Whole repeat distances of 3.21 along [1 0 0]: 5.21 becomes 6.42.
      {"hexagonal", "thicknessEnd", "40", [](D d) { return d.mSpecimen->mThickness.y; }, 38.52, "38.52"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.field);
    auto document = OpenDocument(c.fixture, QString(c.fixture) == "cubic" ? kCubic : kHexagonal);
    ASSERT_TRUE(document);
    {
      TEditSpecimenDialog dialog(document.get());
      dialog.show();
      ReplaceByTyping(dialog, c.field, c.typed);
      dialog.accept();
      ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_NEAR(c.record(*document), c.expected, 1e-6 * std::max(1.0, std::fabs(c.expected)));
    TEditSpecimenDialog reopened(document.get());
    EXPECT_EQ(ShownText(reopened, c.field), c.reopened);
  }

  // The view direction and the sub-division.
  for (const auto& [fixture, text] : {std::pair{"cubic", kCubic}, {"hexagonal", kHexagonal}}) {
    SCOPED_TRACE(fixture);
    auto document = OpenDocument(fixture, text);
    ASSERT_TRUE(document);
    {
      TEditSpecimenDialog dialog(document.get());
      dialog.show();
      dialog.findChild<QRadioButton*>("viewDirectionHKL")->click();
      ReplaceByTyping(dialog, "numSlices", "2");
      dialog.findChild<QCheckBox*>("subDivide")->click();
      dialog.accept();
      ASSERT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_TRUE(dialog.mSpecimenChanged);
    }
    EXPECT_TRUE(document->mSpecimen->mReciprocalZone);
    EXPECT_TRUE(document->mSpecimen->mFull3DUnitCell);
    TEditSpecimenDialog reopened(document.get());
    EXPECT_TRUE(reopened.findChild<QRadioButton*>("viewDirectionHKL")->isChecked());
    EXPECT_TRUE(reopened.findChild<QCheckBox*>("subDivide")->isChecked());
    EXPECT_TRUE(reopened.findChild<QCheckBox*>("completeCell")->isChecked());
  }

  // Untouched fields keep the unrounded values behind their texts.
  auto document = OpenDocument("cubic", kCubic);
  ASSERT_TRUE(document);
  TSpecimen& s = *document->mSpecimen;
  s.mGMax = 2.345678f;
  s.mThickness = TVector{4.000001, 40.000004, 4.000001, 0};
  s.mCrystalTilt.x = 0.123456;
  const SpecimenRecord before = SpecimenRecord::Of(*document);
  TEditSpecimenDialog dialog(document.get());
  dialog.show();
  EXPECT_EQ(ShownText(dialog, "gMax"), "2.35");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(s.mGMax, 2.345678f);
  EXPECT_EQ(s.mThickness.y, 40.000004);
  EXPECT_EQ(s.mCrystalTilt.x, 0.123456);
  EXPECT_EQ(document->mCalculationState, before.state);
  EXPECT_FALSE(dialog.mSpecimenChanged);
}

TEST_F(SpecimenDialog, ThicknessesSnapToTheRepeatDistance) {
  auto document = OpenDocument("sliced", kSlicedCell);
  ASSERT_TRUE(document);
  TSpecimen& s = *document->mSpecimen;
  ASSERT_EQ(s.mNumSlices, 2);
  ASSERT_TRUE(s.mFull3DUnitCell);
  CapturingMessageSink sink;
  struct Case {
    const char* begin;
    const char* increment;
    const char* end;
    double stored[3];
    bool warned;
  } cases[] = {
      {"5", "10", "90", {5.43, 92.31, 10.86}, false},
      {"5", "8", "90", {5.43, 95.025, 8.145}, true},  // three slices per step
      {"5", "8", "90", {5.43, 95.025, 8.145}, false},  // unchanged: no second warning
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.increment);
    const int messagesBefore = int(sink.messages().size());
    TEditSpecimenDialog dialog(document.get());
    dialog.show();
    QCheckBox* complete = dialog.findChild<QCheckBox*>("completeCell");
    ASSERT_TRUE(complete->isChecked());
    complete->setChecked(false);
    ReplaceByTyping(dialog, "thicknessStart", c.begin);
    ReplaceByTyping(dialog, "thicknessIncrement", c.increment);
    ReplaceByTyping(dialog, "thicknessEnd", c.end);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_NEAR(s.mThickness.x, c.stored[0], 1e-5);
    EXPECT_NEAR(s.mThickness.y, c.stored[1], 1e-5);
    EXPECT_NEAR(s.mThickness.z, c.stored[2], 1e-5);
    const QStringList messages = sink.messages().mid(messagesBefore);
    EXPECT_EQ(messages.size(), c.warned ? 1 : 0) << messages.join(" | ").toStdString();
    if (c.warned) {
      EXPECT_EQ(messages.value(0), "Be aware that one or more of the output thickness values correspond to an "
                                   "incomplete repeat distance");
    }
  }
  // The simulation has the new series.
  EXPECT_NEAR(document->mSimulation->fThicknessEnd, 95.025, 1e-4);
  EXPECT_NEAR(document->mSimulation->fThicknessStep, 8.145, 1e-4);
}

TEST_F(SpecimenDialog, RefusalsStoreNothingAndKeepTheDialogOpen) {
  struct Case {
    const char* field;
    const char* typed;
    const char* message;  // empty: accepted
    // Typed first, in order.
    std::vector<std::pair<const char*, const char*>> before = {};
  } cases[] = {
      {"gMax", "20", ""},
      {"gMax", "20.01", "Improper Value for G-max (allowed: above 0 to 20)"},
      {"gMax", "-0.01", "Improper Value for G-max (allowed: above 0 to 20)"},
      // A g-max of 0 samples nothing: the run's plan would fail on it.
      {"gMax", "0", "Improper Value for G-max (allowed: above 0 to 20)"},
      {"numSlices", "1", ""},
      {"numSlices", "0", "Improper Value for number of sub-slices (allowed: 1 to 5000)"},
      {"numSlices", "5001", "Improper Value for number of sub-slices (allowed: 1 to 5000)"},
      {"zone4U", "100", ""},
      {"zone4U", "100.5", "Improper Value for the Zone Axis (allowed: -100 to 100)"},
      {"zone4U", "-101", "Improper Value for the Zone Axis (allowed: -100 to 100)"},
      {"thicknessStart", "2.4435", ""},  // 0.9 of the slice thickness 2.715
      {"thicknessStart", "0.5", "Improper Value - 0.50 - for Beg. Thickness (allowed: 2.4435 to 1000000000)"},
      {"thicknessStart", "2.44", "Improper Value - 2.44 - for Beg. Thickness (allowed: 2.4435 to 1000000000)"},
      {"thicknessIncrement", "120", "Improper Value - 119.46 - for Incremental Thickness (allowed: 0 to 92.31)"},
      {"thicknessEnd", "2e9", "Improper Value - 2000000000.00 - for Final Thickness (allowed: 5.3757 to 1000000000)"},
      {"laueCircleH", "200", ""},
      // No tilt reaches a centre beyond 1 / lambda.
      {"laueCircleH", "1000",
       "Improper Value for Center of Ewald Sphere (allowed: -1000 to 1000, within reach of the Ewald sphere)"},
      {"laueCircleH", "1000.5", "Improper Value for Center of Ewald Sphere (allowed: -1000 to 1000)"},
      {"laueCircleK", "-1000.5", "Improper Value for Center of Ewald Sphere (allowed: -1000 to 1000)"},
      // Text that is no number is refused by the field's label, before any
      // range is checked.
      {"thicknessIncrement", "abc", "Thickness (beg,inc,end), inc needs a number: \"abc\" is not one."},
      {"thicknessEnd", "1.5x", "Thickness (beg,inc,end), end needs a number: \"1.5x\" is not one."},
      {"gMax", "", "Max. Reciprocal distance Gmax [\u00C5-1] needs a number: the field is empty."},
      {"numSlices", "2.5", "Num. slices per cell needs a whole number: \"2.5\" is not one."},
      {"zone4U", "1O", "Zone-axis [uvw(t)], 1st index needs a number: \"1O\" is not one."},
      {"laueCircleTilt", "inf", "Eq. Tilt [mrad] & angle \u00B0, tilt needs a number: \"inf\" is not one."},
      // A tilt beyond 90 degrees, an azimuth beyond a turn.
      {"laueCircleTilt", "1e400",
       "Eq. Tilt [mrad] & angle \u00B0, tilt is out of range: \"1e400\" (allowed: -1570.8 to 1570.8)"},
      {"laueCircleTilt", "99999999999",
       "Eq. Tilt [mrad] & angle \u00B0, tilt is out of range: \"99999999999\" (allowed: -1570.8 to 1570.8)"},
      {"laueCircleTilt", "1000", ""},
      {"laueCircleAngle", "-1e400",
       "Eq. Tilt [mrad] & angle \u00B0, angle is out of range: \"-1e400\" (allowed: -360 to 360)"},
      {"gMax", " 2.5 ", ""},  // blanks around a number are allowed
      // The end copied the start while the increment began with 0 and kept
      // the copy once it did not: it is checked as typed.
      {"thicknessStart",
       "12",
       "Thickness (beg,inc,end), end needs a number: \"12abc\" is not one.",
       {{"thicknessIncrement", "0"}, {"thicknessStart", "12abc"}, {"thicknessIncrement", "5.43"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    auto document = OpenDocument("sliced", kSlicedCell);
    ASSERT_TRUE(document);
    CapturingMessageSink sink;
    TEditSpecimenDialog dialog(document.get());
    dialog.show();
    const SpecimenRecord before = SpecimenRecord::Of(*document);
    for (const auto& [name, text] : c.before) ReplaceByTyping(dialog, name, text);
    ReplaceByTyping(dialog, c.field, c.typed);
    dialog.accept();
    if (!*c.message) {
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(" | ").toStdString();
      continue;
    }
    EXPECT_EQ(sink.messages().join(" | ").toStdString(), std::string(c.message));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(SpecimenRecord::Of(*document) == before);
    dialog.reject();
  }

  // All three zone indices 0.
  auto document = OpenDocument("cubic", kCubic);
  ASSERT_TRUE(document);
  CapturingMessageSink sink;
  TEditSpecimenDialog dialog(document.get());
  dialog.show();
  ReplaceByTyping(dialog, "zone4W", "0");
  dialog.accept();
  EXPECT_EQ(sink.messages(), QStringList{"The Zone Axis [000] is not allowed"});
  EXPECT_EQ(document->mSpecimen->mZoneAxis.z, 1.0);
}

// The Laue-circle centre and the tilt with its azimuth follow each other,
// typed key by key, only through numbers their fields take: a number typed
// beyond its field ("1e400", "99999999999") leaves the others as they were
// before the typing, OK refuses it by name and stores nothing, and the
// next number typed within the range is followed again.
TEST_F(SpecimenDialog, ALinkedFieldFollowsOnlyNumbersItsSourceTakes) {
  const QString tilt = QString::fromUtf8("Eq. Tilt [mrad] & angle \u00B0, ");
  const QString centre = "Improper Value for Center of Ewald Sphere (allowed: -1000 to 1000)";
  const struct {
    const char* field;
    const char* text;
    const char* linked[2];
    QString message;
  } cases[] = {
      {"laueCircleTilt", "1e400", {"laueCircleH", "laueCircleK"},
       tilt + "tilt is out of range: \"1e400\" (allowed: -1570.8 to 1570.8)"},
      {"laueCircleTilt", "99999999999", {"laueCircleH", "laueCircleK"},
       tilt + "tilt is out of range: \"99999999999\" (allowed: -1570.8 to 1570.8)"},
      {"laueCircleAngle", "1e400", {"laueCircleH", "laueCircleK"},
       tilt + "angle is out of range: \"1e400\" (allowed: -360 to 360)"},
      {"laueCircleH", "1e400", {"laueCircleTilt", "laueCircleAngle"}, centre},
      {"laueCircleK", "-99999999999", {"laueCircleTilt", "laueCircleAngle"}, centre},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.text);
    auto document = OpenDocument("cubic", kCubic);
    ASSERT_TRUE(document);
    TEditSpecimenDialog dialog(document.get());
    dialog.show();
    // A tilt of 5 mrad typed, and the field left.
    ReplaceByTyping(dialog, "laueCircleTilt", "5");
    Q_EMIT Field(dialog, "laueCircleTilt")->editingFinished();
    const SpecimenRecord stored = SpecimenRecord::Of(*document);
    const QString before[2] = {ShownText(dialog, c.linked[0]), ShownText(dialog, c.linked[1])};
    ReplaceByTyping(dialog, c.field, c.text);
    EXPECT_EQ(ShownText(dialog, c.linked[0]), before[0]);
    EXPECT_EQ(ShownText(dialog, c.linked[1]), before[1]);
    CapturingMessageSink sink;
    dialog.accept();
    EXPECT_EQ(sink.messages(), QStringList{c.message});
    EXPECT_EQ(dialog.focusWidget(), Field(dialog, c.field));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(SpecimenRecord::Of(*document) == stored);
    ReplaceByTyping(dialog, c.field, "3");
    EXPECT_NE((ShownText(dialog, c.linked[0]) + " " + ShownText(dialog, c.linked[1])).toStdString(),
              (before[0] + " " + before[1]).toStdString());
    dialog.reject();
  }
}

// The calculation dimensions and the slices follow a g-max typed key by key
// only through the values OK takes: while the field holds one it refuses
// (beyond 20, not above 0, not a number) they show again what they showed
// when the typing began and the specimen keeps the grid of then, also when
// a zone is typed meanwhile; the next value OK takes is followed again.
TEST_F(SpecimenDialog, DimensionsAndSlicesFollowOnlyAGMaxOkTakes) {
  for (const char* refused : {"25", "20.5", "1e400", "2.5x", "0", "-2"}) {
    SCOPED_TRACE(refused);
    auto document = OpenDocument("cubic", kCubic);
    ASSERT_TRUE(document);
    const TSpecimen& s = *document->mSpecimen;
    TEditSpecimenDialog dialog(document.get());
    dialog.show();
    const auto shown = [&dialog] {
      return (ShownText(dialog, "width") + " x " + ShownText(dialog, "height") + ", " +
              ShownText(dialog, "numSlices") + " slices")
          .toStdString();
    };
    const auto grid = [&s] { return std::array<double, 4>{double(s.mGMax), double(s.mNx), double(s.mNy), double(s.mNz)}; };
    // g-max 7 typed and left: a = 4 gives 4 x 7 x 4 = 112 samples, doubled
    // to 128; 4 x 4 x lambda x 49 = 15.4, so 16 slices.
    ReplaceByTyping(dialog, "gMax", "7");
    Q_EMIT Field(dialog, "gMax")->editingFinished();
    ASSERT_EQ(shown(), "128 x 128, 16 slices");
    const auto before = grid();
    const bool divide = dialog.findChild<QCheckBox*>("subDivide")->isEnabled();

    ReplaceByTyping(dialog, "gMax", refused);
    EXPECT_EQ(shown(), "128 x 128, 16 slices");
    EXPECT_EQ(grid(), before);
    EXPECT_EQ(dialog.findChild<QCheckBox*>("subDivide")->isEnabled(), divide);
    // [1 0 1]: 4 x 5.66 x lambda x 49 = 21.8, so 22 slices at g-max 7.
    ReplaceByTyping(dialog, "zone4U", "1");
    EXPECT_EQ(shown(), "128 x 128, 22 slices");
    EXPECT_EQ(grid()[0], before[0]);

    ReplaceByTyping(dialog, "gMax", "1");
    EXPECT_EQ((ShownText(dialog, "width") + " x " + ShownText(dialog, "height")).toStdString(), "16 x 16");
    dialog.reject();
  }
}

// A zone index typed beyond the zone range is refused first, by the zone's
// own range, and changes no field the user did not touch; typed back, the
// zone gives the slices and thicknesses back, and OK takes them.
TEST_F(SpecimenDialog, AZoneIndexBeyondItsRangeIsRefusedFirstAndTheThicknessComesBack) {
  const struct {
    const char* typed;
    const char* refusal;
  } cases[] = {
      {"99999999999", "Improper Value for the Zone Axis (allowed: -100 to 100)"},
      {"-7000", "Improper Value for the Zone Axis (allowed: -100 to 100)"},
      // Too large for the field: refused in the same words, with the zone's
      // range, not the float's.
      {"1e400", "Improper Value for the Zone Axis (allowed: -100 to 100)"},
  };
  for (const auto& [typed, refusal] : cases) {
    SCOPED_TRACE(typed);
    auto document = OpenDocument("sliced", kSlicedCell);
    ASSERT_TRUE(document);
    TEditSpecimenDialog dialog(document.get());
    dialog.show();
    const char* others[] = {"numSlices", "thicknessStart", "thicknessIncrement", "thicknessEnd"};
    std::vector<QString> opening;
    for (const char* name : others) opening.push_back(Field(dialog, name)->text());
    const SpecimenRecord before = SpecimenRecord::Of(*document);
    CapturingMessageSink sink;
    ReplaceByTyping(dialog, "zone4U", typed);
    dialog.accept();
    EXPECT_EQ(sink.messages().join(" | ").toStdString(), refusal);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(SpecimenRecord::Of(*document) == before);
    EXPECT_EQ(Field(dialog, "zone4U")->text(), typed);
    // The zone typed back: the fields as they opened.
    ReplaceByTyping(dialog, "zone4U", "0");
    for (size_t i = 0; i < opening.size(); ++i) EXPECT_EQ(Field(dialog, others[i])->text(), opening[i]) << others[i];
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << sink.messages().join(" | ").toStdString();
    EXPECT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(SpecimenRecord::Of(*document) == before);
  }
}

TEST_F(SpecimenDialog, CalculationStateAfterEachEdit) {
  // State 31 before (everything calculated).
  struct Case {
    const char* field;
    const char* typed;
    int16_t state;
    bool specimenChanged;
  } cases[] = {
      {"gMax", "2.5", 1, false},
      {"numSlices", "3", 1, false},         // sub-divided: the potentials change
      {"zone4V", "1", 1, true},
      {"thicknessEnd", "50", 31 & 0xFFE3, false},
      {"thicknessIncrement", "5.43", 31 & 0xFFE3, false},
      {"laueCircleH", "1", 31 & 0xFFE3, false},
      {"laueCircleAngle", "30", 31 & 0xFFE3, false},  // moves h and k
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    auto document = OpenDocument("sliced", kSlicedCell);
    ASSERT_TRUE(document);
    document->SetCalculationState(31);
    document->mModified = false;
    TEditSpecimenDialog dialog(document.get());
    dialog.show();
    if (QString(c.field) == "laueCircleAngle") ReplaceByTyping(dialog, "laueCircleTilt", "2");
    ReplaceByTyping(dialog, c.field, c.typed);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(document->mCalculationState, c.state);
    EXPECT_EQ(document->mSimulation->fStatus, uint16_t(c.state));
    EXPECT_EQ(dialog.mSpecimenChanged, c.specimenChanged);
    EXPECT_TRUE(document->mModified);
  }

  // Without sub-division more slices keep the potentials of the cell.
  auto document = OpenDocument("cubic", kCubic);
  ASSERT_TRUE(document);
  document->SetCalculationState(31);
  TEditSpecimenDialog dialog(document.get());
  dialog.show();
  ReplaceByTyping(dialog, "numSlices", "2");
  dialog.accept();
  EXPECT_EQ(document->mCalculationState, 31 & 0xFFE3);
  // Switching the sub-division on rebuilds the specimen.
  TEditSpecimenDialog again(document.get());
  again.show();
  again.findChild<QCheckBox*>("subDivide")->click();
  again.accept();
  EXPECT_EQ(document->mCalculationState, 1);
  EXPECT_TRUE(again.mSpecimenChanged);
  EXPECT_TRUE(document->mSpecimen->mFull3DUnitCell);
}

TEST_F(SpecimenDialog, StoredReflectionsAndAbsorptionActAtOnce) {
  auto document = OpenDocument("cubic", kCubic);
  ASSERT_TRUE(document);
  TSpecimen& s = *document->mSpecimen;
  ASSERT_TRUE(StoreReflections(s, {TVector{1, 0, 0, 0}, TVector{0, 1, 0, 0}}));
  s.mAbsorption.model = kPercentageAbsorption;
  document->SetCalculationState(31);
  TEditSpecimenDialog dialog(document.get());
  dialog.show();
  EXPECT_EQ(ShownText(dialog, "storeAmplitudes"), "Yes");

  // The stored-reflections editor opens over the dialog, through the
  // document's dialogs as the program installs them; clearing its list
  // switches storing off at once.
  InstallSimulationDocumentDialogs();
  QWidget* parentSeen = nullptr;
  QTimer::singleShot(0, [&] {
    auto* editor = qobject_cast<THKLDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(editor, nullptr);
    parentSeen = editor->parentWidget();
    editor->clearList();
    editor->accept();
  });
  dialog.findChild<QPushButton*>("editStoredAmplitudes")->click();
  EXPECT_EQ(parentSeen, &dialog);
  EXPECT_FALSE(s.mStoreAmplitudes);
  EXPECT_EQ(ShownText(dialog, "storeAmplitudes"), "No");
  EXPECT_EQ(document->mCalculationState, 31 & 0xFFE3);

  // "None" switches the absorption off at once.
  auto* absorption = dialog.findChild<QComboBox*>("absorption");
  EXPECT_EQ(absorption->currentIndex(), 1);
  absorption->setCurrentIndex(0);
  Q_EMIT absorption->activated(0);
  EXPECT_EQ(s.mAbsorption.model, kNoAbsorption);
  // Both stay when the dialog is cancelled.
  dialog.reject();
  EXPECT_FALSE(s.mStoreAmplitudes);
  EXPECT_EQ(s.mAbsorption.model, kNoAbsorption);
}

TEST_F(SpecimenDialog, MonoLayer) {
  auto document = OpenDocument("cubic", kCubic);
  ASSERT_TRUE(document);
  TSpecimen& s = *document->mSpecimen;
  s.mMonoLayer = true;
  s.Update(document->mCrystal);
  ASSERT_GT(s.mC, 5.0);  // the layer's box
  TEditSpecimenDialog dialog(document.get());
  dialog.show();
  // The box along the specimen's own zone gives the suggestion at once.
  double x = 0, y = 0, z = 0;
  TVector zone{0, 0, 1, 0};
  s.CalculateMonoLayerDimensions(zone, x, y, z, true);
  EXPECT_EQ(ShownText(dialog, "numSlices"),
            QString::number(SuggestedSlicesPerCell(float(z), document->mMicroscope->wavelength, 3.0f)));
  EXPECT_FALSE(Field(dialog, "thicknessStart")->isEnabled());
  // A zone edit makes the layer one repeat (its extent along the new zone)
  // thick; zone indices beyond 100 are allowed for a layer.
  ReplaceByTyping(dialog, "zone4U", "101");
  EXPECT_EQ(ShownText(dialog, "thicknessStart"), ShownText(dialog, "repeatDistance"));
  EXPECT_EQ(ShownText(dialog, "thicknessEnd"), ShownText(dialog, "repeatDistance"));
  CapturingMessageSink sink;
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted) << sink.messages().join(" | ").toStdString();
  EXPECT_EQ(s.mZoneAxis.x, 101.0);
}
