#pragma once
// TChooseFromMultipleCIFStructuresDialog: "CIF File Structures", the modal
// choice of one structure of a CIF file that holds several. It shows one
// crystal at a time (block name, cell, basis, space group, operators and a
// drawing) with "<" and ">" to step; OK (" Select ") accepts the one shown,
// whose index is currentIndex. The crystals stay the caller's; the dialog
// neither changes nor frees them.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QGroupBox;
class QTableWidget;
class TCrystal;
class TCrystalDisplayWidget;

class TChooseFromMultipleCIFStructuresDialog : public QDialog {
  Q_OBJECT

public:
  // count >= 1 crystals.
  TChooseFromMultipleCIFStructuresDialog(TCrystal** crystals, int count);
  ~TChooseFromMultipleCIFStructuresDialog() override;

  void setCurrentCrystal(int index);

  TCrystal** crystals;
  TCrystal* currentCrystal = nullptr;
  int numCrystals;
  int currentIndex = 0;

public Q_SLOTS:
  void nextCrystal();
  void previousCrystal();

private:
  void BuildForm();

  QGroupBox* dataBlock;
  QLineEdit* latticeParameterA;
  QLineEdit* latticeParameterB;
  QLineEdit* latticeParameterC;
  QLineEdit* alpha;
  QLineEdit* beta;
  QLineEdit* gamma;
  QTableWidget* basisList;
  QLabel* spacegroupSymbol;
  QTableWidget* symmetryList;
  TCrystalDisplayWidget* crystalDisplay;
  QPushButton* previousStructure;
  QPushButton* nextStructure;
};

// Runs the chooser on the crystals; the index chosen, or -1 when cancelled.
int ChooseCifStructure(TCrystal** crystals, int count);
