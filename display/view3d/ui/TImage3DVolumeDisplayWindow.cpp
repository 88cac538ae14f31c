#include "display/view3d/ui/GraphContext.h"
#include "gui/ButtonGate.h"
#include "display/view3d/ui/TImage3DVolumeDisplayWindow.h"

#include "display/view3d/ui/SaveScreen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <Q3DScatter>

#include <cmath>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "display/view3d/VolumeSlice.h"
#include "display/view3d/VolumeTexture.h"
#include "display/view3d/ui/TImage3DVolumeDisplay.h"
#include "gui/TColorTableFrame.h"
#include "gui/TImageControlDockWidget.h"
#include "gui/TLUTDisplay.h"
#include "gui/QuorinGlobals.h"
#include "gui/TWindowApplication.h"
#include "image/ImagePalette.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"

namespace {

const char* kAxisNames[3] = {"X", "Y", "Z"};

QSlider* horizontalSlider(QWidget* parent, const char* name, int lo, int hi, int value) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setObjectName(name);
  slider->setRange(lo, hi);
  slider->setValue(value);
  return slider;
}

template <class T> T* named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

QList<QRgb> listOf(const std::array<QRgb, 256>& colours) { return QList<QRgb>(colours.begin(), colours.end()); }

} // namespace

TImage3DVolumeDisplayWindow::TImage3DVolumeDisplayWindow(TImage3D* source, QWidget*)
    : TWindow(nullptr), image3D(std::make_unique<TImage3D>(source, nullptr)) {
  setup(source->name);
}

TImage3DVolumeDisplayWindow::TImage3DVolumeDisplayWindow(TImageStack* source, QWidget*)
    : TWindow(nullptr), image3D(std::make_unique<TImage3D>(source)) {
  setup(source->mName);
}

TImage3DVolumeDisplayWindow::~TImage3DVolumeDisplayWindow() {
  // The display goes first, so that its timer never fires on missing controls.
  volumeDisplay.reset();
}

void TImage3DVolumeDisplayWindow::setupColorTables() {
  for (QList<QRgb>* list : {&colorTable1, &colorTable2, &colorTable3, &inputColorTable, &outputColorTable})
    list->resize(256);
  colorTable1 = listOf(view3d::BaseColorTable(1));
  colorTable2 = listOf(view3d::BaseColorTable(2));
  colorTable3 = listOf(view3d::BaseColorTable(3));
  inputColorTable = colorTable1;
  outputColorTable = colorTable1;
}

std::array<QRgb, 256> TImage3DVolumeDisplayWindow::shownOutputColors() const {
  std::array<QRgb, 256> colours = view3d::BaseColorTable(1);
  if (!outputScale || outputScale->mColors.size() < 256) return colours;
  for (int i = 0; i < 256; ++i) colours[size_t(i)] = outputScale->mColors[i];
  return colours;
}

