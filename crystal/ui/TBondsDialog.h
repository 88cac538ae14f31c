#pragma once
// TBondsDialog: the non-modal editor of a crystal object's bond rules (which
// element pairs are bonded between which lengths, how thick, whether drawn).
// Every accepted change goes straight into the object's TBondList and the
// view is refreshed; there is no OK or Cancel. One per crystal object,
// made by TCrystalObject::editBonds through the crystal UI factory; the
// object deletes it (after DetachCrystal) or, when its parent window goes
// first, the dialog clears the object's pointer to it.
//
// Cells: an element the symbol reader does not know, a length of 0 or less,
// a minimum not below the maximum and a maximum not above the minimum are
// ignored (the cell keeps the typed text). A length or width that holds no
// number ("abc", "2.5x") is refused with a message naming the cell and
// changes nothing. "+" refuses the same lengths, and text that holds no
// number, with a message, and is disabled while there are no elements to
// choose.

#include <QByteArray>
#include <QDialog>
#include <vector>

#include "crystal/CrystalUi.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class TBondList;
class TCrystalObject;

class TBondsDialog : public QDialog, public CrystalDialog {
  Q_OBJECT
public:
  TBondsDialog(TCrystalObject* object, QWidget* parent = nullptr);
  ~TBondsDialog() override;

  // CrystalDialog
  void ShowAndRaise() override;
  bool IsVisible() const override { return isVisible(); }
  QRect Geometry() const override { return geometry(); }
  void SetGeometry(const QRect& rect) override { setGeometry(rect); }
  void DetachCrystal() override;

  QTableWidget* table() const { return mTable; }
  int currentBond = -1;
  std::vector<int> elementList;

public Q_SLOTS:
  void addBond();
  void deleteBond();
  void activateAll();
  void deactivateAll();
  void drawClicked(int row, int column);
  void tableClicked();
  void itemChanged(QTableWidgetItem* item);

private:
  void WriteRuleRow(int row);
  void ShowRuleInEditors(int row);
  // A cell as a refusal names it: its column's header, the rule's element
  // pair and the row ("Min of Fe-O (row 2)").
  QByteArray CellName(int row, int column) const;
  void SetAllDrawFlags(bool draw);
  void RefreshNeighbors();
  void RefreshView();
  void RefreshWindow();
  int NumRules() const;

  TBondList* mBondRules = nullptr;
  TCrystalObject* mCrystalObject = nullptr;
  QPushButton* mAddButton = nullptr;
  QPushButton* mDeleteButton = nullptr;
  QTableWidget* mTable = nullptr;
  QComboBox* mFromAtom = nullptr;
  QComboBox* mToAtom = nullptr;
  QLineEdit* mMinLength = nullptr;
  QLineEdit* mMaxLength = nullptr;
  bool mDialogReady = false;
};
