#include "crystal/ui/TSymmopsDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cstring>

#include "gui/ButtonGate.h"
#include "core/numeric/Messages.h"
#include "crystal/TCrystal.h"
#include "crystal/ui/CrystalEditorSupport.h"

namespace {

constexpr int kMaxPartLength = 31;
constexpr int kSlotLength = 63;

// The three parts of an operator text split at its first two commas; a
// text with fewer commas leaves the later parts empty.
QStringList SplitOperator(const QString& text) {
  QStringList parts;
  const int first = text.indexOf(',');
  const int second = first < 0 ? -1 : text.indexOf(',', first + 1);
  if (first < 0) return {text, QString(), QString()};
  if (second < 0) return {text.left(first), text.mid(first + 1), QString()};
  return {text.left(first), text.mid(first + 1, second - first - 1), text.mid(second + 1)};
}

QString WithoutBlanks(QString text) {
  text.remove(QRegularExpression(QStringLiteral("\\s")));
  return text;
}

}  // namespace

TSymmopsDialog::TSymmopsDialog(TCrystal* crystal, QWidget* parent) : QDialog(parent), mCrystal(crystal) {
  setObjectName(QStringLiteral("TSymmopsDialog"));
  setWindowTitle(tr("Symmetry Operators"));
  setFixedSize(335, 322);

  auto* layout = new QVBoxLayout(this);
  mTable = new QTableWidget(this);
  mTable->setObjectName(QStringLiteral("tableWidget"));
  mTable->setColumnCount(3);
  mTable->horizontalHeader()->hide();
  mTable->setFont(EditorFont(13));
  mTable->horizontalHeader()->setDefaultSectionSize(80);
  mTable->horizontalHeader()->setStretchLastSection(true);
  mTable->verticalHeader()->setDefaultSectionSize(24);
  layout->addWidget(mTable);

  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("layoutWidget"));
  auto* buttons = new QHBoxLayout(row);
  buttons->setObjectName(QStringLiteral("horizontalLayout"));
  buttons->setContentsMargins(0, 0, 0, 0);
  auto* add = new QPushButton(QStringLiteral("+"), row);
  add->setObjectName(QStringLiteral("addSymmop"));
  auto* remove = new QPushButton(QStringLiteral("-"), row);
  remove->setObjectName(QStringLiteral("deleteSymmop"));
  for (QPushButton* button : {add, remove}) {
    button->setFixedSize(40, 26);
    button->setFont(EditorFont(18));
    button->setAutoDefault(false);
  }
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, row);
  box->setObjectName(QStringLiteral("buttonBox"));
  box->setFont(EditorFont(11));
  buttons->addWidget(add);
  buttons->addStretch();
  buttons->addWidget(remove);
  buttons->addStretch();
  buttons->addWidget(box);
  layout->addWidget(row);
  setTabOrder(mTable, add);
  setTabOrder(add, remove);
  setTabOrder(remove, box);

  ConnectClick(add, this, &TSymmopsDialog::addSymmop);
  ConnectClick(remove, this, &TSymmopsDialog::deleteSymmop);
  connect(box, &QDialogButtonBox::accepted, this, &TSymmopsDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(mTable, &QTableWidget::cellChanged, this, &TSymmopsDialog::handleCellChanged);
  connect(this, &TSymmopsDialog::textChanged, this, &TSymmopsDialog::handleTextChanged);

  const int count = crystal ? std::clamp(crystal->mNumSymops, 0, kMaxSymops) : 0;
  mTable->setRowCount(count);
  for (int i = 0; i < count; ++i) {
    const QStringList parts = SplitOperator(QString::fromLatin1(crystal->mSymopText[i]));
    for (int c = 0; c < 3; ++c) mTable->setItem(i, c, new QTableWidgetItem(parts[c].simplified()));
  }
  mInitialised = true;
  if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) {
    ok->setDefault(true);
    ok->setFocus();
  }
}

