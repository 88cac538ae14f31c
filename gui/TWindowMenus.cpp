// The window side of the shared menus: the handlers that set the state of the
// application's menu items for the front window, the command state a plain
// window reports, and the window's Print.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <initializer_list>

#include "gui/QuorinGlobals.h"
#include "gui/TWindowApplication.h"
#include "gui/TWindow.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TObject.h"
#include "core/messaging/FourCharCode.h"

namespace {

QAction* AppAction(const char* name) { return gTheApp ? gTheApp->FindAction(name) : nullptr; }

void SetActionsEnabled(std::initializer_list<const char*> names, bool on) {
  for (const char* name : names) {
    if (QAction* action = AppAction(name)) action->setEnabled(on);
  }
}

bool DisplayListHasObjects(const TDisplayObjectList* list) { return list && list->count > 0; }

// Marks a submenu with the front window whose handler set it.
constexpr char kSubmenuSetByProperty[] = "quorinSubmenuSetBy";

} // namespace

void SetSubmenuEnabled(const char* parentMenu, const char* name, bool on) {
  if (!gTheApp) return;
  QMenu* parent = gTheApp->FindMenu(parentMenu);
  if (!parent) return;
  QMenu* menu = parent->findChild<QMenu*>(name);
  if (!menu) return;
  menu->menuAction()->setEnabled(on);
  menu->menuAction()->setProperty(kSubmenuSetByProperty, QVariant::fromValue(quintptr(gFrontWindow)));
}

bool SubmenuSetByFrontWindow(const QAction* submenu) {
  const QVariant by = submenu->property(kSubmenuSetByProperty);
  return gFrontWindow && by.isValid() && by.value<quintptr>() == quintptr(gFrontWindow);
}

void TWindow::SetupMenuCallBacks() {
  if (!gTheApp || !gTheApp->menuBar()) return;
  struct Hook {
    const char* menuName;
    void (TWindow::*handler)();
  };
  static const Hook hooks[] = {
      {"menuFILE", &TWindow::on_actionFileMenuAboutToShow},
      {"menuEdit", &TWindow::on_actionEditMenuAboutToShow},
      {"menuView", &TWindow::on_actionViewMenuAboutToShow},
      {"menuColor_Mode", &TWindow::on_actionColorModeMenuAboutToShow},
      {"reconstructionMenu", &TWindow::on_actionReconstructionMenuAboutToShow},
      {"menuImages", &TWindow::on_actionImageMenuAboutToShow},
      {"menuOptions", &TWindow::on_actionOptionsMenuAboutToShow},
      {"menuCommands", &TWindow::on_actionCommandsMenuAboutToShow},
      {"menuParameters", &TWindow::on_actionParametersMenuAboutToShow},
      {"menuCalculate", &TWindow::on_actionCalculateMenuAboutToShow},
      {"menuTables", &TWindow::on_actionTablesMenuAboutToShow},
      {"menuQuantitative", &TWindow::on_actionQuantitativeMenuAboutToShow},
      {"menuWindows", &TWindow::on_actionWindowsMenuAboutToShow},
  };
  for (const Hook& hook : hooks) {
    QMenu* menu = gTheApp->FindMenu(hook.menuName);
    if (!menu) continue;
    const auto handler = hook.handler;
    connect(menu, &QMenu::aboutToShow, this, [this, handler] { (this->*handler)(); });
  }
}

void TWindow::SetMenuItems() {
  if (gFrontWindow != this || !gTheApp) return;
  on_actionFileMenuAboutToShow();
  on_actionImageStackMenuAboutToShow();
  on_actionEditMenuAboutToShow();
  on_actionViewMenuAboutToShow();
  on_actionReconstructionMenuAboutToShow();
  on_actionImageMenuAboutToShow();
  on_actionOptionsMenuAboutToShow();
  on_actionCommandsMenuAboutToShow();
  on_actionParametersMenuAboutToShow();
  on_actionCalculateMenuAboutToShow();
  on_actionTablesMenuAboutToShow();
  on_actionQuantitativeMenuAboutToShow();
  on_actionTextMenuAboutToShow();
  gTheApp->UpdateAllMenuStates();
}

