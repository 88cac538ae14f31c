// The structure refinement's settings dialog and its two constraint dialogs
// on a small Fe/O specimen: what opening does to the record (also after
// Cancel), the measures, the Refine button, the settings file, what Refine
// writes and refuses; the bond valence table and its energy; the chemical
// bond table and the bonding potential.

#include "analysis/refinement/RefinementSettingsFile.h"
#include "analysis/ui/ConstraintDialogs.h"
#include "analysis/ui/TSimulatedAnnealingDialog.h"
#include "crystal/Atoms.h"
#include "image/TImage.h"
#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/simulation/relaxation/RelaxationTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/ClippedTexts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>

namespace refinement_settings_test {

// A refinement of three atoms (Fe 2 Å from O, a lone Fe) with an
// experimental image, real or complex.
struct Refinement {
  CellSpecimen cell = MakeCellSpecimen({{"Fe", -1, 0, 0}, {"O", 1, 0, 0}, {"Fe", 6, 6, 0}}, 20.0);
  TStructureRefinement record;
  std::unique_ptr<TRefinementSpecimen> specimen;
  std::unique_ptr<TImage> image;
  TImage* previousImage = gExperimentalImage;
  explicit Refinement(bool complex = false) {
    PrepareImageWindowTest();
    specimen = std::make_unique<TRefinementSpecimen>(cell.specimen.get(), &record);
    record.mSpecimen = specimen.get();
    record.SetActiveElementsFromSpecimen();
    record.mStructureFileName = QStringLiteral("/data/cell.at");
    image.reset(complex ? ComplexIndexImage(32, 32, "exp") : IndexImage(32, 32, "exp"));
    gExperimentalImage = image.get();
  }
  void aGroup() {
    RefinementGroup g;
    g.numInGroup = 1, g.atomIndex = {0}, g.refinementFlag = {7};
    record.mRefinementList.groups = {g};
    record.mRefinementList.numGroups = 1;
  }
  ~Refinement() { gExperimentalImage = previousImage; }
};

template <typename W>
W* Child(QWidget& dialog, const char* name) {
  W* w = dialog.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// ---- the settings dialog ----------------------------------------------------------------------

TEST(RefinementSettingsDialog, OpeningFitsWhatIsComparedToTheTargetAlsoForCancel) {
  struct Case {
    bool complex;
    int typeBefore, typeAfter;
    const char* checked;
    bool imageEnabled, exitWaveEnabled;
  };
  const Case cases[] = {{true, 1, 4, "compareExitWave", false, true},
                        {false, 4, 1, "compareImage", true, false},
                        {false, 2, 2, "compareAmplitude", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeBefore);
    Refinement r(c.complex);
    r.record.mRelaxationParams.imageComparisonType = c.typeBefore;
    TSimulatedAnnealingDialog dialog(&r.record, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Structure Refinement ( Simulated Thermal Annealing )"));
    EXPECT_TRUE(Child<QRadioButton>(dialog, c.checked)->isChecked());
    EXPECT_EQ(Child<QRadioButton>(dialog, "compareImage")->isEnabled(), c.imageEnabled);
    EXPECT_EQ(Child<QRadioButton>(dialog, "compareExitWave")->isEnabled(), c.exitWaveEnabled);
    EXPECT_EQ(Child<QGroupBox>(dialog, "groupBoxComplexFitting")->isEnabled(), c.typeAfter == 4);
    dialog.reject();
    EXPECT_EQ(r.record.mRelaxationParams.imageComparisonType, c.typeAfter) << "kept after Cancel";
  }
}

TEST(RefinementSettingsDialog, TheStopLimitStartsAtTheMeasuresDefault) {
  struct Case {
    int method;
    const char* button;
    const char* label;
    const char* limit;
    double stored;
  };
  const Case cases[] = {{1, "useChiSquare", "Stop for \nCHI-Square \nless than", "1.000", 1.0},
                        {0, "useXCF", "Stop for \n1-XCF  \nless than", "0.010", 0.01},
                        {3, "useEntropy", "Stop for \nRelative-Entropy \nless than", "10.000", 10.0},
                        {7, nullptr, "Stop when Image \nagreement has \nreached the value \nof", "0.250", 0.25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    Refinement r;
    r.record.mRelaxationParams.fittingMethod = c.method;
    r.record.mCutoffImageMatchingEnergy = 0.25;
    TSimulatedAnnealingDialog dialog(&r.record, nullptr);
    if (c.button) EXPECT_TRUE(Child<QRadioButton>(dialog, c.button)->isChecked());
    EXPECT_EQ(Child<QLabel>(dialog, "imageFitLabel")->text(), QString::fromLatin1(c.label));
    EXPECT_EQ(Child<QLineEdit>(dialog, "imageAgreementLimit")->text(), QString::fromLatin1(c.limit));
    dialog.reject();
    EXPECT_DOUBLE_EQ(r.record.mCutoffImageMatchingEnergy, c.stored);
    EXPECT_EQ(Child<QRadioButton>(dialog, "comparePhase")->isEnabled(), c.method != 3);
  }
}

TEST(RefinementSettingsDialog, TheMinimisationFollowsTheBondDistancesAndThePotential) {
  struct Case {
    bool bonds;
    int potential;
    bool boxEnabled, boxChecked, constants;
  };
  const Case cases[] = {{true, 0, true, true, false}, {true, 1, true, true, true}, {false, 1, false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bonds << " " << c.potential);
    Refinement r;
    r.record.mIncludeBondDistances = c.bonds;
    r.record.mRunMolecularEnergyMinimization = false;
    r.record.mBondingPotentialType = c.potential;
    TSimulatedAnnealingDialog dialog(&r.record, nullptr);
    auto* box = Child<QGroupBox>(dialog, "molecularMinimization");
    EXPECT_EQ(box->isEnabled(), c.boxEnabled);
    EXPECT_EQ(box->isChecked(), c.boxChecked);
    if (c.boxEnabled) {
      for (const char* name : {"forceConstant", "deltaForceConstant"})
        EXPECT_EQ(Child<QWidget>(dialog, name)->isEnabled(), c.constants) << name;
    }
    EXPECT_FALSE(Child<QGroupBox>(dialog, "includeBondValence")->isEnabled());
    EXPECT_FALSE(Child<QGroupBox>(dialog, "includeBondValence")->isChecked());
  }
}

TEST(RefinementSettingsDialog, RefineNeedsActiveElementsAndAGroup) {
  for (const bool group : {false, true}) {
    SCOPED_TRACE(group);
    Refinement r;
    if (group) r.aGroup();
    TSimulatedAnnealingDialog dialog(&r.record, nullptr);
    EXPECT_EQ(dialog.RefineButton()->text(), QStringLiteral("Refine"));
    EXPECT_EQ(dialog.RefineButton()->isEnabled(), group);
    // Disabled, the button says what it waits for.
    const QString tip = dialog.RefineButton()->toolTip();
    if (group)
      EXPECT_TRUE(tip.isEmpty()) << tip.toStdString();
    else
      EXPECT_TRUE(tip.startsWith("Choose the active atoms")) << tip.toStdString();
    CapturingMessageSink sink;
    r.record.mNumActiveElements = 0;
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_FALSE(sink.messages().isEmpty());
    EXPECT_EQ(sink.messages().last(), QStringLiteral("There are no active elements defined"));
  }
}

TEST(RefinementSettingsDialog, TheMeasureButtonsSetTheirTextsAndEntropyDropsTheSparseImageAtOnce) {
  Refinement r(true);
  r.record.mRelaxationParams.fittingMethod = 1;
  r.record.mSparseImage = true;
  TSimulatedAnnealingDialog dialog(&r.record, nullptr);
  Child<QRadioButton>(dialog, "useEntropy")->click();
  EXPECT_EQ(Child<QLineEdit>(dialog, "startTemperature")->text(), QStringLiteral("0.1"));
  EXPECT_EQ(Child<QLineEdit>(dialog, "imageAgreementLimit")->text(), QStringLiteral("10.0"));
  EXPECT_FALSE(r.record.mSparseImage);
  EXPECT_TRUE(Child<QRadioButton>(dialog, "compareAmplitude")->isChecked()) << "a complex target";
  EXPECT_FALSE(Child<QRadioButton>(dialog, "compareExitWave")->isEnabled());
  EXPECT_FALSE(Child<QRadioButton>(dialog, "comparePhase")->isEnabled());
  EXPECT_FALSE(Child<QGroupBox>(dialog, "useLocalMatch")->isEnabled());
  EXPECT_FALSE(Child<QGroupBox>(dialog, "useLocalMatch")->isChecked());

  Child<QRadioButton>(dialog, "useXCF")->click();
  EXPECT_EQ(Child<QLineEdit>(dialog, "startTemperature")->text(), QStringLiteral("0.001"));
  EXPECT_EQ(Child<QLineEdit>(dialog, "endTemperature")->text(), QStringLiteral("0.00001"));
  EXPECT_EQ(Child<QLabel>(dialog, "imageFitLabel")->text(), QStringLiteral("Stop when \n1-XCF  \nless than"));
  EXPECT_TRUE(Child<QRadioButton>(dialog, "compareExitWave")->isEnabled());
  EXPECT_TRUE(Child<QGroupBox>(dialog, "useLocalMatch")->isEnabled());
  Child<QRadioButton>(dialog, "useChiSquare")->click();
  EXPECT_EQ(Child<QLineEdit>(dialog, "imageAgreementLimit")->text(), QStringLiteral("1.0"));
  dialog.reject();
  EXPECT_EQ(r.record.mRelaxationParams.fittingMethod, 1) << "the measure is Refine's";
}

QString gChosenFile;

TEST(RefinementSettingsDialog, SettingsFilesAreTakenOnlyForTheSameStructure) {
  QTemporaryDir dir;
  Refinement r;
  r.aGroup();
  const auto chooser = TSimulatedAnnealingDialog::sChooseSettingsFile;
  TSimulatedAnnealingDialog::sChooseSettingsFile = [](const QString&) { return gChosenFile; };
  TStructureRefinement* previous = gStructureRefinement;

  // Saved settings of this structure and of another one.
  auto saved = [&](const QString& structure, const QString& name) {
    TStructureRefinement settings(r.record);
    settings.mStructureFileName = structure;
    settings.mRelaxationParams.maxAmplitude = 0.35f;
    settings.mSparseImage = true;
    settings.mIncludeBondDistances = true;
    gStructureRefinement = &settings;
    const QString path = dir.filePath(name);
    EXPECT_TRUE(saveRefinementParameters(path));
    gStructureRefinement = nullptr;
    return path;
  };
  const QString same = saved(r.record.mStructureFileName, QStringLiteral("cell_ref.txt"));
  const QString other = saved(QStringLiteral("/data/other.at"), QStringLiteral("other_ref.txt"));

  struct Case {
    QString path;
    const char* message;
  };
  const Case cases[] = {{dir.filePath(QStringLiteral("none.txt")), "Settings file does not exist"},
                        {other, "The refinement settings do not correspond to current structure"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TSimulatedAnnealingDialog dialog(&r.record, nullptr);
    gChosenFile = c.path;
    CapturingMessageSink sink;
    dialog.loadSettings();
    ASSERT_FALSE(sink.messages().isEmpty());
    EXPECT_TRUE(sink.messages().last().startsWith(QString::fromLatin1(c.message))) << sink.messages().last().toStdString();
    EXPECT_FLOAT_EQ(r.record.mRelaxationParams.maxAmplitude, 0.6f) << "unchanged";
    EXPECT_FALSE(r.record.mSparseImage);
  }

  TSimulatedAnnealingDialog dialog(&r.record, nullptr);
  gChosenFile = same;
  dialog.loadSettings();
  EXPECT_FLOAT_EQ(r.record.mRelaxationParams.maxAmplitude, 0.35f);
  // The readiness rule: a sparse image is compared by cross-correlation.
  EXPECT_TRUE(Child<QRadioButton>(dialog, "useXCF")->isChecked());
  EXPECT_TRUE(Child<QRadioButton>(dialog, "compareImage")->isChecked());
  EXPECT_EQ(Child<QLineEdit>(dialog, "imageAgreementLimit")->text(), QStringLiteral("0.01"));
  EXPECT_TRUE(Child<QGroupBox>(dialog, "includeBondDistance")->isChecked());
  EXPECT_TRUE(Child<QGroupBox>(dialog, "molecularMinimization")->isChecked());
  EXPECT_TRUE(dialog.RefineButton()->isEnabled());

  delete gStructureRefinement;
  gStructureRefinement = previous;
  TSimulatedAnnealingDialog::sChooseSettingsFile = chooser;
}

TEST(RefinementSettingsDialog, RefineWritesTheRecordAndRefusesTextThatIsNoNumber) {
  Refinement r;
  r.aGroup();
  {
    TSimulatedAnnealingDialog dialog(&r.record, nullptr);
    Child<QRadioButton>(dialog, "useXCF")->click();
    Child<QLineEdit>(dialog, "startTemperature")->setText(QStringLiteral("0.2"));
    Child<QLineEdit>(dialog, "deltaTemperature")->setText(QStringLiteral("0.8"));
    Child<QLineEdit>(dialog, "numAttemptsPerTemp")->setText(QStringLiteral("12"));
    Child<QLineEdit>(dialog, "maxShift")->setText(QStringLiteral("0.25"));
    Child<QGroupBox>(dialog, "useLocalMatch")->setChecked(true);
    Child<QLineEdit>(dialog, "localAreaSize")->setText(QStringLiteral("2.0"));
    Child<QCheckBox>(dialog, "showRefinedStructure")->setChecked(true);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  const RelaxationParamRecord& p = r.record.mRelaxationParams;
  EXPECT_FLOAT_EQ(p.startTemperature, 0.2f);
  EXPECT_FLOAT_EQ(p.deltaTemperature, 0.8f);
  EXPECT_EQ(p.numAttemptsPerTemp, 12);
  EXPECT_FLOAT_EQ(p.maxAmplitude, 0.25f);
  EXPECT_TRUE(r.record.mUseLocalImageMatch);
  EXPECT_DOUBLE_EQ(r.record.mLocalAreaSide, 4.0);
  EXPECT_EQ(p.fittingMethod, 0);
  EXPECT_DOUBLE_EQ(r.record.mCutoffImageMatchingEnergy, 0.01);
  // The refusals below find the limit typed here.
  r.record.mRelaxationParams.fittingMethod = 0;
  EXPECT_TRUE(r.record.mShowFinalStructure);
  EXPECT_FALSE(r.record.mIncludeBondValenceSum);

  // A stored side of 3.0 shows 1.5; text that is no number, a cooling
  // factor outside (0, 1) and no attempt keep the dialog open.
  r.record.mLocalAreaSide = 3.0;
  struct Refusal {
    const char* field;
    const char* text;
    const char* named;
  };
  const Refusal refusals[] = {{"startTemperature", "warm", "Starting temperature"},
                              {"numSuccessfulAttempts", "2.5", "# Successful Attempts"},
                              {"deltaTemperature", "1.5", "Fractional Change"},
                              {"numAttemptsPerTemp", "0", "attempt"}};
  for (const Refusal& f : refusals) {
    SCOPED_TRACE(f.field);
    TSimulatedAnnealingDialog dialog(&r.record, nullptr);
    EXPECT_EQ(Child<QLineEdit>(dialog, "localAreaSize")->text(), QStringLiteral("1.5"));
    Child<QLineEdit>(dialog, f.field)->setText(QString::fromLatin1(f.text));
    CapturingMessageSink sink;
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_FALSE(sink.messages().isEmpty());
    EXPECT_TRUE(sink.messages().last().contains(QString::fromLatin1(f.named))) << sink.messages().last().toStdString();
    EXPECT_FLOAT_EQ(r.record.mRelaxationParams.startTemperature, 0.2f) << "nothing written";
  }
}

TEST(RefinementSettingsDialog, TextsShowWhole) {
  Refinement r;
  TSimulatedAnnealingDialog dialog(&r.record, nullptr);
  dialog.show();
  FlushEvents();
  SaveWindowScreenshot(dialog, "refinement_settings_dialog");
  EXPECT_EQ(ClippedTexts(&dialog), "");
}

// ---- bond valences ----------------------------------------------------------------------------

TEST(BondValenceDialog, AnEmptyListShowsTheDefaultsWithTheWeightOfTheMeasure) {
  for (const int method : {1, 0}) {
    SCOPED_TRACE(method);
    Refinement r;
    r.record.mRelaxationParams.fittingMethod = method;
    TBondValenceDialog dialog(&r.record, nullptr);
    const char* names[] = {"minDistance", "maxDistance", "valence", "valenceTolerance", "bondConstant", "bFactor", "weight"};
    const char* texts[] = {"1.00", "3.00", "2.00", "0.50", "1.815", "0.370", method == 1 ? "1.000" : "0.100"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(Child<QLineEdit>(dialog, names[i])->text(), QString::fromLatin1(texts[i]));
    EXPECT_EQ(Child<QLineEdit>(dialog, "globalWeight")->text(), QStringLiteral("0.01"));
    EXPECT_EQ(Child<QTableWidget>(dialog, "tableWidget")->rowCount(), 0);
    // One row per atom type.
    EXPECT_EQ(Child<QListWidget>(dialog, "firstAtom")->count(), 2);
    EXPECT_FALSE(Child<QPushButton>(dialog, "addBond")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(dialog, "modifyBond")->isEnabled());
  }
}

TEST(BondValenceDialog, RowsKeepTheirOrderAndOkStoresAtomicNumbersAndCancelKeepsTheLists) {
  Refinement r;
  BondStrengthRecord before;
  before.set = true;
  before.firstAtomNdx = 26;
  r.record.mBondStrengthList = {before};
  r.specimen->mBondStrengths = {before};
  TBondValenceDialog dialog(&r.record, nullptr);
  auto* first = Child<QListWidget>(dialog, "firstAtom");
  auto* second = Child<QListWidget>(dialog, "secondAtom");
  auto* table = Child<QTableWidget>(dialog, "tableWidget");
  auto pick = [](QListWidget* list, const char* symbol) {
    QListWidgetItem* item = list->findItems(QString::fromLatin1(symbol), Qt::MatchExactly).value(0);
    ASSERT_NE(item, nullptr) << symbol;
    list->setCurrentItem(item);
    Q_EMIT list->itemClicked(item);
  };
  auto add = [&](const char* a, const char* b, const char* valence) {
    pick(first, a);
    pick(second, b);
    Child<QLineEdit>(dialog, "valence")->setText(QString::fromLatin1(valence));
    Child<QPushButton>(dialog, "addBond")->click();
  };
  add("O", "Fe", "2");
  add("Fe", "O", "3");
  add("O", "O", "4");
  ASSERT_EQ(table->rowCount(), 4);
  EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("O"));
  EXPECT_EQ(table->item(1, 0)->checkState(), Qt::Unchecked) << "a new entry starts off";

  // Delete the middle new row, modify the last.
  dialog.rowClicked(2);
  EXPECT_TRUE(Child<QPushButton>(dialog, "deleteBond")->isEnabled());
  EXPECT_EQ(Child<QLineEdit>(dialog, "valence")->text(), QStringLiteral("3"));
  Child<QPushButton>(dialog, "deleteBond")->click();
  dialog.rowClicked(2);
  Child<QLineEdit>(dialog, "weight")->setText(QStringLiteral("heavy"));
  Child<QPushButton>(dialog, "modifyBond")->click();
  table->item(1, 0)->setCheckState(Qt::Checked);
  dialog.reject();
  EXPECT_EQ(r.record.mBondStrengthList.size(), 1) << "Cancel keeps the list";
  EXPECT_EQ(r.specimen->mBondStrengths.size(), 1u);

  dialog.accept();
  const QList<BondStrengthRecord>& list = r.record.mBondStrengthList;
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[1].firstAtomNdx, 8) << "O stored as Z";
  EXPECT_EQ(list[1].secondAtomNdx, 26);
  EXPECT_TRUE(list[1].set);
  EXPECT_TRUE(list[1].active);
  EXPECT_FLOAT_EQ(list[1].valenceSum, 2.0f);
  EXPECT_FLOAT_EQ(list[2].valenceSum, 4.0f) << "the third added, now last";
  EXPECT_FLOAT_EQ(list[2].weight, 0.0f) << "letters give 0";
  EXPECT_FALSE(list[2].active);
}

TEST(BondValenceDialog, AfterOkAnEntryForOxygenChangesTheEnergyOfOxygenOnly) {
  Refinement r;
  r.record.mCalculateBondStrengths = true;
  std::vector<double> before;
  for (int i = 0; i < r.specimen->mNumAtoms; ++i) before.push_back(r.record.ValenceSumPotential(i));
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<TBondValenceDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    for (const char* list : {"firstAtom", "secondAtom"}) {
      auto* l = dialog->findChild<QListWidget*>(QString::fromLatin1(list));
      QListWidgetItem* item = l->findItems(QString::fromLatin1(list[0] == 'f' ? "O" : "Fe"), Qt::MatchExactly).value(0);
      l->setCurrentItem(item);
      Q_EMIT l->itemClicked(item);
    }
    dialog->findChild<QPushButton*>(QStringLiteral("addBond"))->click();
    dialog->findChild<QTableWidget*>(QStringLiteral("tableWidget"))->item(0, 0)->setCheckState(Qt::Checked);
    dialog->accept();
  });
  ASSERT_TRUE(GetBondValenceParameters(&r.record));
  ASSERT_EQ(r.specimen->mBondStrengths.size(), 1u) << "the specimen's list follows";
  for (int i = 0; i < r.specimen->mNumAtoms; ++i) {
    const double now = r.record.ValenceSumPotential(i);
    if (r.specimen->mAtoms[i].atomicNumber == 8) EXPECT_NE(now, before[size_t(i)]) << i;
    else EXPECT_EQ(now, before[size_t(i)]) << i;
  }
}

// ---- chemical bonds ---------------------------------------------------------------------------

TEST(ChemicalBondDialog, OpensOnTheMeansAndSuggestsTheSumOfTheCovalentRadii) {
  Refinement r;
  {
    TChemicalBondDialog dialog(&r.record, nullptr);
    EXPECT_EQ(Child<QLineEdit>(dialog, "distance")->text(), QStringLiteral("2.000"));
    EXPECT_EQ(Child<QLineEdit>(dialog, "energy")->text(), QStringLiteral("1.000"));
    EXPECT_EQ(Child<QComboBox>(dialog, "potentialTypeChoice")->itemText(2), QStringLiteral("Tersoff+LennardJones"));
  }
  ChemicalBond a, b;
  a.typeAtom1 = a.typeAtom2 = 26, a.optimumDistance = 1.4f, a.weight = 1.0f, a.use3Ddistance = true;
  b.typeAtom1 = 26, b.typeAtom2 = 8, b.optimumDistance = 1.6f, b.weight = 3.0f;
  r.record.mChemicalBondData.bonds = {a, b};
  r.record.mChemicalBondData.numberOfBonds = 2;
  TChemicalBondDialog dialog(&r.record, nullptr);
  EXPECT_EQ(Child<QLineEdit>(dialog, "distance")->text(), QStringLiteral("1.500"));
  EXPECT_EQ(Child<QLineEdit>(dialog, "energy")->text(), QStringLiteral("2.000"));
  auto* lines = Child<QListWidget>(dialog, "bondList");
  ASSERT_EQ(lines->count(), 2);
  EXPECT_EQ(lines->item(0)->text(), QStringLiteral("Fe - Fe : 1.400 : 1.000 : 3d"));
  EXPECT_EQ(lines->item(1)->text(), QStringLiteral("Fe - O  : 1.600 : 3.000 : 2d"));

  CellSpecimen carbon = MakeCellSpecimen({{"C", 0, 0, 0}, {"C", 1.4, 0, 0}}, 20.0);
  TStructureRefinement record;
  TRefinementSpecimen specimen(carbon.specimen.get(), &record);
  record.mSpecimen = &specimen;
  TChemicalBondDialog c(&record, nullptr);
  for (const char* name : {"firstAtom", "secondAtom"}) {
    auto* list = Child<QListWidget>(c, name);
    Q_EMIT list->itemClicked(list->item(0));
  }
  EXPECT_EQ(Child<QLineEdit>(c, "distance")->text(), QString::asprintf("%.3f", 2.0 * double(atomicRadius(6))));
  EXPECT_TRUE(Child<QPushButton>(c, "addBond")->isEnabled());
}

TEST(ChemicalBondDialog, LinesTheChoiceOfPotentialAndWhatOkStores) {
  Refinement r;
  TChemicalBondDialog dialog(&r.record, nullptr);
  auto* first = Child<QListWidget>(dialog, "firstAtom");
  auto* second = Child<QListWidget>(dialog, "secondAtom");
  auto* lines = Child<QListWidget>(dialog, "bondList");
  Q_EMIT first->itemClicked(first->findItems(QStringLiteral("Fe"), Qt::MatchExactly).value(0));
  Q_EMIT second->itemClicked(second->findItems(QStringLiteral("O"), Qt::MatchExactly).value(0));
  Child<QLineEdit>(dialog, "distance")->setText(QStringLiteral("2.1"));
  Child<QLineEdit>(dialog, "energy")->setText(QStringLiteral("0.5"));
  Child<QCheckBox>(dialog, "twoDBond")->setChecked(true);
  Child<QPushButton>(dialog, "addBond")->click();
  ASSERT_EQ(lines->count(), 1);
  EXPECT_EQ(lines->item(0)->text(), QStringLiteral("Fe - O  : 2.100 : 0.500 : 2d"));
  EXPECT_TRUE(r.record.mIncludeBondDistances) << "Add switches the distances on at once";
  EXPECT_FALSE(Child<QPushButton>(dialog, "modifyBond")->isEnabled()) << "no line chosen";
  Child<QCheckBox>(dialog, "twoDBond")->setChecked(false);
  lines->setCurrentRow(0);
  Q_EMIT lines->itemClicked(lines->item(0));
  EXPECT_TRUE(Child<QCheckBox>(dialog, "twoDBond")->isChecked());
  EXPECT_TRUE(Child<QPushButton>(dialog, "modifyBond")->isEnabled());

  // The table holds 20 entries: a 21st is refused with a message.
  for (int i = 1; i < kMaxChemicalBonds; ++i) Child<QPushButton>(dialog, "addBond")->click();
  CapturingMessageSink sink;
  Child<QPushButton>(dialog, "addBond")->click();
  EXPECT_EQ(lines->count(), kMaxChemicalBonds);
  ASSERT_FALSE(sink.messages().isEmpty());

  // Tersoff, chosen and cancelled, still switches the distances on.
  r.record.mIncludeBondDistances = false;
  auto* choice = Child<QComboBox>(dialog, "potentialTypeChoice");
  choice->setCurrentIndex(1);
  dialog.specifyPotentialType(1);
  EXPECT_EQ(Child<QLineEdit>(dialog, "distance")->text(), QStringLiteral("1.42"));
  EXPECT_EQ(Child<QLineEdit>(dialog, "energy")->text(), QStringLiteral("1.0"));
  EXPECT_EQ(Child<QLabel>(dialog, "potentialDescription")->text(),
            QStringLiteral("Tersoff Potential\nCurrently only C-C bonds"));
  EXPECT_EQ(Child<QLabel>(dialog, "energyLabel")->text(), QStringLiteral("Weight:"));
  dialog.reject();
  EXPECT_TRUE(r.record.mIncludeBondDistances);
  EXPECT_EQ(r.record.mBondingPotentialType, 0) << "the choice is OK's";

  dialog.accept();
  EXPECT_EQ(r.record.mBondingPotentialType, 1);
  EXPECT_TRUE(r.record.mUseTershoffPotential);
  const ChemicalBondData& data = r.record.mChemicalBondData;
  ASSERT_EQ(data.numberOfBonds, kMaxChemicalBonds);
  EXPECT_EQ(data.bonds[0].typeAtom1, 26);
  EXPECT_EQ(data.bonds[0].typeAtom2, 8);
  EXPECT_FLOAT_EQ(data.bonds[0].optimumDistance, 2.1f);
  EXPECT_FALSE(data.bonds[0].use3Ddistance);
  EXPECT_TRUE(data.bonds[0].isActive);

  // Lennard-Jones with no lines stores the distances off.
  qDeleteAll(lines->findItems(QStringLiteral("*"), Qt::MatchWildcard));
  choice->setCurrentIndex(0);
  dialog.accept();
  EXPECT_EQ(r.record.mChemicalBondData.numberOfBonds, 0);
  EXPECT_FALSE(r.record.mIncludeBondDistances);
}

TEST(ConstraintDialogs, TextsShowWhole) {
  Refinement r;
  TBondValenceDialog valences(&r.record, nullptr);
  TChemicalBondDialog bonds(&r.record, nullptr);
  for (QDialog* d : {static_cast<QDialog*>(&valences), static_cast<QDialog*>(&bonds)}) {
    d->show();
    FlushEvents();
    EXPECT_EQ(ClippedTexts(d), "") << d->objectName().toStdString();
  }
  SaveWindowScreenshot(valences, "bond_valence_dialog");
  SaveWindowScreenshot(bonds, "chemical_bond_dialog");
}

}  // namespace refinement_settings_test
