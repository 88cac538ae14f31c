// The tilt-series dialog: what every opening shows, the kind and output
// commands, the arrows and the zone axis on the preview, what accept
// writes (untouched fields keep their stored values), Cancel putting the
// layer back, and whole series run through 'tilt' to each destination
// (the MRC file validated by mrcfile). The dialog's picture goes to
// QUORIN_SCREENSHOT_DIR when it is set.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "simulation/multislice/STEMRecord.h"
#include "core/messaging/FourCharCode.h"
#include "core/progress/RunningCalculations.h"
#include "crystal/TTiltSeriesRecord.h"
#include "image/ImageOwner.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/multislice/TiltSeries.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/setup/SetupDialogHooks.h"
#include "simulation/ui/setup/TCalculateTiltSeriesDialog.h"
#include "simulation/ui/windows/TSTEMTomographyInputDialog.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/simulation/ui/windows/DialogTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

using D = TCalculateTiltSeriesDialog;

// A mono layer of a 4 Å Cu-O cell in an 8 Å box, owned by a simulation
// whose file is in a temporary folder.
class TiltDialog : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureCrystalResources();
    ASSERT_TRUE(dir.isValid());
    crystal.reset(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.25}}));
    auto* specimen = new TSpecimen(crystal.get());
    TVector zone{0, 0, 1, 0};
    specimen->CreateSpecimenUnitCell(zone);
    specimen->mMonoLayer = true;
    specimen->DefineMonoLayer();
    specimen->mGMax = 2.0f;
    sim = std::make_unique<TSimulation>();
    sim->fSpecimen = specimen;
    specimen->mSimulation = sim.get();
    sim->fMicroscope = new TMicroscope;
    sim->fMicroscope->SetVoltage(200.0f);
    sim->fMicroscope->outerAperture = 1.0f;
    sim->SetFilePath(dir.filePath("layer.at"));
    sim->fTiltSeriesRecord = new TTiltSeriesRecord;
    sim->fTiltSeriesRecord->Initialize(sim.get());
    SetImageDisplayHook([this](TImage* image) { shown.push_back(image); });
  }
  void TearDown() override {
    SetImageDisplayHook({});
    for (TImage* image : shown) DeleteImageWithOwner(image);
  }

  TSpecimen& Specimen() { return *sim->fSpecimen; }
  TTiltSeriesRecord& Record() { return *sim->fTiltSeriesRecord; }
  std::vector<TAtom> Atoms() { return {Specimen().mAtoms, Specimen().mAtoms + Specimen().mNumAtoms}; }

  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSimulation> sim;
  std::vector<TImage*> shown;
};

using dialog_test::Child;
using dialog_test::FieldText;

void SetFieldText(QWidget* dialog, const char* name, const QString& text) {
  Child<QLineEdit>(dialog, name)->setText(text);
}
// Typing into a zone field as the user does (the zone reacts to edits only).
void TypeZone(QWidget* dialog, const char* name, const QString& text) {
  QLineEdit* edit = Child<QLineEdit>(dialog, name);
  edit->selectAll();
  QTest::keyClicks(edit, text);
}
void ClickChild(QWidget* dialog, const char* name) { Child<QAbstractButton>(dialog, name)->click(); }

// Answers the STEM form of the tilt series as soon as it is open; `opened`
// says whether it was.
void WhenTheSTEMFormOpens(bool& opened, std::function<void(TSTEMTomographyInputDialog*)> answer) {
  opened = false;
  QTimer::singleShot(0, [&opened, answer] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* stem = qobject_cast<TSTEMTomographyInputDialog*>(w)) {
        opened = true;
        answer(stem);
      }
  });
}

bool ItemEnabled(QComboBox* box, int item) {
  return qobject_cast<QStandardItemModel*>(box->model())->item(item - 1)->isEnabled();
}

