#pragma once
// The question an image command asks before it works on an image stack too
// large for memory: process the whole stack (the result goes to a new MRC
// file) or only the image shown (copied into memory).

#include <QDialog>

class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QRadioButton;

// The widgets of the dialog with the object names of its form.
struct TImagestackProcessModeForm {
  QLabel* label = nullptr;
  QGroupBox* groupBox = nullptr;
  QRadioButton* imageStack = nullptr;
  QRadioButton* image = nullptr;
  QDialogButtonBox* buttonBox = nullptr;
};

class TImagestackProcessModeDialog : public QDialog {
  Q_OBJECT
public:
  explicit TImagestackProcessModeDialog(QWidget* parent = nullptr);
  ~TImagestackProcessModeDialog() override;

  const TImagestackProcessModeForm* Form() const { return mForm; }
  // True when the whole stack is chosen.
  bool WholeStack() const;

private:
  TImagestackProcessModeForm* mForm;
  QRadioButton* mWholeStack;
};

// Asks the question modally over the parent. True when the user accepted;
// then wholeStack tells the choice. False on Cancel, wholeStack unchanged.
bool continueProcessImageStack(bool& wholeStack, QWidget* parent);
