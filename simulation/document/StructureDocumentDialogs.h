#pragma once
// The dialogs a structure document opens, reached through an interface so
// that the document stays free of the windows that will bring them (the
// parameter, phase-plate, absorption, slice-method and stored-reflections
// dialogs of the simulation windows, the crystal's atom and operator
// editors) and so that tests answer them with a fake. The application
// installs the file choosers; without an installed set every dialog is
// cancelled.

#include <QString>

#include <vector>

#include "core/numeric/Vectors.h"

class QWidget;
class TCrystal;
class TQuorixDataObject;
struct AbsorptionControl;

// What an editing dialog reports.
struct DialogAnswer {
  bool accepted = false;
  bool changed = false;
};

class StructureDocumentDialogs {
public:
  virtual ~StructureDocumentDialogs() = default;
  // Modal parameter dialogs on the document; they edit its objects and its
  // needs-update flag directly. True when accepted.
  virtual bool SimulationParameters(TQuorixDataObject* document, const QString& title) = 0;
  virtual bool LayeredSimulationParameters(TQuorixDataObject* document, const QString& title) = 0;
  virtual DialogAnswer BasisAtoms(TCrystal* crystal, const QString& title, QWidget* parent) = 0;
  virtual DialogAnswer SymmetryOperators(TCrystal* crystal, const QString& title, QWidget* parent) = 0;
  virtual void AtomsInUnitCell(TCrystal* crystal, const QString& title, QWidget* parent) = 0;
  // The slice method: true when accepted, with the full-3-D answer.
  virtual bool SliceMethod(bool full3D, bool* answer) = 0;
  virtual DialogAnswer PhasePlate(TQuorixDataObject* document) = 0;
  // Edits the settings in place; true when accepted.
  virtual bool Absorption(AbsorptionControl* settings) = 0;
  // The stored-reflections dialog for the zone over parent (null: the dialog
  // or window in front), starting from the reflections given; true when
  // accepted, with the accepted list in their place. Without the dialog the
  // list stays and the answer is false.
  virtual bool StoredReflections(TVector zone, std::vector<TVector>* reflections, QWidget* parent) {
    (void)zone, (void)reflections, (void)parent;
    return false;
  }
  // The save dialog of structure files: the chosen path, or empty. The
  // proposed path carries the suffix of the file that will be written; a
  // chooser gives back a path with that suffix and, when that file exists,
  // has asked whether to replace it.
  virtual QString ChooseSaveStructureFile(const QString& prompt, const QString& proposed) = 0;
  // The save dialog naming a new document's file: the path, or empty.
  virtual QString ChooseNewStructureFile(const QString& caption, const QString& proposed, const QString& filter) = 0;
  // Whether the Option (Alt) key is held.
  virtual bool OptionKeyDown() = 0;

  // Whether the dialogs behind BasisAtoms, SymmetryOperators and
  // AtomsInUnitCell, PhasePlate and Absorption exist: a button that would
  // open one stays disabled until a set answers true.
  virtual bool HasCrystalEditors() const { return false; }
  virtual bool HasPhasePlateEditor() const { return false; }
  virtual bool HasAbsorptionDialog() const { return false; }
};

// Installs the dialogs (null: none); returns the set installed before.
StructureDocumentDialogs* SetStructureDocumentDialogs(StructureDocumentDialogs* dialogs);
StructureDocumentDialogs* GetStructureDocumentDialogs();
