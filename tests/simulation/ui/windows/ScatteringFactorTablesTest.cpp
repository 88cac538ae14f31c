// The scattering-factor option dialog (its rules over document, specimen,
// crystal, calculation state and settings) and the tables of the fitted
// parameters, checked against gemmi's IT92 coefficients.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QRadioButton>
#include <QSettings>

#include <memory>

#include "crystal/TCrystal.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/windows/ScatteringFactorTables.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/simulation/ui/windows/ParameterDialogFixtures.h"
#include "tests/support/TestPaths.h"

namespace {

using parameter_dialog_fixtures::OpenDocument;
using parameter_dialog_fixtures::Optics;

const QString kThreeTypes = "Three types\n1\n4.0 4.0 4.0 90.0 90.0 90.0\n2.0\n0 0 1\n1 1\n3 1\n"
                            "1 Sr 0.0 0.0 0.0 0.5 1.0\n1 Ti 0.5 0.5 0.5 0.5 1.0\n1 O 0.5 0.5 0.0 0.5 1.0\n" +
                            Optics("4.0,40.0,4.0");
const QString kSiliconCopper = "Silicon and copper\n1\n4.0 4.0 4.0 90.0 90.0 90.0\n2.0\n0 0 1\n1 1\n2 1\n"
                               "1 Si 0.0 0.0 0.0 0.5 1.0\n1 Cu 0.5 0.5 0.5 0.5 1.0\n" +
                               Optics("4.0,40.0,4.0");

struct Flags {
  bool electron, eleven;
  bool operator==(const Flags& o) const { return electron == o.electron && eleven == o.eleven; }
};
Flags Of(const TCrystal* c) { return {c->mUseElectronScatteringParameters, c->mUse5ParameterXRayFit}; }
Flags Of(const TQuorixDataObject& d) { return {d.mUseElectronScatteringParameters, d.mUse5ParameterXRayFit}; }

// Sets the document's choice as the program does when it reads settings.
void SetChoice(TQuorixDataObject& d, bool electron, bool eleven) {
  d.mUseElectronScatteringParameters = electron;
  d.mUse5ParameterXRayFit = eleven;
  for (TCrystal* c : {static_cast<TCrystal*>(d.mSpecimen), d.mCrystal}) {
    c->mUseElectronScatteringParameters = electron;
    c->mUse5ParameterXRayFit = eleven;
    c->updateScatteringFactors();
  }
}

class ScatteringFactors : public ::testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    QSettings().remove("scatteringFactorParameterFit");
  }
  void TearDown() override { QSettings().remove("scatteringFactorParameterFit"); }
};

