#include "analysis/ui/TParameterRefinementProgressWindow.h"

#include "gui/ButtonGate.h"
#include "analysis/ui/RefinementFormHelpers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "analysis/refinement/TMicroscopeRefinement.h"
#include "analysis/ui/TParameterRefinementDialog.h"
#include "analysis/ui/TStructureRefinementProgressWindow.h"
#include "image/TImage.h"
#include "image/ui/dialogs/TImageWidget.h"

namespace {

// A view under its caption.
QWidget* ViewUnder(QWidget* parent, const QString& caption, QWidget* view) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new QLabel(caption, box));
  view->setMinimumSize(256, 256);
  column->addWidget(view, 1);
  return box;
}

}  // namespace

TParameterRefinementProgressWindow::TParameterRefinementProgressWindow(
    std::shared_ptr<TMicroscopeRefinement> record, QWidget*)
    : TWindow(nullptr), refinement(std::move(record)) {
  setObjectName(QStringLiteral("TParameterRefinementProgressWindow"));
  QMainWindow::setWindowTitle(QStringLiteral("Parameter Refinement Progress Window"));
  auto* central = new QWidget(this);
  auto* top = new QVBoxLayout(central);
  auto* views = new QHBoxLayout;
  experimentalView = Named(new TImageWidget(central), "experimentalImage");
  calculatedView = Named(new TImageWidget(central), "calculatedImage");
  views->addWidget(ViewUnder(central, QStringLiteral("Experimental Image"), experimentalView));
  views->addWidget(ViewUnder(central, QStringLiteral("Current Computed Image"), calculatedView));

  auto* values = Named(new QGroupBox(QStringLiteral("Current Parameter Values"), central), "groupBox");
  auto* grid = new QGridLayout(values);
  int line = 0;
  auto row = [&](QCheckBox*& box, const char* boxName, const QString& caption, QLabel*& label, const char* name) {
    box = Named(new QCheckBox(caption, values), boxName);
    box->setEnabled(false);
    label = Named(new QLabel(QStringLiteral("TextLabel"), values), name);
    label->setMinimumWidth(110);
    grid->addWidget(box, line, 0);
    grid->addWidget(label, line++, 1, 1, 2);
  };
  auto pair = [&](const QString& caption, QLabel*& label, const char* name, const QString& text) {
    grid->addWidget(new QLabel(caption, values), line, 1);
    label = Named(new QLabel(text, values), name);
    grid->addWidget(label, line++, 2);
  };
  row(CBThickness, "CBThickness", QStringLiteral("Thickness [\u00C5]"), thickness, "thickness");
  row(CBDefocus, "CBDefocus", QStringLiteral("Defocus [\u00C5]"), defocus, "defocus");
  row(CBCrystalTilt, "CBCrystalTilt", QStringLiteral("Crystal Tilt [mrad]"), crystalTilt, "crystalTilt");
  grid->addWidget(new QLabel(QStringLiteral("Center of Laue Circle:"), values), line++, 0);
  pair(QStringLiteral("h\u2019,k\u2019:"), laueCircleHK, "laueCircleHK", QStringLiteral("TextLabel"));
  pair(QStringLiteral("h,k,l:"), laueCircleHKL, "laueCircleHKL", QStringLiteral("TextLabel"));
  row(CBcs, "CBcs", QStringLiteral("Cs [mm]"), cs, "cs");
  row(CBdivergence, "CBdivergence", QStringLiteral("Conv. angle [mrad]"), divergence, "divergence");
  row(CBdelta, "CBdelta", QStringLiteral("Spread of Defocus [\u00C5]"), spreadOfFocus, "spreadOfFocus");
  CBastigmatism = Named(new QCheckBox(QStringLiteral("2 Fold Astigmatism"), values), "CBastigmatism");
  grid->addWidget(CBastigmatism, line++, 0);
  pair(QStringLiteral("Magnitude [\u00C5]:"), twoFoldMagnitude, "twoFoldMagnitude", QStringLiteral("Static text"));
  pair(QStringLiteral("Angle with Horiz.:"), twoFoldAngle, "twoFoldAngle", QStringLiteral("Static text"));
  CBthreeFoldAstigmatism = Named(new QCheckBox(QStringLiteral("3 Fold Astigmatism"), values), "CBthreeFoldAstigmatism");
  grid->addWidget(CBthreeFoldAstigmatism, line++, 0);
  pair(QStringLiteral("Magnitude [\u00C5]:"), threeFoldMagnitude, "threeFoldMagnitude", QStringLiteral("Static text"));
  pair(QStringLiteral("Angle with Horiz.:"), threeFoldAngle, "threeFoldAngle", QStringLiteral("Static text"));
  CBastigmatism->setEnabled(false);
  CBthreeFoldAstigmatism->setEnabled(false);
  views->addWidget(values);
  top->addLayout(views, 1);

  auto* lower = new QHBoxLayout;
  chiSquareDisplay = Named(new TLiveGraphWidget(central), "chiSquareDisplay");
  chiSquareDisplay->setMinimumSize(420, 180);
  chiSquareDisplay->mZoomEnabled = true;
  chiSquareDisplay->setMouseTracking(true);
  lower->addWidget(chiSquareDisplay, 1);
  auto* texts = new QGridLayout;
  auto text = [&](int r, const QString& caption, QLabel*& label, const char* name, const QString& initial) {
    texts->addWidget(new QLabel(caption, central), r, 0);
    label = Named(new QLabel(initial, central), name);
    label->setMinimumWidth(160);
    texts->addWidget(label, r, 1);
  };
  text(0, QStringLiteral("Temperature:"), temperature, "temperature", QStringLiteral(" - "));
  text(1, QStringLiteral("Configuration \u201CEnergy\u201D:"), energy, "energy", QStringLiteral(" - "));
  text(2, QStringLiteral("Log File:"), logFileName, "logFileName", QStringLiteral("NONE"));
  text(3, QStringLiteral("Movie File:"), movieFileName, "movieFileName", QStringLiteral("NONE"));
  text(4, QStringLiteral("Status of calculation:"), status, "status", QStringLiteral("Running...."));
  lower->addLayout(texts);
  top->addLayout(lower);

  auto* buttons = new QHBoxLayout;
  stopCalculation = Named(new QPushButton(QStringLiteral("Stop Calculation"), central), "stopCalculation");
  saveParameters = Named(new QPushButton(QStringLiteral("Save Parameters and Dismiss..."), central), "saveParameters");
  dismiss = Named(new QPushButton(QStringLiteral("Dismiss"), central), "dismiss");
  for (QPushButton* b : {stopCalculation, saveParameters, dismiss}) {
    buttons->addWidget(b);
    b->setEnabled(false);
  }
  top->addLayout(buttons);
  setCentralWidget(central);
  resize(1000, 660);

  calculatedView->mFrameImage = true;
  experimentalView->mFrameImage = true;
  ConnectClick(saveParameters, this, &TParameterRefinementProgressWindow::saveRefinementParameters);
  connect(dismiss, &QPushButton::clicked, this, &TParameterRefinementProgressWindow::done);
  connect(stopCalculation, &QPushButton::clicked, this, &TParameterRefinementProgressWindow::stop);
  status->setText(QStringLiteral("Idle"));
  initialize();
  SetupMenuCallBacks();
}

