// The refusals of typed values across the simulation dialogs, typed and
// confirmed as a person does (keys into the field, a click on OK): each
// names its field, and a spin box of a row of several its column too; each
// states the one range the field takes, a range of the quantity rather
// than of the number type, also for a number written too large for the
// field; the dialog stays open with the text as typed, and the keyboard is
// back in the refused field.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cmath>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/drawing/CurrentTool.h"
#include "crystal/TTiltSeriesRecord.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/dialogs/TEditMicroscopeDialog.h"
#include "simulation/ui/dialogs/TEditSpecimenDialog.h"
#include "simulation/ui/dialogs/TSimulationParametersDialog.h"
#include "simulation/ui/output/ImageSummationDialogs.h"
#include "simulation/ui/setup/TCalculateTiltSeriesDialog.h"
#include "simulation/ui/windows/TSTEMInputDialog.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/simulation/ui/windows/DialogTestSupport.h"
#include "tests/simulation/ui/windows/ParameterDialogFixtures.h"
#include "tests/simulation/ui/windows/SimulationWindowsTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/MachineMemoryLeft.h"

namespace {

using namespace parameter_dialog_fixtures;

class Tools : public TCurrentToolHolder {
public:
  Tools() : previous(GetCurrentToolHolder()) { SetCurrentToolHolder(this); }
  ~Tools() override { SetCurrentToolHolder(previous); }
  int CurrentTool() const override { return tool; }
  void SelectTool(int id) override { tool = id; }
  int tool = kPointerTool;

private:
  TCurrentToolHolder* previous;
};

// A dialog with what it edits; the dialog goes first.
struct Opened {
  std::shared_ptr<void> subject;
  std::unique_ptr<QDialog> dialog;
};

// The document dialogs on the 5.43 Å cell cut into two slices (slice
// thickness 2.715 Å, g-max 3), the microscope dialog on the copper cube.
Opened Microscope() {
  std::shared_ptr<TQuorixDataObject> document = OpenDocument("cubic", kCubic);
  return {document, std::make_unique<TEditMicroscopeDialog>(document.get())};
}
Opened Specimen() {
  std::shared_ptr<TQuorixDataObject> document = OpenDocument("sliced", kSlicedCell);
  return {document, std::make_unique<TEditSpecimenDialog>(document.get())};
}
Opened SimulationParameters() {
  std::shared_ptr<TQuorixDataObject> document = OpenDocument("sliced", kSlicedCell);
  return {document, std::make_unique<TSimulationParametersDialog>(document.get(), nullptr)};
}

// A Si cell of 5.4 Å at 300 kV for the STEM dialog.
struct STEMSubject {
  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSimulation> sim;
  Tools tools;
};
Opened STEM() {
  EnsureCrystalResources();
  auto subject = std::make_shared<STEMSubject>();
  subject->crystal.reset(MakeCrystal(5.4, 5.4, 3.0, 90, 90, 90, 1, false, {{"Si", 0.25, 0.25, 0.5}}));
  subject->sim = MakeSTEMTestSimulation(subject->crystal.get(), subject->dir.filePath("si.at"), 6.0e6f);
  auto dialog = std::make_unique<TSTEMInputDialog>(subject->sim->fSTEMRecord, nullptr);
  // The configurations and the extension are typed with their groups on.
  dialog->findChild<QGroupBox*>("useFrozenPhonons")->setChecked(true);
  dialog->handleCommand(TSTEMInputDialog::kUseFrozenPhonons);
  dialog->findChild<QGroupBox*>("extendSpecimen")->setChecked(true);
  return {subject, std::move(dialog)};
}

// A mono layer of a 4 Å Cu-O cell for the tilt series.
struct TiltSubject {
  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSimulation> sim;
};
Opened TiltSeries() {
  EnsureCrystalResources();
  auto subject = std::make_shared<TiltSubject>();
  subject->crystal.reset(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.25}}));
  auto* specimen = new TSpecimen(subject->crystal.get());
  TVector zone{0, 0, 1, 0};
  specimen->CreateSpecimenUnitCell(zone);
  specimen->mMonoLayer = true;
  specimen->DefineMonoLayer();
  specimen->mGMax = 2.0f;
  auto& sim = subject->sim = std::make_unique<TSimulation>();
  sim->fSpecimen = specimen;
  specimen->mSimulation = sim.get();
  sim->fMicroscope = new TMicroscope;
  sim->fMicroscope->SetVoltage(200.0f);
  sim->SetFilePath(subject->dir.filePath("layer.at"));
  sim->fTiltSeriesRecord = new TTiltSeriesRecord;
  sim->fTiltSeriesRecord->Initialize(sim.get());
  auto dialog = std::make_unique<TCalculateTiltSeriesDialog>(specimen, sim->fTiltSeriesRecord, nullptr);
  return {subject, std::move(dialog)};
}

