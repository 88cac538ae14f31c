#pragma once
// What the two layered dialogs (TEditLayeredSpecimenDialog and
// TLayeredSimulationParametersDialog) share: the item numbers of their
// common fields, the form builder of their cell, layer/stacking and
// specimen-settings groups, and the layer and stacking editors as they act
// on the document and on the dialog's fields. The dialog reaches its fields
// through its TDialogResponder. Interface thread only.

#include <QHash>
#include <QString>

#include <span>
#include <vector>

#include "gui/DialogFieldText.h"

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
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
  kZoneU = 28, kZoneV = 29, kZoneW = 30, kStart = 31, kEnd = 32, kStep = 33,
  kLaueH = 38, kLaueK = 39, kStore = 48, kLaueTilt = 65, kLaueAngle = 66,
};
}  // namespace layered_item

// The number fields of the cell and specimen-settings groups as the
// refusals of OK name them; OK's own checks hold them to their ranges.
std::vector<NumberFieldName> LayeredNumberFields();

// How a dialog sizes its line edits: a minimum width (0 for none), a
// maximum width, and the maximum width of the four read-only zone indices.
struct LayeredFieldWidths {
  int minimum = 0;
  int maximum = 90;
  int zoneIndex = 40;
};

struct LayerStackingGroup;
struct SpecimenSettingsGroup;

// Builds the controls of a layered dialog: line edits registered under
// their item numbers (in the dialog's field table and with its control
// mapper, which must exist) and labels, all children of the dialog, and the
// groups both dialogs show.
class LayeredFormBuilder {
public:
  LayeredFormBuilder(QWidget* dialog, TDialogResponder* responder, QHash<int, QLineEdit*>* fields,
                     LayeredFieldWidths widths);

  // A line edit named name in the grid; item -1 for a field with no number.
  QLineEdit* Field(QGridLayout* grid, int row, int column, const char* name, int item, bool readOnly = false,
                   const QString& text = QString()) const;
  QLabel* Label(QGridLayout* grid, int row, int column, const QString& caption, int span = 1) const;

  // "Specimen Parameters": a, b and gamma, and the fixed c, alpha and beta.
  QGroupBox* CellGroup() const;
  // "Phasegratings Info/Stacking" (see LayerStackingGroup).
  LayerStackingGroup StackingGroup() const;
  // "Specimen Settings" (see SpecimenSettingsGroup).
  SpecimenSettingsGroup SettingsGroup() const;

private:
  QWidget* mDialog;
  TDialogResponder* mResponder;
  QHash<int, QLineEdit*>* mFields;
  LayeredFieldWidths mWidths;
};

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

// The "Specimen Settings" group: g-max, the total thickness of the stack,
// the output thicknesses, the stored reflections with "Set/Edit..."
// ("editStoredAmplitudes"), the Laue-circle centre and its tilt, the zone
// [0 0 1] in three and four indices (read-only) and the absorption menu
// ("absorption": "None", "Absorption..."). The dialog connects the button
// and the menu.
struct SpecimenSettingsGroup {
  QGroupBox* box;
  QPushButton* storedAmplitudes;
  QComboBox* absorption;
};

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
