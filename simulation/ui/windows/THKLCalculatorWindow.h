#pragma once
// The plane and zone calculator ("Angle / Plane Calculator"): two
// reflections h1 k1 l1 and h2 k2 l2 of a crystal with their lengths |g| and
// plane spacings, and for every sign variant of the two the angle between
// them and the zone axis holding both (PlanePairs, ReciprocalSpace.h). The
// window works on its own copy of the crystal; typed lattice parameters
// change only the copy. Index edits update lengths and spacings at once,
// angles only on "Calculate / Update Angles".

#include <QString>

#include <vector>

#include "gui/TWindow.h"
#include "core/numeric/Vectors.h"
#include "simulation/specimen/ReciprocalSpace.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class TCrystal;

class THKLCalculatorWindow : public TWindow {
  Q_OBJECT

public:
  THKLCalculatorWindow(TCrystal* crystal, QWidget* parent);
  ~THKLCalculatorWindow() override;

  // which 0: reflection 1, 1: reflection 2; rewrites its index, length and
  // spacing fields.
  void RecalculateGVector(int which);

  TCrystal* Crystal() const { return mCrystal; }
  TVector Reflection(int which) const { return which == 0 ? mReflection1 : mReflection2; }
  double Length(int which) const { return which == 0 ? mLength1 : mLength2; }
  const std::vector<PlanePair>& Pairs() const { return mPairs; }

public Q_SLOTS:
  void h1Edited(const QString& text) { indexEdited(0, 0, text); }
  void k1Edited(const QString& text) { indexEdited(0, 1, text); }
  void l1Edited(const QString& text) { indexEdited(0, 2, text); }
  void h2Edited(const QString& text) { indexEdited(1, 0, text); }
  void k2Edited(const QString& text) { indexEdited(1, 1, text); }
  void l2Edited(const QString& text) { indexEdited(1, 2, text); }
  // Reads the six lattice fields into the copy (text that is not a number
  // gives 0), rewrites them and recomputes both reflections' lengths.
  void UpdateLatticeParameters();
  void CalculateAngles();

private:
  void buildForm();
  void indexEdited(int which, int index, const QString& text);
  void writeLatticeFields();

  TCrystal* mCrystal = nullptr;  // owned copy
  TVector mReflection1{1, 0, 0, 0};
  TVector mReflection2{0, 1, 0, 0};
  double mLength1 = 0.0, mLength2 = 0.0;
  double mSpacing1 = 0.0, mSpacing2 = 0.0;
  std::vector<PlanePair> mPairs;

  QLineEdit* mAxis[3] = {};
  QLineEdit* mAngle[3] = {};
  QLineEdit* mIndex[2][3] = {};
  QLineEdit* mLengthField[2] = {};
  QLineEdit* mSpacingField[2] = {};
  QPushButton* mUpdateLattice = nullptr;
  QPushButton* mCalculate = nullptr;
  QListWidget* mList = nullptr;
};
