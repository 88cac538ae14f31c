#include "analysis/ui/crystallography/TGeometricPhaseAnalysisWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolButton>

#include <cmath>
#include <memory>

#include "gui/ButtonGate.h"
#include "analysis/gpa/GeometricPhase.h"
#include "analysis/gpa/GeometricPhaseImages.h"
#include "analysis/gpa/GeometricPhaseRefinement.h"
#include "analysis/gpa/GeometricPhaseStrain.h"
#include "analysis/gpa/PhaseUnwrapping.h"
#include "analysis/ui/crystallography/GeometricPhaseVectorMap.h"
#include "analysis/ui/crystallography/TCalculateGeometricPhaseDialogs.h"
#include "analysis/ui/crystallography/TGeometricPhaseImage.h"
#include "analysis/ui/crystallography/TLatticeImageWidget.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/TColorButton.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "gui/TColorTableFrame.h"
#include "gui/PromptDialogs.h"
#include "gui/TImageControlWindow.h"
#include "image/ImagePalette.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/TSelection.h"
#include "image/peaks/SinglePeakSearch.h"

namespace {

bool IsPhaseImageName(const QString& n) { return n == "Phase Image 1" || n == "Phase Image 2"; }

bool IsUnwrappedPhaseName(const QString& n) {
  return n.compare("Unwrapped Phase Image 1", Qt::CaseInsensitive) == 0 ||
         n.compare("Unwrapped Phase Image 2", Qt::CaseInsensitive) == 0;
}

std::vector<float> Pixels(const TImage& image) {
  const float* data = image.GetArray()->data;
  return std::vector<float>(data, data + size_t(image.Width()) * size_t(image.Height()));
}

void SetPixels(TImage& image, const std::vector<float>& pixels) {
  std::copy(pixels.begin(), pixels.end(), image.GetArray()->data);
}

void CopyCalibration(const TImage& from, TImage& to) {
  to.mCalibrationX = from.mCalibrationX;
  to.mCalibrationY = from.mCalibrationY;
  to.mPhysicalWidth = from.mPhysicalWidth;
  to.mPhysicalHeight = from.mPhysicalHeight;
  to.mCalibrationUnit = from.mCalibrationUnit;
  to.UpdateCalibrationUnitString();
}

bool InDisplayList(TDrawingArea* view, TObject* object) {
  return object && view->GetDisplayList() && view->GetDisplayList()->GetObjectEntry(object) != nullptr;
}

} // namespace

// ---- the view ----

TGPImageWidget::TGPImageWidget(QWidget* parent) : TImageWidget(parent) {}

TGPImageWidget::~TGPImageWidget() {
  if (g1Circle) g1Circle->Untrack(&g1Circle);
  if (g2Circle) g2Circle->Untrack(&g2Circle);
}

void TGPImageWidget::mousePressEvent(QMouseEvent* event) {
  if (!currentGPImage || !GetImage()) return;
  QPoint p(inear(event->position().x()), inear(event->position().y()));
  TImage* image = GetImage();
  DrawImageDisplaySettings(image, false);
  const QString name = image->GetName();
  const int tool = GetCurrentTool();
  const int picking = ownerWindow ? ownerWindow->pickingG : 0;
  WindowToImagePoint(p);
  const bool selectionTool = tool == 2 || tool == 4 || tool == 11;
  if (name != "PowerSpectrum" || picking == 0) {
    if (selectionTool && !IsPhaseImageName(name)) {
      PutMessage("The Selection Tool should be used on a Phase Image in order to refine the G-Vector");
      return;
    }
    TImageWidget::mousePressEvent(event);
    if (name == "PowerSpectrum" && GetCurrentObject()) {
      TMessage message(this, MessageId("GUpd"), GetCurrentObject());
      BroadCastMessage(message);
    }
    return;
  }
  if (picking == 1 || picking == 2) pickReflection(picking, p);
}

// The tools' double clicks are the view's own; otherwise a double click
// opens a copy of the shown entry's image in a window of its own.
void TGPImageWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!currentGPImage) return;
  TImageWidget::mouseDoubleClickEvent(event);
}

void TGPImageWidget::pickReflection(int which, QPoint at) {
  TImage* image = GetImage();
  FPoint peak{double(at.x()), double(at.y())};
  if (FindPeak(image, &peak, 3, kCentreOfMassPeak) == 0.0f) {
    QApplication::beep();
    Report("no peak at position");
    return;
  }
  Report(QString::asprintf("\nCenter of spot is %.2f,%.2f\n", peak.x, peak.y));
  const float gx = peak.x - float(image->Width() / 2), gy = peak.y - float(image->Height() / 2);
  float radius = 0.5f * std::sqrt(gx * gx + gy * gy);
  TGSelectionCircle*& own = which == 1 ? g1Circle : g2Circle;
  TGSelectionCircle* other = which == 1 ? g2Circle : g1Circle;
  if (other && InDisplayList(this, other)) {
    if (other->mRadius > 8.0f) radius = other->mRadius;
    other->Select(false);
  }
  if (own && InDisplayList(this, own)) {
    if (GetCurrentObject() == own) SetCurrentObject(nullptr);
    GetDisplayList()->RemoveObject(own);  // deletes it, which clears the trackers
  }
  own = nullptr;
  TRGBColor color = which == 1 ? TRGBColor{1, 0, 0, 1} : TRGBColor{0, 0, 1, 1};
  auto* circle = new TGSelectionCircle(peak.x, peak.y, radius, 1.0f, color, this);
  circle->gVector[0] = gx;
  circle->gVector[1] = gy;
  circle->SetInfo(which == 1 ? "G1" : "G2");
  own = circle;
  circle->Track(&own);
  AddObject(circle);
  SetCurrentObject(circle);
  circle->Select(true);
  TMessage message(this, MessageId(which == 1 ? "G1Vc" : "G2Vc"), circle);
  BroadCastMessage(message);
  setCursor(Qt::ArrowCursor);
  update();
}

void TGPImageWidget::paintEvent(QPaintEvent* event) {
  if (!currentGPImage) return;
  const bool spectrum = GetImage() && GetImage()->GetName() == "PowerSpectrum";
  for (TGSelectionCircle* c : {g1Circle, g2Circle})
    if (c) c->shown = spectrum;
  // The selection (the region of the g refinement) shows on phase images only.
  TSelection* kept = mSelection;
  if (!GetImage() || !IsPhaseImageName(GetImage()->GetName())) mSelection = nullptr;
  TImageWidget::paintEvent(event);
  mSelection = kept;
  if (ownerWindow) ownerWindow->colorBarFollowLimits();
  if (currentGPImage->objects->count > 0) {
    QPainter painter(this);
    painter.setClipRect(ImageRect());
    for (int i = 0; i < currentGPImage->objects->count; ++i)
      if (TObject* o = currentGPImage->objects->GetListObject(i)) o->Draw(painter);
  }
}

// ---- the window ----

