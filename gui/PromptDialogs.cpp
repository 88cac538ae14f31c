#include "gui/PromptDialogs.h"

#include <algorithm>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "core/numeric/Messages.h"
#include "gui/DialogHelpers.h"
#include "gui/DialogFieldText.h"
#include "gui/FormWidgets.h"

namespace {

QString Text(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// A label as a refusal names its field: without blanks and a closing ":".
QByteArray FieldName(const QString& label) {
  QString name = label.trimmed();
  if (name.endsWith(QLatin1Char(':'))) name.chop(1);
  return name.trimmed().toUtf8();
}

int ReadIntegerOrZero(const QLineEdit* field) { return field ? field->text().toInt() : 0; }
float ReadReal(const QLineEdit* field) { return field ? field->text().toFloat() : 0.0f; }

// The number of an accepted prompt, which OK made sure the field holds
// (0 for a field the "Select All" box switched off).
int PromptedInteger(const TGetNumberDialog& dialog) { return WholeNumberOfText(dialog.valueString()).value_or(0); }
float PromptedReal(const TGetNumberDialog& dialog) { return float(NumberOfText(dialog.valueString()).value_or(0.0)); }

// Runs the dialog modally; true for Accepted. The dialog is deleted by the caller's owner.
bool Run(QDialog& dialog) { return dialog.exec() == QDialog::Accepted; }

} // namespace

// ---- TGetNumberDialog ---------------------------------------------------------------------

void TGetNumberDialog::buildForm() {
  setObjectName("TGetNumberDialog");
  resize(407, 105);
  setMinimumSize(295, 101);
  setWindowTitle(QString());
  auto* area = new QWidget(this);
  mArea = area;
  area->setObjectName("layoutWidget");
  area->setGeometry(13, 12, 377, 45);
  auto* column = new QVBoxLayout(area);
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 0);
  mFirst = new QLabel(area);
  mFirst->setObjectName("firstString");
  SetFormFontSize(mFirst, 13);
  column->addWidget(mFirst);
  auto* row = new QHBoxLayout();
  row->setObjectName("horizontalLayout");
  mSecond = new QLabel(area);
  mSecond->setObjectName("secondString");
  mSecond->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  mSecond->setMinimumWidth(150);
  SetFormFontSize(mSecond, 13);
  mValue = new QLineEdit(area);
  mValue->setObjectName("valueString");
  mValue->setMinimumWidth(60);
  SetFormFontSize(mValue, 13);
  row->addWidget(mSecond);
  row->addWidget(mValue);
  column->addLayout(row);
  mSelectAll = new QCheckBox("Select All", this);
  mSelectAll->setObjectName("selectAll");
  mSelectAll->setGeometry(13, 60, 129, 20);
  mButtons = AddOkCancelButtons(this, 228, 63, 171, 41, 13);
  setAttribute(Qt::WA_QuitOnClose, false);
}

// The form is laid out for short texts; a longer question or label widens
// the dialog (the buttons keep to its right edge) instead of being cut by
// the value field.
void TGetNumberDialog::fitTexts() {
  constexpr int kGap = 8; // between the label and its field
  const int rowWidth = mSecond->sizeHint().width() + kGap + mValue->minimumWidth();
  const int needed = std::max(mFirst->sizeHint().width(), rowWidth);
  const int extra = needed - mArea->width();
  // The field gives way to the label in the row.
  mSecond->setMinimumWidth(std::max(mSecond->minimumWidth(), mSecond->sizeHint().width()));
  if (extra <= 0) return;
  mSecond->setMinimumWidth(std::max(mSecond->minimumWidth(), mSecond->sizeHint().width() + kGap));
  mArea->resize(needed, mArea->height());
  setMinimumWidth(minimumWidth() + extra);
  resize(width() + extra, height());
  mButtons->move(mButtons->x() + extra, mButtons->y());
}

TGetNumberDialog::TGetNumberDialog(const QString& first, const QString& second, const QString& value, QWidget* parent)
    : QDialog(parent) {
  buildForm();
  mSelectAll->hide();
  mFirst->setText(first);
  mSecond->setText(second);
  mValue->setText(value);
  mValue->setSelection(0, 100);
  mValue->setFocus();
  fitTexts();
}

