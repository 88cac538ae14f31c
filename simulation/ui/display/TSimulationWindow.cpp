#include "simulation/multislice/SimulationCommands.h"
#include "simulation/ui/display/TSimulationWindow.h"

#include <QAction>
#include <QDockWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include "gui/QuorinGlobals.h"
#include "gui/TWindowApplication.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/progress/RunningCalculations.h"
#include "crystal/TCrystal.h"
#include "simulation/ui/display/CommandCodes.h"
#include "core/progress/WorkGate.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/output/TSimulationDisplayWidget.h"

namespace {

using display_codes::C;

// The codes the simulation windows perform on themselves.
bool IsOwnWindowCode(unsigned int code) {
  switch (code) {
  case C("clos"):
  case C("sall"):
  case C("Ob++"):
  case C("Obj+"):
  case C("Ob--"):
  case C("Obj-"): return true;
  default: return false;
  }
}

// A copy of the document's specimen seen along the zone axis, as the
// structure display window shows it.
TSpecimen* SpecimenCopy(TQuorixDataObject* document) {
  if (!document || !document->mSpecimen) return nullptr;
  auto* shown = new TSpecimen(document->mSpecimen);
  shown->mWindowFraction = 0.7f;
  TVector zone{0.0, 0.0, 1.0, 0.0};
  shown->SetViewingDirection(zone);
  return shown;
}

// The simulation's name (the complete base name of its file), at most 255 characters.
QString SimulationName(TQuorixDataObject* document) {
  if (!document || !document->mSimulation) return QString();
  return QFileInfo(document->mSimulation->fFilePath).completeBaseName().left(255);
}

// Registers the document's four objects with the commander, in this order.
void AddDocumentListeners(TCommander& commander, TQuorixDataObject* document) {
  commander.AddListener(document->mCrystal);
  commander.AddListener(document->mSpecimen);
  commander.AddListener(document->mMicroscope);
  commander.AddListener(document->mSimulation);
}

QDockWidget* OutputDock(QMainWindow* window, const QString& title, int width, int minimumHeight) {
  auto* dock = new QDockWidget(title, window);
  dock->setObjectName(QStringLiteral("dockWidget"));
  dock->setMinimumSize(width, minimumHeight);
  dock->setMaximumWidth(width);
  dock->setAllowedAreas(Qt::LeftDockWidgetArea);
  dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
  auto* contents = new QWidget(dock);
  contents->setObjectName(QStringLiteral("dockWidgetContents"));
  dock->setWidget(contents);
  window->addDockWidget(Qt::LeftDockWidgetArea, dock);
  return dock;
}

struct MenuItem {
  const char* caption;  // null: a separator
  const char* shortcut;
  const char* name;
  const char* code;  // null: no command code
};

struct MenuTable {
  const char* title;
  const char* name;
  std::vector<MenuItem> items;
};

const std::vector<MenuTable>& SimulationMenus() {
  static const std::vector<MenuTable> menus = {
      {"File",
       "menuFile",
       {{"New SImulation...", "Ctrl+N", "actionNew_SImulation", nullptr},
        {"Open Simulation...", "Ctrl+O", "actionOpen_Simulation", nullptr},
        {nullptr, nullptr, nullptr, nullptr},
        {"Close Simulation", "Ctrl+W", "actionClose_Simulation", "clos"},
        {nullptr, nullptr, nullptr, nullptr},
        {"Save Simulation", "Ctrl+S", "actionSave_Simulation", "save"},
        {"Save Simulation As...", "Ctrl+Shift+N", "actionSave_Simulation_As", "svas"},
        {nullptr, nullptr, nullptr, nullptr},
        {"Quit", nullptr, "actionQuit", "quit"}}},
      {"Edit",
       "menuEdit",
       {{"Undo", nullptr, "actionUndo", "undo"},
        {"Redo", nullptr, "actionRedo", "redo"},
        {nullptr, nullptr, nullptr, nullptr},
        {"Cut", nullptr, "actionCut", "cut "},
        {"Copy", nullptr, "actionCopy", "copy"},
        {"Paste", nullptr, "actionPaste", "past"},
        {"Clear", nullptr, "actionClear", "clea"},
        {"Select All", nullptr, "actionSelect_All", "sall"},
        {"Object Info...", nullptr, "actionObject_Info", "Info"},
        {"Place Object in New Window", nullptr, "actionPlace_Object_in_New_Window", "ObjW"}}},
      {"Options",
       "menuOptions",
       {{"Live Microscope Control...", "Ctrl+Shift+L", "actionLive_Microscope_Control", "Live"},
        {nullptr, nullptr, nullptr, nullptr},
        {"Automatic Erase", "Ctrl+E", "actionAutomatic_Erase", "oera"},
        {"Atom Overlay", "Ctrl+L", "actionAtom_Overlay", "ovrl"},
        {nullptr, nullptr, nullptr, nullptr},
        {"Montage", "Ctrl+Shift+M", "actionMontage", "mont"},
        {"Intensity Scaling...", nullptr, "actionIntensity_Scaling", "iscl"},
        {"Magnification...", nullptr, "actionMagnification", "magn"},
        {"CTF Scaling...", nullptr, "actionCTF_Scaling", "cscl"},
        {"Diffraction Patterns...", "Ctrl+D", "actionDiffraction_Patterns", "opdp"},
        {nullptr, nullptr, nullptr, nullptr},
        {"Slice Method...", nullptr, "actionSlice_Method", "slmt"},
        {nullptr, nullptr, nullptr, nullptr},
        {"Show Microscopes...", nullptr, "actionShow_Microscopes", "shmi"},
        {"Scattering Factors Parameter Fit...", nullptr, "actionScattering_Factors_Parameter_Fit", "epar"},
        {"Edit Scattering Factors...", nullptr, "actionEdit_Scattering_Factors", "edpr"},
        {nullptr, nullptr, nullptr, nullptr},
        {"Unit Cell is Entire Specimen", nullptr, "actionUnit_Cell_is_Entire_Specimen", "mono"},
        {"Modify Specimen Bounds...", nullptr, "actionModify_Specimen_Bounds", "MsBn"}}},
      {"Commands",
       "menuCommands",
       {{"Erase Window", nullptr, "actionErase_Window", "eras"},
        {nullptr, nullptr, nullptr, nullptr},
        {"Draw Atomic Model...", nullptr, "actionDraw_Atomic_Model", "ucel"},
        {"Craw CTF - Sin(chi)", nullptr, "actionCraw_CTF_Sin_chi", "dctf"},
        {"Draw 2D CTF", nullptr, "actionDraw_2D_CTF", "ctf2"},
        {"Draw aPendellosung Plots...", nullptr, "actionDraw_aPendellosung_Plots", "dppl"},
        {nullptr, nullptr, nullptr, nullptr},
        {"Define Phasegratings...", nullptr, "actionDefine_Phasegratings", "dfpg"},
        {"Stack Phasegratings...", nullptr, "actionStack_Phasegratings", "stpg"},
        {nullptr, nullptr, nullptr, nullptr},
        {"Slice Unit Cell...", nullptr, "actionSlice_Unit_Cell", "slic"}}},
      {"Parameters",
       "menuParameters",
       {{"Main Simulation Parameters...", nullptr, "actionMain_Simulation_Parameters", "parm"},
        {nullptr, nullptr, nullptr, nullptr},
        {"Atom Basis (Motif)", nullptr, "actionAtom_Basis_Motif", "bsis"},
        {"Symmetry Operators...", nullptr, "actionSymmetry_Operators", "smop"},
        {"Unit Cell Atom Coordinates...", nullptr, "actionUnit_Cell_Atom_Coordinates", "crds"}}},
      {"Calculate",
       "menuCalculate",
       {{"Full HRTEM Calculation", nullptr, "actionFull_Calculation", "calc"},
        {nullptr, nullptr, nullptr, nullptr},
        {"Projected Potential(s)", nullptr, "actionProjected_Potential_s", "clpp"},
        {"Exit Wavefunctions(s)", nullptr, "actionExit_Wavefunctions_s", "clxw"},
        {"Image(s) (normal calculation)", nullptr, "actionImage_s_normal_calculation", "clim"},
        {nullptr, nullptr, nullptr, nullptr},
        {"Image-Plane Wavefunctions(s)", nullptr, "actionImage_Plane_Wavefunctions_s", "ipwf"},
        {"Image(s) (Incoherent summation)...", nullptr, "actionImage_s_Incoherent_summation", "ichi"},
        {"Image(s) (frozen phonons)...", nullptr, "actionImage_s_frozen_phonons", "phni"},
        {"Weak Phase Object Images...", nullptr, "actionWeak_Phase_Object_Images", "cwpo"},
        {nullptr, nullptr, nullptr, nullptr},
        {"STEM Image(s)", nullptr, "actionSTEM_Image_s", "stem"},
        {nullptr, nullptr, nullptr, nullptr},
        {"Tomography Tilt Series...", nullptr, "actionTomography_Tilt_Series", "tilt"},
        {nullptr, nullptr, nullptr, nullptr},
        {"Ring Pattern...", nullptr, "actionRing_Pattern", "ring"},
        {"Kinematical SAD Pattern...", nullptr, "actionKinematical_SAD_Pattern", "sadp"},
        {"Integrated Diffraction Pattern...", nullptr, "actionIntegrated_Diffraction_Pattern", "indp"},
        {"Kinematical CBED Pattern...", nullptr, "actionKinematical_CBED_Pattern", "kcbd"},
        {"CBED Pattern...", nullptr, "actionCBED_Pattern", "cbed"},
        {nullptr, nullptr, nullptr, nullptr}}},
      {"Tables",
       "menuTables",
       {{"Reciprocal Space Info...", nullptr, "actionReciprocal_Space_Info", "rstb"},
        {"Spacing & Angle Calculator...", nullptr, "actionSpacing_Angle_Calculator", "plcl"},
        {nullptr, nullptr, nullptr, nullptr},
        {"Search for Angle...", nullptr, "actionSearch_for_Angle", "sran"}}},
      {"Quantitative",
       "menuQuantitative",
       {{"Load Experimental Image...", nullptr, "actionLoad_Experimental_Image", "lxim"},
        {"Load Standard Deviation Image...", nullptr, "actionLoad_Standard_Deviation_Image", "lsdi"},
        {nullptr, nullptr, nullptr, nullptr},
        {"Compare Image with Simulation...", nullptr, "actionCompare_Image_with_Simulation", "comp"},
        {"Compare XW Amplitude with Simulation...", nullptr, "actionCompare_XW_Amplitude_with_Simulation", "cxwa"},
        {"Compare XW Phase with Simulation...", nullptr, "actionCompare_XW_Phase_with_Simulation", "cxwp"},
        {nullptr, nullptr, nullptr, nullptr},
        {"Refine Parameters...", nullptr, "actionRefine_Parameters", "rfpr"},
        {"Refine Structure...", nullptr, "actionRefine_Structure", "rfst"},
        {nullptr, nullptr, nullptr, nullptr},
        {"Symmetry Transform Calculator...", nullptr, "actionSymmetry_Transform_Calculator", "sytc"},
        {nullptr, nullptr, nullptr, nullptr},
        {"Make Front Image the Experimental Image", nullptr, "actionMake_Front_Image_the_Experimental_Image",
         "uxpi"}}},
  };
  return menus;
}

const char* const kCodeProperty = "quorinCommandCode";

// The items of a table as actions of the menu, each holding its command code.
void AddMenuItems(QMenu* menu, const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    if (!item.caption) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QObject::tr(item.caption));
    action->setObjectName(QString::fromLatin1(item.name));
    if (item.shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
    action->setProperty(kCodeProperty, item.code ? QVariant(FourCharCodeOf(item.code)) : QVariant());
    if (item.code) {
      if (const char* needs = SimulationCommandRequirement(FourCharCodeOf(item.code)); *needs)
        action->setStatusTip(QString::fromLatin1(needs));
    }
  }
}

}  // namespace