QWidget* TImage3DVolumeDisplayWindow::buildControlPanel() {
  auto* panel = new QWidget;
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(2, 2, 2, 2);
  // The strips and the look-up curve.
  auto* scales = new QHBoxLayout;
  scales->setSpacing(2);
  auto strip = [panel](TColorTableFrame* frame, const char* name) {
    frame->setObjectName(name);
    frame->setMinimumWidth(20);
    frame->setMaximumWidth(24);
    frame->setFixedHeight(128);
    frame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    return frame;
  };
  pickColorsFrame = strip(new TColorTableFrame(panel), "PickColors");
  colorScale = strip(new TColorTableFrame(panel), "ColorScale");
  outputScale = static_cast<TColorTableDisplayFrame*>(strip(new TColorTableDisplayFrame(panel), "OutputScale"));
  for (QWidget* w : {static_cast<QWidget*>(pickColorsFrame), static_cast<QWidget*>(colorScale),
                     static_cast<QWidget*>(outputScale)})
    scales->addWidget(w);
  auto* curve = new QVBoxLayout;
  curve->addWidget(displayControl->displayLUT());
  inputScale = named(new TColorTableFrame(panel), "InputScale");
  inputScale->setFixedWidth(128);
  inputScale->setMinimumHeight(20);
  inputScale->setMaximumHeight(24);
  curve->addWidget(inputScale);
  scales->addLayout(curve);
  column->addLayout(scales);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(named(new QPushButton("Invert", panel), "invertColorTable"));
  buttons->addWidget(named(new QPushButton("Reset", panel), "resetColorTable"));
  column->addLayout(buttons);
  auto* logScale = named(new QCheckBox("Log Scale", panel), "LogScale");
  logScale->hide();
  column->addWidget(logScale);
  for (auto [slider, caption] : {std::pair{"brightnessSlider", "Brightness"}, std::pair{"contrastSlider", "Contrast"}}) {
    auto* row = new QHBoxLayout;
    row->addWidget(horizontalSlider(panel, slider, 0, 100, 50));
    row->addWidget(new QLabel(caption, panel));
    column->addLayout(row);
  }
  // Black and white levels.
  auto* limits = named(new QGroupBox("Display Limits (Black / White)", panel), "groupBox");
  auto* limitsColumn = new QVBoxLayout(limits);
  QFont small = font();
  small.setPointSize(11);
  for (bool black : {true, false}) {
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(black ? "Min:" : "Max:", limits);
    caption->setFixedWidth(30);
    auto* value = named(new QLabel(black ? "0.000" : "1.00000", limits), black ? "minValueLabel" : "maxValueLabel");
    value->setMinimumWidth(60);
    auto* edit = named(new QLineEdit(black ? "0.0" : "1.0", limits),
                       black ? "MinDisplayIntensityValue" : "MaxDisplayIntensityValue");
    edit->setFixedWidth(70);
    for (QWidget* w : {static_cast<QWidget*>(caption), static_cast<QWidget*>(value), static_cast<QWidget*>(edit)}) {
      w->setFont(small);
      row->addWidget(w);
    }
    limitsColumn->addLayout(row);
    limitsColumn->addWidget(
        horizontalSlider(limits, black ? "minIntensitySlider" : "maxIntensitySlider", 0, 100, black ? 0 : 100));
  }
  auto* transparent = named(new QCheckBox("Transparent Black/White levels", limits), "rescaleColorTable");
  transparent->setFont(small);
  limitsColumn->addWidget(transparent);
  column->addWidget(limits);
  column->addWidget(named(new QLabel("Complex Data Display Mode", panel), "label_3"));
  auto* mode = named(new QComboBox(panel), "complexDisplayMode");
  mode->addItems({"Modulus", "Phase", "Modulus Square", "Real", "Imaginary"});
  column->addWidget(mode);
  // Texture detail.
  auto* detail = named(new QGroupBox("Texture Detail", panel), "groupBox_2");
  auto* detailColumn = new QVBoxLayout(detail);
  for (auto [name, caption] : {std::pair{"textureDetailLow", "Low "}, std::pair{"textureDetailMedium", "Medium"},
                               std::pair{"textureDetailHigh", "High"}})
    detailColumn->addWidget(named(new QRadioButton(caption, detail), name));
  column->addWidget(detail);
  // Colour tables.
  auto* tables = named(new QGroupBox("Color Table", panel), "groupBoxColorTable");
  auto* tablesColumn = new QVBoxLayout(tables);
  for (int i = 1; i <= 3; ++i) {
    auto* row = new QHBoxLayout;
    row->addWidget(named(new QRadioButton(tables), QString("selectColorTable%1").arg(i).toLatin1().constData()));
    auto* frame = new TColorTableFrame(tables);
    frame->setObjectName(QString("colorTable%1Frame").arg(i));
    frame->setMinimumWidth(128);
    frame->setMaximumWidth(256);
    frame->setFixedHeight(16);
    frame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    row->addWidget(frame);
    tablesColumn->addLayout(row);
  }
  column->addWidget(tables);
  column->addWidget(named(new QCheckBox("Show Grid Axes", panel), "showGrid"));
  column->addStretch();
  column->addWidget(named(new QPushButton("Update", panel), "update"));
  return panel;
}