TGetNumberDialog::TGetNumberDialog(const char* first, const char* second, int value, bool selectAll, QWidget* parent)
    : QDialog(parent) {
  buildForm();
  mSelectAll->show();
  mSelectAll->setChecked(selectAll);
  connect(mSelectAll, &QCheckBox::clicked, this, &TGetNumberDialog::clickSelectAll);
  mFirst->setText(Text(first));
  mSecond->setText(Text(second));
  mValue->setText(QString::number(value));
  mValue->setSelection(0, 100);
  mValue->setFocus();
  fitTexts();
}

void TGetNumberDialog::clickSelectAll(bool checked) {
  mSecond->setEnabled(!checked);
  mValue->setEnabled(!checked);
}

void TGetNumberDialog::accept() {
  if (mTakes != Takes::Text && mValue->isEnabled()) {
    // The field is named by the label beside it, else by the question.
    const QByteArray name = FieldName(mSecond->text().trimmed().isEmpty() ? mFirst->text() : mSecond->text());
    QString refusal =
        FieldTextRefusal(QString::fromUtf8(name), mValue->text(), mRange, mTakes == Takes::WholeNumber);
    if (refusal.isEmpty() && mCheck) refusal = mCheck(*NumberOfText(mValue->text()));
    if (!refusal.isEmpty()) {
      RefuseField(mValue, refusal);
      return;
    }
  }
  QDialog::accept();
}

QString TGetNumberDialog::valueString() const { return mValue->text(); }
bool TGetNumberDialog::allSelected() const { return mSelectAll->isChecked(); }

// ---- TGetTwoNumbersDialog -----------------------------------------------------------------

void TGetTwoNumbersDialog::buildForm(const QString& first, const QString& second) {
  setObjectName("TGetTwoNumbersDialog");
  setFixedSize(277, 119);
  setWindowTitle("Input Two Numbers");
  QLineEdit** fields[2] = {&mFirstNumber, &mSecondNumber};
  const char* labels[2] = {"firstText", "secondText"};
  const char* names[2] = {"firstNumber", "secondNumber"};
  const char* rows[2] = {"horizontalLayoutWidget", "horizontalLayoutWidget_2"};
  const char* layouts[2] = {"horizontalLayout", "horizontalLayout_2"};
  const QString texts[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    mLabels[i] = FieldName(texts[i]);
    auto* row = new QWidget(this);
    row->setObjectName(rows[i]);
    row->setGeometry(30, 10 + 30 * i, 231, 31);
    auto* layout = new QHBoxLayout(row);
    layout->setObjectName(layouts[i]);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(texts[i], row);
    label->setObjectName(labels[i]);
    label->setMinimumWidth(125);
    auto* field = new QLineEdit(row);
    field->setObjectName(names[i]);
    field->setMaximumWidth(76);
    layout->addWidget(label);
    layout->addWidget(field);
    *fields[i] = field;
  }
  QDialogButtonBox* box = AddOkCancelButtons(this, 100, 80, 164, 32, 13);
  setTabOrder(mFirstNumber, mSecondNumber);
  setTabOrder(mSecondNumber, box);
}

TGetTwoNumbersDialog::TGetTwoNumbersDialog(const QString& first, const QString& second, float firstValue,
                                           float secondValue, QWidget* parent)
    : QDialog(parent) {
  buildForm(first, second);
  mFirstNumber->setText(General(firstValue));
  mSecondNumber->setText(General(secondValue));
}

TGetTwoNumbersDialog::TGetTwoNumbersDialog(const QString& first, const QString& second, int firstValue,
                                           int secondValue, QWidget* parent)
    : QDialog(parent) {
  buildForm(first, second);
  mWhole = true;
  mFirstNumber->setText(QString::number(firstValue));
  mSecondNumber->setText(QString::number(secondValue));
}

void TGetTwoNumbersDialog::accept() {
  QLineEdit* fields[2] = {mFirstNumber, mSecondNumber};
  for (int i = 0; i < 2; ++i) {
    const QString refusal = FieldTextRefusal(QString::fromUtf8(mLabels[i]), fields[i]->text(), mRange, mWhole);
    if (!refusal.isEmpty()) {
      RefuseField(fields[i], refusal);
      return;
    }
  }
  QDialog::accept();
}

