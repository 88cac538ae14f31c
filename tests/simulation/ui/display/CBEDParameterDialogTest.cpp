// The CBED parameter dialog and its set-up pane on silicon: the pane's scale,
// disk and image area, the voltage and display g-max edits, the tilt typed
// as angles or as a vector, the zone edits, the major-zone snapping on OK,
// the refusals and what OK writes.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/drawing/TCircle.h"
#include "core/drawing/TLine.h"
#include "crystal/CBEDRecord.h"
#include "tests/support/KeyByKey.h"
#include "crystal/TCrystal.h"
#include "crystal/TRecipLattice.h"
#include "image/TSelection.h"
#include "simulation/cbed/BlochWaveBeams.h"
#include "simulation/cbed/BlochWaveCBED.h"
#include "simulation/cbed/TCBEDSimulation.h"
#include "image/microscope/ElectronWavelength.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/cbed/CBEDSetUp.h"
#include "simulation/ui/cbed/TCBEDDrawingPane.h"
#include "simulation/ui/cbed/TCBEDParameterDialog.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/ClippedTexts.h"

namespace {

// Silicon, its specimen and a CBED simulation of it with a record along
// `zone` at 200 kV; the dialog is made on demand.
struct CBEDDialogFixture {
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
  std::unique_ptr<TCBEDSimulation> simulation;
  CBEDRecord record;
  std::unique_ptr<TCBEDParameterDialog> dialog;

  explicit CBEDDialogFixture(TVector zone = TVector{1, 1, 1, 0}) {
    EnsureCrystalResources();
    crystal.reset(MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 227, false, {{"Si", 0, 0, 0, 1.0, 0.5}}));
    specimen = std::make_unique<TSpecimen>(crystal.get());
    simulation = std::make_unique<TCBEDSimulation>(specimen.get());
    simulation->fSpecimen = specimen.get();
    record.zoneAxis = record.surfaceNormal = zone;
    record.voltage = 200.0f;
  }
  ~CBEDDialogFixture() {
    dialog.reset();
    simulation->fSpecimen = nullptr;
  }
  TCBEDParameterDialog& open() {
    dialog = std::make_unique<TCBEDParameterDialog>(simulation.get(), &record, nullptr);
    return *dialog;
  }
  QLineEdit* field(const char* name) { return dialog->findChild<QLineEdit*>(name); }
  // The whole text typed at once, and the field left.
  void type(const char* name, const QString& text) {
    QLineEdit* f = field(name);
    f->setText(text);
    Q_EMIT f->textEdited(text);
    Q_EMIT f->editingFinished();
  }
  TCBEDDrawingPane& pane() { return *dialog->pane(); }
  TRecipLattice& pattern() { return *pane().pattern(); }
};

// The cubic cross-check: the angle between two zones and the azimuth of the
// first one's part perpendicular to the second, from the x axis towards
// second x x (plain Cartesian vectors of the cubic cell).
void CubicSnap(const double z[3], const double m[3], const double x[3], double& theta, double& phi) {
  auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  const double lz = std::sqrt(dot(z, z)), lm = std::sqrt(dot(m, m));
  double a[3], b[3], p[3], X[3], Y[3];
  for (int i = 0; i < 3; ++i) a[i] = z[i] / lz, b[i] = m[i] / lm;
  const double c = dot(a, b);
  theta = std::acos(c) * 180.0 / M_PI;
  for (int i = 0; i < 3; ++i) p[i] = a[i] - c * b[i];
  const double xb = dot(x, b);
  for (int i = 0; i < 3; ++i) X[i] = x[i] - xb * b[i];
  Y[0] = b[1] * X[2] - b[2] * X[1], Y[1] = b[2] * X[0] - b[0] * X[2], Y[2] = b[0] * X[1] - b[1] * X[0];
  phi = std::atan2(dot(p, Y) / std::sqrt(dot(Y, Y)), dot(p, X) / std::sqrt(dot(X, X))) * 180.0 / M_PI;
  if (phi < 0.0) phi += 360.0;
}

}  // namespace

TEST(CBEDDrawingPane, ScaleDiskAndImageArea) {
  CBEDDialogFixture f;
  f.record.diskRadius = 0.15f;
  f.record.reciprocalPerPixel = 1.5f / 511.0f;
  f.open();
  TCBEDDrawingPane& pane = f.pane();
  EXPECT_FLOAT_EQ(f.pattern().mPixelSize, 1.5f / 511.0f);
  EXPECT_EQ(pane.diskCircle()->Radius(), 51);
  EXPECT_EQ(pane.diskCircle()->Center(), QPoint(255, 255));
  // The default corners of +-0.5 1/A: centred and 2/3 of the width.
  const FRect& area = pane.imageArea()->selectionRect;
  EXPECT_NEAR(area.right - area.left, 511.0 * 2.0 / 3.0, 1.0);
  EXPECT_NEAR((area.left + area.right) / 2.0, 255.5, 1.0);
  EXPECT_NEAR((area.top + area.bottom) / 2.0, 255.5, 1.0);
}

