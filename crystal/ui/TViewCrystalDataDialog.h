#pragma once
// TViewCrystalDataDialog: the modal editor of a crystal's cell and space
// group, from which the basis, operator and unit-cell-atom dialogs open. It
// works on a private copy (editedCrystal); the opener applies the copy with
// TCrystal::update only when the dialog was accepted and modified is set.
//
// The cell fields follow the crystal system of the space group: fixed
// angles are written and disabled, lengths (and the rhombohedral angles)
// that follow another field take its text. A field the user did not edit
// keeps the copy's unrounded value; OK refuses an empty, non-numeric or
// out-of-range cell text with a message naming the field and stays open.

#include <QDialog>
#include <QPoint>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class TCrystal;

class TViewCrystalDataDialog : public QDialog {
  Q_OBJECT
public:
  enum CellField { kA, kB, kC, kAlpha, kBeta, kGamma, kNumCellFields };

  TViewCrystalDataDialog(TCrystal* crystal, QWidget* parent = nullptr);
  ~TViewCrystalDataDialog() override;

  // Runs the chooser of crystal system `system` (0 monoclinic .. 5 cubic)
  // at the screen position, starting from *number and *secondSetting when
  // the number lies in the system; true, with the outputs set, when the
  // user accepted it.
  static bool getSpcgrpNumber(QPoint position, int* number, bool* secondSetting, int system);
  // The chooser index of a space-group number (0 outside 1..230).
  static int SystemIndex(int number);

  TCrystal* editedCrystal() const { return mCrystal.get(); }
  bool modified() const { return mModified; }
  QLineEdit* field(CellField f) const { return mFields[f]; }

public Q_SLOTS:
  void showBasis();
  void showSymmops();
  void showAtoms();
  void textHasChanged();
  void textIsBeingEdited(const QString& text);
  void accept() override;
  void setSpacegroup(int groupSelection);

private:
  // Writes a value into a field as the dialog (not the user) and stores it
  // in the copy; angles in degrees.
  void WriteField(CellField f, double value, const char* format);
  void StoreField(CellField f, double value);
  double FieldValue(CellField f) const;
  void ApplyCellRules();
  void ShowCounts();
  void ResizeCellAtoms();

  std::unique_ptr<TCrystal> mCrystal;
  QLineEdit* mFields[kNumCellFields] = {};
  bool mInitialised = false;
  bool mModified = false;
  QComboBox* mChooser = nullptr;
  QLineEdit* mNumber = nullptr;
  QLabel* mNumBasisAtoms = nullptr;
  QLabel* mNumCellAtoms = nullptr;
  QLabel* mNumSymops = nullptr;
  // The text the dialog last wrote into each field and the value behind it.
  QString mWritten[kNumCellFields];
  double mWrittenValue[kNumCellFields] = {};
};

// The edit-crystal-structure command of the windows that show a crystal:
// runs the dialog on the crystal titled "Crystal Structure Settings: "
// followed by windowTitle and, when it was accepted with a change, applies
// the edited copy with TCrystal::update. True when the crystal changed.
bool EditCrystalStructure(TCrystal* crystal, const QString& windowTitle, QWidget* parent);
