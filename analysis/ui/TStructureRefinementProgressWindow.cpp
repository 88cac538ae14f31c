#include "analysis/ui/TStructureRefinementProgressWindow.h"

#include "gui/ButtonGate.h"
#include "analysis/ui/RefinementFormHelpers.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "analysis/refinement/RefinementResults.h"
#include "analysis/refinement/RefinementSettingsFile.h"
#include "analysis/ui/TSimulatedAnnealingDialog.h"
#include "core/drawing/Colors.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/SaveFileChooser.h"
#include "crystal/TCrystal.h"
#include "image/TImage.h"
#include "image/ui/dialogs/TImageWidget.h"
#include "gui/QuestionBoxes.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/specimen/CCrystal.h"
#include "simulation/ui/specimen/CCrystalWidget.h"

extern TImage* gExperimentalImage;

// ---- the live graph ----------------------------------------------------------------------------

TLiveGraphWidget::TLiveGraphWidget(QWidget* parent) : TChiSquareGraphWidget(parent) {
  SetMessage(QStringLiteral("Starting..."));
  mZoomEnabled = true;
  SetDrawFrame(true);
}

void TLiveGraphWidget::paintEvent(QPaintEvent* event) {
  if (PointCount() > 1) {
    TGraphWidget::paintEvent(event);
    return;
  }
  QPainter painter(this);
  QRect area(0, 0, width(), height());
  painter.fillRect(area, Qt::white);
  if (mDrawFrame) {
    const int line = 1;
    area.setRight(area.right() - (line + 1));
    area.setBottom(area.bottom() - line);
    painter.setPen(QPen(Qt::black, line));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area);
  }
  if (!Message().isEmpty()) {
    painter.setPen(Qt::black);
    painter.drawText(QPoint(width() / 2 - 60, height() / 2 + 10), Message());
  }
}

// ---- the window --------------------------------------------------------------------------------

namespace {

QLabel* ValueLabel(QGridLayout* grid, int row, QWidget* parent, const QString& caption, const char* name,
                   const QString& text) {
  grid->addWidget(new QLabel(caption, parent), row, 0);
  auto* value = Named(new QLabel(text, parent), name);
  value->setMinimumWidth(140);
  grid->addWidget(value, row, 1);
  return value;
}

QWidget* Captioned(QWidget* parent, const QString& caption, QWidget* view) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new QLabel(caption, box));
  view->setMinimumSize(280, 280);
  column->addWidget(view, 1);
  return box;
}

QString Shortest(double value) { return QString::number(value, 'g', 6); }

}  // namespace

