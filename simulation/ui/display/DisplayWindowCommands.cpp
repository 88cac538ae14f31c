// The commands of the structure display window: their menu state, their
// routing (listeners first, then the window's own table, the simulation,
// the specimen and the opener table) and the follow-up after an editor
// changed the document.
#include <QAction>

#include <map>
#include <optional>

#include "gui/PromptDialogs.h"
#include "gui/QuorinGlobals.h"
#include "core/numeric/Messages.h"
#include "gui/TClipBoard.h"
#include "gui/TWindowApplication.h"
#include "core/drawing/ObjectLists.h"
#include "crystal/CrystalUi.h"
#include "crystal/TCrystal.h"
#include "crystal/TRecipLattice.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "core/progress/RunningCalculations.h"
#include "simulation/ui/display/CommandCodes.h"
#include "simulation/ui/display/DisplayWindowOpeners.h"
#include "core/progress/WorkGate.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/windows/TCTFWindow.h"

namespace {

std::map<unsigned int, DisplayWindowOpener>& Openers() {
  static std::map<unsigned int, DisplayWindowOpener> openers;
  return openers;
}

using display_codes::C;

// Codes whose dialog or window another library installs, with the prefix
// of the title the command gives it (empty: the opener titles it itself).
struct OpenerCode {
  unsigned int code;
  const char* titlePrefix;
  bool layeredToo;  // also offered for a layered document
};
const OpenerCode kOpenerCodes[] = {
    {C("parm"), "", true},
    // A layered document's specimen has a dialog of its own.
    {C("eSpc"), "Specimen Settings: ", true},
    {C("eMic"), "", true},
    {C("epar"), "", false},
    {C("edpr"), "", true},
    {C("MsBn"), "", false},
    {C("slmt"), "", false},
    {C("rstb"), "Reciprocal Space Data for ", false},
    {C("plcl"), "Angle - Plane Calculator for ", false},
    {C("sran"), "", false},
    {C("angt"), "Angles Between Reflections for ", false},
    {C("sytc"), "", false},
    {C("Live"), "", true},
    {C("bsis"), "Basis (Motif) Atoms for ", false},
    {C("smop"), "Symmetry Operators for ", false},
    {C("crds"), "Atoms in the Unit Cell for ", false},
    {C("eCry"), "Crystal Structure Settings: ", false},
};

const OpenerCode* FindOpenerCode(unsigned int code) {
  for (const OpenerCode& entry : kOpenerCodes)
    if (entry.code == code) return &entry;
  return nullptr;
}

const unsigned int kSpecimenCodes[] = {C("iscl"), C("slic"), C("ucel")};

template <std::size_t N>
bool Contains(const unsigned int (&codes)[N], unsigned int code) {
  for (unsigned int c : codes)
    if (c == code) return true;
  return false;
}

// What of the document a command can change and the structure file keeps:
// the text Save would write (cell, symmetry, atoms, zone, slicing,
// thickness, g-max, microscope, mono layer, ...), and the crystal's own
// change marks and counts. A command after which any of it differs has
// changed the document. The state of the calculation is not compared: a run
// stores it in the file itself when the document is saved, and marks the
// document modified otherwise.
struct DocumentState {
  bool crystalModified = false, structureChanged = false, latticeChanged = false;
  int16_t spaceGroup = 0;
  int32_t symops = 0, basisAtoms = 0, cellAtoms = 0, cellsA = 0, cellsB = 0, cellsC = 0;
  double a = 0, b = 0, c = 0, alpha = 0, beta = 0, gamma = 0;
  bool monoLayer = false;
  int32_t specimenAtoms = 0;
  DocumentChangeMark saved;

