// The context menu of a crystal view: model and lattice views, bonds,
// polyhedra, the view direction and cell counts, drawing options, a copy in
// a new window, annotations, export and PDB positions. The menu itself and
// the dialogs come through the installed CrystalUiFactory; an entry whose
// dialog or window is not built is shown disabled.

#include <QContextMenuEvent>
#include <QDir>
#include <QSettings>

#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/progress/RunningCalculations.h"
#include "core/progress/WorkGate.h"
#include "crystal/CrystalUi.h"
#include "crystal/PDBStructure.h"
#include "crystal/TCrystal.h"

namespace {

enum Entry {
  kModelView, kBallAndStick, kWireframe, kSpaceFilling,
  kViewOptions, kRealLattice, kReciprocalLattice, kBothLattices, kLatticeOptions,
  kShowBonds, kEditBonds, kShowPolyhedra, kEditPolyhedra,
  kSiteInspector,
  kSetViewDirection, kNumberOfCells,
  kDrawOrigin, kDrawLabels, kDrawZoneAxis, kDrawOutline,
  kNewWindow, kRemoveAnnotations,
  kExport, kImportPDB,
  kNumEntries
};

bool Offers(bool (CrystalUiFactory::*operation)() const) { return CrystalUiOffers(operation); }

// Whether a run uses the atoms the crystal shows: its document's run, or a
// search of its own.
bool ARunUses(const TCrystal& crystal) {
  return crystal.ARunUsesItsWindowsDocument() || CalculationRunning(&crystal);
}

}  // namespace

QList<CrystalMenuEntry> TCrystal::ContextMenuEntries() {
  const bool section = mType == FourCharCode("xsec");
  const bool recipOffered = Offers(&CrystalUiFactory::HasReciprocalLattice);
  QList<CrystalMenuEntry> e(kNumEntries);
  auto set = [&e](int i, const char* text, int parent = -1) {
    e[i].text = QString::fromLatin1(text);
    e[i].parent = parent;
    return &e[i];
  };
  set(kModelView, "Model View")->submenu = true;
  const char* models[3] = {"Ball & Stick", "Wireframe", "Space Filling"};
  for (int i = 0; i < 3; ++i) {
    CrystalMenuEntry* m = set(kBallAndStick + i, models[i], kModelView);
    m->checkable = true;
    m->checked = mModelView == i;
  }
  set(kViewOptions, "View Options")->submenu = true;
  const char* lattices[3] = {"View Real Lattice", "View Reciprocal Lattice", "View Real and Reciprocal Lattice"};
  for (int i = 0; i < 3; ++i) {
    CrystalMenuEntry* m = set(kRealLattice + i, lattices[i], kViewOptions);
    m->checkable = true;
    m->checked = mLatticeView == i;
    m->enabled = i == 0 || recipOffered || mRecipLattice;
  }
  CrystalMenuEntry* options = set(kLatticeOptions, "Reciprocal Lattice Options...", kViewOptions);
  options->separatorBefore = true;
  options->enabled = (mLatticeView == 1 || mLatticeView == 2) && mRecipLattice &&
                     Offers(&CrystalUiFactory::HasReciprocalLatticeOptions);
  CrystalMenuEntry* bonds = set(kShowBonds, "Show Bonds");
  bonds->separatorBefore = bonds->checkable = true;
  bonds->checked = mShowBonds;
  set(kEditBonds, "Edit Bonds...")->enabled = Offers(&CrystalUiFactory::HasBondsDialog);
  CrystalMenuEntry* polyhedra = set(kShowPolyhedra, "Show Polyhedra");
  polyhedra->checkable = true;
  polyhedra->checked = mShowPolyhedra;
  polyhedra->enabled = !section;
  set(kEditPolyhedra, "Edit Polyhedra")->enabled =
      mHasCoordinationShapes && !section && Offers(&CrystalUiFactory::HasPolyhedraStyleDialog);
  CrystalMenuEntry* inspector = set(kSiteInspector, "Show Site Properties Inspector");
  inspector->separatorBefore = true;
  inspector->enabled = Offers(&CrystalUiFactory::HasSiteBrowser);
  CrystalMenuEntry* direction = set(kSetViewDirection, "Set View Direction...");
  direction->separatorBefore = true;
  direction->enabled = !section;
  set(kNumberOfCells, "Number of Unit Cells To View...")->enabled = !section;
  const struct {
    int entry;
    const char* text;
    bool checked;
    bool enabled;
  } toggles[4] = {{kDrawOrigin, "Draw Origin", mDrawOrigin, true},
                  {kDrawLabels, "Draw Labels", mDrawLabels, true},
                  {kDrawZoneAxis, "Draw Zone Axis", mDrawZoneAxis, !section},
                  {kDrawOutline, "Draw Unit Cell Outline", mDrawUnitCellOutline, !section}};
  for (const auto& t : toggles) {
    CrystalMenuEntry* m = set(t.entry, t.text);
    m->checkable = true;
    m->checked = t.checked;
    m->enabled = t.enabled;
  }
  e[kDrawOrigin].separatorBefore = true;
  const char* windowText = mType == FourCharCode("spec")   ? "Show Specimen in new window"
                           : section                        ? "Show Cross-Section in new window"
                                                            : "Show Crystal in new window";
  CrystalMenuEntry* window = set(kNewWindow, windowText);
  window->separatorBefore = true;
  window->enabled = Offers(&CrystalUiFactory::HasCrystalWindow);
  set(kRemoveAnnotations, "Remove Annotations")->enabled = mObjectList && mObjectList->count > 0;
  CrystalMenuEntry* exportEntry = set(kExport, "Export Structure...");
  exportEntry->separatorBefore = true;
  // Only a window that exports its structure offers it.
  TObjectWindow* shownIn = GetWindow();
  exportEntry->enabled = Offers(&CrystalUiFactory::HasStructureExport) && shownIn &&
                         shownIn->metaObject()->indexOfSlot("doCommandExportAs()") >= 0;
  set(kImportPDB, "Imnport atom positions from PDB file...")->enabled =
      Offers(&CrystalUiFactory::HasStructureDisplayWindow);
  // The work gate's entries are off while they would be refused.
  const bool used = ARunUses(*this);
  for (CrystalMenuEntry& entry : e)
    if (NamedCommandOff(entry.text, used)) entry.enabled = false;
  return e;
}

