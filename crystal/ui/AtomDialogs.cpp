#include "crystal/ui/AtomDialogs.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <cstring>

#include "core/numeric/Messages.h"
#include "crystal/TCrystal.h"
#include "crystal/ui/CrystalEditorSupport.h"

// ---- TAtomDialog ----

TAtomDialog::TAtomDialog(TCrystal* crystal, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TAtomDialog"));
  setWindowTitle(tr("Atoms in the Unit Cell"));
  setFixedSize(434, 408);

  mTable = new QTableWidget(this);
  mTable->setObjectName(QStringLiteral("tableWidget"));
  mTable->setGeometry(10, 10, 415, 361);
  mTable->setFont(EditorFont(10));
  mTable->setShowGrid(true);
  mTable->setColumnCount(6);
  mTable->setHorizontalHeaderLabels({"Symbol", "X", "Y", "Z", "DW", "OCC"});
  mTable->horizontalHeader()->setDefaultSectionSize(64);
  mTable->horizontalHeader()->setStretchLastSection(true);
  mTable->verticalHeader()->setDefaultSectionSize(20);

  auto* dismiss = new QPushButton(tr("Dismiss"), this);
  dismiss->setObjectName(QStringLiteral("dismiss"));
  dismiss->setGeometry(344, 376, 81, 28);
  dismiss->setFont(EditorFont(13));
  dismiss->setDefault(true);
  dismiss->setAutoDefault(true);
  connect(dismiss, &QPushButton::clicked, this, &QDialog::accept);

  const int rows = crystal && crystal->mAtoms ? std::max(crystal->mNumAtoms, 0) : 0;
  mTable->setRowCount(rows);
  const int widths[5] = {50, 64, 64, 64, 64};
  for (int c = 0; c < 5; ++c) mTable->setColumnWidth(c, widths[c]);
  for (int i = 0; i < rows; ++i) {
    const TAtom& atom = crystal->mAtoms[i];
    mTable->setItem(i, 0, new QTableWidgetItem(AtomLabel(atom)));
    const double values[5] = {atom.x, atom.y, atom.z, atom.debyeWaller, atom.occupancy};
    for (int c = 0; c < 5; ++c) mTable->setItem(i, c + 1, new QTableWidgetItem(FormatValue("%.4f", values[c])));
  }
}

// ---- TAtomInfoDialog ----

