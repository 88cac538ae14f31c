// The displacement analysis dialog: its values the first time after start,
// the 0.01 rule of the lattice fields, the averaged plot choices, the
// refusal of a field without a number, and Cancel.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "image/ui/analysis/TDisplacementAnalysisDialog.h"
#include "image/peaks/Displacements.h"
#include "tests/support/CapturingMessageSink.h"

namespace displacement_dialog_test {

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "test_analysis_dialogs";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Every global the dialog writes, kept and put back around each test.
struct Globals {
  float tolerance = gTolerance, scale = gDisplacementScale, lower = gDisplacementLowerLimit,
        upper = gDisplacementUpperLimit, min = gDisplacementMin, max = gDisplacementMax;
  int32_t plot = gDisplacementPlotType, plane = gAveragePlane;
  int16_t x = gAverageXDirection, y = gAverageYDirection, derivatives = gCalculateDerivatives;
  bool invert = gInvertYCoordinate, vectors = gCreateDisplacementVectors, arrows = gUseDisplacementArrows,
       average = gDoAveragePlanes, save = gSaveDisplacements, blank = gUseBlankBackground;
  void restore() const {
    gTolerance = tolerance, gDisplacementScale = scale, gDisplacementLowerLimit = lower;
    gDisplacementUpperLimit = upper, gDisplacementMin = min, gDisplacementMax = max;
    gDisplacementPlotType = plot, gAveragePlane = plane;
    gAverageXDirection = x, gAverageYDirection = y, gCalculateDerivatives = derivatives;
    gInvertYCoordinate = invert, gCreateDisplacementVectors = vectors, gUseDisplacementArrows = arrows;
    gDoAveragePlanes = average, gSaveDisplacements = save, gUseBlankBackground = blank;
  }
  bool operator==(const Globals&) const = default;
};

// A click on the check box of a checkable group: its state turns and it
// reports the click.
void ClickGroup(QGroupBox* box) {
  box->setChecked(!box->isChecked());
  Q_EMIT box->clicked(box->isChecked());
}

class DisplacementAnalysisDialogTest : public ::testing::Test {
protected:
  void SetUp() override { EnsureApplication(); }
  void TearDown() override { mKept.restore(); }
  template <class W> static W* Child(QDialog& d, const char* name) {
    W* w = d.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static QString Text(QDialog& d, const char* name) { return Child<QLineEdit>(d, name)->text(); }
  static void Type(QDialog& d, const char* name, const char* text) { Child<QLineEdit>(d, name)->setText(text); }
  Globals mKept;
};

TEST_F(DisplacementAnalysisDialogTest, TheFirstTimeShowsTheStartValues) {
  // The values every global starts the program with.
  Globals{0.3f, 10.0f, 0.0f, 10.0f, 0.0f, 10.0f, 0, 0, 0, 1, 0, false, true, true, false, false, false}.restore();
  Lattice2D lattice{12.3456, -0.004, 0.5, 11.0, 64.0, 63.999};
  TDisplacementAnalysisDialog d(&lattice, nullptr);
  EXPECT_EQ(d.windowTitle(), "Analyze Displacements");
  EXPECT_EQ(Text(d, "maxDeviation"), "0.30");
  EXPECT_EQ(Text(d, "magnification"), "10.0");
  EXPECT_EQ(Text(d, "minValue"), "0.0");
  EXPECT_EQ(Text(d, "maxValue"), "10.0");
  EXPECT_EQ(Child<QLabel>(d, "minDisplacement")->text(), "0.0");
  EXPECT_EQ(Child<QLabel>(d, "maxDisplacement")->text(), "10.0");
  EXPECT_EQ(Text(d, "ux"), "12.35");
  EXPECT_EQ(Text(d, "uy"), "-0.00");
  EXPECT_EQ(Text(d, "oy"), "64.00");
  EXPECT_TRUE(Child<QRadioButton>(d, "plotDeviation")->isChecked());
  EXPECT_FALSE(Child<QRadioButton>(d, "plotAverageDeviation")->isEnabled());
  EXPECT_FALSE(Child<QRadioButton>(d, "plotAverageDerivatives")->isEnabled());
  EXPECT_TRUE(Child<QCheckBox>(d, "verticalDisplacement")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(d, "horizontalDisplacement")->isChecked());
  EXPECT_TRUE(Child<QRadioButton>(d, "averageAlongA")->isChecked());
  EXPECT_TRUE(Child<QGroupBox>(d, "createImage")->isChecked());
  EXPECT_TRUE(Child<QGroupBox>(d, "drawArrowHeads")->isChecked());
  EXPECT_FALSE(Child<QGroupBox>(d, "averageAlongPlane")->isChecked());
  EXPECT_FALSE(Child<QGroupBox>(d, "saveDisplacements")->isChecked());

  // OK without edits: the shown texts do not round the lattice.
  const Lattice2D before = lattice;
  d.accept();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(lattice.ux, before.ux);
  EXPECT_EQ(lattice.uy, before.uy);
  EXPECT_EQ(lattice.oy, before.oy);
  EXPECT_FLOAT_EQ(gTolerance, 0.3f);
  EXPECT_EQ(gDisplacementPlotType, 0);
  EXPECT_EQ(gAverageYDirection, 1);
  EXPECT_TRUE(gCreateDisplacementVectors);
}

TEST_F(DisplacementAnalysisDialogTest, ALatticeValueIsTakenOnlyWhenChangedByAHundredthOrMore) {
  const struct {
    const char* typed;
    double stored, expected;
  } cases[] = {
      {"10.009", 10.0, 10.0},                 // less than 0.01 away: kept
      {"10.011", 10.0, double(10.011f)},      // 0.01 or more: the single-precision reading
      {"9.99", 10.0, double(9.99f)},
      {"0.004", 0.0, 0.0},
      {"-0.02", 0.0, double(-0.02f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Lattice2D lattice{c.stored, 1.0, 2.0, 3.0, 4.0, 5.0};
    TDisplacementAnalysisDialog d(&lattice, nullptr);
    Type(d, "ux", c.typed);
    d.accept();
    EXPECT_EQ(lattice.ux, c.expected);
    EXPECT_EQ(lattice.uy, 1.0);
  }
}

TEST_F(DisplacementAnalysisDialogTest, AnAveragedPlotChosenBeforeIsKeptWhenAveragingGoesOff) {
  gDoAveragePlanes = true;
  gDisplacementPlotType = 1;
  Lattice2D lattice{10, 0, 0, 10, 5, 5};
  TDisplacementAnalysisDialog d(&lattice, nullptr);
  auto* averaged = Child<QRadioButton>(d, "plotAverageDeviation");
  EXPECT_TRUE(averaged->isEnabled());
  EXPECT_TRUE(averaged->isChecked());
  ClickGroup(Child<QGroupBox>(d, "averageAlongPlane"));
  EXPECT_FALSE(averaged->isEnabled());
  EXPECT_TRUE(averaged->isChecked());
  Child<QRadioButton>(d, "averageAlongB")->setChecked(true);
  Child<QCheckBox>(d, "horizontalDisplacement")->setChecked(true);
  Child<QGroupBox>(d, "saveDisplacements")->setChecked(true);
  Child<QCheckBox>(d, "includeDerivatives")->setChecked(true);
  Type(d, "magnification", "25");
  d.accept();
  EXPECT_EQ(gDisplacementPlotType, 1) << "a disabled choice counts as shown";
  EXPECT_FALSE(gDoAveragePlanes);
  EXPECT_EQ(gAveragePlane, 1);
  EXPECT_EQ(gAverageXDirection, 1);
  EXPECT_EQ(gCalculateDerivatives, 1);
  EXPECT_TRUE(gSaveDisplacements);
  EXPECT_FLOAT_EQ(gDisplacementScale, 25.0f);

  // Clicking averaging back on makes the choices usable again.
  TDisplacementAnalysisDialog again(&lattice, nullptr);
  ClickGroup(Child<QGroupBox>(again, "averageAlongPlane"));
  EXPECT_TRUE(Child<QRadioButton>(again, "plotAverageDerivatives")->isEnabled());
}

TEST_F(DisplacementAnalysisDialogTest, AFieldWithoutANumberIsRefusedAndCancelWritesNothing) {
  Lattice2D lattice{10, 0, 0, 10, 5, 5};
  const struct {
    const char* field;
    const char* text;
    const char* named;
  } cases[] = {{"maxDeviation", "", "Max. Fraction"}, {"magnification", "x2", "Magnification"},
               {"vy", "abc", "v dy"},                 {"ox", "1,5", "Origin x"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const Globals before;
    TDisplacementAnalysisDialog d(&lattice, nullptr);
    d.setResult(-1);
    Type(d, c.field, c.text);
    Type(d, "ux", "99");
    CapturingMessageSink sink;
    d.accept();
    EXPECT_EQ(d.result(), -1) << "the dialog stays open";
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages()[0].contains(c.named)) << sink.messages()[0].toStdString();
    EXPECT_EQ(lattice.ux, 10.0);
    EXPECT_TRUE(Globals() == before);
  }
  const Globals before;
  TDisplacementAnalysisDialog d(&lattice, nullptr);
  Type(d, "ux", "99");
  Type(d, "maxDeviation", "0.9");
  Child<QGroupBox>(d, "createImage")->setChecked(false);
  d.reject();
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_EQ(lattice.ux, 10.0);
  EXPECT_TRUE(Globals() == before);
}

} // namespace displacement_dialog_test
