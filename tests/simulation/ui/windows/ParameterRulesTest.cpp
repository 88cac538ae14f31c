// The rules the parameter dialogs share: changed values, repeat distances
// and slice suggestions, thickness snapping, tilt conversions and the
// stored-microscope selector.
#include <gtest/gtest.h>

#include <QComboBox>

#include <cmath>
#include <memory>

#include "core/numeric/Vectors.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TUserMicroscope.h"
#include "simulation/ui/setup/ParameterRules.h"
#include "tests/crystal/CrystalTestSupport.h"

namespace {

std::unique_ptr<TCrystal> CellCrystal(double a, double b, double c, double alpha, double beta, double gamma) {
  EnsureCrystalResources();
  return std::unique_ptr<TCrystal>(MakeCrystal(a, b, c, alpha, beta, gamma, 1, false, {{"Cu", 0, 0, 0}}));
}

}  // namespace

TEST(ParameterRules, TypedAndDerivedValuesCountAsChanged) {
  // A typed field: only the number matters, not how it is written; a small
  // edit of a rounded text is a change (a 1 % rule would drop it).
  struct Typed {
    const char* written;
    const char* now;
    bool changed;
  } typed[] = {{"3.61", "3.61", false}, {"3.61", "3.610", false}, {"3.61", "3.62", true},
               {"20", "20.1", true},    {"0", "", false},         {"0", "abc", false},
               {"300", "301", true}};
  for (const Typed& t : typed) EXPECT_EQ(FieldEdited(t.written, t.now), t.changed) << t.written << " -> " << t.now;

  struct Derived {
    double stored, derived;
    bool changed;
  } derived[] = {{92.31, 92.31, false}, {1000.0, 1000.005, false}, {1000.0, 1000.02, true},
                 {0.0, 0.0, false},      {0.0, 1e-9, true},         {5430.0, 5435.43, true}};
  for (const Derived& d : derived)
    EXPECT_EQ(DerivedValueChanged(d.stored, d.derived), d.changed) << d.stored << " -> " << d.derived;
}

TEST(ParameterRules, ZoneIndexTexts) {
  EXPECT_EQ(ZoneIndexText(1.0), "1");
  EXPECT_EQ(ZoneIndexText(-1.004), "-1");
  EXPECT_EQ(ZoneIndexText(0.0), "0");
  EXPECT_EQ(ZoneIndexText(0.6667), "0.67");
  EXPECT_EQ(ZoneIndexText(-0.3333), "-0.33");
}

TEST(ParameterRules, RepeatDistanceAgainstTheMetricTensor) {
  // References: sqrt(z G z) and 1 / sqrt(h G^-1 h) with numpy's metric
  // tensor of each cell.
  struct Case {
    double a, b, c, alpha, beta, gamma;
    TVector zone;
    double direction, planeNormal;
  } cases[] = {
      {4, 4, 4, 90, 90, 90, {1, 1, 0, 0}, 5.656854249492381, 2.8284271247461903},
      {5.1, 7.3, 4.2, 90, 104, 90, {1, 1, 1, 0}, 9.304626053340899, 2.636989667760443},
      {3.21, 3.21, 5.21, 90, 90, 120, {2, 1, 0, 0}, 5.559883092296097, 1.0507191414863035},
      {3.21, 3.21, 5.21, 90, 90, 120, {1, 0, 1, 0}, 6.119493443088243, 2.452640354670123},
  };
  for (const Case& c : cases) {
    auto crystal = CellCrystal(c.a, c.b, c.c, c.alpha, c.beta, c.gamma);
    EXPECT_NEAR(RepeatDistance(*crystal, c.zone, false), c.direction, 2e-6 * c.direction);
    EXPECT_NEAR(RepeatDistance(*crystal, c.zone, true), c.planeNormal, 2e-6 * c.planeNormal);
    EXPECT_EQ(RepeatDistance(*crystal, TVector{0, 0, 0, 0}, false), 0.0f);
  }
  auto cubic = CellCrystal(4, 4, 4, 90, 90, 90);
  EXPECT_EQ(FormatValue("%.2f", RepeatDistance(*cubic, TVector{1, 1, 0, 0}, false)), "5.66");
  EXPECT_EQ(FormatValue("%.2f", RepeatDistance(*cubic, TVector{1, 1, 0, 0}, true)), "2.83");
}

TEST(ParameterRules, SliceSuggestion) {
  struct Case {
    float repeat, wavelength, gMax;
    int slices;
  } cases[] = {
      {4.0f, 0.0197f, 3.0f, 3},                          // m = 2.84
      {5.66f, float(ElectronWavelength(300.0)), 2.0f, 2}, // m = 1.78
      {4.0f, 0.0197f, 1.0f, 1},                          // m = 0.32: no division
      {0.0f, 0.0197f, 3.0f, 1},
      {100.0f, 0.0197f, 5.0f, 198},                      // m = 197
  };
  for (const Case& c : cases) EXPECT_EQ(SuggestedSlicesPerCell(c.repeat, c.wavelength, c.gMax), c.slices) << c.repeat;
}

