// The crystal data dialog with its choosers and sub-dialogs, the symmetry
// operator dialog and the periodic table. The expanded cells are checked
// with python3-spglib (skipped without it).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>

#include "crystal/ui/CrystalWidgets.h"
#include "crystal/ui/SpaceGroupChoosers.h"
#include "crystal/ui/TAtomTable.h"
#include "crystal/ui/TBasisAtomsDialog.h"
#include "crystal/ui/TPeriodicTableDialog.h"
#include "crystal/ui/TSymmopsDialog.h"
#include "crystal/ui/TViewCrystalDataDialog.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/crystal/ui/CrystalEditorsTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

using Dialog = TViewCrystalDataDialog;

void PressButton(QDialog* dialog, QDialogButtonBox::StandardButton which) {
  QTest::mouseClick(dialog->findChild<QDialogButtonBox*>("buttonBox")->button(which), Qt::LeftButton);
}

// Acts on the next modal dialog of type T.
template <class T>
void WhenModalOf(std::function<void(T*)> act) {
  WhenModal([act](QWidget* modal) {
    if (auto* dialog = qobject_cast<T*>(modal))
      act(dialog);
    else
      WhenModalOf<T>(act);
  });
}

// Chooses the group in the chooser that system's combo entry opens.
void ChooseGroup(Dialog& dialog, int number, int setting = -1) {
  WhenModalOf<TSpaceGroupChooser>([=](TSpaceGroupChooser* chooser) {
    chooser->findChild<QLineEdit*>("lineEdit")->setText(QString::number(number));
    if (setting >= 0) chooser->findChild<QCheckBox*>("secondSetting")->setChecked(setting == 1);
    PressButton(chooser, QDialogButtonBox::Ok);
  });
  dialog.setSpacegroup(Dialog::SystemIndex(number));
}