// Empty when mrcfile validates the file as three varying float images and
// the further checks on `m` hold; else python's complaint.
std::string CheckThreeTiltStack(const QString& path, const char* more = "") {
  QProcess check;
  check.start("/usr/bin/python3",
              {"-c",
               QString("import sys, mrcfile, numpy\n"
                       "assert mrcfile.validate(sys.argv[1], print_file=sys.stderr)\n"
                       "with mrcfile.open(sys.argv[1]) as m:\n"
                       "    assert m.data.dtype == numpy.float32, m.data.dtype\n"
                       "    assert m.data.shape[0] == 3, m.data.shape\n"
                       "    assert all(numpy.ptp(s) > 0 for s in m.data)\n") +
                   more,
               path});
  if (!check.waitForFinished(60000)) return "python3 did not finish";
  const QByteArray errors = check.readAllStandardError();
  return check.exitCode() == 0 ? std::string() : errors.isEmpty() ? "python3 failed" : errors.toStdString();
}

bool SameAtoms(const std::vector<TAtom>& a, const std::vector<TAtom>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::fabs(a[i].x - b[i].x) > 1e-12 || std::fabs(a[i].y - b[i].y) > 1e-12 || std::fabs(a[i].z - b[i].z) > 1e-12)
      return false;
  return true;
}

TEST_F(TiltDialog, OpensOnImagesOfRealsAndAcceptedUnchangedKeepsStoredValues) {
  TTiltSeriesRecord& r = Record();
  r.calculationKind = kTiltSeriesPhase;
  r.dataType = 3;
  r.incrementAngle = 7.4f;
  r.kValue = 1234.5f;
  r.startFocus = -55.5f;
  r.angleIncrement = 2.5f;
  r.zone = TVector{1, 1, 0, 7};
  r.outputKind = kTiltSeriesImageStack;
  // The application installs the STEM set-up; this opening is without one.
  const STEMTomographyEditor installed = SetSTEMTomographyEditor({});
  for (int opening = 0; opening < 2; ++opening) {
    D dialog(&Specimen(), &r, nullptr);
    EXPECT_TRUE(Child<QRadioButton>(&dialog, "calculateImage")->isChecked());
    EXPECT_EQ(Child<QComboBox>(&dialog, "dataType")->currentText(), "Real 4 Bytes");
    EXPECT_EQ(r.calculationKind, kTiltSeriesImages) << "opening sets the kind";
    EXPECT_EQ(FieldText(&dialog, "incrementAngle"), "7.4");
    EXPECT_EQ(FieldText(&dialog, "angleIncrement"), "2.5");
    EXPECT_EQ(FieldText(&dialog, "zoneU") + FieldText(&dialog, "zoneV") + FieldText(&dialog, "zoneW"), "110");
    EXPECT_EQ(FieldText(&dialog, "xAngle") + FieldText(&dialog, "yAngle"), "00");
    EXPECT_EQ(Child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok)->text(), "Calculate");
    // Without a STEM set-up installed STEM is not offered.
    EXPECT_FALSE(Child<QRadioButton>(&dialog, "calculateSTEMImage")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(&dialog, "setupSTEM")->isEnabled());
    r.calculationKind = kTiltSeriesAmplitude;
    dialog.accept();
  }
  SetSTEMTomographyEditor(installed);
  EXPECT_FLOAT_EQ(r.incrementAngle, 7.4f);
  EXPECT_FLOAT_EQ(r.kValue, 1234.5f);
  EXPECT_FLOAT_EQ(r.startFocus, -55.5f);
  EXPECT_FLOAT_EQ(r.angleIncrement, 2.5f);
  EXPECT_EQ(r.zone.x, 1.0);
  EXPECT_EQ(r.zone.t, 7.0) << "the fourth index is kept";
  EXPECT_EQ(r.calculationKind, kTiltSeriesImages);
  EXPECT_EQ(r.dataType, 7);
  EXPECT_EQ(r.outputKind, kTiltSeriesImageStack);
}