TEST(CBEDDrawingPane, ANewRecordTakesThePatternsDiskAndScale) {
  CBEDDialogFixture f;
  ASSERT_EQ(f.record.diskRadius, -1.0f);
  f.open();
  EXPECT_EQ(f.record.diskRadius, f.pattern().mDiskRadius);
  EXPECT_EQ(f.record.reciprocalPerPixel, f.pattern().mPixelSize);
  EXPECT_EQ(f.pane().diskCircle()->Radius(), int(std::lround(f.pattern().mDiskRadius / f.pattern().mPixelSize)));
}

TEST(CBEDDrawingPane, VoltageAndDisplayGMaxEdits) {
  CBEDDialogFixture f;
  f.record.voltage = 300.0f;
  f.open();
  const float before = f.pattern().mWavelength;
  f.type("microscopeVoltage", "5");
  EXPECT_EQ(f.pattern().mWavelength, before);
  f.type("microscopeVoltage", "200");
  EXPECT_FLOAT_EQ(f.pattern().mWavelength, float(ElectronWavelength(200.0)));
  EXPECT_NEAR(f.pattern().mWavelength, 0.025079, 1e-5);

  const float scale = f.pattern().mPixelSize;
  const int radius = f.pane().diskCircle()->Radius();
  // No scale, or one beyond the largest g-max of a run (no pattern), is
  // not taken while typing: OK refuses it.
  for (const char* text : {"0", "-0.2", "abc", "99999999999", "1e400"}) {
    f.type("gMaxDisplay", text);
    EXPECT_EQ(f.pattern().mPixelSize, scale) << text;
    EXPECT_EQ(f.pane().diskCircle()->Radius(), radius) << text;
    EXPECT_EQ(f.record.gMaxDisplay, 0.75f) << text;
  }
  f.type("gMaxDisplay", "1.5");
  EXPECT_FLOAT_EQ(f.pattern().mPixelSize, 3.0f / 511.0f);
}