// The incoherent summation's options, which edit no document.
Opened IncoherentSummation() { return {nullptr, std::make_unique<TIncoherentImagesDialog>(nullptr)}; }

void Show(QDialog& dialog) {
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

QLineEdit* EditOf(QWidget* field) {
  if (auto* box = qobject_cast<QAbstractSpinBox*>(field)) return box->findChild<QLineEdit*>();
  return qobject_cast<QLineEdit*>(field);
}

// Into the field as a person types: the old text selected and replaced key
// by key.
void TypeInto(QWidget* field, const QString& text) {
  QLineEdit* edit = EditOf(field);
  field->setFocus(Qt::MouseFocusReason);
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

void ClickOk(QDialog& dialog) {
  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  QPushButton* ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
  if (!ok) return dialog.accept();
  QTest::mouseClick(ok, Qt::LeftButton);
}

int Shown(QDialog& dialog, const char* label) {
  return dialog.findChild<QLabel*>(label)->text().toInt();
}

// The STEM output image before oversampling, from the dialog's readout
// (oversampling off), at the scan increment typed.
std::pair<int, int> STEMScanImage(const QString& increment) {
  Opened o = STEM();
  TypeInto(o.dialog->findChild<QLineEdit*>("scanIncrement"), increment);
  auto* oversample = o.dialog->findChild<QCheckBox*>("oversampleImage");
  if (oversample->isChecked()) oversample->click();
  return {Shown(*o.dialog, "imageWidth"), Shown(*o.dialog, "imageHeight")};
}

struct Case {
  std::function<Opened()> open;
  const char* dialog;
  const char* field;
  QString typed;
  std::string refusal;
  // Fields typed before the refused one, each with its text.
  std::vector<std::pair<const char*, QString>> typedBefore = {};
};

TEST(FieldRefusals, NameTheFieldAndItsOneRangeKeepTheDialogAndGiveTheFieldTheKeyboard) {
  // The largest oversampling keeps the scan's image (at the opening
  // increment) within the 2^31 - 1 pixels of the largest image the program
  // makes and, at three complex floats a pixel, within what the machine can
  // give less the memory the program keeps; the largest increment leaves
  // one scan point across the cell. The machine is a test's, sized so that
  // the most is 1000 with half a factor's room either side: the small
  // arrays the dialogs hold do not move it, nor does the real one's load.
  const auto [width, height] = STEMScanImage("4");
  ASSERT_GT(width * height, 1);
  rlimit limit{};
  const bool underLimit = getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  const int64_t kept = MachineMemoryKeptBytes();
  const int mostFactor = 1000;
  const double pixels = double(width) * height;
  ASSERT_LT(pixels * (mostFactor + 1) * (mostFactor + 1), double(INT_MAX));
  const MachineMemoryLeft machine(int64_t(24.0 * pixels * (mostFactor + 0.5) * (mostFactor + 0.5)) + kept);
  const auto [cellWidth, cellHeight] = STEMScanImage("1");
  const int mostStep = std::max(cellWidth, cellHeight);
  const std::string factorRange = " (allowed: 1 to " + std::to_string(mostFactor) + ")";
  const std::string stepRange = " (allowed: 1 to " + std::to_string(mostStep) + ")";

  const Case cases[] = {
      {STEM, "STEM", "oversampleValue", "3000", "Oversample output Image x is out of range: \"3000\"" + factorRange},
      {STEM, "STEM", "oversampleValue", "100000",
       "Oversample output Image x is out of range: \"100000\"" + factorRange},
      {STEM, "STEM", "scanIncrement", "99999999999",
       "Scan Increment [px] is out of range: \"99999999999\"" + stepRange},
      {STEM, "STEM", "numConfigurations", "1e400",
       "Number of Configurations is out of range: \"1e400\" (allowed: 1 to 10000)"},
      {STEM, "STEM", "extendCellsWide", "5000", "# Cells along A is out of range: \"5000\" (allowed: 1 to 1000)"},
      {STEM, "STEM", "comaAngle", "400", "Coma Angle [\u00b0] is out of range: \"400\" (allowed: -180 to 360)"},
      {STEM, "STEM", "twoFoldAngle", "-7e3", "Two Fold Angle [\u00b0] needs a whole number: \"-7e3\" is not one."},
      {STEM, "STEM", "threeFoldMagnitude", "99999",
       "Three Fold Magnitude is out of range: \"99999\" (allowed: 0 to 10000)"},
      {TiltSeries, "tilt series", "kValue", "1e400",
       "Image Intensity mapping y = kx+b, k is out of range: \"1e400\" (allowed: -1000000 to 1000000)"},
      {TiltSeries, "tilt series", "xAngle", "1e400", "X is out of range: \"1e400\" (allowed: -360 to 360)"},
      // A number too large for the field is refused in the words and with
      // the range of any number beyond the field's range.
      // A tilt beyond 90 degrees, an azimuth beyond a turn: no tilt a centre
      // stands for.
      {Microscope, "microscope", "apertureCenterTilt", "1e400",
       "Center of Obj. Lens Aperture, Mag. is out of range: \"1e400\" (allowed: -1570.8 to 1570.8)"},
      {Microscope, "microscope", "opticAxisAngle", "99999999999",
       "Center of the Optic Axis, Angle\u00B0 is out of range: \"99999999999\" (allowed: -360 to 360)"},
      {SimulationParameters, "simulation parameters", "laueCircleTilt", "99999999999",
       "Eq. Tilt [mrad] & angle \u00B0, tilt is out of range: \"99999999999\" (allowed: -1570.8 to 1570.8)"},
      {SimulationParameters, "simulation parameters", "opticAxisTilt", "-1e400",
       "Center of the Optic Axis, Mag. is out of range: \"-1e400\" (allowed: -1570.8 to 1570.8)"},
      {Microscope, "microscope", "comaAngle", "1e400", "Improper Value Coma (allowed: -360 to 360)"},
      {Microscope, "microscope", "comaAngle", "400", "Improper Value Coma (allowed: -360 to 360)"},
      {Microscope, "microscope", "voltage", "1e400", "Improper Value for the Voltage (allowed: above 0 to 10000)"},
      {Microscope, "microscope", "voltage", "99999999999",
       "Improper Value for the Voltage (allowed: above 0 to 10000)"},
      {Microscope, "microscope", "cs3", "-1e400", "Improper Value for Cs (allowed: -100 to 100)"},
      {Microscope, "microscope", "focusStart", "1e400",
       "Improper Value for Beginning Defocus (allowed: -100000 to 100000)"},
      {Specimen, "specimen", "thicknessStart", "1e400",
       "Improper Value - 3.40282e+38 - for Beg. Thickness (allowed: 2.4435 to 1000000000)"},
      {Specimen, "specimen", "thicknessStart", "2e9",
       "Improper Value - 2000000000.00 - for Beg. Thickness (allowed: 2.4435 to 1000000000)"},
      {Specimen, "specimen", "thicknessEnd", "1e400",
       "Improper Value - 3.40282e+38 - for Final Thickness (allowed: 5.3757 to 1000000000)"},
      {Specimen, "specimen", "thicknessEnd", "99999999999",
       "Improper Value - 99999997952.00 - for Final Thickness (allowed: 5.3757 to 1000000000)"},
      // An end below 0 is refused itself: the increment's range is never
      // one up to it ("0 to -7").
      {Specimen, "specimen", "thicknessEnd", "-7",
       "Improper Value - -7.00 - for Final Thickness (allowed: 5.3757 to 1000000000)"},
      {Specimen, "specimen", "zone4U", "1e400", "Improper Value for the Zone Axis (allowed: -100 to 100)"},
      {Specimen, "specimen", "zone4U", "101", "Improper Value for the Zone Axis (allowed: -100 to 100)"},
      {Specimen, "specimen", "gMax", "1e400", "Improper Value for G-max (allowed: above 0 to 20)"},
      {SimulationParameters, "simulation parameters", "thicknessStart", "1e400",
       "Improper Value - 3.40282e+38 - for Beg. Thickness (allowed: 2.4435 to 1000000000)"},
      {SimulationParameters, "simulation parameters", "thicknessEnd", "-7",
       "Improper Value - -7.00 - for Final Thickness (allowed: 5.3757 to 1000000000)"},
      {SimulationParameters, "simulation parameters", "alpha", "-1e400", "Improper Value for Alpha (allowed: 0 to 180)"},
      // A count of tilt rings the 32-bit counts take, but whose disc of
      // π n² tilts neither the counts nor the memory hold.
      {IncoherentSummation, "incoherent summation", "numPointsBeamSpread", "2147483647",
       "Number of sampling points across the beam spread radius is out of range: \"2147483647\" (allowed: 0 to "
       "1000)"},
      {IncoherentSummation, "incoherent summation", "numPointsBeamSpread", "1001",
       "Number of sampling points across the beam spread radius is out of range: \"1001\" (allowed: 0 to 1000)"},
      // The other counts by their own ranges, not the 32-bit counts'.
      {IncoherentSummation, "incoherent summation", "numPointsEnergySpread", "99999999999",
       "Number of focus values is out of range: \"99999999999\" (allowed: 1 to 10000)"},
      {IncoherentSummation, "incoherent summation", "numPointsEnergySpread", "0",
       "Number of focus values is out of range: \"0\" (allowed: 1 to 10000)"},
      {IncoherentSummation, "incoherent summation", "numX", "2147483647",
       "Number of Unit Cells to Display, Width is out of range: \"2147483647\" (allowed: 1 to 100)"},
      {IncoherentSummation, "incoherent summation", "numY", "1e400",
       "Number of Unit Cells to Display, Height is out of range: \"1e400\" (allowed: 1 to 100)"},
      // A tilt range too small gives the keyboard to the field typed.
      {TiltSeries, "tilt series", "endAngle", "0",
       "The tilt range from 0 to 0 degrees is less than half a step of 10 degrees: make Starting Angle [deg] and "
       "Ending Angle [deg] further apart or Increment [deg] smaller",
       {{"startAngle", "0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dialog) + ", " + c.field + " \"" + c.typed.toStdString() + "\"");
    Opened o = c.open();
    ASSERT_TRUE(o.dialog);
    QDialog& dialog = *o.dialog;
    Show(dialog);
    auto* field = dialog.findChild<QWidget*>(c.field);
    ASSERT_NE(field, nullptr);
    for (const auto& [name, text] : c.typedBefore) TypeInto(dialog.findChild<QWidget*>(name), text);
    TypeInto(field, c.typed);
    CapturingMessageSink sink;
    ClickOk(dialog);
    const std::string shown = sink.messages().join(" | ").toStdString();
    // Under an address-space limit the room for the oversampled image
    // shrinks with every dialog the test opens: the words are checked, not
    // the most.
    if (underLimit && std::string(c.field) == "oversampleValue")
      EXPECT_EQ(shown.substr(0, shown.find("(allowed:")), c.refusal.substr(0, c.refusal.find("(allowed:")));
    else
      EXPECT_EQ(shown, c.refusal);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(EditOf(field)->text(), c.typed);
    EXPECT_EQ(QApplication::focusWidget(), field)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    // The keyboard stays there: the next keys replace the refused text.
    EXPECT_EQ(EditOf(field)->selectedText(), c.typed);
    dialog.reject();
  }
}

// Every dialog with a centre linked to its tilt and azimuth (the specimen's
// Laue circle, the aperture's and the optic axis's centres): a number typed
// key by key beyond the tilt's range ("1e400", "99999999999") or the
// centre's leaves the linked fields as they were before the typing, and a
// number the field takes is followed.
TEST(FieldRefusals, LinkedCentresAndTiltsFollowOnlyNumbersTheirFieldsTake) {
  const struct {
    std::function<Opened()> open;
    const char* dialog;
    const char* prefix;  // of the four fields' names: H, K, Tilt, Angle
  } cases[] = {
      {Microscope, "microscope", "apertureCenter"},
      {Microscope, "microscope", "opticAxis"},
      {Specimen, "specimen", "laueCircle"},
      {SimulationParameters, "simulation parameters", "laueCircle"},
      {SimulationParameters, "simulation parameters", "apertureCenter"},
      {SimulationParameters, "simulation parameters", "opticAxis"},
  };
  for (const auto& c : cases)
    for (const auto& [typed, linked] : {std::pair{"Tilt", std::array{"H", "K"}}, std::pair{"H", std::array{"Tilt", "Angle"}}})
      for (const char* text : {"1e400", "99999999999"}) {
        SCOPED_TRACE(std::string(c.dialog) + ", " + c.prefix + typed + " \"" + text + "\"");
        Opened o = c.open();
        QDialog& dialog = *o.dialog;
        Show(dialog);
        const auto edit = [&](const char* part) {
          return dialog.findChild<QLineEdit*>(QString::fromLatin1(c.prefix) + QString::fromLatin1(part));
        };
        ASSERT_NE(edit(typed), nullptr);
        // An azimuth of 30 degrees typed and left, so that a tilt moves the centre.
        TypeInto(edit("Angle"), "30");
        Q_EMIT edit("Angle")->editingFinished();
        const QString before = edit(linked[0])->text() + " " + edit(linked[1])->text();
        TypeInto(edit(typed), QString::fromLatin1(text));
        EXPECT_EQ((edit(linked[0])->text() + " " + edit(linked[1])->text()).toStdString(), before.toStdString());
        TypeInto(edit(typed), "2");
        EXPECT_NE((edit(linked[0])->text() + " " + edit(linked[1])->text()).toStdString(), before.toStdString());
        dialog.reject();
      }
}

// Where a dialog takes any number in a field (the microscope's outer
// aperture radius, a focus step towards the end) or
// puts a number beyond the range right without a word (the simulation's
// outer aperture becomes 0.99 of the g-max), a number written too large for
// the field is taken as 99999999999 is, without a message.
TEST(FieldRefusals, ANumberTooLargeForTheFieldIsTakenWhereTheDialogTakesAnyNumber) {
  const struct {
    std::function<Opened()> open;
    const char* dialog;
    const char* field;
  } cases[] = {
      {Microscope, "microscope", "objectiveApertureOuter"},
      {Microscope, "microscope", "focusIncrement"},
      {SimulationParameters, "simulation parameters", "objectiveApertureOuter"},
  };
  for (const auto& c : cases)
    for (const QString typed : {QStringLiteral("99999999999"), QStringLiteral("1e400")}) {
      SCOPED_TRACE(std::string(c.dialog) + ", " + c.field + " \"" + typed.toStdString() + "\"");
      Opened o = c.open();
      QDialog& dialog = *o.dialog;
      Show(dialog);
      TypeInto(dialog.findChild<QWidget*>(c.field), typed);
      CapturingMessageSink sink;
      ClickOk(dialog);
      EXPECT_EQ(sink.messages().join(" | ").toStdString(), "");
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

}  // namespace