TParameterRefinementProgressWindow::~TParameterRefinementProgressWindow() {
  // The views let go of the images before they die.
  calculatedView->SetImage(nullptr, false);
  experimentalView->SetImage(nullptr, false);
}

void TParameterRefinementProgressWindow::initialize() {
  if (!refinement) return;
  for (int i = 0; i < refinement->numParameters; ++i) {
    QCheckBox* box = nullptr;
    switch (refinement->parameters[i].code) {
      case THIC: box = CBThickness; break;
      case DEFO: box = CBDefocus; break;
      case CTLT: box = CBCrystalTilt; break;
      case CS: box = CBcs; break;
      case DIV: box = CBdivergence; break;
      case DEL: box = CBdelta; break;
      case ASTI: box = CBastigmatism; break;
      case AST3: box = CBthreeFoldAstigmatism; break;
      default: break;
    }
    if (box) box->setChecked(true);
  }
}

void TParameterRefinementProgressWindow::closeEvent(QCloseEvent* event) {
  // The run works on the refinement the window holds until it returns.
  if (running) {
    event->ignore();
    return;
  }
  TWindow::closeEvent(event);
}

// ---- posting ----------------------------------------------------------------------------------

void TParameterRefinementProgressWindow::setLabel(QLabel* label, const QString& text) {
  if (label) label->setText(text);
}

void TParameterRefinementProgressWindow::setWindowTitle(const QString& title) { SetWindowTitle(title); }

void TParameterRefinementProgressWindow::setRunning() {
  running = true;
  stopCalculation->setEnabled(true);
  status->setText(QStringLiteral("Running..."));
}

