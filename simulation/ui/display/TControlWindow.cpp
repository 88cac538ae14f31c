// The output control window: its form, placement, the four sources with
// their prompts, Fourier Transform, Cancel and "->FIle". Display is in
// ControlWindowDisplay.cpp.
#include "gui/ButtonGate.h"
#include "simulation/ui/display/TControlWindow.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include <algorithm>
#include <cstdio>

#include "gui/PromptDialogs.h"
#include "gui/QuorinGlobals.h"
#include "gui/TWindowApplication.h"
#include "core/numeric/Messages.h"
#include "core/progress/RunningCalculations.h"
#include "core/progress/WorkGate.h"
#include "image/TDisplaySettings.h"
#include "image/formats/ImageWriters.h"
#include "simulation/ui/display/ControlWindowDisplayArea.h"
#include "simulation/ui/display/ControlWindowOutputs.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/ui/output/SimulationOutputExport.h"
#include "simulation/ui/output/TComplexOutputDialog.h"

namespace {

const char* const kButtonNames[] = {"potential", "exitWave", "diffractionPattern", "image",
                                    "fourierTransform", "display", "file", "cancel"};

ControlWindowPrompts& prompts() {
  static ControlWindowPrompts p;
  return p;
}

// Writes the selection through the simulation's output export; the
// format and the filter chosen in its save dialog are kept for the next.
void ExportSelection(TControlWindow& window, TSimulation& simulation) {
  int cellsX = 1, cellsY = 1;
  window.getNumberOfUnitCells(cellsX, cellsY);
  SimulationOutputSelection selection;
  selection.displayType = window.mDisplayType;
  selection.index = window.mIndex;
  selection.fourier = window.mFourier == 1;
  selection.outputs = ControlWindowOutputGrid(simulation, window.mDisplayType, window.mIndex, window.mSelectAll,
                                              selection.fourier)
                          .indices;
  selection.unitCellsX = cellsX;
  selection.unitCellsY = cellsY;
  SimulationExportFormat format{window.mFileFormat, window.mFilterIndex};
  ExportSimulationOutputs(simulation, selection, format, &window);
  window.mFileFormat = format.fileFormat;
  window.mFilterIndex = format.filterIndex;
}

ControlWindowFileExport& fileExport() {
  static ControlWindowFileExport e = &ExportSelection;
  return e;
}

template <class B>
B* Button(QWidget* parent, int role, const QString& caption, TControlWindow* window) {
  auto* button = new B(caption, parent);
  button->setObjectName(QString::fromLatin1(kButtonNames[role]));
  button->setCheckable(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->mWindow = window;
  button->mRole = role;
  return button;
}

QFrame* PlacedLine(QWidget* parent, const char* name, QRect geometry) {
  auto* line = new QFrame(parent);
  line->setObjectName(QString::fromLatin1(name));
  line->setGeometry(geometry);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

void SetPointSize(QWidget* widget, int points) {
  QFont font = widget->font();
  font.setPointSize(points);
  widget->setFont(font);
}

bool AskObjectToDisplay(const char* first, const char* second, int& index, bool& all) {
  if (prompts().objectToDisplay) return prompts().objectToDisplay(first, second, index, all);
  return GetObjectToDisplay(first, second, index, all);
}

int AskInteger(const char* message, int value) {
  if (prompts().integer) return prompts().integer(message, value);
  return PromptInteger(message, value);
}

void SourcePress(TControlWindow* window, int role, QAbstractButton* button, QMouseEvent* event) {
  button->setChecked(!button->isChecked());
  if (!window) return;
  const bool alternate = event->modifiers().testFlag(Qt::AltModifier);
  switch (role) {
  case TControlWindow::kPotential: window->selectPotential(alternate); break;
  case TControlWindow::kExitWave: window->selectExitWave(alternate); break;
  case TControlWindow::kDiffractionPattern: window->selectDiffractionPattern(alternate); break;
  case TControlWindow::kImage: window->selectImage(alternate); break;
  default: break;
  }
}

}  // namespace

ControlWindowPrompts SetControlWindowPrompts(ControlWindowPrompts p) {
  ControlWindowPrompts previous = std::move(prompts());
  prompts() = std::move(p);
  return previous;
}

ControlWindowFileExport SetControlWindowFileExport(ControlWindowFileExport exporter) {
  ControlWindowFileExport previous = std::move(fileExport());
  fileExport() = std::move(exporter);
  return previous;
}

void TSourcePushButton::mousePressEvent(QMouseEvent* event) { SourcePress(mWindow, mRole, this, event); }

void TSourceButton::mousePressEvent(QMouseEvent* event) { SourcePress(mWindow, mRole, this, event); }

// ---- the form ----

TControlWindow::TControlWindow(QWidget* parent) : QWidget(parent) {
  buildForm();
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
  // The palette is seldom the active window; its tool tips show all the same.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  placeUnderPalette();
  ConnectClick(mButtons[kFourier], this, &TControlWindow::selectFourierTransform);
  ConnectClick(mButtons[kDisplay], this, &TControlWindow::selectDisplay);
  ConnectClick(mButtons[kFile], this, &TControlWindow::selectFile);
  ConnectClick(mButtons[kCancel], this, &TControlWindow::selectCancel);
}

TControlWindow::~TControlWindow() {
  if (gControlWindow == this) gControlWindow = nullptr;
}

void TControlWindow::buildForm() {
  setObjectName(QStringLiteral("TControlWindow"));
  setWindowTitle(tr("Display"));
  resize(152, 208);
  setMinimumSize(152, 208);
  setMaximumSize(200, 208);

  auto* sources = new QWidget(this);
  sources->setObjectName(QStringLiteral("layoutWidget"));
  sources->setGeometry(0, 0, 152, 70);
  auto* grid = new QGridLayout(sources);
  grid->setObjectName(QStringLiteral("gridLayout"));
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(1);
  const QString captions[] = {tr("Potential"), tr("Exit Wave"), tr("Diffr. Patt"), tr("Image")};
  const QString kindNames[] = {tr("projected potentials"), tr("exit waves"), tr("diffraction patterns"),
                               tr("images")};
  for (int role = kPotential; role <= kImage; ++role) {
    auto* button = Button<TSourcePushButton>(sources, role, captions[role], this);
    button->setMinimumSize(75, 34);
    // A kind button only chooses what Display shows or ->FIle writes.
    button->setToolTip(tr("Selects the %1 of the front simulation; Display shows them, ->FIle writes them")
                           .arg(kindNames[role]));
    grid->addWidget(button, role / 2, role % 2);
    mButtons[role] = button;
  }
  PlacedLine(this, "line_2", {0, 70, 152, 4});
  mButtons[kFourier] = Button<TOperandPushButton>(this, kFourier, tr("Fourier Transform"), this);
  mButtons[kFourier]->setGeometry(0, 74, 152, 30);

  auto* cells = new QWidget(this);
  cells->setObjectName(QStringLiteral("layoutWidget_2"));
  cells->setGeometry(0, 104, 152, 28);
  auto* row = new QHBoxLayout(cells);
  row->setObjectName(QStringLiteral("horizontalLayout"));
  row->setContentsMargins(2, 0, 2, 0);
  auto* label = new QLabel(tr("# Unit Cells   "), cells);
  label->setObjectName(QStringLiteral("label"));
  SetPointSize(label, 11);
  numX = new QLineEdit(QStringLiteral("1"), cells);
  numX->setObjectName(QStringLiteral("numX"));
  numY = new QLineEdit(QStringLiteral("1"), cells);
  numY->setObjectName(QStringLiteral("numY"));
  for (QLineEdit* field : {numX, numY}) {
    SetPointSize(field, 12);
    field->setMinimumWidth(20);
    field->setMaximumWidth(30);
  }
  // The caption keeps its words whole in the narrow panel (its trailing
  // spaces may go); the two fields take the rest.
  row->setSpacing(3);
  label->setFixedWidth(label->fontMetrics().horizontalAdvance(label->text().trimmed()) + 2);
  row->addWidget(label);
  row->addWidget(numX);
  row->addWidget(numY);
  setTabOrder(numX, numY);

  PlacedLine(this, "line", {0, 132, 152, 4});
  mButtons[kDisplay] = Button<TOperandPushButton>(this, kDisplay, tr("Display"), this);
  mButtons[kDisplay]->setMinimumSize(152, 33);
  mButtons[kDisplay]->setToolTip(tr("Shows the selected outputs"));
  mButtons[kDisplay]->setGeometry(0, 136, 152, 33);
  mButtons[kFile] = Button<TOperandPushButton>(this, kFile, tr("->FIle"), this);
  mButtons[kFile]->setMinimumSize(75, 33);
  mButtons[kFile]->setGeometry(0, 171, 76, 33);
  mButtons[kCancel] = Button<TOperandPushButton>(this, kCancel, tr("Cancel"), this);
  mButtons[kCancel]->setMinimumSize(75, 33);
  mButtons[kCancel]->setGeometry(76, 171, 76, 33);
  explainOperations();
}

// Display and "->FIle" each end the choice of output, as Cancel does; the
// buttons say so, since pressed without a choice they do nothing.
void TControlWindow::explainOperations() {
  const QString choose = tr("Choose Potential, Exit Wave, Diffr. Patt or Image first; "
                            "each Display, ->FIle or Cancel ends that choice.");
  const QString tips[] = {tr("Takes the Fourier transform of the chosen output. ") + choose,
                          tr("Shows the chosen output. ") + choose, tr("Writes the chosen output to files. ") + choose,
                          tr("Ends the choice of output.")};
  for (int role = kFourier; role <= kCancel; ++role) {
    mButtons[role]->setToolTip(tips[role - kFourier]);
    mButtons[role]->setStatusTip(tips[role - kFourier]);
  }
}

// Directly under the tool palette, with its left and right edges; the
// palette's frame less its client area is the title bar's height.
void TControlWindow::placeUnderPalette() {
  if (!gToolWindow) return;
  const QRect frame = gToolWindow->frameGeometry();
  const int titleBar = frame.height() - gToolWindow->height();
  if (titleBar > 0) gTitleBarHeight = titleBar;
  // Before the window manager has framed the palette its frame is unknown:
  // the usual title bar is kept free, or this window's own title bar would
  // cover the palette's last row.
  setGeometry(gToolWindow->x(), frame.bottom() + 1 + (titleBar > 0 ? titleBar : gTitleBarHeight),
              gToolWindow->width(), 176);
}

void TControlWindow::closeEvent(QCloseEvent* event) {
  if (gIsQuitting)
    event->accept();
  else
    event->ignore();
}

// ---- fields and questions ----

void TControlWindow::getNumberOfUnitCells(int& x, int& y) {
  x = UnitCellsFromText(numX->text());
  y = UnitCellsFromText(numY->text());
  mUnitCellsX = int16_t(x);
  mUnitCellsY = int16_t(y);
}

short TControlWindow::GetComplexTypeInput(short type) {
  if (prompts().complexType) return prompts().complexType(type);
  auto* dialog = new TComplexOutputDialog(type, this);
  dialog->setWindowTitle(QStringLiteral("Complex Exit-Wave Output Options"));
  dialog->move(dialog->pos() + QPoint(200, 0));
  dialog->exec();
  const short answer = dialog->complexType;
  delete dialog;
  return answer;
}

void TControlWindow::DeselectCurrentDisplayObject() {
  for (int role = kPotential; role <= kImage; ++role) mButtons[role]->setChecked(false);
  mSource = -1;
  mDisplayType = 0;
}

void TControlWindow::uncheckAll() {
  for (QPushButton* button : mButtons) button->setChecked(false);
  mSource = -1;
  mDisplayType = 0;
}

// ---- sources ----

void TControlWindow::selectPotential(bool alternate) { selectSource(kPotential, alternate); }
void TControlWindow::selectExitWave(bool alternate) { selectSource(kExitWave, alternate); }
void TControlWindow::selectDiffractionPattern(bool alternate) { selectSource(kDiffractionPattern, alternate); }
void TControlWindow::selectImage(bool alternate) { selectSource(kImage, alternate); }

namespace {

// The panel shows what the simulation's run makes: while that run goes a
// press waits for its end, in the log (a box would hold the run).
bool RefusedDuringTheRun(QPushButton* button, bool pressedOn) {
  const TSimulation* simulation = gCurrentSimulation;
  if (!simulation || !RefusedAtTheGate(button->text(), kChangesWhatARunUses, CalculationRunning(simulation->fDataObject)))
    return false;
  button->setChecked(!pressedOn);
  return true;
}

}  // namespace

void TControlWindow::selectSource(int role, bool alternate) {
  QPushButton* button = mButtons[role];
  const bool pressedOn = button->isChecked();
  if (RefusedDuringTheRun(button, pressedOn)) return;
  // A refused press leaves the button as it was.
  auto refuse = [button, pressedOn](const char* message) {
    button->setChecked(!pressedOn);
    PutMessage(message);
  };
  TSimulation* simulation = gCurrentSimulation;
  if (!simulation) return refuse("There is no Simulation Object Selected");
  mAlternate = alternate;
  if (!alternate) {
    if (role == kPotential && !(simulation->fStatus & kStatusPotentials))
      return refuse("The Potential needs to be Calculated");
    if ((role == kExitWave || role == kDiffractionPattern) && !(simulation->fStatus & kStatusExitWaves))
      return refuse("The Exit Wave needs to be Calculated");
    if (role == kImage && !(simulation->fStatus & kStatusImages)) return refuse("The Image needs to be Calculated");
  }
  if (!pressedOn) {
    mDisplayType = 0;
    button->setChecked(false);
    mSource = -1;
    mAlternate = false;
    return;
  }
  if (mDisplayType != 0 && mSource >= 0 && mSource != role) mButtons[mSource]->setChecked(false);
  mSource = int16_t(role);
  button->setChecked(true);

  switch (role) {
  case kPotential: mDisplayType = kPotentialDisplayType; break;
  case kExitWave:
    mDisplayType = kExitWaveComplex;
    if (alternate) {
      const short answer = GetComplexTypeInput(mComplexType);
      const int32_t types[] = {kExitWaveComplex, kExitWaveIntensity, kExitWaveAmplitude, kExitWavePhase};
      const int32_t printOptions[] = {3, 1, 0, 2};
      if (answer >= 0 && answer < 4) {
        mComplexType = answer;
        mDisplayType = types[answer];
        mPrintOption = printOptions[answer];
      }
    } else {
      mPrintOption = 3;
    }
    gPrintFileOptionRec.complexPart = mPrintOption;
    break;
  case kDiffractionPattern: mDisplayType = kExitWaveComplex; break;
  case kImage: mDisplayType = alternate ? kImagePlaneWaveComplex : kImageDisplay; break;
  default: break;
  }
  const int count = ControlWindowOutputCount(*simulation, mDisplayType);
  if (!chooseIndex(role, count)) {
    DeselectCurrentDisplayObject();
    mAlternate = false;
    return;
  }
  mFourier = role == kDiffractionPattern ? 1 : 0;
  mButtons[kFourier]->setChecked(mFourier == 1);
  mAlternate = false;
}

// The prompt for the output of a source with `count` outputs; false when
// the user cancelled it.
bool TControlWindow::chooseIndex(int role, int count) {
  mSelectAll = false;
  const TDisplaySettings* settings = gCurrentSimulation ? gCurrentSimulation->fDisplaySettings : nullptr;
  const bool montage = settings && settings->montageOn && role != kDiffractionPattern;
  if (count < 2 || montage) {
    mIndex = 0;
    return true;
  }
  int16_t& last = role == kPotential ? mLastPotential : role == kImage ? mLastImage : mLastExitWave;
  const int16_t lastBefore = last;
  int proposed = mIndex + 1;
  if (mAutoAdvance) {
    last = int16_t(std::min(last + 1, count - 1));
    proposed = last + 1;
  }
  const char* const questions[] = {"Display which potential (total of %d) ", "Display which exit wavefunction (total of %d) ",
                                   "Display which diffraction pattern (total of %d) ",
                                   "Display which image (total of %d) "};
  char question[128];
  std::snprintf(question, sizeof question, questions[role], count);
  int answer = proposed;
  if (role == kDiffractionPattern) {
    answer = AskInteger(question, proposed);
  } else {
    bool all = false;
    if (!AskObjectToDisplay(question, " Check 'Select All' to display as 3D Image Volume", answer, all)) {
      last = lastBefore;
      return false;
    }
    mSelectAll = all;
  }
  // Answers outside 1 ... n take the nearest output.
  mIndex = int16_t(std::clamp(answer, 1, count) - 1);
  last = mIndex;
  return true;
}

// ---- operations ----

void TControlWindow::selectFourierTransform(bool) {
  if (mSource < 0 || mDisplayType == 0) {
    mButtons[kFourier]->setChecked(false);
    return;
  }
  if (!gCurrentSimulation) {
    mButtons[kFourier]->setChecked(mFourier == 1);
    PutMessage("There is no Simulation Object Selected");
    return;
  }
  mSelectAll = false;
  if (mDisplayType == kExitWaveComplex)
    mFourier = mFourier ? 0 : 1;
  else
    mFourier = 1;
  mButtons[kFourier]->setChecked(mFourier == 1);
}

void TControlWindow::selectCancel(bool) { uncheckAll(); }

namespace {

// The window that shows the simulation's outputs: its document's, else the
// front one.
TDisplayWindow* OutputWindow(TSimulation& simulation) {
  if (simulation.fDataObject && simulation.fDataObject->mDisplayWindow) return simulation.fDataObject->mDisplayWindow;
  return FrontDisplayWindow();
}

}  // namespace

void TControlWindow::selectDisplay(bool) { selectDisplayIn(nullptr); }

void TControlWindow::selectDisplayIn(ControlWindowDisplayArea* area) {
  if (mSource < 0 || mDisplayType == 0) {
    mButtons[kDisplay]->setChecked(false);
    return;
  }
  if (RefusedDuringTheRun(mButtons[kDisplay], true)) return;
  TSimulation* simulation = gCurrentSimulation;
  TDisplayWindow* window = simulation && !area ? OutputWindow(*simulation) : nullptr;
  if (!simulation || (!area && !window)) {
    mButtons[kDisplay]->setChecked(false);
    PutMessage("There is no Simulation Object Selected");
    return;
  }
  if (area) {
    displaySelection(*simulation, *area);
  } else {
    DisplayWindowArea shown(*window);
    displaySelection(*simulation, shown);
  }
  uncheckAll();
}

void TControlWindow::selectFile(bool) {
  if (mSource < 0 || mDisplayType == 0) {
    mButtons[kFile]->setChecked(false);
    return;
  }
  if (RefusedDuringTheRun(mButtons[kFile], true)) return;
  TSimulation* simulation = gCurrentSimulation;
  if (!simulation) {
    mButtons[kFile]->setChecked(false);
    PutMessage("There is no Simulation Object Selected");
    return;
  }
  if (fileExport()) fileExport()(*this, *simulation);
  uncheckAll();
}

// ---- installation ----

namespace {

QWidget* MakeControlWindow() {
  auto* window = new TControlWindow();
  gControlWindow = window;
  return window;
}

}  // namespace

void InstallControlWindow() { SetControlWindowMaker(&MakeControlWindow); }