bool TWindow::GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) {
  switch (static_cast<unsigned int>(id)) {
  case FourCharCode("clos"):
  case FourCharCode("prnt"):
    if (enabled) *enabled = true;
    return true;
  case FourCharCode("sall"):
    if (enabled) *enabled = DisplayListHasObjects(GetDisplayList());
    return true;
  case FourCharCode("ancl"):
    if (enabled) *enabled = ShowsDrawnObjects() && GetNumberOfAnnotations() > 0;
    return true;
  case FourCharCode("anbx"):
  case FourCharCode("anln"):
  case FourCharCode("anAr"):
  case FourCharCode("anDR"):
  case FourCharCode("anov"):
  case FourCharCode("ancr"):
  case FourCharCode("anTX"):
    if (enabled) *enabled = ShowsDrawnObjects();
    return true;
  case FourCharCode("Ob++"):
  case FourCharCode("Obj+"):
  case FourCharCode("Ob--"):
  case FourCharCode("Obj-"): {
    // On when there is a current object that can still move that way.
    TDisplayObjectList* list = GetDisplayList();
    TObject* current = GetCurrentObject();
    const bool towardsFront = id == FourCharCode("Ob++") || id == FourCharCode("Obj+");
    if (enabled)
      *enabled = DisplayListHasObjects(list) && current &&
                 current != (towardsFront ? list->GetLastObject() : list->GetFirstObject());
    return true;
  }
  default: return TListener::GetCommandStatus(id, enabled, marked);
  }
}

void TWindow::setCommandStatus(int code, bool& enabled, bool& checkMark, QString& text) {
  enabled = false;
  checkMark = false;
  text.clear();
  switch (static_cast<unsigned int>(code)) {
  case FourCharCode("LogW"):
  case FourCharCode("anTX"):
  case FourCharCode("anbx"):
  case FourCharCode("ancr"):
  case FourCharCode("anln"):
  case FourCharCode("anov"):
  case FourCharCode("clos"):
  case FourCharCode("copy"):
  case FourCharCode("crds"):
  case FourCharCode("ctf2"):
  case FourCharCode("dupl"):
  case FourCharCode("edpr"):
  case FourCharCode("epar"):
  case FourCharCode("lsdi"):
  case FourCharCode("lxim"):
  case FourCharCode("shmi"):
  case FourCharCode("nscp"):
  case FourCharCode("oscp"):
  case FourCharCode("stck"): enabled = true; break;
  case FourCharCode("PAST"): text = "Paste Into"; break;
  case FourCharCode("sall"): enabled = DisplayListHasObjects(GetDisplayList()); break;
  default: break;
  }
}

void TWindow::on_actionFileMenuAboutToShow() {
  if (!gTheApp || gFrontWindow != this) return;
  SetSubmenuEnabled("menuFILE", "menuExport_Raw_Data_As", false);
  if (QAction* save = AppAction("actionSave")) {
    save->setEnabled(false);
    save->setText("Save \"" + windowTitle() + "\"...");
  }
  if (QAction* saveAs = AppAction("actionSave_As")) {
    saveAs->setEnabled(false);
    saveAs->setText("Save As...");
  }
  SetActionsEnabled({"actionSaveWindow"}, false);
  SetActionsEnabled({"actionClose", "actionPrint", "actionNewStack", "actionNew_Script_File", "actionOpen_Script_File"}, true);
}

void TWindow::on_actionEditMenuAboutToShow() {
  if (!gTheApp || gFrontWindow != this) return;
  TDisplayObjectList* list = GetDisplayList();
  const bool hasObjects = DisplayListHasObjects(list);
  struct TextAndState {
    const char* name;
    const char* text;
    bool on;
  };
  const TextAndState items[] = {
      {"actionUndo", "Undo", false},
      {"actionRedo", "Redo", false},
      {"actionCut", "Cut", false},
      {"actionCopy", "Copy", false},
      // Pasting from the application clipboard belongs to the clipboard's
      // own code; without it there is nothing to paste.
      {"actionPaste", "Paste", false},
      {"actionPasteInto", "Paste Into", false},
      {"actionDelete", "Delete", false},
      {"actionDuplicate", "Duplicate", false},
      {"actionSelect_All", "Select All", hasObjects},
      {"actionObject_Info", "Object Info...", hasObjects},
      {"actionPlace_Object_In_Window", "Show Object In Separate Window", hasObjects},
  };
  for (const TextAndState& item : items) {
    if (QAction* action = AppAction(item.name)) {
      action->setText(item.text);
      action->setEnabled(item.on);
    }
  }
  SetActionsEnabled({"actionScaleBar"}, false);
  SetActionsEnabled({"actionAddRectAnnotation", "actionAddLineAnnotation", "actionAddArrowAnnotation",
                     "actionAddDoubleArrowAnnotation", "actionAddOvalAnnotation", "actionCircleAnnotation",
                     "actionAddTextAnnotation"},
                    ShowsDrawnObjects());
  const bool hasAnnotation = hasObjects && list->HasObjectOfType(FourCharCode("anot"));
  TObject* front = hasObjects ? list->GetLastObject() : nullptr;
  TObject* back = hasObjects ? list->GetFirstObject() : nullptr;
  SetActionsEnabled({"actionRemove_Annotations"}, hasAnnotation);
  TObject* current = GetCurrentObject();
  SetActionsEnabled({"actionBring_To_Front", "actionBring_Forward"}, hasObjects && current && current != front);
  SetActionsEnabled({"actionSend_To_Back", "actionSend_Backward"}, hasObjects && current && current != back);
}