TEST(CBEDDrawingPane, APressThatMissesEverythingDragsNothing) {
  CBEDDialogFixture f;
  f.open();
  TCBEDDrawingPane& pane = f.pane();
  const FRect area = pane.imageArea()->selectionRect;
  const int radius = pane.diskCircle()->Radius();
  const TVector x = f.pattern().mXDirection;
  // A corner of the pane, outside the image area, far from circle and arrow.
  QTest::mousePress(&pane, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(pane.dragging());
  QTest::mouseMove(&pane, QPoint(40, 40));
  QTest::mouseRelease(&pane, Qt::LeftButton, {}, QPoint(40, 40));
  EXPECT_EQ(pane.diskCircle()->Radius(), radius);
  EXPECT_EQ(pane.imageArea()->selectionRect.left, area.left);
  EXPECT_EQ(f.pattern().mXDirection, x);
  // A press on the circle's line takes it.
  QTest::mousePress(&pane, Qt::LeftButton, {}, QPoint(255 + radius, 255));
  EXPECT_TRUE(pane.dragging());
  QTest::mouseRelease(&pane, Qt::LeftButton, {}, QPoint(255 + radius, 255));
}

TEST(CBEDParameterDialog, OpensWithoutTiltAndFollowsTheZoneEdits) {
  CBEDDialogFixture f;
  f.record.tiltDirection = TVector{0.3, 0.1, 0.0, 0.0};
  f.open();
  EXPECT_EQ(f.dialog->windowTitle(), "CBED Simulation Parameters");
  EXPECT_EQ(f.dialog->size(), QSize(854, 612));
  EXPECT_EQ(f.record.tiltDirection, TVector{});
  EXPECT_EQ(f.field("rotationTheta")->text(), "0");
  EXPECT_EQ(f.field("rotationPhi")->text(), "0");
  EXPECT_EQ(f.field("tiltDirectionH")->text().toDouble(), 0.0);

  f.type("rotationTheta", "1");
  ASSERT_NE(f.field("tiltDirectionH")->text().toDouble(), 0.0);
  f.type("zoneAxisH", "2");
  EXPECT_EQ(f.record.zoneAxis, (TVector{2, 1, 1, 0}));
  EXPECT_EQ(f.pattern().mZoneAxis, (TVector{2, 1, 1, 0}));
  EXPECT_EQ(f.field("surfaceNormalU")->text(), "2");
  for (const char* name : {"rotationTheta", "rotationPhi", "tiltDirectionH", "tiltDirectionK", "tiltDirectionL"})
    EXPECT_EQ(f.field(name)->text(), "0") << name;
  EXPECT_EQ(f.record.tiltDirection, TVector{});
}

// Every caption, check box and value of the form fits its place at the
// dialog's fixed size.
TEST(CBEDParameterDialog, TextsShowWhole) {
  CBEDDialogFixture f;
  f.open();
  f.dialog->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(ClippedTexts(f.dialog.get()), "");
}

TEST(CBEDParameterDialog, TiltAnglesAndVectorConvertBothWays) {
  CBEDDialogFixture f(TVector{0, 0, 1, 0});
  f.open();
  TRecipLattice& p = f.pattern();
  f.type("rotationTheta", "1");
  f.type("rotationPhi", "0");
  TVector t = f.record.tiltDirection;
  // sin 1 deg / lambda along the x-axis reflection, in reciprocal length.
  EXPECT_NEAR(f.crystal->LengthOfRecipVector(t), std::sin(M_PI / 180.0) / p.mWavelength, 1e-5);
  TVector x = p.mXDirection;
  const double along = f.crystal->ReciprocalDotProduct(t, x) / f.crystal->LengthOfRecipVector(x);
  EXPECT_NEAR(along, f.crystal->LengthOfRecipVector(t), 1e-6);

  // Typed back as a vector (with more digits than the fields show).
  f.field("tiltDirectionH")->setText(QString::number(t.x, 'g', 10));
  f.field("tiltDirectionK")->setText(QString::number(t.y, 'g', 10));
  f.type("tiltDirectionL", QString::number(t.z, 'g', 10));
  EXPECT_EQ(f.field("rotationTheta")->text(), "1.00");
  EXPECT_EQ(f.field("rotationPhi")->text(), "0.00");

  // Towards -y (y = zone x x): phi above 180.
  TVector y = TVector{0, 0, 1, 0} * x;
  f.field("tiltDirectionH")->setText(QString::number(-0.01 * y.x));
  f.field("tiltDirectionK")->setText(QString::number(-0.01 * y.y));
  f.type("tiltDirectionL", QString::number(-0.01 * y.z));
  EXPECT_GT(f.field("rotationPhi")->text().toDouble(), 180.0);
}

TEST(CBEDParameterDialog, DisplayGMaxButtons) {
  CBEDDialogFixture f;
  f.open();
  auto* up = f.dialog->findChild<QPushButton*>("upGMax");
  for (int i = 0; i < 5; ++i) up->click();
  EXPECT_EQ(f.field("gMaxDisplay")->text(), "0.80");
  EXPECT_FLOAT_EQ(f.record.gMaxDisplay, 0.80f);
  f.type("gMaxDisplay", "0.01");
  auto* down = f.dialog->findChild<QPushButton*>("downGMax");
  down->click();
  EXPECT_EQ(f.field("gMaxDisplay")->text(), "0.01");
  EXPECT_GT(f.pattern().mPixelSize, 0.0f);
}

TEST(CBEDParameterDialog, RefusalsStoreNothingAndKeepTheDialogOpen) {
  struct Case {
    const char* field;
    const char* text;
    const char* message;
    const char* focus = nullptr;  // the field that gets the keyboard, when not the one typed
  };
  const Case cases[] = {
      {"zoneAxisH", "0", "The zone axis cannot be [0 0 0]"},
      // The refusals of a Bloch-wave run's geometry, made of two fields:
      // the keyboard goes back to the first, the zone.
      {"surfaceNormalU", "0", "The CBED zone axis and surface normal must not be zero", "zoneAxisH"},
      {"surfaceNormalU", "-1", "The CBED surface normal must lie within 90 degrees of the zone axis", "zoneAxisH"},
      {"diskRadius", "0.5", "Radius of disk in pixels is out of range: \"0.5\" (allowed: 1 to 1024)"},
      // Each refusal by the field's own range, before anything runs.
      {"diskRadius", "99999999999", "Radius of disk in pixels is out of range: \"99999999999\" (allowed: 1 to 1024)"},
      {"specimenThickness", "0", "Specimen Thickness [\u00c5] is out of range: \"0\" (allowed: above 0 to 100000)"},
      {"specimenThickness", "1e400",
       "Specimen Thickness [\u00c5] is out of range: \"1e400\" (allowed: above 0 to 100000)"},
      // Text that holds no number is refused as such, not as a thickness of 0.
      {"specimenThickness", "abc", "Specimen Thickness [\u00c5] needs a number: \"abc\" is not one."},
      {"gMaxCalculation", "-1", "g-max for calculation [1/\u00c5] is out of range: \"-1\" (allowed: above 0 to 20)"},
      // A g-max whose beam list no run holds (it wrapped to the 000 beam).
      {"gMaxCalculation", "99999999999",
       "g-max for calculation [1/\u00c5] is out of range: \"99999999999\" (allowed: above 0 to 20)"},
      {"gMaxCalculation", "nan", "g-max for calculation [1/\u00c5] needs a number: \"nan\" is not one."},
      {"microscopeVoltage", "99999999999",
       "Microscope Voltage [kV] is out of range: \"99999999999\" (allowed: above 10 to 10000)"},
      {"microscopeVoltage", "", "Microscope Voltage [kV] needs a number: the field is empty."},
      {"zoneAxisK", "99999999999", "Zone Axis is out of range: \"99999999999\" (allowed: -100 to 100)"},
      {"surfaceNormalW", "-1e400", "Surface Normal is out of range: \"-1e400\" (allowed: -100 to 100)"},
      {"tiltDirectionK", "1,5", "Tilt Direction needs a number: \"1,5\" is not one."},
      // The display and the Bloch-wave fields by their quantities' ranges,
      // not the float's: a weak-beam strength of 0 takes every beam within
      // the g-max, more than a run's memory holds.
      {"gMaxDisplay", "99999999999",
       "g-max for display [1/\u00c5] is out of range: \"99999999999\" (allowed: above 0 to 20)"},
      {"gMaxDisplay", "1e400", "g-max for display [1/\u00c5] is out of range: \"1e400\" (allowed: above 0 to 20)"},
      {"minWeakBeamStrength", "0",
       "Bloch wave: weak beam strength is out of range: \"0\" (allowed: above 0 to 1000)"},
      {"minWeakBeamStrength", "1e400",
       "Bloch wave: weak beam strength is out of range: \"1e400\" (allowed: above 0 to 1000)"},
      {"absorptionRatio", "99999999999",
       "Extra mean absorption [\u00d7 U0] is out of range: \"99999999999\" (allowed: 0 to 1)"},
      {"absorptionRatio", "1e400", "Extra mean absorption [\u00d7 U0] is out of range: \"1e400\" (allowed: 0 to 1)"},
      {"strongBeamExcitation", "1e400",
       "Bloch wave: strong beams [1/\u00c5\u00b2] is out of range: \"1e400\" (allowed: above 0 to 1000000000)"},
  };
  for (const Case& c : cases) {
    CBEDDialogFixture f(TVector{1, 0, 0, 0});
    f.open();
    // The record's own bytes, padding included.
    unsigned char before[sizeof(CBEDRecord)];
    std::memcpy(before, &f.record, sizeof(CBEDRecord));
    if (std::strcmp(c.field, "zoneAxisH") == 0) {
      f.field("zoneAxisK")->setText("0");
      f.field("zoneAxisL")->setText("0");
    }
    f.field(c.field)->setText(c.text);
    f.dialog->findChild<QCheckBox*>("multisliceCalculation")->setChecked(false);
    f.dialog->show();
    CapturingMessageSink sink;
    f.dialog->accept();
    EXPECT_EQ(sink.messages(), QStringList{QString::fromUtf8(c.message)}) << c.field << c.text;
    EXPECT_EQ(std::memcmp(before, &f.record, sizeof(CBEDRecord)), 0) << c.field << c.text;
    EXPECT_TRUE(f.dialog->isVisible()) << c.field << c.text;
    EXPECT_EQ(f.dialog->result(), 0) << c.field << c.text;
    EXPECT_EQ(f.field(c.field)->text(), QString::fromUtf8(c.text));
    // The keyboard is in the refused field (the zone's first for [0 0 0]).
    EXPECT_EQ(f.dialog->focusWidget(), f.field(c.focus ? c.focus : c.field)) << c.field << c.text;
    EXPECT_EQ(f.simulation->beamsInImage, nullptr);
  }
}

// A number typed key by key beyond what an angle or tilt field holds
// ("1e400", "99999999999") is followed by the fields linked to it only
// while its prefixes are numbers the field takes, and leaves them and the
// preview as they were before the typing; OK refuses the field typed, by
// its own name, with the keyboard in it.
TEST(CBEDParameterDialog, ANumberBeyondALinkedFieldLeavesTheOthersAndIsRefusedByItsName) {
  struct Case {
    const char* field;
    const char* text;
    const char* message;
  } cases[] = {
      {"rotationTheta", "1e400", "Angle Theta from Zone [deg] is out of range: \"1e400\" (allowed: -90 to 90)"},
      {"rotationTheta", "99999999999",
       "Angle Theta from Zone [deg] is out of range: \"99999999999\" (allowed: -90 to 90)"},
      {"rotationPhi", "1e400", "Phi is out of range: \"1e400\" (allowed: -360 to 360)"},
      {"tiltDirectionH", "1e400", "Tilt Direction is out of range: \"1e400\" (allowed: -100 to 100)"},
      {"tiltDirectionK", "99999999999", "Tilt Direction is out of range: \"99999999999\" (allowed: -100 to 100)"},
      {"tiltDirectionL", "1e400", "Tilt Direction is out of range: \"1e400\" (allowed: -100 to 100)"},
  };
  const char* linked[] = {"rotationTheta", "rotationPhi", "tiltDirectionH", "tiltDirectionK", "tiltDirectionL"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.text);
    CBEDDialogFixture f(TVector{0, 0, 1, 0});
    f.open();
    f.dialog->show();
    f.type("rotationTheta", "1");
    f.type("rotationPhi", "30");
    QStringList before;
    for (const char* name : linked) before << f.field(name)->text();
    const TVector tilt = f.record.tiltDirection;
    TypeKeyByKey(f.field(c.field), QString::fromLatin1(c.text));
    for (int i = 0; i < int(std::size(linked)); ++i)
      if (std::strcmp(linked[i], c.field) != 0)
        EXPECT_EQ(f.field(linked[i])->text().toStdString(), before[i].toStdString()) << linked[i];
    EXPECT_EQ(f.record.tiltDirection, tilt);
    CapturingMessageSink sink;
    f.dialog->accept();
    EXPECT_EQ(sink.messages(), QStringList{QString::fromUtf8(c.message)});
    EXPECT_EQ(f.dialog->focusWidget(), f.field(c.field));
    EXPECT_NE(f.dialog->result(), QDialog::Accepted);
  }
}

