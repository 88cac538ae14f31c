#pragma once
// "Layers Info": the potentials (layers) of a layered simulation, each a
// potential file with its slice thickness and colour. Add... asks for a file
// and a thickness (TLayeredSimulation::DefineLayer with the simulation's
// chooser and prompt), Delete removes the current row's layer, together with
// its entries of the stacking sequence (the higher layer numbers are lowered
// so that every entry keeps its layer), a click on the colour column picks
// the layer's colour, and an edited "∂z[Å]" cell becomes the layer's slice
// thickness at once (a text without a number is 0). Every change acts on the
// simulation's stacking information at once and sets the document's
// parameters-changed flag; the caller puts the flag back after Cancel. OK
// stores the thickness column of every row once more.

#include <QDialog>

class QPushButton;
class QTreeWidgetItem;
class TLayeredSimulation;
class TPotentialDisplayWidget;

class TDefineLayersDialog : public QDialog {
  Q_OBJECT

public:
  TDefineLayersDialog(TLayeredSimulation* simulation, QWidget* parent);

  TPotentialDisplayWidget* potentialList() const { return mList; }

public Q_SLOTS:
  void itemClicked(QTreeWidgetItem* clickedItem, int columnClicked);
  void addPotentialFile();
  void deletePotentialFile();
  void updateSliceThickness();
  void updatePotentialList();
  void accept() override;

private:
  void setParametersChanged();

  TLayeredSimulation* mSimulation;  // not owned
  TPotentialDisplayWidget* mList = nullptr;
  QPushButton* mDeleteButton = nullptr;
};