  static DocumentState Of(TQuorixDataObject& document) {
    DocumentState s;
    s.saved = document.ChangeMark();
    if (const TCrystal* crystal = document.mCrystal) {
      s.crystalModified = crystal->mModified;
      s.structureChanged = crystal->mStructureChanged;
      s.latticeChanged = crystal->mLatticeChanged;
      s.spaceGroup = crystal->mSpaceGroup;
      s.symops = crystal->mNumSymops;
      s.basisAtoms = crystal->mNumBasisAtoms;
      s.cellAtoms = crystal->mNumCellAtoms;
      s.cellsA = crystal->mNumCellsA, s.cellsB = crystal->mNumCellsB, s.cellsC = crystal->mNumCellsC;
      s.a = crystal->mA, s.b = crystal->mB, s.c = crystal->mC;
      s.alpha = crystal->mAlpha, s.beta = crystal->mBeta, s.gamma = crystal->mGamma;
    }
    if (const TSpecimen* specimen = document.mSpecimen) {
      s.monoLayer = specimen->mMonoLayer;
      s.specimenAtoms = specimen->mNumCellAtoms;
    }
    return s;
  }
  bool operator==(const DocumentState&) const = default;
};

// The structures (crystal, specimen, cross-section) the window shows.
int ShownStructures(TDisplayWindow& window) {
  int count = 0;
  if (TDisplayObjectList* list = window.GetDisplayList())
    for (TDisplayObjectEntry* entry = list->head; entry; entry = entry->next) {
      const uint32_t type = entry->object ? entry->object->GetType() : 0;
      if (type == C("crys") || type == C("spec") || type == C("xsec")) ++count;
    }
  return count;
}

// Marks the window's document modified when the command it watches changed
// it, so that closing the window asks before the change is lost. Cut and
// Clear of a shown structure change the document as the user sees it and
// count as well; a calculation that shows its result in the structure's
// place does not. Saving is not watched: it clears the mark itself, and
// Save As may put another document in the window.
class DocumentChangeWatch {
public:
  DocumentChangeWatch(TDisplayWindow* window, unsigned int code)
      : mWindow(window), mDocument(window->GetDataObject()),
        mWatching(mDocument && code != C("save") && code != C("svas") && code != C("clos")),
        mBefore(mWatching ? DocumentState::Of(*mDocument) : DocumentState()),
        mShownBefore(mWatching && (code == C("cut ") || code == C("clea")) ? ShownStructures(*window) : 0) {}
  ~DocumentChangeWatch() {
    if (!mWatching || !mWindow || mWindow->GetDataObject() != mDocument) return;
    if (DocumentState::Of(*mDocument) == mBefore && ShownStructures(*mWindow) >= mShownBefore) return;
    mDocument->mModified = true;
    mWindow->setModified(true);
  }
  DocumentChangeWatch(const DocumentChangeWatch&) = delete;
  DocumentChangeWatch& operator=(const DocumentChangeWatch&) = delete;

private:
  QPointer<TDisplayWindow> mWindow;
  TQuorixDataObject* mDocument;
  bool mWatching;
  DocumentState mBefore;
  int mShownBefore;
};

// After a command of the window (a parameter dialog, a calculation that
// failed or was stopped) the window shows no result made outdated by it.
class OutdatedResultsRemoval {
public:
  explicit OutdatedResultsRemoval(TDisplayWindow* window) : mWindow(window) {}
  ~OutdatedResultsRemoval() {
    if (mWindow) mWindow->RemoveOutdatedResults();
  }
  OutdatedResultsRemoval(const OutdatedResultsRemoval&) = delete;
  OutdatedResultsRemoval& operator=(const OutdatedResultsRemoval&) = delete;

private:
  QPointer<TDisplayWindow> mWindow;
};

// Codes whose dialogs can add or remove a layered document's layers.
bool EditsLayers(unsigned int code) { return code == C("dfpg") || code == C("parm") || code == C("eSpc"); }

// Whether the listener knows the code (and would perform it).
bool Answers(TListener* listener, unsigned int code) {
  if (!listener) return false;
  bool enabled = false, ticked = false;
  return listener->GetCommandStatus(static_cast<unsigned long long>(code), &enabled, &ticked);
}

// The complex display mode a View > Complex Display Mode code sets.
int ComplexDisplayModeOfCode(unsigned int code) {
  switch (code) {
  case C("phas"): return kPhase;
  case C("mdsq"): return kIntensity;
  case C("real"): return kRealPart;
  case C("imag"): return kImaginaryPart;
  default: return kModulus;
  }
}

}  // namespace

// ---- the opener table ----

DisplayWindowOpener SetDisplayWindowOpener(unsigned int code, DisplayWindowOpener opener) {
  DisplayWindowOpener previous;
  auto found = Openers().find(code);
  if (found != Openers().end()) {
    previous = std::move(found->second);
    Openers().erase(found);
  }
  if (opener) Openers()[code] = std::move(opener);
  return previous;
}

bool HasDisplayWindowOpener(unsigned int code) { return Openers().count(code) != 0; }