TEST(ParameterRules, ThicknessPreviewSnapsToSteps) {
  struct Case {
    ThicknessSeries typed;
    double step;
    ThicknessSeries snapped;
  } cases[] = {
      {{5, 90, 10}, 2.715, {5.43, 92.31, 10.86}},
      {{1, 90, 10}, 5.43, {5.43, 92.31, 10.86}},   // a begin below half a step is one step
      {{20, 90, 1}, 5.43, {21.72, 21.72, 0}},      // the increment rounds to 0: end = begin
      {{-3, 10, 2}, 5.43, {-5.43, -5.43, 0}},
  };
  for (const Case& c : cases) {
    const ThicknessSeries s = SnapThicknessPreview(c.typed, c.step);
    EXPECT_NEAR(s.begin, c.snapped.begin, 1e-9);
    EXPECT_NEAR(s.end, c.snapped.end, 1e-9);
    EXPECT_NEAR(s.increment, c.snapped.increment, 1e-9);
  }
}

TEST(ParameterRules, ThicknessAcceptanceRoundsAndRefuses) {
  // Repeat distance 5.43 in two slices of 2.715.
  struct Case {
    ThicknessSeries typed;
    bool completeCell;
    const char* message;  // empty: accepted
    ThicknessSeries stored;
  } cases[] = {
      {{5, 90, 10}, false, "", {5.43, 92.31, 10.86}},
      {{5, 90, 8}, false, "", {5.43, 95.025, 8.145}},
      {{5, 90, 8}, true, "", {5.43, 92.31, 5.43}},  // whole cells
      {{5, 90, 1}, false, "", {5.43, 5.43, 0}},  // increment 0: the end is the begin
      {{2.4435, 90, 0}, false, "", {5.43, 5.43, 0}},  // 0.9 slice thickness exactly
      {{0.5, 90, 10}, false, "Improper Value - 0.50 - for Beg. Thickness (allowed: 2.4435 to 1000000000)", {}},
      {{2.44, 90, 10}, false, "Improper Value - 2.44 - for Beg. Thickness (allowed: 2.4435 to 1000000000)", {}},
      {{5, 50, 60}, false, "Improper Value - 59.73 - for Incremental Thickness (allowed: 0 to 50)", {}},
      {{5, 90, -10}, false, "Improper Value - -10.86 - for Incremental Thickness (allowed: 0 to 90)", {}},
      {{50, 10, 5}, false, "Improper Value - 10.00 - for Final Thickness (allowed: 48.3813 to 1000000000)", {}},
      {{5, 2e9, 10}, false, "Improper Value - 2000000000.00 - for Final Thickness (allowed: 5.3757 to 1000000000)", {}},
      // An end within 0.99 x the begin that rounds a step below it, and one
      // that rounds onto the begin.
      {{768, 762, 7.68}, false,
       "Improper Value - 762.00 - for Final Thickness: it rounds to 757.49 \u00C5, below the Beg. Thickness of 765.63 "
       "\u00C5",
       {}},
      {{768, 762, 7.68}, true,
       "Improper Value - 762.00 - for Final Thickness: it rounds to 760.20 \u00C5, below the Beg. Thickness of 765.63 "
       "\u00C5",
       {}},
      {{768, 765, 7.68}, false, "", {765.63, 765.63, 8.145}},
  };
  for (const Case& c : cases) {
    const ThicknessAcceptance result = AcceptThicknessSeries(c.typed, 5.43, 2, c.completeCell);
    EXPECT_EQ(result.message.toStdString(), std::string(c.message)) << c.typed.begin << " " << c.typed.increment;
    if (!result.accepted()) continue;
    EXPECT_NEAR(result.series.begin, c.stored.begin, 1e-9);
    EXPECT_NEAR(result.series.end, c.stored.end, 1e-9);
    EXPECT_NEAR(result.series.increment, c.stored.increment, 1e-9);
  }
}

TEST(ParameterRules, RoundingToSlicesTellsIncompleteCells) {
  bool incomplete = true;
  ThicknessSeries s = RoundThicknessesToSlices({5.43, 92.31, 10.86}, 5.43, 2, false, &incomplete);
  EXPECT_FALSE(incomplete);
  EXPECT_NEAR(s.end, 92.31, 1e-9);
  s = RoundThicknessesToSlices({5.43, 95.025, 8.145}, 5.43, 2, false, &incomplete);
  EXPECT_TRUE(incomplete);  // three slices per step
  EXPECT_NEAR(s.increment, 8.145, 1e-9);
  // Whole cells: every value a multiple of the repeat distance.
  s = RoundThicknessesToSlices({5.0, 95.0, 8.0}, 5.43, 2, true, &incomplete);
  EXPECT_FALSE(incomplete);
  EXPECT_NEAR(s.begin, 5.43, 1e-9);
  EXPECT_NEAR(s.increment, 5.43, 1e-9);
  EXPECT_NEAR(s.end, 92.31, 1e-9);
  // Equal ends leave no increment.
  s = RoundThicknessesToSlices({5.43, 6.0, 2.715}, 5.43, 2, false, &incomplete);
  EXPECT_NEAR(s.begin, 5.43, 1e-9);
  EXPECT_NEAR(s.end, 5.43, 1e-9);
  EXPECT_EQ(s.increment, 0.0);
}