QWidget* TImage3DVolumeDisplayWindow::buildSlicePanel() {
  auto* panel = new QWidget;
  auto* column = new QVBoxLayout(panel);
  const int n[3] = {image3D->array->nx, image3D->array->ny, image3D->array->nz};
  for (int axis = 0; axis < 3; ++axis) {
    const QString a = kAxisNames[axis];
    auto* group = new QGroupBox(panel);
    auto* inner = new QVBoxLayout(group);
    auto* check = new QCheckBox(QString("Slice Volume on %1 axis").arg(a), group);
    check->setObjectName("slice" + a + "CheckBox");
    inner->addWidget(check);
    auto* extract = new QPushButton("Extract Slice", group);
    extract->setObjectName("extract" + a + "Slice");
    inner->addWidget(extract);
    auto* slider = horizontalSlider(group, "", 0, std::max(0, n[axis] - 1), std::max(0, n[axis] - 1) / 2);
    slider->setObjectName("slice" + a + "Slider");
    inner->addWidget(slider);
    auto* frame = new QFrame(group);
    frame->setObjectName(QString("sliceFrame%1").arg(axis + 1));
    frame->setFixedSize(160, 160);
    frame->setFrameStyle(QFrame::Box);
    auto* label = new QLabel(frame);
    label->setObjectName("slice" + a + "Label");
    label->setFrameStyle(QFrame::Box);
    label->setScaledContents(true);
    // Fitted into the frame with the aspect of its slice, centred.
    const double w = axis == 0 ? n[2] : n[0], h = axis == 1 ? n[2] : n[1];
    const double r = w > 0 ? h / w : 1.0;
    const int lw = r > 1 ? int(160 / r) : 160;
    const int lh = r < 1 ? int(lw * r) : 160;
    label->setGeometry(80 - lw / 2, 80 - lh / 2, lw, lh);
    inner->addWidget(frame);
    column->addWidget(group);
    ConnectClick(extract, this, [this, axis] { extractSlice(axis); });
  }
  auto* frames = named(new QCheckBox("Draw Slice Frames", panel), "drawSliceFramesCheckBox");
  QFont f = font();
  f.setPointSize(12);
  frames->setFont(f);
  column->addWidget(frames);
  column->addStretch();
  return panel;
}