TEST_F(TiltDialog, AcceptWritesEveryFieldAndCutsTheBaseName) {
  TTiltSeriesRecord& r = Record();
  D dialog(&Specimen(), &r, nullptr);
  SetFieldText(&dialog, "angleIncrement", "3.5");
  SetFieldText(&dialog, "startAngle", "-30");
  SetFieldText(&dialog, "endAngle", "45.5");
  SetFieldText(&dialog, "incrementAngle", "2.5");
  SetFieldText(&dialog, "numSlices", "6");
  SetFieldText(&dialog, "startFocus", "-100");
  SetFieldText(&dialog, "incrementFocus", "20");
  SetFieldText(&dialog, "endFocus", "40");
  SetFieldText(&dialog, "zoneU", "2");
  ClickChild(&dialog, "rotateX");
  ClickChild(&dialog, "calculateXWAmplitude");
  ClickChild(&dialog, "outputImages");
  SetFieldText(&dialog, "startingNumber", "12");
  SetFieldText(&dialog, "kValue", "250");
  SetFieldText(&dialog, "bValue", "-3");
  Child<QComboBox>(&dialog, "dataType")->setCurrentIndex(3);
  Child<QCheckBox>(&dialog, "subDivide")->setChecked(true);
  Child<QGroupBox>(&dialog, "focusSeries")->setChecked(true);
  SetFieldText(&dialog, "baseName", QString(300, 'x'));
  dialog.accept();
  EXPECT_FLOAT_EQ(r.angleIncrement, 3.5f);
  EXPECT_FLOAT_EQ(r.startAngle, -30.0f);
  EXPECT_FLOAT_EQ(r.endAngle, 45.5f);
  EXPECT_FLOAT_EQ(r.incrementAngle, 2.5f);
  EXPECT_EQ(r.numSlices, 6);
  EXPECT_FLOAT_EQ(r.startFocus, -100.0f);
  EXPECT_FLOAT_EQ(r.incrementFocus, 20.0f);
  EXPECT_FLOAT_EQ(r.endFocus, 40.0f);
  EXPECT_EQ(r.zone.x, 2.0);
  EXPECT_TRUE(r.rotateAboutX);
  EXPECT_EQ(r.calculationKind, kTiltSeriesAmplitude);
  EXPECT_EQ(r.outputKind, kTiltSeriesRawFiles);
  EXPECT_EQ(r.startingNumber, 12);
  EXPECT_FLOAT_EQ(r.kValue, 250.0f);
  EXPECT_FLOAT_EQ(r.bValue, -3.0f);
  EXPECT_EQ(r.dataType, 4);
  EXPECT_TRUE(r.subDivide);
  EXPECT_TRUE(r.focusSeries);
  EXPECT_EQ(std::strlen(r.baseName), 255u);
}

