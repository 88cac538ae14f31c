// The microscope dialog of a structure document: opening, the live voltage
// and tilt rows, the focus rule, the stored-microscope selector, OK's round
// trip and refusals, the calculation state and Cancel.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <cmath>
#include <utility>
#include <vector>

#include "gui/DialogFieldText.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"
#include "image/microscope/TUserMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/ui/dialogs/TEditMicroscopeDialog.h"
#include "tests/simulation/ui/windows/DialogTestSupport.h"
#include "tests/simulation/ui/windows/ParameterDialogFixtures.h"
#include "tests/support/CapturingMessageSink.h"

using namespace parameter_dialog_fixtures;

namespace {

using dialog_test::Field;

QString FieldTextOrEmpty(QDialog& dialog, const char* name) {
  QLineEdit* field = Field(dialog, name);
  return field ? field->text() : QString();
}

void TypeOver(QDialog& dialog, const char* name, const QString& text) {
  QLineEdit* field = Field(dialog, name);
  field->selectAll();
  QTest::keyClicks(field, text);
}

// Every value of the microscope the dialog may store.
std::vector<double> Values(const TMicroscope& m) {
  return {m.voltage,       m.wavelength,     m.sigma,          m.cs,           m.cs5,
          m.delta,         m.divergence,     m.innerAperture,  m.outerAperture, m.focus,
          m.focusEnd,      m.focusStep,      m.apertureH,      m.apertureK,    m.apertureCentreH,
          m.apertureCentreK, m.apertureTilt, m.apertureAzimuth, m.opticAxisH,   m.opticAxisK,
          m.opticAxisCentreH, m.opticAxisCentreK, m.beamTilt,  m.beamTiltAzimuth, m.vibrationX,
          m.vibrationY,    m.vibrationAngle, m.astig2,         m.astig2Angle,  m.astig3,
          m.astig3Angle,   m.coma,           m.comaAngle,      m.minIntensityExponent};
}

}  // namespace

TEST(MicroscopeDialog, OpensWithTheMicroscopeInItsUnits) {
  auto document = OpenDocument("cubic", kCubic);
  ASSERT_TRUE(document);
  TMicroscope& m = *document->mMicroscope;
  m.cs5 = 2.5e7f;
  m.astig2 = 123.4f;
  m.comaAngle = 33.25f;
  document->mSpecimen->mGMax = 1.0f;  // below the stored aperture of 1.5
  TEditMicroscopeDialog dialog(document.get());
  EXPECT_EQ(dialog.objectName(), "TEditMicroscopeDialog");
  EXPECT_EQ(dialog.windowTitle(), "Microscope Parameters");
  const std::pair<const char*, const char*> shown[] = {
      {"voltage", "300"},        {"cs3", "0.6000"},         {"cs5", "2.5"},
      {"spreadOfFocus", "20"},   {"divergence", "0.15"},    {"objectiveApertureInner", "0.000"},
      {"objectiveApertureOuter", "0.990"}, {"focusStart", "-600"}, {"focusIncrement", "0"},
      {"focusEnd", "-600"},      {"apertureCenterH", "0.00"}, {"apertureCenterTilt", "0.00"},
      {"opticAxisAngle", "0.0"}, {"vibrationSigmaA", "0.00"}, {"vibrationAngle", "0.0"},
      {"astigmatism2FoldMagnitude", "123"}, {"comaAngle", "33.2"}, {"minimumLensIntensity", "8.0"},
  };
  for (const auto& [name, text] : shown) EXPECT_EQ(FieldTextOrEmpty(dialog, name), text) << name;
  // The aperture beyond the calculated frequencies was lowered at once.
  EXPECT_FLOAT_EQ(m.outerAperture, 0.99f);
  auto* plate = dialog.findChild<QComboBox*>("phaseplate");
  EXPECT_EQ(plate->currentText(), "None");
  EXPECT_FALSE(dialog.findChild<QCheckBox*>("strongCentralBeam")->isChecked());
  EXPECT_FALSE(dialog.mChanged);

  // Item accessors.
  char buffer[256];
  dialog.GetDialogItemText(20, buffer);
  EXPECT_STREQ(buffer, "300");
  dialog.GetDialogItemText(99, buffer);
  EXPECT_STREQ(buffer, "");
  dialog.SetDialogItemText(21, "1.2");
  EXPECT_EQ(FieldTextOrEmpty(dialog, "cs3"), "1.2");
  dialog.SetControlValue(73, 1);
  EXPECT_EQ(dialog.GetControlValue(73), 1);
  dialog.DisableControl(73);
  EXPECT_FALSE(dialog.findChild<QCheckBox*>("strongCentralBeam")->isEnabled());

  // Choosing Inactive or Active without a phase plate changes nothing.
  plate->setCurrentIndex(2);
  EXPECT_FALSE(dialog.mChanged);
  EXPECT_EQ(document->mMicroscope->phasePlate, nullptr);
}

