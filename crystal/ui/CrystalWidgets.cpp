#include "crystal/ui/CrystalWidgets.h"

#include <QApplication>

#include "core/progress/EngineHooks.h"
#include "core/drawing/TObjectSurface.h"
#include <QColorDialog>
#include <QFileDialog>
#include <QMenu>
#include <memory>
#include <vector>

#include "crystal/CrystalSurfacePlane.h"
#include "crystal/CrystalUi.h"
#include "gui/QuorinGlobals.h"
#include "gui/TLogWindow.h"
#include "gui/ProgressWindow.h"
#include "crystal/TCrystal.h"
#include "crystal/TRecipLattice.h"
#include "crystal/ui/AtomDialogs.h"
#include "crystal/ui/TBasisAtomsDialog.h"
#include "crystal/ui/TBondsDialog.h"
#include "crystal/ui/TChooseFromMultipleCIFStructuresDialog.h"
#include "crystal/ui/TCrystalWindow.h"
#include "crystal/ui/TDiffractionWindow.h"
#include "crystal/ui/TDrawUnitCellDialog.h"
#include "crystal/ui/TKCBEDPatternOptionsDialog.h"
#include "crystal/ui/TReciprocalPatternOptionsDialog.h"
#include "crystal/ui/TRingPatternOptionsDialog.h"
#include "crystal/ui/TSADPatternOptionsDialog.h"
#include "crystal/ui/TEditPolyhedraStyleDialog.h"
#include "crystal/ui/SpaceGroupChoosers.h"
#include "crystal/ui/TSiteBrowser.h"
#include "crystal/ui/TSymmopsDialog.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "crystal/ui/NumberOfSlicesDialog.h"
#include "crystal/ui/TNumberOfUnitCellsDialog.h"
#include "crystal/ui/TSetViewDirectionDialog.h"

namespace {

constexpr const char* kStructureFileFilter = "Text Files (*.at *.xyz *.cif *ems)";

// Each operation opens the dialog or window this library provides for it.
// An operation whose widget is not built yet keeps the model's default (it
// makes nothing), so the command that reaches it stays disabled.
class CrystalWidgetFactoryImpl final : public CrystalUiFactory {
public:
  CrystalDialog* MakeBondsDialog(TCrystalObject* crystal, TObjectWindow* parent) override {
    return new TBondsDialog(crystal, parent);
  }
  CrystalDialog* MakeSiteBrowser(TCrystalObject* crystal, TObjectWindow* parent) override {
    return new TSiteBrowser(crystal, parent);
  }
  // The crystal view's reciprocal lattice: the SAD pattern of the crystal,
  // which stays the view's.
  TObject* MakeReciprocalLattice(TCrystal* crystal) override { return new TRecipLattice(crystal, SADPattern); }
  bool HasReciprocalLattice() const override { return true; }
  bool EditReciprocalLatticeOptions(TObject* overlay, const QString& title) override {
    auto* lattice = dynamic_cast<TRecipLattice*>(overlay);
    if (!lattice) return false;
    TReciprocalPatternOptionsDialog dialog(lattice, QApplication::activeWindow());
    dialog.setWindowTitle(title);
    return dialog.exec() == QDialog::Accepted;
  }
  bool HasReciprocalLatticeOptions() const override { return true; }
  void DisplayCrystal(TCrystal* crystal) override {
    if (!crystal) return;
    auto* window = new TCrystalWindow(crystal);
    window->show();
    window->activateWindow();
  }
  bool HasCrystalWindow() const override { return true; }
  // The progress window over the log window while a long file is read.
  void ShowProgressWindow(const QString& text) override {
    const QByteArray title = text.toUtf8();
    if (mProgress) {
      mProgress->setProgress(0, title.constData());
      return;
    }
    mProgress = std::make_unique<TProgressWindow>(title.constData(), nullptr);
    if (gLogWindow && gLogWindow->isVisible()) {
      const QRect log = gLogWindow->frameGeometry();
      mProgress->move(log.center() - QPoint(mProgress->width() / 2, mProgress->height() / 2));
    }
    ProcessEngineEvents();
  }
  void HideProgressWindow() override { mProgress.reset(); }
  int ChooseCifStructure(TCrystal** crystals, int count) override { return ::ChooseCifStructure(crystals, count); }
  bool HasCifStructureChooser() const override { return true; }
  CrystalDialog* MakePolyhedraStyleDialog(TCrystal* crystal, QWidget* parent) override {
    if (!crystal || crystal->mPolyhedraStyles.count == 0) return nullptr;
    return new TEditPolyhedraStyleDialog(crystal, parent);
  }
  bool HasPolyhedraStyleDialog() const override { return true; }
  bool EditViewRecord(ViewRecord& record, const QString& title) override {
    TDrawUnitCellDialog dialog(&record, QApplication::activeWindow());
    dialog.setWindowTitle(title);
    return dialog.exec() == QDialog::Accepted;
  }
  bool HasViewRecordDialog() const override { return true; }
  void UpdateAtomStyles(TAtom*, int) override {}
  bool EditAtom(TAtom* atom, const double cellEdges[3], const QPoint& topLeft, const char* title) override {
    TAtomInfoDialog dialog(atom, nullptr, cellEdges);
    dialog.setWindowTitle(QString::fromLatin1(title));
    dialog.move(topLeft);
    return dialog.exec() == QDialog::Accepted && dialog.valuesEdited;
  }
  bool HasBondsDialog() const override { return true; }
  bool HasSiteBrowser() const override { return true; }
  // Export Structure... of a crystal view is the export of the window that
  // shows it (the structure display window's doCommandExportAs).
  void ExportStructure(TCrystalObject*, TObjectWindow* window) override {
    if (window && window->metaObject()->indexOfSlot("doCommandExportAs()") >= 0)
      QMetaObject::invokeMethod(window, "doCommandExportAs");
  }
  bool HasStructureExport() const override { return true; }
  bool ChooseSpaceGroup(int system, const QPoint& topLeft, QWidget* parent, int* number,
                        bool* secondSetting) override {
    return RunSpaceGroupChooser(system, topLeft, parent, number, secondSetting);
  }
  bool HasSpaceGroupChoosers() const override { return true; }
  // Alt-click on a surface plane: its colour, then its opacity.
  bool EditSurfacePlane(TObject* plane) override {
    auto* surface = dynamic_cast<TCrystalSurfacePlane*>(plane);
    if (!surface) return false;
    surface->EditColor();
    surface->EditOpacity();
    return true;
  }
  bool UpdateStructureWindowFromPDB(TObjectWindow* window, PDBStructure& structure) override {
    auto* shown = dynamic_cast<StructureDocumentWindow*>(window);
    if (!shown) return false;
    shown->UpdateDocumentFromPDB(structure);
    return true;
  }
  bool HasStructureDisplayWindow() const override { return true; }