TStructureRefinementProgressWindow::TStructureRefinementProgressWindow(std::shared_ptr<TStructureRefinement> record,
                                                                       QWidget*)
    : TWindow(nullptr), refinement(std::move(record)) {
  setObjectName(QStringLiteral("TStructureRefinementProgressWindow"));
  QMainWindow::setWindowTitle(QStringLiteral("Structure Refinement Progress Window"));
  auto* central = new QWidget(this);
  auto* top = new QVBoxLayout(central);
  auto* views = new QHBoxLayout;
  crystalView = Named(new CCrystalWidget(central), "crystal");
  calculatedView = Named(new TImageWidget(central), "calculatedImage");
  experimentalView = Named(new TImageWidget(central), "experimentalImage");
  views->addWidget(Captioned(central, QStringLiteral("Current Model"), crystalView));
  views->addWidget(Captioned(central, QStringLiteral("Current Computed Image"), calculatedView));
  views->addWidget(Captioned(central, QStringLiteral("Experimental Image"), experimentalView));
  top->addLayout(views, 1);

  auto* lower = new QHBoxLayout;
  chiSquareDisplay = Named(new TLiveGraphWidget(central), "chiSquareDisplay");
  chiSquareDisplay->setMinimumSize(420, 200);
  lower->addWidget(chiSquareDisplay, 1);
  auto* texts = new QGridLayout;
  temperature = ValueLabel(texts, 0, central, QStringLiteral("Temperature:"), "temperature", QStringLiteral("Static Text"));
  energy = ValueLabel(texts, 1, central, QStringLiteral("Configuration \u201CEnergy\u201D:"), "energy",
                      QStringLiteral("Static Text"));
  imageEnergy = ValueLabel(texts, 2, central, QStringLiteral("Image \"Difference\":"), "imageEnergy", QString());
  cycleNumber = ValueLabel(texts, 3, central, QStringLiteral("Loop over atoms #"), "cycleNumber", QString());
  bondPotential = ValueLabel(texts, 4, central, QStringLiteral("Bond Potential\":"), "bondPotential", QStringLiteral("N/A"));
  bondValenceSum = ValueLabel(texts, 5, central, QStringLiteral("Bond Valence Sum"), "bondValenceSum", QStringLiteral("N/A"));
  logFileName = ValueLabel(texts, 6, central, QStringLiteral("Log File:"), "logFileName", QStringLiteral("NONE"));
  movieFileName = ValueLabel(texts, 7, central, QStringLiteral("Movie File:"), "movieFileName", QStringLiteral("NONE"));
  status = Named(new QLabel(QStringLiteral("Running......"), central), "status");
  texts->addWidget(status, 8, 0, 1, 2);
  lower->addLayout(texts);
  auto* toggles = new QVBoxLayout;
  showModulusButton = Named(new QRadioButton(QStringLiteral("Show Modulus"), central), "showModulus");
  showPhaseButton = Named(new QRadioButton(QStringLiteral("Show Phase"), central), "showPhase");
  showRealButton = Named(new QRadioButton(QStringLiteral("Show Real"), central), "showReal");
  showImaginaryButton = Named(new QRadioButton(QStringLiteral("Show Imaginary"), central), "showImaginary");
  for (QRadioButton* b : {showModulusButton, showPhaseButton, showRealButton, showImaginaryButton}) toggles->addWidget(b);
  toggles->addStretch();
  lower->addLayout(toggles);
  top->addLayout(lower);

  auto* buttons = new QHBoxLayout;
  stopCalculation = Named(new QPushButton(QStringLiteral("Stop Calculation"), central), "stopCalculation");
  minimizeBondEnergy = Named(new QPushButton(QStringLiteral("Minimize Bond Energy"), central), "minimizeBondEnergy");
  saveSettingsButton = Named(new QPushButton(QStringLiteral("Save Settings to File..."), central), "saveSettings");
  saveModel = Named(new QPushButton(QStringLiteral("Save Structure"), central), "saveModel");
  dismiss = Named(new QPushButton(QStringLiteral("Dismiss"), central), "dismiss");
  for (QPushButton* b : {stopCalculation, minimizeBondEnergy, saveSettingsButton, saveModel, dismiss}) buttons->addWidget(b);
  top->addLayout(buttons);
  setCentralWidget(central);
  resize(1000, 640);

  // Construction.
  if (refinement) structureFileName = refinement->mStructureFileName;
  calculatedView->mFrameImage = true;
  experimentalView->mFrameImage = true;
  chiSquareDisplay->mZoomEnabled = true;
  chiSquareDisplay->setMouseTracking(true);
  ConnectClick(saveModel, this, &TStructureRefinementProgressWindow::saveCrystal);
  saveModel->setEnabled(false);
  connect(dismiss, &QPushButton::clicked, this, &TStructureRefinementProgressWindow::done);
  connect(stopCalculation, &QPushButton::clicked, this, &TStructureRefinementProgressWindow::stop);
  if (refinement && refinement->mIncludeBondDistances) {
    minimizeBondEnergy->setEnabled(true);
    ConnectClick(minimizeBondEnergy, this, &TStructureRefinementProgressWindow::runMinimizeBondEnergy);
  } else {
    minimizeBondEnergy->setEnabled(false);
  }
  connect(showModulusButton, &QRadioButton::clicked, this, &TStructureRefinementProgressWindow::showModulus);
  connect(showPhaseButton, &QRadioButton::clicked, this, &TStructureRefinementProgressWindow::showPhase);
  connect(showRealButton, &QRadioButton::clicked, this, &TStructureRefinementProgressWindow::showReal);
  connect(showImaginaryButton, &QRadioButton::clicked, this, &TStructureRefinementProgressWindow::showImaginary);
  ConnectClick(saveSettingsButton, this, &TStructureRefinementProgressWindow::saveSettings);
  saveSettingsButton->setEnabled(false);

  const bool complex = gExperimentalImage && gExperimentalImage->IsComplex();
  const int type = refinement ? refinement->mRelaxationParams.imageComparisonType : kCompareImage;
  const bool toggled = complex && type == kCompareComplexExitWave;
  for (QRadioButton* b : {showModulusButton, showPhaseButton, showRealButton, showImaginaryButton}) b->setVisible(toggled);
  displayMode = 1;
  if (complex && refinement) {
    if (type == kCompareComplexExitWave) {
      if (refinement->mRelaxationParams.complexFittingMethod == kFitAmplitudePhase) {
        showModulusButton->setChecked(true);
      } else if (refinement->mRelaxationParams.complexFittingMethod == kFitRealImaginary) {
        displayMode = 4;
        showRealButton->setChecked(true);
      }
    } else if (type == kCompareExitWavePhase) {
      displayMode = 2;
    }
  }
  dismiss->setEnabled(false);
  stopCalculation->setEnabled(false);
  temperature->setText(QStringLiteral(" - "));
  energy->setText(QStringLiteral(" - "));
  imageEnergy->setText(QStringLiteral(" - "));
  cycleNumber->setText(QStringLiteral("1"));
  bondPotential->setText(QStringLiteral(" - "));
  bondValenceSum->setText(QStringLiteral(" - "));
  status->setText(QStringLiteral("Idle"));
  SetupMenuCallBacks();
}