void TParameterRefinementProgressWindow::setStatus(const QString& text) { setLabel(status, text); }
void TParameterRefinementProgressWindow::postTemperature(const QString& text) { temperature->setText(text); }
void TParameterRefinementProgressWindow::setEnergy(const QString& text) { setLabel(energy, text); }
void TParameterRefinementProgressWindow::setEnergy(float value) { setLabel(energy, QString::number(value, 'g', 6)); }
void TParameterRefinementProgressWindow::setThickness(const QString& text) { setLabel(thickness, text); }
void TParameterRefinementProgressWindow::setFocus(const QString& text) { setLabel(defocus, text); }
void TParameterRefinementProgressWindow::setCs(const QString& text) { setLabel(cs, text); }
void TParameterRefinementProgressWindow::setDivergence(const QString& text) { setLabel(divergence, text); }
void TParameterRefinementProgressWindow::setSpreadOfFocus(const QString& text) { setLabel(spreadOfFocus, text); }
void TParameterRefinementProgressWindow::setCrystalTilt(const QString& text) { setLabel(crystalTilt, text); }
void TParameterRefinementProgressWindow::setLaueHK(const QString& text) { setLabel(laueCircleHK, text); }
void TParameterRefinementProgressWindow::setLaueHKL(const QString& text) { setLabel(laueCircleHKL, text); }
void TParameterRefinementProgressWindow::setTwoFoldAstigmatismMagnitude(const QString& text) {
  setLabel(twoFoldMagnitude, text);
}
void TParameterRefinementProgressWindow::setTwoFoldAstigmatismAngle(const QString& text) {
  setLabel(twoFoldAngle, text);
}
void TParameterRefinementProgressWindow::setThreeFoldAstigmatismMagnitude(const QString& text) {
  setLabel(threeFoldMagnitude, text);
}
void TParameterRefinementProgressWindow::setThreeFoldAstigmatismAngle(const QString& text) {
  setLabel(threeFoldAngle, text);
}

void TParameterRefinementProgressWindow::postChiSquare(int n, double value) {
  chiSquareDisplay->addGraphPoint(QPointF(n, value));
  chiSquareDisplay->CountPoint();
  chiSquareDisplay->update();
}

void TParameterRefinementProgressWindow::setExperimentalImage(std::shared_ptr<TImage> image) {
  experimentalImage = std::move(image);
  if (experimentalImage) experimentalImage->SetName("Experimental Image");
  experimentalView->SetImage(experimentalImage.get(), false);
}

void TParameterRefinementProgressWindow::setCalculatedImage(std::shared_ptr<TImage> image) {
  calculatedImage = std::move(image);
  if (calculatedImage) calculatedImage->SetName("Calculated Image");
  calculatedView->SetImage(calculatedImage.get(), false);
}

void TParameterRefinementProgressWindow::updateCalculatedImage() { calculatedView->update(); }

void TParameterRefinementProgressWindow::setLogFileName(const QString& path) {
  logFilePath = path;
  logFileName->setText(QFileInfo(path).fileName());
}

void TParameterRefinementProgressWindow::setMovieFileName(const QString& path) {
  movieFilePath = path;
  movieFileName->setText(QFileInfo(path).fileName());
}

void TParameterRefinementProgressWindow::setStopped() {
  status->setText(QStringLiteral("Finished"));
  stopCalculation->setEnabled(false);
}

void TParameterRefinementProgressWindow::runEnded() {
  running = false;
  stopCalculation->setEnabled(false);
  saveParameters->setEnabled(true);
  dismiss->setEnabled(true);
}

QImage TParameterRefinementProgressWindow::grabFrame() { return grab().toImage(); }

// ---- buttons ----------------------------------------------------------------------------------

void TParameterRefinementProgressWindow::stop() {
  if (refinement) refinement->mStopRequested = true;
  status->setText(QStringLiteral("Canceled"));
  stopCalculation->setEnabled(false);
}

void TParameterRefinementProgressWindow::saveRefinementParameters() {
  if (running || !refinement) return;
  if (refinement->SaveRefinedParameters()) close();
}

void TParameterRefinementProgressWindow::done() { close(); }

// ---- installation -----------------------------------------------------------------------------

void InstallParameterRefinementWindows() {
  SetParameterRefinementSettingsDialog(
      [](TMicroscopeRefinement& refinement) { return RunParameterRefinementSettings(refinement); });
  SetParameterRefinementProgressMaker([](std::shared_ptr<TMicroscopeRefinement> refinement) {
    auto* window = new TParameterRefinementProgressWindow(std::move(refinement), nullptr);
    ShowRefinementProgressWindow(window);
    return static_cast<ParameterRefinementProgress*>(window);
  });
}