// ---- both windows ----

TSimulationWindowBase::TSimulationWindowBase(TCommander* commander) : TWindow(commander), TCommander() {}

TSimulationWindowBase::~TSimulationWindowBase() { RemoveAllListeners(); }

void TSimulationWindowBase::dockOutputPanel(const QString& title, int width, int top, bool displayWindowForm) {
  QDockWidget* dock = OutputDock(this, title, width, top);
  mPanel = BuildSimulationOutputPanel(dock->widget(), displayWindowForm);
  ConnectSimulationOutputPanel(mPanel, [this] { return mDocument; }, mWidget);
}

bool TSimulationWindowBase::handleCommand(int code) {
  const auto c = static_cast<unsigned int>(code);
  // Close Simulation closes the window whose menu or shortcut asked.
  if (c == C("clos")) {
    close();
    return true;
  }
  if (IsOwnWindowCode(c)) return TWindow::handleCommand(code);
  return mDocument && mDocument->mDisplayWindow && mDocument->mDisplayWindow->handleCommand(code);
}

bool TSimulationWindowBase::GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) {
  const auto code = static_cast<unsigned int>(id);
  // The window's menus are set up each time they open: off while a run goes.
  if (OffWhileWorking(code)) {
    if (enabled) *enabled = false;
    if (marked) *marked = false;
    return true;
  }
  if (IsOwnWindowCode(code)) return TWindow::GetCommandStatus(code, enabled, marked);
  if (mDocument && mDocument->mDisplayWindow) return mDocument->mDisplayWindow->GetCommandStatus(code, enabled, marked);
  return false;
}

