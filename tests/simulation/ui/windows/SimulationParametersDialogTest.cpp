// The simulation parameters dialog: what it shows on opening, the live
// rules while the user types, the refusals and stores of OK with their
// calculation-state effects, Cancel, and a round trip of every field.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <cmath>
#include <memory>

#include "crystal/CrystalUi.h"
#include "crystal/TCrystal.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TUserMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/dialogs/TSimulationParametersDialog.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/ClippedTexts.h"

namespace {

struct Cell {
  const char* group = "225";
  double a = 4.0, b = 4.0, c = 4.0, alpha = 90.0, beta = 90.0, gamma = 90.0;
  const char* zone = "1 1 0";
  int slices = 4;
  double voltage = 300.0;
  double gMax = 2.0;
};

// A structure text file of one copper atom in the cell, read into a
// document.
std::unique_ptr<TQuorixDataObject> MakeDocument(const QTemporaryDir& folder, const Cell& cell) {
  const QString path = folder.filePath("cell.at");
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QTextStream out(&file);
  out << "Test cell\n" << cell.group << "\n";
  out << QString::asprintf("%f %f %f %f %f %f\n", cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma);
  out << QString::asprintf("%f 0\n", cell.gMax) << cell.zone << "\n";
  out << "1 " << cell.slices << " 0 0 0\n1 1\n1 Cu 0.000000 0.000000 0.000000 0.500000 1.000000\n";
  out << "CM300 0.6000 20.00 0.1500\n" << QString::asprintf("%f\n", cell.voltage);
  out << "0.000000 0.000000\n5.656854,22.627417,5.656854\nno\n-600.000000,-600.000000,0.000000\n1.500000\n";
  out << " 0.000000 0.000000 0.000000 0.000000\nx,y,z\n1\n";
  file.close();
  return std::make_unique<TQuorixDataObject>(path);
}

QLineEdit* FindField(QWidget* dialog, const char* name) { return dialog->findChild<QLineEdit*>(name); }
QString ShownTextOrMissing(QWidget* dialog, const char* name) {
  if (auto* field = FindField(dialog, name)) return field->text();
  if (auto* label = dialog->findChild<QLabel*>(name)) return label->text();
  return QStringLiteral("<missing %1>").arg(name);
}

// Types the text into the field as a user would: the old text selected
// and replaced key by key.
void TypeAsUser(QWidget* dialog, const char* name, const QString& text) {
  QLineEdit* field = FindField(dialog, name);
  ASSERT_NE(field, nullptr) << name;
  field->setFocus();
  field->selectAll();
  if (text.isEmpty()) {
    QTest::keyClick(field, Qt::Key_Delete);
    return;
  }
  QTest::keyClicks(field, text);
}

void ClickButton(QWidget* dialog, const char* name) {
  auto* button = dialog->findChild<QAbstractButton*>(name);
  ASSERT_NE(button, nullptr) << name;
  button->click();
}

// What OK may change, to compare before and after a refusal.
struct Records {
  double cell[6];
  int16_t group;
  bool second, hexagonal, latticeChanged;
  float gMax;
  int slices;
  bool subDivide, planeNormal, store;
  double zone[4], zone3[3], thickness[3], tilt[4];
  float lens[22];
  double centres[8];
  QString name;
  int16_t state;
  bool needsUpdate, modified;
  int16_t strong;

  static Records Of(const TQuorixDataObject& d) {
    const TCrystal& c = *d.mCrystal;
    const TSpecimen& s = *d.mSpecimen;
    const TMicroscope& m = *d.mMicroscope;
    return Records{{c.mA, c.mB, c.mC, c.mAlpha, c.mBeta, c.mGamma},
                   c.mSpaceGroup,
                   c.mSecondSetting,
                   c.mHexagonal,
                   c.mLatticeChanged,
                   s.mGMax,
                   s.mNumSlices,
                   s.mFull3DUnitCell,
                   s.mReciprocalZone,
                   s.mStoreAmplitudes,
                   {s.mZoneAxis4.x, s.mZoneAxis4.y, s.mZoneAxis4.z, s.mZoneAxis4.t},
                   {s.mZoneAxis.x, s.mZoneAxis.y, s.mZoneAxis.z},
                   {s.mThickness.x, s.mThickness.y, s.mThickness.z},
                   {s.mCrystalTilt.x, s.mCrystalTilt.y, s.mCrystalTilt.z, s.mCrystalTilt.t},
                   {m.voltage, m.wavelength, m.cs, m.cs5, m.delta, m.divergence, m.innerAperture, m.outerAperture,
                    m.vibrationX, m.vibrationY, m.vibrationAngle, m.astig2, m.astig2Angle, m.astig3, m.astig3Angle,
                    m.coma, m.comaAngle, m.minIntensityExponent, m.focus, m.focusEnd, m.focusStep, m.apertureH},
                   {m.apertureCentreH, m.apertureCentreK, m.apertureTilt, m.apertureAzimuth, m.opticAxisCentreH,
                    m.opticAxisCentreK, m.beamTilt, m.beamTiltAzimuth},
                   m.name,
                   d.mCalculationState,
                   d.mNeedsUpdate,
                   d.mModified,
                   d.mStrongCentralBeam};
  }
  bool operator==(const Records& o) const {
    auto same = [](const auto& x, const auto& y) { return std::equal(std::begin(x), std::end(x), std::begin(y)); };
    return same(cell, o.cell) && group == o.group && second == o.second && hexagonal == o.hexagonal &&
           latticeChanged == o.latticeChanged && gMax == o.gMax && slices == o.slices && subDivide == o.subDivide &&
           planeNormal == o.planeNormal && store == o.store && same(zone, o.zone) && same(zone3, o.zone3) &&
           same(thickness, o.thickness) && same(tilt, o.tilt) && same(lens, o.lens) && same(centres, o.centres) &&
           name == o.name && state == o.state && needsUpdate == o.needsUpdate && modified == o.modified &&
           strong == o.strong;
  }
};

// A crystal UI that answers the space-group choosers from the test.
class ChooserFactory final : public CrystalUiFactory {
public:
  ChooserFactory() : mPrevious(GetCrystalUiFactory()) { SetCrystalUiFactory(this); }
  ~ChooserFactory() override { SetCrystalUiFactory(mPrevious); }
  CrystalDialog* MakeBondsDialog(TCrystalObject*, TObjectWindow*) override { return nullptr; }
  CrystalDialog* MakeSiteBrowser(TCrystalObject*, TObjectWindow*) override { return nullptr; }
  TObject* MakeReciprocalLattice(TCrystal*) override { return nullptr; }
  void DisplayCrystal(TCrystal*) override {}
  void UpdateAtomStyles(TAtom*, int) override {}
  bool HasSpaceGroupChoosers() const override { return true; }
  bool ChooseSpaceGroup(int system, const QPoint&, QWidget*, int* number, bool* second) override {
    systems << system;
    if (answer <= 0) return false;
    *number = answer;
    if (system != 0 && system != 4) *second = answerSetting;
    return true;
  }
  int answer = 0;
  bool answerSetting = false;
  QList<int> systems;

private:
  CrystalUiFactory* mPrevious;
};

class SimulationParametersDialogTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(folder.isValid()); }
  TSimulationParametersDialog* Open(const Cell& cell = Cell{}) {
    document = MakeDocument(folder, cell);
    dialog = std::make_unique<TSimulationParametersDialog>(document.get(), nullptr);
    return dialog.get();
  }
  TSimulationParametersDialog* Reopen() {
    dialog = std::make_unique<TSimulationParametersDialog>(document.get(), nullptr);
    return dialog.get();
  }

  QTemporaryDir folder;
  std::unique_ptr<TQuorixDataObject> document;
  std::unique_ptr<TSimulationParametersDialog> dialog;
};