// OK refuses a field that holds no number (no whole number for counts) by
// its label and writes nothing; the focus fields count only while the focus
// series is on.
TEST_F(TiltDialog, TextThatIsNoNumberIsRefusedByItsLabel) {
  const struct {
    const char* field;
    const char* text;
    bool focusSeries;
    const char* message;  // empty: accepted
  } cases[] = {
      {"endAngle", "45x", false, "Ending Angle [deg] needs a number: \"45x\" is not one."},
      {"numSlices", "6.5", false, "Number of slices needs a whole number: \"6.5\" is not one."},
      {"zoneV", "", false, "Zone Axis at 0,0) tilt needs a number: the field is empty."},
      {"endFocus", "abc", true, "Ending Focus needs a number: \"abc\" is not one."},
      {"endFocus", "abc", false, ""},
      // The step is a size: the series runs from the start to the end.
      {"incrementAngle", "0", false, "Increment [deg] is out of range: \"0\" (allowed: above 0 to 360)"},
      {"incrementAngle", "-10", false, "Increment [deg] is out of range: \"-10\" (allowed: above 0 to 360)"},
      {"incrementAngle", "99999999999", false,
       "Increment [deg] is out of range: \"99999999999\" (allowed: above 0 to 360)"},
      {"startAngle", "99999999999", false,
       "Starting Angle [deg] is out of range: \"99999999999\" (allowed: -360 to 360)"},
      {"endAngle", "1e400", false, "Ending Angle [deg] is out of range: \"1e400\" (allowed: -360 to 360)"},
      {"zoneU", "99999999999", false, "Zone Axis at 0,0) tilt is out of range: \"99999999999\" (allowed: -100 to 100)"},
      {"zoneW", "nan", false, "Zone Axis at 0,0) tilt needs a number: \"nan\" is not one."},
      {"numSlices", "0", false, "Number of slices is out of range: \"0\" (allowed: 1 to 5000)"},
      // The arrows' step is a size too; the readouts of their turns hold numbers.
      {"angleIncrement", "0", false, "Increment [deg.] is out of range: \"0\" (allowed: above 0 to 360)"},
      {"angleIncrement", "-7", false, "Increment [deg.] is out of range: \"-7\" (allowed: above 0 to 360)"},
      {"xAngle", "abc", false, "X needs a number: \"abc\" is not one."},
      {"xAngle", "", false, "X needs a number: the field is empty."},
      {"yAngle", "NaN", false, "Y needs a number: \"NaN\" is not one."},
      {"xAngle", "-35", false, ""},
      // The count of tilts is planned before the run, from the fields as typed.
      {"endAngle", "-30", false,
       "The tilt range from -30 to -30 degrees is less than half a step of 10 degrees: make Starting Angle [deg] and "
       "Ending Angle [deg] further apart or Increment [deg] smaller"},
      {"incrementAngle", "0.001", false,
       "The tilt range from -30 to 180 degrees in steps of 0.001 degrees makes more than 7200 tilts (allowed: 1 to "
       "7200): make Starting Angle [deg] and Ending Angle [deg] closer or Increment [deg] larger"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " '" + c.text + "'");
    TTiltSeriesRecord& r = Record();
    const TTiltSeriesRecord before = r;
    D dialog(&Specimen(), &r, nullptr);
    dialog.show();
    Child<QGroupBox>(&dialog, "focusSeries")->setChecked(c.focusSeries);
    SetFieldText(&dialog, "startAngle", "-30");
    SetFieldText(&dialog, c.field, c.text);
    CapturingMessageSink sink;
    dialog.accept();
    EXPECT_EQ(sink.messages().join(" | ").toStdString(), std::string(c.message));
    if (!*c.message) {
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_FLOAT_EQ(r.startAngle, -30.0f);
      continue;
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(FieldText(&dialog, c.field), QString::fromUtf8(c.text));
    EXPECT_EQ(r.startAngle, before.startAngle);
    EXPECT_EQ(r.numSlices, before.numSlices);
    EXPECT_EQ(r.zone.y, before.zone.y);
    EXPECT_EQ(r.endFocus, before.endFocus);
    dialog.reject();
  }
}

// The step the series ran with comes back with the digits it has, and OK
// takes it again as it is.
TEST_F(TiltDialog, AFineIncrementReopensAsItRan) {
  TTiltSeriesRecord& r = Record();
  r.startAngle = 0.0f, r.endAngle = 10.0f;
  {
    D dialog(&Specimen(), &r, nullptr);
    SetFieldText(&dialog, "incrementAngle", "0.05");
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
  }
  EXPECT_FLOAT_EQ(r.incrementAngle, 0.05f);
  D again(&Specimen(), &r, nullptr);
  again.show();
  EXPECT_EQ(FieldText(&again, "incrementAngle"), "0.05");
  CapturingMessageSink sink;
  again.accept();
  EXPECT_EQ(again.result(), QDialog::Accepted) << sink.messages().join('|').toStdString();
  EXPECT_FLOAT_EQ(r.incrementAngle, 0.05f);
  EXPECT_EQ(TiltSeriesCount(r.startAngle, r.endAngle, r.incrementAngle), 200);
}

// Kind clicked, then output: the data types offered, the intensity mapping
// and which groups can be edited.
TEST_F(TiltDialog, KindAndOutputCommands) {
  struct Case {
    const char* kind;
    const char* output;
    std::vector<int> offered;  // data-type items enabled, of 1..10
    int selected;
    bool dataTypeEnabled;
    const char* k;
    bool kEnabled, optionsEnabled, openEnabled, focusEnabled;
  };
  const Case cases[] = {
      {"calculatePotential", "outputMRCFile", {1, 3, 7, 8}, 7, true, "1", false, false, true, false},
      {"calculateImage", "outputMRCFile", {1, 3, 7, 8}, 7, true, "5000", true, false, true, true},
      {"calculateXWAmplitude", "outputImages", {1, 2, 3, 4, 5, 6, 7, 8}, 7, true, "5000", true, true, false, false},
      {"calculateImage", "outputImageStack", {1, 2, 3, 4, 5, 6, 7, 8}, 7, false, "5000", true, false, false, true},
      {"calculateExitWave", "outputImages", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 9, false, "1", false, true, false, false},
      {"calculateXWPhase", "outputMRCFile", {1, 2, 3, 4, 5, 6, 7, 8}, 7, false, "1", false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.output);
    Record().kValue = 77.0f;
    D dialog(&Specimen(), &Record(), nullptr);
    EXPECT_EQ(FieldText(&dialog, "kValue"), "77") << "no command runs at opening";
    ClickChild(&dialog, c.kind);
    ClickChild(&dialog, c.output);
    auto* box = Child<QComboBox>(&dialog, "dataType");
    std::vector<int> offered;
    for (int n = 1; n <= 10; ++n)
      if (ItemEnabled(box, n)) offered.push_back(n);
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(box->currentIndex() + 1, c.selected);
    EXPECT_EQ(box->isEnabled(), c.dataTypeEnabled);
    EXPECT_EQ(FieldText(&dialog, "kValue"), c.k);
    EXPECT_EQ(FieldText(&dialog, "bValue"), "0");
    EXPECT_EQ(Child<QLineEdit>(&dialog, "kValue")->isEnabled(), c.kEnabled);
    EXPECT_EQ(Child<QGroupBox>(&dialog, "options")->isEnabled(), c.optionsEnabled);
    EXPECT_EQ(Child<QCheckBox>(&dialog, "openImageStack")->isEnabled(), c.openEnabled);
    EXPECT_EQ(Child<QGroupBox>(&dialog, "focusSeries")->isEnabled(), c.focusEnabled);
    if (std::strcmp(c.output, "outputMRCFile") == 0) EXPECT_TRUE(Child<QCheckBox>(&dialog, "openImageStack")->isChecked());
  }
}

TEST_F(TiltDialog, STEMImageWaitsForAnAcceptedSetupWhichReturnsItsSlicing) {
  bool accepting = false;
  int calls = 0;
  const STEMTomographyEditor previous = SetSTEMTomographyEditor([&](STEMRecord& stem, QWidget* parent) {
    ++calls;
    EXPECT_NE(parent, nullptr);
    stem.mNumSlices = 3;
    stem.mSubslicePotential = true;
    return accepting;
  });
  ASSERT_EQ(sim->fSTEMRecord, nullptr);
  D dialog(&Specimen(), &Record(), nullptr);
  QPushButton* calculate = Child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok);
  ASSERT_TRUE(Child<QRadioButton>(&dialog, "calculateSTEMImage")->isEnabled());
  ClickChild(&dialog, "calculateSTEMImage");
  EXPECT_FALSE(calculate->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(&dialog, "setupSTEM")->isEnabled());
  EXPECT_EQ(Child<QComboBox>(&dialog, "dataType")->currentText(), "Real 4 Bytes");
  // A cancelled set-up changes nothing here, but the record now exists.
  ClickChild(&dialog, "setupSTEM");
  EXPECT_EQ(calls, 1);
  ASSERT_NE(sim->fSTEMRecord, nullptr);
  EXPECT_FALSE(calculate->isEnabled());
  EXPECT_NE(FieldText(&dialog, "numSlices"), "3");
  accepting = true;
  ClickChild(&dialog, "setupSTEM");
  EXPECT_EQ(FieldText(&dialog, "numSlices"), "3");
  EXPECT_TRUE(Child<QCheckBox>(&dialog, "subDivide")->isChecked());
  EXPECT_TRUE(calculate->isEnabled());
  dialog.accept();
  EXPECT_EQ(Record().numSlices, 3);
  EXPECT_TRUE(Record().subDivide);
  SetSTEMTomographyEditor(previous);
}

