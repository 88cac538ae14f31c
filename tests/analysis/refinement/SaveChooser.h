#pragma once
// Structure-document dialogs whose save chooser answers a fixed path (empty:
// cancelled) and remembers what it was asked.

#include <QString>

#include "simulation/document/StructureDocumentDialogs.h"

class SaveChooser final : public StructureDocumentDialogs {
public:
  explicit SaveChooser(QString path = QString()) : path(std::move(path)) {}
  bool SimulationParameters(TQuorixDataObject*, const QString&) override { return false; }
  bool LayeredSimulationParameters(TQuorixDataObject*, const QString&) override { return false; }
  DialogAnswer BasisAtoms(TCrystal*, const QString&, QWidget*) override { return {}; }
  DialogAnswer SymmetryOperators(TCrystal*, const QString&, QWidget*) override { return {}; }
  void AtomsInUnitCell(TCrystal*, const QString&, QWidget*) override {}
  bool SliceMethod(bool, bool*) override { return false; }
  DialogAnswer PhasePlate(TQuorixDataObject*) override { return {}; }
  bool Absorption(AbsorptionControl*) override { return false; }
  QString ChooseSaveStructureFile(const QString& asked, const QString& offered) override {
    prompt = asked, proposed = offered;
    return path;
  }
  QString ChooseNewStructureFile(const QString&, const QString&, const QString&) override { return {}; }
  bool OptionKeyDown() override { return false; }

  QString path, prompt, proposed;
};

// Installed for the life of the object.
struct InstalledSaveChooser {
  SaveChooser chooser;
  StructureDocumentDialogs* kept;
  explicit InstalledSaveChooser(const QString& path) : chooser(path), kept(SetStructureDocumentDialogs(&chooser)) {}
  ~InstalledSaveChooser() { SetStructureDocumentDialogs(kept); }
};