TEST_F(ScatteringFactors, OptionDialogRules) {
  struct Case {
    const char* what;
    Flags before;
    const char* click;  // radio button clicked, or null
    bool eleven;        // state of the check box at OK
    bool setAsDefault;
    bool ok;
    Flags after;
    bool invalidated;
  } cases[] = {
      {"OK unchanged with Set as Default", {false, true}, nullptr, true, true, true, {false, true}, false},
      {"electron to X-ray, 9 parameters", {true, true}, "xray", false, false, true, {false, false}, true},
      {"X-ray to electron keeps the 11-parameter flag", {false, true}, "electron", true, false, true, {true, true}, true},
      {"X-ray 11 to 9", {false, true}, nullptr, false, false, true, {false, false}, true},
      {"eleven under electron factors is no change", {true, true}, nullptr, false, false, true, {true, true}, false},
      {"Cancel writes nothing", {true, false}, "xray", true, true, false, {true, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QSettings().remove("scatteringFactorParameterFit");
    auto document = OpenDocument("option_rules", parameter_dialog_fixtures::kCubic);
    ASSERT_NE(document, nullptr);
    SetChoice(*document, c.before.electron, c.before.eleven);
    document->SetCalculationState(31);
    document->mNeedsUpdate = false;
    TScatteringFactorOptionDialog dialog(document.get(), nullptr);
    auto* eleven = dialog.findChild<QCheckBox*>("eleven");
    EXPECT_EQ(dialog.findChild<QRadioButton*>("electron")->isChecked(), c.before.electron);
    EXPECT_EQ(eleven->isEnabled(), !c.before.electron);
    EXPECT_EQ(eleven->isChecked(), c.before.eleven);
    if (c.click) {
      dialog.findChild<QRadioButton*>(c.click)->click();
      EXPECT_EQ(eleven->isEnabled(), std::string(c.click) == "xray");
    }
    eleven->setChecked(c.eleven);
    dialog.findChild<QCheckBox*>("setAsDefault")->setChecked(c.setAsDefault);
    c.ok ? dialog.accept() : dialog.reject();
    EXPECT_EQ(Of(*document), c.after);
    EXPECT_EQ(Of(document->mSpecimen), c.after);
    EXPECT_EQ(Of(document->mCrystal), c.after);
    EXPECT_EQ(document->mCalculationState, c.invalidated ? 1 : 31);
    EXPECT_EQ(document->mNeedsUpdate, c.invalidated);
    EXPECT_EQ(dialog.mChanged, c.invalidated);
    // The specimen's records follow the choice.
    EXPECT_EQ(document->mSpecimen->mElectronFactors != nullptr, c.after.electron);
    QSettings settings;
    const bool written = c.ok && c.setAsDefault;
    EXPECT_EQ(settings.contains("scatteringFactorParameterFit/UseElectronScatteringParameters"), written);
    if (written) {
      EXPECT_EQ(settings.value("scatteringFactorParameterFit/UseElectronScatteringParameters").toInt(), 0);
      EXPECT_EQ(settings.value("scatteringFactorParameterFit/Use5ParameterXRayFit").toInt(), 1);
    }
  }
  // Switching back to X-ray without touching the box restores the 11-parameter fit.
  auto document = OpenDocument("option_back", parameter_dialog_fixtures::kCubic);
  SetChoice(*document, true, true);
  TScatteringFactorOptionDialog dialog(document.get(), nullptr);
  dialog.findChild<QRadioButton*>("xray")->click();
  dialog.accept();
  EXPECT_EQ(Of(*document), (Flags{false, true}));
  SaveScreenshot(&dialog, "scattering_factor_options");
}

TEST_F(ScatteringFactors, TablesOfDocumentsAndOfAllElements) {
  auto three = OpenDocument("three_types", kThreeTypes);
  ASSERT_NE(three, nullptr);
  SetChoice(*three, true, true);
  std::unique_ptr<TElectronTable> electron(new TElectronTable(three.get()));
  EXPECT_EQ(electron->windowTitle(), "Electron Scattering Factors Parameter Fit");
  ASSERT_EQ(electron->NumberOfRows(), 3);
  EXPECT_EQ(electron->NumberOfColumns(), 8);
  char label[256];
  QStringList rows;
  for (int r = 1; r <= 3; ++r) {
    electron->GetRowLabel(r, label);
    rows << label;
  }
  rows.sort();
  EXPECT_EQ(rows, (QStringList{"O", "Sr", "Ti"}));
  electron->GetColLabel(8, label);
  EXPECT_STREQ(label, "b[4]");

  std::unique_ptr<TElectronTable> allElectron(new TElectronTable(nullptr));
  EXPECT_EQ(allElectron->NumberOfRows(), 92);
  allElectron->GetRowLabel(92, label);
  EXPECT_STREQ(label, "U");
  // Si's line of the electron data: a1 = 2.9451.
  EXPECT_EQ(allElectron->text(13, 0), "2.9451");
  std::unique_ptr<TXRayTable> allXRay(new TXRayTable(nullptr));
  EXPECT_EQ(allXRay->NumberOfRows(), 92);
  EXPECT_EQ(allXRay->NumberOfColumns(), 11);
  allXRay->GetColLabel(11, label);
  EXPECT_STREQ(label, "c");
  allXRay->GetRowLabel(1, label);
  EXPECT_STREQ(label, "H");
  for (int c = 0; c < 11; ++c) EXPECT_FALSE(allXRay->text(0, c).isEmpty());
}

TEST_F(ScatteringFactors, NineParameterRowsEqualGemmiIT92) {
  QFile file(SourceTreePath("tests/simulation/fixtures/reciprocal_reference.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  std::map<QString, QStringList> reference;
  for (const QString& line : QString::fromUtf8(file.readAll()).split('\n'))
    if (line.startsWith("it92 ")) reference[line.section(' ', 1, 1)] = line.section(' ', 2).split(' ');
  ASSERT_EQ(reference.size(), 2u);
  auto document = OpenDocument("silicon_copper", kSiliconCopper);
  ASSERT_NE(document, nullptr);
  SetChoice(*document, false, false);
  std::unique_ptr<TXRayTable> table(new TXRayTable(document.get()));
  EXPECT_EQ(table->windowTitle(), "XRay Scattering Factors Parameter Fit");
  ASSERT_EQ(table->NumberOfColumns(), 9);
  ASSERT_EQ(table->NumberOfRows(), 2);
  char label[256];
  for (int r = 0; r < 2; ++r) {
    table->GetRowLabel(r + 1, label);
    const QStringList& expected = reference[QString::fromLatin1(label)];
    ASSERT_EQ(expected.size(), 9) << label;
    for (int c = 0; c < 9; ++c) EXPECT_EQ(table->text(r, c), expected[c]) << label << " column " << c;
  }
  // The 11-parameter table of the same document has 11 columns.
  SetChoice(*document, false, true);
  std::unique_ptr<TXRayTable> eleven(new TXRayTable(document.get()));
  EXPECT_EQ(eleven->NumberOfColumns(), 11);
  SaveScreenshot(table.get(), "xray_table_9");
}

TEST_F(ScatteringFactors, AnOpenTableIsShownAgainOnlyForItsDocumentAndParametrisation) {
  auto first = OpenDocument("first_tables", kThreeTypes);
  auto second = OpenDocument("second_tables", kSiliconCopper);
  ASSERT_TRUE(first && second);
  SetChoice(*first, true, true);
  SetChoice(*second, true, true);
  TTable* a = ShowScatteringFactorTables(first.get());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, gElectronTable);
  EXPECT_EQ(ShowScatteringFactorTables(first.get()), a);
  TTable* b = ShowScatteringFactorTables(second.get());
  EXPECT_NE(b, a);
  EXPECT_EQ(b->NumberOfRows(), 2);
  // The X-ray tables of one document: 11 then 9 parameters are two tables.
  SetChoice(*second, false, true);
  TTable* x11 = ShowScatteringFactorTables(second.get());
  EXPECT_EQ(x11, gXRayTable);
  EXPECT_EQ(x11->NumberOfColumns(), 11);
  SetChoice(*second, false, false);
  TTable* x9 = ShowScatteringFactorTables(second.get());
  EXPECT_NE(x9, x11);
  EXPECT_EQ(x9->NumberOfColumns(), 9);
  // A closed table is not shown again.
  delete x9;
  EXPECT_EQ(gXRayTable, nullptr);
  TTable* again = ShowScatteringFactorTables(second.get());
  EXPECT_NE(again, nullptr);
  for (TTable* t : {a, b, x11, again}) delete t;
  EXPECT_EQ(ShowScatteringFactorTables(nullptr), nullptr);
}

}  // namespace
