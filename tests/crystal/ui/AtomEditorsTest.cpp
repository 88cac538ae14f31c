// The atom table, the unit-cell atoms and atom info dialogs and the basis
// atoms dialog, driven as a user would with QTest.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "crystal/CrystalUi.h"
#include "crystal/StructureTextFile.h"
#include "crystal/TQuorixDataRec.h"
#include "crystal/ui/AtomDialogs.h"
#include "crystal/ui/CrystalEditorSupport.h"
#include "crystal/ui/CrystalWidgets.h"
#include "crystal/ui/TAtomTable.h"
#include "crystal/ui/TBasisAtomsDialog.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/crystal/ui/CrystalEditorsTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

void ClickButton(QDialog& dialog, QDialogButtonBox::StandardButton which) {
  QTest::mouseClick(dialog.findChild<QDialogButtonBox*>("buttonBox")->button(which), Qt::LeftButton);
}

// Replaces the text of a line edit as typing does (textEdited is emitted).
void TypeOrClear(QLineEdit* field, const QString& text) {
  field->selectAll();
  if (text.isEmpty())
    QTest::keyClick(field, Qt::Key_Backspace);
  else
    QTest::keyClicks(field, text);
}

// ---- atom table ----

TEST(AtomTable, TurnsCellSignalsIntoTextAndColourSignals) {
  TAtomTable table;
  table.setRowCount(6);
  table.setColumnCount(8);
  QSignalSpy texts(&table, &TAtomTable::textChanged);
  QSignalSpy colours(&table, &TAtomTable::colorChanged);

  // A new text item, and an edit committed in the cell's editor.
  table.setItem(5, 3, new QTableWidgetItem("0.25"));
  ASSERT_EQ(texts.count(), 1);
  EXPECT_EQ(texts.takeFirst(), (QList<QVariant>{5, 3, QString("0.25")}));
  table.show();
  table.setCurrentCell(5, 3);
  table.editItem(table.item(5, 3));
  auto* editor = table.findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "0.75");
  EXPECT_EQ(texts.count(), 0);
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();  // the delegate commits through a queued call
  ASSERT_EQ(texts.count(), 1);
  EXPECT_EQ(texts.takeFirst(), (QList<QVariant>{5, 3, QString("0.75")}));

  // The swatch column never reports text; a double click on a text cell
  // opens no colour dialog.
  auto* swatch = new QTableWidgetItem();
  swatch->setData(Qt::DecorationRole, QColor(Qt::red));
  table.setItem(1, 7, swatch);
  swatch->setData(Qt::DecorationRole, QColor(Qt::green));
  EXPECT_EQ(texts.count(), 0);
  {
    ScriptedColorDialog chooser{QColor(Qt::blue)};
    table.handleCellDoubleClicked(1, 2);
    EXPECT_EQ(ScriptedColorDialog::opened, 0);
    table.handleCellDoubleClicked(1, 7);
    ASSERT_EQ(colours.count(), 1);
    EXPECT_EQ(colours.takeFirst(), (QList<QVariant>{1, QColor(Qt::blue)}));
    EXPECT_EQ(swatch->data(Qt::DecorationRole).value<QColor>(), QColor(Qt::green));
  }
  ScriptedColorDialog cancelled;
  table.handleCellDoubleClicked(1, 7);
  EXPECT_EQ(ScriptedColorDialog::opened, 1);
  EXPECT_EQ(colours.count(), 0);
}

// ---- unit-cell atoms ----

