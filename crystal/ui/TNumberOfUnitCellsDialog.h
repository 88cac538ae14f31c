#pragma once
// Asks for the number of unit cells a crystal view shows along a, b and c.
// The opener passes the current counts, runs the dialog modally and, when it
// was accepted, reads mCellsA, mCellsB and mCellsC (a field left empty reads
// as 0; openers treat a count below 1 as 1).

#include <QDialog>
#include <cstdint>

class QLineEdit;

class TNumberOfUnitCellsDialog : public QDialog {
  Q_OBJECT

public:
  TNumberOfUnitCellsDialog(int cellsA, int cellsB, int cellsC, QWidget* parent);

  int32_t mCellsA = 0;
  int32_t mCellsB = 0;
  int32_t mCellsC = 0;

public Q_SLOTS:
  // Reads the three fields as decimal integers (0 for a field that holds
  // none), then closes the dialog as accepted.
  void accept() override;

private:
  QLineEdit* mFields[3] = {nullptr, nullptr, nullptr};
};
