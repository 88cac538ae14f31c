// The application's answers to the structure document's dialogs: the file
// choosers of saving and of a new document, the Option key, and the
// phase-plate, absorption and slice-method dialogs of the simulation
// widgets, shown over the window that asked (the display window, or the
// dialog that called the document). The parameter dialogs edit the document
// and live above the application: the simulation windows put their set in
// front of this one (InstallSimulationWindows), as the crystal UI does for
// the crystal editors; without them they are reported as cancelled.
// The crystal's writers that ask for a file name ask through a file dialog,
// and the specimen's 'sCIF' command writes the mmCIF-style CIF file.
#include "app/StructureDocumentFileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "core/numeric/Messages.h"
#include "core/numeric/SaveFileChooser.h"
#include "gui/QuorinGlobals.h"
#include "crystal/CrystalFiles.h"
#include "crystal/TCrystal.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/specimen/SpecimenHooks.h"
#include "simulation/ui/setup/TAbsorptionParametersDialog.h"
#include "simulation/ui/transfer/TPhasePlateEditDialog.h"
#include "simulation/ui/setup/TSliceMethodDialog.h"

namespace {

// The modal dialog on top, else the active window.
QWidget* DialogParent() {
  QWidget* modal = QApplication::activeModalWidget();
  return modal ? modal : QApplication::activeWindow();
}

// The structure file the document will write, asked through the program's
// save-file dialog: a name typed with another suffix (or none) gets the
// proposed suffix, and the replace question is asked for the file that will
// really be written, not for the name typed.
QString ChooseStructureFileToWrite(const QString& prompt, const QString& proposed) {
  QString suffix = QFileInfo(proposed).suffix();
  if (suffix.isEmpty()) suffix = QStringLiteral("at");
  QString path;
  if (!ChooseSaveStructureFile(prompt.toUtf8().constData(), proposed.toUtf8().constData(), path) || path.isEmpty())
    return {};
  const QFileInfo chosen(path);
  // A name typed with another suffix: the user is told the name written.
  QString renamed;
  if (chosen.suffix().compare(suffix, Qt::CaseInsensitive) != 0) {
    path = chosen.absolutePath() + "/" + chosen.completeBaseName() + "." + suffix;
    renamed = QStringLiteral("The structure is saved as %1, not as %2.")
                  .arg(QDir::toNativeSeparators(path), chosen.fileName());
  }
  const QFileInfo target(path);
  if (target.exists()) {
    const QString question = QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(target.fileName());
    const auto answer = QMessageBox::question(DialogParent(), prompt,
                                              renamed.isEmpty() ? question : renamed + "\n" + question,
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return {};
  } else if (!renamed.isEmpty()) {
    PutMessage(renamed);
  }
  return path;
}

class ApplicationStructureDialogs final : public StructureDocumentDialogs {
public:
  bool SimulationParameters(TQuorixDataObject*, const QString&) override { return false; }
  bool LayeredSimulationParameters(TQuorixDataObject*, const QString&) override { return false; }
  DialogAnswer BasisAtoms(TCrystal*, const QString&, QWidget*) override { return {}; }
  DialogAnswer SymmetryOperators(TCrystal*, const QString&, QWidget*) override { return {}; }
  void AtomsInUnitCell(TCrystal*, const QString&, QWidget*) override {}
  bool SliceMethod(bool full3D, bool* answer) override {
    TSliceMethodDialog dialog(full3D, DialogParent());
    if (dialog.exec() != QDialog::Accepted) return false;
    *answer = dialog.is3DCalculation();
    return true;
  }
  DialogAnswer PhasePlate(TQuorixDataObject* document) override {
    TPhasePlateEditDialog dialog(document, DialogParent());
    const bool accepted = dialog.exec() == QDialog::Accepted;
    return {accepted, accepted && dialog.changed()};
  }
  bool Absorption(AbsorptionControl* settings) override {
    TAbsorptionParametersDialog dialog(settings, DialogParent());
    return dialog.exec() == QDialog::Accepted;
  }
  bool HasPhasePlateEditor() const override { return true; }
  bool HasAbsorptionDialog() const override { return true; }
  QString ChooseSaveStructureFile(const QString& prompt, const QString& proposed) override {
    return ChooseStructureFileToWrite(prompt, proposed);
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
  SetCrystalSaveFileChooser([](const QString& title, const QString& proposed) {
    const QString suffix = QFileInfo(proposed).suffix();
    const QString filter = suffix.isEmpty() ? QString() : QString("%1 Files (*.%2)").arg(suffix.toUpper(), suffix);
    return QFileDialog::getSaveFileName(nullptr, title, proposed, filter);
  });
  SpecimenHooks hooks = GetSpecimenHooks();
  hooks.createCifFile = [](TCrystal* crystal) { return crystal && crystal->CreateCifFile(); };
  SetSpecimenHooks(hooks);
}
