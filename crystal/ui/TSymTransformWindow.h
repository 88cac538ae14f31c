#pragma once
// The symmetry transformation window: re-expresses a crystal in another
// setting. The user types T, whose rows are the new axes in terms of the
// old ones (X' = TX), and an origin shift; Convert transforms the operators
// and the basis and regenerates the new unit cell, beside the original
// ones. "Switch Spacegroup" reinterprets the original structure in a group
// chosen with the space-group choosers first. The crystal itself is never
// changed; the result is exported as a structure text file.

#include <QString>
#include <vector>

#include "gui/TWindow.h"
#include "core/numeric/Vectors.h"
#include "crystal/Atoms.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TCrystal;

class TSymTransformWindow : public TWindow {
  Q_OBJECT

public:
  TSymTransformWindow(TCrystal* crystal, QWidget* parent);
  ~TSymTransformWindow() override;

  // Reads T and the shift from the fields, transforms and shows the new
  // side. A singular T is refused with a message.
  bool Convert();
  // Writes the new side to the path (suffix "at" enforced); false, after
  // telling the user, when the file cannot be written.
  bool ExportTo(const QString& path);

  // The new cell lengths (A) and angles (radians) from T and the original
  // cell's metric.
  void NewCell(double lengths[3], double angles[3]) const;

  void TransformOperators();
  void ApplyNewSymmetryOperators();
  void ApplyOldSymmetryOperators();
  // The original operators become those of the chosen group and setting.
  void AssembleSpacegroup();
  // Runs the chooser of the crystal system (combo index); true when
  // accepted, number and setting then hold the choice.
  bool GetSpcgrpNumber(QPoint topLeft, int* number, bool* secondSetting, int system);

  // State (public for the tests and the lists).
  // The crystal is read once, at construction: the window keeps working
  // (on its copies) when the crystal goes away.
  TCrystal* mCrystal;  // not owned; not used after construction
  double mCellLengths[3];  // the crystal's a, b, c (A)
  int mCrystalSpaceGroup;
  bool mCrystalSecondSetting;
  int mNumAtomTypes;
  std::vector<QString> mOriginalTexts, mNewTexts;
  std::vector<TMatrix> mOriginalOperators, mNewOperators;
  std::vector<TAtom> mOriginalBasis, mNewBasis, mOriginalAtoms, mNewAtoms;
  TMatrix mT;  // the typed matrix (identity until Convert)
  TMatrix mP;  // (T^-1)^T: old fractional coordinates to new ones
  TVector mOrigin;
  double mA, mB, mC;               // the original cell (A), lengths of the new one after Convert
  double mAlpha, mBeta, mGamma;    // radians, the crystal's
  int mSpaceGroup;
  bool mSecondSetting;

public Q_SLOTS:
  void ExportTransformedSet();
  void convertSymmetries();
  void setNewSpacegroup(int menuSelection);

private:
  void FillLists();
  // One generated position of a basis atom, unless an atom of the same
  // element and B lies within 0.1 A along each axis (across the cell faces).
  static void AddUnlessDuplicate(std::vector<TAtom>& atoms, const TAtom& basis, const double r[3],
                                 const double lengths[3]);

  QListWidget *mOriginalOperatorList, *mNewOperatorList, *mOriginalBasisList, *mNewBasisList, *mOriginalAtomList,
      *mNewAtomList;
  QLineEdit* mMatrixFields[3][3];
  QLineEdit* mShiftFields[3];
  QLineEdit* mSpacegroupNumber;
  QComboBox* mSpacegroupChooser;
  QPushButton *mExportButton, *mConvertButton;
};
