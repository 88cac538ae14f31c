#pragma once
// "Weak Phase Object Calculation": edits a TWPOCalculation record. The form
// starts from the record's values; OK refuses a value the series cannot use
// with a message naming its field and keeps the dialog open, else copies the
// form back into the record and closes. The calculation checks the record
// again (ValidateWPOCalculation) for callers without the dialog.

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