TEST_F(TiltDialog, STEMSetupOpensTheTiltSeriesFormAndReturnsItsSlicing) {
  const STEMTomographyEditor previous = SetSTEMTomographyEditor({});
  InstallSTEMTomographyInputDialog();
  D dialog(&Specimen(), &Record(), nullptr);
  QPushButton* calculate = Child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok);
  ClickChild(&dialog, "calculateSTEMImage");
  bool opened = false;
  WhenTheSTEMFormOpens(opened, [](TSTEMTomographyInputDialog* stem) {
    Child<QLineEdit>(stem, "numSlices")->setText("3");
    if (!Child<QCheckBox>(stem, "subslicePotential")->isChecked()) ClickChild(stem, "subslicePotential");
    stem->accept();
  });
  ClickChild(&dialog, "setupSTEM");
  EXPECT_TRUE(opened);
  ASSERT_NE(sim->fSTEMRecord, nullptr);
  EXPECT_EQ(sim->fSTEMRecord->mNumSlices, 3);
  EXPECT_EQ(FieldText(&dialog, "numSlices"), "3");
  EXPECT_TRUE(Child<QCheckBox>(&dialog, "subDivide")->isChecked());
  EXPECT_TRUE(calculate->isEnabled());
  SetSTEMTomographyEditor(previous);
}

