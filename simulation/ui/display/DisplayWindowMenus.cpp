// The shared menus brought into line with the front structure display
// window, and its activation.
#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>

#include "gui/QuorinGlobals.h"
#include "gui/TClipBoard.h"
#include "gui/TWindowApplication.h"
#include "gui/TToolWindow.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TSimulation.h"

namespace {

QAction* Action(const char* name) { return gTheApp ? gTheApp->FindAction(name) : nullptr; }

struct StatusItem {
  const char* action;
  const char* code;
};

const StatusItem kOptionsItems[] = {
    {"actionLive_Microscope_Control", "Live"}, {"actionAutomatic_Erase", "oera"},
    {"actionAtom_Overlay", "ovrl"},           {"actionMontage", "mont"},
    {"actionIntensity_Scaling", "iscl"},      {"actionMagnification", "magn"},
    {"actionCTF_Scaling", "cscl"},            {"actionDiffraction_Patterns", "opdp"},
    {"actionSlice_Method", "slmt"},           {"actionUnitcell_Is_Entire_Specimen", "mono"},
    {"actionConvertToMonoclinic", "chP1"},    {"actionModify_Specimen_Bounds", "MsBn"},
    {"actionScattering_Factors", "epar"},     {"actionEdit_Scattering_Factors", "edpr"},
};
const StatusItem kCommandsItems[] = {
    {"actionErase_Display", "eras"},         {"actionDraw_Atomic_Model", "ucel"},
    {"actionDraw_CTF", "dctf"},              {"actionDraw_2D_CTF", "ctf2"},
    {"actionDraw_Pendellossung_Plots", "dppl"}, {"actionDefine_Phasegratings", "dfpg"},
    {"actionStack_Phasegratings", "stpg"},   {"actionSlice_Unit_Cell", "slic"},
};
const StatusItem kParametersItems[] = {
    {"actionShow_Main_Parameters", "parm"},    {"actionShow_Atom_Basis", "bsis"},
    {"actionShow_Symmetry_Operators", "smop"}, {"actionShow_Atom_Coordinates", "crds"},
    {"actionEditCrystalStructure", "eCry"},    {"actionEditSpecimen", "eSpc"},
    {"actionEditMicroscope", "eMic"},
};
const StatusItem kCalculateItems[] = {
    {"actionFull_Calculation", "calc"},
    {"actionCalculate_Projected_Potentials", "clpp"},
    {"actionCalculate_ExitWavefunctions", "clxw"},
    {"actionCalculate_Images", "clim"},
    {"actionCalculate_Imageplane_Wavefunctions", "ipwf"},
    {"actionCalculate_Incoherent_Images", "ichi"},
    {"actionCalculate_Frozen_Phonon_Images", "phni"},
    {"actionCalculate_WPO_Images", "cwpo"},
    {"actionCalculate_Tomography_Series", "tilt"},
    {"actionCalculate_Ring_Pattern", "ring"},
    {"actionCalculate_SAD_Pattern", "sadp"},
    {"actionCalculate_Integrated_Diffraction_Pattern", "indp"},
    {"actionCalculate_Kinematical_CBED_PAttern", "kcbd"},
    {"actionCalculate_CBED_Pattern", "cbed"},
    {"actionCalculate_STEM_Images", "stem"},
};
const StatusItem kTablesItems[] = {
    {"actionReciprocal_Space_Info", "rstb"},
    {"actionSpacing_Angle_Calculator", "plcl"},
    {"actionSearch_For_angle", "sran"},
};

template <std::size_t N>
void ApplyStatus(TDisplayWindow* window, const StatusItem (&items)[N]) {
  for (const StatusItem& item : items) {
    QAction* action = Action(item.action);
    if (!action) continue;
    bool enabled = false, ticked = false;
    const unsigned int code = FourCharCodeOf(item.code);
    if (!window->GetCommandStatus(code, &enabled, &ticked)) continue;
    action->setEnabled(enabled);
    if (action->isCheckable()) action->setChecked(ticked);
  }
}

bool IsFrontDisplayAndFrontWindow(const TDisplayWindow* window) {
  return gDisplayWindow == window && gFrontWindow == window;
}

}  // namespace

void TDisplayWindow::SetupMenuCallBacks() { TWindow::SetupMenuCallBacks(); }

void TDisplayWindow::on_actionFileMenuAboutToShow() {
  if (!IsFrontDisplayAndFrontWindow(this)) return;
  TWindow::on_actionFileMenuAboutToShow();
  const QString quoted = "\"" + windowTitle() + "\"";
  const bool hasPath = mDocument && !mDocument->mFilePath.isEmpty();
  if (QAction* save = Action("actionSave")) {
    save->setEnabled(mDocument != nullptr);
    save->setText(!mDocument ? QStringLiteral("Save ") : hasPath ? "Save " + quoted : QStringLiteral("Save..."));
  }
  if (QAction* saveAs = Action("actionSave_As")) {
    saveAs->setEnabled(hasPath);
    if (!mDocument)
      saveAs->setText(QStringLiteral("Save As... "));
    else
      saveAs->setText("Save " + quoted + (mOptionDown ? " As (Spacegroup P1)..." : " As..."));
  }
  if (QAction* saveWindow = Action("actionSaveWindow")) saveWindow->setEnabled(true);
}

