#include "app/TMicroscopeBrowser.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "gui/ButtonGate.h"
#include "app/UserMicroscopes.h"
#include "core/numeric/Messages.h"
#include "gui/DialogFieldText.h"
#include "image/microscope/TMicroscope.h"

namespace {

const char* const kColumnTitles[7] = {"Name",          "Voltage [kV]", "Cs [mm]",       "Cs5 [mm]",
                                      "FocusSpread [A]", "Div. [mrad]", "Aperture [1/A]"};
const char* const kDefaultRowTitles[7] = {"Microscope Name",  "voltage [kV]",           "Cs [mm]", "Cs-5 [mm]",
                                          "Focus Spread [A]", "Beam Divergence [mrad]", "Objective lens Aperture [1/A]"};

// The last accepted text of a cell, to go back to when new text is refused.
constexpr int kAcceptedTextRole = Qt::UserRole + 1;

QString NumberText(float value) { return QString::number(double(value), 'g', 6); }

QTableWidgetItem* MakeItem(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setData(kAcceptedTextRole, text);
  return item;
}

// The six numbers of a microscope in column (or row) order 1..6.
QList<float> Numbers(const TUserMicroscope& m) {
  return {m.mVoltage, m.mCs, m.mCs5, m.mDelta, m.mTheta, m.mAperture};
}

TUserMicroscope FromTexts(const QStringList& texts) {
  TUserMicroscope m(texts.value(0));
  float* fields[6] = {&m.mVoltage, &m.mCs, &m.mCs5, &m.mDelta, &m.mTheta, &m.mAperture};
  for (int i = 0; i < 6; ++i) *fields[i] = float(NumberOfText(texts.value(i + 1)).value_or(0.0));
  return m;
}

// The values each number of a microscope can take, by index (1 voltage,
// 2 Cs, 3 Cs5, 4 focus spread, 5 beam divergence, 6 objective aperture):
// the voltage above 0, spreads, divergence and aperture not negative, the
// aberrations any value.
FieldRange RangeOf(int index) {
  switch (index) {
    case 1: return Above(0);
    case 4:
    case 5:
    case 6: return AtLeast(0);
    default: return {};
  }
}

// Why a cell's text is refused, or an empty text.
QString RefusalOf(const QString& text, int index, const char* title) {
  return FieldTextRefusal(QStringLiteral("\"%1\"").arg(QString::fromUtf8(title)), text, RangeOf(index));
}

QFont ButtonFont() {
  QFont font("Copperplate Gothic Bold", 18);
  font.setBold(true);
  return font;
}

} // namespace