void TWindow::on_actionViewMenuAboutToShow() {
  if (gFrontWindow != this) return;
  for (const char* name : {"menuImage_Representation", "menuColor_Mode", "menuComplex_Display_Mode"})
    SetSubmenuEnabled("menuView", name, false);
  SetActionsEnabled({"actionCreateTable", "actionCreateLine_Plot", "actionCreateArgand_Plot", "actionCreateSurfacePlot"}, false);
}

void TWindow::on_actionImageMenuAboutToShow() {
  if (!gTheApp || gFrontWindow != this) return;
  SetSubmenuEnabled("menuView", "menuImage_Representation", false);
  SetSubmenuEnabled("menuView", "menuColor_Mode", false);
  for (const char* name : {"menuExport_Raw_Data_As", "menuFourier_Filters", "menuSpatial_Filters", "menuTransform",
                           "menuStatistics", "menuExtract_From_Complex", "menuCorrelation_Convolution",
                           "menuAzimuthal_Average", "menuPeak_Lattice_Analysis"})
    SetSubmenuEnabled("menuImages", name, false);
  SetSubmenuEnabled("menuImages", "menuImage_Stack", true);
  SetActionsEnabled({"actionFFT", "actionLinked_Fourier_Transform", "actionHanning_Masked_FFT",
                     "actionSoft_Circular_Masked_FFT", "actionIFFT", "actionPower_Spectrum", "actionEdit_Masks",
                     "actionApply_Masks", "actionCalibrate", "actionTemplate_Matching", "actionAverage_Extract_Motif",
                     "actionChange_Image_Origin", "actionCross_Correlation", "actionPhase_Correlation",
                     "actionConvolute", "actionDeconvolute", "actionImageInfo", "actionGeometric_Phase_Analysis",
                     "actionDiffraction_Pattern_Quantification", "actionCrystallographic_Image_Processing",
                     "actionFindFocusFromImage", "actionAlign_Two_Images", "actionEdit_Lattice", "actionFit_Lattice",
                     "actionPolar"},
                    false);
}

void TWindow::on_actionReconstructionMenuAboutToShow() {
  if (!gTheApp || gFrontWindow != this) return;
  SetActionsEnabled({"actionAberration_Correction", "actionAnalyze_Aberrations", "actionMax_Entropy_Deconvolution"}, false);
}

void TWindow::on_actionWindowsMenuAboutToShow() {
  if (!gTheApp || gFrontWindow != this || !GetWindowsMenuAction()) return;
  QMenu* windows = gTheApp->FindMenu("menuWindows");
  if (!windows) return;
  // The first three actions are the menu's fixed items.
  const QList<QAction*> actions = windows->actions();
  for (int i = 3; i < actions.size(); ++i) actions[i]->setChecked(actions[i] == GetWindowsMenuAction());
}

void TWindow::on_actionOptionsMenuAboutToShow() {
  if (!gTheApp || gFrontWindow != this) return;
  SetActionsEnabled({"actionLive_Microscope_Control", "actionAutomatic_Erase", "actionAtom_Overlay", "actionMontage",
                     "actionIntensity_Scaling", "actionMagnification", "actionCTF_Scaling", "actionDiffraction_Patterns",
                     "actionSlice_Method", "actionScattering_Factors", "actionConvertToMonoclinic",
                     "actionUnitcell_Is_Entire_Specimen", "actionModify_Specimen_Bounds"},
                    false);
  SetActionsEnabled({"actionShowMicroscopes", "actionEdit_Scattering_Factors"}, true);
}

void TWindow::on_actionCommandsMenuAboutToShow() {
  if (!gTheApp || gFrontWindow != this) return;
  SetActionsEnabled({"actionErase_Display", "actionDraw_Atomic_Model", "actionDraw_CTF", "actionDraw_Pendellossung_Plots",
                     "actionDefine_Phasegratings", "actionStack_Phasegratings", "actionSlice_Unit_Cell"},
                    false);
  SetActionsEnabled({"actionDraw_2D_CTF"}, true);
}

void TWindow::on_actionParametersMenuAboutToShow() {
  if (!gTheApp || gFrontWindow != this) return;
  SetActionsEnabled({"actionShow_Main_Parameters", "actionShow_Atom_Basis", "actionShow_Symmetry_Operators",
                     "actionShow_Atom_Coordinates", "actionEditCrystalStructure", "actionEditSpecimen",
                     "actionEditMicroscope"},
                    false);
}