TAtomInfoDialog::TAtomInfoDialog(TAtom* atom, QWidget* parent, const double* cellEdges)
    : QDialog(parent), atomCopy(*atom), editedAtom(atom) {
  if (cellEdges) std::copy_n(cellEdges, 3, mCellEdges);
  setObjectName(QStringLiteral("TAtomInfoDialog"));
  setWindowTitle(tr("Dialog"));
  resize(331, 168);

  auto* elementRow = new QWidget(this);
  elementRow->setObjectName(QStringLiteral("layoutWidget_2"));
  elementRow->setGeometry(70, 10, 241, 23);
  auto* elementLayout = new QHBoxLayout(elementRow);
  elementLayout->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(tr("Chemical Element"), elementRow);
  label->setObjectName(QStringLiteral("label"));
  mSymbol = new QLineEdit(QStringLiteral("Cu"), elementRow);
  mSymbol->setObjectName(QStringLiteral("symbol"));
  auto* tagLabel = new QLabel(tr("Tag"), elementRow);
  tagLabel->setObjectName(QStringLiteral("label_2"));
  mTag = new QLineEdit(QStringLiteral("-"), elementRow);
  mTag->setObjectName(QStringLiteral("tag"));
  mTag->setFixedWidth(36);
  elementLayout->addWidget(label);
  elementLayout->addWidget(mSymbol);
  elementLayout->addWidget(tagLabel);
  elementLayout->addWidget(mTag);

  mCoordinateBox = new QGroupBox(tr("Fractional Coordinates"), this);
  mCoordinateBox->setObjectName(QStringLiteral("coordinateBox"));
  mCoordinateBox->setGeometry(20, 36, 291, 57);
  auto* positionRow = new QWidget(mCoordinateBox);
  positionRow->setObjectName(QStringLiteral("layoutWidget"));
  positionRow->setGeometry(20, 24, 271, 23);
  auto* positionLayout = new QHBoxLayout(positionRow);
  positionLayout->setContentsMargins(0, 0, 0, 0);

  auto* valueRow = new QWidget(this);
  valueRow->setObjectName(QStringLiteral("layoutWidget_3"));
  valueRow->setGeometry(20, 100, 291, 23);
  auto* valueLayout = new QHBoxLayout(valueRow);
  valueLayout->setContentsMargins(0, 0, 0, 0);

  struct FieldForm {
    const char* labelName;
    const char* caption;
    const char* name;
    QWidget* row;
    QHBoxLayout* layout;
  };
  const FieldForm forms[kNumFields] = {
      {"label_3", "X:", "xPos", positionRow, positionLayout},
      {"label_4", "Y:", "yPos", positionRow, positionLayout},
      {"label_5", "Z:", "zPos", positionRow, positionLayout},
      {"DebyeWaller", "Debye Waller:", "dw", valueRow, valueLayout},
      {"DebyeWaller_2", "Occupancy", "occupancy", valueRow, valueLayout},
  };
  for (int f = 0; f < kNumFields; ++f) {
    auto* caption = new QLabel(tr(forms[f].caption), forms[f].row);
    caption->setObjectName(QLatin1String(forms[f].labelName));
    mNumbers[f] = new QLineEdit(QStringLiteral("0.0000"), forms[f].row);
    mNumbers[f]->setObjectName(QLatin1String(forms[f].name));
    QFont font;
    font.setPointSize(11);
    mNumbers[f]->setFont(font);
    forms[f].layout->addWidget(caption);
    forms[f].layout->addWidget(mNumbers[f]);
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  buttons->setGeometry(108, 132, 211, 32);
  connect(buttons, &QDialogButtonBox::accepted, this, &TAtomInfoDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  setup();
}

void TAtomInfoDialog::setup() {
  mWrittenSymbol = QString::fromLatin1(atomCopy.symbol ? atomCopy.symbol : "");
  mWrittenTag = atomCopy.tag[0] ? QString::fromLatin1(atomCopy.tag) : QStringLiteral("-");
  mSymbol->setText(mWrittenSymbol);
  mTag->setText(mWrittenTag);
  const double values[kNumFields] = {atomCopy.x, atomCopy.y, atomCopy.z, atomCopy.debyeWaller, atomCopy.occupancy};
  for (int f = 0; f < kNumFields; ++f) {
    mWritten[f] = QString::number(values[f], 'g', 4);
    mNumbers[f]->setText(mWritten[f]);
  }
  QLineEdit* fields[] = {mSymbol, mTag, mNumbers[0], mNumbers[1], mNumbers[2], mNumbers[3], mNumbers[4]};
  for (QLineEdit* field : fields) connect(field, &QLineEdit::textEdited, this, &TAtomInfoDialog::edited);
}

void TAtomInfoDialog::setGroupBoxTitle(const QString& title) { mCoordinateBox->setTitle(title); }

void TAtomInfoDialog::edited(const QString&) { valuesEdited = true; }

FieldRange TAtomInfoDialog::fieldRange(int field) const {
  return field <= kZ ? AtomCoordinateRange(mCellEdges[field]) : AtomFactorRange();
}

void TAtomInfoDialog::accept() {
  // A number field the user changed must hold a number its quantity takes.
  for (int f = 0; f < kNumFields; ++f) {
    const QString text = mNumbers[f]->text();
    if (text == mWritten[f]) continue;
    if (const QString refusal = FieldTextRefusal(FieldLabel(mNumbers[f]), text, fieldRange(f)); !refusal.isEmpty()) {
      RefuseField(mNumbers[f], refusal);
      return;
    }
  }
  if (valuesEdited && editedAtom) {
    const QString symbol = mSymbol->text();
    if (symbol != mWrittenSymbol) {
      const int z = atomno(symbol.toLatin1().constData());
      if (z >= 1 && z <= kNumTabulatedElements) {
        editedAtom->atomicNumber = int16_t(z);
        editedAtom->symbol = chemsymb[z - 1];
      }
    }
    const QString tag = mTag->text().trimmed();
    if (tag != mWrittenTag) {
      std::memset(editedAtom->tag, 0, sizeof editedAtom->tag);
      if (!tag.isEmpty() && tag != QStringLiteral("-")) {
        const QByteArray bytes = tag.toLatin1().left(4);
        std::memcpy(editedAtom->tag, bytes.constData(), size_t(bytes.size()));
      }
    }
    double* targets[kNumFields] = {&editedAtom->x, &editedAtom->y, &editedAtom->z, &editedAtom->debyeWaller,
                                   &editedAtom->occupancy};
    for (int f = 0; f < kNumFields; ++f)
      if (FieldEdited(mWritten[f], mNumbers[f]->text())) *targets[f] = double(FieldNumber(mNumbers[f]->text()));
  }
  QDialog::accept();
}
