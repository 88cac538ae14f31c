#pragma once
// The image window's kernel dialog: the user picks one of the predefined
// convolution kernels from a list, may edit its coefficients in a 5 x 5 grid
// of edits, and convolves the image with it ("Convolve").

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class TKernel;

// The widgets of the dialog, built in code with the object names, texts and
// geometry of the dialog's form.
struct TKernelConvolutionForm {
  QDialogButtonBox* buttonBox = nullptr;
  QComboBox* kernelName = nullptr;
  QLabel* label = nullptr;
  QLabel* label_2 = nullptr;
  QWidget* layoutWidget = nullptr;
  QGridLayout* gridLayout = nullptr;
  QLineEdit* K[25] = {};  // "K_1" ... "K_25", row by row

  void setupUi(QDialog* dialog);
};

class TKernelConvolutionDialog : public QDialog {
  Q_OBJECT

public:
  // kind 1 lists the one-row kernels (3x1, 5x1); any other kind the square ones.
  explicit TKernelConvolutionDialog(int kind = 2, QWidget* parent = nullptr);
  ~TKernelConvolutionDialog() override;

  // Shows the current kernel in the centred block of the grid.
  void SetKernel();
  // A new copy of the current kernel; the caller owns it.
  TKernel* GetKernel() const;
  // The kernel the dialog shows (owned by the dialog).
  const TKernel* CurrentKernel() const { return mKernel; }
  TKernelConvolutionForm* Form() const { return mForm; }

public Q_SLOTS:
  // Replaces the current kernel by the one the list entry at index names;
  // separators and indices outside the list change nothing.
  void chooseKernel(int index);
  // Reads the visible edits back into the kernel (unreadable text gives 0).
  void accept() override;

private:
  // The predefined kernel of the list entry for this dialog's kind, or null.
  TKernel* makeKernel(int index) const;
  // The edit of coefficient (k, l) of a kernel of height h and width w.
  QLineEdit* editFor(int k, int l) const;

  TKernelConvolutionForm* mForm;
  TKernel* mKernel = nullptr;
  int mKind;
};