// A display g-max that frames an output window of no pixels (0.001 1/Å
// for disks of 10 pixels) is refused in the dialog by the field's name, the
// keyboard in it, before anything runs; 0.8 is taken.
TEST(CBEDParameterDialog, ADisplayGMaxOfAnEmptyOutputWindowIsRefusedInPlace) {
  CBEDDialogFixture f(TVector{1, 0, 0, 0});
  f.open();
  f.dialog->show();
  f.type("gMaxDisplay", "0.001");
  CapturingMessageSink sink;
  f.dialog->accept();
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith(QString::fromUtf8("g-max for display [1/\u00c5] = 0.001 frames a CBED output "
                                                              "window of ")))
      << sink.messages()[0].toStdString();
  EXPECT_TRUE(f.dialog->isVisible());
  EXPECT_EQ(f.dialog->result(), 0);
  EXPECT_EQ(f.dialog->focusWidget(), f.field("gMaxDisplay"));
  EXPECT_EQ(f.simulation->beamsInImage, nullptr);
  f.type("gMaxDisplay", "0.8");
  CapturingMessageSink later;
  f.dialog->accept();
  EXPECT_TRUE(later.messages().isEmpty()) << later.messages().join(" | ").toStdString();
  EXPECT_EQ(f.dialog->result(), QDialog::Accepted);
}