TEST(MicroscopeDialog, VoltageActsAtOnceAndCancelPutsItBack) {
  // Wavelengths h / sqrt(2 m e V (1 + e V / 2 m c^2)) with the CODATA
  // constants of scipy.constants.
  const std::pair<const char*, double> references[] = {
      {"100", 0.03701436613781811}, {"200", 0.025079340450548007}, {"300", 0.019687489006848795}};
  for (const auto& [kiloVolts, wavelength] : references) {
    SCOPED_TRACE(kiloVolts);
    auto document = OpenDocument("cubic", kCubic);
    ASSERT_TRUE(document);
    document->mMicroscope->apertureH = 1.0f;
    document->mMicroscope->opticAxisK = 2.0f;
    document->SetCalculationState(31);
    TEditMicroscopeDialog dialog(document.get());
    dialog.show();
    TypeOver(dialog, "voltage", QString(kiloVolts) == "300" ? "301" : kiloVolts);
    if (QString(kiloVolts) == "300") TypeOver(dialog, "voltage", "300");  // 301, then back to 300 before OK
    for (const char* field : {"apertureCenterH", "apertureCenterK", "apertureCenterTilt", "apertureCenterAngle",
                              "opticAxisH", "opticAxisK", "opticAxisTilt", "opticAxisAngle"})
      EXPECT_EQ(FieldTextOrEmpty(dialog, field), "0") << field;
    EXPECT_TRUE(dialog.mChanged);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_NEAR(document->mMicroscope->wavelength, wavelength, 1e-5 * wavelength);
    EXPECT_EQ(document->mMicroscope->apertureH, 0.0f);
    EXPECT_EQ(document->mMicroscope->opticAxisK, 0.0f);
    // Exit waves belong to the old wavelength; 300 kV was typed back.
    EXPECT_EQ(document->mCalculationState, QString(kiloVolts) == "300" ? 31 : (31 & 0xFFE3));
    EXPECT_NEAR(document->mSimulation->fWavelength, wavelength, 1e-5 * wavelength);
  }

  auto document = OpenDocument("cubic", kCubic);
  ASSERT_TRUE(document);
  const float wavelength = document->mMicroscope->wavelength;
  TEditMicroscopeDialog dialog(document.get());
  dialog.show();
  TypeOver(dialog, "voltage", "301");
  EXPECT_EQ(document->mMicroscope->voltage, 301.0f);
  EXPECT_LT(document->mMicroscope->wavelength, wavelength);
  dialog.reject();
  EXPECT_EQ(document->mMicroscope->voltage, 300.0f);
  EXPECT_EQ(document->mMicroscope->wavelength, wavelength);
  EXPECT_FALSE(dialog.mChanged);
  // Typing 0 or a negative voltage changes nothing while typing.
  TEditMicroscopeDialog again(document.get());
  again.show();
  TypeOver(again, "voltage", "-5");
  EXPECT_EQ(document->mMicroscope->voltage, 300.0f);
  EXPECT_FALSE(again.mChanged);
}

