#pragma once
// The two small modal question dialogs: TTwoButtonDialog (a message beside
// the program's icon, with an accept and a reject button whose captions the
// caller may change; OK and Cancel unless changed) and TContinueCancelDialog
// (a message shown as plain text, with Continue and Cancel). Accepted (1)
// only through the accept button; the reject button and closing the window
// in any other way reject (0). Texts are UTF-8; null counts as empty. The
// question functions that run them are in gui/QuestionBoxes.h.

#include <QDialog>

#include <memory>

class QDialogButtonBox;
class QLabel;

class TTwoButtonDialog : public QDialog {
public:
  TTwoButtonDialog(const char* message, const char* acceptCaption, const char* rejectCaption,
                   QWidget* parent = nullptr);
  TTwoButtonDialog(const char* message, QWidget* parent = nullptr);
  ~TTwoButtonDialog() override;

  void setAcceptLabel(const char* caption);
  void setRejectLabel(const char* caption);
  void setMessage(const char* message);

  struct Form;

private:
  std::unique_ptr<Form> ui;
};

class TContinueCancelDialog : public QDialog {
public:
  TContinueCancelDialog(const char* message, QWidget* parent = nullptr);
  ~TContinueCancelDialog() override;

  struct Form;

private:
  std::unique_ptr<Form> ui;
};