void TImage3DVolumeDisplayWindow::setup(const QString& sourceName) {
  setObjectName("TImage3DVolumeDisplayWindow");
  SetWindowType(FourCharCodeOf("3dvd"));
  resize(1177, 800);
  setMinimumHeight(800);
  SetWindowTitle(sourceName + QStringLiteral(": 3D Volume Display"));
  const TArray3D& data = *image3D->array;

  displayControl = new TImageControlDockWidget(this);
  // The panel scrolls when the screen is lower, or the fonts wider, than
  // its controls need.
  auto* controlScroll = new QScrollArea;
  controlScroll->setWidgetResizable(true);
  controlScroll->setFrameShape(QFrame::NoFrame);
  controlScroll->setWidget(buildControlPanel());
  displayControl->setWidget(controlScroll);
  addDockWidget(Qt::RightDockWidgetArea, displayControl);
  auto* sliceDock = new QDockWidget(QStringLiteral("Slice Display"), this);
  sliceDock->setObjectName("sliceDisplay");
  sliceDock->setMinimumWidth(200);
  sliceDock->setMaximumWidth(202);
  sliceDock->setMinimumHeight(720);
  sliceDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
  auto* sliceScroll = new QScrollArea;
  sliceScroll->setWidgetResizable(true);
  sliceScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sliceScroll->setFrameShape(QFrame::NoFrame);
  sliceScroll->setWidget(buildSlicePanel());
  sliceDock->setWidget(sliceScroll);
  addDockWidget(Qt::LeftDockWidgetArea, sliceDock);

  // Texture detail captions; the finer levels come from the background build.
  const view3d::TextureSize low = view3d::DetailSize(data.nx, data.ny, data.nz, view3d::DetailLevel::Low);
  auto* lowButton = control<QRadioButton>("textureDetailLow");
  lowButton->setText(QString("Low (%1x%2x%3)").arg(low.width).arg(low.height).arg(low.depth));
  lowButton->setChecked(low.exists());
  lowButton->setEnabled(low.exists());
  for (const char* name : {"textureDetailMedium", "textureDetailHigh"}) {
    control<QRadioButton>(name)->setText("Generating...");
    control<QRadioButton>(name)->setEnabled(false);
  }
  control<QCheckBox>("showGrid")->setChecked(true);
  control<QComboBox>("complexDisplayMode")->setEnabled(data.isComplex);

  graph = GraphPlatformCanDraw() ? new Q3DScatter : nullptr;
  if (graph && GraphCanDraw(*graph)) {
    container = QWidget::createWindowContainer(graph, this);
    container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    container->setFocusPolicy(Qt::ClickFocus);
  } else {
    // Without OpenGL only the controls and slice extraction work.
    delete graph;
    graph = nullptr;
    auto* note = new QLabel(QStringLiteral("The volume view needs OpenGL, which is not available here"), this);
    note->setAlignment(Qt::AlignCenter);
    container = note;
    Report("Volume display: no OpenGL context, the volume is not drawn\n");
  }
  setCentralWidget(container);

  setupColorTables();
  control<TColorTableFrame>("colorTable1Frame")->setColorTable(&colorTable1);
  control<TColorTableFrame>("colorTable2Frame")->setColorTable(&colorTable2);
  control<TColorTableFrame>("colorTable3Frame")->setColorTable(&colorTable3);
  inputScale->setColorTable(&inputColorTable);
  outputScale->setColorTable(&outputColorTable);
  outputScale->mRotatable = true;
  outputScale->setCursor(Qt::SizeVerCursor);
  colorScale->setColorTable(&colorTable1);
  pickColorsFrame->setColorTable(&colorTable3);
  control<QRadioButton>("selectColorTable1")->setChecked(true);

  volumeDisplay = std::make_unique<TImage3DVolumeDisplay>(graph, image3D.get(), this);
  volumeDisplay->setMediumDetailRB(control<QRadioButton>("textureDetailMedium"));
  volumeDisplay->setHighDetailRB(control<QRadioButton>("textureDetailHigh"));
  volumeDisplay->setSliceSliders(control<QSlider>("sliceXSlider"), control<QSlider>("sliceYSlider"),
                                 control<QSlider>("sliceZSlider"));
  volumeDisplay->setSliceLabels(control<QLabel>("sliceXLabel"), control<QLabel>("sliceYLabel"),
                                control<QLabel>("sliceZLabel"));
  connectControls();
  currentColorTable = 1;
  SetupMenuCallBacks();
  show();
}