TStructureRefinementProgressWindow::~TStructureRefinementProgressWindow() {
  // The views let go of the images and the model before they die.
  calculatedView->SetImage(nullptr, false);
  experimentalView->SetImage(nullptr, false);
  if (crystal && crystal->mMouseDoubleClickCallback == &doubleClickInModel) crystal->mMouseDoubleClickCallback = nullptr;
}

void TStructureRefinementProgressWindow::closeEvent(QCloseEvent* event) {
  // A running refinement keeps its window.
  if (!dismiss->isEnabled()) {
    event->ignore();
    return;
  }
  TWindow::closeEvent(event);
}

// ---- posting ----------------------------------------------------------------------------------

void TStructureRefinementProgressWindow::setWindowTitle(const QString& title) { SetWindowTitle(title); }

void TStructureRefinementProgressWindow::setRunning() {
  stopCalculation->setEnabled(true);
  status->setText(QStringLiteral("Running..."));
}

void TStructureRefinementProgressWindow::setStatus(const QString& text) { status->setText(text); }
void TStructureRefinementProgressWindow::postTemperature(const QString& text) { temperature->setText(text); }
void TStructureRefinementProgressWindow::setEnergy(const QString& text) { energy->setText(text); }
void TStructureRefinementProgressWindow::postIteration(int loops) { cycleNumber->setText(QString::number(loops)); }

void TStructureRefinementProgressWindow::postChiSquare(int n, double value) {
  imageEnergy->setText(Shortest(value));
  chiSquareDisplay->addGraphPoint(QPointF(n, value));
  chiSquareDisplay->CountPoint();
  chiSquareDisplay->update();
}

void TStructureRefinementProgressWindow::postBondPotential(double value) { bondPotential->setText(Shortest(value)); }
void TStructureRefinementProgressWindow::postBondValenceSum(double value) { bondValenceSum->setText(Shortest(value)); }
void TStructureRefinementProgressWindow::setLiveGraphMessage(const QString& text) { chiSquareDisplay->SetMessage(text); }