// ---- TSimulationWindow ----

TSimulationWindow::TSimulationWindow(TCommander* commander) : TSimulationWindowBase(commander) {
  setObjectName(QStringLiteral("TSimulationWindow"));
  resize(948, 734);
  setMinimumSize(800, 530);
  setWindowTitle(QStringLiteral("MainWindow"));
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("centralwidget"));
  mWidget = new TSimulationDisplayWidget(central);
  mWidget->setGeometry(15, 15, 781, 675);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(15, 15, 15, 15);
  layout->addWidget(mWidget);
  setCentralWidget(central);
  buildMenus();
  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("statusbar"));
  setStatusBar(status);
  dockOutputPanel(tr("Simulation Output"), 134, 62, false);
  // The window keeps the document's objects in its own list; the widget shows them.
  mWidget->SetShownList(nullptr);
}

void TSimulationWindow::buildMenus() {
  auto* bar = new QMenuBar(this);
  bar->setObjectName(QStringLiteral("menubar"));
  for (const MenuTable& table : SimulationMenus()) {
    QMenu* menu = bar->addMenu(tr(table.title));
    menu->setObjectName(QString::fromLatin1(table.name));
    AddMenuItems(menu, table.items);
    if (QString(table.name) == "menuEdit") {
      // The object-order submenu follows "Place Object in New Window".
      QMenu* order = menu->addMenu(tr("Arange Object"));
      order->setObjectName(QStringLiteral("menuArange_Object"));
      AddMenuItems(order, {{"Bring To Front", nullptr, "actionBring_To_Front", "Ob++"},
                           {"Bring Forward", nullptr, "actionBring_Forward", "Obj+"},
                           {nullptr, nullptr, nullptr, nullptr},
                           {"Send To Back", nullptr, "actionSend_To_Back", "Ob--"},
                           {"Send Backward", nullptr, "actionSend_Backward", "Obj-"}});
      connect(order, &QMenu::aboutToShow, this, [this, order] { updateMenu(order); });
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { updateMenu(menu); });
    connect(menu, &QMenu::triggered, this, [this](QAction* action) {
      const QVariant code = action->property(kCodeProperty);
      if (!code.isValid()) return;
      const int c = int(code.toUInt());
      if (!handleCommand(c) && gTheApp) gTheApp->handleCommand(c);
    });
  }
  setMenuBar(bar);
  // Items without a command code ("New SImulation...", "Open Simulation...")
  // have no command in the program: they stay disabled.
  for (QMenu* menu : bar->findChildren<QMenu*>()) updateMenu(menu);
}