  void DisplayCrystal(TCrystal* crystal, const QString& title) override {
    if (!crystal) return;
    auto* window = new TCrystalWindow(crystal);
    window->SetWindowTitle(title);
    window->show();
    window->activateWindow();
  }

  int RunContextMenu(const QList<CrystalMenuEntry>& entries, const QPoint& globalPosition) override {
    QMenu menu;
    BuildCrystalMenu(menu, entries);
    QAction* chosen = menu.exec(globalPosition);
    return chosen ? chosen->data().toInt() : -1;
  }
  bool AskColor(TRGBColor& color) override {
    const QColor start = QColor::fromRgbF(color.red, color.green, color.blue);
    const QColor chosen = QColorDialog::getColor(start, nullptr);
    if (!chosen.isValid()) return false;
    color.red = float(chosen.redF());
    color.green = float(chosen.greenF());
    color.blue = float(chosen.blueF());
    return true;
  }
  bool AskViewDirection(TVector& direction) override {
    TSetViewDirectionDialog dialog(&direction, nullptr);
    return dialog.exec() == QDialog::Accepted;
  }
  bool AskNumberOfUnitCells(int& na, int& nb, int& nc) override {
    TNumberOfUnitCellsDialog dialog(na, nb, nc, nullptr);
    if (dialog.exec() != QDialog::Accepted) return false;
    na = dialog.mCellsA;
    nb = dialog.mCellsB;
    nc = dialog.mCellsC;
    return true;
  }
  QString ChoosePDBFileToImport(const QString& folder) override {
    QFileDialog dialog(nullptr, QStringLiteral("Import atom positions from PDP File"), folder,
                       QStringLiteral("PDB Files (*pdb)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
  }

  bool AskNumberOfSlices(float c, int& count) override {
    getNumberOfSlicesDialog dialog(c, &count, nullptr);
    return dialog.exec() == QDialog::Accepted;
  }
  QString ChooseSliceBaseName(const QString& proposed) override {
    return QFileDialog::getSaveFileName(nullptr, QStringLiteral("Base File Name"), proposed,
                                        QString::fromLatin1(kStructureFileFilter));
  }
  QString ChooseStructureFileToOpen(const QString& folder) override {
    return QFileDialog::getOpenFileName(nullptr, QStringLiteral("Open Structure File"), folder,
                                        QString::fromLatin1(kStructureFileFilter));
  }

private:
  std::unique_ptr<TProgressWindow> mProgress;
};

// The structure document's crystal editors (basis, operators, unit-cell
// atoms) are this library's dialogs; every other dialog of the document is
// answered by the set installed before.
class CrystalDocumentDialogs final : public StructureDocumentDialogs {
public:
  StructureDocumentDialogs* previous = nullptr;

  bool SimulationParameters(TQuorixDataObject* document, const QString& title) override {
    return previous && previous->SimulationParameters(document, title);
  }
  bool LayeredSimulationParameters(TQuorixDataObject* document, const QString& title) override {
    return previous && previous->LayeredSimulationParameters(document, title);
  }
  DialogAnswer BasisAtoms(TCrystal* crystal, const QString& title, QWidget* parent) override {
    TBasisAtomsDialog dialog(crystal, parent);
    dialog.setWindowTitle(title);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    return {accepted, accepted && dialog.atomsChanged};
  }
  DialogAnswer SymmetryOperators(TCrystal* crystal, const QString& title, QWidget* parent) override {
    TSymmopsDialog dialog(crystal, parent);
    dialog.setWindowTitle(title);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    return {accepted, accepted && dialog.modified()};
  }
  void AtomsInUnitCell(TCrystal* crystal, const QString& title, QWidget* parent) override {
    TAtomDialog dialog(crystal, parent);
    dialog.setWindowTitle(title);
    dialog.exec();
  }
  bool SliceMethod(bool full3D, bool* answer) override { return previous && previous->SliceMethod(full3D, answer); }
  DialogAnswer PhasePlate(TQuorixDataObject* document) override {
    return previous ? previous->PhasePlate(document) : DialogAnswer{};
  }
  bool Absorption(AbsorptionControl* settings) override { return previous && previous->Absorption(settings); }
  bool StoredReflections(TVector zone, std::vector<TVector>* reflections, QWidget* parent) override {
    return previous && previous->StoredReflections(zone, reflections, parent);
  }
  QString ChooseSaveStructureFile(const QString& prompt, const QString& proposed) override {
    return previous ? previous->ChooseSaveStructureFile(prompt, proposed) : QString();
  }
  QString ChooseNewStructureFile(const QString& caption, const QString& proposed, const QString& filter) override {
    return previous ? previous->ChooseNewStructureFile(caption, proposed, filter) : QString();
  }
  bool OptionKeyDown() override { return previous && previous->OptionKeyDown(); }
  bool HasCrystalEditors() const override { return true; }
  bool HasPhasePlateEditor() const override { return previous && previous->HasPhasePlateEditor(); }
  bool HasAbsorptionDialog() const override { return previous && previous->HasAbsorptionDialog(); }
};

void InstallCrystalDocumentDialogs() {
  static CrystalDocumentDialogs dialogs;
  StructureDocumentDialogs* current = GetStructureDocumentDialogs();
  if (current == &dialogs) return;
  dialogs.previous = current;
  SetStructureDocumentDialogs(&dialogs);
}

// The pattern's window, options dialogs and info line.
void InstallRecipLatticeHooks() {
  RecipLatticeHooks hooks;
  hooks.display = [](TRecipLattice* lattice) { DisplayDiffractionPattern(lattice); };
  hooks.edit = [](TRecipLattice* lattice) { RunPatternOptionsDialog(lattice, QString()); };
  hooks.writeInfo = [](TRecipLattice* lattice, const char* text) {
    if (auto* window = dynamic_cast<TWindow*>(lattice->GetWindow())) window->WriteInfo(text);
  };
  SetRecipLatticeHooks(hooks);
}

}  // namespace

bool RunPatternOptionsDialog(TRecipLattice* lattice, const QString& title) {
  if (!lattice) return false;
  QWidget* parent = lattice->GetWindow();
  std::unique_ptr<QDialog> dialog;
  switch (lattice->mPatternType) {
    case SADPattern: dialog = std::make_unique<TSADPatternOptionsDialog>(lattice, parent); break;
    case RingPattern: dialog = std::make_unique<TRingPatternOptionsDialog>(lattice, parent); break;
    case KinematicalCBEDPattern: dialog = std::make_unique<TKCBEDPatternOptionsDialog>(lattice, parent); break;
    default: return false;  // the CBED set-up pane's spots have no options dialog
  }
  if (!title.isEmpty()) dialog->setWindowTitle(title);
  return dialog->exec() == QDialog::Accepted;
}

void BuildCrystalMenu(QMenu& menu, const QList<CrystalMenuEntry>& entries) {
  std::vector<QMenu*> menus(size_t(entries.size()), nullptr);
  for (int i = 0; i < entries.size(); ++i) {
    CrystalMenuEntry entry = entries[i];
    // The texts are shown as written: "Ball & Stick" has no shortcut letter.
    entry.text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QMenu* parent = entry.parent >= 0 && entry.parent < i && menus[size_t(entry.parent)] ? menus[size_t(entry.parent)]
                                                                                           : &menu;
    if (entry.separatorBefore) parent->addSeparator();
    if (entry.submenu) {
      menus[size_t(i)] = parent->addMenu(entry.text);
      menus[size_t(i)]->setEnabled(entry.enabled);
      continue;
    }
    QAction* action = parent->addAction(entry.text);
    action->setData(i);
    action->setCheckable(entry.checkable);
    action->setChecked(entry.checked);
    action->setEnabled(entry.enabled);
  }
}

CrystalUiFactory* CrystalWidgetFactory() {
  static CrystalWidgetFactoryImpl factory;
  return &factory;
}

void InstallCrystalWidgets() {
  SetCrystalUiFactory(CrystalWidgetFactory());
  InstallRecipLatticeHooks();
  InstallCrystalDocumentDialogs();
}
