#include "simulation/ui/diffraction/THKLDialog.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cmath>

#include "gui/ButtonGate.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "simulation/ui/setup/FixedFormWidgets.h"

namespace {

// The global row format of the list: number, then h, k, l.
constexpr const char* hklFormat = "%d %8d %8d %8d";

using fixed_form::Placed;

QDialogButtonBox* OkCancelBox(QDialog* dialog, const QRect& where) {
  auto* buttons = Placed<QDialogButtonBox>(dialog, "buttonBox", where);
  buttons->setOrientation(Qt::Horizontal);
  buttons->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

int Index(const QLineEdit* field) {
  bool ok = false;
  const int value = field->text().trimmed().toInt(&ok, 10);
  return ok ? value : 0;
}

}  // namespace

// ---- TSetHKLDialog ----

TSetHKLDialog::TSetHKLDialog(TVector zone, TVector initial, QWidget* parent) : QDialog(parent), mZone(zone) {
  setObjectName(QStringLiteral("TSetHKLDialog"));
  setWindowTitle(tr("Set Reflection Indices"));
  resize(252, 112);
  QFont font = this->font();
  font.setPointSize(11);
  const char* names[3] = {"hValue", "kValue", "lValue"};
  const char* captions[3] = {"h", "k", "l"};
  const double values[3] = {initial.x, initial.y, initial.z};
  for (int i = 0; i < 3; ++i) {
    auto* caption = Placed<QLabel>(this, "", QRect(14 + 78 * i, 8, 70, 18));
    caption->setText(QString::fromLatin1(captions[i]));
    caption->setAlignment(Qt::AlignCenter);
    mFields[i] = Placed<QLineEdit>(this, names[i], QRect(14 + 78 * i, 28, 70, 26));
    mFields[i]->setFont(font);
    mFields[i]->setText(QString::number(inear(values[i])));
  }
  OkCancelBox(this, QRect(60, 70, 180, 32))->setFont(font);
}

TVector TSetHKLDialog::getHKLEntry() const {
  return TVector{double(Index(mFields[0])), double(Index(mFields[1])), double(Index(mFields[2])), 0.0};
}

void TSetHKLDialog::accept() {
  const TVector g = getHKLEntry();
  const double dot = g.x * mZone.x + g.y * mZone.y + g.z * mZone.z;
  if (std::fabs(float(dot)) < 0.0001f) {
    mReflection = g;
    QDialog::accept();
    return;
  }
  PutMessage("Reflection is not in the zone");
}

// ---- THKLDialog ----

THKLDialog::THKLDialog(TVector& zone, short count, TVector* reflections, QWidget* parent)
    : QDialog(parent), mZone(zone) {
  buildForm();
  if (reflections)
    for (int i = 0; i < count; ++i) appendRow(reflections[i]);
  mCount = short(mReflections.size());
  mSelectedRow = -1;
  mDelete->setEnabled(false);
  mEdit->setEnabled(false);
  mClear->setEnabled(mCount > 0);
  ConnectClick(mAdd, this, &THKLDialog::addReflection);
  ConnectClick(mDelete, this, &THKLDialog::deleteReflection);
  ConnectClick(mClear, this, &THKLDialog::clearList);
  ConnectClick(mEdit, this, &THKLDialog::editReflection);
  connect(mList, &QListWidget::itemClicked, this, &THKLDialog::clickedReflection);
  connect(mList, &QListWidget::itemDoubleClicked, this, &THKLDialog::doubleClickedReflection);
}

void THKLDialog::buildForm() {
  setObjectName(QStringLiteral("THKLDialog"));
  setWindowTitle(tr("Set Reflections"));
  resize(400, 342);
  auto* group = Placed<QGroupBox>(this, "groupBox", QRect(10, 10, 270, 280));
  group->setTitle(tr("Store Amplitudes and Phases for:"));
  // The rows are monospaced so that the indices stand in their columns; the
  // header labels sit above the columns of "%d %8d %8d %8d".
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  const int charWidth = QFontMetrics(fixed).horizontalAdvance(QLatin1Char('0'));
  const int listLeft = 10, textLeft = listLeft + 6;
  const char* headers[4] = {"#", "h", "k", "l"};
  for (int i = 0; i < 4; ++i) {
    // Column i ends after 1 + 9 i characters.
    const int right = textLeft + charWidth * (1 + 9 * i);
    auto* label = Placed<QLabel>(group, "", QRect(right - 30, 24, 30, 18));
    label->setText(QString::fromLatin1(headers[i]));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  mList = Placed<QListWidget>(group, "hklList", QRect(listLeft, 44, 250, 226));
  mList->setFont(fixed);
  mAdd = Placed<QPushButton>(this, "addButton", QRect(292, 44, 98, 30));
  mAdd->setText(tr("Add..."));
  mEdit = Placed<QPushButton>(this, "editButton", QRect(292, 80, 98, 30));
  mEdit->setText(tr("Edit..."));
  mDelete = Placed<QPushButton>(this, "deleteButton", QRect(292, 116, 98, 30));
  mDelete->setText(tr("Delete"));
  mClear = Placed<QPushButton>(this, "clearButton", QRect(292, 152, 98, 30));
  mClear->setText(tr("Clear"));
  auto* buttons = Placed<QDialogButtonBox>(this, "buttonBox", QRect(190, 300, 200, 32));
  buttons->setOrientation(Qt::Horizontal);
  buttons->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &THKLDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString THKLDialog::RowText(int number, const TVector& r) {
  return QString::asprintf(hklFormat, number, inear(r.x), inear(r.y), inear(r.z));
}

void THKLDialog::appendRow(const TVector& reflection) {
  TVector entry{reflection.x, reflection.y, reflection.z, 0.0};
  mReflections.append(entry);
  mList->addItem(RowText(int(mReflections.size()), entry));
}

short THKLDialog::GetReflections(TVector* out) const {
  if (mCount < 1 || !out) return mCount;
  for (int i = 0; i < mCount; ++i) out[i] = mReflections[i];
  return mCount;
}

void THKLDialog::addReflection() {
  if (mCount >= kMaxReflections) {
    PutMessage("The list holds at most 32767 reflections");
    return;
  }
  TSetHKLDialog ask(mZone, TVector{}, this);
  if (ask.exec() != QDialog::Accepted) return;
  const TVector g = ask.getHKLEntry();
  for (const TVector& entry : mReflections)
    if (entry == g) {
      PutMessage(QString::asprintf("Reflection [%d,%d,%d] is already in the list", inear(g.x), inear(g.y),
                                   inear(g.z)));
      return;
    }
  appendRow(g);
  ++mCount;
  mList->update();
  if (mCount == 1) mClear->setEnabled(true);
}

void THKLDialog::clickedReflection(QListWidgetItem*) {
  mSelectedRow = short(mList->currentRow());
  if (mSelectedRow >= 0 && mSelectedRow < mList->count()) {
    mDelete->setEnabled(true);
    mEdit->setEnabled(true);
  }
}

void THKLDialog::editRow(int row) {
  if (row < 0 || row >= mList->count()) return;
  TSetHKLDialog ask(mZone, mReflections[row], this);
  if (ask.exec() != QDialog::Accepted) return;
  const TVector g = ask.getHKLEntry();
  const TVector& old = mReflections[row];
  if (g.x == old.x && g.y == old.y && g.z == old.z) return;
  mReflections[row] = g;
  mList->item(row)->setText(RowText(row + 1, g));
  mList->update();
}

void THKLDialog::editReflection() { editRow(mList->currentRow()); }

void THKLDialog::doubleClickedReflection(QListWidgetItem* item) { editRow(item ? mList->row(item) : -1); }

void THKLDialog::deleteReflection() {
  if (mCount <= 0) return;
  const int row = mList->currentRow();
  if (row >= 0 && row < mList->count()) {
    delete mList->takeItem(row);
    mReflections.removeAt(row);
    --mCount;
    for (int i = row; i < mList->count(); ++i) mList->item(i)->setText(RowText(i + 1, mReflections[i]));
    mSelectedRow = -1;
    mList->update();
  }
  if (mCount == 0) setEmptyListState();
}

void THKLDialog::clearList() {
  mReflections.clear();
  mList->clear();
  mCount = 0;
  setEmptyListState();
}

void THKLDialog::setEmptyListState() {
  mDelete->setEnabled(false);
  mEdit->setEnabled(false);
  mClear->setEnabled(false);
}

void THKLDialog::accept() {
  const int u = inear(mZone.x), v = inear(mZone.y), w = inear(mZone.z);
  for (const TVector& g : mReflections) {
    const int h = inear(g.x), k = inear(g.y), l = inear(g.z);
    // In 64 bits, so that large indices cannot overflow into a false zero.
    if (int64_t(h) * u + int64_t(k) * v + int64_t(l) * w != 0) {
      PutMessage(QString::asprintf("Reflection [%d,%d,%d] is not in the zone [%d,%d,%d]", h, k, l, u, v, w));
      return;
    }
  }
  QDialog::accept();
}