TEST(MicroscopeDialog, TiltRowsFollowTheirCentres) {
  auto document = OpenDocument("cubic", kCubic);
  ASSERT_TRUE(document);
  const double lambda = document->mMicroscope->wavelength;
  TEditMicroscopeDialog dialog(document.get());
  dialog.show();
  TypeOver(dialog, "apertureCenterH", "1");
  EXPECT_EQ(FieldTextOrEmpty(dialog, "apertureCenterTilt"), FormatValue("%.2f", 1000.0 * std::asin(lambda / 4.0)));
  EXPECT_EQ(FieldTextOrEmpty(dialog, "apertureCenterAngle"), "0.0");
  TypeOver(dialog, "opticAxisK", "-1");
  EXPECT_EQ(FieldTextOrEmpty(dialog, "opticAxisAngle"), "-90.0");
  TypeOver(dialog, "opticAxisTilt", "9.84");
  TypeOver(dialog, "opticAxisAngle", "90");
  EXPECT_EQ(FieldTextOrEmpty(dialog, "opticAxisH") + " " + FieldTextOrEmpty(dialog, "opticAxisK"), "0.00 2.00");
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  const TMicroscope& m = *document->mMicroscope;
  EXPECT_EQ(m.apertureH, 1.0f);
  EXPECT_EQ(m.apertureCentreH, 1.0);
  EXPECT_NEAR(m.apertureTilt, std::asin(lambda / 4.0), 1e-5);
  EXPECT_NEAR(m.opticAxisCentreK, 2.0, 1e-3);  // from the tilt, unrounded
  EXPECT_NEAR(m.beamTilt, 0.00984, 1e-9);
  EXPECT_NEAR(m.beamTiltAzimuth, 90.0, 1e-9);
  EXPECT_TRUE(dialog.mChanged);
}

TEST(MicroscopeDialog, FocusSeries) {
  const char* kStepAway = "Improper Value for Defocus Increment (allowed: 0, or a step towards the final defocus)";
  struct Case {
    const char* start;
    const char* increment;
    const char* end;
    const char* message;
    float stored[3];  // start, end, step
    int count;
  } cases[] = {
      {"-1000", "-100", "-100", kStepAway, {-600, -600, 0}, 1},
      {"-100", "100", "-1000", kStepAway, {-600, -600, 0}, 1},
      {"-1000", "0", "-100", "", {-1000, -1000, 0}, 1},
      {"-500", "50", "-500", "", {-500, -500, 0}, 1},
      {"-500", "-50", "-1000", "", {-500, -1000, -50}, 11},
      {"-1000", "100", "-100", "", {-1000, -100, 100}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + c.increment + " " + c.end);
    auto document = OpenDocument("cubic", kCubic);
    ASSERT_TRUE(document);
    CapturingMessageSink sink;
    TEditMicroscopeDialog dialog(document.get());
    dialog.show();
    TypeOver(dialog, "focusIncrement", c.increment);
    TypeOver(dialog, "focusStart", c.start);
    TypeOver(dialog, "focusEnd", c.end);
    dialog.accept();
    EXPECT_EQ(sink.messages().join("").toStdString(), std::string(c.message));
    const TMicroscope& m = *document->mMicroscope;
    EXPECT_EQ(m.focus, c.stored[0]);
    EXPECT_EQ(m.focusEnd, c.stored[1]);
    EXPECT_EQ(m.focusStep, c.stored[2]);
    EXPECT_EQ(document->mSimulation->fNumFocus, c.count);
  }

  // With an increment written with a leading 0, the end follows the start.
  auto document = OpenDocument("cubic", kCubic);
  ASSERT_TRUE(document);
  TEditMicroscopeDialog dialog(document.get());
  TypeOver(dialog, "focusIncrement", "0.5");
  EXPECT_EQ(FieldTextOrEmpty(dialog, "focusEnd"), FieldTextOrEmpty(dialog, "focusStart"));
  TypeOver(dialog, "focusStart", "-750");
  EXPECT_EQ(FieldTextOrEmpty(dialog, "focusEnd"), "-750");
}