// ---- opening and item numbers ----

TEST_F(SimulationParametersDialogTest, OpensWithTheRecordsByItemNumber) {
  TSimulationParametersDialog* d = Open();
  char text[256];
  const struct {
    int item;
    const char* expected;
  } items[] = {{3, "4.0000"}, {4, "4.0000"}, {8, "90.00"},  {9, "2.00"},  {17, "4"},    {20, "300"},
               {21, "0.60000"}, {24, "1"},   {25, "1"},     {26, "0"},     {28, "1"},    {31, "5.66"},
               {33, "5.66"},  {32, "22.63"}, {35, "-600"},  {34, "1.500"}, {60, "8.0"},  {71, "5.66"},
               {99, ""}};
  for (const auto& c : items) {
    d->GetDialogItemText(c.item, text);
    EXPECT_STREQ(text, c.expected) << "item " << c.item;
  }
  d->GetDialogItemText(12, text);
  EXPECT_EQ(QString(text), QString::number(document->mCrystal->mNumSymops));
  // Check boxes and radio buttons by number; radio buttons keep their state
  // under Enable/DisableControl.
  EXPECT_EQ(d->GetControlValue(89), 1);
  EXPECT_EQ(d->GetControlValue(90), 0);
  d->SetControlValue(85, 1);
  EXPECT_TRUE(d->findChild<QCheckBox*>("calculateImage")->isChecked());
  d->DisableControl(89);
  EXPECT_TRUE(d->findChild<QRadioButton*>("viewDirectionUVW")->isEnabled());
  d->DisableControl(3);
  EXPECT_FALSE(FindField(d, "aAxis")->isEnabled());
  EXPECT_EQ(d->findChild<QComboBox*>("spacegroupChooser")->currentIndex(), 5);
  EXPECT_EQ(d->findChild<QLineEdit*>("spacegroupNumber")->text(), "225");
  EXPECT_GE(d->minimumWidth(), 700);
  EXPECT_LE(d->maximumHeight(), 780);
}

// ---- live rules ----

