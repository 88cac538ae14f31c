#pragma once
// The prompt, choice and confirmation dialogs through which the program
// asks the user for a number, two numbers, a yes or no, whether to save, or
// whether to copy one image or a whole stack. Each prompt function runs its
// dialog modally, reads the answer from the widgets, deletes the dialog and
// returns the result.
//
// Numbers are read as the toolkit reads them: an integer field holding no
// whole number, or one outside the 32-bit range, reads as 0; a real field
// holding no number reads as 0. Texts passed as char* are UTF-8; null counts
// as empty. Interface thread only.

#include <QDialog>
#include <QString>

#include <functional>

#include "gui/DialogFieldText.h"

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// One value with an optional "Select All" box.
class TGetNumberDialog : public QDialog {
  Q_OBJECT

public:
  TGetNumberDialog(const QString& first, const QString& second, const QString& value, QWidget* parent = nullptr);
  TGetNumberDialog(const char* first, const char* second, int value, bool selectAll, QWidget* parent = nullptr);

  QString valueString() const;
  bool allSelected() const;
  // What OK takes: any text (the caller checks it), a number, or a whole
  // number; a field that holds none is refused with a message naming it
  // by its label and the dialog stays open.
  enum class Takes { Text, Number, WholeNumber };
  void setTakes(Takes takes) { mTakes = takes; }
  // The values OK takes for a number (open by default): another is refused
  // with the shared out-of-range message and the dialog stays open.
  void setRange(const FieldRange& range) { mRange = range; }
  // The caller's own rule for a number in the range: the refusal of a value
  // it cannot take (empty for one it takes), given in place as the range's.
  void setCheck(std::function<QString(double)> check) { mCheck = std::move(check); }

public Q_SLOTS:
  void clickSelectAll(bool checked);
  void accept() override;

private:
  void buildForm();
  void fitTexts();
  Takes mTakes = Takes::Text;
  FieldRange mRange;
  std::function<QString(double)> mCheck;
  QWidget* mArea = nullptr;
  QLabel* mFirst = nullptr;
  QLabel* mSecond = nullptr;
  QLineEdit* mValue = nullptr;
  QCheckBox* mSelectAll = nullptr;
  QDialogButtonBox* mButtons = nullptr;
};

class TGetTwoNumbersDialog : public QDialog {
  Q_OBJECT

public:
  TGetTwoNumbersDialog(const QString& first, const QString& second, float firstValue, float secondValue,
                       QWidget* parent = nullptr);
  // The integer form: the fields show the values in decimal.
  TGetTwoNumbersDialog(const QString& first, const QString& second, int firstValue, int secondValue,
                       QWidget* parent = nullptr);

  int firstInteger() const;
  int secondInteger() const;
  float firstValue() const;
  float secondValue() const;

  // The values OK takes in both fields (open by default).
  void setRange(const FieldRange& range) { mRange = range; }

public Q_SLOTS:

  // Refuses, naming the field by its label, a field that holds no number
  // (no whole number in the integer form) or one outside the range; the
  // dialog then stays open with the typed texts.
  void accept() override;

private:
  void buildForm(const QString& first, const QString& second);
  FieldRange mRange;
  QLineEdit* mFirstNumber = nullptr;
  QLineEdit* mSecondNumber = nullptr;
  QByteArray mLabels[2];
  bool mWhole = false;
};

class TOkCancelDialog : public QDialog {
  Q_OBJECT

public:
  explicit TOkCancelDialog(const char* question, QWidget* parent = nullptr);
  TOkCancelDialog(const char* question, const char* okText, const char* cancelText, QWidget* parent = nullptr);
  void setOkayButtonText(const QString& text);
  void setCancelButtonText(const QString& text);
};

// 0 Cancel, 1 No (do not save), 2 Save.
using SaveWindowResultCode = int32_t;
enum : int32_t { kSaveCancel = 0, kSaveNo = 1, kSaveYes = 2 };

class TAskSaveDialog : public QDialog {
  Q_OBJECT

public:
  TAskSaveDialog(const char* message, SaveWindowResultCode* answer, QWidget* parent = nullptr);

public Q_SLOTS:
  void setSave();
  void setNo();
  void setCancel();

private:
  SaveWindowResultCode* mAnswer;
};

// Copy the displayed image (0) or the whole volume or stack (1).
class TCopyImageStackOptionDialog : public QDialog {
  Q_OBJECT

public:
  explicit TCopyImageStackOptionDialog(QWidget* parent = nullptr);
  int getCopyOperationChoice() const;
};

// One-value prompts (see the table of each in its comment).
// OK: the field's integer; Cancel: the value passed in.
int PromptInteger(const char* message, int value, QWidget* parent = nullptr);
int GetInt(int value, QWidget* parent = nullptr);
// OK: the field's number, within the range when one is given (the
// dialog stays open for another value); Cancel: -9999.
float PromptFloat(const char* message, float value, QWidget* parent = nullptr, const FieldRange& range = {});
// OK: the field's number; Cancel: the value passed in.
float GetFloat(float value, QWidget* parent = nullptr);
// OK: writes the field's number and returns true; Cancel: false, unchanged.
bool GetRealNumber(const char* first, const char* second, float& value, QWidget* parent = nullptr);
bool GetNumber(const char* text, float& value);
// The range, when given, is what OK takes (the dialog stays open for
// another value).
// check, when given, refuses a value within the range the caller cannot
// take, in the dialog as well.
bool GetIntegerNumber(const char* first, const char* second, int& value, QWidget* parent = nullptr,
                      const FieldRange& range = {}, std::function<QString(int)> check = {});

// OK: writes the index and the "Select All" state; Cancel: false, unchanged.
bool GetObjectToDisplay(const char* first, const char* second, int& index, bool& all, QWidget* parent = nullptr);
bool GetObjectToDisplay(const char* text, int& index, bool& all, QWidget* parent = nullptr);

// OK writes both integers and returns true; Cancel writes nothing.
bool GetTwoNumbers(const char* title, const char* first, const char* second, int firstValue, int secondValue,
                   int* firstResult, int* secondResult);
// Writes the two fields' integers on OK and on Cancel alike.
void Prompt2Integers(const char* title, int firstValue, int secondValue, int* firstResult, int* secondResult,
                     QWidget* parent = nullptr);

bool OkCancelDialog(const char* question);
bool YesNoDialog(const char* question);
// 2 Save, 1 No, 0 Cancel (also when the dialog is closed otherwise).
SaveWindowResultCode SaveDialog(const char* message);