// The Bloch-wave run's beams must fit a quarter of the memory (64 MB here):
// a weak-beam strength or a calculation g-max that selects more is refused
// in the dialog by the name of the field that can mend it, the keyboard in it and the record as
// it was; the same strength is taken for a multislice run, which has no
// such beams, and the default strength for a Bloch-wave run, whose set-up
// then counts the beams the dialog counted.
TEST(CBEDParameterDialog, BeamsBeyondTheMemoryOfABlochWaveRunAreRefusedInPlace) {
  struct Case {
    const char* field;
    const char* text;
    const char* message;  // the start of the refusal
  };
  const Case cases[] = {
      {"minWeakBeamStrength", "0.000001", "Bloch wave: weak beam strength = 0.000001 selects more than "},
      // Beams near their Bragg condition that no strength leaves out.
      {"gMaxCalculation", "6", "g-max for calculation [1/\u00c5] = 6 takes more than "},
      {"gMaxCalculation", "20", "g-max for calculation [1/\u00c5] = 20 spans a search of "},
  };
  const uint64_t limit = SetBlochWaveMemoryLimit(64u << 20);
  for (const Case& c : cases) {
    CBEDDialogFixture f(TVector{1, 0, 0, 0});
    f.record.useBlochWave = 1;
    f.open();
    f.dialog->show();
    unsigned char before[sizeof(CBEDRecord)];
    std::memcpy(before, &f.record, sizeof(CBEDRecord));
    f.type(c.field, c.text);
    CapturingMessageSink sink;
    f.dialog->accept();
    ASSERT_EQ(sink.messages().size(), 1) << c.field;
    EXPECT_TRUE(sink.messages()[0].startsWith(QString::fromUtf8(c.message))) << sink.messages()[0].toStdString();
    EXPECT_TRUE(f.dialog->isVisible()) << c.field;
    EXPECT_EQ(f.dialog->result(), 0) << c.field;
    EXPECT_EQ(f.dialog->focusWidget(), f.field(c.field)) << c.field;
    EXPECT_EQ(std::memcmp(before, &f.record, sizeof(CBEDRecord)), 0) << c.field;
    EXPECT_EQ(f.simulation->beamsInImage, nullptr) << c.field;

    f.dialog->findChild<QCheckBox*>("multisliceCalculation")->setChecked(true);
    CapturingMessageSink multislice;
    f.dialog->accept();
    EXPECT_TRUE(multislice.messages().isEmpty()) << multislice.messages().join(" | ").toStdString();
    EXPECT_EQ(f.dialog->result(), QDialog::Accepted) << c.field;
    EXPECT_EQ(f.record.useBlochWave, 0);
  }
  {
    CBEDDialogFixture f(TVector{1, 0, 0, 0});
    f.record.useBlochWave = 1;
    f.open();
    f.dialog->show();
    CapturingMessageSink sink;
    f.dialog->accept();
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(" | ").toStdString();
    ASSERT_EQ(f.dialog->result(), QDialog::Accepted);
    f.simulation->fCBEDRecord = new CBEDRecord(f.record);
    BlochWaveLayout layout;
    BlochWaveProblem p;
    EXPECT_TRUE(BlochWaveOutputWindow(f.record, layout) && PrepareBlochWaveProblem(*f.simulation, 1, p, layout));
  }
  SetBlochWaveMemoryLimit(limit);
}

