#pragma once
// What the two layered dialogs (TEditLayeredSpecimenDialog and
// TLayeredSimulationParametersDialog) share about the layers: the item
// numbers of their common fields, the "Phasegratings Info/Stacking" group,
// and the layer and stacking editors as they act on the document and on the
// dialog's fields. The dialog reaches its fields through its
// TDialogResponder. Interface thread only.

#include <QHash>
#include <QString>

class QGroupBox;
class QPushButton;
class QWidget;
class TDialogResponder;
class TLayeredSimulation;
class TQuorixDataObject;
class TSpecimen;

// The layers fix the in-plane cell (the first layer gives it to the
// specimen, later ones must match it): the layered dialogs give the
// document's crystal the layers' a, b and gamma before they show them, so
// that a specimen rebuilt from the crystal keeps the layers' cell.
void SyncCrystalWithLayers(TQuorixDataObject* document);

// The stacking sequence as the layered dialogs show it: a text longer than
// 14 characters as its first 15 followed by "...".
QString ShortenedStackingText(const QString& text);

// The item numbers both layered dialogs give their cell, layer, stacking
// and thickness controls.
namespace layered_item {
enum : int {
  kA = 3, kB = 4, kGamma = 8, kGMax = 9, kLayers = 11, kSequence = 13, kTotal = 18,
  kStart = 31, kEnd = 32, kStep = 33,
};
}  // namespace layered_item

// The "Phasegratings Info/Stacking" group: the number of layers
// ("numPhasegratings", item 11) with "Set Phasegratings..."
// ("definePhasegratings"), the shortened stacking sequence
// ("stackingSequence", item 13) with "Define Stacking..." ("defineStacking").
// The labels are registered with the dialog's control mapper; the dialog
// connects the two buttons.
struct LayerStackingGroup {
  QGroupBox* box;
  QPushButton* defineLayers;
  QPushButton* defineStacking;
};
LayerStackingGroup BuildLayerStackingGroup(QWidget* dialog, TDialogResponder* fields);

// Shows the simulation's stacking sequence, shortened; nothing without a
// layered simulation.
void ShowStackingSequence(TLayeredSimulation* simulation, TDialogResponder* fields);

// "Set Phasegratings...": runs the layer editor; when layers are defined,
// shows the cell and g-max they gave the specimen and their number. The
// cell then counts as changed against what the dialog wrote on opening.
void EditLayers(TLayeredSimulation* simulation, const TSpecimen& specimen, TDialogResponder* fields);

// "Define Stacking...": without layers says "No phasegratings have been
// set"; otherwise runs the stacking editor, shows the new sequence and the
// total thickness, and resets the document's state to 3 when the sequence
// changed. A stack of a new thickness became the output thickness: the
// thickness fields show it and are entered into `written` (the texts the
// dialog wrote), so OK keeps it.
void EditStacking(TQuorixDataObject* document, TLayeredSimulation* simulation, TDialogResponder* fields,
                  QHash<int, QString>* written);
