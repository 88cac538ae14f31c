#pragma once
// "Absorption Options": how absorption enters the specimen's potentials. It
// edits the specimen's AbsorptionControl in place: on opening a record
// without absorption gets the percentage 10 (what the field then offers),
// and OK writes the choice; Cancel writes nothing more, so an opener that
// must leave the record untouched keeps a copy and puts it back (the
// structure document does). The three inelastic parameters are neither shown
// nor changed.

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QRadioButton;
struct AbsorptionControl;

class TAbsorptionParametersDialog : public QDialog {
  Q_OBJECT

public:
  TAbsorptionParametersDialog(AbsorptionControl* settings, QWidget* parent);

public Q_SLOTS:
  void accept() override;

private:
  void buildForm();

  AbsorptionControl* mSettings;  // owned by the specimen
  QButtonGroup* mChoice = nullptr;
  QRadioButton* mNoAbsorption = nullptr;
  QRadioButton* mInelastic = nullptr;
  QRadioButton* mImaginary = nullptr;
  QLineEdit* mPercentage = nullptr;
  QCheckBox* mLenzModel = nullptr;
};
