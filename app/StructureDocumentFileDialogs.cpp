// The application's answers to the structure document's dialogs: the file
// choosers of saving and of a new document, and the Option key. The
// parameter, crystal-editing, phase-plate, absorption and slice-method
// dialogs belong to windows that are not part of the program yet; until
// they are, those are reported as cancelled (no menu item reaches them).
#include "app/StructureDocumentFileDialogs.h"

#include <QFileDialog>

#include "app/QuorinGlobals.h"
#include "simulation/document/StructureDocumentDialogs.h"

namespace {

class ApplicationStructureDialogs final : public StructureDocumentDialogs {
public:
  bool SimulationParameters(TQuorixDataObject*, const QString&) override { return false; }
  bool LayeredSimulationParameters(TQuorixDataObject*, const QString&) override { return false; }
  DialogAnswer BasisAtoms(TCrystal*, const QString&, QWidget*) override { return {}; }
  DialogAnswer SymmetryOperators(TCrystal*, const QString&, QWidget*) override { return {}; }
  void AtomsInUnitCell(TCrystal*, const QString&, QWidget*) override {}
  bool SliceMethod(bool, bool*) override { return false; }
  DialogAnswer PhasePlate(TQuorixDataObject*) override { return {}; }
  bool Absorption(AbsorptionControl*) override { return false; }
  QString ChooseSaveStructureFile(const QString& prompt, const QString& proposed) override {
    return QFileDialog::getSaveFileName(nullptr, prompt, proposed, "Structure Files (*.at)");
  }
  QString ChooseNewStructureFile(const QString& caption, const QString& proposed, const QString& filter) override {
    return QFileDialog::getSaveFileName(nullptr, caption, proposed, filter);
  }
  bool OptionKeyDown() override { return ::OptionKeyDown(); }
};

}  // namespace

void InstallStructureDocumentFileDialogs() {
  static ApplicationStructureDialogs dialogs;
  SetStructureDocumentDialogs(&dialogs);
}