TGeometricPhaseAnalysisWindow::TGeometricPhaseAnalysisWindow(TImage* image, QWidget*) : TWindow(nullptr) {
  setObjectName("TGeometricPhaseAnalysisWindow");
  buildForm();
  g1RadioButton->setChecked(true);
  grayscale->setChecked(true);
  addPhaseValue->setText("0.1");
  for (GPAControl c : {GPAControl::calculatePhase, GPAControl::refineGVector, GPAControl::createMoire,
                       GPAControl::calculateDisplacements, GPAControl::calculateStrain, GPAControl::calculateLattice,
                       GPAControl::createMap, GPAControl::setAsPhaseImage, GPAControl::unwrapXY, GPAControl::unwrapYX,
                       GPAControl::g1Set, GPAControl::g2Set, GPAControl::addPhase})
    control(c)->setEnabled(false);

  imageWidget->ownerWindow = this;
  imageWidget->AddListener(this);
  imageList = new TObjectList;

  const int w = image->Width(), h = image->Height();
  reciprocalSampling[0] = 1.0f / (float(w) * image->mCalibrationX);
  reciprocalSampling[1] = 1.0f / (float(h) * image->mCalibrationY);
  sourceUnits = unsigned(image->mCalibrationUnit);
  sourceSampling = image->mCalibrationX;
  {
    TImage real(*image);
    TArray* pixels = real.GetArray();
    const std::vector<float> values(pixels->data, pixels->data + int64_t(w) * h);
    fftData = GeometricPhaseTransform(values, w, h);
  }
  AddImage(new TGeometricPhaseImage("HRTEM Image", image, this, nullptr));
  std::unique_ptr<TImage> spectrum = GeometricPhasePowerSpectrum(*image);
  AddImage(new TGeometricPhaseImage("PowerSpectrum", spectrum.get(), this, nullptr));

  imageWidget->mZoomEnabled = true;
  updateColorBar();
  SetupMenuCallBacks();
  SetWindowTitle(QStringLiteral("Geometric Phase Analysis Window - ") + currentImage->GetName());
  runPhaseDialog = [this](TCalculateGeometricPhaseData& data) {
    TCalculateGeometricPhaseDialog dialog(&data, this);
    return dialog.exec() == QDialog::Accepted;
  };
  runDisplacementDialog = [this](TCalculateGeometricPhaseDisplacementData& data) {
    TCalculateGeometricPhaseDisplacementDialog dialog(&data, this);
    return dialog.exec() == QDialog::Accepted;
  };
  runStrainDialog = [this](TCalculateGeometricPhaseStrainData& data) {
    TCalculateGeometricPhaseStrainDialog dialog(&data, this);
    return dialog.exec() == QDialog::Accepted;
  };
  runLatticeDialog = [this](TCalculateGeometricPhaseLatticeData& data) {
    TCalculateGeometricPhaseLatticeDialog dialog(&data, this);
    return dialog.exec() == QDialog::Accepted;
  };
  promptMagnification = [this](int offered) { return PromptInteger("Enter Moir\u00e9 Magnification", offered, this); };
  promptStartPoint = [](int& x, int& y) { return GetTwoNumbers("Starting x,y position", "X:", "Y:", x, y, &x, &y); };
  promptTolerance = [this](float offered) { return PromptFloat("Tolerance in Phase jumps ?", offered, this); };
}

TGeometricPhaseAnalysisWindow::~TGeometricPhaseAnalysisWindow() {
  if (g1Circle) g1Circle->Untrack(&g1Circle);
  if (g2Circle) g2Circle->Untrack(&g2Circle);
  imageWidget->SetImage(nullptr, false);
  imageWidget->currentGPImage = nullptr;
  delete imageWidget;  // with the circles, before the entries
  imageWidget = nullptr;
  delete imageList;
  if (GetImageInteractionHooks().setCurrentTool) GetImageInteractionHooks().setCurrentTool(0);
}

