#pragma once
// The settings of a microscope-parameter refinement: the parameters to
// refine with their start values and largest changes, the cost and its stop
// limit, the annealing temperatures, the compared region and the log and
// movie outputs. It shows the current microscope and simulation values and,
// when accepted, writes everything into the refinement's record, its
// microscope and its refinement simulation. Text that is not a number is
// refused with a message naming the field, and the dialog stays open.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TMicroscopeRefinement;

class TParameterRefinementDialog : public QDialog {
  Q_OBJECT

public:
  TParameterRefinementDialog(TMicroscopeRefinement* refinement, QWidget* parent);

  QPushButton* refineButton() const { return refine; }

public Q_SLOTS:
  void setImageArea();
  void addOrDeleteRefinementParameter();
  void compareUseXCFClicked();
  void compareUseChiSquareClicked();
  void accept() override;

private:
  // One parameter row: its box, start edits and change edit.
  struct Row {
    uint32_t code = 0;
    QCheckBox* box = nullptr;
    QLineEdit *start = nullptr, *start2 = nullptr, *change = nullptr;
    float min = 0.0f, max = 0.0f;
  };
  void buildForm();
  void fillFromModel();
  bool readNumbers(QString* refused) const;

  TMicroscopeRefinement* mRefinement;
  Row rows[8];
  QRadioButton *useXCF = nullptr, *useReciprocalXCF = nullptr, *useChiSquare = nullptr;
  QLabel* imageFitLabel = nullptr;
  QLineEdit *imageAgreementLimit = nullptr, *frameInterval = nullptr, *numAttemptsPerTemp = nullptr,
            *numSuccessfulAttempts = nullptr, *startTemperature = nullptr, *endTemperature = nullptr,
            *deltaTemperature = nullptr;
  QCheckBox *createMovieFile = nullptr, *createLogFile = nullptr;
  QPushButton *setComparisonArea = nullptr, *refine = nullptr;
};

// Runs the dialog modally on the refinement: true when accepted.
bool RunParameterRefinementSettings(TMicroscopeRefinement& refinement);