// STEM Setup opens the STEM form, which sets up a run: during another work
// (a calculation, clicked from one of its event passes) it is refused by the
// running work's name and opens nothing.
TEST_F(TiltDialog, STEMSetupWaitsForTheWorkUnderWay) {
  const STEMTomographyEditor previous = SetSTEMTomographyEditor({});
  InstallSTEMTomographyInputDialog();
  D dialog(&Specimen(), &Record(), nullptr);
  ClickChild(&dialog, "calculateSTEMImage");
  bool opened = false;
  WhenTheSTEMFormOpens(opened, [](TSTEMTomographyInputDialog* stem) { stem->reject(); });
  const CapturingMessageSink sink;
  {
    int document = 0;
    const CalculationScope run(&document, QStringLiteral("the calculation of \"Si\""));
    const EventPassScope pass;
    ClickChild(&dialog, "setupSTEM");
  }
  QCoreApplication::processEvents();
  EXPECT_FALSE(opened);
  EXPECT_TRUE(sink.log().contains("\"STEM Setup\" waits: the calculation of \"Si\" is running")) << sink.log().toStdString();
  SetSTEMTomographyEditor(previous);
}

TEST_F(TiltDialog, ArrowsTurnTheLayerAndAZoneEditUndoesThem) {
  const std::vector<TAtom> opening = Atoms();
  D dialog(&Specimen(), &Record(), nullptr);
  dialog.show();
  SetFieldText(&dialog, "angleIncrement", "0");
  for (const char* arrow : {"right", "left", "up", "down"}) ClickChild(&dialog, arrow);
  EXPECT_TRUE(SameAtoms(Atoms(), opening));
  EXPECT_EQ(FieldText(&dialog, "xAngle") + FieldText(&dialog, "yAngle"), "00");

  SetFieldText(&dialog, "angleIncrement", "10");
  ClickChild(&dialog, "right");
  ClickChild(&dialog, "up");
  EXPECT_EQ(FieldText(&dialog, "yAngle"), "10");
  EXPECT_EQ(FieldText(&dialog, "xAngle"), "-10");
  EXPECT_FALSE(SameAtoms(Atoms(), opening));
  const std::vector<TAtom> turned = Atoms();
  const QImage picture = dialog.grab().toImage();
  if (const char* folder = std::getenv("QUORIN_SCREENSHOT_DIR")) picture.save(QString("%1/tilt_series_dialog.png").arg(folder));

  // Three zeros are ignored: nothing is rebuilt.
  TypeZone(&dialog, "zoneW", "0");
  EXPECT_EQ(FieldText(&dialog, "yAngle"), "10");
  EXPECT_TRUE(SameAtoms(Atoms(), turned));

  TypeZone(&dialog, "zoneW", "1");
  EXPECT_EQ(FieldText(&dialog, "xAngle") + FieldText(&dialog, "yAngle"), "00");
  EXPECT_TRUE(SameAtoms(Atoms(), opening));
  TypeZone(&dialog, "zoneU", "1");
  EXPECT_TRUE(SameAtoms(Atoms(), opening));

}