void TDisplayWindow::on_actionEditMenuAboutToShow() {
  if (!IsFrontDisplayAndFrontWindow(this)) return;
  TWindow::on_actionEditMenuAboutToShow();
  TDisplayObjectList* list = GetDisplayList();
  TObject* current = list ? list->GetSelectedObject() : nullptr;
  SetCurrentObject(current);
  const uint32_t type = current ? current->GetType() : 0;
  const bool image = type == FourCharCode("imag") || type == FourCharCode("simg");
  if (QAction* info = Action("actionObject_Info")) {
    info->setText(image ? QStringLiteral("Image Info...") : QStringLiteral("Object Info..."));
    info->setEnabled(image);
  }
  for (const char* name : {"actionCopy", "actionDuplicate", "actionCut"})
    if (QAction* action = Action(name)) action->setEnabled(current != nullptr);
  if (QAction* paste = Action("actionPasteInto")) {
    paste->setText(QStringLiteral("Paste Into Window"));
    paste->setEnabled(gClipBoard && gClipBoard->Count() > 0);
  }
  if (QAction* place = Action("actionPlace_Object_In_Window")) {
    bool enabled = false, ticked = false;
    GetCommandStatus(FourCharCode("ObjW"), &enabled, &ticked);
    place->setEnabled(enabled);
  }
  const int count = objectCount();
  const bool front = count >= 2 && current && current != list->GetLastObject();
  const bool back = count >= 2 && current && current != list->GetFirstObject();
  for (const char* name : {"actionBring_To_Front", "actionBring_Forward"})
    if (QAction* action = Action(name)) action->setEnabled(front);
  for (const char* name : {"actionSend_To_Back", "actionSend_Backward"})
    if (QAction* action = Action(name)) action->setEnabled(back);
}

void TDisplayWindow::on_actionOptionsMenuAboutToShow() {
  if (!IsFrontDisplayAndFrontWindow(this)) return;
  TWindow::on_actionOptionsMenuAboutToShow();
  ApplyStatus(this, kOptionsItems);
}

void TDisplayWindow::on_actionCommandsMenuAboutToShow() {
  if (!IsFrontDisplayAndFrontWindow(this)) return;
  TWindow::on_actionCommandsMenuAboutToShow();
  ApplyStatus(this, kCommandsItems);
}

void TDisplayWindow::on_actionParametersMenuAboutToShow() {
  if (!IsFrontDisplayAndFrontWindow(this)) return;
  TWindow::on_actionParametersMenuAboutToShow();
  ApplyStatus(this, kParametersItems);
}

void TDisplayWindow::on_actionCalculateMenuAboutToShow() {
  if (gDisplayWindow != this) return;
  TWindow::on_actionCalculateMenuAboutToShow();
  if (gFrontWindow != this) return;
  if (gTheApp && gTheApp->menuBar())
    if (QMenu* menu = gTheApp->menuBar()->findChild<QMenu*>("menuCalculate")) menu->setEnabled(true);
  ApplyStatus(this, kCalculateItems);
}

void TDisplayWindow::on_actionTablesMenuAboutToShow() {
  if (!IsFrontDisplayAndFrontWindow(this)) return;
  TWindow::on_actionTablesMenuAboutToShow();
  ApplyStatus(this, kTablesItems);
}

void TDisplayWindow::on_actionQuantitativeMenuAboutToShow() {
  if (!IsFrontDisplayAndFrontWindow(this)) return;
  TWindow::on_actionQuantitativeMenuAboutToShow();
  // The comparisons and refinements are the application's commands and
  // need the experimental image, which this window does not know of: their
  // items are switched off here, and the application's state pass, which
  // runs when the menu is shown, switches them on once an experimental image
  // is loaded and their windows are installed.
  for (const char* name : {"actionCompare_Image_Simulation", "actionCompare_XW_Amplitude_Simulation",
                           "actionCompare_XW_Phase_Simulation", "actionRefine_Structure", "actionRefine_Parameters"})
    if (QAction* action = Action(name)) action->setEnabled(false);
  if (QAction* action = Action("actionSymmetry_Transform_Calculator")) {
    bool enabled = false, ticked = false;
    GetCommandStatus(FourCharCode("sytc"), &enabled, &ticked);
    action->setEnabled(enabled);
  }
}

void TDisplayWindow::on_actionTextMenuAboutToShow() {
  if (!IsFrontDisplayAndFrontWindow(this)) return;
  TWindow::on_actionTextMenuAboutToShow();
}

void TDisplayWindow::RunDocumentMenuHandlers() {
  on_actionFileMenuAboutToShow();
  on_actionEditMenuAboutToShow();
  on_actionOptionsMenuAboutToShow();
  on_actionCommandsMenuAboutToShow();
  on_actionParametersMenuAboutToShow();
  on_actionCalculateMenuAboutToShow();
  on_actionTablesMenuAboutToShow();
  on_actionQuantitativeMenuAboutToShow();
}

void TDisplayWindow::Activated() {
  TObject* current = GetCurrentObject();
  if (!current || current->GetType() == FourCharCode("crys") || current->GetType() == FourCharCode("spec"))
    setRotateIcon();
  else
    setLineTraceIcon();
}

void TDisplayWindow::changeEvent(QEvent* event) {
  TWindow::changeEvent(event);
  if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
  Activated();
  gDisplayWindow = this;
  gFrontWindow = this;
  if (!mDocument) return;
  mSimulation = mDocument->mSimulation;
  gCurrentSimulation = mSimulation;
  RunDocumentMenuHandlers();
}