void TImage3DVolumeDisplayWindow::connectControls() {
  TImage3DVolumeDisplay* d = volumeDisplay.get();
  const char* axes[3] = {"X", "Y", "Z"};
  void (TImage3DVolumeDisplay::*slicing[3])(int) = {&TImage3DVolumeDisplay::sliceX, &TImage3DVolumeDisplay::sliceY,
                                                    &TImage3DVolumeDisplay::sliceZ};
  void (TImage3DVolumeDisplay::*moving[3])(int) = {&TImage3DVolumeDisplay::adjustSliceX,
                                                   &TImage3DVolumeDisplay::adjustSliceY,
                                                   &TImage3DVolumeDisplay::adjustSliceZ};
  for (int i = 0; i < 3; ++i) {
    connect(control<QCheckBox>(QString("slice%1CheckBox").arg(axes[i]).toLatin1()), &QCheckBox::stateChanged, d,
            slicing[i]);
    connect(control<QSlider>(QString("slice%1Slider").arg(axes[i]).toLatin1()), &QSlider::valueChanged, d, moving[i]);
  }
  connect(control<QRadioButton>("textureDetailLow"), &QRadioButton::toggled, d, &TImage3DVolumeDisplay::toggleLowDetail);
  connect(control<QRadioButton>("textureDetailMedium"), &QRadioButton::toggled, d,
          &TImage3DVolumeDisplay::toggleMediumDetail);
  connect(control<QRadioButton>("textureDetailHigh"), &QRadioButton::toggled, d,
          &TImage3DVolumeDisplay::toggleHighDetail);
  connect(control<QComboBox>("complexDisplayMode"), &QComboBox::currentIndexChanged, d,
          &TImage3DVolumeDisplay::setComplexDisplayMode);
  connect(control<QCheckBox>("drawSliceFramesCheckBox"), &QCheckBox::stateChanged, d,
          &TImage3DVolumeDisplay::setDrawSliceFrames);
  connect(control<QRadioButton>("selectColorTable1"), &QRadioButton::toggled, this,
          &TImage3DVolumeDisplayWindow::toggleColorTable1);
  connect(control<QRadioButton>("selectColorTable2"), &QRadioButton::toggled, this,
          &TImage3DVolumeDisplayWindow::toggleColorTable2);
  connect(control<QRadioButton>("selectColorTable3"), &QRadioButton::toggled, this,
          &TImage3DVolumeDisplayWindow::toggleColorTable3);
  auto* transparent = control<QCheckBox>("rescaleColorTable");
  connect(transparent, &QCheckBox::stateChanged, d, [d](int state) { d->toggleTransparentBlackWhiteLevels(state != 0); });
  auto* update = control<QPushButton>("update");
  ConnectClick(update, this, &TImage3DVolumeDisplayWindow::updateVolumeDisplay);
  connect(transparent, &QCheckBox::clicked, update, &QPushButton::click);
  auto* black = control<QSlider>("minIntensitySlider");
  auto* white = control<QSlider>("maxIntensitySlider");
  connect(black, &QSlider::sliderMoved, this, &TImage3DVolumeDisplayWindow::blackLevelMoved);
  connect(white, &QSlider::sliderMoved, this, &TImage3DVolumeDisplayWindow::whiteLevelMoved);
  connect(black, &QSlider::sliderReleased, update, &QPushButton::click);
  connect(white, &QSlider::sliderReleased, update, &QPushButton::click);
  TLUTDisplay* lut = displayControl->displayLUT();
  auto* brightness = control<QSlider>("brightnessSlider");
  auto* contrast = control<QSlider>("contrastSlider");
  connect(brightness, &QSlider::sliderMoved, d, &TImage3DVolumeDisplay::setBrightnessValue);
  connect(brightness, &QSlider::sliderMoved, lut, &TLUTDisplay::setBrightnessValue);
  connect(contrast, &QSlider::sliderMoved, d, &TImage3DVolumeDisplay::setContrastValue);
  connect(contrast, &QSlider::sliderMoved, lut, &TLUTDisplay::setContrastValue);
  ConnectClick(control<QPushButton>("invertColorTable"), this, &TImage3DVolumeDisplayWindow::invertLUT);
  ConnectClick(control<QPushButton>("invertColorTable"), lut, &TLUTDisplay::invertContrast);
  ConnectClick(control<QPushButton>("resetColorTable"), this, &TImage3DVolumeDisplayWindow::resetLUT);
  ConnectClick(control<QPushButton>("resetColorTable"), lut, &TLUTDisplay::resetLUT);
  connect(control<QCheckBox>("showGrid"), &QCheckBox::stateChanged, d, &TImage3DVolumeDisplay::toggleShowGrid);
  connect(outputScale, &TColorTableFrame::colorTableEntriesChanged, d, &TImage3DVolumeDisplay::outputColorTableChanged);
  connect(outputScale, &TColorTableFrame::colorTableChanged, d, &TImage3DVolumeDisplay::outputColorTableChanged);
  connect(control<QLineEdit>("MinDisplayIntensityValue"), &QLineEdit::textEdited, this,
          &TImage3DVolumeDisplayWindow::blackLevelEdited);
  connect(control<QLineEdit>("MaxDisplayIntensityValue"), &QLineEdit::textEdited, this,
          &TImage3DVolumeDisplayWindow::whiteLevelEdited);
  for (TColorTableFrame* picker : {colorScale, pickColorsFrame})
    connect(picker, &TColorTableFrame::colorPicked, outputScale, &TColorTableFrame::setPickerColor);
}