TEST_F(TiltDialog, CancelAfterArrowTurnsPutsLayerAndViewBack) {
  InstallSimulationSetupDialogs();
  const std::vector<TAtom> opening = Atoms();
  const TObjectSurface* surface = Specimen().GetDrawingArea();
  const float scale = Specimen().mScale;
  std::vector<float> screen;
  for (int i = 0; i < Specimen().mNumScreenAtoms; ++i) screen.push_back(Specimen().mScreenAtoms[i].screenX);
  bool turned = false;
  WhenDialogShows([&](QDialog* shown) {
    SetFieldText(shown, "angleIncrement", "15");
    ClickChild(shown, "down");
    ClickChild(shown, "left");
    turned = !SameAtoms(Atoms(), opening);
    shown->reject();
  });
  bool handled = false;
  sim->DoCommand(FourCharCode("tilt"), &handled);
  EXPECT_TRUE(handled);
  EXPECT_TRUE(turned);
  EXPECT_TRUE(SameAtoms(Atoms(), opening));
  EXPECT_EQ(Specimen().GetDrawingArea(), surface);
  EXPECT_FLOAT_EQ(Specimen().mScale, scale);
  ASSERT_EQ(Specimen().mNumScreenAtoms, int(screen.size()));
  for (int i = 0; i < Specimen().mNumScreenAtoms; ++i) EXPECT_FLOAT_EQ(Specimen().mScreenAtoms[i].screenX, screen[size_t(i)]);
  EXPECT_TRUE(shown.empty());
}