// Typed one field at a time, the zone passes through [0 0 0]: the record,
// the pattern and the surface normal follow the zone the three fields show
// at every step that shows one, and OK runs that zone.
TEST(CBEDParameterDialog, TheZoneFollowsTheFieldsThroughZeroZeroZero) {
  CBEDDialogFixture f(TVector{0, 1, 1, 0});
  f.open();
  struct Step {
    const char* field;
    const char* text;
    double zone[3];  // what the record, the pattern and the normal hold after it
  } steps[] = {
      {"zoneAxisK", "0", {0, 0, 1}},  // [0 0 1]
      {"zoneAxisL", "0", {0, 0, 1}},  // [0 0 0]: the last zone stays
      {"zoneAxisL", "1", {0, 0, 1}},
      {"zoneAxisH", "1", {1, 0, 1}},
      {"zoneAxisL", "-", {1, 0, 1}},  // on the way to "-1"
      {"zoneAxisL", "-1", {1, 0, -1}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.field) + " " + s.text);
    f.type(s.field, s.text);
    const TVector& zone = f.record.zoneAxis;
    EXPECT_EQ(zone.x, s.zone[0]);
    EXPECT_EQ(zone.y, s.zone[1]);
    EXPECT_EQ(zone.z, s.zone[2]);
    const TVector& shown = f.pattern().mZoneAxis;
    EXPECT_EQ(shown.x, s.zone[0]);
    EXPECT_EQ(shown.y, s.zone[1]);
    EXPECT_EQ(shown.z, s.zone[2]);
    const char* normals[3] = {"surfaceNormalU", "surfaceNormalV", "surfaceNormalW"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.field(normals[i])->text().toDouble(), s.zone[i]) << normals[i];
  }
  CapturingMessageSink sink;
  f.dialog->accept();
  ASSERT_EQ(f.dialog->result(), QDialog::Accepted) << sink.messages().join('|').toStdString();
  EXPECT_EQ(f.record.surfaceNormal.x, 1.0);
  EXPECT_EQ(f.record.surfaceNormal.z, -1.0);
}

TEST(CBEDParameterDialog, OKSnapsANearZoneToItsMajorZoneWithTheEquivalentTilt) {
  CBEDDialogFixture f(TVector{10, 10, 11, 0});
  f.open();
  f.dialog->accept();
  EXPECT_EQ(f.record.zoneAxis, (TVector{1, 1, 1, 0}));
  const double z[3] = {10, 10, 11}, m[3] = {1, 1, 1};
  const double x[3] = {f.record.xAxis.x, f.record.xAxis.y, f.record.xAxis.z};
  double theta = 0.0, phi = 0.0;
  CubicSnap(z, m, x, theta, phi);
  EXPECT_NEAR(theta, 2.61201, 1e-4);  // acos(31 / sqrt(963)) in degrees
  const double lambda = ElectronWavelength(200.0);
  TVector t = f.record.tiltDirection;
  EXPECT_NEAR(f.crystal->LengthOfRecipVector(t), std::sin(theta * M_PI / 180.0) / lambda, 1e-4);
  // Its direction: the typed zone's perpendicular part (cubic: indices are
  // directions, the tilt's h k l over a* too).
  const double n = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
  double dotP = 0.0;
  const double c = (10 + 10 + 11) / (std::sqrt(321.0) * std::sqrt(3.0));
  double p[3];
  for (int i = 0; i < 3; ++i) p[i] = z[i] / std::sqrt(321.0) - c * m[i] / std::sqrt(3.0);
  const double lp = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  dotP = (t.x * p[0] + t.y * p[1] + t.z * p[2]) / (n * lp);
  EXPECT_NEAR(dotP, 1.0, 1e-5);
  double theta2 = 0.0, phi2 = 0.0;
  f.dialog->CalculateTiltAngles(t, theta2, phi2);
  EXPECT_NEAR(phi2, phi, 1e-3);
}

TEST(CBEDParameterDialog, WithATiltTheTypedZoneStays) {
  CBEDDialogFixture f(TVector{10, 10, 11, 0});
  // A multislice run: a Bloch-wave run's beam search along [10 10 11] at
  // g-max 4 is beyond any memory.
  f.record.useBlochWave = 0;
  f.open();
  f.field("tiltDirectionH")->setText("0.1");
  f.dialog->accept();
  EXPECT_EQ(f.record.zoneAxis, (TVector{10, 10, 11, 0}));
  EXPECT_EQ(f.record.tiltDirection, (TVector{0.1, 0, 0, 0}));
}

TEST(CBEDParameterDialog, TheMultisliceChoiceIsTheRecordsMethod) {
  for (const bool multislice : {true, false}) {
    SCOPED_TRACE(multislice);
    CBEDDialogFixture f(TVector{0, 0, 1, 0});
    f.record.useBlochWave = 1;
    f.open();
    auto* choice = f.dialog->findChild<QCheckBox*>("multisliceCalculation");
    ASSERT_NE(choice, nullptr);
    EXPECT_FALSE(choice->isChecked());  // the record asks for Bloch waves
    choice->setChecked(multislice);
    f.dialog->accept();
    ASSERT_EQ(f.dialog->result(), int(QDialog::Accepted));
    EXPECT_EQ(f.record.useBlochWave, multislice ? 0 : 1);
  }
}