void TSimulationWindow::updateMenu(QMenu* menu) {
  for (QAction* action : menu->actions()) {
    if (action->isSeparator() || action->menu()) continue;
    const QVariant code = action->property(kCodeProperty);
    bool enabled = false, checked = false;
    if (code.isValid()) {
      const unsigned int c = code.toUInt();
      if (!GetCommandStatus(c, &enabled, &checked) && gTheApp) {
        enabled = false;
        checked = false;
        if (!gTheApp->GetCommandStatus(c, &enabled, &checked)) enabled = checked = false;
      }
    }
    action->setEnabled(enabled);
    action->setCheckable(checked);
    action->setChecked(checked);
  }
}

void TSimulationWindow::setSimulationObject(TQuorixDataObject* document) {
  mDocument = document;
  if (!document) return;
  AddDocumentListeners(*this, document);
  if (TSpecimen* shown = SpecimenCopy(document)) {
    AddObject(shown);
    shown->SetDrawingArea(mWidget);
  }
  mWidget->SetDocument(document);
  mWidget->SetShownList(GetDisplayList());
  SetWindowTitle(SimulationName(document));
  UpdateWindow();
  mWidget->update();
}

// ---- TSimulationDisplayWindow ----

TSimulationDisplayWindow::TSimulationDisplayWindow(TCommander* commander) : TSimulationWindowBase(commander) {
  setObjectName(QStringLiteral("TSimulationDisplayWindow"));
  resize(800, 600);
  setWindowTitle(QStringLiteral("MainWindow"));
  mWidget = new TSimulationDisplayWidget(this);
  mWidget->setObjectName(QStringLiteral("displayWidget"));
  setCentralWidget(mWidget);
  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("statusbar"));
  setStatusBar(status);
  dockOutputPanel(QString(), 146, 38, true);
  SetupMenuCallBacks();
}