void TStructureRefinementProgressWindow::setCrystal(CCrystal* view) {
  if (!view) return;
  crystal = view;
  crystalView->setCrystal(view);
  crystalView->update();
  crystal->mMouseDoubleClickCallback = &doubleClickInModel;
}

bool TStructureRefinementProgressWindow::doubleClickInModel(TObject* object, QMouseEvent*, int) {
  auto* view = dynamic_cast<CCrystal*>(object);
  if (!view) return false;
  auto* model = new TCrystal(view);
  std::strncpy(model->mName, "Current Model", sizeof model->mName - 1);
  model->Display();
  return true;
}

void TStructureRefinementProgressWindow::applyDisplayMode(TImage* image) {
  if (image && image->IsComplex()) image->mComplexDisplayMode = displayMode;
}

void TStructureRefinementProgressWindow::setCalculatedImage(std::shared_ptr<TImage> image) {
  calculatedImage = std::move(image);
  TImage* shown = calculatedImage.get();
  if (!shown) {
    calculatedView->SetImage(nullptr, false);
    return;
  }
  const int type = refinement ? refinement->mRelaxationParams.imageComparisonType : 0;
  const char* names[4] = {"Calculated Image", "Calculated ExitWave Amplitude", "Calculated ExitWave Phase",
                          "Calculated Exit Wave"};
  if (type >= 1 && type <= 4) shown->SetName(names[type - 1]);
  applyDisplayMode(shown);
  calculatedView->SetImage(shown, false);
}

void TStructureRefinementProgressWindow::setExperimentalImage(std::shared_ptr<TImage> image) {
  experimentalImage = std::move(image);
  TImage* shown = experimentalImage.get();
  if (!shown) {
    experimentalView->SetImage(nullptr, false);
    return;
  }
  if (shown->IsComplex()) {
    applyDisplayMode(shown);
    shown->SetName("Experimental Exit Wave");
  } else {
    shown->SetName("Experimental Image");
  }
  experimentalView->SetImage(shown, false);
}

void TStructureRefinementProgressWindow::updateCalculatedImage() {
  if (TImage* shown = calculatedImage.get(); shown && shown->IsComplex()) {
    applyDisplayMode(shown);
    shown->Update(true);
  }
  calculatedView->update();
}

void TStructureRefinementProgressWindow::updateCrystal() { crystalView->update(); }

void TStructureRefinementProgressWindow::setSparseImage(const TImage* image) {
  if (image) sparseImage = std::make_unique<TImage>(*image);
}

void TStructureRefinementProgressWindow::setLogFileName(const QString& path) {
  logFilePath = path;
  logFileName->setText(QFileInfo(path).fileName());
}

void TStructureRefinementProgressWindow::setMovieFileName(const QString& path) {
  movieFilePath = path;
  movieFileName->setText(QFileInfo(path).fileName());
}

void TStructureRefinementProgressWindow::setStopped() {
  status->setText(canceled ? QStringLiteral("Canceled") : QStringLiteral("Finished"));
  minimizeBondEnergy->setEnabled(false);
  if (refinement && !finalMade) {
    finalDocument.reset(MakeRefinedStructureDocument(*refinement));
    finalMade = true;
  }
  saveSettingsButton->setEnabled(true);
  saveModel->setEnabled(!modelSaved);
  dismiss->setEnabled(true);
  stopCalculation->setEnabled(false);
}

QImage TStructureRefinementProgressWindow::grabFrame() { return grab().toImage(); }

// ---- the complex display ----------------------------------------------------------------------

void TStructureRefinementProgressWindow::setDisplayMode(int mode) {
  displayMode = mode;
  for (TImage* image : {calculatedImage.get(), experimentalImage.get()}) {
    if (!image) continue;
    image->mComplexDisplayMode = mode;
    image->Update(true);
  }
  calculatedView->update();
  experimentalView->update();
}

