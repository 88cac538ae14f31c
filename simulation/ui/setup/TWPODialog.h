#pragma once
// "Weak Phase Object Calculation": edits a TWPOCalculation record. The form
// starts from the record's values; OK copies the form back into the record
// and closes. The checks of the values (ValidateWPOCalculation) follow the
// dialog, in the calculation.

#include <QDialog>

struct TWPOCalculation;

class TWPODialog : public QDialog {
  Q_OBJECT

public:
  TWPODialog(TWPOCalculation* record, QWidget* parent);

  void accept() override;

private:
  TWPOCalculation* mRecord;  // not owned
};