int TGetTwoNumbersDialog::firstInteger() const { return ReadIntegerOrZero(mFirstNumber); }
int TGetTwoNumbersDialog::secondInteger() const { return ReadIntegerOrZero(mSecondNumber); }
float TGetTwoNumbersDialog::firstValue() const { return ReadReal(mFirstNumber); }
float TGetTwoNumbersDialog::secondValue() const { return ReadReal(mSecondNumber); }

// ---- TOkCancelDialog ----------------------------------------------------------------------

TOkCancelDialog::TOkCancelDialog(const char* question, QWidget* parent) : QDialog(parent) {
  setObjectName("TOkCancelDialog");
  setFixedSize(338, 134);
  setWindowTitle("Dialog");
  auto* message = new QLabel("TextLabel", this);
  message->setObjectName("message");
  message->setGeometry(20, 16, 305, 61);
  message->setWordWrap(true);
  SetFormFontSize(message, 13);
  AddOkCancelButtons(this, 108, 92, 221, 41, 13);
  message->setText(Text(question));
}

TOkCancelDialog::TOkCancelDialog(const char* question, const char* okText, const char* cancelText, QWidget* parent)
    : TOkCancelDialog(question, parent) {
  setOkayButtonText(Text(okText));
  setCancelButtonText(Text(cancelText));
}

void TOkCancelDialog::setOkayButtonText(const QString& text) {
  findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->setText(text);
}

void TOkCancelDialog::setCancelButtonText(const QString& text) {
  findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->setText(text);
}

// ---- TAskSaveDialog -----------------------------------------------------------------------

TAskSaveDialog::TAskSaveDialog(const char* text, SaveWindowResultCode* answer, QWidget* parent)
    : QDialog(parent), mAnswer(answer) {
  setObjectName("TAskSaveDialog");
  setFixedSize(332, 114);
  setWindowTitle(QString());
  auto* message = new QLabel("TextLabel", this);
  message->setObjectName("message");
  message->setGeometry(16, 12, 301, 57);
  message->setWordWrap(true);
  SetFormFontSize(message, 13);
  auto* row = new QWidget(this);
  row->setObjectName("widget");
  row->setGeometry(28, 81, 291, 26);
  auto* layout = new QHBoxLayout(row);
  layout->setObjectName("horizontalLayout");
  layout->setContentsMargins(0, 0, 0, 0);
  auto* cancel = new QPushButton("Cancel", row);
  cancel->setObjectName("cancelButton");
  auto* no = new QPushButton("No", row);
  no->setObjectName("noButton");
  auto* save = new QPushButton("Save", row);
  save->setObjectName("saveButton");
  layout->addWidget(cancel);
  layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  layout->addWidget(no);
  layout->addWidget(save);
  save->setDefault(true);
  connect(save, &QPushButton::clicked, this, &TAskSaveDialog::setSave);
  connect(no, &QPushButton::clicked, this, &TAskSaveDialog::setNo);
  connect(cancel, &QPushButton::clicked, this, &TAskSaveDialog::setCancel);
  message->setText(Text(text));
}

void TAskSaveDialog::setSave() {
  if (mAnswer) *mAnswer = kSaveYes;
  accept();
}
void TAskSaveDialog::setNo() {
  if (mAnswer) *mAnswer = kSaveNo;
  accept();
}
void TAskSaveDialog::setCancel() {
  if (mAnswer) *mAnswer = kSaveCancel;
  accept();
}

// ---- TCopyImageStackOptionDialog ----------------------------------------------------------

TCopyImageStackOptionDialog::TCopyImageStackOptionDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("TCopyImageStackOptionDialog");
  resize(268, 127);
  setWindowTitle("Copy Operation");
  auto* group = new QGroupBox("Options", this);
  group->setObjectName("groupBox");
  group->setGeometry(9, 4, 248, 80);
  SetFormFontSize(group, 13);
  auto* stack = new QRadioButton("Copy ImageVolume / Stack", group);
  stack->setObjectName("copyImageStack");
  stack->setGeometry(7, 25, 206, 20);
  SetFormFontSize(stack, 13);
  auto* image = new QRadioButton("Copy DIsplayed Image", group);
  image->setObjectName("copyImage");
  image->setGeometry(7, 48, 211, 20);
  image->setChecked(true);
  SetFormFontSize(image, 13);
  AddOkCancelButtons(this, 90, 89, 168, 32, 13);
}