TEST(MicroscopeDialog, StoredMicroscopeSelector) {
  const QList<TUserMicroscope> kept = gUserMicroscopeList;
  gUserMicroscopeList = {TUserMicroscope("CM20", 200.0f, 1.2f, 0.0f, 40.0f, 0.3f, 1.0f)};
  auto document = OpenDocument("cubic", kCubic);
  ASSERT_TRUE(document);
  const std::vector<double> before = Values(*document->mMicroscope);
  TEditMicroscopeDialog dialog(document.get());
  dialog.show();
  auto* selector = dialog.findChild<QComboBox*>("microscopeName");
  ASSERT_EQ(selector->count(), 3);
  EXPECT_EQ(selector->itemText(0), "CM300");
  selector->setCurrentIndex(1);  // the separator
  EXPECT_EQ(FieldTextOrEmpty(dialog, "voltage"), "300");
  selector->setCurrentIndex(2);
  const std::pair<const char*, const char*> six[] = {{"voltage", "200"}, {"cs3", "1.2"},         {"cs5", "0"},
                                                     {"spreadOfFocus", "40"}, {"divergence", "0.3"},
                                                     {"objectiveApertureOuter", "1"}};
  for (const auto& [name, text] : six) EXPECT_EQ(FieldTextOrEmpty(dialog, name), text) << name;
  EXPECT_EQ(FieldTextOrEmpty(dialog, "focusStart"), "-600");
  EXPECT_EQ(Values(*document->mMicroscope), before);  // nothing stored before OK
  dialog.accept();
  const TMicroscope& m = *document->mMicroscope;
  EXPECT_EQ(m.name, "CM20");
  EXPECT_EQ(m.voltage, 200.0f);
  EXPECT_NEAR(m.wavelength, 0.025079340450548007, 1e-6);
  EXPECT_FLOAT_EQ(m.cs, 1.2e7f);
  EXPECT_FLOAT_EQ(m.divergence, 0.0003f);
  EXPECT_EQ(m.delta, 40.0f);
  EXPECT_EQ(m.focus, -600.0f);
  gUserMicroscopeList = kept;
}