bool TCrystal::contextMenuEvent(QContextMenuEvent* event) {
  if (mContextMenuCallback) return mContextMenuCallback(this, event);
  event->accept();
  CrystalUiFactory* factory = GetCrystalUiFactory();
  if (!factory) return true;
  const int chosen = factory->RunContextMenu(ContextMenuEntries(), event->globalPos());
  if (chosen < 0) return true;
  if (!PerformContextMenuEntry(chosen)) return true;
  // The entry left the event to the selected overlay objects, oldest first.
  if (!mObjectList) return false;
  for (int i = 0; i < mObjectList->count; ++i) {
    TObject* object = mObjectList->GetListObject(i);
    if (object && object->IsSelected() && object->contextMenuEvent(event)) return true;
  }
  return false;
}

bool TCrystal::PerformContextMenuEntry(int entry) {
  // Every entry passes the work gate first.
  const QList<CrystalMenuEntry> entries = ContextMenuEntries();
  if (entry >= 0 && entry < entries.size() && NamedCommandRefused(entries[entry].text, ARunUses(*this))) return false;
  // The entries change or read the view: it is made first.
  ScreenAtoms();
  CrystalUiFactory* factory = GetCrystalUiFactory();
  switch (entry) {
    case kBallAndStick:
    case kWireframe:
    case kSpaceFilling:
      // The wire-frame model draws bonds: without rules it is not taken.
      if (entry == kWireframe && !MakeBondRules()) return false;
      mModelView = entry - kBallAndStick;
      if (mModelView == 0) mAtomSizeFactor = 0.5f;
      if (mModelView == 2) mAtomSizeFactor = 2.0f;
      UpdateViewAtoms();
      return false;
    case kRealLattice:
    case kReciprocalLattice:
    case kBothLattices:
      mLatticeView = entry - kRealLattice;
      if (mLatticeView != 0 && !mRecipLattice && factory) {
        mRecipLattice = factory->MakeReciprocalLattice(this);
        SetCenter();
      }
      return false;
    case kLatticeOptions: {
      if (!mRecipLattice || !factory) return false;
      QString title = QStringLiteral("Settings for Reciprocal Lattice");
      if (mName[0]) title += QStringLiteral(" of ") + QString::fromLocal8Bit(mName);
      factory->EditReciprocalLatticeOptions(mRecipLattice, title);
      return false;
    }
    case kShowBonds:
      mShowBonds = !mShowBonds && MakeBondRules();
      return false;
    case kEditBonds:
      editBonds();
      return true;
    case kShowPolyhedra:
      ToggleShowPolyhedra();
      return false;
    case kEditPolyhedra:
      if (!mPolyhedraStyleDialog && factory) mPolyhedraStyleDialog = factory->MakePolyhedraStyleDialog(this, nullptr);
      if (mPolyhedraStyleDialog) mPolyhedraStyleDialog->ShowAndRaise();
      return true;
    case kSiteInspector:
      ShowSiteBrowser();
      return true;
    case kSetViewDirection: {
      TVector direction = mZoneAxis;
      if (!factory || !factory->AskViewDirection(direction)) return false;
      mZoneAxis = direction;
      mViewDirection = direction;
      mRotationAngleX = mRotationAngleY = 0.0f;
      SetTransformationMatrix(direction);
      SetCenter();
      UpdateViewAtoms();
      UpdateWindow();
      return false;
    }
    case kNumberOfCells: {
      // An edit of one atom would repeat in every cell of the new block, so
      // the edited block becomes the cell the counts then refer to.
      ConvertEditedCell();
      int counts[3] = {mNumCellsA, mNumCellsB, mNumCellsC};
      if (!factory || !factory->AskNumberOfUnitCells(counts[0], counts[1], counts[2])) return false;
      for (int& n : counts) n = n < 2 ? 1 : n;
      if (counts[0] == mNumCellsA && counts[1] == mNumCellsB && counts[2] == mNumCellsC) return false;
      CreateView(int16_t(counts[0]), int16_t(counts[1]), int16_t(counts[2]));
      SetScale();
      SetCenter();
      CreateUnitCellViewAtoms();
      UpdateViewAtoms();
      return false;
    }
    case kDrawOrigin: mDrawOrigin = !mDrawOrigin; return false;
    case kDrawLabels: mDrawLabels = !mDrawLabels; return false;
    case kDrawZoneAxis: mDrawZoneAxis = !mDrawZoneAxis; return false;
    case kDrawOutline: mDrawUnitCellOutline = !mDrawUnitCellOutline; return false;
    case kNewWindow: {
      const bool specimen = mType == FourCharCode("spec");
      TCrystal* copy = specimen ? static_cast<TCrystal*>(Copy()) : new TCrystal(this);
      if (!copy) return true;
      if (mType != FourCharCode("xsec")) copy->mDrawZoneAxis = true;
      copy->Display();
      return true;
    }
    case kRemoveAnnotations:
      RemoveAllObjects();
      for (SAtom& atom : ScreenAtoms())
        if (atom.drawingState != kDrawNormal && atom.drawingState != kDrawHidden) atom.SetDrawingState(kDrawNormal);
      return false;
    case kExport:
      if (factory) factory->ExportStructure(this, GetWindow());
      return false;
    case kImportPDB:
      ImportPDBPositions();
      return false;
    default:
      return true;
  }
}

void TCrystal::ImportPDBPositions() {
  CrystalUiFactory* factory = GetCrystalUiFactory();
  if (!factory) return;
  QString folder = QSettings().value("simulation/opendirectory").toString();
  if (folder.isEmpty()) folder = QDir::homePath();
  const QString path = factory->ChoosePDBFileToImport(folder);
  if (path.isEmpty()) return;
  PDBStructure structure;
  if (!structure.read(path)) {
    PutMessage(structure.errorString);
    return;
  }
  try {
    // Nothing changes unless every part takes the structure.
    CheckPDBStructureFits(structure);
    if (!factory->UpdateStructureWindowFromPDB(GetWindow(), structure)) return;
    ModifyUsingPDBStructure(structure);
  } catch (const char* text) {
    PutMessage(text);
    return;
  }
  UpdateWindow();
}
