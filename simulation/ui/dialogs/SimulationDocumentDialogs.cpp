#include "simulation/ui/dialogs/SimulationDocumentDialogs.h"

#include <QApplication>

#include <algorithm>

#include "gui/QuorinGlobals.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/ui/dialogs/TLayeredSimulationParametersDialog.h"
#include "simulation/ui/dialogs/TSimulationParametersDialog.h"
#include "simulation/ui/diffraction/THKLDialog.h"

namespace {

// Over the structure display window when there is one, else over the
// active window.
QWidget* ParameterDialogParent() {
  if (gDisplayWindow) return gDisplayWindow;
  QWidget* modal = QApplication::activeModalWidget();
  return modal ? modal : QApplication::activeWindow();
}

class SimulationDocumentDialogs final : public StructureDocumentDialogs {
public:
  StructureDocumentDialogs* previous = nullptr;

  bool SimulationParameters(TQuorixDataObject* document, const QString& title) override {
    TSimulationParametersDialog dialog(document, ParameterDialogParent());
    dialog.setWindowTitle(title);
    return dialog.exec() == QDialog::Accepted;
  }
  bool LayeredSimulationParameters(TQuorixDataObject* document, const QString& title) override {
    TLayeredSimulationParametersDialog dialog(document, ParameterDialogParent());
    dialog.setWindowTitle(title);
    return dialog.exec() == QDialog::Accepted;
  }
  DialogAnswer BasisAtoms(TCrystal* crystal, const QString& title, QWidget* parent) override {
    return previous ? previous->BasisAtoms(crystal, title, parent) : DialogAnswer{};
  }
  DialogAnswer SymmetryOperators(TCrystal* crystal, const QString& title, QWidget* parent) override {
    return previous ? previous->SymmetryOperators(crystal, title, parent) : DialogAnswer{};
  }
  void AtomsInUnitCell(TCrystal* crystal, const QString& title, QWidget* parent) override {
    if (previous) previous->AtomsInUnitCell(crystal, title, parent);
  }
  bool SliceMethod(bool full3D, bool* answer) override { return previous && previous->SliceMethod(full3D, answer); }
  DialogAnswer PhasePlate(TQuorixDataObject* document) override {
    return previous ? previous->PhasePlate(document) : DialogAnswer{};
  }
  bool Absorption(AbsorptionControl* settings) override { return previous && previous->Absorption(settings); }
  // Over the dialog or window in front when no parent is given.
  bool StoredReflections(TVector zone, std::vector<TVector>* reflections, QWidget* parent) override {
    if (!parent) parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                            : QApplication::activeWindow();
    THKLDialog dialog(zone, short(reflections->size()), reflections->empty() ? nullptr : reflections->data(),
                      parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    std::vector<TVector> accepted(size_t(std::max<short>(dialog.reflectionCount(), 0)));
    dialog.GetReflections(accepted.data());
    *reflections = std::move(accepted);
    return true;
  }
  QString ChooseSaveStructureFile(const QString& prompt, const QString& proposed) override {
    return previous ? previous->ChooseSaveStructureFile(prompt, proposed) : QString();
  }
  QString ChooseNewStructureFile(const QString& caption, const QString& proposed, const QString& filter) override {
    return previous ? previous->ChooseNewStructureFile(caption, proposed, filter) : QString();
  }
  bool OptionKeyDown() override { return previous && previous->OptionKeyDown(); }
  bool HasCrystalEditors() const override { return previous && previous->HasCrystalEditors(); }
  bool HasPhasePlateEditor() const override { return previous && previous->HasPhasePlateEditor(); }
  bool HasAbsorptionDialog() const override { return previous && previous->HasAbsorptionDialog(); }
};

}  // namespace

void InstallSimulationDocumentDialogs() {
  // Once only: a second call would put the set behind sets installed in
  // front of it since, which forward to it (a loop).
  static SimulationDocumentDialogs dialogs;
  static bool installed = false;
  if (installed) return;
  installed = true;
  dialogs.previous = GetStructureDocumentDialogs();
  SetStructureDocumentDialogs(&dialogs);
}