// Tilts 0, 10 and 20 degrees through 'tilt' to each destination.
TEST_F(TiltDialog, SeriesRunThroughTheTiltCommand) {
  InstallSimulationSetupDialogs();
  const bool python = [] {
    QProcess probe;
    probe.start("/usr/bin/python3", {"-c", "import mrcfile"});
    return probe.waitForFinished(20000) && probe.exitCode() == 0;
  }();
  for (const char* output : {"outputMRCFile", "outputImageStack", "outputImages"}) {
    SCOPED_TRACE(output);
    for (TImage* image : shown) DeleteImageWithOwner(image);
    shown.clear();
    const std::vector<TAtom> opening = Atoms();
    WhenDialogShows([&](QDialog* dialog) {
      SetFieldText(dialog, "startAngle", "0");
      SetFieldText(dialog, "endAngle", "30");  // the end angle itself is not computed
      SetFieldText(dialog, "incrementAngle", "10");
      ClickChild(dialog, output);
      SetFieldText(dialog, "startingNumber", "5");
      Child<QCheckBox>(dialog, "openImageStack")->setChecked(false);
      SetFieldText(dialog, "angleIncrement", "5");
      ClickChild(dialog, "right");  // the series starts from the turned layer
      dialog->accept();
    });
    bool handled = false;
    sim->DoCommand(FourCharCode("tilt"), &handled);
    EXPECT_TRUE(SameAtoms(Atoms(), opening)) << "the layer is put back after the run";
    const QString base = dir.filePath(QString::fromLatin1(Record().baseName));
    EXPECT_TRUE(QString::fromLatin1(Record().baseName).startsWith("layer"));
    if (std::strcmp(output, "outputMRCFile") == 0) {
      const QString path = base + ".mrc";
      ASSERT_TRUE(QFile::exists(path));
      EXPECT_TRUE(shown.empty());
      if (!python) continue;
      EXPECT_EQ(CheckThreeTiltStack(path), "");
    } else if (std::strcmp(output, "outputImageStack") == 0) {
      ASSERT_EQ(shown.size(), 1u);
      TImageStack* stack = shown[0]->mImageStack;
      ASSERT_NE(stack, nullptr);
      EXPECT_EQ(stack->NumberOfImages(), 3);
      EXPECT_EQ(stack->mName, "Calculated Images");
      // The image shown names the window: the stack's kind, not "untitled".
      EXPECT_EQ(shown[0]->GetName(), "Calculated Images");
    } else {
      const qint64 size = qint64(sim->fNx) * sim->fNy * 4;
      for (int n : {5, 6, 7}) {
        QFile file(base + QString::number(n) + ".raw");
        EXPECT_TRUE(file.exists()) << file.fileName().toStdString();
        EXPECT_EQ(file.size(), size);
      }
      EXPECT_FALSE(QFile::exists(base + "4.raw"));
      EXPECT_FALSE(QFile::exists(base + "8.raw"));
    }
  }
}

// Three STEM tilts set up through "STEM Setup" and run through 'tilt'.
TEST_F(TiltDialog, STEMSeriesRunThroughTheTiltCommandWritesAnMRCStack) {
  InstallSimulationSetupDialogs();
  const STEMTomographyEditor previous = SetSTEMTomographyEditor({});
  InstallSTEMTomographyInputDialog();
  const std::vector<TAtom> opening = Atoms();
  WhenDialogShows([&](QDialog* dialog) {
    SetFieldText(dialog, "startAngle", "0");
    SetFieldText(dialog, "endAngle", "30");
    SetFieldText(dialog, "incrementAngle", "10");
    ClickChild(dialog, "calculateSTEMImage");
    ClickChild(dialog, "outputMRCFile");
    Child<QCheckBox>(dialog, "openImageStack")->setChecked(false);
    QTimer::singleShot(0, [] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* stem = qobject_cast<TSTEMTomographyInputDialog*>(w)) {
          Child<QSpinBox>(stem, "samplingPoints")->setValue(64);
          auto* increment = Child<QLineEdit>(stem, "scanIncrement");
          increment->setText("8");
          Q_EMIT increment->textEdited("8");
          stem->accept();
        }
    });
    ClickChild(dialog, "setupSTEM");
    dialog->accept();
  });
  bool handled = false;
  sim->DoCommand(FourCharCode("tilt"), &handled);
  SetSTEMTomographyEditor(previous);
  EXPECT_TRUE(handled);
  EXPECT_TRUE(SameAtoms(Atoms(), opening));
  const QString path = dir.filePath(QString::fromLatin1(Record().baseName)) + ".mrc";
  ASSERT_TRUE(QFile::exists(path));
  const std::string errors = CheckThreeTiltStack(path, "    assert not numpy.allclose(m.data[0], m.data[2])\n");
  if (errors.find("No module named") != std::string::npos) GTEST_SKIP() << "python3-mrcfile is not installed";
  EXPECT_EQ(errors, "");
}

}  // namespace