TEST(AtomDialog, ListsTheUnitCellAtomsAndWritesNothingBack) {
  std::unique_ptr<TCrystal> crystal(
      MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Fe2", 1.0 / 3.0, 0.5, 0.0, 1.0, 0.25}}));
  TAtomDialog dialog(crystal.get());
  EXPECT_EQ(dialog.windowTitle(), "Atoms in the Unit Cell");
  ASSERT_EQ(dialog.table()->rowCount(), 1);
  QStringList row;
  for (int c = 0; c < 6; ++c) row << dialog.table()->item(0, c)->text();
  EXPECT_EQ(row, (QStringList{"Fe2", "0.3333", "0.5000", "0.0000", "0.2500", "1.0000"}));
  SaveEditorScreenshot(&dialog, "unit_cell_atoms_dialog");
  dialog.table()->item(0, 1)->setText("0.9");
  QTest::mouseClick(dialog.findChild<QPushButton*>("dismiss"), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(crystal->mAtoms[0].x, 1.0 / 3.0);

  TCrystal empty;
  empty.AllocateAtoms(0);
  EXPECT_EQ(TAtomDialog(&empty).table()->rowCount(), 0);
}

// ---- atom info ----

TEST(AtomInfoDialog, WritesOnlyTheFieldsTheUserEdited) {
  EnsureCrystalResources();
  struct Edit {
    const char* field;
    const char* text;
  };
  struct Case {
    const char* name;
    std::vector<Edit> edits;
    bool accept;
    // Expected atom afterwards.
    int z;
    const char* symbol;
    const char* tag;
    double x, y, occupancy;
  };
  const double third = 1.0 / 3.0;
  const Case cases[] = {
      {"x to 0.5", {{"xPos", "0.5"}}, true, 29, "Cu", "2", 0.5, 0.1, third},
      {"x to 0.255 is stored", {{"xPos", "0.255"}}, true, 29, "Cu", "2", double(0.255f), 0.1, third},
      {"only y", {{"yPos", "0.7"}}, true, 29, "Cu", "2", 0.25, double(0.7f), third},
      {"occupancy not a number: refused",
       {{"occupancy", "abc"}, {"xPos", "0.5"}}, true, 29, "Cu", "2", 0.25, 0.1, third},
      {"element fe", {{"symbol", "fe"}}, true, 26, "Fe", "2", 0.25, 0.1, third},
      {"unknown element", {{"symbol", "Xx"}}, true, 29, "Cu", "2", 0.25, 0.1, third},
      {"tag cleared", {{"tag", "-"}, {"xPos", "0.5"}}, true, 29, "Cu", "", 0.5, 0.1, third},
      {"tag typed", {{"tag", "7a"}}, true, 29, "Cu", "7a", 0.25, 0.1, third},
      {"OK without typing", {}, true, 29, "Cu", "2", 0.25, 0.1, third},
      {"cancel", {{"xPos", "0.9"}, {"symbol", "Fe"}}, false, 29, "Cu", "2", 0.25, 0.1, third},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAtom atom;
    std::strcpy(atom.tag, "2");
    atom.x = 0.25;
    atom.y = 0.1;
    atom.occupancy = third;
    TAtomInfoDialog dialog(&atom);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("tag")->text(), "2");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("occupancy")->text(), "0.3333");
    for (const Edit& e : c.edits) TypeOrClear(dialog.findChild<QLineEdit*>(e.field), e.text);
    ClickButton(dialog, c.accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
    EXPECT_EQ(dialog.valuesEdited, !c.edits.empty());
    EXPECT_EQ(atom.atomicNumber, c.z);
    EXPECT_STREQ(atom.symbol, c.symbol);
    EXPECT_STREQ(atom.tag, c.tag);
    EXPECT_EQ(atom.x, c.x);
    EXPECT_EQ(atom.y, c.y);
    EXPECT_EQ(atom.occupancy, c.occupancy);
    EXPECT_EQ(atom.z, 0.0);
    EXPECT_EQ(atom.debyeWaller, 0.5);
  }
}

// OK refuses a changed number field that holds no number, naming it by its
// label; the dialog stays open and the atom keeps its values.
TEST(AtomInfoDialog, TextThatIsNoNumberIsRefusedByItsLabel) {
  EnsureCrystalResources();
  const struct {
    const char* field;
    const char* text;
    const char* message;
  } cases[] = {{"occupancy", "abc", "Occupancy needs a number: \"abc\" is not one."},
               {"xPos", "0.5.1", "X needs a number: \"0.5.1\" is not one."},
               {"dw", "", "Debye Waller needs a number: the field is empty."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    TAtom atom;
    atom.x = 0.25;
    TAtomInfoDialog dialog(&atom);
    dialog.show();
    TypeOrClear(dialog.findChild<QLineEdit*>(c.field), c.text);
    CapturingMessageSink sink;
    ClickButton(dialog, QDialogButtonBox::Ok);
    EXPECT_EQ(sink.messages().join(" | ").toStdString(), std::string(c.message));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(atom.x, 0.25);
    EXPECT_EQ(atom.debyeWaller, 0.5);
    dialog.reject();
  }
}

TEST(AtomInfoDialog, IsTheFactorysAtomEditor) {
  InstallCrystalWidgets();
  TAtom atom;
  QString title;
  WhenModal([&](QWidget* modal) {
    title = modal->windowTitle();
    SaveEditorScreenshot(modal, "atom_info_dialog");
    TypeOrClear(modal->findChild<QLineEdit*>("zPos"), "0.5");
    ClickButton(*qobject_cast<QDialog*>(modal), QDialogButtonBox::Ok);
  });
  const double edges[3] = {5.0, 5.0, 5.0};
  EXPECT_TRUE(GetCrystalUiFactory()->EditAtom(&atom, edges, QPoint(20, 30), "Crystal Atom Info"));
  EXPECT_EQ(title, "Crystal Atom Info");
  EXPECT_EQ(atom.z, 0.5);
}

// ---- basis atoms ----

// Rows after the crystal's sort by element: O1 O1 O1 (one type), Si, Fe1.
std::unique_ptr<TCrystal> Motif() {
  return std::unique_ptr<TCrystal>(MakeCrystal(5, 5, 5, 90, 90, 90, 1, false,
                                               {{"Fe1", 0.5, 0.5, 0.5},
                                                {"O1", 1.0 / 3.0, 0.0, 0.0, 1.0 / 3.0},
                                                {"O1", 0.0, 1.0 / 3.0, 0.0, 1.0 / 3.0},
                                                {"O1", 0.0, 0.0, 1.0 / 3.0, 1.0 / 3.0},
                                                {"Si", 0.1, 0.2, 0.3}}));
}

bool SameAtom(const TAtom& a, const TAtom& b) {
  return a.symbol == b.symbol && std::strcmp(a.tag, b.tag) == 0 && a.atomicNumber == b.atomicNumber && a.x == b.x &&
         a.y == b.y && a.z == b.z && a.debyeWaller == b.debyeWaller && a.occupancy == b.occupancy &&
         a.radius == b.radius && a.color.red == b.color.red && a.color.green == b.color.green &&
         a.color.blue == b.color.blue;
}

QColor Swatch(TBasisAtomsDialog& dialog, int row) {
  return dialog.table()->item(row, 7)->data(Qt::DecorationRole).value<QColor>();
}

TEST(BasisAtomsDialog, OkWithoutEditsKeepsEveryValueExactly) {
  auto crystal = Motif();
  std::vector<TAtom> before(crystal->mBasisAtoms, crystal->mBasisAtoms + crystal->mNumBasisAtoms);
  TBasisAtomsDialog dialog(crystal.get());
  EXPECT_EQ(ColumnTexts(dialog.table(), 0), (QStringList{"O1", "O1", "O1", "Si", "Fe1"}));
  const int third = ColumnTexts(dialog.table(), 1).indexOf("0.3333");
  ASSERT_GE(third, 0);
  EXPECT_EQ(dialog.table()->item(third, 5)->text(), "0.33");
  ClickButton(dialog, QDialogButtonBox::Ok);
  EXPECT_FALSE(dialog.atomsChanged);
  ASSERT_EQ(crystal->mNumBasisAtoms, 5);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(SameAtom(crystal->mBasisAtoms[i], before[size_t(i)])) << i;
  EXPECT_EQ(crystal->mBasisAtoms[third].x, 1.0 / 3.0);
  EXPECT_EQ(crystal->mBasisAtoms[third].occupancy, 1.0 / 3.0);
}

TEST(BasisAtomsDialog, CancelAfterEditsLeavesTheCrystalAsItWas) {
  auto crystal = Motif();
  std::vector<TAtom> before(crystal->mBasisAtoms, crystal->mBasisAtoms + crystal->mNumBasisAtoms);
  const int types = crystal->mNumAtomTypes;
  ScriptedColorDialog chooser{QColor(Qt::yellow)};
  TBasisAtomsDialog dialog(crystal.get());
  dialog.table()->item(1, 0)->setText("Al");
  dialog.table()->item(2, 3)->setText("0.9");
  dialog.table()->handleCellDoubleClicked(0, 7);
  dialog.table()->setCurrentCell(4, 0);
  QTest::mouseClick(dialog.findChild<QPushButton*>("addAtom"), Qt::LeftButton);
  QTest::mouseClick(dialog.findChild<QPushButton*>("deleteAtom"), Qt::LeftButton);
  EXPECT_TRUE(dialog.atomsChanged);
  ClickButton(dialog, QDialogButtonBox::Cancel);
  ASSERT_EQ(crystal->mNumBasisAtoms, 5);
  EXPECT_EQ(crystal->mNumAtomTypes, types);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(SameAtom(crystal->mBasisAtoms[i], before[size_t(i)])) << i;
}

TEST(BasisAtomsDialog, LabelsDecideTypeColourAndRadius) {
  auto crystal = Motif();
  TBasisAtomsDialog dialog(crystal.get());
  const int highest = std::max({dialog.workingAtom(0).type, dialog.workingAtom(3).type, dialog.workingAtom(4).type});

  // O1 relabelled Fe1 takes the Fe1 row's type, colour and radius.
  dialog.table()->item(0, 0)->setText("Fe1");
  EXPECT_EQ(dialog.workingAtom(0).type, dialog.workingAtom(4).type);
  EXPECT_EQ(dialog.workingAtom(0).atomicNumber, 26);
  EXPECT_EQ(dialog.workingAtom(0).radius, dialog.workingAtom(4).radius);
  EXPECT_EQ(Swatch(dialog, 0), Swatch(dialog, 4));

  // Si relabelled Al: a new type with aluminium's radius and colour, and a
  // colour of its own afterwards.
  dialog.table()->item(3, 0)->setText("Al");
  TAtom aluminium;
  ApplyAtomLabel(&aluminium, "Al");
  SetCovalentRadiusAndColor(&aluminium);
  EXPECT_EQ(dialog.workingAtom(3).type, highest + 1);
  EXPECT_EQ(dialog.workingAtom(3).radius, aluminium.radius);
  EXPECT_EQ(Swatch(dialog, 3), AtomQColor(aluminium.color));
  dialog.handleColorChanged(3, QColor(Qt::magenta));
  for (int row : {0, 1, 2, 4}) EXPECT_NE(Swatch(dialog, row), QColor(Qt::magenta)) << row;

  // A colour chosen for one of the three O1 rows recolours the other two.
  const QColor fe = Swatch(dialog, 4);
  ScriptedColorDialog chooser(QColor(0, 128, 255));
  dialog.table()->handleCellDoubleClicked(1, 7);
  EXPECT_EQ(Swatch(dialog, 1), QColor(0, 128, 255));
  EXPECT_EQ(Swatch(dialog, 2), QColor(0, 128, 255));
  EXPECT_EQ(Swatch(dialog, 4), fe);
  EXPECT_NE(Swatch(dialog, 0), QColor(0, 128, 255));  // now of the Fe1 type

  // A label naming no element is refused, and the crystal keeps its basis;
  // put back, the row keeps its element and tag. A long suffix becomes a
  // four-character tag.
  const QString zzRow = dialog.table()->item(2, 0)->text();
  dialog.table()->item(2, 0)->setText("Zz");
  dialog.table()->item(1, 0)->setText("Fe2+3-x");
  EXPECT_TRUE(dialog.atomsChanged);
  {
    CapturingMessageSink sink;
    ClickButton(dialog, QDialogButtonBox::Ok);
    EXPECT_EQ(sink.messages(), QStringList{"Symbol of row 3 needs an element symbol: \"Zz\" names no element."});
  }
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_STREQ(crystal->mBasisAtoms[1].symbol, "O");
  dialog.table()->item(2, 0)->setText(zzRow);
  ClickButton(dialog, QDialogButtonBox::Ok);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_STREQ(crystal->mBasisAtoms[2].symbol, "O");
  EXPECT_STREQ(crystal->mBasisAtoms[2].tag, "1");
  EXPECT_STREQ(crystal->mBasisAtoms[1].symbol, "Fe");
  EXPECT_EQ(crystal->mBasisAtoms[1].atomicNumber, 26);
  EXPECT_STREQ(crystal->mBasisAtoms[1].tag, "2+3-");
  EXPECT_STREQ(crystal->mBasisAtoms[0].symbol, "Fe");
  EXPECT_STREQ(crystal->mBasisAtoms[0].tag, "1");
  EXPECT_STREQ(crystal->mBasisAtoms[3].symbol, "Al");
}

TEST(BasisAtomsDialog, PlusInsertsAfterTheCurrentRowAndMinusDeletes) {
  struct Case {
    const char* name;
    int currentRow, currentColumn;  // -1: no selection
    int newRow;
    const char* label;
  };
  const Case cases[] = {
      {"no selection appends a copy of the last atom", -1, -1, 5, "Fe"},
      {"after the current row", 2, 0, 3, "O"},
      {"Tab from the last cell moves on a row first", 2, 7, 4, "Si"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto crystal = Motif();
    TBasisAtomsDialog dialog(crystal.get());
    dialog.show();
    if (c.currentRow >= 0) dialog.table()->setCurrentCell(c.currentRow, c.currentColumn);
    QTest::mouseClick(dialog.findChild<QPushButton*>("addAtom"), Qt::LeftButton);
    ASSERT_EQ(dialog.atomCount, 6);
    EXPECT_EQ(dialog.table()->item(c.newRow, 0)->text(), c.label);
    EXPECT_EQ(dialog.table()->currentRow(), c.newRow);
    EXPECT_TRUE(dialog.atomsChanged);
    ClickButton(dialog, QDialogButtonBox::Ok);
    ASSERT_EQ(crystal->mNumBasisAtoms, 6);
    EXPECT_STREQ(crystal->mBasisAtoms[c.newRow].symbol, c.label);
    EXPECT_STREQ(crystal->mBasisAtoms[c.newRow].tag, "");
  }

  // An empty table gets a copper atom at the origin; deleting every row
  // leaves a basis of no atoms.
  auto crystal = Motif();
  TBasisAtomsDialog dialog(crystal.get());
  dialog.show();
  auto* minus = dialog.findChild<QPushButton*>("deleteAtom");
  QTest::mouseClick(minus, Qt::LeftButton);
  EXPECT_EQ(dialog.atomCount, 5);  // nothing selected
  while (dialog.atomCount > 0) {
    dialog.table()->setCurrentCell(0, 1);
    QTest::mouseClick(minus, Qt::LeftButton);
  }
  QTest::mouseClick(dialog.findChild<QPushButton*>("addAtom"), Qt::LeftButton);
  ASSERT_EQ(dialog.atomCount, 1);
  EXPECT_EQ(dialog.table()->item(0, 0)->text(), "Cu");
  EXPECT_EQ(dialog.table()->item(0, 1)->text(), "0.0000");
  SaveEditorScreenshot(&dialog, "basis_atoms_dialog");
  dialog.table()->setCurrentCell(0, 1);
  QTest::mouseClick(minus, Qt::LeftButton);
  ClickButton(dialog, QDialogButtonBox::Ok);
  EXPECT_EQ(crystal->mNumBasisAtoms, 0);
}

TEST(BasisAtomsDialog, EditedNumbersAreStoredAsShown) {
  auto crystal = Motif();
  TBasisAtomsDialog dialog(crystal.get());
  const int a = ColumnTexts(dialog.table(), 1).indexOf("0.3333");
  const int b = ColumnTexts(dialog.table(), 2).indexOf("0.3333");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  dialog.table()->item(a, 1)->setText("0.5");
  dialog.table()->item(a, 5)->setText("0");
  dialog.table()->item(b, 2)->setText("0.33330");  // the same number: not an edit
  dialog.table()->item(b, 4)->setText("0.12345");
  ClickButton(dialog, QDialogButtonBox::Ok);
  EXPECT_EQ(crystal->mBasisAtoms[a].x, 0.5);
  EXPECT_EQ(crystal->mBasisAtoms[a].occupancy, 0.0);
  EXPECT_EQ(crystal->mBasisAtoms[b].y, 1.0 / 3.0);
  EXPECT_EQ(crystal->mBasisAtoms[b].debyeWaller, double(0.12345f));
}

// OK refuses a cell the user changed to text the crystal cannot take (no
// number, a label naming no element, a negative B), naming its column and
// the row; the dialog stays open and the crystal keeps its basis, with rows
// added or deleted meanwhile too.
TEST(BasisAtomsDialog, TextThatIsNoNumberIsRefusedByColumnAndRow) {
  struct Case {
    int row, column;  // rows: O1 O1 O1 Si Fe1
    const char* typed;
    const char* message;  // empty: accepted
    const char* mended = "0.5";
  } cases[] = {
      {1, 0, "Xx", "Symbol of row 2 needs an element symbol: \"Xx\" names no element.", "Si"},
      {3, 0, "", "Symbol of row 4 needs an element symbol: the field is empty.", "Si2"},
      {3, 4, "-1", "DW of Si (row 4) is out of range: \"-1\" (allowed: 0 or more)"},
      {0, 1, "abc", "X of O1 (row 1) needs a number: \"abc\" is not one."},
      {1, 6, "2OO", "Radius of O1 (row 2) needs a number: \"2OO\" is not one."},
      {2, 3, "0.5.1", "Z of O1 (row 3) needs a number: \"0.5.1\" is not one."},
      // The number at its start is the one shown: still no number.
      {3, 5, "1.00x", "OCC of Si (row 4) needs a number: \"1.00x\" is not one."},
      {4, 4, "", "DW of Fe1 (row 5) needs a number: the field is empty."},
      {4, 2, "1,5", "Y of Fe1 (row 5) needs a number: \"1,5\" is not one."},
      {4, 2, " 0.25 ", ""},  // blanks around a number are allowed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + ", " + std::to_string(c.column) + ": '" + c.typed + "'");
    auto crystal = Motif();
    std::vector<TAtom> before(crystal->mBasisAtoms, crystal->mBasisAtoms + crystal->mNumBasisAtoms);
    TBasisAtomsDialog dialog(crystal.get());
    dialog.show();
    dialog.table()->item(c.row, c.column)->setText(c.typed);
    CapturingMessageSink sink;
    ClickButton(dialog, QDialogButtonBox::Ok);
    EXPECT_EQ(sink.messages().join(" | ").toStdString(), std::string(c.message));
    if (!*c.message) {
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_EQ(crystal->mBasisAtoms[c.row].y, double(0.25f));
      continue;
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(crystal->mNumBasisAtoms, 5);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(SameAtom(crystal->mBasisAtoms[i], before[size_t(i)])) << i;
    // Mended, the cell is taken on the next OK.
    dialog.table()->item(c.row, c.column)->setText(c.mended);
    ClickButton(dialog, QDialogButtonBox::Ok);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(sink.messages().size(), 1);
  }

  // A row added before the refusal is not stored either.
  auto crystal = Motif();
  TBasisAtomsDialog dialog(crystal.get());
  dialog.show();
  QTest::mouseClick(dialog.findChild<QPushButton*>("addAtom"), Qt::LeftButton);
  ASSERT_EQ(dialog.atomCount, 6);
  dialog.table()->item(5, 1)->setText("x");
  CapturingMessageSink sink;
  ClickButton(dialog, QDialogButtonBox::Ok);
  EXPECT_EQ(sink.messages().join(" | ").toStdString(), "X of Fe (row 6) needs a number: \"x\" is not one.");
  EXPECT_EQ(crystal->mNumBasisAtoms, 5);
  EXPECT_TRUE(dialog.isVisible());
}

// The crystal's atoms as a structure text file writes them, read back.
bool WrittenAndReadBack(const TCrystal& crystal, TQuorixDataRec& back) {
  TQuorixDataRec values;
  StructureTextSource source;
  source.values = &values;
  source.crystal = &crystal;
  const QByteArray text = FormatStructureText(source, false);
  return ReadStructureText(text.constData(), back, StructureTextReader::Document);
}

// Every value a number column takes is one a structure file's atom line
// holds, so that the crystal saved afterwards opens again; the values the
// file's reader refuses are refused by the column's name and range, the
// dialog kept and the cell refused made current and opened again. Rows:
// O1 O1 O1 Si Fe1 in a cube of 5 Å.
TEST(BasisAtomsDialog, ValuesOfEveryColumnAreThoseAFileHolds) {
  struct Case {
    int column;
    const char* typed;
    const char* message;  // empty: accepted, written and read back
  } cases[] = {
      {6, "5000", "Radius of Si (row 4) is out of range: \"5000\" (allowed: -1000 to 1000)"},
      {6, "-1e20", "Radius of Si (row 4) is out of range: \"-1e20\" (allowed: -1000 to 1000)"},
      {6, "1000", ""},
      {6, "-1000", ""},
      {6, "0.0001", ""},
      // 1e6 Å from the origin, in lengths of the 5 Å edge.
      {1, "1e18", "X of Si (row 4) is out of range: \"1e18\" (allowed: -199999 to 199999)"},
      {2, "-200000", "Y of Si (row 4) is out of range: \"-200000\" (allowed: -199999 to 199999)"},
      {3, "1e15", "Z of Si (row 4) is out of range: \"1e15\" (allowed: -199999 to 199999)"},
      {1, "199999", ""},
      {3, "-199999", ""},
      {5, "-0.5", "OCC of Si (row 4) is out of range: \"-0.5\" (allowed: 0 or more)"},
      {5, "1e39", "OCC of Si (row 4) is out of range: \"1e39\" (allowed: 0 to 3.40282e+38)"},
      {5, "0.25", ""},
      {4, "-0.1", "DW of Si (row 4) is out of range: \"-0.1\" (allowed: 0 or more)"},
      {4, "3e38", ""},
  };
  constexpr int kRow = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + ": '" + c.typed + "'");
    auto crystal = Motif();
    std::vector<TAtom> before(crystal->mBasisAtoms, crystal->mBasisAtoms + crystal->mNumBasisAtoms);
    TBasisAtomsDialog dialog(crystal.get());
    dialog.show();
    dialog.table()->item(kRow, c.column)->setText(c.typed);
    CapturingMessageSink sink;
    ClickButton(dialog, QDialogButtonBox::Ok);
    EXPECT_EQ(sink.messages().join(" | ").toStdString(), std::string(c.message));
    if (*c.message) {
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_NE(dialog.result(), QDialog::Accepted);
      for (int i = 0; i < 5; ++i) EXPECT_TRUE(SameAtom(crystal->mBasisAtoms[i], before[size_t(i)])) << i;
      EXPECT_EQ(dialog.table()->currentRow(), kRow);
      EXPECT_EQ(dialog.table()->currentColumn(), c.column);
      EXPECT_NE(dialog.table()->indexWidget(dialog.table()->model()->index(kRow, c.column)), nullptr);
      continue;
    }
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    TQuorixDataRec back;
    ASSERT_TRUE(WrittenAndReadBack(*crystal, back)) << sink.messages().join(" | ").toStdString();
    // The value typed is the one the file gives back (Si is its fourth atom).
    const TAtom& atom = back.atoms[kRow];
    const double values[] = {0, atom.x, atom.y, atom.z, atom.debyeWaller, atom.occupancy, atom.radius};
    EXPECT_EQ(float(values[c.column]), float(std::strtod(c.typed, nullptr)));
  }
}

}  // namespace

namespace {

// Every value a number field of the atom info dialog takes is one a
// structure file's atom line holds, so that the crystal saved afterwards
// opens again; the values the file's reader refuses are refused by the
// field's label and range, the dialog kept, the atom unchanged and the
// field given the keyboard with the refused text selected. The atom is Si
// (the fourth) of the motif in a cube of 5 Å.
TEST(AtomInfoDialog, ValuesOfEveryFieldAreThoseAFileHolds) {
  EnsureCrystalResources();
  struct Case {
    const char* field;
    const char* typed;
    const char* message;  // empty: accepted, written and read back
  } cases[] = {
      // 1e6 Å from the origin, in lengths of the 5 Å edge.
      {"xPos", "1e18", "X is out of range: \"1e18\" (allowed: -199999 to 199999)"},
      {"yPos", "-200000", "Y is out of range: \"-200000\" (allowed: -199999 to 199999)"},
      {"zPos", "1e15", "Z is out of range: \"1e15\" (allowed: -199999 to 199999)"},
      {"xPos", "1e400", "X is out of range: \"1e400\" (allowed: -199999 to 199999)"},
      {"xPos", "199999", ""},
      {"zPos", "-199999", ""},
      {"occupancy", "-0.5", "Occupancy is out of range: \"-0.5\" (allowed: 0 or more)"},
      {"occupancy", "1e39", "Occupancy is out of range: \"1e39\" (allowed: 0 to 3.40282e+38)"},
      {"occupancy", "0.25", ""},
      {"dw", "-0.1", "Debye Waller is out of range: \"-0.1\" (allowed: 0 or more)"},
      {"dw", "3e38", ""},
      {"dw", "0", ""},
  };
  constexpr int kSilicon = 3;
  const char* fields[] = {"xPos", "yPos", "zPos", "dw", "occupancy"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + ": '" + c.typed + "'");
    auto crystal = Motif();
    TAtom& atom = crystal->mBasisAtoms[kSilicon];
    const TAtom before = atom;
    const double edges[3] = {crystal->mA, crystal->mB, crystal->mC};
    TAtomInfoDialog dialog(&atom, nullptr, edges);
    dialog.show();
    auto* field = dialog.findChild<QLineEdit*>(c.field);
    TypeOrClear(field, c.typed);
    CapturingMessageSink sink;
    ClickButton(dialog, QDialogButtonBox::Ok);
    EXPECT_EQ(sink.messages().join(" | ").toStdString(), std::string(c.message));
    if (*c.message) {
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_NE(dialog.result(), QDialog::Accepted);
      EXPECT_TRUE(SameAtom(atom, before));
      EXPECT_EQ(dialog.focusWidget(), field);
      EXPECT_EQ(field->selectedText(), c.typed);
      continue;
    }
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    TQuorixDataRec back;
    ASSERT_TRUE(WrittenAndReadBack(*crystal, back)) << sink.messages().join(" | ").toStdString();
    const TAtom& read = back.atoms[kSilicon];
    const double values[] = {read.x, read.y, read.z, read.debyeWaller, read.occupancy};
    const int f = int(std::find_if(std::begin(fields), std::end(fields),
                                   [&](const char* name) { return std::strcmp(name, c.field) == 0; }) -
                      std::begin(fields));
    EXPECT_EQ(float(values[f]), float(std::strtod(c.typed, nullptr)));
  }
}

// Without the cell's edges the position counts in Å: the bound is 1e6 Å
// itself.
TEST(AtomInfoDialog, WithoutEdgesThePositionIsBoundInAngstrom) {
  EnsureCrystalResources();
  TAtom atom;
  TAtomInfoDialog dialog(&atom);
  dialog.show();
  TypeOrClear(dialog.findChild<QLineEdit*>("yPos"), "1000000");
  CapturingMessageSink sink;
  ClickButton(dialog, QDialogButtonBox::Ok);
  EXPECT_EQ(sink.messages().join(" | ").toStdString(),
            "Y is out of range: \"1000000\" (allowed: -999999 to 999999)");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(atom.y, 0.0);
}

}  // namespace