OpenerAnswer RunDisplayWindowOpener(unsigned int code, TDisplayWindow& window, TQuorixDataObject& document,
                                    const QString& title) {
  auto found = Openers().find(code);
  if (found == Openers().end()) return {};
  // A copy: the opener may replace itself while it runs.
  DisplayWindowOpener opener = found->second;
  return opener(window, document, title);
}

// ---- menu state ----

bool TDisplayWindow::GetCommandStatus(unsigned long long id, bool* enabled, bool* ticked) {
  bool on = false, tick = false;
  if (enabled) *enabled = false;
  if (ticked) *ticked = false;
  // The edits of the shown objects are off while the document calculates.
  if (EditsTheShownObjects(static_cast<unsigned int>(id)) && calculationRunsForDocument()) return true;
  if (mDocument && GetListenerCommandStatus(id, &on, &tick)) {
    if (enabled) *enabled = on;
    if (ticked) *ticked = tick;
    return true;
  }
  const auto code = static_cast<unsigned int>(id);
  const bool document = mDocument != nullptr;
  const bool layered = document && mDocument->mLayered;
  const bool ordinary = document && !layered;
  auto answer = [&](bool isOn, bool isTicked = false) {
    if (enabled) *enabled = isOn;
    if (ticked) *ticked = isTicked;
    return true;
  };

  if (const OpenerCode* entry = FindOpenerCode(code)) {
    bool allowed = document && (ordinary || entry->layeredToo) && HasDisplayWindowOpener(code);
    if (code == C("MsBn")) allowed = allowed && mDocument->mSpecimen && mDocument->mSpecimen->mMonoLayer;
    if (code == C("Live")) {
      TDisplayObjectList* list = GetDisplayList();
      TObject* selected = list ? list->GetSelectedObject() : nullptr;
      allowed = allowed && selected && selected->GetType() == C("simg");
    }
    return answer(allowed);
  }
  // The simulation's and specimen's codes that they did not answer above.
  if (IsACalculationCommand(code) || Contains(kSpecimenCodes, code)) return answer(false);

  switch (code) {
  case C("Info"): {
    // Only an image has information to show (the Edit menu's rule); the
    // menus' state pass would otherwise switch it on for any selection.
    TDisplayObjectList* list = GetDisplayList();
    TObject* selected = list ? list->GetSelectedObject() : nullptr;
    const uint32_t type = selected ? selected->GetType() : 0;
    return answer(document && (type == C("imag") || type == C("simg")));
  }
  case C("ObjW"): {
    TObject* current = GetCurrentObject();
    const uint32_t type = current ? current->GetType() : 0;
    const bool crystal = type == C("crys") || type == C("spec") || type == C("xsec");
    const bool image = current && current->IsImage() && HasImageWindowMaker(kDisplayRaster);
    return answer(document && ((crystal && CrystalUiOffers(&CrystalUiFactory::HasCrystalWindow)) ||
                               type == C("diff") || image));
  }
  case C("chP1"): return answer(ordinary && mDocument->mCrystal);
  case C("mono"):
    return answer(ordinary && mDocument->mSpecimen, mDocument && mDocument->mSpecimen && mDocument->mSpecimen->mMonoLayer);
  case C("ovrl"): return answer(ordinary, mAtomOverlay);
  case C("oera"): return answer(true, mAutomaticErase);
  case C("eras"):
  case C("dctf"): return answer(document);
  case C("modu"):
  case C("phas"):
  case C("mdsq"):
  case C("real"):
  case C("imag"): {
    TImage* image = selectedImage();
    const bool complex = image && image->IsComplex();
    return answer(complex, complex && image->mComplexDisplayMode == ComplexDisplayModeOfCode(code));
  }
  // The Edit items the window performs on its shown objects.
  case C("copy"):
  case C("cut "):
  case C("dupl"):
  case C("clea"): return answer(document && IsAnyObjectSelected());
  case C("past"):
  case C("PAST"): return answer(document && gClipBoard && gClipBoard->Count() > 0);
  case C("save"):
  case C("svwn"): return answer(document);
  case C("svas"): return answer(document && !mDocument->mFilePath.isEmpty());
  case C("clos"): return answer(true);
  default: break;
  }
  return TWindow::GetCommandStatus(id, enabled, ticked);
}

// ---- routing ----

QString TDisplayWindow::calculationName() const {
  return QStringLiteral("the calculation of \"%1\"").arg(TitleWithoutMark());
}

bool TDisplayWindow::EditsTheShownObjects(unsigned int code) {
  switch (code) {
  case C("cut "):
  case C("clea"):
  case C("dupl"):
  case C("past"):
  case C("PAST"):
  case C("sall"):
  case C("undo"):
  case C("redo"): return true;
  default: return false;
  }
}