void TSymmopsDialog::handleCellChanged(int row, int column) {
  if (column < 0 || column > 2) return;
  QTableWidgetItem* cell = mTable->item(row, column);
  Q_EMIT textChanged(row, column, cell ? cell->text() : QString());
}

void TSymmopsDialog::handleTextChanged(int, int, QString) {
  if (mInitialised) mModified = true;
}

void TSymmopsDialog::addSymmop() {
  int row = mTable->currentRow();
  if (row < 0) row = mTable->rowCount() - 1;
  mTable->insertRow(row + 1);
  const char* identity[3] = {"x", "y", "z"};
  for (int c = 0; c < 3; ++c) mTable->setItem(row + 1, c, new QTableWidgetItem(QLatin1String(identity[c])));
  mRowsChanged = true;
  mModified = true;
}

void TSymmopsDialog::deleteSymmop() {
  const int row = mTable->currentRow();
  if (row >= 0) mTable->removeRow(row);
  mRowsChanged = true;
  mModified = true;
}

bool TSymmopsDialog::CollectOperators(QList<QByteArray>* texts, QString* refusal) const {
  texts->clear();
  for (int row = 0; row < mTable->rowCount(); ++row) {
    QString parts[3];
    bool complete = true;
    for (int c = 0; c < 3; ++c) {
      const QTableWidgetItem* cell = mTable->item(row, c);
      parts[c] = cell ? WithoutBlanks(cell->text()) : QString();
      if (parts[c].isEmpty()) complete = false;
    }
    if (!complete) continue;
    const QString rowName = QString::number(row + 1);
    for (const QString& part : parts) {
      if (part.contains(',')) {
        *refusal = QStringLiteral("Row %1: the part \"%2\" holds a comma; give each part in its own cell.")
                       .arg(rowName, part);
        return false;
      }
      if (part.size() > kMaxPartLength) {
        *refusal = QStringLiteral("Row %1: the part \"%2\" is longer than %3 characters.")
                       .arg(rowName, part)
                       .arg(kMaxPartLength);
        return false;
      }
    }
    const QByteArray text = (parts[0] + ',' + parts[1] + ',' + parts[2]).toLatin1();
    if (text.size() > kSlotLength) {
      *refusal = QStringLiteral("Row %1: the operator \"%2\" is longer than %3 characters.")
                     .arg(rowName, QString::fromLatin1(text))
                     .arg(kSlotLength);
      return false;
    }
    TMatrix probe;
    if (!DecodeGeneralSymop(text.constData(), &probe)) {
      *refusal = QStringLiteral("Row %1: the operator \"%2\" cannot be read.").arg(rowName, QString::fromLatin1(text));
      return false;
    }
    texts->append(text);
    if (texts->size() > kMaxSymops) {
      *refusal = QStringLiteral("A crystal holds at most %1 symmetry operators; row %2 is one too many.")
                     .arg(kMaxSymops)
                     .arg(rowName);
      return false;
    }
  }
  return true;
}

void TSymmopsDialog::accept() {
  CommitTableEdit(mTable);
  QList<QByteArray> texts;
  QString refusal;
  if (!CollectOperators(&texts, &refusal)) {
    PutMessage(refusal);
    return;
  }
  if (mCrystal) {
    mCrystal->mNumSymops = 0;
    for (const QByteArray& text : texts) {
      const int i = mCrystal->mNumSymops;
      std::memset(mCrystal->mSymopText[i], 0, sizeof mCrystal->mSymopText[i]);
      std::memcpy(mCrystal->mSymopText[i], text.constData(), size_t(text.size()));
      DecodeGeneralSymop(mCrystal->mSymopText[i], &mCrystal->mSymops[i]);
      ++mCrystal->mNumSymops;
    }
    if (mRowsChanged) mCrystal->mSpaceGroup = 1;
  }
  QDialog::accept();
}
