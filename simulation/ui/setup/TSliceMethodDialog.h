#pragma once
// "Potential Calculation ": the choice between the projected (2-D) and the
// three-dimensional potential calculation. It writes nothing; its opener
// reads is3DCalculation() after an accepted run.

#include <QDialog>

class QRadioButton;

class TSliceMethodDialog : public QDialog {
  Q_OBJECT

public:
  TSliceMethodDialog(bool threeD, QWidget* parent);
  bool is3DCalculation() const;

private:
  QRadioButton* mTwoD = nullptr;
  QRadioButton* mThreeD = nullptr;
};
