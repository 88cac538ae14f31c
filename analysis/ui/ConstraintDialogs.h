#pragma once
// The chemical constraints of a structure refinement. "Bond Distance
// 'Energy'" of the bond valences (TBondValenceDialog): per pair of elements
// the expected valence sum and its tolerance, the bond-valence constants R0
// and b, a weight and a distance range, each entry switched on or off, and
// the overall weight of the bond-valence term. The same title over the
// chemical bond table (TChemicalBondDialog): the bonding potential and, per
// pair of elements, the optimum distance, the well depth or weight and
// whether the distance is projected. Elements are stored as atomic numbers.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class TStructureRefinement;

class TBondValenceDialog : public QDialog {
  Q_OBJECT

public:
  TBondValenceDialog(TStructureRefinement* refinement, QWidget* parent);
  void setTableData();
  void setSelectedBond(int row);
  void accept() override;

public Q_SLOTS:
  void selectFirstAtom(QListWidgetItem* item);
  void selectSecondAtom(QListWidgetItem* item);
  void selectBond(QTableWidgetItem* item);
  void doAddBond();
  void doDeleteBond();
  void doModifyBond();
  void rowClicked(int row);

private:
  void writeRow(int row, const QString& first, const QString& second);
  void enableRowButtons();

  TStructureRefinement* refinement = nullptr;
  QListWidget *firstAtom = nullptr, *secondAtom = nullptr;
  QLineEdit *minDistance = nullptr, *maxDistance = nullptr, *valence = nullptr, *valenceTolerance = nullptr,
            *bondConstant = nullptr, *bFactor = nullptr, *weight = nullptr, *globalWeight = nullptr;
  QPushButton *addBond = nullptr, *deleteBond = nullptr, *modifyBond = nullptr;
  QTableWidget* tableWidget = nullptr;
  QString firstSymbol, secondSymbol;
  bool firstChosen = false, secondChosen = false;
  int selectedRow = -1;
};

// Runs the bond valence dialog on the refinement's list, which starts from
// the specimen's; OK hands the list to the specimen, Cancel puts the
// specimen's back. True on OK.
bool GetBondValenceParameters(TStructureRefinement* refinement);

// The specimen's bond-valence entries (which its energy reads) become the
// refinement's list.
void SyncBondStrengthsToSpecimen(TStructureRefinement* refinement);

class TChemicalBondDialog : public QDialog {
  Q_OBJECT

public:
  TChemicalBondDialog(TStructureRefinement* refinement, QWidget* parent);
  void accept() override;

public Q_SLOTS:
  void selectFirstAtom(QListWidgetItem* item);
  void selectSecondAtom(QListWidgetItem* item);
  void selectBond(QListWidgetItem* item);
  void doAddBond();
  void doDeleteBond();
  void doModifyBond();
  void specifyPotentialType(int choice);

private:
  QString bondLine(const QString& first, const QString& second) const;
  void chosenAtom(QListWidget* list, QListWidgetItem* item, bool& chosen, int& row);
  void enableModify();

  TStructureRefinement* refinement = nullptr;
  QListWidget *firstAtom = nullptr, *secondAtom = nullptr, *bondList = nullptr;
  QLineEdit *distance = nullptr, *energy = nullptr;
  QLabel *energyLabel = nullptr, *potentialDescription = nullptr;
  QCheckBox* twoDBond = nullptr;
  QPushButton *addBond = nullptr, *deleteBond = nullptr, *modifyBond = nullptr;
  QComboBox* potentialTypeChoice = nullptr;
  bool firstChosen = false, secondChosen = false;
  int firstRow = -1, secondRow = -1;
};

// Runs the chemical bond dialog on the refinement: true on OK.
bool GetChemicalBondData(TStructureRefinement* refinement);