TEST(MicroscopeDialog, RoundTripOfEveryField) {
  struct Case {
    const char* field;
    const char* typed;
    double (*record)(const TMicroscope&);
    double expected;
    const char* reopened;
  };
  using M = const TMicroscope&;
  const Case cases[] = {
      {"voltage", "200", [](M m) { return double(m.voltage); }, 200, "200"},
      {"cs3", "1.234", [](M m) { return double(m.cs); }, 1.234e7, "1.2340"},
      {"cs5", "-3", [](M m) { return double(m.cs5); }, -3e7, "-3.0"},
      {"spreadOfFocus", "20.1", [](M m) { return double(m.delta); }, 20.1f, "20"},
      {"divergence", "0.37", [](M m) { return double(m.divergence); }, 0.00037f, "0.37"},
      {"objectiveApertureInner", "0.25", [](M m) { return double(m.innerAperture); }, 0.25, "0.250"},
      {"objectiveApertureOuter", "1.125", [](M m) { return double(m.outerAperture); }, 1.125, "1.125"},
      {"apertureCenterK", "2", [](M m) { return m.apertureCentreK; }, 2, "2.00"},
      {"opticAxisH", "-1", [](M m) { return double(m.opticAxisH); }, -1, "-1.00"},
      {"vibrationSigmaA", "0.35", [](M m) { return double(m.vibrationX); }, 0.35f, "0.35"},
      {"vibrationSigmaB", "0.2", [](M m) { return double(m.vibrationY); }, 0.2f, "0.20"},
      {"vibrationAngle", "-45", [](M m) { return double(m.vibrationAngle); }, -45, "-45.0"},
      {"astigmatism2FoldMagnitude", "55", [](M m) { return double(m.astig2); }, 55, "55"},
      {"astigmatism2FoldAngle", "12.5", [](M m) { return double(m.astig2Angle); }, 12.5, "12.5"},
      {"astigmatism3FoldMagnitude", "400", [](M m) { return double(m.astig3); }, 400, "400"},
      {"astigmatism3FoldAngle", "-30", [](M m) { return double(m.astig3Angle); }, -30, "-30.0"},
      {"comaMagnitude", "1500", [](M m) { return double(m.coma); }, 1500, "1500"},
      {"comaAngle", "359", [](M m) { return double(m.comaAngle); }, 359, "359.0"},
      {"minimumLensIntensity", "6.5", [](M m) { return double(m.minIntensityExponent); }, 6.5, "6.5"},
  };
  for (const Case& c : cases)
    for (const auto& [fixture, text] : {std::pair{"cubic", kCubic}, {"hexagonal", kHexagonal}}) {
    SCOPED_TRACE(std::string(fixture) + " " + c.field);
    auto document = OpenDocument(fixture, text);
    ASSERT_TRUE(document);
    document->SetCalculationState(31);
    {
      TEditMicroscopeDialog dialog(document.get());
      dialog.show();
      TypeOver(dialog, c.field, c.typed);
      dialog.accept();
      ASSERT_EQ(dialog.result(), QDialog::Accepted);
      // Every change is reported (the opener then keeps the exit waves,
      // 0xFFE7); a new voltage itself keeps only the potentials.
      EXPECT_TRUE(dialog.mChanged);
      EXPECT_EQ(document->mCalculationState, QString(c.field) == "voltage" ? (31 & 0xFFE3) : 31);
    }
    EXPECT_NEAR(c.record(*document->mMicroscope), c.expected, 1e-6 * std::max(1.0, std::fabs(c.expected)));
    TEditMicroscopeDialog reopened(document.get());
    EXPECT_EQ(FieldTextOrEmpty(reopened, c.field), c.reopened);
  }

  // A tilt typed on the hexagonal cell goes back to the same tilt after the
  // centre it stands for was stored.
  auto hexagonal = OpenDocument("hexagonal", kHexagonal);
  ASSERT_TRUE(hexagonal);
  {
    TEditMicroscopeDialog dialog(hexagonal.get());
    dialog.show();
    TypeOver(dialog, "opticAxisTilt", "7.5");
    TypeOver(dialog, "opticAxisAngle", "45");
    dialog.accept();
  }
  TEditMicroscopeDialog tilted(hexagonal.get());
  EXPECT_EQ(FieldTextOrEmpty(tilted, "opticAxisTilt") + " " + FieldTextOrEmpty(tilted, "opticAxisAngle"), "7.50 45.0");

  // The strong central beam is the document's option.
  auto document = OpenDocument("cubic", kCubic);
  ASSERT_TRUE(document);
  TEditMicroscopeDialog dialog(document.get());
  dialog.show();
  dialog.findChild<QCheckBox*>("strongCentralBeam")->click();
  dialog.accept();
  EXPECT_EQ(document->mStrongCentralBeam, 1);
  EXPECT_TRUE(dialog.mChanged);

  // OK without edits keeps every unrounded value and reports no change.
  TMicroscope& m = *document->mMicroscope;
  m.cs = 1.23456789e7f;
  m.delta = 20.04f;
  m.apertureCentreH = 0.123456;
  TEditMicroscopeDialog untouched(document.get());
  untouched.show();
  // (Opening brings the tilts up to date with their centres.)
  const std::vector<double> before = Values(m);
  untouched.accept();
  EXPECT_EQ(untouched.result(), QDialog::Accepted);
  EXPECT_FALSE(untouched.mChanged);
  EXPECT_EQ(Values(m), before);
}