TEST_F(SimulationParametersDialogTest, CellFieldsFollowTheSpaceGroup) {
  const struct {
    int group;
    bool second;
    bool alpha, beta, gamma, b, c;
  } cases[] = {{225, false, false, false, false, false, false}, {160, true, true, false, false, false, false},
               {146, true, false, false, false, false, false},  {194, false, false, false, false, false, true},
               {62, false, false, false, false, true, true},    {2, false, true, true, true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    Open();
    document->mCrystal->mSpaceGroup = int16_t(c.group);
    document->mCrystal->mSecondSetting = c.second;
    TSimulationParametersDialog* d = Reopen();
    EXPECT_EQ(FindField(d, "alpha")->isEnabled(), c.alpha);
    EXPECT_EQ(FindField(d, "beta")->isEnabled(), c.beta);
    EXPECT_EQ(FindField(d, "gamma")->isEnabled(), c.gamma);
    EXPECT_EQ(FindField(d, "bAxis")->isEnabled(), c.b);
    EXPECT_EQ(FindField(d, "cAxis")->isEnabled(), c.c);
  }
  // A cubic a typed goes to b and c at once.
  TSimulationParametersDialog* d = Open();
  TypeAsUser(d, "aAxis", "4.1");
  EXPECT_EQ(ShownTextOrMissing(d, "bAxis"), "4.1");
  EXPECT_EQ(ShownTextOrMissing(d, "cAxis"), "4.1");
}

TEST_F(SimulationParametersDialogTest, SpaceGroupChoiceSetsConstraintsAndCancelPutsThemBack) {
  ChooserFactory choosers;
  TSimulationParametersDialog* d = Open();
  TCrystal& crystal = *document->mCrystal;
  const Records before = Records::Of(*document);
  auto* chooser = d->findChild<QComboBox*>("spacegroupChooser");

  // A cancelled chooser changes nothing and shows the crystal's system again.
  choosers.answer = 0;
  chooser->setCurrentIndex(4);
  d->setSpacegroup(4);
  EXPECT_EQ(chooser->currentIndex(), 5);
  EXPECT_TRUE(Records::Of(*document) == before);

  choosers.answer = 194;
  d->setSpacegroup(4);
  EXPECT_EQ(choosers.systems.last(), 4);
  EXPECT_EQ(crystal.mSpaceGroup, 194);
  EXPECT_TRUE(crystal.mHexagonal);
  EXPECT_TRUE(crystal.mLatticeChanged);
  EXPECT_EQ(ShownTextOrMissing(d, "gamma"), "120.00");
  EXPECT_NEAR(crystal.mGamma, 2.0 * M_PI / 3.0, 1e-12);
  EXPECT_EQ(ShownTextOrMissing(d, "bAxis"), "4.0000");
  EXPECT_FALSE(FindField(d, "bAxis")->isEnabled());
  EXPECT_TRUE(FindField(d, "cAxis")->isEnabled());
  EXPECT_EQ(ShownTextOrMissing(d, "spacegroupNumber"), "194");
  EXPECT_EQ(ShownTextOrMissing(d, "numSymmops"), QString::number(crystal.mNumSymops));

  // Cancel takes the choice back: group, setting, cell, flags.
  d->reject();
  EXPECT_TRUE(Records::Of(*document) == before);
  EXPECT_EQ(crystal.mNumSymops, 192);

  // Trigonal in rhombohedral axes: beta and gamma follow alpha.
  TSimulationParametersDialog* again = Reopen();
  choosers.answer = 160;
  choosers.answerSetting = true;
  FindField(again, "alpha")->setText("80.00");
  again->setSpacegroup(3);
  EXPECT_TRUE(crystal.mSecondSetting);
  EXPECT_FALSE(crystal.mHexagonal);
  EXPECT_EQ(ShownTextOrMissing(again, "beta"), "80.00");
  EXPECT_EQ(ShownTextOrMissing(again, "gamma"), "80.00");
  EXPECT_TRUE(FindField(again, "gamma")->isEnabled());
  EXPECT_FALSE(FindField(again, "cAxis")->isEnabled());
  again->reject();
}

TEST_F(SimulationParametersDialogTest, HexagonalZoneNotations) {
  Cell hexagonal;
  hexagonal.group = "194-h";
  hexagonal.c = 6.5;
  hexagonal.gamma = 120.0;
  hexagonal.zone = "0 0 1 0";
  TSimulationParametersDialog* d = Open(hexagonal);
  ASSERT_TRUE(document->mCrystal->mHexagonal);
  TypeAsUser(d, "zone4U", "1");
  TypeAsUser(d, "zone4V", "0");
  TypeAsUser(d, "zone4W", "0");
  EXPECT_EQ(ShownTextOrMissing(d, "zone4T"), "-1");
  EXPECT_EQ(
      QStringList({ShownTextOrMissing(d, "zone3U"), ShownTextOrMissing(d, "zone3V"), ShownTextOrMissing(d, "zone3W")})
          .join(' '),
      "2 1 0");
  TypeAsUser(d, "zone3U", "1");
  TypeAsUser(d, "zone3V", "0");
  TypeAsUser(d, "zone3W", "0");
  EXPECT_EQ(QStringList({ShownTextOrMissing(d, "zone4U"), ShownTextOrMissing(d, "zone4V"),
                         ShownTextOrMissing(d, "zone4T"), ShownTextOrMissing(d, "zone4W")})
                .join(' '),
            "2 -1 -1 0");
}

TEST_F(SimulationParametersDialogTest, RepeatDistanceSlicesAndThicknessPreview) {
  TSimulationParametersDialog* d = Open();
  EXPECT_EQ(ShownTextOrMissing(d, "repeatDistance"), "5.66");
  ClickButton(d, "viewDirectionHKL");
  EXPECT_EQ(ShownTextOrMissing(d, "repeatDistance"), "2.83");
  ClickButton(d, "viewDirectionUVW");
  EXPECT_EQ(ShownTextOrMissing(d, "repeatDistance"), "5.66");

  // "1.5" with v = w = 0 is no whole zone: nothing is proposed.
  TypeAsUser(d, "zone4V", "0");
  const QString slices = ShownTextOrMissing(d, "numSlices"), repeat = ShownTextOrMissing(d, "repeatDistance");
  TypeAsUser(d, "zone4U", "1.5");
  EXPECT_EQ(ShownTextOrMissing(d, "numSlices"), slices);
  EXPECT_EQ(ShownTextOrMissing(d, "repeatDistance"), repeat);
  TypeAsUser(d, "zone4U", "1");
  TypeAsUser(d, "zone4V", "1");

  // 300 kV, g-max 2 and 5.66 A: 4 * 5.66 * lambda * 4 is 1.4, two slices.
  TypeAsUser(d, "gMax", "2");
  EXPECT_EQ(ShownTextOrMissing(d, "numSlices"), "2");
  EXPECT_EQ(int(4.0 * 5.656854 * ElectronWavelength(300.0) * 4.0) + 1, 2);
  // A g-max that OK refuses (above 20) proposes nothing: typed key by key,
  // "600" leaves what "6" proposed (17 slices), not the 1027 of 600.
  TypeAsUser(d, "gMax", "6");
  const QString slicesOfSix = ShownTextOrMissing(d, "numSlices");
  const QString aperture = ShownTextOrMissing(d, "objectiveApertureOuter");
  EXPECT_EQ(slicesOfSix, QString::number(int(4.0 * 5.656854 * ElectronWavelength(300.0) * 36.0) + 1));
  TypeAsUser(d, "gMax", "600");
  EXPECT_EQ(ShownTextOrMissing(d, "numSlices"), slicesOfSix);
  EXPECT_EQ(ShownTextOrMissing(d, "objectiveApertureOuter"), aperture);
  TypeAsUser(d, "gMax", "2");
  EXPECT_EQ(ShownTextOrMissing(d, "numSlices"), "2");

  // Quarter units of the repeat distance while sub-division is off.
  TypeAsUser(d, "thicknessStart", "3.0");
  d->SetOutputThickesses();
  EXPECT_EQ(ShownTextOrMissing(d, "thicknessStart"), "2.83");
  TypeAsUser(d, "thicknessStart", "0.5");
  TypeAsUser(d, "thicknessIncrement", "0");
  d->SetOutputThickesses();
  const QString oneUnit = QString::asprintf("%.2f", 4.0 * std::sqrt(2.0) / 4.0);
  EXPECT_EQ(ShownTextOrMissing(d, "thicknessStart"), oneUnit);
  EXPECT_EQ(ShownTextOrMissing(d, "thicknessEnd"), oneUnit);
}

TEST_F(SimulationParametersDialogTest, RepeatDistanceOfAnObliqueCellAgreesWithNumpy) {
  QProcess python;
  python.start("/usr/bin/python3",
               {"-c",
                "import numpy as n\n"
                "a,b,c,al,be,ga=5.1,6.3,7.2,*n.radians([81.0,97.0,112.0])\n"
                "G=n.array([[a*a,a*b*n.cos(ga),a*c*n.cos(be)],[a*b*n.cos(ga),b*b,b*c*n.cos(al)],"
                "[a*c*n.cos(be),b*c*n.cos(al),c*c]])\n"
                "u=n.array([1,-2,3]);print('%.2f'%n.sqrt(u@G@u))"});
  if (!python.waitForFinished(10000) || python.exitCode() != 0) GTEST_SKIP() << "numpy is not available";
  const QString expected = QString::fromLatin1(python.readAllStandardOutput()).trimmed();
  Cell triclinic;
  triclinic.group = "1";
  TSimulationParametersDialog* d = Open(triclinic);
  const struct {
    const char* name;
    const char* value;
  } typed[] = {{"aAxis", "5.1"}, {"bAxis", "6.3"}, {"cAxis", "7.2"}, {"alpha", "81"},  {"beta", "97"},
               {"gamma", "112"}, {"zone4U", "1"},  {"zone4V", "-2"}, {"zone4W", "3"}};
  for (const auto& t : typed) TypeAsUser(d, t.name, t.value);
  EXPECT_EQ(ShownTextOrMissing(d, "repeatDistance"), expected);
}

TEST_F(SimulationParametersDialogTest, TypedValuesUpdateTheirNeighbours) {
  Cell square;
  square.zone = "0 0 1";
  TSimulationParametersDialog* d = Open(square);
  // g-max proposes the outer aperture.
  TypeAsUser(d, "gMax", "1.5");
  EXPECT_EQ(ShownTextOrMissing(d, "objectiveApertureOuter"), "1.485");
  TypeAsUser(d, "gMax", "3");
  EXPECT_EQ(ShownTextOrMissing(d, "objectiveApertureOuter"), "2.000");

  // The Laue-circle centre (1, 0) of a 4 A cell at 300 kV, and back.
  TypeAsUser(d, "laueCircleH", "1");
  TypeAsUser(d, "laueCircleK", "0");
  EXPECT_EQ(ShownTextOrMissing(d, "laueCircleTilt"),
            QString::asprintf("%.2f", 1000.0 * std::asin(ElectronWavelength(300) / 4.0)));
  EXPECT_EQ(ShownTextOrMissing(d, "laueCircleTilt"), "4.92");
  EXPECT_EQ(ShownTextOrMissing(d, "laueCircleAngle"), "0.0");
  TypeAsUser(d, "laueCircleH", "7");
  TypeAsUser(d, "laueCircleTilt", "4.92");
  EXPECT_EQ(ShownTextOrMissing(d, "laueCircleH"), "1.00");
  EXPECT_EQ(ShownTextOrMissing(d, "laueCircleK"), "0.00");

  // A step beginning with 0 copies the start into the end.
  TypeAsUser(d, "focusStart", "-250");
  TypeAsUser(d, "focusIncrement", "0.5");
  EXPECT_EQ(ShownTextOrMissing(d, "focusEnd"), "-250");
  TypeAsUser(d, "thicknessIncrement", "8");
  EXPECT_EQ(ShownTextOrMissing(d, "thicknessEnd"),
            QString::asprintf("%.2f", FindField(d, "thicknessStart")->text().toDouble() + 8.0));

  // A slice count below 2 switches sub-division off.
  FindField(d, "numSlices")->setText("4");
  d->findChild<QCheckBox*>("subDivide")->setEnabled(true);
  ClickButton(d, "subDivide");
  EXPECT_TRUE(d->findChild<QCheckBox*>("completeCell")->isChecked());
  TypeAsUser(d, "numSlices", "1");
  EXPECT_FALSE(d->findChild<QCheckBox*>("subDivide")->isChecked());
  EXPECT_FALSE(d->findChild<QCheckBox*>("subDivide")->isEnabled());
}

TEST_F(SimulationParametersDialogTest, VoltageEditActsAtOnceAndCancelTakesItBack) {
  TSimulationParametersDialog* d = Open();
  TMicroscope& microscope = *document->mMicroscope;
  const float voltage = microscope.voltage, wavelength = microscope.wavelength, sigma = microscope.sigma;
  for (const char* name : {"laueCircleH", "apertureCenterTilt", "opticAxisAngle"}) FindField(d, name)->setText("3");
  TypeAsUser(d, "voltage", "200");
  EXPECT_EQ(microscope.voltage, 200.0f);
  EXPECT_NEAR(microscope.wavelength, ElectronWavelength(200.0), 1e-7);
  for (const char* name : {"laueCircleH", "laueCircleK", "laueCircleTilt", "laueCircleAngle", "apertureCenterH",
                           "apertureCenterK", "apertureCenterTilt", "apertureCenterAngle", "opticAxisH", "opticAxisK",
                           "opticAxisTilt", "opticAxisAngle"})
    EXPECT_EQ(ShownTextOrMissing(d, name), "0") << name;
  d->reject();
  EXPECT_EQ(microscope.voltage, voltage);
  EXPECT_EQ(microscope.wavelength, wavelength);
  EXPECT_EQ(microscope.sigma, sigma);
}

TEST_F(SimulationParametersDialogTest, MicroscopeSelectorFillsFieldsOnly) {
  const QList<TUserMicroscope> kept = gUserMicroscopeList;
  gUserMicroscopeList = {TUserMicroscope("Titan", 80.0f, 0.001f, 1.5f, 30.0f, 0.2f, 2.5f)};
  TSimulationParametersDialog* d = Open();
  auto* selector = d->findChild<QComboBox*>("microscopeName");
  ASSERT_EQ(selector->count(), 3);
  const Records before = Records::Of(*document);
  const QString voltage = ShownTextOrMissing(d, "voltage");
  selector->setCurrentIndex(1);  // the separator
  EXPECT_EQ(ShownTextOrMissing(d, "voltage"), voltage);
  selector->setCurrentIndex(2);
  EXPECT_EQ(ShownTextOrMissing(d, "voltage"), "80");
  EXPECT_EQ(ShownTextOrMissing(d, "cs3"), "0.001");
  EXPECT_EQ(ShownTextOrMissing(d, "cs5"), "1.5");
  EXPECT_EQ(ShownTextOrMissing(d, "spreadOfFocus"), "30");
  EXPECT_EQ(ShownTextOrMissing(d, "divergence"), "0.2");
  EXPECT_EQ(ShownTextOrMissing(d, "objectiveApertureOuter"), "2.5");
  EXPECT_TRUE(Records::Of(*document) == before);
  // OK takes the values with the name.
  FindField(d, "gMax")->setText("3");
  d->accept();
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(document->mMicroscope->name, "Titan");
  EXPECT_EQ(document->mMicroscope->voltage, 80.0f);
  EXPECT_FLOAT_EQ(document->mMicroscope->cs, 1e4f);
  gUserMicroscopeList = kept;
}

// ---- OK ----

TEST_F(SimulationParametersDialogTest, RefusalsStoreNothing) {
  const struct {
    const char* what;
    std::vector<std::pair<const char*, const char*>> typed;
    const char* message;
  } cases[] = {
      {"a", {{"aAxis", "10001"}}, "Improper Value for A (allowed: 0 to 10000)"},
      {"gamma", {{"gamma", "180.5"}}, "Improper Value for Gamma (allowed: 0 to 180)"},
      {"g-max", {{"gMax", "20.01"}}, "Improper Value for G-max (allowed: 0 to 20)"},
      {"no slices", {{"numSlices", "0"}}, "Improper Value for number of sub-slices (allowed: 1 to 5000)"},
      {"too many slices", {{"numSlices", "5001"}},
       "Improper Value for number of sub-slices (allowed: 1 to 5000)"},
      {"no voltage", {{"voltage", "0"}}, "Improper Value for the Voltage (allowed: above 0 to 10000)"},
      {"Cs", {{"cs3", "100.5"}}, "Improper Value for Cs (allowed: -100 to 100)"},
      {"Cs5", {{"cs5", "99999999999"}}, "Improper Value for Cs5 (allowed: -1000 to 1000)"},
      // Too large for the field: the field's own range, not the float's.
      {"voltage too large for the field", {{"voltage", "1e400"}},
       "Improper Value for the Voltage (allowed: above 0 to 10000)"},
      {"zone too large for the field", {{"zone4V", "1e400"}}, "Improper Value for the Zone Axis (allowed: -100 to 100)"},
      {"zone 101", {{"zone4U", "101"}}, "Improper Value for the Zone Axis (allowed: -100 to 100)"},
      {"zone 000", {{"zone4U", "0"}, {"zone4V", "0"}, {"zone4W", "0"}}, "The Zone Axis [000] is not allowed"},
      {"thin start", {{"thicknessStart", "1.2"}},
       "Improper Value - 1.20 - for Beg. Thickness (allowed: 1.27279 to 1000000000)"},
      {"end below start", {{"thicknessStart", "11.31"}, {"thicknessIncrement", "2.83"}, {"thicknessEnd", "5"}},
       "Improper Value - 5.00 - for Final Thickness (allowed: 11.2006 to 1000000000)"},
      {"end rounding below the start", {{"thicknessStart", "2000"}, {"thicknessIncrement", "1.5"}, {"thicknessEnd", "1985"}},
       "Improper Value - 1985.00 - for Final Thickness: it rounds to 1985.56 Å, below the Beg. Thickness of 2002.53 Å"},
      // Cells without volume, which no structure file holds, and no g-max.
      {"no edge", {{"aAxis", "0"}}, "A = 0 Å is no cell edge (allowed: above 0)"},
      {"flat angle", {{"gamma", "180"}}, "Gamma = 180° is no cell angle (allowed: above 0 to below 180)"},
      {"no angle", {{"alpha", "0"}}, "Alpha = 0° is no cell angle (allowed: above 0 to below 180)"},
      {"open angles", {{"alpha", "20"}, {"beta", "20"}, {"gamma", "170"}},
       "Alpha = 20°, Beta = 20° and Gamma = 170° close no cell (each angle must be below the sum of the other two, "
       "the three below 360°)"},
      {"no g-max", {{"gMax", "0"}}, "Improper Value for G-max (allowed: above 0 to 20)"},
      {"negative inner", {{"objectiveApertureInner", "-0.1"}}, "Use Positive Value for Inner Lens Aperture"},
      {"inner above g-max", {{"objectiveApertureInner", "2.1"}}, "Please Use Min Aperture Size of 0.0Å-1"},
      {"negative outer", {{"objectiveApertureOuter", "-1"}}, "Use Positive Value for Aperture Size"},
      {"focus step away", {{"focusStart", "-1000"}, {"focusEnd", "-500"}, {"focusIncrement", "-50"}},
       "Improper Value for Defocus Increment (allowed: 0, or a step towards the final defocus)"},
      {"Laue centre", {{"laueCircleK", "1000.5"}},
       "Improper Value for Center of Ewald Sphere (allowed: -1000 to 1000)"},
      {"optic axis", {{"opticAxisH", "-1001"}}, "Improper Value for Center of Optic Axis (allowed: -1000 to 1000)"},
      {"vibration", {{"vibrationSigmaB", "10.5"}}, "Improper Value for Vibration (allowed: 0 to 10)"},
      {"coma angle", {{"comaAngle", "400"}}, "Improper Value Coma (allowed: -360 to 360)"},
      {"intensity", {{"minimumLensIntensity", "0.05"}}, "Improper Value for min intensity (allowed: 0.1 to 16)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TSimulationParametersDialog* d = Open();
    document->SetCalculationState(31);
    // A changed cell and voltage come first: they are not stored either.
    FindField(d, "aAxis")->setText("4.2");
    FindField(d, "cs3")->setText("1.1");
    for (const auto& [name, value] : c.typed) FindField(d, name)->setText(value);
    const Records before = Records::Of(*document);
    CapturingMessageSink sink;
    d->accept();
    EXPECT_EQ(sink.messages().join(" | ").toStdString(), std::string(c.message));
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_TRUE(Records::Of(*document) == before);
  }
}

// A field the user typed text into that is no number is refused by its
// label before any range is checked, and nothing is stored: a step "abc"
// would make the series one thickness, a voltage "2OO" 2 kV.
TEST_F(SimulationParametersDialogTest, TypedTextThatIsNoNumberIsRefusedByItsLabel) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> typed;
    const char* message;  // empty: accepted
  } cases[] = {
      {{{"thicknessIncrement", "abc"}}, "Thickness (beg,inc,end), inc needs a number: \"abc\" is not one."},
      {{{"voltage", "2OO"}}, "Voltage [kV] needs a number: \"2OO\" is not one."},
      {{{"cs3", ""}}, "Cs [mm] needs a number: the field is empty."},
      {{{"numSlices", "2.5"}}, "Num. slices per cell needs a whole number: \"2.5\" is not one."},
      {{{"focusEnd", "1.5x"}}, "Defocus (beg,inc,end) [\u00C5], end needs a number: \"1.5x\" is not one."},
      {{{"gMax", "5"}, {"comaAngle", "4O"}}, "Coma, Angle needs a number: \"4O\" is not one."},
      {{{"aAxis", " 4.2 "}, {"voltage", " 300 "}}, ""},  // blanks around a number are allowed
      // The end copied the start while the increment was 0 and kept the
      // copy once the increment was not: it is checked as typed.
      {{{"focusIncrement", "0"}, {"focusStart", "-50x"}, {"focusIncrement", "5"}, {"focusStart", "-50"}},
       "Defocus (beg,inc,end) [\u00C5], end needs a number: \"-50x\" is not one."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TSimulationParametersDialog* d = Open();
    const Records opened = Records::Of(*document);
    d->show();
    for (const auto& [name, text] : c.typed) TypeAsUser(d, name, QString::fromUtf8(text));
    CapturingMessageSink sink;
    d->accept();
    EXPECT_EQ(sink.messages().join(" | ").toStdString(), std::string(c.message));
    if (!*c.message) {
      EXPECT_EQ(d->result(), QDialog::Accepted);
      EXPECT_FLOAT_EQ(float(document->mCrystal->mA), 4.2f);
      continue;
    }
    EXPECT_TRUE(d->isVisible());
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_TRUE(Records::Of(*document) == opened);
    d->reject();
  }
}

TEST_F(SimulationParametersDialogTest, AcceptedValuesAtTheRangeEnds) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> typed;
    std::function<void(const TQuorixDataObject&)> check;
  };
  const Case cases[] = {
      {"g-max 20", {{"gMax", "20"}}, [](const TQuorixDataObject& d) { EXPECT_EQ(d.mSpecimen->mGMax, 20.0f); }},
      {"outer above g-max", {{"objectiveApertureOuter", "2.5"}},
       [](const TQuorixDataObject& d) { EXPECT_FLOAT_EQ(d.mMicroscope->outerAperture, 1.98f); }},
      {"outer below inner", {{"objectiveApertureInner", "0.5"}, {"objectiveApertureOuter", "0.4"}},
       [](const TQuorixDataObject& d) {
         EXPECT_FLOAT_EQ(d.mMicroscope->innerAperture, 0.5f);
         EXPECT_FLOAT_EQ(d.mMicroscope->outerAperture, 1.98f);
       }},
      {"focus towards the end", {{"focusStart", "-500"}, {"focusEnd", "-1000"}, {"focusIncrement", "-50"}},
       [](const TQuorixDataObject& d) {
         EXPECT_EQ(d.mMicroscope->focus, -500.0f);
         EXPECT_EQ(d.mMicroscope->focusEnd, -1000.0f);
         EXPECT_EQ(d.mMicroscope->focusStep, -50.0f);
         EXPECT_EQ(d.mSimulation->fNumFocus, 11);
       }},
      {"equal focus ends", {{"focusStart", "-300"}, {"focusEnd", "-300"}, {"focusIncrement", "20"}},
       [](const TQuorixDataObject& d) {
         EXPECT_EQ(d.mMicroscope->focusEnd, -300.0f);
         EXPECT_EQ(d.mMicroscope->focusStep, 0.0f);
       }},
      {"thickness in quarter cells", {{"thicknessStart", "4"}, {"thicknessIncrement", "3"}, {"thicknessEnd", "20"}},
       [](const TQuorixDataObject& d) {
         const double repeat = 4.0 * std::sqrt(2.0);
         EXPECT_NEAR(d.mSpecimen->mThickness.x, repeat, 1e-9);            // one repeat distance
         EXPECT_NEAR(d.mSpecimen->mThickness.z, repeat / 2.0, 1e-9);      // two quarters: 2.83
         EXPECT_NEAR(d.mSpecimen->mThickness.y, 4.0 * repeat, 1e-9);      // 4 cells, on start + k steps
       }},
      {"zero thickness step", {{"thicknessStart", "11"}, {"thicknessIncrement", "0"}, {"thicknessEnd", "40"}},
       [](const TQuorixDataObject& d) {
         EXPECT_NEAR(d.mSpecimen->mThickness.x, 8.0 * std::sqrt(2.0), 1e-9);
         EXPECT_EQ(d.mSpecimen->mThickness.y, d.mSpecimen->mThickness.x);
       }},
      {"a typed within a percent", {{"aAxis", "4.02"}},
       [](const TQuorixDataObject& d) {
         EXPECT_EQ(d.mCrystal->mA, 4.02);
         EXPECT_TRUE(d.mCrystal->mLatticeChanged);
       }},
      {"coma at its ends", {{"comaMagnitude", "10000000"}, {"comaAngle", "-360"}},
       [](const TQuorixDataObject& d) {
         EXPECT_EQ(d.mMicroscope->coma, 1e7f);
         EXPECT_EQ(d.mMicroscope->comaAngle, -360.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSimulationParametersDialog* d = Open();
    for (const auto& [name, value] : c.typed) FindField(d, name)->setText(value);
    CapturingMessageSink sink;
    d->accept();
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('|').toStdString();
    ASSERT_EQ(d->result(), QDialog::Accepted);
    c.check(*document);
  }
  // A zone beyond the range is taken for a mono layer.
  Open();
  document->mSpecimen->mMonoLayer = true;
  TSimulationParametersDialog* mono = Reopen();
  FindField(mono, "zone4U")->setText("101");
  mono->accept();
  EXPECT_EQ(mono->result(), QDialog::Accepted);
  EXPECT_EQ(document->mSpecimen->mZoneAxis.x, 101.0);
}

TEST_F(SimulationParametersDialogTest, UntouchedFieldsKeepUnroundedValues) {
  TSimulationParametersDialog* d = Open();
  document->mCrystal->mA = 4.00004;  // shows as 4.0000
  document->mMicroscope->delta = 20.4f;
  document->SetCalculationState(31);
  d = Reopen();
  d->accept();
  EXPECT_EQ(document->mCrystal->mA, 4.00004);
  EXPECT_EQ(document->mMicroscope->delta, 20.4f);
  EXPECT_EQ(document->mCalculationState, 31);
  EXPECT_FALSE(document->mNeedsUpdate);
  EXPECT_FALSE(document->mModified);
  // A document already modified stays so after an unchanged OK.
  document->mModified = true;
  Reopen()->accept();
  EXPECT_TRUE(document->mModified);
}

TEST_F(SimulationParametersDialogTest, StateEffectsOfChanges) {
  struct Case {
    const char* what;
    std::function<void(TQuorixDataObject&, TSimulationParametersDialog*)> act;
    int16_t state;
  };
  auto typed = [](const char* name, const char* value) {
    return [=](TQuorixDataObject&, TSimulationParametersDialog* d) { FindField(d, name)->setText(value); };
  };
  auto checked = [](std::vector<const char*> names) {
    return [=](TQuorixDataObject&, TSimulationParametersDialog* d) {
      for (const char* name : names) d->findChild<QCheckBox*>(name)->setChecked(true);
    };
  };
  const Case cases[] = {
      {"nothing", [](TQuorixDataObject&, TSimulationParametersDialog*) {}, 31},
      {"cell", typed("cAxis", "4.5"), 1},
      {"g-max", typed("gMax", "2.5"), 1},
      {"voltage", typed("voltage", "200"), 31 & 0xFFE3},
      {"Cs", typed("cs3", "1.2"), 31 & 0xFFE7},
      {"focus", typed("focusStart", "-700"), 31 & 0xFFE7},
      {"Laue centre", typed("laueCircleH", "0.5"), 31 & 0xFFE3},
      {"thickness", typed("thicknessEnd", "40"), 31 & 0xFFE3},
      {"strong central beam", checked({"strongCentralBeam"}), 31 & 0xFFE7},
      {"recalculate all", checked({"calculatePotential", "calculateImage"}), 1},
      {"recalculate exit wave and image", checked({"calculateExitWave", "calculateImage"}), 31 & 0xFFE3},
      {"recalculate image", checked({"calculateImage"}), 31 & 0xFFE7},
      {"slices 4 to 6, potential of 6", [](TQuorixDataObject& doc, TSimulationParametersDialog* d) {
         doc.mSimulation->fSlicesPerCell = 6;
         FindField(d, "numSlices")->setText("6");
       }, 31 & 0xFFE3},
      {"slices 4 to 6, potential of 1", [](TQuorixDataObject& doc, TSimulationParametersDialog* d) {
         doc.mSimulation->fSlicesPerCell = 1;
         FindField(d, "numSlices")->setText("6");
       }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSimulationParametersDialog* d = Open();
    document->SetCalculationState(31);
    c.act(*document, d);
    d->accept();
    ASSERT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(document->mCalculationState, c.state);
    EXPECT_EQ(document->mSimulation->fStatus, uint16_t(c.state));
    EXPECT_EQ(document->mNeedsUpdate, c.state != 31);
    EXPECT_EQ(document->mModified, c.state != 31);
  }
  // The "Mark as calculated" boxes add their bits in turn.
  TSimulationParametersDialog* d = Open();
  document->SetCalculationState(1);
  checked({"potentialCalculated", "exitWaveCalculated", "imageCalculated"})(*document, d);
  d->accept();
  EXPECT_EQ(document->mCalculationState, 1 | 2 | 6 | 14);

  // A new zone stops storing amplitudes but keeps the list.
  d = Open();
  TSpecimen& specimen = *document->mSpecimen;
  specimen.mStoreAmplitudes = true;
  specimen.mNumStoredBeams = 1;
  specimen.mStoredBeamH = new int16_t[1]{1};
  specimen.mStoredBeamK = new int16_t[1]{-1};
  specimen.mStoredBeamL = new int16_t[1]{0};
  FindField(d, "zone4W")->setText("1");
  d->accept();
  EXPECT_FALSE(specimen.mStoreAmplitudes);
  EXPECT_EQ(specimen.mNumStoredBeams, 1);
  EXPECT_EQ(specimen.mStoredBeamK[0], -1);
  EXPECT_EQ(document->mCalculationState, 1);
  EXPECT_TRUE(document->mCrystal->mLatticeChanged && document->mCrystal->mStructureChanged);
  EXPECT_EQ(specimen.mZoneAxis.z, 1.0);
}

TEST_F(SimulationParametersDialogTest, EveryFieldTravelsThroughOkAndBack) {
  const struct {
    const char* name;
    const char* typed;
  } fields[] = {
      {"gMax", "2.50"},          {"numSlices", "3"},          {"voltage", "200"},          {"cs3", "1.20000"},
      {"cs5", "2.5"},            {"spreadOfFocus", "35"},     {"divergence", "0.25"},      {"objectiveApertureInner", "0.100"},
      {"objectiveApertureOuter", "1.800"}, {"focusStart", "-500"}, {"focusIncrement", "25"}, {"focusEnd", "-400"},
      {"laueCircleH", "0.50"},   {"laueCircleK", "-0.25"},    {"apertureCenterH", "1.00"}, {"apertureCenterK", "2.00"},
      {"opticAxisH", "-1.00"},   {"opticAxisK", "0.50"},      {"vibrationSigmaA", "0.30"}, {"vibrationSigmaB", "0.20"},
      {"vibrationAngle", "15.0"}, {"astigmatism2FoldMagnitude", "40"}, {"astigmatism2FoldAngle", "30.0"},
      {"astigmatism3FoldMagnitude", "500"}, {"astigmatism3FoldAngle", "-45.0"}, {"comaMagnitude", "1200"},
      {"comaAngle", "60.0"},     {"minimumLensIntensity", "6.5"}, {"aAxis", "4.2000"},     {"zone4U", "1"},
      {"zone4V", "0"},           {"zone4W", "0"}};
  TSimulationParametersDialog* d = Open();
  for (const auto& f : fields) FindField(d, f.name)->setText(f.typed);
  d->findChild<QCheckBox*>("strongCentralBeam")->setChecked(true);
  d->accept();
  ASSERT_EQ(d->result(), QDialog::Accepted);
  // Record units: mm to A, mrad to rad.
  const TMicroscope& m = *document->mMicroscope;
  EXPECT_FLOAT_EQ(m.cs, 1.2e7f);
  EXPECT_FLOAT_EQ(m.cs5, 2.5e7f);
  EXPECT_FLOAT_EQ(m.divergence, 0.00025f);
  EXPECT_EQ(m.apertureCentreH, 1.0);
  EXPECT_EQ(m.opticAxisK, 0.5f);
  EXPECT_EQ(document->mSpecimen->mCrystalTilt.y, -0.25);
  EXPECT_EQ(document->mStrongCentralBeam, 1);
  EXPECT_EQ(QString(document->mTitle), "Quorin Structure File");
  EXPECT_NEAR(m.wavelength, ElectronWavelength(200.0), 1e-7);

  // Rebuilt as the opener does, then shown again with the same texts.
  document->mCrystal->Update();
  document->mSpecimen->Update(document->mCrystal);
  TSimulationParametersDialog* again = Reopen();
  for (const auto& f : fields) EXPECT_EQ(ShownTextOrMissing(again, f.name), f.typed) << f.name;
  EXPECT_TRUE(again->findChild<QCheckBox*>("strongCentralBeam")->isChecked());
}

// Every caption, group title and shown value fits its place, for a cubic
// and a hexagonal cell (four-index zone) at the dialog's opening size.
TEST_F(SimulationParametersDialogTest, TextsShowWhole) {
  Cell hexagonal;
  hexagonal.group = "194-h";
  hexagonal.c = 6.5;
  hexagonal.gamma = 120.0;
  hexagonal.zone = "1 0 -1 0";
  for (const Cell& cell : {Cell{}, hexagonal}) {
    TSimulationParametersDialog* d = Open(cell);
    d->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(ClippedTexts(d), "") << cell.group;
  }
}

TEST_F(SimulationParametersDialogTest, Screenshot) {
  TSimulationParametersDialog* d = Open();
  d->setWindowTitle("Simulation Parameters for cell");
  d->show();
  QTest::qWait(50);
  SaveScreenshot(d, "simulation_parameters_dialog");
  EXPECT_GE(d->width(), 700);
  EXPECT_LE(d->width(), 750);
  EXPECT_GE(d->height(), 706);
  EXPECT_LE(d->height(), 780);
}

}  // namespace