void TStructureRefinementProgressWindow::showModulus() { setDisplayMode(1); }
void TStructureRefinementProgressWindow::showPhase() { setDisplayMode(2); }
void TStructureRefinementProgressWindow::showReal() { setDisplayMode(4); }
void TStructureRefinementProgressWindow::showImaginary() { setDisplayMode(5); }

// ---- buttons ----------------------------------------------------------------------------------

void TStructureRefinementProgressWindow::stop() {
  canceled = true;
  if (refinement) refinement->mStopRequested = true;
}

void TStructureRefinementProgressWindow::runMinimizeBondEnergy() {
  if (refinement) refinement->mRunEnergyMinimization = true;
}

void TStructureRefinementProgressWindow::done() { close(); }

QString TStructureRefinementProgressWindow::SettingsFileName(const QString& structurePath) {
  // The suffix of the file name only: a dot in a folder name stays.
  const QFileInfo info(structurePath);
  const QString name = info.fileName();
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  const QString base = dot >= 0 ? name.left(dot) : name;
  const QString folder = structurePath.left(structurePath.size() - name.size());
  return folder + base + QStringLiteral("_ref.txt");
}

void TStructureRefinementProgressWindow::saveSettings() {
  QString path;
  const QByteArray proposed = SettingsFileName(structureFileName).toUtf8();
  if (!ChooseSaveFile("Save Refinement as", proposed.constData(), path, FourCharCode("STRC")) || path.isEmpty())
    return;
  if (!saveRefinementParameters(path)) PutMessage("Unable to create Settings file");
}

bool TStructureRefinementProgressWindow::saveSparseImage() {
  if (!sparseImage) return false;
  if (sparseImage->SaveAs()) sparseSaved = true;
  return sparseSaved;
}

void TStructureRefinementProgressWindow::saveCrystal() {
  if (!finalDocument) return;
  if (TSpecimen* specimen = finalDocument->mSpecimen) {
    specimen->mZoneAxis4 = TVector{0.0, 0.0, 1.0, 0.0};
    specimen->mDisplayDirection = TVector{0.0, 0.0, 1.0, 0.0};
  }
  if (!finalDocument->SaveAs()) return;
  modelSaved = true;
  saveModel->setEnabled(false);
  if (sparseImage && !sparseSaved &&
      TwoButtonDialog("Do you want to save the Sparse Image to go with the Final Model", "Yes", "No", this))
    saveSparseImage();
  // The saved file, read back, in a display window of its own.
  TQuorixDataObject* saved = nullptr;
  try {
    saved = new TQuorixDataObject(finalDocument->mFilePath);
  } catch (...) {
    saved = nullptr;
  }
  if (!saved) {
    PutMessage("Error Reading the input file");
    return;
  }
  ShowRefinedStructureDocument(saved);
}

void TStructureRefinementProgressWindow::saveFinalSparseImage() {
  if (!saveSparseImage()) return;
  if (!modelSaved && TwoButtonDialog("Do you want to save the model to go with the sparse image", "Yes", "No", this))
    saveCrystal();
}

// ---- installation -----------------------------------------------------------------------------

void ShowRefinementProgressWindow(QWidget* window) {
  window->show();
  if (QScreen* screen = window->screen()) {
    const QRect free = screen->availableGeometry(), frame = window->frameGeometry();
    if (frame.bottom() > free.bottom())
      window->move(frame.left(), std::max(free.top(), frame.top() - (frame.bottom() - free.bottom())));
  }
  window->raise();
}

void InstallStructureRefinementWindows() {
  SetStructureRefinementSettingsDialog(
      [](TStructureRefinement& refinement) { return RunStructureRefinementSettings(refinement); });
  SetStructureRefinementProgressMaker([](std::shared_ptr<TStructureRefinement> refinement) {
    auto* window = new TStructureRefinementProgressWindow(std::move(refinement), nullptr);
    ShowRefinementProgressWindow(window);
    return static_cast<StructureRefinementProgress*>(window);
  });
}