void TSimulationDisplayWindow::setSimulationObject(TQuorixDataObject* document) {
  mDocument = document;
  if (document && mWidget) {
    if (TSpecimen* shown = SpecimenCopy(document)) mWidget->AddObject(shown);
    mWidget->SetDocument(document);
    AddDocumentListeners(*mWidget, document);
  }
  SetWindowTitle(SimulationName(document));
  UpdateWindow();
}

// ---- opening ----

namespace {
Qt::KeyboardModifiers KeyboardModifiersNow() { return QGuiApplication::queryKeyboardModifiers(); }
OpeningModifierSource gOpeningModifiers = &KeyboardModifiersNow;
}  // namespace

OpeningModifierSource SetOpeningModifierSource(OpeningModifierSource source) {
  OpeningModifierSource previous = gOpeningModifiers;
  gOpeningModifiers = source ? source : &KeyboardModifiersNow;
  return previous;
}

Qt::KeyboardModifiers OpeningModifiers() { return gOpeningModifiers(); }

void OpenSimulationWindowsFor(TDisplayWindow& window, Qt::KeyboardModifiers modifiers) {
  TQuorixDataObject* document = window.GetDataObject();
  if (!document || document->mLayered || !document->mSimulation) return;
  if (modifiers.testFlag(Qt::AltModifier)) {
    auto* simulationWindow = new TSimulationWindow;
    simulationWindow->setSimulationObject(document);
    window.AddDocumentWindow(simulationWindow);
    simulationWindow->show();
  }
  if (modifiers.testFlag(Qt::ShiftModifier)) {
    auto* displayWindow = new TSimulationDisplayWindow;
    displayWindow->setSimulationObject(document);
    window.AddDocumentWindow(displayWindow);
    displayWindow->show();
  }
}