TEST(CBEDParameterDialog, OKWritesThePatternGeometryAndMovesTheBeams) {
  CBEDDialogFixture f(TVector{0, 0, 1, 0});
  f.open();
  f.field("specimenThickness")->setText("500");
  f.field("gMaxCalculation")->setText("2.5");
  f.field("diskRadius")->setText("12.7");
  f.type("microscopeVoltage", "200");
  f.dialog->grab();  // places the reflections on the pane
  f.dialog->accept();
  EXPECT_EQ(f.dialog->result(), int(QDialog::Accepted));
  TRecipLattice& p = f.pattern();
  EXPECT_EQ(f.record.thickness, 500.0f);
  EXPECT_EQ(f.record.gMaxCalculation, 2.5f);
  EXPECT_EQ(f.record.diskRadiusPixels, 12);
  EXPECT_EQ(f.record.voltage, 200.0f);
  EXPECT_EQ(f.record.xAxis, p.mXDirection);
  EXPECT_EQ(f.record.diskRadius, p.mDiskRadius);
  EXPECT_EQ(f.record.reciprocalPerPixel, p.mPixelSize);
  EXPECT_EQ(f.record.includePartialBeams, 1);
  TMatrix image;
  p.GetHKLTtoImageXYMatrix(image);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(f.record.hklToImage(r, c), image(r, c));
  CBEDImageRect corners;
  p.GetCBEDImageRect(corners);
  EXPECT_EQ(f.record.imageCorners.topLeft[0], corners.topLeft[0]);
  EXPECT_NEAR(f.record.imageCorners.topRight[0] - f.record.imageCorners.topLeft[0], 1.0, 0.01);
  // The pattern plane: 200 along x at its reciprocal length.
  TVector x = f.record.xAxis;
  const double gx = f.record.hklToPattern(0, 0) * x.x + f.record.hklToPattern(0, 1) * x.y +
                    f.record.hklToPattern(0, 2) * x.z;
  EXPECT_NEAR(gx, f.crystal->LengthOfRecipVector(x), 1e-6);
  EXPECT_EQ(gCBEDBeamsInImage, nullptr);
  EXPECT_EQ(gNumCBEDBeamsInImage, 0);
  ASSERT_GT(f.simulation->numBeamsInImage, 0);
  ASSERT_NE(f.simulation->beamsInImage, nullptr);
  bool hasCentre = false;
  for (int i = 0; i < f.simulation->numBeamsInImage; ++i)
    hasCentre = hasCentre || f.simulation->beamsInImage[i] == TVector{};
  EXPECT_TRUE(hasCentre);
}

// Opening the dialog and pressing OK again and again frames the same area:
// the corners come back as they went in, the output image keeps its size and
// the 000 disk stays at its centre (the pane is 511 pixels from edge to edge,
// so its middle falls between two pixels).
TEST(CBEDParameterDialog, ReopeningFramesTheSameAreaAboutTheCentre) {
  CBEDDialogFixture f(TVector{0, 0, 1, 0});
  int64_t firstWidth = 0, firstHeight = 0;
  CBEDImageRect first{};
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    f.open();
    f.dialog->grab();
    f.dialog->accept();
    ASSERT_EQ(f.dialog->result(), int(QDialog::Accepted));
    const CBEDImageRect& k = f.record.imageCorners;
    int64_t width = 0, height = 0;
    ASSERT_TRUE(f.record.OutputImageSize(width, height));
    if (round == 0) {
      first = k;
      firstWidth = width, firstHeight = height;
    }
    EXPECT_NEAR(k.topLeft[0], first.topLeft[0], 1e-5);
    EXPECT_NEAR(k.topRight[0], first.topRight[0], 1e-5);
    EXPECT_NEAR(k.topLeft[1], first.topLeft[1], 1e-5);
    EXPECT_NEAR(k.bottomLeft[1], first.bottomLeft[1], 1e-5);
    // Centred: the 000 disk in the middle of the image.
    EXPECT_NEAR(k.topLeft[0] + k.topRight[0], 0.0, 1e-5);
    EXPECT_NEAR(k.topLeft[1] + k.bottomLeft[1], 0.0, 1e-5);
    EXPECT_EQ(width, firstWidth);
    EXPECT_EQ(height, firstHeight);
  }
}

