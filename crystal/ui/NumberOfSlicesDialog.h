#pragma once
// Asks into how many slices of equal thickness a crystal of the given
// thickness (Å) is cut. The count at numSlices on entry is the largest the
// user may choose (the spin box runs from 1 to it); the label beside it shows
// the thickness of one slice. OK writes the chosen count to *numSlices;
// Cancel leaves it alone.

#include <QDialog>

class QLabel;
class QSpinBox;

class getNumberOfSlicesDialog : public QDialog {
  Q_OBJECT

public:
  getNumberOfSlicesDialog(float thickness, int* numSlices, QWidget* parent);

public Q_SLOTS:
  void numSlicesChanged(int nums);
  void accept() override;

private:
  QSpinBox* numSlices = nullptr;
  QLabel* sliceThickness = nullptr;
  float crystalThickness;
  int* numSlicesOut;  // not owned
};
