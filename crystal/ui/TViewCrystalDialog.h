#pragma once
// TViewCrystalDialog: "View Crystal Unit Cell", the modal dialog of the
// crystal window's view: the viewing direction as a crystal direction [uvw]
// or a plane normal (hkl), in three- or (for hexagonal crystals) four-index
// notation, the number of cells along a, b and c, and an optional lattice
// plane with the atoms on either side hidden. It edits the caller's
// CrystalViewRecord, which it writes only in collectInput().

#include <QDialog>
#include <QString>

struct CrystalViewRecord;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class TViewCrystalDialog : public QDialog {
  Q_OBJECT

public:
  TViewCrystalDialog(CrystalViewRecord* record, QWidget* parent = nullptr);
  ~TViewCrystalDialog() override;

  void initialize();
  // Writes the form into the record (call after exec() returned Accepted).
  void collectInput();

  // Whether the fields show four-index notation (the record's choice, or
  // the notation button picked since).
  bool FourIndexShown() const { return mFourIndex; }

public Q_SLOTS:
  void on_viewDirectionHKL_toggled(bool state);
  void on_viewDirectionUVW_toggled(bool state);
  void zoneAxisChanged(QString text);
  void planeIndiciesEdited(QString text);

private:
  void BuildForm();
  void SetCaptions(bool hkl);
  // Shows the direction in the notation given (fields and captions).
  void ShowDirection(bool fourIndex, double a, double b, double c, double d);
  // The notation button picked: the indices shown are converted.
  void SwitchNotation(bool fourIndex);

  CrystalViewRecord* mRecord;
  bool mFourIndex = false;
  bool mReady = false;
  QRadioButton* viewDirectionUVW;
  QRadioButton* viewDirectionHKL;
  QRadioButton* threeIndexNotation;
  QRadioButton* fourIndexNotation;
  QLabel* labelH;
  QLabel* labelK;
  QLabel* labelI;
  QLabel* labelL;
  QLineEdit* viewUH;
  QLineEdit* viewVK;
  QLineEdit* viewTI;
  QLineEdit* viewWL;
  QLineEdit* viewNumCellsA;
  QLineEdit* viewNumCellsB;
  QLineEdit* viewNumCellsC;
  QCheckBox* viewPlaneHKL;
  QLineEdit* viewPlaneH;
  QLineEdit* viewPlaneK;
  QLineEdit* viewPlaneL;
  QCheckBox* hideAtomsOutside;
  QCheckBox* hideAtomsInside;
};

// A dialog number as shown: the shortest form with at most six significant
// digits (printf "%g").
QString DialogNumber(double value);
// A field read as a decimal integer; anything else (empty, "-", out of the
// 32-bit range) reads 0.
int DialogInteger(const QString& text);