TEST(ParameterRules, TiltOfLaueCentreAndBack) {
  auto cubic = CellCrystal(4, 4, 4, 90, 90, 90);
  const double lambda = 0.0197;
  TiltAndAzimuth t = TiltOfLaueCentre(1, 0, lambda, *cubic);
  EXPECT_NEAR(t.tiltMrad, 1000.0 * std::asin(lambda / 4.0), 1e-5);
  EXPECT_EQ(FormatValue("%.2f", t.tiltMrad), "4.93");
  EXPECT_EQ(FormatValue("%.1f", t.azimuthDegrees), "0.0");
  t = TiltOfLaueCentre(0, -1, lambda, *cubic);
  EXPECT_EQ(FormatValue("%.1f", t.azimuthDegrees), "-90.0");
  t = TiltOfLaueCentre(-1, 0, lambda, *cubic);
  EXPECT_EQ(FormatValue("%.1f", t.azimuthDegrees), "180.0");

  // Back from the texts shown, in a cubic and a hexagonal cell.
  auto hexagonal = CellCrystal(3.21, 3.21, 5.21, 90, 90, 120);
  for (TCrystal* cell : {cubic.get(), hexagonal.get()})
    for (auto [h, k] : {std::pair{1.0, 0.0}, {0.0, -1.0}, {2.0, 1.0}, {-1.0, -2.0}}) {
      const TiltAndAzimuth shown = TiltOfLaueCentre(h, k, lambda, *cell);
      float h2 = 0, k2 = 0;
      LaueCentreOfTilt(FieldNumber(FormatValue("%.2f", shown.tiltMrad)),
                       FieldNumber(FormatValue("%.1f", shown.azimuthDegrees)), lambda, *cell, &h2, &k2);
      EXPECT_EQ(FormatValue("%.2f", h2), FormatValue("%.2f", h)) << h << " " << k;
      EXPECT_EQ(FormatValue("%.2f", k2), FormatValue("%.2f", k)) << h << " " << k;
    }
}

TEST(ParameterRules, StoredMicroscopeSelector) {
  const QList<TUserMicroscope> kept = gUserMicroscopeList;
  gUserMicroscopeList = {TUserMicroscope("CM20", 200.0f, 1.2f, 0.0f, 40.0f, 0.3f, 1.0f),
                         TUserMicroscope("Titan", 300.0f, 0.001f, 2.5f, 25.0f, 0.1f, 2.5f)};
  QComboBox selector;
  selector.addItem("left over");
  FillMicroscopeSelector(&selector, "My scope");
  ASSERT_EQ(selector.count(), 4);
  EXPECT_EQ(selector.itemText(0), "My scope");
  EXPECT_EQ(selector.itemData(1, Qt::AccessibleDescriptionRole).toString(), "separator");
  EXPECT_EQ(selector.itemText(2), "CM20");
  EXPECT_EQ(selector.itemText(3), "Titan");
  EXPECT_EQ(selector.currentIndex(), 0);
  EXPECT_EQ(selector.focusPolicy(), Qt::ClickFocus);

  TMicroscope current;
  current.name = "My scope";
  current.SetVoltage(120.0f);
  current.cs = 1.3e7f;
  current.divergence = 0.0004f;
  TUserMicroscope values("unset", 1, 1, 1, 1, 1, 1);
  ASSERT_TRUE(MicroscopeOfSelectorEntry(0, current, &values));
  EXPECT_FLOAT_EQ(values.mVoltage, 120.0f);
  EXPECT_FLOAT_EQ(values.mCs, 1.3f);      // mm
  EXPECT_FLOAT_EQ(values.mTheta, 0.4f);   // mrad
  ASSERT_TRUE(MicroscopeOfSelectorEntry(3, current, &values));
  EXPECT_EQ(values.mName, "Titan");
  EXPECT_FLOAT_EQ(values.mCs5, 2.5f);
  values = TUserMicroscope("unset", 1, 1, 1, 1, 1, 1);
  EXPECT_FALSE(MicroscopeOfSelectorEntry(1, current, &values));  // the separator
  EXPECT_FALSE(MicroscopeOfSelectorEntry(4, current, &values));
  EXPECT_FALSE(MicroscopeOfSelectorEntry(-1, current, &values));
  EXPECT_EQ(values.mName, "unset");
  gUserMicroscopeList = kept;
}