TEST(MicroscopeDialog, RefusalsStoreNothingAndKeepTheDialogOpen) {
  struct Case {
    const char* field;
    const char* typed;
    const char* message;  // empty: accepted
  } cases[] = {
      {"voltage", "10000", ""},
      {"voltage", "10000.5", "Improper Value for the Voltage (allowed: above 0 to 10000)"},
      {"voltage", "0", "Improper Value for the Voltage (allowed: above 0 to 10000)"},
      {"voltage", "-5", "Improper Value for the Voltage (allowed: above 0 to 10000)"},
      {"cs3", "-100", ""},
      {"cs3", "100.01", "Improper Value for Cs (allowed: -100 to 100)"},
      {"spreadOfFocus", "1000", ""},
      {"spreadOfFocus", "-0.5", "Improper Value for Spread of Defocus (allowed: 0 to 1000)"},
      {"divergence", "50", ""},
      {"divergence", "50.01", "Improper Value for Divergence (allowed: 0 to 50)"},
      {"objectiveApertureInner", "100", ""},
      {"objectiveApertureInner", "-0.001", "Use Positive Value for Inner Lens Aperture"},
      {"objectiveApertureInner", "100.5", "Please Use Min Aperture Size of 0.0\u00C5-1"},
      // One rule for the aperture with the simulation parameters dialog.
      {"objectiveApertureOuter", "-7", "Use Positive Value for Aperture Size"},
      {"objectiveApertureOuter", "0", ""},
      {"cs5", "1000", ""},
      {"cs5", "-1000", ""},
      {"cs5", "99999999999", "Improper Value for Cs5 (allowed: -1000 to 1000)"},
      {"cs5", "-1000.5", "Improper Value for Cs5 (allowed: -1000 to 1000)"},
      // Written too large for the field: refused in the field's one wording,
      // with its own range.
      {"voltage", "1e400", "Improper Value for the Voltage (allowed: above 0 to 10000)"},
      {"cs3", "-1e400", "Improper Value for Cs (allowed: -100 to 100)"},
      {"cs5", "1e39", "Improper Value for Cs5 (allowed: -1000 to 1000)"},
      {"focusStart", "-100000", ""},
      {"focusStart", "-100001", "Improper Value for Beginning Defocus (allowed: -100000 to 100000)"},
      {"focusEnd", "100001", "Improper Value for Final Defocus (allowed: -100000 to 100000)"},
      {"apertureCenterH", "1000.5", "Improper Value for Center of Aperture (allowed: -1000 to 1000)"},
      {"opticAxisK", "-1001", "Improper Value for Center of Optic Axis (allowed: -1000 to 1000)"},
      {"vibrationSigmaA", "10", ""},
      {"vibrationSigmaB", "10.01", "Improper Value for Vibration (allowed: 0 to 10)"},
      {"vibrationAngle", "-361", "Improper Value for Vibration (allowed: -360 to 360)"},
      {"astigmatism2FoldMagnitude", "10000000", ""},
      {"astigmatism2FoldMagnitude", "10000001", "Improper Value for 2-fold astigmatism (allowed: 0 to 10000000)"},
      {"astigmatism3FoldAngle", "360.5", "Improper Value for 3-fold astigmatism (allowed: -360 to 360)"},
      {"comaAngle", "400", "Improper Value Coma (allowed: -360 to 360)"},
      {"comaMagnitude", "-1", "Improper Value Coma (allowed: 0 to 10000000)"},
      {"minimumLensIntensity", "0.1", ""},
      {"minimumLensIntensity", "16", ""},
      {"minimumLensIntensity", "0", "Improper Value for min intensity (allowed: 0.1 to 16)"},
      {"minimumLensIntensity", "17", "Improper Value for min intensity (allowed: 0.1 to 16)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    auto document = OpenDocument("cubic", kCubic);
    ASSERT_TRUE(document);
    document->SetCalculationState(31);
    CapturingMessageSink sink;
    TEditMicroscopeDialog dialog(document.get());
    dialog.show();
    // A change before the refused field that must not be stored either.
    TypeOver(dialog, "spreadOfFocus", QString(c.field) == "spreadOfFocus" ? c.typed : "25");
    TypeOver(dialog, c.field, c.typed);
    const std::vector<double> before = Values(*document->mMicroscope);
    dialog.accept();
    if (!*c.message) {
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(" | ").toStdString();
      continue;
    }
    EXPECT_EQ(sink.messages().join(" | ").toStdString(), std::string(c.message));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Values(*document->mMicroscope), before);
    EXPECT_EQ(document->mCalculationState, 31);
    dialog.reject();
  }
}