// ---- levels -------------------------------------------------------------------------------------

void TImage3DVolumeDisplayWindow::blackLevelMoved(int p) {
  if (whiteLevelPercent < p) {
    p = int(whiteLevelPercent - 1);
    control<QSlider>("minIntensitySlider")->setValue(p);
  }
  blackLevelPercent = p;
  blackLevel = minimumValue + (maximumValue - minimumValue) * p / 100.0;
  displayBlackLevel(blackLevel);
  volumeDisplay->setBlackLevel(blackLevel);
}

void TImage3DVolumeDisplayWindow::whiteLevelMoved(int p) {
  if (blackLevelPercent > p) {
    p = int(blackLevelPercent + 1);
    control<QSlider>("maxIntensitySlider")->setValue(p);
  }
  whiteLevelPercent = p;
  whiteLevel = minimumValue + (maximumValue - minimumValue) * p / 100.0;
  displayWhiteLevel(whiteLevel);
  volumeDisplay->setWhitelevel(whiteLevel);
}

bool TImage3DVolumeDisplayWindow::readLevel(const QString& text, const char* field, double& value) {
  bool ok = false;
  value = text.trimmed().toDouble(&ok);
  if (!ok) PutMessage(QString("The %1 level \"%2\" is not a number").arg(field, text));
  return ok;
}

void TImage3DVolumeDisplayWindow::blackLevelEdited(const QString& text) {
  double v = 0.0;
  // Levels lie inside the data range.
  if (!readLevel(text, "black", v) || !(minimumValue < v && v < maximumValue)) return;
  blackLevel = v;
  blackLevelPercent = (v - minimumValue) * 100.0 / (maximumValue - minimumValue);
  if (blackLevelPercent > whiteLevelPercent) blackLevelPercent = whiteLevelPercent - 1;
  control<QSlider>("minIntensitySlider")->setValue(inear(float(blackLevelPercent)));
  volumeDisplay->setBlackLevel(v);
}

void TImage3DVolumeDisplayWindow::whiteLevelEdited(const QString& text) {
  double v = 0.0;
  if (!readLevel(text, "white", v) || !(minimumValue < v && v < maximumValue)) return;
  whiteLevel = v;
  whiteLevelPercent = (v - minimumValue) * 100.0 / (maximumValue - minimumValue);
  if (whiteLevelPercent < blackLevelPercent) whiteLevelPercent = blackLevelPercent + 1;
  control<QSlider>("maxIntensitySlider")->setValue(inear(float(whiteLevelPercent)));
  volumeDisplay->setWhitelevel(v);
}

void TImage3DVolumeDisplayWindow::displayBlackLevel(double value) {
  control<QLineEdit>("MinDisplayIntensityValue")->setText(QString::number(value, 'g', 6));
}

void TImage3DVolumeDisplayWindow::displayWhiteLevel(double value) {
  control<QLineEdit>("MaxDisplayIntensityValue")->setText(QString::number(value, 'g', 6));
}

void TImage3DVolumeDisplayWindow::setMaxValue(double value) {
  maximumValue = value;
  control<QLabel>("maxValueLabel")->setText(QString::number(value, 'g', 6));
  whiteLevel = minimumValue + (maximumValue - minimumValue) * whiteLevelPercent / 100.0;
  displayWhiteLevel(whiteLevel);
}

void TImage3DVolumeDisplayWindow::setMinValue(double value) {
  minimumValue = value;
  control<QLabel>("minValueLabel")->setText(QString::number(value, 'g', 6));
  blackLevel = minimumValue + (maximumValue - minimumValue) * blackLevelPercent / 100.0;
  displayBlackLevel(blackLevel);
}

void TImage3DVolumeDisplayWindow::updateVolumeDisplay() { volumeDisplay->updateDisplay(); }