int TCopyImageStackOptionDialog::getCopyOperationChoice() const {
  const auto* image = findChild<QRadioButton*>("copyImage");
  return image && image->isChecked() ? 0 : 1;
}

// ---- the prompt functions -----------------------------------------------------------------

int PromptInteger(const char* message, int value, QWidget* parent) {
  TGetNumberDialog dialog(QString(), Text(message), QString::number(value), parent);
  dialog.setTakes(TGetNumberDialog::Takes::WholeNumber);
  return Run(dialog) ? PromptedInteger(dialog) : value;
}

int GetInt(int value, QWidget* parent) { return PromptInteger("Enter Integer Value", value, parent); }

float PromptFloat(const char* message, float value, QWidget* parent, const FieldRange& range) {
  TGetNumberDialog dialog(QString(), Text(message), General(value), parent);
  dialog.setTakes(TGetNumberDialog::Takes::Number);
  dialog.setRange(range);
  return Run(dialog) ? PromptedReal(dialog) : -9999.0f;
}

float GetFloat(float value, QWidget* parent) {
  TGetNumberDialog dialog(QString(), "Enter Real Number Value", General(value), parent);
  dialog.setTakes(TGetNumberDialog::Takes::Number);
  return Run(dialog) ? PromptedReal(dialog) : value;
}

bool GetRealNumber(const char* first, const char* second, float& value, QWidget* parent) {
  TGetNumberDialog dialog(Text(first), Text(second), General(value), parent);
  dialog.setTakes(TGetNumberDialog::Takes::Number);
  if (!Run(dialog)) return false;
  value = PromptedReal(dialog);
  return true;
}

bool GetNumber(const char* text, float& value) { return GetRealNumber(nullptr, text, value, nullptr); }

bool GetIntegerNumber(const char* first, const char* second, int& value, QWidget* parent, const FieldRange& range,
                      std::function<QString(int)> check) {
  TGetNumberDialog dialog(Text(first), Text(second), QString::number(value), parent);
  dialog.setTakes(TGetNumberDialog::Takes::WholeNumber);
  dialog.setRange(range);
  if (check) dialog.setCheck([check](double v) { return check(int(v)); });

  if (!Run(dialog)) return false;
  value = PromptedInteger(dialog);
  return true;
}

bool GetObjectToDisplay(const char* first, const char* second, int& index, bool& all, QWidget* parent) {
  TGetNumberDialog dialog(first, second, index, all, parent);
  dialog.setTakes(TGetNumberDialog::Takes::WholeNumber);
  if (!Run(dialog)) return false;
  index = PromptedInteger(dialog);
  all = dialog.allSelected();
  return true;
}

bool GetObjectToDisplay(const char* text, int& index, bool& all, QWidget* parent) {
  return GetObjectToDisplay(nullptr, text, index, all, parent);
}

bool GetTwoNumbers(const char* title, const char* first, const char* second, int firstValue, int secondValue,
                   int* firstResult, int* secondResult) {
  TGetTwoNumbersDialog dialog(Text(first), Text(second), firstValue, secondValue, nullptr);
  dialog.setWindowTitle(Text(title));
  if (!Run(dialog)) return false;
  if (firstResult) *firstResult = dialog.firstInteger();
  if (secondResult) *secondResult = dialog.secondInteger();
  return true;
}

void Prompt2Integers(const char* title, int firstValue, int secondValue, int* firstResult, int* secondResult,
                     QWidget* parent) {
  TGetTwoNumbersDialog dialog(QString("First Integer"), QString("Second Integer"), firstValue, secondValue, parent);
  dialog.setWindowTitle(Text(title));
  Run(dialog);
  if (firstResult) *firstResult = dialog.firstInteger();
  if (secondResult) *secondResult = dialog.secondInteger();
}

bool OkCancelDialog(const char* question) {
  TOkCancelDialog dialog(question, nullptr);
  return Run(dialog);
}

bool YesNoDialog(const char* question) {
  TOkCancelDialog dialog(question, "Yes", "No", nullptr);
  return Run(dialog);
}

SaveWindowResultCode SaveDialog(const char* message) {
  SaveWindowResultCode answer = kSaveCancel;
  TAskSaveDialog dialog(message, &answer, nullptr);
  dialog.exec();
  return answer;
}