// Runs the edit-crystal-structure command on the crystal; act drives the
// dialog, which is then accepted or cancelled.
bool EditStructure(TCrystal* crystal, std::function<void(Dialog&)> act, bool accept = true) {
  WhenModalOf<Dialog>([=](Dialog* dialog) {
    act(*dialog);
    PressButton(dialog, accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
    if (dialog->isVisible()) dialog->reject();  // a refused OK
  });
  return EditCrystalStructure(crystal, "test", nullptr);
}

QString CellText(const Dialog& dialog, Dialog::CellField f) { return dialog.field(f)->text(); }

std::unique_ptr<TCrystal> P1(double a, double b, double c, double alpha, double beta, double gamma,
                             const std::vector<BasisSite>& basis) {
  return std::unique_ptr<TCrystal>(MakeCrystal(a, b, c, alpha, beta, gamma, 1, false, basis));
}

// The space group python3-spglib finds for the crystal's unit-cell atoms, 0
// when spglib is missing.
int SpglibGroup(const TCrystal& crystal) {
  QByteArray input = QByteArray::number(crystal.mA, 'g', 12) + ' ' + QByteArray::number(crystal.mB, 'g', 12) + ' ' +
                     QByteArray::number(crystal.mC, 'g', 12);
  for (double angle : {crystal.mAlpha, crystal.mBeta, crystal.mGamma})
    input += ' ' + QByteArray::number(angle * 180.0 / M_PI, 'g', 12);
  input += '\n';
  for (int i = 0; i < crystal.mNumAtoms; ++i) {
    const TAtom& atom = crystal.mAtoms[i];
    input += QByteArray::number(atom.atomicNumber) + ' ' + QByteArray::number(atom.x, 'g', 12) + ' ' +
             QByteArray::number(atom.y, 'g', 12) + ' ' + QByteArray::number(atom.z, 'g', 12) + '\n';
  }
  QProcess python;
  python.start("/usr/bin/python3", {SourceTreePath("tests/crystal/ui/check_space_group.py")});
  if (!python.waitForStarted(10000)) return 0;
  python.write(input);
  python.closeWriteChannel();
  if (!python.waitForFinished(30000) || python.exitCode() == 77) return 0;
  return python.readAllStandardOutput().trimmed().toInt();
}

QByteArray SavedStructure(TCrystal& crystal, const QString& folder, const QString& name) {
  QString path = folder + "/" + name + ".at";
  EXPECT_TRUE(crystal.SaveAsStructureFile(path));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

// ---- cell rules ----

TEST(CrystalDataDialog, CellFieldsFollowTheCrystalSystem) {
  struct Case {
    const char* name;
    double alpha;  // of the P 1 start cell (a 4, b 5, c 6, beta 95, gamma 100)
    int group;
    int setting;
    QStringList texts;     // a b c alpha beta gamma after the choice
    QString enabled;       // one letter per field: E enabled, d disabled
    bool hexagonal;
    // After typing 4.5 into a (and 70 into alpha when it is enabled).
    QStringList followed;
  };
  const Case cases[] = {
      {"cubic 225", 80, 225, 0, {"4.0000", "4.0000", "4.0000", "90.00", "90.00", "90.00"}, "Eddddd", false,
       {"4.5", "4.5", "4.5", "90.00", "90.00", "90.00"}},
      {"hexagonal 194", 80, 194, -1, {"4.0000", "4.0000", "6.0000", "90.00", "90.00", "120.00"}, "EdEddd", true,
       {"4.5", "4.5", "6.0000", "90.00", "90.00", "120.00"}},
      {"trigonal 166, rhombohedral axes", 80, 166, 1, {"4.0000", "4.0000", "4.0000", "80.00", "80.00", "80.00"},
       "EddEdd", false, {"4.5", "4.5", "4.5", "70", "70", "70"}},
      {"monoclinic 14", 80, 14, -1, {"4.0000", "5.0000", "6.0000", "90.00", "95.00", "90.00"}, "EEEdEd", false,
       {"4.5", "5.0000", "6.0000", "90.00", "95.00", "90.00"}},
      {"triclinic 2", 80, 2, -1, {"4.0000", "5.0000", "6.0000", "80.00", "95.00", "100.00"}, "EEEEEE", false,
       {"4.5", "5.0000", "6.0000", "70", "95.00", "100.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto crystal = P1(4, 5, 6, c.alpha, 95, 100, {{"Si", 0.1, 0.2, 0.3}});
    Dialog dialog(crystal.get());
    ChooseGroup(dialog, c.group, c.setting);
    EXPECT_EQ(dialog.editedCrystal()->mSpaceGroup, c.group);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("spacegroupNumber")->text(), QString::number(c.group));
    QStringList texts;
    QString enabled;
    for (int f = 0; f < Dialog::kNumCellFields; ++f) {
      texts << CellText(dialog, Dialog::CellField(f));
      enabled += dialog.field(Dialog::CellField(f))->isEnabled() ? 'E' : 'd';
    }
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(enabled, c.enabled);
    EXPECT_EQ(dialog.editedCrystal()->mHexagonal, c.hexagonal);
    EXPECT_TRUE(dialog.modified());

    QTest::keyClicks(dialog.field(Dialog::kA), "");
    dialog.field(Dialog::kA)->selectAll();
    QTest::keyClicks(dialog.field(Dialog::kA), "4.5");
    if (dialog.field(Dialog::kAlpha)->isEnabled()) {
      dialog.field(Dialog::kAlpha)->selectAll();
      QTest::keyClicks(dialog.field(Dialog::kAlpha), "70");
    }
    QStringList followed;
    for (int f = 0; f < Dialog::kNumCellFields; ++f) followed << CellText(dialog, Dialog::CellField(f));
    EXPECT_EQ(followed, c.followed);
    PressButton(&dialog, QDialogButtonBox::Ok);
    const TCrystal& edited = *dialog.editedCrystal();
    const double expected[6] = {4.5, 4.5, 4.5, 70.0, 70.0, 70.0};
    const double* values[6] = {&edited.mA, &edited.mB, &edited.mC, &edited.mAlpha, &edited.mBeta, &edited.mGamma};
    for (int f = 0; f < 6; ++f) {
      if (c.followed[f] != QString::number(expected[f])) continue;
      const double value = f >= 3 ? *values[f] * 180.0 / M_PI : *values[f];
      EXPECT_NEAR(value, expected[f], 1e-5) << f;
    }
  }
}

TEST(CrystalDataDialog, AChooserStartsAtTheCurrentGroupOnlyInItsOwnSystem) {
  auto crystal = P1(4, 4, 4, 90, 90, 90, {{"Si", 0, 0, 0}});
  crystal->SetSpacegroup(227, true);
  Dialog dialog(crystal.get());
  EXPECT_EQ(dialog.findChild<QComboBox*>("spacegroupChooser")->currentIndex(), 5);
  int startNumber = 0;
  bool startSetting = false;
  for (int system : {5, 2}) {
    WhenModalOf<TSpaceGroupChooser>([&](TSpaceGroupChooser* chooser) {
      startNumber = chooser->spaceGroupNumber;
      startSetting = chooser->secondSetting();
      PressButton(chooser, QDialogButtonBox::Cancel);
    });
    dialog.setSpacegroup(system);
    EXPECT_EQ(startNumber, system == 5 ? 227 : 75);
    EXPECT_EQ(startSetting, system == 5);
    EXPECT_EQ(dialog.findChild<QComboBox*>("spacegroupChooser")->currentIndex(), 5);
  }
  EXPECT_FALSE(dialog.modified());
  // A hexagonal choice keeps the setting flag of the group before it.
  ChooseGroup(dialog, 194);
  EXPECT_TRUE(dialog.editedCrystal()->mSecondSetting);
}

TEST(CrystalDataDialog, OkRefusesCellTextsThatAreNoCellLengthOrAngle) {
  auto crystal = P1(4, 5, 6, 90, 90, 90, {{"Si", 0, 0, 0}});
  Dialog dialog(crystal.get());
  struct Case {
    Dialog::CellField field;
    const char* text;
    const char* named;
  };
  for (const Case& c : {Case{Dialog::kA, "", "axis A"}, Case{Dialog::kB, "0", "axis B"},
                        Case{Dialog::kC, "abc", "axis C"}, Case{Dialog::kGamma, "175", "Gamma"},
                        Case{Dialog::kAlpha, "5", "Alpha"}}) {
    const QString kept = dialog.field(c.field)->text();
    dialog.field(c.field)->setText(c.text);
    CapturingMessageSink sink;
    PressButton(&dialog, QDialogButtonBox::Ok);
    EXPECT_NE(dialog.result(), QDialog::Accepted) << c.text;
    ASSERT_EQ(sink.messages().size(), 1) << c.text;
    EXPECT_TRUE(sink.messages()[0].contains(c.named)) << sink.messages()[0].toStdString();
    dialog.field(c.field)->setText(kept);
  }
  SaveEditorScreenshot(&dialog, "crystal_data_dialog");
  PressButton(&dialog, QDialogButtonBox::Ok);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// ---- the opener: accepted and cancelled edits ----

TEST(CrystalDataDialog, SpaceGroupChoicesExpandTheBasis) {
  auto silicon = P1(5.431, 5.431, 5.431, 90, 90, 90, {{"Si", 0, 0, 0}});
  EXPECT_TRUE(EditStructure(silicon.get(), [](Dialog& d) { ChooseGroup(d, 227); }));
  EXPECT_EQ(silicon->mSpaceGroup, 227);
  EXPECT_EQ(silicon->mNumAtoms, 8);
  const int found = SpglibGroup(*silicon);
  if (found) EXPECT_EQ(found, 227);

  auto rutile = P1(4.594, 4.594, 2.959, 90, 90, 90, {{"Ti", 0, 0, 0}, {"O", 0.305, 0.305, 0}});
  EXPECT_TRUE(EditStructure(rutile.get(), [](Dialog& d) { ChooseGroup(d, 136); }));
  EXPECT_EQ(rutile->mNumAtoms, 6);
  const int rutileGroup = SpglibGroup(*rutile);
  if (rutileGroup) EXPECT_EQ(rutileGroup, 136);
  if (!found || !rutileGroup) GTEST_SKIP() << "python3-spglib missing: the expanded cells are not checked";
}

TEST(CrystalDataDialog, CancelOrNoChangeLeavesTheCrystalAsItWas) {
  QTemporaryDir folder;
  auto crystal = P1(4.1, 4.2, 4.3, 90, 91, 90, {{"Fe", 0.1, 0.2, 0.3}, {"O", 1.0 / 3.0, 0.5, 0.25, 1.0 / 3.0}});
  const QByteArray before = SavedStructure(*crystal, folder.path(), "before");
  auto everything = [](Dialog& d) {
    d.field(Dialog::kA)->selectAll();
    QTest::keyClicks(d.field(Dialog::kA), "7");
    ChooseGroup(d, 221);
    WhenModalOf<TBasisAtomsDialog>([](TBasisAtomsDialog* basis) {
      QTest::mouseClick(basis->findChild<QPushButton*>("addAtom"), Qt::LeftButton);
      PressButton(basis, QDialogButtonBox::Ok);
    });
    d.showBasis();
    WhenModalOf<TSymmopsDialog>([](TSymmopsDialog* symmops) {
      QTest::mouseClick(symmops->findChild<QPushButton*>("addSymmop"), Qt::LeftButton);
      PressButton(symmops, QDialogButtonBox::Ok);
    });
    d.showSymmops();
  };
  EXPECT_FALSE(EditStructure(crystal.get(), everything, false));
  EXPECT_EQ(SavedStructure(*crystal, folder.path(), "cancelled"), before);
  EXPECT_FALSE(EditStructure(crystal.get(), [](Dialog&) {}));
  EXPECT_EQ(SavedStructure(*crystal, folder.path(), "unchanged"), before);
}

TEST(CrystalDataDialog, AnAddedOperatorDoublesTheAtoms) {
  auto crystal = P1(4, 4, 4, 90, 90, 90, {{"Fe", 0.1, 0.2, 0.3}, {"O", 0.25, 0.4, 0.6}});
  ASSERT_EQ(crystal->mNumAtoms, 2);
  Dialog* seen = nullptr;
  EXPECT_TRUE(EditStructure(crystal.get(), [&](Dialog& d) {
    seen = &d;
    WhenModalOf<TSymmopsDialog>([](TSymmopsDialog* symmops) {
      QTest::mouseClick(symmops->findChild<QPushButton*>("addSymmop"), Qt::LeftButton);
      QTableWidget* table = symmops->table();
      table->item(1, 0)->setText("-x");
      table->item(1, 1)->setText("-y");
      PressButton(symmops, QDialogButtonBox::Ok);
    });
    d.showSymmops();
    EXPECT_EQ(d.findChild<QLabel*>("numUnitCellAtoms")->text(), "4");
    EXPECT_EQ(d.findChild<QLabel*>("numSymmetryOperators")->text(), "2");
  }));
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(crystal->mNumSymops, 2);
  EXPECT_STREQ(crystal->mSymopText[1], "-x,-y,z");
  EXPECT_EQ(crystal->mNumAtoms, 4);
  EXPECT_EQ(crystal->mSpaceGroup, 1);
}

// ---- symmetry operators ----

std::unique_ptr<TCrystal> WithOperators(const std::vector<const char*>& texts) {
  auto crystal = P1(4, 4, 4, 90, 90, 90, {{"Fe", 0.1, 0.2, 0.3}});
  crystal->SetSpacegroup(2, false);
  crystal->mNumSymops = int(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) std::strcpy(crystal->mSymopText[i], texts[i]);
  return crystal;
}

TEST(SymmopsDialog, ShowsThePartsAndStoresCompleteRows) {
  auto crystal = WithOperators({" x , y , z ", "-x+1/2,y,-z", "y,x"});
  TSymmopsDialog dialog(crystal.get());
  QTableWidget* table = dialog.table();
  EXPECT_EQ(ColumnTexts(table, 0), (QStringList{"x", "-x+1/2", "y"}));
  EXPECT_EQ(ColumnTexts(table, 2), (QStringList{"z", "-z", ""}));
  EXPECT_FALSE(dialog.modified());
  // The emptied z of row 2 drops that row; the third row never had one.
  table->item(1, 2)->setText("");
  EXPECT_TRUE(dialog.modified());
  PressButton(&dialog, QDialogButtonBox::Ok);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(crystal->mNumSymops, 1);
  EXPECT_STREQ(crystal->mSymopText[0], "x,y,z");
  EXPECT_EQ(crystal->mSpaceGroup, 2);  // no row added or removed
}

TEST(SymmopsDialog, OkKeepsTheTextOfAnOpenEditor) {
  auto crystal = WithOperators({"x,y,z", "-x,-y,-z"});
  TSymmopsDialog dialog(crystal.get());
  dialog.show();
  dialog.table()->setCurrentCell(1, 2);
  dialog.table()->editItem(dialog.table()->item(1, 2));
  auto* editor = dialog.table()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "z+1/2");
  PressButton(&dialog, QDialogButtonBox::Ok);
  ASSERT_EQ(crystal->mNumSymops, 2);
  EXPECT_STREQ(crystal->mSymopText[1], "-x,-y,z+1/2");
  EXPECT_EQ(crystal->mSymops[1](2, 2), 1.0);
  EXPECT_EQ(crystal->mSymops[1](2, 3), 0.5);
}

TEST(SymmopsDialog, PlusAndMinusRenumberTheGroupOnlyOnOk) {
  auto crystal = WithOperators({"x,y,z", "-x,-y,-z"});
  {
    TSymmopsDialog dialog(crystal.get());
    QTest::mouseClick(dialog.findChild<QPushButton*>("addSymmop"), Qt::LeftButton);
    EXPECT_EQ(ColumnTexts(dialog.table(), 0), (QStringList{"x", "-x", "x"}));
    PressButton(&dialog, QDialogButtonBox::Cancel);
    EXPECT_EQ(crystal->mSpaceGroup, 2);
    EXPECT_EQ(crystal->mNumSymops, 2);
  }
  {
    TSymmopsDialog dialog(crystal.get());
    QTest::mouseClick(dialog.findChild<QPushButton*>("deleteSymmop"), Qt::LeftButton);  // no current row
    EXPECT_EQ(dialog.table()->rowCount(), 2);
    EXPECT_TRUE(dialog.modified());
    dialog.table()->setCurrentCell(0, 0);
    QTest::mouseClick(dialog.findChild<QPushButton*>("deleteSymmop"), Qt::LeftButton);
    SaveEditorScreenshot(&dialog, "symmetry_operators_dialog");
    PressButton(&dialog, QDialogButtonBox::Ok);
    EXPECT_EQ(crystal->mSpaceGroup, 1);
    ASSERT_EQ(crystal->mNumSymops, 1);
    EXPECT_STREQ(crystal->mSymopText[0], "-x,-y,-z");
  }
  auto empty = WithOperators({});
  TSymmopsDialog dialog(empty.get());
  QTest::mouseClick(dialog.findChild<QPushButton*>("addSymmop"), Qt::LeftButton);
  EXPECT_EQ(ColumnTexts(dialog.table(), 1), (QStringList{"y"}));
}

TEST(SymmopsDialog, OkRefusesOperatorsTheCrystalCannotHold) {
  struct Case {
    const char* name;
    QStringList row;  // the parts of row 2
    int rows;         // copies of the identity added after it
    const char* named;
  };
  const QString longPart = "x+" + QString("1/2+").repeated(8) + "1/2";
  const Case cases[] = {
      {"unreadable", {"x", "q", "z"}, 0, "Row 2"},
      {"comma in a part", {"x", "y,z", "z"}, 0, "Row 2"},
      {"part over 31 characters", {"x", longPart, "z"}, 0, "Row 2"},
      {"more than 200 rows", {"-x", "-y", "z"}, 199, "200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto crystal = WithOperators({"x,y,z", "-x,-y,-z"});
    TSymmopsDialog dialog(crystal.get());
    for (int col = 0; col < 3; ++col) dialog.table()->item(1, col)->setText(c.row[col]);
    for (int i = 0; i < c.rows; ++i) {
      dialog.table()->setCurrentCell(-1, -1);
      dialog.addSymmop();
    }
    CapturingMessageSink sink;
    PressButton(&dialog, QDialogButtonBox::Ok);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages()[0].contains(c.named)) << sink.messages()[0].toStdString();
    EXPECT_EQ(crystal->mNumSymops, 2);
    EXPECT_STREQ(crystal->mSymopText[1], "-x,-y,-z");
  }
}

// ---- the document's crystal dialogs ----

TEST(CrystalDocumentDialogs, AreThisLibrarysAndForwardTheRest) {
  struct Previous final : StructureDocumentDialogs {
    bool SimulationParameters(TQuorixDataObject*, const QString&) override { return true; }
    bool LayeredSimulationParameters(TQuorixDataObject*, const QString&) override { return false; }
    DialogAnswer BasisAtoms(TCrystal*, const QString&, QWidget*) override { return {}; }
    DialogAnswer SymmetryOperators(TCrystal*, const QString&, QWidget*) override { return {}; }
    void AtomsInUnitCell(TCrystal*, const QString&, QWidget*) override {}
    bool SliceMethod(bool, bool*) override { return false; }
    DialogAnswer PhasePlate(TQuorixDataObject*) override { return {}; }
    bool Absorption(AbsorptionControl*) override { return false; }
    QString ChooseSaveStructureFile(const QString&, const QString&) override { return "chosen.at"; }
    QString ChooseNewStructureFile(const QString&, const QString&, const QString&) override { return {}; }
    bool OptionKeyDown() override { return false; }
  } previous;
  StructureDocumentDialogs* kept = SetStructureDocumentDialogs(&previous);
  InstallCrystalWidgets();
  StructureDocumentDialogs* installed = GetStructureDocumentDialogs();
  ASSERT_NE(installed, &previous);
  EXPECT_EQ(installed->ChooseSaveStructureFile("Save", "x.at"), "chosen.at");
  EXPECT_TRUE(installed->SimulationParameters(nullptr, "t"));

  auto crystal = P1(4, 4, 4, 90, 90, 90, {{"Fe", 0.1, 0.2, 0.3}});
  QString title;
  WhenModalOf<TBasisAtomsDialog>([&](TBasisAtomsDialog* basis) {
    title = basis->windowTitle();
    basis->table()->item(0, 1)->setText("0.5");
    PressButton(basis, QDialogButtonBox::Ok);
  });
  const DialogAnswer answer = installed->BasisAtoms(crystal.get(), "Basis (Motif) Atoms for si", nullptr);
  EXPECT_TRUE(answer.accepted);
  EXPECT_TRUE(answer.changed);
  EXPECT_EQ(title, "Basis (Motif) Atoms for si");
  EXPECT_EQ(crystal->mBasisAtoms[0].x, 0.5);
  WhenModalOf<TSymmopsDialog>([](TSymmopsDialog* symmops) { PressButton(symmops, QDialogButtonBox::Cancel); });
  EXPECT_FALSE(installed->SymmetryOperators(crystal.get(), "Symmetry Operators for si", nullptr).accepted);
  SetStructureDocumentDialogs(kept);
}

// ---- periodic table ----

TEST(PeriodicTableDialog, EachFrameGivesItsElement) {
  TPeriodicTableDialog dialog(0);
  EXPECT_EQ(dialog.currentFrame(), nullptr);
  for (int z = 1; z <= 92; ++z) {
    auto* frame = dialog.findChild<TElementFrame*>(QString("widget_%1").arg(z));
    ASSERT_NE(frame, nullptr) << z;
    EXPECT_EQ(frame->geometry(), TPeriodicTableDialog::ElementBox(z)) << z;
    QTest::mouseClick(frame, Qt::LeftButton);
    EXPECT_EQ(dialog.elementNumber, z);
    EXPECT_EQ(dialog.currentFrame(), frame);
  }
  // No two boxes overlap, and all lie on the picture.
  const QRect picture(8, 12, 491, 280);
  for (int z = 1; z <= 92; ++z) {
    EXPECT_TRUE(picture.contains(TPeriodicTableDialog::ElementBox(z))) << z;
    for (int other = z + 1; other <= 92; ++other)
      EXPECT_FALSE(TPeriodicTableDialog::ElementBox(z).intersects(TPeriodicTableDialog::ElementBox(other)))
          << z << " " << other;
  }
  EXPECT_EQ(TPeriodicTableDialog::ElementBox(26).topLeft(), QPoint(200, 104));
  EXPECT_EQ(TPeriodicTableDialog::ElementBox(71).topLeft(), QPoint(66, 162));
  EXPECT_EQ(TPeriodicTableDialog::ElementBox(57).topLeft(), QPoint(92, 226));
  EXPECT_EQ(TPeriodicTableDialog::ElementBox(91).topLeft(), QPoint(146, 260));
}

TEST(PeriodicTableDialog, TheMarkFollowsTheChosenElement) {
  TPeriodicTableDialog dialog(26);
  auto* iron = dialog.findChild<TElementFrame*>("widget_26");
  auto* oxygen = dialog.findChild<TElementFrame*>("widget_8");
  EXPECT_TRUE(iron->selected);
  QTest::mouseClick(iron, Qt::LeftButton);
  EXPECT_EQ(dialog.elementNumber, 26);
  QTest::mouseClick(oxygen, Qt::LeftButton);
  EXPECT_FALSE(iron->selected);
  EXPECT_TRUE(oxygen->selected);
  EXPECT_EQ(dialog.elementNumber, 8);
  const QImage marked = oxygen->grab().toImage();
  EXPECT_EQ(marked.pixelColor(1, 10), QColor(Qt::red));
  SaveEditorScreenshot(&dialog, "periodic_table");
  PressButton(&dialog, QDialogButtonBox::Ok);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace

namespace {

TEST(CrystalDataDialog, ABasisChangeSizesTheUnitCellArray) {
  struct Case {
    int atoms;  // before "+" adds one
    int capacity;
  };
  for (const Case& c : {Case{1000, 2002}, Case{999, 200000}}) {
    std::vector<BasisSite> basis;
    for (int i = 0; i < c.atoms; ++i) basis.push_back({"C", (i % 10) / 10.0, (i / 10 % 10) / 10.0, (i / 100) / 10.0});
    auto crystal = P1(20, 20, 20, 90, 90, 90, basis);
    Dialog dialog(crystal.get());
    WhenModalOf<TBasisAtomsDialog>([](TBasisAtomsDialog* basisDialog) {
      basisDialog->table()->setCurrentCell(0, 1);
      QTest::mouseClick(basisDialog->findChild<QPushButton*>("addAtom"), Qt::LeftButton);
      basisDialog->table()->item(1, 3)->setText("0.95");
      PressButton(basisDialog, QDialogButtonBox::Ok);
    });
    dialog.showBasis();
    EXPECT_TRUE(dialog.modified());
    EXPECT_EQ(dialog.editedCrystal()->mCellAtomCapacity, c.capacity) << c.atoms;
    EXPECT_EQ(dialog.editedCrystal()->mNumAtoms, c.atoms + 1);
    EXPECT_EQ(dialog.findChild<QLabel*>("numBasisAtoms")->text(), QString::number(c.atoms + 1));
  }
}

}  // namespace
