#include "analysis/ui/crystallography/TGeometricPhaseAnalysisWindow.h"

#include <QApplication>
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

#include "analysis/gpa/GeometricPhase.h"
#include "analysis/gpa/GeometricPhaseImages.h"
#include "analysis/ui/crystallography/TCalculateGeometricPhaseDialogs.h"
#include "analysis/ui/crystallography/TGeometricPhaseImage.h"
#include "analysis/ui/crystallography/TLatticeImageWidget.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "gui/TColorTableFrame.h"
#include "gui/TImageControlWindow.h"
#include "image/ImagePalette.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/TSelection.h"
#include "image/peaks/SinglePeakSearch.h"

namespace {

// The controls whose commands come with the steps after the phase images
// (g refinement, moiré, unwrapping, displacements, strain, lattice, vector
// maps): held disabled until those steps exist.
bool HeldDisabled(GPAControl c) {
  switch (c) {
  case GPAControl::refineGVector:
  case GPAControl::createMoire:
  case GPAControl::calculateDisplacements:
  case GPAControl::calculateStrain:
  case GPAControl::calculateLattice:
  case GPAControl::createMap:
  case GPAControl::setAsPhaseImage:
  case GPAControl::addPhase:
  case GPAControl::unwrapXY:
  case GPAControl::unwrapYX: return true;
  default: return false;
  }
}

bool IsPhaseImageName(const QString& n) { return n == "Phase Image 1" || n == "Phase Image 2"; }

bool InDisplayList(TDrawingArea* view, TObject* object) {
  return object && view->GetDisplayList() && view->GetDisplayList()->GetObjectEntry(object) != nullptr;
}

// The power spectrum of the analysed image, zero frequency at (W/2, H/2):
// the mean removed, the apodisation window applied, the squared modulus.
std::unique_ptr<TImage> PowerSpectrum(const TImage& source) {
  TImage windowed(source, nullptr);
  TArray* pixels = windowed.GetArray();
  const float mean = float(pixels->Mean(nullptr));
  const int w = windowed.Width(), h = windowed.Height();
  for (int64_t i = 0; i < int64_t(w) * h; ++i) pixels->data[i] -= mean;
  windowed.Mask(0, 0, 0);
  const std::vector<float> values(pixels->data, pixels->data + int64_t(w) * h);
  const std::vector<std::complex<float>> transform = GeometricPhaseTransform(values, w, h);
  std::vector<float> power(values.size(), 0.0f);
  for (int y = 0; y < h && !transform.empty(); ++y)
    for (int x = 0; x < w; ++x) {
      const std::complex<float> v = transform[size_t((y + h / 2) % h) * w + size_t((x + w / 2) % w)];
      power[size_t(y) * w + size_t(x)] = std::norm(v);
    }
  auto spectrum = std::make_unique<TImage>(w, h, power.data(), 90.0f, FloatData);
  spectrum->SetName("PowerSpectrum");
  return spectrum;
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

void TGPImageWidget::pickReflection(int which, QPoint at) {
  TImage* image = GetImage();
  FPoint peak(float(at.x()), float(at.y()));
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
  TImageWidget::paintEvent(event);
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
  createImage->setEnabled(false);  // the export comes with the later steps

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
  std::unique_ptr<TImage> spectrum = PowerSpectrum(*image);
  AddImage(new TGeometricPhaseImage("PowerSpectrum", spectrum.get(), this, nullptr));

  imageWidget->mZoomEnabled = true;
  updateColorBar();
  SetupMenuCallBacks();
  SetWindowTitle(QStringLiteral("Geometric Phase Analysis Window - ") + currentImage->GetName());
  runPhaseDialog = [this](TCalculateGeometricPhaseData& data) {
    auto* dialog = new TCalculateGeometricPhaseDialog(&data, this);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    delete dialog;
    return accepted;
  };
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
  buttons[size_t(GPAControl::createMap)] = push("createMap", tr("Create"), 82, 32, map, 120, 96);

  connect(buttons[size_t(GPAControl::calculatePhase)], &QPushButton::released, this,
          &TGeometricPhaseAnalysisWindow::doCalculatePhaseImage);
  connect(buttons[size_t(GPAControl::g1Set)], &QPushButton::released, this, &TGeometricPhaseAnalysisWindow::doSetG1Radius);
  connect(buttons[size_t(GPAControl::g2Set)], &QPushButton::released, this, &TGeometricPhaseAnalysisWindow::doSetG2Radius);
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
    if (change.enabled) w->setEnabled(*change.enabled && !HeldDisabled(c));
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