// Typed text that is no number is refused by the field's label, before any
// range is checked; the dialog stays open and the microscope keeps what it
// had when the dialog opened, the voltage too, though "2OO" passes "2" on
// its way.
TEST(MicroscopeDialog, TypedTextThatIsNoNumberIsRefusedByItsLabel) {
  struct Case {
    const char* field;
    const char* typed;
    const char* message;  // empty: accepted
    // Typed first, in order.
    std::vector<std::pair<const char*, const char*>> before = {};
  } cases[] = {
      {"voltage", "2OO", "Voltage [kV] needs a number: \"2OO\" is not one."},
      {"focusIncrement", "abc", "Defocus (beg,inc,end) [\u00C5], inc needs a number: \"abc\" is not one."},
      {"cs3", "", "Cs(3) [mm] needs a number: the field is empty."},
      {"spreadOfFocus", "1.5x", "Spread of defocus [\u00C5] needs a number: \"1.5x\" is not one."},
      {"cs5", "1,2", "Cs(5) [mm] needs a number: \"1,2\" is not one."},
      {"vibrationAngle", "nan", "Angle with x-axis [\u00B0] needs a number: \"nan\" is not one."},
      {"apertureCenterK", "k", "Center of Obj. Lens Aperture, k needs a number: \"k\" is not one."},
      {"voltage", " 250 ", ""},  // blanks around a number are allowed
      // The end copied the start while the increment was 0 and kept the
      // copy once the increment was not: it is checked as typed.
      {"focusStart",
       "-50",
       "Defocus (beg,inc,end) [\u00C5], end needs a number: \"-50x\" is not one.",
       {{"focusIncrement", "0"}, {"focusStart", "-50x"}, {"focusIncrement", "5"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " '" + c.typed + "'");
    auto document = OpenDocument("cubic", kCubic);
    ASSERT_TRUE(document);
    document->SetCalculationState(31);
    const std::vector<double> opened = Values(*document->mMicroscope);
    CapturingMessageSink sink;
    TEditMicroscopeDialog dialog(document.get());
    dialog.show();
    for (const auto& [name, text] : c.before) TypeOver(dialog, name, text);
    TypeOver(dialog, c.field, c.typed);
    if (!*c.typed) QTest::keyClick(Field(dialog, c.field), Qt::Key_Delete);
    dialog.accept();
    EXPECT_EQ(sink.messages().join(" | ").toStdString(), std::string(c.message));
    if (!*c.message) {
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_EQ(document->mMicroscope->voltage, 250.0f);
      continue;
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Values(*document->mMicroscope), opened);
    EXPECT_EQ(document->mCalculationState, 31);
    dialog.reject();
  }
}

TEST(MicroscopeDialog, PhasePlateStateOfADefinedPlate) {
  auto document = OpenDocument("cubic", kCubic);
  ASSERT_TRUE(document);
  document->mMicroscope->phasePlate = new TPhasePlate(0.5f, 0.01f, 0.02f, 0, 0.0f);
  TEditMicroscopeDialog dialog(document.get());
  auto* plate = dialog.findChild<QComboBox*>("phaseplate");
  EXPECT_EQ(plate->itemText(0), "Defined");
  EXPECT_EQ(plate->currentIndex(), 2);
  plate->setCurrentIndex(1);
  EXPECT_FALSE(document->mMicroscope->phasePlate->active);
  EXPECT_TRUE(dialog.mChanged);
  // What the plate controls did stays on Cancel, with the change report.
  dialog.reject();
  EXPECT_FALSE(document->mMicroscope->phasePlate->active);
  EXPECT_TRUE(dialog.mChanged);
}

namespace {

// The document's phase-plate editor: replaces the plate by an inactive one.
class PlateEditor final : public StructureDocumentDialogs {
public:
  PlateEditor() : mPrevious(SetStructureDocumentDialogs(this)) {}
  ~PlateEditor() override { SetStructureDocumentDialogs(mPrevious); }
  DialogAnswer PhasePlate(TQuorixDataObject* document) override {
    ++calls;
    TMicroscope& m = *document->mMicroscope;
    delete m.phasePlate;
    m.phasePlate = new TPhasePlate(0.25f, 0.02f, 0.03f, 0, 0.0f);
    m.phasePlate->active = false;
    return {true, true};
  }
  bool SimulationParameters(TQuorixDataObject*, const QString&) override { return false; }
  bool LayeredSimulationParameters(TQuorixDataObject*, const QString&) override { return false; }
  DialogAnswer BasisAtoms(TCrystal*, const QString&, QWidget*) override { return {}; }
  DialogAnswer SymmetryOperators(TCrystal*, const QString&, QWidget*) override { return {}; }
  void AtomsInUnitCell(TCrystal*, const QString&, QWidget*) override {}
  bool SliceMethod(bool, bool*) override { return false; }
  bool Absorption(AbsorptionControl*) override { return false; }
  QString ChooseSaveStructureFile(const QString&, const QString&) override { return {}; }
  QString ChooseNewStructureFile(const QString&, const QString&, const QString&) override { return {}; }
  bool OptionKeyDown() override { return false; }
  int calls = 0;

private:
  StructureDocumentDialogs* mPrevious;
};

}  // namespace

TEST(MicroscopeDialog, PhasePlateEditorThroughTheDocument) {
  auto document = OpenDocument("cubic", kCubic);
  ASSERT_TRUE(document);
  document->SetCalculationState(31);
  PlateEditor editor;
  TEditMicroscopeDialog dialog(document.get());
  auto* plate = dialog.findChild<QComboBox*>("phaseplate");
  EXPECT_EQ(plate->currentText(), "None");
  auto* edit = dialog.findChild<QPushButton*>("editPhasePlate");
  ASSERT_TRUE(edit->isEnabled());
  edit->click();
  EXPECT_EQ(editor.calls, 1);
  EXPECT_EQ(plate->itemText(0), "Defined");
  EXPECT_EQ(plate->currentIndex(), 1);  // inactive
  EXPECT_TRUE(dialog.mChanged);
  EXPECT_EQ(document->mCalculationState, 31 & 0xFFE7);
  dialog.reject();
  ASSERT_NE(document->mMicroscope->phasePlate, nullptr);
  EXPECT_TRUE(dialog.mChanged);
}

// A voltage typed after a microscope was chosen no longer carries that
// microscope's name; typing the voltage it opened with brings the
// document's name back.
TEST(MicroscopeDialog, TheNameFollowsTheVoltage) {
  const QList<TUserMicroscope> kept = gUserMicroscopeList;
  gUserMicroscopeList = {TUserMicroscope("CM20", 200.0f, 1.2f, 0.0f, 40.0f, 0.3f, 1.0f)};
  auto document = OpenDocument("cubic", kCubic);
  ASSERT_TRUE(document);
  TEditMicroscopeDialog dialog(document.get());
  dialog.show();
  auto* selector = dialog.findChild<QComboBox*>("microscopeName");
  ASSERT_EQ(selector->itemText(0), "CM300");
  TypeOver(dialog, "voltage", "200");
  EXPECT_EQ(selector->currentText(), "User defined");
  TypeOver(dialog, "voltage", "300");
  EXPECT_EQ(selector->currentText(), "CM300");
  selector->setCurrentIndex(2);  // CM20 at 200 kV
  TypeOver(dialog, "voltage", "200");
  EXPECT_EQ(selector->currentText(), "CM20");
  TypeOver(dialog, "voltage", "120");
  EXPECT_EQ(selector->currentText(), "User defined");
  dialog.accept();
  EXPECT_EQ(document->mMicroscope->name, "User defined");
  EXPECT_EQ(document->mMicroscope->voltage, 120.0f);
  gUserMicroscopeList = kept;
}