bool TDisplayWindow::refuseEditWhileCalculating(int code) {
  if (!EditsTheShownObjects(static_cast<unsigned int>(code)) || !calculationRunsForDocument()) return false;
  ReportWaitForWork(NameOfCommand(static_cast<unsigned int>(code)));
  return true;
}

bool TDisplayWindow::forwardToSimulation(unsigned int code) {
  if (!mDocument || !mSimulation || !Answers(mSimulation, code)) return false;
  bool handled = false;
  beginRun();
  // The document's close and Quit stop the run and follow its end
  // (TWindow::event); the scope names the work other commands wait for.
  CalculationScope running(mDocument, calculationName());
  mSimulation->DoCommand(code, &handled);
  return true;
}

bool TDisplayWindow::forwardToSpecimen(unsigned int code) {
  TSpecimen* specimen = mDocument ? mDocument->mSpecimen : nullptr;
  if (!specimen || !Answers(specimen, code)) return false;
  bool handled = false;
  {
    CalculationScope running(mDocument, calculationName());
    specimen->DoCommand(code, &handled);
  }
  UpdateWindow();
  return true;
}

bool TDisplayWindow::handleCommand(int signedCode) {
  if (!mDocument) return false;
  if (CommandRefused(static_cast<unsigned int>(signedCode), NameOfCommand(static_cast<unsigned int>(signedCode))) ||
      refuseEditWhileCalculating(signedCode))
    return true;
  const OutdatedResultsRemoval removal(this);
  const auto code = static_cast<unsigned int>(signedCode);
  const DocumentChangeWatch watch(this, code);
  const unsigned long long id = code;
  // A listener registered for the code takes it.
  if (TListener* listener = GetListenerToMessage(id)) {
    {
      // The listeners are the document's parts (a layered simulation runs here).
      beginRun();
      CalculationScope running(mDocument, calculationName());
      listener->ListenToMessage(id);
    }
    if (code == C("mono")) mDocument->mNeedsUpdate = true;
    if (EditsLayers(code)) ShowDefinedPotentialsAgain();
    return true;
  }
  if (IsACalculationCommand(code)) {
    if (!forwardToSimulation(code)) return false;
    if (code == C("calc") || code == C("clpp") || code == C("clxw") || code == C("clim") || code == C("ipwf") ||
        code == C("ichi"))
      on_actionCalculateMenuAboutToShow();
    else if (EditsLayers(code))
      ShowDefinedPotentialsAgain();
    else
      update();  // a repaint: the windows the run opened stay in front
    return true;
  }
  if (code == C("iscl")) {
    // The image scale needs nothing of the document: a repaint.
    if (!Answers(mSimulation, code) && !Answers(mDocument->mSpecimen, code)) return false;
    UpdateWindow();
    return true;
  }
  if (code == C("slic") || code == C("ucel")) return forwardToSpecimen(code);
  if (FindOpenerCode(code)) {
    const bool ran = runOpener(code);
    if (ran && EditsLayers(code)) ShowDefinedPotentialsAgain();
    return ran;
  }

  switch (code) {
  case C("chP1"): doCommandConvertToMonoclinic(); return true;
  case C("oera"): doCommandToggleAutomaticErase(); return true;
  case C("ovrl"): doCommandToggleOverlayAtoms(); return true;
  case C("eras"): doCommandErase(); return true;
  case C("Info"): doCommandEditSelectedObject(); return true;
  case C("ObjW"): doCommandDisplayObjectInObjectWindow(); return true;
  case C("mono"): doCommandSetAsMonoLayer(); return true;
  case C("dctf"): doCommandShowCTF(); return true;
  case C("save"): doCommandSave(); return true;
  case C("svas"): doCommandSaveAs(); return true;
  case C("modu"):
  case C("phas"):
  case C("mdsq"):
  case C("real"):
  case C("imag"): setSelectedImageDisplayMode(ComplexDisplayModeOfCode(code)); return true;
  default: return TWindow::handleCommand(signedCode);
  }
}

QString TDisplayWindow::titled(const char* prefix) const { return QString::fromLatin1(prefix) + windowTitle(); }

