#include "crystal/ui/TBasisAtomsDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpacerItem>

#include "gui/ButtonGate.h"
#include "core/numeric/Messages.h"
#include "gui/DialogFieldText.h"
#include "crystal/TCrystal.h"
#include "crystal/ui/CrystalEditorSupport.h"
#include "crystal/ui/TAtomTable.h"

namespace {

QFont Font(int points, bool bold = false) {
  QFont font;
  font.setPointSize(points);
  font.setBold(bold);
  return font;
}

double& NumberField(TAtom& atom, int column) {
  switch (column) {
    case 1: return atom.x;
    case 2: return atom.y;
    case 3: return atom.z;
    case 4: return atom.debyeWaller;
    case 5: return atom.occupancy;
    default: return atom.radius;
  }
}

}  // namespace

TBasisAtomsDialog::TBasisAtomsDialog(TCrystal* crystal, QWidget* parent) : QDialog(parent), mCrystal(crystal) {
  setObjectName(QStringLiteral("TBasisAtomsDialog"));
  setWindowTitle(tr("Atoms in the Motif"));
  resize(499, 418);
  setMinimumSize(484, 417);
  setMaximumSize(520, 418);

  mTable = new TAtomTable(this);
  mTable->setObjectName(QStringLiteral("tableWidget"));
  mTable->setGeometry(10, 10, 477, 361);
  mTable->setFont(Font(10));
  mTable->setEditTriggers(QAbstractItemView::AllEditTriggers);
  mTable->setShowGrid(true);
  mTable->setColumnCount(8);
  mTable->setHorizontalHeaderLabels({"Symbol", "X", "Y", "Z", "DW", "OCC", "Radius", "Color"});
  mTable->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  mTable->horizontalHeader()->setDefaultSectionSize(64);
  mTable->horizontalHeader()->setStretchLastSection(true);
  mTable->verticalHeader()->setDefaultSectionSize(20);

  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("layoutWidget"));
  row->setGeometry(10, 380, 477, 36);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  mAddButton = new QPushButton(QStringLiteral("+"), row);
  mAddButton->setObjectName(QStringLiteral("addAtom"));
  mDeleteButton = new QPushButton(QStringLiteral("-"), row);
  mDeleteButton->setObjectName(QStringLiteral("deleteAtom"));
  for (QPushButton* button : {mAddButton, mDeleteButton}) {
    button->setFixedSize(32, 32);
    button->setFont(Font(13, true));
    button->setAutoDefault(false);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, row);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  buttons->setFont(Font(12));
  layout->addWidget(mAddButton);
  layout->addSpacerItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
  layout->addWidget(mDeleteButton);
  layout->addSpacerItem(new QSpacerItem(30, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  layout->addWidget(buttons);
  setTabOrder(mTable, mAddButton);
  setTabOrder(mAddButton, mDeleteButton);
  setTabOrder(mDeleteButton, buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &TBasisAtomsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  ConnectClick(mAddButton, this, &TBasisAtomsDialog::addAtom);
  ConnectClick(mDeleteButton, this, &TBasisAtomsDialog::deleteAtom);
  connect(mTable, &QTableWidget::cellClicked, this, &TBasisAtomsDialog::clickedAtom);

  // Filling the table.
  mTableReady = false;
  mHighestAtomType = crystal ? crystal->mNumAtomTypes : 0;
  atomCount = crystal && crystal->mBasisAtoms ? std::max(crystal->mNumBasisAtoms, 0) : 0;
  mTable->setRowCount(atomCount);
  // Symbol and occupancy a little wider than 50 pixels, so that a label
  // with its tag and an occupancy in "%.4f" stay readable.
  const int widths[8] = {56, 60, 60, 60, 60, 56, 60, 40};
  for (int c = 0; c < 8; ++c) mTable->setColumnWidth(c, widths[c]);
  mRows.resize(size_t(atomCount));
  for (int i = 0; i < atomCount; ++i) {
    mRows[size_t(i)].atom = crystal->mBasisAtoms[i];
    mRows[size_t(i)].original = crystal->mBasisAtoms[i];
    mHighestAtomType = std::max(mHighestAtomType, int(crystal->mBasisAtoms[i].type));
    WriteRow(i, true);
  }
  mTableReady = true;
  connect(mTable, &TAtomTable::colorChanged, this, &TBasisAtomsDialog::handleColorChanged);
  connect(mTable, &TAtomTable::textChanged, this, &TBasisAtomsDialog::handleTextChanged);

  if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) {
    ok->setDefault(true);
    ok->setAutoDefault(true);
    ok->setFocus();
  }
}

// Writes the cells of a row from its working atom: the label (symbol and
// tag on opening, the bare symbol in an added row) first, so that an added
// row's label settles its type, colour and radius before the numbers and
// the swatch are written.
void TBasisAtomsDialog::WriteRow(int row, bool opening) {
  Row& r = mRows[size_t(row)];
  const TAtom& atom = r.atom;
  r.written[0] = opening ? AtomLabel(atom) : QString::fromLatin1(atom.symbol ? atom.symbol : "");
  mTable->setItem(row, 0, new QTableWidgetItem(r.written[0]));
  // The label step may have changed the atom's type, colour and radius.
  r.original = r.atom;
  for (int c = 1; c < kNumTextColumns; ++c) {
    const char* format = opening && c == 5 ? "%.2f" : "%.4f";
    r.written[c] = FormatValue(format, NumberField(r.atom, c));
    mTable->setItem(row, c, new QTableWidgetItem(r.written[c]));
  }
  SetSwatch(row, r.atom.color);
}

void TBasisAtomsDialog::SetSwatch(int row, const AtomColor& color) {
  QTableWidgetItem* swatch = mTable->item(row, TAtomTable::kColorColumn);
  if (!swatch) {
    swatch = new QTableWidgetItem();
    swatch->setFlags(swatch->flags() & ~Qt::ItemIsEditable);
    swatch->setData(Qt::DecorationRole, AtomQColor(color));
    mTable->setItem(row, TAtomTable::kColorColumn, swatch);
  } else {
    swatch->setData(Qt::DecorationRole, AtomQColor(color));
  }
}

void TBasisAtomsDialog::handleTextChanged(int row, int column, QString text) {
  if (!mTableReady || row < 0 || row >= int(mRows.size())) return;
  Row& r = mRows[size_t(row)];
  TAtom& atom = r.atom;
  if (column == 0) {
    const int z = atomno(text.toLatin1().constData());
    if (z >= 1 && z <= kNumTabulatedElements) {
      int lender = -1;
      for (int other = 0; other < mTable->rowCount() && lender < 0; ++other) {
        if (other == row || other >= int(mRows.size())) continue;
        const QTableWidgetItem* cell = mTable->item(other, 0);
        if (cell && cell->text() == text) lender = other;
      }
      if (lender >= 0) {
        const TAtom& from = mRows[size_t(lender)].atom;
        atom.symbol = from.symbol;
        atom.atomicNumber = from.atomicNumber;
        atom.color = from.color;
        atom.radius = from.radius;
        atom.type = from.type;
      } else {
        atom.atomicNumber = int16_t(z);
        atom.symbol = chemsymb[z - 1];
        SetCovalentRadiusAndColor(&atom);
        atom.type = ++mHighestAtomType;
      }
      if (mTable->item(row, TAtomTable::kColorColumn)) SetSwatch(row, atom.color);
    }
  } else if (column < kNumTextColumns) {
    NumberField(atom, column) =
        FieldEdited(r.written[column], text) ? double(FieldNumber(text)) : NumberField(r.original, column);
  }
  atomsChanged = true;
}

void TBasisAtomsDialog::handleColorChanged(int row, QColor color) {
  if (!mTableReady || row < 0 || row >= int(mRows.size())) return;
  const int type = mRows[size_t(row)].atom.type;
  SetAtomColor(&mRows[size_t(row)].atom.color, color);
  SetSwatch(row, mRows[size_t(row)].atom.color);
  for (int other = 0; other < atomCount && other < int(mRows.size()); ++other) {
    if (other == row || mRows[size_t(other)].atom.type != type) continue;
    SetAtomColor(&mRows[size_t(other)].atom.color, color);
    SetSwatch(other, mRows[size_t(other)].atom.color);
  }
  atomsChanged = true;
  update();
}

void TBasisAtomsDialog::clickedAtom(int row, int) { mCurrentAtom = row; }

void TBasisAtomsDialog::addAtom() {
  // Without a chosen row the copy goes after the last one; the Tab key
  // that commits an open editor would otherwise make the first cell current.
  const bool hadRow = !mTable->selectedItems().isEmpty() && mTable->currentRow() >= 0;
  CommitTableEdit(mTable);
  int p = atomCount - 1;
  if (hadRow && !mTable->selectedItems().isEmpty() && mTable->currentRow() >= 0) p = mTable->currentRow();
  Row added;
  if (p >= 0 && p < int(mRows.size())) {
    added.atom = mRows[size_t(p)].atom;
  } else {
    p = -1;
    added.atom = TAtom();
    SetCovalentRadiusAndColor(&added.atom);
  }
  // The new row shows the bare element symbol, so the atom has no tag.
  std::fill(std::begin(added.atom.tag), std::end(added.atom.tag), '\0');
  added.original = added.atom;
  const int row = p + 1;
  mRows.insert(mRows.begin() + row, added);
  mTable->insertRow(row);
  WriteRow(row, false);
  mTable->setCurrentCell(row, 0);
  mTable->selectRow(row);
  ++atomCount;
  atomsChanged = true;
  mTable->viewport()->update();
}

void TBasisAtomsDialog::deleteAtom() {
  const int row = mTable->currentRow();
  if (mTable->selectedItems().isEmpty() || row < 0 || row >= int(mRows.size())) return;
  mRows.erase(mRows.begin() + row);
  mTable->removeRow(row);
  --atomCount;
  atomsChanged = true;
}

// The values each number column takes: those of an atom line of a
// structure file (AtomCoordinateRange and the others), so that the crystal
// written afterwards opens again.
FieldRange TBasisAtomsDialog::ColumnRange(int column) const {
  switch (column) {
    case 1: return AtomCoordinateRange(mCrystal ? mCrystal->mA : 1.0);
    case 2: return AtomCoordinateRange(mCrystal ? mCrystal->mB : 1.0);
    case 3: return AtomCoordinateRange(mCrystal ? mCrystal->mC : 1.0);
    case 4:
    case 5: return AtomFactorRange();
    default: return AtomRadiusRange();
  }
}

// A cell showing what the dialog wrote is left as it is; only a changed
// text is checked: a label must name an element ("Xx" names none), a number
// cell must hold a number by the strict reader (so "0.5x" is refused, not
// read as 0.5) within its column's range. The refusal names the column and
// the row; *refusedRow and *refusedColumn receive the cell.
QString TBasisAtomsDialog::Refusal(int* refusedRow, int* refusedColumn) const {
  for (int i = 0; i < int(mRows.size()); ++i) {
    const QTableWidgetItem* labelCell = mTable->item(i, 0);
    const QString atom = labelCell ? labelCell->text().trimmed() : QString();
    const auto cellName = [&](int c, bool withAtom) {
      const QTableWidgetItem* header = mTable->horizontalHeaderItem(c);
      const QString row = !withAtom || atom.isEmpty() ? QStringLiteral("row %1").arg(i + 1)
                                                      : QStringLiteral("%1 (row %2)").arg(atom).arg(i + 1);
      return QStringLiteral("%1 of %2").arg(header ? header->text() : QString(), row);
    };
    *refusedRow = i;
    *refusedColumn = 0;
    if (labelCell && labelCell->text() != mRows[size_t(i)].written[0]) {
      TAtom probe;
      if (!ApplyAtomLabel(&probe, labelCell->text()))
        return atom.isEmpty()
                   ? QStringLiteral("%1 needs an element symbol: the field is empty.").arg(cellName(0, false))
                   : QStringLiteral("%1 needs an element symbol: \"%2\" names no element.")
                         .arg(cellName(0, false), atom);
    }
    for (int c = 1; c < kNumTextColumns; ++c) {
      const QTableWidgetItem* cell = mTable->item(i, c);
      const QString text = cell ? cell->text() : QString();
      if (text == mRows[size_t(i)].written[c]) continue;
      *refusedColumn = c;
      const QString refusal = FieldTextRefusal(cellName(c, true), text, ColumnRange(c));
      if (!refusal.isEmpty()) return refusal;
    }
  }
  return QString();
}

void TBasisAtomsDialog::accept() {
  CommitTableEdit(mTable);
  // Nothing reaches the crystal while a cell is refused; the refused cell
  // becomes current and opens for the value to be typed again.
  int row = 0, column = 0;
  if (const QString refusal = Refusal(&row, &column); !refusal.isEmpty()) {
    RefuseField(mTable, refusal);
    mTable->setCurrentCell(row, column);  // opens the cell's editor when it moves
    QTableWidgetItem* cell = mTable->item(row, column);
    if (cell && !mTable->indexWidget(mTable->model()->index(row, column))) mTable->editItem(cell);
    return;
  }
  if (mCrystal) {
    const int n = int(mRows.size());
    if (mCrystal->mNumBasisAtoms != n || !mCrystal->mBasisAtoms) {
      delete[] mCrystal->mBasisAtoms;
      mCrystal->mBasisAtoms = n > 0 ? new TAtom[size_t(n)] : nullptr;
      mCrystal->mNumBasisAtoms = n;
    }
    for (int i = 0; i < n; ++i) {
      Row& r = mRows[size_t(i)];
      TAtom atom = r.atom;
      const QTableWidgetItem* label = mTable->item(i, 0);
      if (label && label->text() != r.written[0]) ApplyAtomLabel(&atom, label->text());
      for (int c = 1; c < kNumTextColumns; ++c) {
        const QTableWidgetItem* cell = mTable->item(i, c);
        const QString text = cell ? cell->text() : QString();
        NumberField(atom, c) = FieldEdited(r.written[c], text) ? double(FieldNumber(text)) : NumberField(r.original, c);
      }
      mCrystal->mBasisAtoms[i] = atom;
    }
  }
  QDialog::accept();
}