TEST(CBEDDrawingPane, TheArrowTurnsThePatternAndComesBackHorizontal) {
  CBEDDialogFixture f(TVector{0, 0, 1, 0});
  f.open();
  f.type("rotationTheta", "1");
  f.dialog->grab();
  TCBEDDrawingPane& pane = f.pane();
  TRecipLattice& p = f.pattern();
  const TVector x = p.mXDirection;
  const QString tiltBefore = f.field("tiltDirectionK")->text();
  // A drawn reflection well above the horizontal.
  const TReflection* target = nullptr;
  for (int64_t i = 0; i < p.NumReflections() && !target; ++i) {
    const TReflection& r = p.mReflections[i];
    if (r.mVisible == 1 && r.mScreenY < 200 && r.mScreenY > 40 && r.mScreenX > 300 && r.mScreenX < 480) target = &r;
  }
  ASSERT_NE(target, nullptr);
  const QPoint head(int(std::lround(pane.xArrow()->mEnd2.x)), int(std::lround(pane.xArrow()->mEnd2.y)));
  const QPoint to(target->mScreenX, target->mScreenY);
  QTest::mousePress(&pane, Qt::LeftButton, {}, head);
  ASSERT_TRUE(pane.dragging());
  QTest::mouseMove(&pane, to);
  QTest::mouseRelease(&pane, Qt::LeftButton, {}, to);
  EXPECT_EQ(p.mXDirection, (TVector{double(target->mH), double(target->mK), double(target->mL), x.t}));
  EXPECT_NE(p.mXDirection, x);
  EXPECT_EQ(QPoint(int(pane.xArrow()->mEnd2.x), int(pane.xArrow()->mEnd2.y)), head);
  EXPECT_NE(f.field("tiltDirectionK")->text(), tiltBefore);
}

TEST(CBEDDrawingPane, SnappingToSpotCentresSnapsAtOnce) {
  CBEDDialogFixture f(TVector{0, 0, 1, 0});
  f.open();
  f.dialog->grab();
  TCBEDDrawingPane& pane = f.pane();
  pane.snapToImageCenterChanged(false);
  QTest::mousePress(&pane, Qt::LeftButton, {}, QPoint(255, 330));
  ASSERT_TRUE(pane.dragging());
  QTest::mouseMove(&pane, QPoint(272, 339));
  QTest::mouseRelease(&pane, Qt::LeftButton, {}, QPoint(272, 339));
  const FRect moved = pane.imageArea()->selectionRect;
  EXPECT_NE((moved.left + moved.right) / 2.0, 255.5);
  pane.snapToImageCenterChanged(true);
  const FRect snapped = pane.imageArea()->selectionRect;
  EXPECT_NE(snapped.left, moved.left);
  EXPECT_NEAR(snapped.right - snapped.left, moved.right - moved.left, 1.0);
  const QRectF& r = f.pattern().mCBEDImageRect;
  EXPECT_DOUBLE_EQ(r.left(), snapped.left);
  EXPECT_DOUBLE_EQ(r.top(), snapped.top);
}

// The disk's convergence semi-angle shows in mrad and 1/A while the disk is
// dragged; the absorption both runs take is the document's and is named;
// the Bloch-wave thresholds and the extra mean absorption are stored on OK.
TEST(CBEDParameterDialog, ShowsTheConvergenceAngleTheAbsorptionAndTheBeamThresholds) {
  CBEDDialogFixture f(TVector{0, 0, 1, 0});
  f.specimen->mAbsorption.model = kPercentageAbsorption;
  f.specimen->mAbsorption.percentage = 8.0f;
  f.open();
  f.dialog->grab();
  auto* angle = f.dialog->findChild<QLabel*>("convergenceAngle");
  ASSERT_NE(angle, nullptr);
  const auto milliradians = [](double radius) {
    return 1000.0 * std::asin(ElectronWavelength(200.0) * radius);
  };
  const QString opened = angle->text();
  EXPECT_TRUE(opened.contains(QString::number(milliradians(f.record.diskRadius), 'f', 3) + " mrad"))
      << opened.toStdString();
  EXPECT_TRUE(f.dialog->findChild<QLabel*>("absorptionModel")->text().contains("8 % of the potential"));

  TCBEDDrawingPane& pane = f.pane();
  const int radius = pane.diskCircle()->Radius();
  QTest::mousePress(&pane, Qt::LeftButton, {}, QPoint(255 + radius, 255));
  ASSERT_TRUE(pane.dragging());
  QTest::mouseMove(&pane, QPoint(255 + radius + 10, 255));
  const double dragged = pane.shownDiskRadius();
  EXPECT_GT(dragged, f.pattern().mDiskRadius);
  EXPECT_TRUE(angle->text().contains(QString::number(milliradians(dragged), 'f', 3) + " mrad"))
      << angle->text().toStdString();
  EXPECT_TRUE(angle->text().contains(QString::number(dragged, 'f', 4))) << angle->text().toStdString();
  QTest::mouseRelease(&pane, Qt::LeftButton, {}, QPoint(255 + radius + 10, 255));

  f.field("absorptionRatio")->setText("-1");
  {
    CapturingMessageSink sink;
    f.dialog->accept();
    EXPECT_EQ(sink.messages().size(), 1);
  }
  f.field("absorptionRatio")->setText("0.02");
  f.field("minWeakBeamStrength")->setText("0.0001");
  f.field("strongBeamExcitation")->setText("1e9");
  f.dialog->accept();
  EXPECT_EQ(f.dialog->result(), int(QDialog::Accepted));
  EXPECT_FLOAT_EQ(f.record.absorptionRatio, 0.02f);
  EXPECT_FLOAT_EQ(f.record.minWeakBeamStrength, 1e-4f);
  EXPECT_FLOAT_EQ(f.record.strongBeamExcitation, 1e9f);
}