bool TDisplayWindow::runOpener(unsigned int code) {
  bool enabled = false;
  if (!GetCommandStatus(code, &enabled, nullptr) || !enabled) return false;
  if (code == C("rstb")) {
    // The prompt refuses a g-vector out of its range and stays open.
    const float g = PromptFloat("Enter the Maximum g-vector:", 2.0f, this, FieldRange{0.1, 10.0, true});
    if (g == -9999.0f) return true;  // cancelled
    mReciprocalTableGMax = g;
  }
  const OpenerCode* entry = FindOpenerCode(code);
  const QString title = entry && *entry->titlePrefix ? titled(entry->titlePrefix) : QString();
  const OpenerAnswer answer = RunDisplayWindowOpener(code, *this, *mDocument, title);
  followUpOpener(code, answer.accepted, answer.changed);
  return true;
}

void TDisplayWindow::followUpOpener(unsigned int code, bool accepted, bool changed) {
  if (!mDocument) return;
  TQuorixDataObject& document = *mDocument;
  switch (code) {
  case C("bsis"):
  case C("smop"):
    if (accepted && changed) reexpandCrystal(code == C("bsis"));
    break;
  case C("eCry"):
  case C("eSpc"):
    // The crystal editor has taken its edited copy into the crystal; the
    // specimen editor has changed the specimen.
    if (!accepted || !changed) break;
    document.mSpecimen->Update(document.mCrystal);
    document.mSimulation->Update();
    document.SetCalculationState(1);
    setModified(true);
    document.mModified = true;
    // A layered document's specimen editor leaves its view as it is.
    if (code == C("eCry") || !document.mLayered) showFreshSpecimen(true);
    break;
  case C("eMic"):
    // Judged only by the editor's own change report. Images and image-plane
    // waves depend on the lens; potentials and exit waves stay valid. Bits
    // the editor cleared itself stay cleared.
    if (!changed) break;
    document.SetCalculationState(int16_t(document.mCalculationState & ~(8 | 16)));
    document.mNeedsUpdate = true;
    document.mModified = true;
    if (mSimulation && mSimulation->fMicroscope && mSimulation->fMicroscope != document.mMicroscope)
      *mSimulation->fMicroscope = *document.mMicroscope;
    break;
  case C("parm"):
    if (!document.mLayered && accepted && document.mNeedsUpdate) {
      const bool crystalChanged = document.mCrystal->mStructureChanged;
      document.Update();
      if (crystalChanged) showFreshSpecimen(false);
    }
    break;
  case C("MsBn"):
    if (!accepted || !changed) break;
    document.mSpecimen->UpdateMonoLayer();
    document.SetCalculationState(1);
    document.mNeedsUpdate = true;
    showFreshSpecimen(false);
    UpdateWindow();
    break;
  default: break;
  }
}

void TDisplayWindow::reexpandCrystal(bool basisChanged) {
  TCrystal& crystal = *mDocument->mCrystal;
  if (basisChanged) crystal.SetAtomTypes();
  const int64_t n = crystal.mNumBasisAtoms;
  const int64_t capacity = UnitCellStoreCapacity(n, crystal.mNumSymops);
  if (n > 0) {
    crystal.mCellAtomCapacity = int32_t(capacity);
    crystal.AllocateAtoms(capacity);
  }
  crystal.ApplySymmops();
  crystal.mStructureChanged = true;
  mDocument->Update();
  showFreshSpecimen(false);
}

int64_t UnitCellStoreCapacity(int64_t basisAtoms, int operators) {
  return (basisAtoms > 1000 && operators == 1) ? 2 * basisAtoms : 200 * basisAtoms;
}

// ---- the window's own commands ----

void TDisplayWindow::doCommandEditSelectedObject() {
  TDisplayObjectList* list = GetDisplayList();
  if (TObject* selected = list ? list->GetSelectedObject() : nullptr) selected->Edit();
  UpdateWindow();
}

void TDisplayWindow::doCommandDisplayObjectInObjectWindow() {
  TObject* current = GetCurrentObject();
  if (!current) return;
  if (showImageInOwnWindow(current)) return;
  const uint32_t type = current->GetType();
  if (type == C("diff")) {
    // The copy opens in a diffraction window of its own, which takes it.
    (new TRecipLattice(static_cast<TRecipLattice*>(current)))->Display();
    return;
  }
  CrystalUiFactory* factory = GetCrystalUiFactory();
  if (!factory || !factory->HasCrystalWindow()) return;
  // Each object is copied as what it is, whatever its tag says.
  if (auto* specimen = dynamic_cast<TSpecimen*>(current)) {
    auto* copy = new TSpecimen(specimen);
    copy->mDrawZoneAxis = true;
    factory->DisplayCrystal(copy);
  } else if (auto* crystal = dynamic_cast<TCrystal*>(current)) {
    auto* copy = new TCrystal(crystal);
    if (copy->GetType() != C("xsec")) copy->mDrawZoneAxis = true;
    factory->DisplayCrystal(copy);
  }
}