void TWindow::on_actionCalculateMenuAboutToShow() {
  if (!gTheApp || gFrontWindow != this) return;
  SetActionsEnabled({"actionFull_Calculation", "actionCalculate_Projected_Potentials", "actionCalculate_ExitWavefunctions",
                     "actionCalculate_Images", "actionCalculate_Imageplane_Wavefunctions",
                     "actionCalculate_Incoherent_Images", "actionCalculate_Frozen_Phonon_Images",
                     "actionCalculate_WPO_Images", "actionCalculate_Tomography_Series", "actionCalculate_Ring_Pattern",
                     "actionCalculate_SAD_Pattern", "actionCalculate_Integrated_Diffraction_Pattern",
                     "actionCalculate_Kinematical_CBED_PAttern", "actionCalculate_CBED_Pattern",
                     "actionCalculate_STEM_Images"},
                    false);
}

void TWindow::on_actionTablesMenuAboutToShow() {
  if (!gTheApp || gFrontWindow != this) return;
  SetActionsEnabled({"actionReciprocal_Space_Info", "actionSpacing_Angle_Calculator", "actionSearch_For_angle",
                     "actionShow_Symmetry_Operators", "actionShow_Atom_Coordinates"},
                    false);
}

void TWindow::on_actionQuantitativeMenuAboutToShow() {
  if (!gTheApp || gFrontWindow != this) return;
  SetActionsEnabled({"actionLoad_Experimental_Image", "actionLoad_Sigma_Image", "actionCompare_2Images"}, true);
  SetActionsEnabled({"actionExperimental_Image_Front_Image"}, false);
  // Comparison and refinement need an experimental image and a structure
  // display window; the experimental image belongs to the comparison code,
  // so without it they stay off.
  const bool display = gDisplayWindow != nullptr;
  SetActionsEnabled({"actionCompare_Image_Simulation", "actionCompare_XW_Amplitude_Simulation",
                     "actionCompare_XW_Phase_Simulation", "actionRefine_Parameters", "actionRefine_Structure"},
                    false);
  SetActionsEnabled({"actionSymmetry_Transform_Calculator"}, display);
}

void TWindow::on_actionImageStackMenuAboutToShow() {
  if (gFrontWindow != this) return;
  SetActionsEnabled({"actionNewStack"}, true);
  SetActionsEnabled({"actionAlign_Stack", "actionCreate_Average_of_Stack", "actionSave_As_MRC_File",
                     "actionSave_As_Raw_Sequential_Images", "actionSave_As_Tiff_Sequential_Images",
                     "actionSave_As_QuickTime_Movie", "actionExtract_Volume_to_New_Stack"},
                    false);
}

void TWindow::doCommandSelectAll() { SelectAllObjects(); }

void TWindow::ReorderCurrentObject(unsigned int code) {
  TDisplayObjectList* list = GetDisplayList();
  if (TObject* current = GetCurrentObject(); list && current) {
    switch (code) {
    case FourCharCode("Ob++"): list->BringToFront(current); break;
    case FourCharCode("Ob--"): list->SendToBack(current); break;
    case FourCharCode("Obj+"): list->BringForward(current); break;
    case FourCharCode("Obj-"): list->SendBackward(current); break;
    default: break;
    }
    on_actionEditMenuAboutToShow();
  }
  update();
}

bool TWindow::doCommandOpenLogWindow() {
  if (gFrontWindow != this) return false;
  OpenLogWindow();
  return gLogWindow != nullptr;
}

void TWindow::doCommandPrint() {
  if (gFrontWindow != this) return;
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  dialog.setWindowTitle(tr("Print Document"));
  if (dialog.exec() != QDialog::Accepted) return;
  RenderForPrinting(&printer);
}

QTransform WindowPrintTransform(const QRectF& page, const QRectF& paper, int width, int height) {
  QTransform transform;
  if (width <= 0 || height <= 0) return transform;
  transform.translate(paper.x() + page.width() * 0.5, paper.y() + page.height() * 0.5);
  const double scale = std::min(page.width() / width, page.height() / height);
  transform.scale(scale, scale);
  transform.translate(-(width / 2), -(height / 2));
  return transform;
}

void TWindow::RenderForPrinting(QPrinter* printer) {
  QPainter painter(printer);
  if (!painter.isActive() || width() <= 0 || height() <= 0) return;
  painter.setTransform(WindowPrintTransform(printer->pageRect(QPrinter::DevicePixel),
                                            printer->paperRect(QPrinter::DevicePixel), width(), height()));
  render(&painter, QPoint(0, 0), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
}
