#pragma once
// The two dialogs of which atoms a structure refinement may move and what
// of them it varies: "Define Active Atoms" splits the specimen's elements
// into active and inactive ones; "Atom Refinement Parameters" lists the
// atoms of the refinement groups with a box per refined parameter (x, y, z,
// Debye-Waller factor, occupancy) and whether they are tried one by one.

#include <QDialog>

class CCrystal;
class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTableWidget;
class TStructureRefinement;
struct RefinementList;
struct TAtom;

class TActiveElementsDialog : public QDialog {
  Q_OBJECT

public:
  TActiveElementsDialog(TStructureRefinement* refinement, QWidget* parent);
  void accept() override;

public Q_SLOTS:
  void selectActiveAtom(QListWidgetItem* item);
  void selectInactiveAtom(QListWidgetItem* item);
  void makeInactive();
  void makeActive();

private:
  TStructureRefinement* mRefinement;
  QListWidget* mActive = nullptr;
  QListWidget* mInactive = nullptr;
  QPushButton* mMakeInactive = nullptr;
  QPushButton* mMakeActive = nullptr;
};

// Runs the active elements dialog on the refinement (changed only on OK).
void SetActiveElements(TStructureRefinement* refinement);

class TAtomRefinementDialog : public QDialog {
  Q_OBJECT

public:
  TAtomRefinementDialog(bool* oneByOne, QWidget* parent);
  // One row per atom of the groups (the crystal view's unit-cell atoms).
  void SetAtomListData(CCrystal* crystal, RefinementList* list);
  // The boxes back into the atoms' flags and the groups' flags (bits 5 to
  // 7 kept).
  void GetAtomListData(CCrystal* crystal, RefinementList* list);
  void accept() override;

public Q_SLOTS:
  void columnClicked(int column);
  void setAllX() { setAll(0); }
  void setAllY() { setAll(1); }
  void setAllZ() { setAll(2); }
  void setAllDW() { setAll(3); }
  void setAllOCC() { setAll(4); }

private:
  void setAll(int parameter);
  TAtom* atomAt(CCrystal* crystal, int index) const;

  bool* mOneByOne;
  QTableWidget* mTable = nullptr;
  QCheckBox* mTestEach = nullptr;
  bool mAllOn[5] = {true, true, true, true, true};
};