void TGeometricPhaseAnalysisWindow::buildForm() {
  setFixedWidth(1164);
  setMinimumHeight(808);
  resize(1164, 808);
  auto* central = new QWidget(this);
  central->setObjectName("centralwidget");
  setCentralWidget(central);
  auto* status = new QStatusBar(this);
  status->setObjectName("statusbar");
  setStatusBar(status);

  const int valueY[5] = {508, 386, 256, 130, 8};
  for (int k = 0; k < 5; ++k) {
    values[k] = new QLabel(QString::number(64 * k > 255 ? 255 : 64 * k), central);
    values[k]->setObjectName(QString::asprintf("value%d", k));
    values[k]->setGeometry(20, valueY[k], 86, 16);
    values[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  values[4]->setText("255");
  colorBar = new TColorTableFrame(central);
  colorBar->setObjectName("colorBar");
  colorBar->setGeometry(128, 10, 31, 512);
  for (int i = 0; i < 256; ++i) barColors.append(qRgb(i, i, i));
  colorBar->setColorTable(&barColors);
  const auto radio = [&](const char* name, const QString& text, int x, int y, int width, QWidget* parent) {
    auto* b = new QRadioButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(x, y, width, 22);
    return b;
  };
  auto* palettes = new QWidget(central);
  palettes->setGeometry(40, 530, 120, 80);
  grayscale = radio("grayscale", tr("Grayscale"), 0, 0, 120, palettes);
  lava = radio("lava", tr("Lava"), 0, 24, 120, palettes);
  rainbow = radio("rainbow", tr("Rainbow"), 0, 48, 120, palettes);

  imageWidget = new TGPImageWidget(central);
  imageWidget->setObjectName("imageWidget");
  imageWidget->setGeometry(164, 10, 754, 754);

  constexpr int x0 = 930, width = 224;
  const auto push = [&](const char* name, const QString& text, int y, int h = 36, QWidget* parent = nullptr,
                        int x = 930, int w = 224) {
    auto* b = new QPushButton(text, parent ? parent : central);
    b->setObjectName(name);
    b->setGeometry(x, y, w, h);
    return b;
  };
  createImage = push("createImage", tr("Show Current Image in Window"), 10, 30);
  auto* selectorLabel = new QLabel(tr("Currently Displayed Image"), central);
  selectorLabel->setGeometry(x0, 46, width, 18);
  imageSelector = new QComboBox(central);
  imageSelector->setObjectName("imageSelector");
  imageSelector->setGeometry(x0, 66, width, 26);

  auto* setLabel = new QLabel(tr("Set Reflection"), central);
  setLabel->setGeometry(x0, 102, 100, 24);
  const auto tool = [&](const char* name, const QString& text, int x) {
    auto* t = new QToolButton(central);
    t->setObjectName(name);
    t->setText(text);
    t->setCheckable(true);
    t->setAutoExclusive(false);
    QFont f = t->font();
    f.setPointSize(13);
    f.setBold(true);
    t->setFont(f);
    t->setGeometry(x, 100, 50, 28);
    t->setStyleSheet("background-color: #555555");
    return t;
  };
  g1Tool = tool("g1Tool", "G1", x0 + 110);
  g2Tool = tool("g2Tool", "G2", x0 + 166);

  auto* active = new QGroupBox(tr("Currently Active G-Vector"), central);
  active->setGeometry(x0, 134, width, 130);
  const auto gRow = [&](int g, int y) {
    QRadioButton* b = radio(g == 1 ? "g1RadioButton" : "g2RadioButton", g == 1 ? "G1" : "G2", 8, y, 42, active);
    auto* icon = new QWidget(active);
    icon->setObjectName(g == 1 ? "g1Icon" : "g2Icon");
    icon->setGeometry(54, y + 6, 26, 10);
    icon->setStyleSheet(g == 1 ? "background-color: #FF0000;" : "background-color: #0000FF;");
    auto* radius = new QLineEdit(active);
    radius->setObjectName(g == 1 ? "g1Radius" : "g2Radius");
    radius->setGeometry(90, y, 60, 22);
    QPushButton* set = push(g == 1 ? "g1Set" : "g2Set", tr("Set"), y, 24, active, 160, 44);
    buttons[size_t(g == 1 ? GPAControl::g1Set : GPAControl::g2Set)] = set;
    auto* gx = new QLabel(tr("Gx"), active);
    gx->setGeometry(10, y + 26, 24, 18);
    auto* xValue = new QLabel("0", active);
    xValue->setObjectName(g == 1 ? "g1X" : "g2X");
    xValue->setGeometry(36, y + 26, 60, 18);
    auto* gy = new QLabel(tr("Gy"), active);
    gy->setGeometry(110, y + 26, 24, 18);
    auto* yValue = new QLabel("0", active);
    yValue->setObjectName(g == 1 ? "g1Y" : "g2Y");
    yValue->setGeometry(136, y + 26, 60, 18);
    (g == 1 ? g1RadioButton : g2RadioButton) = b;
    (g == 1 ? g1Radius : g2Radius) = radius;
    (g == 1 ? g1X : g2X) = xValue;
    (g == 1 ? g1Y : g2Y) = yValue;
  };
  gRow(1, 22);
  gRow(2, 74);

  const struct {
    GPAControl c;
    const char* name;
    const char* text;
  } steps[] = {{GPAControl::calculatePhase, "calculatePhase", "Calculate Phase Image"},
               {GPAControl::refineGVector, "refineGVector", "Refine G-vector"},
               {GPAControl::createMoire, "createMoire", "Create Moir\u00e9 Image"},
               {GPAControl::calculateDisplacements, "calculateDisplacements", "Calculate Displacements..."},
               {GPAControl::calculateStrain, "calculateStrain", "Calculate Strain..."},
               {GPAControl::calculateLattice, "calculateLattice", "Calculate Local Lattice..."}};
  int y = 272;
  for (const auto& s : steps) {
    buttons[size_t(s.c)] = push(s.name, tr(s.text), y);
    y += 40;
  }
  buttons[size_t(GPAControl::addPhase)] = push("addPhase", tr("Add Phase"), y, 32, nullptr, x0, 110);
  addPhaseValue = new QLineEdit("0.0", central);
  addPhaseValue->setObjectName("addPhaseValue");
  addPhaseValue->setGeometry(x0 + 120, y + 4, 100, 24);
  y += 40;
  auto* unwrap = new QGroupBox(tr("Unwrap Phase"), central);
  unwrap->setGeometry(x0, y, width, 90);
  buttons[size_t(GPAControl::unwrapXY)] = push("unwrapXY", tr("X-Y..."), 22, 28, unwrap, 8, 100);
  buttons[size_t(GPAControl::unwrapYX)] = push("unwrapYX", tr("Y-X..."), 22, 28, unwrap, 116, 100);
  buttons[size_t(GPAControl::setAsPhaseImage)] = push("setAsPhaseImage", tr("Set As Phase Image 1"), 54, 28, unwrap, 8, 208);
  y += 98;
  auto* map = new QGroupBox(tr("Create Displacement Vector Map"), central);
  map->setGeometry(x0, y, width, 120);
  const auto label = [&](const QString& text, int x, int y, int w) {
    auto* l = new QLabel(text, map);
    l->setGeometry(x, y, w, 22);
  };
  const auto edit = [&](const char* name, const QString& text, int x, int y, int w) {
    auto* e = new QLineEdit(text, map);
    e->setObjectName(name);
    e->setGeometry(x, y, w, 22);
    return e;
  };
  label(tr("Sampling"), 8, 22, 64);
  label(tr("x:"), 76, 22, 14);
  samplingX = edit("samplingX", "32", 92, 22, 44);
  label(tr("y:"), 144, 22, 14);
  samplingY = edit("samplingY", "32", 160, 22, 44);
  label(tr("Magnification"), 8, 50, 96);
  magnification = edit("magnification", "8", 110, 50, 50);
  lineColor = new TColorButton(vectorMapColor, map);
  lineColor->setObjectName("lineColor");
  lineColor->setGeometry(170, 55, 45, 12);
  overlayOnImage = new QCheckBox(tr("Overlay on Image"), map);
  overlayOnImage->setObjectName("overlayOnImage");
  overlayOnImage->setGeometry(8, 84, 132, 24);
  buttons[size_t(GPAControl::createMap)] = push("createMap", tr("Create"), 82, 32, map, 142, 76);

  const auto released = [&](GPAControl c, void (TGeometricPhaseAnalysisWindow::*slot)()) {
    ConnectClick(buttons[size_t(c)], this, slot);
  };
  released(GPAControl::refineGVector, &TGeometricPhaseAnalysisWindow::doRefineGVector);
  released(GPAControl::calculatePhase, &TGeometricPhaseAnalysisWindow::doCalculatePhaseImage);
  released(GPAControl::createMap, &TGeometricPhaseAnalysisWindow::doCreateVectorMap);
  released(GPAControl::createMoire, &TGeometricPhaseAnalysisWindow::doCreateMoireImage);
  released(GPAControl::calculateLattice, &TGeometricPhaseAnalysisWindow::doCalculateLocalLattice);
  released(GPAControl::calculateDisplacements, &TGeometricPhaseAnalysisWindow::doCalculateDisplacements);
  released(GPAControl::calculateStrain, &TGeometricPhaseAnalysisWindow::doCalculateStrain);
  released(GPAControl::addPhase, &TGeometricPhaseAnalysisWindow::doAddPhase);
  released(GPAControl::unwrapXY, &TGeometricPhaseAnalysisWindow::doUnwrapPhaseXY);
  released(GPAControl::unwrapYX, &TGeometricPhaseAnalysisWindow::doUnwrapPhaseYX);
  released(GPAControl::setAsPhaseImage, &TGeometricPhaseAnalysisWindow::doSetAsPhaseImage);
  ConnectClick(createImage, this, &TGeometricPhaseAnalysisWindow::doCreateImage);
  ConnectClick(buttons[size_t(GPAControl::g1Set)], this, &TGeometricPhaseAnalysisWindow::doSetG1Radius);
  ConnectClick(buttons[size_t(GPAControl::g2Set)], this, &TGeometricPhaseAnalysisWindow::doSetG2Radius);
  connect(grayscale, &QRadioButton::clicked, this, &TGeometricPhaseAnalysisWindow::doSetGrayscale);
  connect(lava, &QRadioButton::clicked, this, &TGeometricPhaseAnalysisWindow::doSetLava);
  connect(rainbow, &QRadioButton::clicked, this, &TGeometricPhaseAnalysisWindow::doSetRainbow);
  connect(imageSelector, qOverload<int>(&QComboBox::activated), this, &TGeometricPhaseAnalysisWindow::SelectCurrentImage);
  connect(g1RadioButton, &QRadioButton::clicked, this, &TGeometricPhaseAnalysisWindow::g1RadioButtonClicked);
  connect(g2RadioButton, &QRadioButton::clicked, this, &TGeometricPhaseAnalysisWindow::g2RadioButtonClicked);
  connect(g1Tool, &QToolButton::clicked, this, &TGeometricPhaseAnalysisWindow::g1ToolClicked);
  connect(g2Tool, &QToolButton::clicked, this, &TGeometricPhaseAnalysisWindow::g2ToolClicked);
  connect(g1Tool, &QToolButton::toggled, this, [this](bool on) { styleTool(g1Tool, 1, on); });
  connect(g2Tool, &QToolButton::toggled, this, [this](bool on) { styleTool(g2Tool, 2, on); });
  connect(this, &TWindow::backgroundModeChanged, this, &TGeometricPhaseAnalysisWindow::handleBackgroundChanged);
}

QWidget* TGeometricPhaseAnalysisWindow::control(GPAControl c) const {
  if (c == GPAControl::g1Tool) return g1Tool;
  if (c == GPAControl::g2Tool) return g2Tool;
  return buttons[size_t(c)];
}

void TGeometricPhaseAnalysisWindow::styleTool(QToolButton* tool, int g, bool checked) {
  if (!checked) {
    tool->setStyleSheet("QToolButton {background-color: #555555; color: white; }");
    return;
  }
  const QString back = GetBackgroundMode() == 1 ? "white" : "black";
  tool->setStyleSheet(QString("QToolButton {background-color: %1; color: %2; }").arg(back, g == 1 ? "red" : "blue"));
}

void TGeometricPhaseAnalysisWindow::handleBackgroundChanged(BackgroundMode mode) {
  TWindow::handleBackgroundChanged(mode);
  g1Tool->update();
  g2Tool->update();
}

int TGeometricPhaseAnalysisWindow::EntryCount() const { return imageList->count; }

TGeometricPhaseImage* TGeometricPhaseAnalysisWindow::FindGeometricPhaseImage(int index) const {
  if (index < 0 || index >= imageList->count) return nullptr;
  return static_cast<TGeometricPhaseImage*>(imageList->GetListObject(index));
}

TGeometricPhaseImage* TGeometricPhaseAnalysisWindow::FindGeometricPhaseImage(const QString& name, int* index) const {
  for (int i = 0; i < imageList->count; ++i) {
    auto* entry = FindGeometricPhaseImage(i);
    if (entry && entry->image->GetName().compare(name, Qt::CaseInsensitive) == 0) {
      if (index) *index = i;
      return entry;
    }
  }
  return nullptr;
}

void TGeometricPhaseAnalysisWindow::AddImage(TGeometricPhaseImage* entry) {
  imageList->AddObject(entry);
  currentIndex = imageList->count - 1;
  currentGPImage = entry;
  currentImage = entry->image;
  currentImage->SetSurveyMode(kSurveyCrossHair);
  currentImage->AddListener(this);
  UpdateImageSelector();
  SetCurrentImage(entry);
}

void TGeometricPhaseAnalysisWindow::showEntry(int index) {
  TGeometricPhaseImage* entry = FindGeometricPhaseImage(index);
  if (!entry) return;
  currentIndex = index;
  imageSelector->setCurrentIndex(index);
  currentGPImage = entry;
  currentImage = entry->image;
  imageWidget->currentGPImage = entry;
  imageWidget->SetImage(currentImage, false);
  DrawImageDisplaySettings(currentImage, true);
  imageWidget->update();
  updateColorBar();
}

void TGeometricPhaseAnalysisWindow::SetCurrentImage(TGeometricPhaseImage* entry) {
  if (!entry) return;
  SetCurrentImage(entry->image->GetName().toUtf8().constData());
}

void TGeometricPhaseAnalysisWindow::SetCurrentImage(const char* name) {
  int index = -1;
  if (FindGeometricPhaseImage(QString::fromUtf8(name), &index)) {
    showEntry(index);
    setPhaseButtonsByName(false);
  }
  imageWidget->update();
}

void TGeometricPhaseAnalysisWindow::SelectCurrentImage(int index) {
  if (index < 0 || index >= imageList->count || index == currentIndex) return;
  showEntry(index);
  UpdateControls(FourCharCode("GPim"));
  const bool spectrum = currentImage->GetName() == "PowerSpectrum";
  g1Tool->setEnabled(spectrum);
  g2Tool->setEnabled(spectrum);
  setPhaseButtonsByName(true);
}

void TGeometricPhaseAnalysisWindow::setPhaseButtonsByName(bool selected) {
  applyChanges(GeometricPhaseButtonsByName(currentImage ? currentImage->GetName() : QString(), selected));
}

void TGeometricPhaseAnalysisWindow::UpdateImageSelector() {
  imageSelector->clear();
  for (int i = 0; i < imageList->count; ++i) imageSelector->addItem(FindGeometricPhaseImage(i)->image->GetName());
  imageSelector->setCurrentIndex(imageList->count - 1);
  imageSelector->update();
  imageWidget->update();
  updateColorBar();
  if (currentImage) DrawImageDisplaySettings(currentImage, true);
}

void TGeometricPhaseAnalysisWindow::updateColorBar() {
  if (!currentImage) return;
  if (TPalette* palette = currentImage->GetPalette()) {
    for (int i = 0; i < 256 && i < palette->count; ++i) barColors[i] = PaletteEntryToColor(palette->entries[i]);
    colorBar->updateColors();
    barLimits[0] = currentImage->mBlackLimit, barLimits[1] = currentImage->mWhiteLimit;
    const double b = currentImage->mBlackLimit, step = (currentImage->mWhiteLimit - b) * 0.25;
    for (int k = 0; k < 5; ++k) values[k]->setText(QString::number(b + k * step, 'g', 6));
  }
  switch (currentImage->mPaletteType) {
  case kGrayScalePalette: if (!grayscale->isChecked()) grayscale->setChecked(true); break;
  case kBlackBodyPalette: if (!lava->isChecked()) lava->setChecked(true); break;
  case kRainbowPalette: if (!rainbow->isChecked()) rainbow->setChecked(true); break;
  default: break;
  }
}

void TGeometricPhaseAnalysisWindow::colorBarFollowLimits() {
  if (currentImage && (currentImage->mBlackLimit != barLimits[0] || currentImage->mWhiteLimit != barLimits[1]))
    updateColorBar();
}

void TGeometricPhaseAnalysisWindow::updatePalette(TImage* image) {
  if (!currentGPImage || image != currentImage || !image->GetPalette()) return;
  TPalette* palette = image->GetPalette();
  for (int i = 0; i < 256 && i < palette->count; ++i) barColors[i] = PaletteEntryToColor(palette->entries[i]);
  colorBar->updateColors();
}

bool TGeometricPhaseAnalysisWindow::handleCommand(int code) {
  switch (static_cast<unsigned int>(code)) {
  case FourCharCode("gray"): doSetGrayscale(); return true;
  case FourCharCode("blbd"): doSetLava(); return true;
  case FourCharCode("rnbo"): doSetRainbow(); return true;
  default: return TWindow::handleCommand(code);
  }
}

bool TGeometricPhaseAnalysisWindow::GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) {
  int kind = -1;
  switch (static_cast<unsigned int>(id)) {
  case FourCharCode("gray"): kind = kGrayScalePalette; break;
  case FourCharCode("blbd"): kind = kBlackBodyPalette; break;
  case FourCharCode("rnbo"): kind = kRainbowPalette; break;
  default: return TWindow::GetCommandStatus(id, enabled, marked);
  }
  if (enabled) *enabled = currentGPImage != nullptr;
  if (marked) *marked = currentImage && currentImage->mPaletteType == kind;
  return true;
}

void TGeometricPhaseAnalysisWindow::doSetGrayscale() {
  if (!currentGPImage) return;
  SetGrayScalePalette(currentImage);
  updateColorBar();
}
void TGeometricPhaseAnalysisWindow::doSetLava() {
  if (!currentGPImage) return;
  SetBlackBodyPalette(currentImage);
  updateColorBar();
}
void TGeometricPhaseAnalysisWindow::doSetRainbow() {
  if (!currentGPImage) return;
  SetRainbowPalette(currentImage);
  updateColorBar();
}

GPAControlState TGeometricPhaseAnalysisWindow::controlState() const {
  GPAControlState s;
  s.shownName = currentImage ? currentImage->GetName() : QString();
  s.phaseImage1 = FindGeometricPhaseImage(QStringLiteral("Phase Image 1")) != nullptr;
  s.phaseImage2 = FindGeometricPhaseImage(QStringLiteral("Phase Image 2")) != nullptr;
  s.g1Checked = g1RadioButton->isChecked();
  s.g1Circle = g1Circle != nullptr;
  s.g2Circle = g2Circle != nullptr;
  s.selection = selection != nullptr;
  return s;
}

void TGeometricPhaseAnalysisWindow::applyChanges(const GPAControlChanges& changes) {
  for (size_t i = 0; i < size_t(GPAControl::count); ++i) {
    const GPAControl c = GPAControl(i);
    const GPAControlChange& change = changes[c];
    QWidget* w = control(c);
    if (!w) continue;
    if (change.text) {
      if (auto* b = qobject_cast<QPushButton*>(w)) b->setText(*change.text);
    }
    if (change.enabled) w->setEnabled(*change.enabled && Offered(c));
  }
}

void TGeometricPhaseAnalysisWindow::UpdateControls(unsigned int code) {
  const GPAControlChanges changes = GeometricPhaseControlChanges(code, controlState());
  applyChanges(changes);
  if (changes.radioHandler == 1) g1RadioButtonClicked();
  else if (changes.radioHandler == 2) g2RadioButtonClicked();
}

void TGeometricPhaseAnalysisWindow::toolClicked(int g) {
  QToolButton* own = g == 1 ? g1Tool : g2Tool;
  QToolButton* other = g == 1 ? g2Tool : g1Tool;
  if (other->isChecked()) other->setChecked(false);
  if (own->isChecked()) {
    (g == 1 ? g2RadioButton : g1RadioButton)->setChecked(false);
    (g == 1 ? g1RadioButton : g2RadioButton)->setChecked(true);
    pickingG = g;
    imageWidget->setCursor(SpotSelectionCursor());
    QPushButton* phase = buttons[size_t(GPAControl::calculatePhase)];
    if (g == 1 ? g1Circle : g2Circle) {
      phase->setText(QString("Calculate Phase Image %1").arg(g));
      phase->setEnabled(true);
    } else {
      if (!currentImage || currentImage->GetName() != "PowerSpectrum") SetCurrentImage("PowerSpectrum");
      phase->setEnabled(false);
      phase->setText("Calculate Phase Image");
      buttons[size_t(GPAControl::refineGVector)]->setEnabled(false);
      buttons[size_t(GPAControl::createMoire)]->setEnabled(false);
      buttons[size_t(GPAControl::createMoire)]->setText("Calculate Moire Image");
    }
  } else {
    pickingG = 0;
    imageWidget->setCursor(Qt::ArrowCursor);
  }
  imageWidget->update();
}

void TGeometricPhaseAnalysisWindow::radioClicked(int g) {
  (g == 1 ? g2RadioButton : g1RadioButton)->setChecked(false);
  (g == 1 ? g1RadioButton : g2RadioButton)->setChecked(true);
  TGSelectionCircle* own = g == 1 ? g1Circle : g2Circle;
  TGSelectionCircle* other = g == 1 ? g2Circle : g1Circle;
  const QString phaseName = QString("Phase Image %1").arg(g);
  if (own) {
    if (other && other->IsSelected()) other->Select(false);
    buttons[size_t(GPAControl::calculatePhase)]->setText(QString("Calculate Phase Image %1").arg(g));
    int index = -1;
    if (FindGeometricPhaseImage(phaseName, &index)) {
      if (index != currentIndex) SetCurrentImage(phaseName.toUtf8().constData());
    } else if (currentImage->GetName() != "PowerSpectrum") {
      SetCurrentImage("PowerSpectrum");
      UpdateControls(FourCharCode(g == 1 ? "G1Vc" : "G2Vc"));
    }
    own->Select(true);
    imageWidget->update();
  } else {
    (g == 1 ? g2Tool : g1Tool)->setChecked(false);
    (g == 1 ? g1Tool : g2Tool)->setChecked(true);
    pickingG = g;
    if (currentImage->GetName() != "PowerSpectrum") SetCurrentImage("PowerSpectrum");
    imageWidget->setCursor(SpotSelectionCursor());
  }
  UpdateControls(FourCharCode(g == 1 ? "G1Sl" : "G2Sl"));
}

void TGeometricPhaseAnalysisWindow::setRadius(int g) {
  TGSelectionCircle* circle = g == 1 ? g1Circle : g2Circle;
  const float radius = (g == 1 ? g1Radius : g2Radius)->text().toFloat();
  if (!circle || !InDisplayList(imageWidget, circle)) return;
  circle->SetRadius(radius);
  imageWidget->update();
}

bool TGeometricPhaseAnalysisWindow::circleMessage(int g, TGSelectionCircle* circle) {
  if (!circle) return false;
  TGSelectionCircle*& own = g == 1 ? g1Circle : g2Circle;
  if (own && own != circle) own->Untrack(&own);
  own = circle;
  circle->Track(&own);
  (g == 1 ? g1X : g2X)->setText(QString::asprintf("%.2f", circle->gVector[0]));
  (g == 1 ? g1Y : g2Y)->setText(QString::asprintf("%.2f", -circle->gVector[1]));
  (g == 1 ? g1Radius : g2Radius)->setText(QString::asprintf("%.2f", circle->mRadius));
  double* position = g == 1 ? g1Position : g2Position;
  position[0] = circle->mCenterX;
  position[1] = circle->mCenterY;
  QPushButton* phase = buttons[size_t(GPAControl::calculatePhase)];
  phase->setEnabled(true);
  phase->setText(QString("Calculate Phase Image %1").arg(g));
  (g == 1 ? g2RadioButton : g1RadioButton)->setChecked(false);
  (g == 1 ? g1RadioButton : g2RadioButton)->setChecked(true);
  circle->AddListener(this);
  (g == 1 ? g1Tool : g2Tool)->setChecked(false);
  imageWidget->setCursor(Qt::ArrowCursor);
  pickingG = 0;
  UpdateControls(FourCharCode(g == 1 ? "G1Vc" : "G2Vc"));
  return true;
}

bool TGeometricPhaseAnalysisWindow::ListenToMessage(TMessage& message) {
  switch (static_cast<unsigned int>(message.id)) {
  case FourCharCode("G1Vc"): return circleMessage(1, static_cast<TGSelectionCircle*>(message.data));
  case FourCharCode("G2Vc"): return circleMessage(2, static_cast<TGSelectionCircle*>(message.data));
  case FourCharCode("GUpd"): {
    if (!message.data) return false;
    for (int g : {1, 2}) {
      TGSelectionCircle* circle = g == 1 ? g1Circle : g2Circle;
      if (!circle || message.data != static_cast<TObject*>(circle)) continue;
      QRadioButton* own = g == 1 ? g1RadioButton : g2RadioButton;
      if (!own->isChecked()) {
        (g == 1 ? g2RadioButton : g1RadioButton)->setChecked(false);
        own->setChecked(true);
      }
      (g == 1 ? g1Radius : g2Radius)->setText(QString::asprintf("%.2f", circle->mRadius));
      UpdateControls(FourCharCode(g == 1 ? "G1Vc" : "G2Vc"));
    }
    return true;
  }
  case FourCharCode("ImPl"):
    updatePalette(static_cast<TImage*>(message.data));
    return true;
  case FourCharCode("chsl"):
    selection = imageWidget->GetSelection();
    UpdateControls(FourCharCode("GPSl"));
    return true;
  default: return TWindow::ListenToMessage(message);
  }
}

void TGeometricPhaseAnalysisWindow::storeResult(const QString& name, TImage* image) {
  if (TGeometricPhaseImage* existing = FindGeometricPhaseImage(name)) {
    // New pixels under the display limits the entry already has.
    TImage* kept = existing->image;
    const float black = kept->mBlackLimit, white = kept->mWhiteLimit;
    const bool fixed = kept->mLimitsFixed;
    *kept = *image;
    kept->mBlackLimit = black, kept->mWhiteLimit = white, kept->mLimitsFixed = fixed;
    kept->SetName(name);
    kept->Update(true);
    return;
  }
  auto* entry = new TGeometricPhaseImage(name.toUtf8().constData(), image, this, nullptr);
  entry->image->SetBlackAndWhiteLimits(image->mBlackLimit, image->mWhiteLimit);
  AddImage(entry);
}

void TGeometricPhaseAnalysisWindow::CalculatePhaseImage() {
  activeG = g1RadioButton->isChecked() ? 0 : 1;
  const double* g = activeG == 0 ? g1Position : g2Position;
  TGSelectionCircle* circle = activeG == 0 ? g1Circle : g2Circle;
  TCalculateGeometricPhaseData options{2, circle ? circle->mRadius : 0.0f, true, false, false, false};
  if (!runPhaseDialog || !runPhaseDialog(options)) return;
  const TImage* source = FindGeometricPhaseImage(0)->image;
  const int w = source->Width(), h = source->Height();
  const float q = reciprocalSampling[1] / reciprocalSampling[0];
  std::vector<GeometricPhaseResult> results =
      CalculateGeometricPhaseResults(fftData, w, h, q, {g[0], g[1], activeG + 1}, options);
  for (GeometricPhaseResult& r : results) storeResult(r.name, r.image.get());
}

void TGeometricPhaseAnalysisWindow::doCalculatePhaseImage() {
  CalculatePhaseImage();
  UpdateImageSelector();
  int index = -1;
  const QString name = QString("Phase Image %1").arg(activeG + 1);
  if (FindGeometricPhaseImage(name, &index)) showEntry(index);
  imageWidget->update();
  UpdateControls(FourCharCode("GPPs"));
}

// ---- the steps after the phase images ----

bool TGeometricPhaseAnalysisWindow::Offered(GPAControl c) const {
  switch (c) {
  // A map needs both displacement images.
  case GPAControl::createMap:
    return FindGeometricPhaseImage(QStringLiteral("ux")) && FindGeometricPhaseImage(QStringLiteral("uy"));
  // Only an unwrapped phase image goes back into a phase image.
  case GPAControl::setAsPhaseImage: return currentImage && IsUnwrappedPhaseName(currentImage->GetName());
  default: return true;
  }
}

void TGeometricPhaseAnalysisWindow::DeleteImage(TGeometricPhaseImage* entry) {
  int index = -1;
  for (int i = 0; i < imageList->count; ++i)
    if (FindGeometricPhaseImage(i) == entry) index = i;
  if (index < 0) return;
  if (entry == currentGPImage) {
    currentGPImage = nullptr;
    currentImage = nullptr;
    imageWidget->currentGPImage = nullptr;
    imageWidget->SetImage(nullptr, false);
    for (int i = imageList->count - 1; i >= 0; --i)
      if (i != index) {
        currentGPImage = FindGeometricPhaseImage(i);
        currentImage = currentGPImage->image;
        break;
      }
  }
  imageList->RemoveObject(entry);
  currentIndex = -1;
  if (currentGPImage)
    for (int i = 0; i < imageList->count; ++i)
      if (FindGeometricPhaseImage(i) == currentGPImage) currentIndex = i;
  UpdateImageSelector();
  if (currentIndex >= 0) showEntry(currentIndex);
  // Steps whose inputs went with the entry are no longer offered.
  for (GPAControl c : {GPAControl::createMap, GPAControl::setAsPhaseImage})
    if (!Offered(c)) control(c)->setEnabled(false);
}

void TGeometricPhaseAnalysisWindow::storeWithLimits(const QString& name, TImage* image) {
  SetCentralDisplayLimits(*image);
  const float black = image->mBlackLimit, white = image->mWhiteLimit;
  if (TGeometricPhaseImage* existing = FindGeometricPhaseImage(name)) {
    TImage* kept = existing->image;
    *kept = *image;
    kept->SetName(name);
    kept->SetBlackAndWhiteLimits(black, white);
    kept->Update(true);
    return;
  }
  auto* entry = new TGeometricPhaseImage(name.toUtf8().constData(), image, this, nullptr);
  entry->image->SetBlackAndWhiteLimits(black, white);
  AddImage(entry);
}

bool TGeometricPhaseAnalysisWindow::phaseImages(TGeometricPhaseImage*& p1, TGeometricPhaseImage*& p2) const {
  p1 = FindGeometricPhaseImage(QStringLiteral("Phase Image 1"));
  if (!p1) {
    PutMessage("Phase Image 1 does not exist");
    return false;
  }
  p2 = FindGeometricPhaseImage(QStringLiteral("Phase Image 2"));
  if (!p2) {
    PutMessage("Phase Image 2 does not exist");
    return false;
  }
  return true;
}

void TGeometricPhaseAnalysisWindow::resultScale(float& cx, float& cy, float& sampling, int& unit) const {
  const int w = FindGeometricPhaseImage(0)->image->Width(), h = FindGeometricPhaseImage(0)->image->Height();
  sampling = sourceSampling;
  unit = int(sourceUnits);
  switch (sourceUnits) {
  case 2:  // nm: the results in Å
    cx = reciprocalSampling[0] / 10.0f, cy = reciprocalSampling[1] / 10.0f;
    sampling = 10.0f * sourceSampling;
    unit = 1;
    break;
  case 1: cx = reciprocalSampling[0], cy = reciprocalSampling[1]; break;
  case 0: cx = float(1.0 / w), cy = float(1.0 / h); break;
  default: cx = cy = 1.0f; break;
  }
}

std::unique_ptr<TImage> TGeometricPhaseAnalysisWindow::resultImage(const float* pixels,
                                                                   const QString& name) const {
  const TImage* source = FindGeometricPhaseImage(0)->image;
  const int w = source->Width(), h = source->Height();
  float cx, cy, s;
  int unit;
  resultScale(cx, cy, s, unit);
  auto image = std::make_unique<TImage>(w, h, pixels, 90.0f, FloatData);
  image->SetName(name);
  image->mCalibrationX = image->mCalibrationY = s;
  image->mPhysicalWidth = float(w) * s;
  image->mPhysicalHeight = float(h) * s;
  image->mCalibrationUnit = unit;
  image->UpdateCalibrationUnitString();
  return image;
}

void TGeometricPhaseAnalysisWindow::RefineGVector() {
  activeG = g1RadioButton->isChecked() ? 0 : 1;
  TGeometricPhaseImage* entry = FindGeometricPhaseImage(QString("Phase Image %1").arg(activeG + 1));
  if (!entry || !entry->image) {
    PutMessage("You must first create a phase image from one of the selected g-vectors");
    return;
  }
  TSelection* region = imageWidget->GetSelection();
  if (!region) return;
  TImage* image = entry->image;
  const int w = image->Width(), h = image->Height();
  const TRect r(region->selectionRect);
  std::vector<float> phase = Pixels(*image);
  GPAPhasePlane plane;
  if (!FitGeometricPhasePlane(phase, w, h, r.left, r.top, r.right, r.bottom, plane)) return;
  Report(QString::asprintf("\nAverage of ximage = %f\n", plane.meanX));
  Report(QString::asprintf("\nAverage of yimage = %f\n", plane.meanY));
  Report(QString::asprintf("\bx = %f\n", plane.slopeX));
  Report(QString::asprintf("\by = %f\n", plane.slopeY));
  double* g = activeG == 0 ? g1Position : g2Position;
  const double gX = g[0] - double(w / 2), gY = g[1] - double(h / 2);
  Report(QString::asprintf("\nOld (gx,gy) = %f , %f\n", gX, gY));
  double dx = 0, dy = 0;
  GeometricPhasePlaneShift(plane, w, h, dx, dy);
  Report(QString::asprintf("\nNew (gx,gy) = %f , %f\n", gX + dx, gY + dy));
  g[0] += dx;
  g[1] += dy;
  RemoveGeometricPhasePlane(phase, w, h, plane);
  SetPixels(*image, phase);
  image->Update(true);
  const int wc = currentGPImage ? currentGPImage->image->Width() : w;
  const int hc = currentGPImage ? currentGPImage->image->Height() : h;
  (activeG == 0 ? g1X : g2X)->setText(QString::asprintf("%.2f", g[0] - double(wc / 2)));
  (activeG == 0 ? g1Y : g2Y)->setText(QString::asprintf("%.2f", -(g[1] - double(hc / 2))));
}

void TGeometricPhaseAnalysisWindow::doRefineGVector() {
  TSelection* region = imageWidget->GetSelection();
  if (!selection || !region) {
    PutMessage("You have not set a selection to be used to refine the G-Vector");
    return;
  }
  // The plane fit needs two pixels each way of the selection inside the image.
  const TImage* source = FindGeometricPhaseImage(0)->image;
  const TRect r(region->selectionRect);
  const int w = std::min(r.right, source->Width()) - std::max(r.left, 0);
  const int h = std::min(r.bottom, source->Height()) - std::max(r.top, 0);
  if (w < 2 || h < 2) {
    PutMessage("The selection must be at least 2 pixels wide and high inside the image to refine the G-Vector");
    return;
  }
  const bool p1 = FindGeometricPhaseImage(QStringLiteral("Phase Image 1")) != nullptr;
  const bool p2 = FindGeometricPhaseImage(QStringLiteral("Phase Image 2")) != nullptr;
  RefineGVector();
  g1Tool->setChecked(false);
  if (activeG == 1) {
    g2Tool->setChecked(false);
    if (!p1) {
      imageWidget->update();
      return;
    }
    g2RadioButton->setChecked(false);
    g1Tool->setChecked(true);
    g1RadioButton->setChecked(true);
    RefineGVector();
    g1Tool->setChecked(false);
    g1RadioButton->setChecked(false);
    g2RadioButton->setChecked(true);
  } else {
    if (!p2) {
      imageWidget->update();
      return;
    }
    g1RadioButton->setChecked(false);
    g2Tool->setChecked(true);
    g2RadioButton->setChecked(true);
    RefineGVector();
    g2Tool->setChecked(false);
    g2RadioButton->setChecked(false);
    g1RadioButton->setChecked(true);
  }
  buttons[size_t(GPAControl::calculateDisplacements)]->setEnabled(true);
  buttons[size_t(GPAControl::calculateStrain)]->setEnabled(true);
  imageWidget->update();
}

void TGeometricPhaseAnalysisWindow::CreateMoireImage() {
  activeG = g1RadioButton->isChecked() ? 0 : 1;
  TGeometricPhaseImage* entry = FindGeometricPhaseImage(QString("Phase Image %1").arg(activeG + 1));
  if (!entry || !entry->image) {
    PutMessage("You must first create a phase image from one of the selected g-vectors");
    return;
  }
  const int m = promptMagnification ? promptMagnification(10) : 10;
  if (m < 1) {
    PutMessage("The Moir\u00e9 magnification must be a whole number of at least 1");
    return;
  }
  TImage* phase = entry->image;
  const int w = phase->Width(), h = phase->Height();
  const double* g = activeG == 0 ? g1Position : g2Position;
  const float gX = float(g[0] - double(w / 2)), gY = float(g[1] - double(h / 2));
  TImage moire(*phase);
  SetPixels(moire, GeometricPhaseMoire(Pixels(*phase), w, h, gX, gY, m));
  const QString name = activeG == 0 ? QStringLiteral("Moire Image-G1") : QStringLiteral("Moire Image-G2");
  moire.SetName(name);
  if (TGeometricPhaseImage* existing = FindGeometricPhaseImage(name)) {
    *existing->image = moire;
    existing->image->SetName(name);
    existing->image->Update(true);
  } else {
    auto* created = new TGeometricPhaseImage(name.toUtf8().constData(), &moire, this, nullptr);
    created->image->SetBlackAndWhiteLimits(phase->mBlackLimit, phase->mWhiteLimit);
    AddImage(created);
  }
  SetCurrentImage(name.toUtf8().constData());
  imageWidget->update();
}

void TGeometricPhaseAnalysisWindow::doCreateMoireImage() {
  CreateMoireImage();
  UpdateImageSelector();
  UpdateControls(FourCharCode("GPMr"));
  SetCurrentImage(activeG == 0 ? "Moire Image-G1" : "Moire Image-G2");
}

void TGeometricPhaseAnalysisWindow::CalculateDisplacements() {
  TCalculateGeometricPhaseDisplacementData options{0, 1, 0, 0, 1};
  if (!runDisplacementDialog || !runDisplacementDialog(options)) return;
  TGeometricPhaseImage *p1 = nullptr, *p2 = nullptr;
  if (!phaseImages(p1, p2)) return;
  const int w = p1->image->Width(), h = p1->image->Height();
  GPAPlaneVector g1, g2;
  if (options.latticeCoordinates == 1) {
    g1 = {double(int(options.g1H)), double(int(options.g1K))};
    g2 = {double(int(options.g2H)), double(int(options.g2K))};
  } else {
    float cx, cy, s;
    int unit;
    resultScale(cx, cy, s, unit);
    g1 = {double(float((g1Position[0] - double(w / 2)) * cx)), double(float((g1Position[1] - double(h / 2)) * cy))};
    g2 = {double(float((g2Position[0] - double(w / 2)) * cx)), double(float((g2Position[1] - double(h / 2)) * cy))};
  }
  GPAPixels ux, uy;
  if (!GeometricPhaseDisplacements(p1->image->GetArray()->data, p2->image->GetArray()->data, w, h, g1, g2, ux, uy)) {
    PutMessage(options.latticeCoordinates == 1
                   ? "The Miller indices of g1 and g2 are parallel (determinant 0): no displacements can be calculated"
                   : "g1 and g2 are parallel: no displacements can be calculated");
    return;
  }
  for (const auto& [name, pixels] : {std::pair<QString, const float*>{"ux", ux.data()}, {"uy", uy.data()}}) {
    std::unique_ptr<TImage> result = resultImage(pixels, name);
    if (TGeometricPhaseImage* existing = FindGeometricPhaseImage(name)) {
      *existing->image = *result;
      existing->image->SetName(name);
      existing->image->SetSurveyMode(kSurveyCrossHair);
      existing->image->Update(true);
    } else {
      AddImage(new TGeometricPhaseImage(name.toUtf8().constData(), result.get(), this, nullptr));
    }
  }
  imageWidget->update();
}

void TGeometricPhaseAnalysisWindow::doCalculateDisplacements() {
  CalculateDisplacements();
  UpdateImageSelector();
  UpdateControls(FourCharCode("GPDs"));
  SetCurrentImage("ux");
  buttons[size_t(GPAControl::createMap)]->setEnabled(Offered(GPAControl::createMap));
}

void TGeometricPhaseAnalysisWindow::CalculateStrain() {
  TCalculateGeometricPhaseStrainData options{false, true, false, true, false};
  if (!runStrainDialog || !runStrainDialog(options)) return;
  TGeometricPhaseImage *p1 = nullptr, *p2 = nullptr;
  if (!phaseImages(p1, p2)) return;
  const int w = p1->image->Width(), h = p1->image->Height();
  const GPAPlaneVector g1{g1Position[0] - double(w / 2), g1Position[1] - double(h / 2)};
  const GPAPlaneVector g2{g2Position[0] - double(w / 2), g2Position[1] - double(h / 2)};
  // sx/sy from the reciprocal sizes 1/(W·sx) and 1/(H·sy).
  const double aspect = (double(reciprocalSampling[1]) * h) / (double(reciprocalSampling[0]) * w);
  GPADistortion d;
  if (!GeometricPhaseDistortion(p1->image->GetArray()->data, p2->image->GetArray()->data, w, h, g1, g2, aspect, d)) {
    PutMessage("g1 and g2 are parallel: the strain cannot be calculated");
    return;
  }
  const GPAStrain strain =
      GeometricPhaseStrain(d, options.rigidRotation, options.principalStrainAngle, options.principalStrains);
  const auto show = [&](const char* name, const GPAPixels& pixels) {
    TImage image(w, h, pixels.data(), 90.0f, FloatData);
    image.SetName(name);
    CopyCalibration(*p1->image, image);
    storeWithLimits(name, &image);
  };
  if (options.deformationMatrix) {
    show("Dxx", d.dxx);
    show("Dxy", d.dxy);
    show("Dyx", d.dyx);
    show("Dyy", d.dyy);
  }
  if (options.symmetricStrain) {
    show("exx'", strain.exx);
    show("exy'", strain.exy);
    show("eyy'", strain.eyy);
  }
  if (options.rigidRotation) show("Rigid Rotation Angle [rad]", strain.rotation);
  if (options.principalStrainAngle) show("Principal Strain Orientation Angle [rad]", strain.angle);
  if (options.principalStrains) {
    show("e1", strain.e1);
    show("e2", strain.e2);
  }
  imageWidget->update();
}

void TGeometricPhaseAnalysisWindow::doCalculateStrain() {
  CalculateStrain();
  UpdateImageSelector();
  UpdateControls(FourCharCode("GPSt"));
}

void TGeometricPhaseAnalysisWindow::CalculateLocalLattice() {
  TCalculateGeometricPhaseLatticeData options{1, 0, 0, 1};
  if (!runLatticeDialog || !runLatticeDialog(options)) return;
  TGeometricPhaseImage *p1 = nullptr, *p2 = nullptr;
  if (!phaseImages(p1, p2)) return;
  const int w = p1->image->Width(), h = p1->image->Height();
  float cx, cy, s;
  int unit;
  resultScale(cx, cy, s, unit);
  // The calibrated pixel size in the result unit; per pixel otherwise.
  GPAPlaneVector pixel{1, 1};
  const double sx = 1.0 / (double(w) * reciprocalSampling[0]), sy = 1.0 / (double(h) * reciprocalSampling[1]);
  if (sourceUnits == 2) pixel = {10.0 * sx, 10.0 * sy};
  else if (sourceUnits == 1) pixel = {sx, sy};
  else cx = float(1.0 / w), cy = float(1.0 / h);
  const GPAPlaneVector g1{double(float((g1Position[0] - double(w / 2)) * cx)),
                          double(float((g1Position[1] - double(h / 2)) * cy))};
  const GPAPlaneVector g2{double(float((g2Position[0] - double(w / 2)) * cx)),
                          double(float((g2Position[1] - double(h / 2)) * cy))};
  GPALattice lattice;
  if (!GeometricPhaseLocalLattice(Pixels(*p1->image), Pixels(*p2->image), w, h, g1, g2, pixel, int(options.g1H),
                                  int(options.g1K), int(options.g2H), int(options.g2K), lattice)) {
    PutMessage("g1 and g2, or their Miller indices, are parallel: the local lattice cannot be calculated");
    return;
  }
  const auto show = [&](const char* name, const GPAPixels& pixels) {
    std::unique_ptr<TImage> image = resultImage(pixels.data(), name);
    storeWithLimits(name, image.get());
  };
  show("ax", lattice.ax);
  show("ay", lattice.ay);
  show("bx", lattice.bx);
  show("by", lattice.by);
  imageWidget->update();
}

void TGeometricPhaseAnalysisWindow::doCalculateLocalLattice() {
  CalculateLocalLattice();
  UpdateImageSelector();
  UpdateControls(FourCharCode("GPLa"));
  SetCurrentImage("ax");
}

void TGeometricPhaseAnalysisWindow::unwrapCurrent(bool rowsFirst) {
  if (!currentImage || !promptStartPoint || !promptTolerance) return;
  const int w = currentImage->Width(), h = currentImage->Height();
  int x = w / 2, y = h / 2;
  if (!promptStartPoint(x, y)) return;
  if (x < 0 || x >= w) {
    PutMessage("X-Position is outside the image");
    return;
  }
  if (y < 0 || y >= h) {
    PutMessage("Y-Position is outside the image");
    return;
  }
  const float tolerance = promptTolerance(0.4f);
  if (tolerance == -9999.0f) return;
  const QString name = currentImage->GetName();
  QString target;
  if (name == "Phase Image 1" || name == "Phase Image 2" || name == "Moire Image-G1" || name == "Moire Image-G2")
    target = "Unwrapped " + name;
  else if (name.startsWith("Unwrapped "))
    target = name;
  else
    return;
  std::vector<float> phase = Pixels(*currentImage);
  UnwrapPhaseGrid(phase, w, h, x, y, tolerance, rowsFirst, PhaseTurns::window);
  TImage result(*currentImage);
  SetPixels(result, phase);
  result.SetName(target);
  storeWithLimits(target, &result);
  SetCurrentImage(target.toUtf8().constData());
  imageWidget->update();
}

void TGeometricPhaseAnalysisWindow::doUnwrapPhaseXY() {
  UnwrapPhaseXY();
  UpdateImageSelector();
  UpdateControls(FourCharCode("GPxy"));
}

void TGeometricPhaseAnalysisWindow::doUnwrapPhaseYX() {
  UnwrapPhaseYX();
  UpdateImageSelector();
  UpdateControls(FourCharCode("GPyx"));
}

void TGeometricPhaseAnalysisWindow::AddPhase() {
  if (!currentGPImage) return;
  const float a = addPhaseValue->text().toFloat();
  TImage* image = currentGPImage->image;
  std::vector<float> phase = Pixels(*image);
  for (float& p : phase) p = WrapGeometricPhase(p + a);
  SetPixels(*image, phase);
  image->Update(true);
  imageWidget->update();
}

void TGeometricPhaseAnalysisWindow::doSetAsPhaseImage() {
  if (!currentImage || !IsUnwrappedPhaseName(currentImage->GetName())) return;
  const QString target = currentImage->GetName().endsWith('1') ? QStringLiteral("Phase Image 1")
                                                                : QStringLiteral("Phase Image 2");
  TGeometricPhaseImage* entry = FindGeometricPhaseImage(target);
  if (!entry) {
    PutMessage(target + " does not exist");
    return;
  }
  *entry->image = *currentImage;
  entry->image->SetName(target);
  entry->image->Update(true);
  SetCurrentImage(target.toUtf8().constData());
}

void TGeometricPhaseAnalysisWindow::doCreateVectorMap() {
  const auto sampling = [](QLineEdit* edit) {
    bool ok = false;
    const int v = edit->text().toInt(&ok, 10);
    return ok ? v : 0;
  };
  const int sx = sampling(samplingX), sy = sampling(samplingY);
  if (sx < 1 || sy < 1 || sx > 32767 || sy > 32767) {
    PutMessage("The sampling of the vector map must be a whole number of pixels from 1 to 32767");
    return;
  }
  const float scale = magnification->text().toFloat();
  vectorMapColor = lineColor->color();
  TGeometricPhaseImage* ux = FindGeometricPhaseImage(QStringLiteral("ux"));
  TGeometricPhaseImage* uy = FindGeometricPhaseImage(QStringLiteral("uy"));
  if (!ux || !uy) {
    PutMessage("There are no displacement images ux and uy: calculate the displacements first");
    return;
  }
  if (overlayOnImage->isChecked()) {
    TGeometricPhaseImage* hrtem = FindGeometricPhaseImage(QStringLiteral("HRTEM Image"));
    if (!hrtem) {
      PutMessage("HRTEM Image does not exist");
      return;
    }
    CreateVectorMap(hrtem->image, ux->image, uy->image, short(sx), short(sy), scale, &vectorMapColor);
  } else {
    CreateVectorMap(ux->image, uy->image, short(sx), short(sy), scale, &vectorMapColor);
  }
}

void TGeometricPhaseAnalysisWindow::doCreateImage() {
  if (!currentImage) return;
  auto* copy = new TImage(*currentImage);
  copy->SetName(QString::fromUtf8(currentImage->GetName().toUtf8().left(255)));
  copy->Display(nullptr, nullptr);
  if (!copy->GetWindow()) delete copy;
}