void TDisplayWindow::doCommandLiveMicroscope() { runOpener(C("Live")); }

void TDisplayWindow::doCommandSetAsMonoLayer() {
  if (!mDocument || !mDocument->mSpecimen) return;
  bool handled = false;
  // The specimen switches, rebuilds itself and shows its mono-layer cell in
  // the front display window.
  mDocument->mSpecimen->DoCommand(MessageId("mono"), &handled);
  UpdateWindow();
  if (gTheApp)
    if (QAction* action = gTheApp->FindAction("actionModify_Specimen_Bounds"))
      action->setEnabled(mDocument->mSpecimen->mMonoLayer);
  mDocument->mNeedsUpdate = true;
}

void TDisplayWindow::doCommandShowCTF() {
  if (!mDocument) return;
  auto* window = new TCTFWindow(mDocument->mMicroscope, nullptr);
  window->SetWindowTitle(titled("Contrast Transfer Function for "));
  window->show();
}

void TDisplayWindow::doCommandShowBasisAtoms() { runOpener(C("bsis")); }
void TDisplayWindow::doCommandShowSymmetryOperators() { runOpener(C("smop")); }
void TDisplayWindow::doCommandShowAtoms() { runOpener(C("crds")); }
void TDisplayWindow::doCommandEditCrystalStructure() { runOpener(C("eCry")); }
void TDisplayWindow::doCommandTransformSymmops() { runOpener(C("sytc")); }
void TDisplayWindow::doCommandShowAngleTable() { runOpener(C("angt")); }

// ---- slots ----

void TDisplayWindow::doCommandFullCalculation() { handleCommand(int(C("calc"))); }
void TDisplayWindow::doCommandCalculatePotential() { handleCommand(int(C("clpp"))); }
void TDisplayWindow::doCommandCalculateWavefunction() { handleCommand(int(C("clxw"))); }
void TDisplayWindow::doCommandCalculateImage() { handleCommand(int(C("clim"))); }
void TDisplayWindow::doCommandCalculateImagePlaneWaves() { handleCommand(int(C("ipwf"))); }
void TDisplayWindow::doCommandCalculateIncoherentlySummedImages() { handleCommand(int(C("ichi"))); }
void TDisplayWindow::doCommandCalculateFrozenPhononImages() { handleCommand(int(C("phni"))); }
void TDisplayWindow::doCommandCalculateWPOImages() { handleCommand(int(C("cwpo"))); }
void TDisplayWindow::doCommandCalculateTomographySeries() { handleCommand(int(C("tilt"))); }
void TDisplayWindow::doCommandCalculateRingPattern() { handleCommand(int(C("ring"))); }
void TDisplayWindow::doCommandCalculateSADPattern() { handleCommand(int(C("sadp"))); }
void TDisplayWindow::doCommandCalculateIntegratedDiffractionPattern() { handleCommand(int(C("indp"))); }
void TDisplayWindow::doCommandCalculateKinematicalCBEDPattern() { handleCommand(int(C("kcbd"))); }
void TDisplayWindow::doCommandCalculateCBEDPAttern() { handleCommand(int(C("cbed"))); }
void TDisplayWindow::doCommandCalculateSTEMIMages() { handleCommand(int(C("stem"))); }
void TDisplayWindow::doCommandSetIntensityScaling() { handleCommand(int(C("iscl"))); }
void TDisplayWindow::doCommandDrawAtomicModel() { handleCommand(int(C("ucel"))); }
void TDisplayWindow::doCommandSliceUnitCell() { handleCommand(int(C("slic"))); }

void TDisplayWindow::doCommandConvertToMonoclinic() {
  if (!mDocument || !mDocument->mCrystal) return;
  mDocument->mCrystal->ConvertToMonoclinic();
  mDocument->mNeedsUpdate = true;
}

void TDisplayWindow::doCommandToggleAutomaticErase() { mAutomaticErase = !mAutomaticErase; }
void TDisplayWindow::doCommandToggleOverlayAtoms() { mAtomOverlay = !mAtomOverlay; }
void TDisplayWindow::doCommandErase() { Erase(); }