// ---- colour tables ------------------------------------------------------------------------------

void TImage3DVolumeDisplayWindow::toggleColorTable(int table, bool on) {
  if (!on) return;
  QList<QRgb>* list = table == 1 ? &colorTable1 : table == 2 ? &colorTable2 : &colorTable3;
  outputScale->setColorTable(list);
  outputScale->updateColors();
  if (table == 1) volumeDisplay->toggleColorTable1(true);
  if (table == 2) volumeDisplay->toggleColorTable2(true);
  if (table == 3) volumeDisplay->toggleColorTable3(true);
  volumeDisplay->outputColorTableChanged();
  currentColorTable = table;
}

void TImage3DVolumeDisplayWindow::invertLUT() { volumeDisplay->invertLUT(); }

void TImage3DVolumeDisplayWindow::resetLUT() {
  setupColorTables();
  toggleColorTable(currentColorTable, true);
  outputScale->reset();
  volumeDisplay->resetLUT();
  control<QSlider>("brightnessSlider")->setValue(50);
  control<QSlider>("contrastSlider")->setValue(50);
}

// ---- slices -------------------------------------------------------------------------------------

void TImage3DVolumeDisplayWindow::extractSlice(int axis) {
  const int position = control<QSlider>(QString("slice%1Slider").arg(kAxisNames[axis]).toLatin1())->value();
  const view3d::SliceAxis sliceAxis = axis == 0 ? view3d::SliceAxis::X : axis == 1 ? view3d::SliceAxis::Y : view3d::SliceAxis::Z;
  std::unique_ptr<TImage> slice =
      view3d::ExtractVolumeSlice(*image3D->array, sliceAxis, position, control<QComboBox>("complexDisplayMode")->currentIndex());
  if (!slice) return;
  // The palette is what the output scale shows now.
  const std::array<QRgb, 256> shown = shownOutputColors();
  QList<unsigned int> colours(shown.begin(), shown.end());
  TPalette palette(&colours);
  slice->SetPalette(&palette);
  slice.release()->Display();
}

void TImage3DVolumeDisplayWindow::on_actionFileMenuAboutToShow() {
  if (gFrontWindow != this) return;
  TWindow::on_actionFileMenuAboutToShow();
  if (QAction* save = gTheApp ? gTheApp->FindAction("actionSaveWindow") : nullptr) save->setEnabled(true);
}

bool TImage3DVolumeDisplayWindow::GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) {
  if (static_cast<unsigned int>(id) == FourCharCode("svwn") || static_cast<unsigned int>(id) == FourCharCode("prnt")) {
    if (enabled) *enabled = true;
    if (marked) *marked = false;
    return true;
  }
  return TWindow::GetCommandStatus(id, enabled, marked);
}

void TImage3DVolumeDisplayWindow::doCommandPrint() {
  if (gFrontWindow != this) return;
  // The graph at the size of its container, scaled by the frame's size.
  const bool printed = PrintFrame(
      this,
      [this] {
        if (!graph || !GraphCanDraw(*graph) || !container) return grab().toImage();
        return graph->renderToImage(0, container->size());
      },
      [](const QImage& frame) { return frame.size(); },
      [](const QImage& frame, QSize) { return QRect(QPoint(0, 0), frame.size()); });
  if (!printed) return;
  if (container) container->repaint();
  UpdateWindow();
}

void TImage3DVolumeDisplayWindow::doCommandSaveScreen() {
  if (gFrontWindow != this) return;
  // The graph at its own size in device pixels; without a graph, the window.
  SaveScreen(this, windowTitle(), [this] {
    if (!graph || !GraphCanDraw(*graph)) return grab().toImage();
    const qreal ratio = graph->devicePixelRatio();
    QImage frame = graph->renderToImage(
        0, QSize(int(std::lround(graph->width() * ratio)), int(std::lround(graph->height() * ratio))));
    frame.setDevicePixelRatio(ratio);
    return frame;
  });
  if (graph) graph->requestUpdate();
  if (container) container->repaint();
  UpdateWindow();
}