void TMicroscopeTable::commitOpenEditor() {
  if (state() != QAbstractItemView::EditingState) return;
  if (QWidget* editor = indexWidget(currentIndex())) {
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

TMicroscopeBrowser::TMicroscopeBrowser(QWidget* parent) : QDialog(parent) {
  setObjectName("TMicroscopeBrowser");
  setWindowTitle("List of Defined Microscopes");
  resize(760, 268);
  setMinimumSize(740, 268);
  setMaximumSize(760, 268);

  mTable = new TMicroscopeTable(this);
  mTable->setObjectName("tableWidget");
  mTable->setGeometry(12, 20, 736, 201);
  QFont tableFont = mTable->font();
  tableFont.setPointSize(11);
  mTable->setFont(tableFont);
  mTable->setColumnCount(7);
  QStringList titles;
  for (const char* title : kColumnTitles) titles << title;
  mTable->setHorizontalHeaderLabels(titles);
  mTable->horizontalHeader()->setDefaultSectionSize(100);
  // The column titles fit their 100-pixel sections in a smaller font.
  QFont headerFont = mTable->horizontalHeader()->font();
  headerFont.setPointSize(9);
  mTable->horizontalHeader()->setFont(headerFont);
  mTable->verticalHeader()->setStretchLastSection(true);

  mAddRow = new QToolButton(this);
  mAddRow->setObjectName("addRow");
  mAddRow->setText("+");
  mAddRow->setFont(ButtonFont());
  mAddRow->setGeometry(12, 232, 26, 22);
  mDeleteRow = new QToolButton(this);
  mDeleteRow->setObjectName("deleteRow");
  mDeleteRow->setText("--");
  mDeleteRow->setFont(ButtonFont());
  mDeleteRow->setGeometry(48, 232, 26, 22);
  mSetAsDefault = new QPushButton("Set as Default", this);
  mSetAsDefault->setObjectName("pushButton");
  mSetAsDefault->setGeometry(100, 228, 149, 32);
  mButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  mButtonBox->setObjectName("buttonBox");
  mButtonBox->setGeometry(510, 228, 245, 32);

  for (const TUserMicroscope& microscope : gUserMicroscopeList) appendRow(microscope);

  connect(mButtonBox, &QDialogButtonBox::accepted, this, &TMicroscopeBrowser::accept);
  connect(mButtonBox, &QDialogButtonBox::rejected, this, &TMicroscopeBrowser::reject);
  ConnectClick(mSetAsDefault, this, &TMicroscopeBrowser::setAsDefault);
  connect(mAddRow, &QToolButton::clicked, this, &TMicroscopeBrowser::addMicroscope);
  connect(mDeleteRow, &QToolButton::clicked, this, &TMicroscopeBrowser::deleteMicroscope);
  connect(mTable, &QTableWidget::itemChanged, this, &TMicroscopeBrowser::editTable);
  connect(mTable, &QTableWidget::itemSelectionChanged, this, &TMicroscopeBrowser::selectionChanged);

  // Filling the table was no edit.
  mReady = true;
  mDeleteRow->setEnabled(false);
}

void TMicroscopeBrowser::appendRow(const TUserMicroscope& microscope) {
  const int row = mTable->rowCount();
  mTable->insertRow(row);
  mTable->setItem(row, 0, MakeItem(microscope.mName));
  const QList<float> numbers = Numbers(microscope);
  for (int column = 1; column <= 6; ++column) mTable->setItem(row, column, MakeItem(NumberText(numbers[column - 1])));
}

TUserMicroscope TMicroscopeBrowser::rowMicroscope(int row) const {
  QStringList texts;
  for (int column = 0; column < 7; ++column) {
    const QTableWidgetItem* item = mTable->item(row, column);
    texts << (item ? item->text() : QString());
  }
  return FromTexts(texts);
}

void TMicroscopeBrowser::addMicroscope() {
  mModified = true;
  appendRow(TUserMicroscope("Name"));
}

void TMicroscopeBrowser::deleteMicroscope() {
  const int row = mTable->currentRow();
  mModified = true;
  if (row >= 0) mTable->removeRow(row);
}

void TMicroscopeBrowser::editTable(QTableWidgetItem* item) {
  if (!mReady || !item) return;
  const int column = item->column();
  if (column >= 1) {
    const QString refusal = RefusalOf(item->text(), column, kColumnTitles[column]);
    if (!refusal.isEmpty()) {
      const QSignalBlocker blocker(mTable);
      item->setText(item->data(kAcceptedTextRole).toString());
      // Told once the cell editor has finished: a message box opened while
      // the table commits the editor's text is never painted.
      QTimer::singleShot(0, this, [refusal] { PutMessage(refusal); });
      return;
    }
  }
  {
    const QSignalBlocker blocker(mTable);
    item->setData(kAcceptedTextRole, item->text());
  }
  mModified = true;
  mDeleteRow->setEnabled(true);
}

void TMicroscopeBrowser::selectionChanged() {
  if (!mReady) return;
  mModified = true;
  mDeleteRow->setEnabled(true);
}

void TMicroscopeBrowser::setAsDefault() {
  const int row = mTable->currentRow();
  if (row < 0) return;
  SetDefaultMicroscopeInMemory(rowMicroscope(row));
  writeDefaultMicroscope();
}

void TMicroscopeBrowser::accept() {
  // What is still being typed counts (and may be refused).
  mTable->commitOpenEditor();
  if (mModified) {
    gUserMicroscopeList.clear();
    for (int row = 0; row < mTable->rowCount(); ++row) gUserMicroscopeList.append(rowMicroscope(row));
    setUserMicroscopes();
  }
  QDialog::accept();
}

TDefaultMicroscopeSettingsDialog::TDefaultMicroscopeSettingsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("TDefaultMicroscopeSettingsDialog");
  setWindowTitle("Default Reconstruction Settings ");
  setFixedSize(296, 284);

  mTable = new TMicroscopeTable(7, 1, this);
  mTable->setObjectName("tableWidget");
  mTable->setGeometry(8, 4, 281, 237);
  QStringList rows;
  for (const char* title : kDefaultRowTitles) rows << title;
  mTable->setVerticalHeaderLabels(rows);
  // Row titles small enough to leave the values room in the narrow table.
  QFont headerFont = mTable->verticalHeader()->font();
  headerFont.setPointSize(9);
  mTable->verticalHeader()->setFont(headerFont);
  mTable->setHorizontalHeaderLabels({"Settings"});
  mTable->horizontalHeader()->setStretchLastSection(true);

  const TUserMicroscope current(gMicroscope);
  mTable->setItem(0, 0, MakeItem(current.mName));
  const QList<float> numbers = Numbers(current);
  for (int row = 1; row <= 6; ++row) mTable->setItem(row, 0, MakeItem(NumberText(numbers[row - 1])));

  auto* buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttonBox->setObjectName("buttonBox");
  buttonBox->setGeometry(114, 248, 177, 32);
  connect(buttonBox, &QDialogButtonBox::accepted, this, &TDefaultMicroscopeSettingsDialog::accept);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &TDefaultMicroscopeSettingsDialog::reject);
}

void TDefaultMicroscopeSettingsDialog::accept() {
  mTable->commitOpenEditor();
  QStringList texts;
  for (int row = 0; row < 7; ++row) {
    const QTableWidgetItem* item = mTable->item(row, 0);
    texts << (item ? item->text() : QString());
    if (row == 0) continue;
    const QString refusal = RefusalOf(texts.last(), row, kDefaultRowTitles[row]);
    if (!refusal.isEmpty()) {
      PutMessage(refusal);
      return;
    }
  }
  SetDefaultMicroscopeInMemory(FromTexts(texts));
  QDialog::accept();
}
