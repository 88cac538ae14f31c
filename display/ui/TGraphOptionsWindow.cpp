#include "display/ui/TGraphOptionsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "core/drawing/Colors.h"
#include "core/drawing/TColorButton.h"
#include "display/ui/TGraphWidget.h"
#include "display/ui/TGraphWindow.h"

namespace {

QString limitText(float v) { return QString::number(double(v), 'g', 6); }

// A whole number as typed, or 0 when the text is none or does not fit.
int optionsInteger(const QString& text) {
  bool ok = false;
  const long long v = text.trimmed().toLongLong(&ok);
  if (!ok || v < INT_MIN || v > INT_MAX) return 0;
  return int(v);
}

QRadioButton* namedRadio(const char* name, const char* caption, QWidget* parent) {
  auto* button = new QRadioButton(caption, parent);
  button->setObjectName(name);
  return button;
}

QLineEdit* namedEdit(const char* name, const char* text, QWidget* parent) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(name);
  return edit;
}

} // namespace

TGraphOptionsWindow::TGraphOptionsWindow(TGraphWindow* window)
    : QDialog(window), mGraphWindow(window), mHost(window), mOwnerWidget(window) {
  construct();
}

TGraphOptionsWindow::TGraphOptionsWindow(TGraphWidget* widget)
    : QDialog(widget), mGraphWidget(widget), mHost(widget), mOwnerWidget(widget) {
  construct();
}

TGraphOptionsWindow::~TGraphOptionsWindow() {
  if (mHost) mHost->ForgetOptionsWindow(this);
}

void TGraphOptionsWindow::construct() {
  // A floating window of its own, beside the graph.
  setWindowFlags(Qt::Tool);
  build();
  mNumGraphs = mHost->NumberOfGraphs();
  float x0, x1, y0, y1;
  mHost->GetLimits(&x0, &x1, &y0, &y1);
  mXMin->setText(limitText(x0));
  mXMax->setText(limitText(x1));
  mYMin->setText(limitText(y0));
  mYMax->setText(limitText(y1));
  if (mNumGraphs == 1) {
    mChangeAll->setEnabled(false);
    mChangeAll->setChecked(false);
  } else {
    mChangeAll->setChecked(true);
  }
  for (int g = 1; g <= mNumGraphs; ++g) mSwitchGraph->addItem(QString::asprintf("Graph Number %d", g));
  mSwitchGraph->setCurrentIndex(0);
  mSwitchGraph->setEnabled(mSwitchGraph->count() > 1);
  Initialize();
}

void TGraphOptionsWindow::build() {
  setObjectName("TGraphOptionsWindow");
  setWindowTitle("Graph Window Style");
  resize(299, 436);
  setMinimumSize(258, 300);
  setMaximumSize(600, 600);
  QFont font12 = font();
  font12.setPointSize(12);
  setFont(font12);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(4);
  layout->setContentsMargins(6, 6, 6, 6);
  mSwitchGraph = new QComboBox(this);
  mSwitchGraph->setObjectName("switchGraph");
  layout->addWidget(mSwitchGraph);

  auto* axes = new QGridLayout;
  auto* minLabel = new QLabel("Min", this);
  minLabel->setObjectName("label_3");
  auto* maxLabel = new QLabel("Max", this);
  maxLabel->setObjectName("label_4");
  axes->addWidget(minLabel, 0, 1);
  axes->addWidget(maxLabel, 0, 2);
  auto* xLabel = new QLabel("X-Axis", this);
  xLabel->setObjectName("label");
  auto* yLabel = new QLabel("Y-Axis", this);
  yLabel->setObjectName("label_2");
  mXMin = namedEdit("xMin", "0", this);
  mXMax = namedEdit("xMax", "0", this);
  mYMin = namedEdit("yMin", "0", this);
  mYMax = namedEdit("yMax", "0", this);
  axes->addWidget(xLabel, 1, 0);
  axes->addWidget(mXMin, 1, 1);
  axes->addWidget(mXMax, 1, 2);
  axes->addWidget(yLabel, 2, 0);
  axes->addWidget(mYMin, 2, 1);
  axes->addWidget(mYMax, 2, 2);
  layout->addLayout(axes);

  auto* gridRow = new QHBoxLayout;
  mDrawGrid = new QCheckBox("Draw Grid", this);
  mDrawGrid->setObjectName("drawGrid");
  auto* colourLabel = new QLabel("Fill/Line Color", this);
  colourLabel->setObjectName("label_5");
  mLineColor = new TColorButton(this);
  mLineColor->setObjectName("lineColor");
  gridRow->addWidget(mDrawGrid);
  gridRow->addWidget(colourLabel);
  gridRow->addWidget(mLineColor);
  layout->addLayout(gridRow);

  auto* opacityRow = new QHBoxLayout;
  auto* opacityLabel = new QLabel("Opacity", this);
  opacityLabel->setObjectName("label_7");
  mOpacityValue = namedEdit("opacityValue", "100", this);
  auto* percent = new QLabel("%", this);
  percent->setObjectName("label_9");
  mOpacitySlider = new QSlider(Qt::Horizontal, this);
  mOpacitySlider->setObjectName("opacitySlider");
  mOpacitySlider->setRange(0, 99);
  mOpacitySlider->setValue(99);
  opacityRow->addWidget(opacityLabel);
  opacityRow->addWidget(mOpacityValue);
  opacityRow->addWidget(percent);
  opacityRow->addWidget(mOpacitySlider);
  layout->addLayout(opacityRow);

  auto* group = new QGroupBox(this);
  group->setObjectName("groupBox_2");
  auto* groupLayout = new QGridLayout(group);
  mChangeAll = new QCheckBox("Change all", group);
  mChangeAll->setObjectName("changeAll");
  groupLayout->addWidget(mChangeAll, 0, 0, 1, 2);
  auto* styles = new QGroupBox("Graph Style", group);
  styles->setObjectName("groupBox");
  auto* stylesLayout = new QVBoxLayout(styles);
  stylesLayout->setSpacing(2);
  mStyleButtons[3] = namedRadio("drawPoints", "Points", styles);
  mStyleButtons[4] = namedRadio("drawPointsLine", "Points + Line", styles);
  mStyleButtons[1] = namedRadio("drawLine", "Line", styles);
  mStyleButtons[2] = namedRadio("drawFilledLine", "Filled + Line", styles);
  mStyleButtons[0] = namedRadio("drawFilled", "Filled", styles);
  for (int s : {3, 4, 1, 2, 0}) stylesLayout->addWidget(mStyleButtons[s]);
  mMarkerStyle = new QGroupBox("Marker Style", group);
  mMarkerStyle->setObjectName("markerStyle");
  auto* markerLayout = new QVBoxLayout(mMarkerStyle);
  markerLayout->setSpacing(2);
  mMarkerButtons[0] = namedRadio("drawSquares", "Squares", mMarkerStyle);
  mMarkerButtons[1] = namedRadio("drawCrosses", "Crosses", mMarkerStyle);
  mMarkerButtons[2] = namedRadio("drawCircles", "Circles", mMarkerStyle);
  for (QRadioButton* button : mMarkerButtons) markerLayout->addWidget(button);
  mDrawFilledMarkers = new QCheckBox("Draw Filled", mMarkerStyle);
  mDrawFilledMarkers->setObjectName("drawFilledMarkers");
  QFont font11 = font12;
  font11.setPointSize(11);
  mDrawFilledMarkers->setFont(font11);
  markerLayout->addWidget(mDrawFilledMarkers);
  auto* sizeRow = new QHBoxLayout;
  auto* sizeLabel = new QLabel("Size", mMarkerStyle);
  sizeLabel->setObjectName("label_6");
  mMarkerSize = namedEdit("markerSize", "2", mMarkerStyle);
  sizeRow->addWidget(sizeLabel);
  sizeRow->addWidget(mMarkerSize);
  markerLayout->addLayout(sizeRow);
  groupLayout->addWidget(styles, 1, 0);
  groupLayout->addWidget(mMarkerStyle, 1, 1);
  layout->addWidget(group);

  mFillStyle = new QGroupBox("Fill / Bar Style", this);
  mFillStyle->setObjectName("fillStyle");
  auto* fillLayout = new QGridLayout(mFillStyle);
  mSolidFill = namedRadio("solidFill", "Solid Fill ", mFillStyle);
  mBarChart = namedRadio("barChart", "Columns", mFillStyle);
  mCenter = new QCheckBox("Center on data point", mFillStyle);
  mCenter->setObjectName("center");
  mColumnWidth = namedEdit("columnWidth", "50", mFillStyle);
  auto* widthLabel = new QLabel("% Width between points", mFillStyle);
  widthLabel->setObjectName("label_8");
  fillLayout->addWidget(mSolidFill, 0, 0);
  fillLayout->addWidget(mCenter, 0, 1);
  fillLayout->addWidget(mBarChart, 1, 0);
  fillLayout->addWidget(mColumnWidth, 1, 1);
  fillLayout->addWidget(widthLabel, 1, 2);
  layout->addWidget(mFillStyle);

  // The form at the size its fonts need, within the window's limits.
  const QSize needed = sizeHint();
  resize(std::clamp(needed.width(), 299, 600), std::clamp(needed.height(), 436, 600));

  setTabOrder(mXMin, mXMax);
  setTabOrder(mXMax, mYMin);
  setTabOrder(mYMin, mYMax);
  setTabOrder(mYMax, mDrawGrid);
  setTabOrder(mDrawGrid, mLineColor);
  setTabOrder(mLineColor, mDrawFilledMarkers);
  setTabOrder(mDrawFilledMarkers, mMarkerSize);

  connect(mSwitchGraph, qOverload<int>(&QComboBox::currentIndexChanged), this, &TGraphOptionsWindow::setActiveGraph);
  connect(mXMin, &QLineEdit::textEdited, this, &TGraphOptionsWindow::xMinEdited);
  connect(mXMax, &QLineEdit::textEdited, this, &TGraphOptionsWindow::xMaxEdited);
  connect(mYMin, &QLineEdit::textEdited, this, &TGraphOptionsWindow::yMinEdited);
  connect(mYMax, &QLineEdit::textEdited, this, &TGraphOptionsWindow::yMaxEdited);
  connect(mMarkerSize, &QLineEdit::textEdited, this, &TGraphOptionsWindow::spotSizeEdited);
  connect(mOpacitySlider, &QSlider::sliderMoved, this, &TGraphOptionsWindow::opacityChanged);
  connect(mOpacitySlider, &QSlider::actionTriggered, this, [this](int action) {
    // Clicks and keys on the slider as well as drags; a value set from code runs nothing.
    if (action != QAbstractSlider::SliderMove) opacityChanged(mOpacitySlider->sliderPosition());
  });
  connect(mOpacityValue, &QLineEdit::textEdited, this, &TGraphOptionsWindow::opacityEdited);
  connect(mDrawFilledMarkers, &QCheckBox::clicked, this, &TGraphOptionsWindow::drawFilledChanged);
  connect(mDrawGrid, &QCheckBox::clicked, this, &TGraphOptionsWindow::drawGridChanged);
  connect(mStyleButtons[3], &QRadioButton::clicked, this, &TGraphOptionsWindow::drawPointsClicked);
  connect(mStyleButtons[4], &QRadioButton::clicked, this, &TGraphOptionsWindow::drawPointsLineClicked);
  connect(mStyleButtons[1], &QRadioButton::clicked, this, &TGraphOptionsWindow::drawLineClicked);
  connect(mStyleButtons[0], &QRadioButton::clicked, this, &TGraphOptionsWindow::drawFilledClicked);
  connect(mStyleButtons[2], &QRadioButton::clicked, this, &TGraphOptionsWindow::drawFilledLineClicked);
  connect(mMarkerButtons[0], &QRadioButton::clicked, this, &TGraphOptionsWindow::drawSquaresClicked);
  connect(mMarkerButtons[1], &QRadioButton::clicked, this, &TGraphOptionsWindow::drawCrossesClicked);
  connect(mMarkerButtons[2], &QRadioButton::clicked, this, &TGraphOptionsWindow::drawCirclesClicked);
  connect(mSolidFill, &QRadioButton::clicked, this, &TGraphOptionsWindow::drawFilled);
  connect(mBarChart, &QRadioButton::clicked, this, &TGraphOptionsWindow::drawColumns);
  connect(mCenter, &QCheckBox::clicked, this, &TGraphOptionsWindow::centerColumns);
  connect(mColumnWidth, &QLineEdit::textEdited, this, &TGraphOptionsWindow::columnSizeEdited);
}

void TGraphOptionsWindow::Initialize() {
  mActiveGraph = 0;
  showRecord();
  connect(mLineColor, &TColorButton::modified, this, &TGraphOptionsWindow::changeColor, Qt::UniqueConnection);
  mInitialized = true;
}

void TGraphOptionsWindow::Update() {
  float x0, x1, y0, y1;
  mHost->GetLimits(&x0, &x1, &y0, &y1);
  mXMin->setText(limitText(x0));
  mXMax->setText(limitText(x1));
  mYMin->setText(limitText(y0));
  mYMax->setText(limitText(y1));
  showRecord();
  mLineColor->update();
  mSwitchGraph->setEnabled(mSwitchGraph->count() > 1);
  update();
}

GraphProperties* TGraphOptionsWindow::activeRecord() {
  auto& records = mHost->PropertiesList();
  if (mActiveGraph < 0 || size_t(mActiveGraph) >= records.size()) return nullptr;
  return &records[size_t(mActiveGraph)];
}

template <class Set>
void TGraphOptionsWindow::changeRecords(Set set, bool withDefault) {
  if (changeAllOn()) {
    auto& records = mHost->PropertiesList();
    for (int g = 0; g < firstRecords(); ++g) set(records[size_t(g)]);
    if (withDefault) set(mHost->DefaultProperties());
  } else if (GraphProperties* r = activeRecord()) {
    set(*r);
  }
}

bool TGraphOptionsWindow::changeAllOn() const { return mChangeAll && mChangeAll->isChecked(); }

int TGraphOptionsWindow::firstRecords() const {
  return std::min(mNumGraphs, int(mHost->PropertiesList().size()));
}

// The owner repainted without being activated: the field being typed in keeps the focus.
void TGraphOptionsWindow::repaintOwner() { mOwnerWidget->update(); }

void TGraphOptionsWindow::enableGroupsForStyle(int style) {
  switch (style) {
  case kGraphLine:
    mMarkerStyle->setEnabled(false);
    mFillStyle->setEnabled(false);
    break;
  case kGraphPoints:
  case kGraphPointsLine:
    mMarkerStyle->setEnabled(true);
    mFillStyle->setEnabled(false);
    break;
  case kGraphFilled:
  case kGraphFilledLine:
    mMarkerStyle->setEnabled(false);
    mFillStyle->setEnabled(true);
    break;
  default: break;
  }
}

void TGraphOptionsWindow::showRecord() {
  GraphProperties* r = activeRecord();
  if (!r) return;
  mMarkerSize->setText(QString::number(r->mMarkerSize));
  mDrawGrid->setChecked(r->mDrawGrid);
  mDrawFilledMarkers->setChecked(r->mMarkersFilled);
  for (int s = 0; s < 5; ++s) {
    mStyleButtons[s]->setAutoExclusive(false);
    mStyleButtons[s]->setChecked(s == int(r->mGraphStyle));
    mStyleButtons[s]->setAutoExclusive(true);
  }
  for (int s = 0; s < 3; ++s) {
    mMarkerButtons[s]->setAutoExclusive(false);
    mMarkerButtons[s]->setChecked(s == r->mPointStyle);
    mMarkerButtons[s]->setAutoExclusive(true);
  }
  TRGBColor shown = r->mColor;
  shown.alpha = 1.0f;
  mLineColor->setColor(shown);
  mOpacityValue->setText(QString::number(int(r->mColor.alpha * 100.0f)));
  mOpacitySlider->setValue(int(r->mColor.alpha * 99.0f));
  enableGroupsForStyle(r->mGraphStyle);
  if (r->mDrawColumns) {
    mSolidFill->setChecked(false);
    mBarChart->setChecked(true);
    mCenter->setChecked(true);
    mCenter->setEnabled(false);
    mColumnWidth->setEnabled(true);
  } else {
    mSolidFill->setChecked(true);
    mBarChart->setChecked(false);
    mCenter->setChecked(r->mCenterColumns);
    mCenter->setEnabled(true);
    mColumnWidth->setEnabled(false);
  }
  mColumnWidth->setText(QString::number(double(r->mColumnWidth) * 100.0, 'g', 6));
}

void TGraphOptionsWindow::setActiveGraph(int index) {
  if (!mInitialized) return;
  mHost->switchActiveGraph(index);
  mActiveGraph = index;
  {
    const QSignalBlocker blocker(mSwitchGraph);
    mSwitchGraph->setCurrentIndex(index);
  }
  Update();
}

void TGraphOptionsWindow::limitEdited(const QString& text, int which) {
  // Text that is not a number leaves the limit as it was, like a limit on
  // the wrong side of the other one.
  bool ok = false;
  const float v = text.trimmed().toFloat(&ok);
  if (!ok) return;
  float x0, x1, y0, y1;
  mHost->GetLimits(&x0, &x1, &y0, &y1);
  switch (which) {
  case 0:
    if (!(v < x1)) return;
    x0 = v;
    break;
  case 1:
    if (!(v > x0)) return;
    x1 = v;
    break;
  case 2:
    if (!(v < y1)) return;
    y0 = v;
    break;
  default:
    if (!(v > y0)) return;
    y1 = v;
    break;
  }
  mHost->SetLimits(x0, x1, y0, y1);
  repaintOwner();
}

void TGraphOptionsWindow::xMinEdited(const QString& text) { limitEdited(text, 0); }
void TGraphOptionsWindow::xMaxEdited(const QString& text) { limitEdited(text, 1); }
void TGraphOptionsWindow::yMinEdited(const QString& text) { limitEdited(text, 2); }
void TGraphOptionsWindow::yMaxEdited(const QString& text) { limitEdited(text, 3); }

void TGraphOptionsWindow::spotSizeEdited(const QString& text) {
  // Text that is not a number is ignored (it does not read as 0).
  bool ok = false;
  const long long value = text.trimmed().toLongLong(&ok);
  if (!ok || value <= 0 || value > INT_MAX) return;
  const auto size = int16_t(value);
  if (changeAllOn()) {
    auto& records = mHost->PropertiesList();
    for (int g = 0; g < firstRecords(); ++g) records[size_t(g)].mMarkerSize = size;
    mHost->DefaultProperties().mMarkerSize = size;
    repaintOwner();
    return;
  }
  GraphProperties* r = activeRecord();
  if (!r || r->mMarkerSize == size) return;
  r->mMarkerSize = size;
  repaintOwner();
}

void TGraphOptionsWindow::setOpacity(float opacity) {
  auto& colours = mHost->ColorList();
  if (mActiveGraph >= 0 && size_t(mActiveGraph) < colours.size()) colours[size_t(mActiveGraph)].alpha = opacity;
  if (GraphProperties* r = activeRecord()) r->mColor.alpha = opacity;
}

void TGraphOptionsWindow::opacityEdited(const QString& text) {
  const int value = optionsInteger(text);
  if (value < 0 || value > 100) return;
  const float opacity = float(value) / 100.0f;
  setOpacity(opacity);
  {
    const QSignalBlocker blocker(mOpacitySlider);
    mOpacitySlider->setValue(int(opacity * 99.0f));
  }
  repaintOwner();
}

void TGraphOptionsWindow::opacityChanged(int value) {
  const float opacity = float(value) / 99.0f;
  setOpacity(opacity);
  mOpacityValue->setText(QString::number(int(opacity * 100.0f)));
  repaintOwner();
}

void TGraphOptionsWindow::drawFilledChanged(bool on) {
  changeRecords([on](GraphProperties& record) { record.mMarkersFilled = on; });
  repaintOwner();
}

void TGraphOptionsWindow::drawGridChanged(bool on) {
  for (GraphProperties& record : mHost->PropertiesList()) record.mDrawGrid = on;
  repaintOwner();
}

void TGraphOptionsWindow::changeColor(QColor colour) {
  TRGBColor rgb{};
  ConvertQColorToRGBColor(&colour, &rgb);
  auto& colours = mHost->ColorList();
  if (mActiveGraph >= 0 && size_t(mActiveGraph) < colours.size()) {
    TRGBColor& c = colours[size_t(mActiveGraph)];
    c.red = rgb.red;
    c.green = rgb.green;
    c.blue = rgb.blue;
  }
  if (GraphProperties* r = activeRecord()) {
    r->mColor.red = rgb.red;
    r->mColor.green = rgb.green;
    r->mColor.blue = rgb.blue;
  }
  repaintOwner();
  update();
}

void TGraphOptionsWindow::setStyle(int style) {
  GraphProperties* r = activeRecord();
  if (!r || r->mGraphStyle < 0 || r->mGraphStyle > 4) return;
  mStyleButtons[r->mGraphStyle]->setChecked(false);
  mStyleButtons[style]->setChecked(true);
  enableGroupsForStyle(style);
  changeRecords([style](GraphProperties& record) { record.mGraphStyle = GraphStyle(style); });
  repaintOwner();
}

void TGraphOptionsWindow::setPointStyle(int style) {
  GraphProperties* r = activeRecord();
  if (!r || r->mPointStyle < 0 || r->mPointStyle > 2) return;
  mMarkerButtons[r->mPointStyle]->setChecked(false);
  mMarkerButtons[style]->setChecked(true);
  changeRecords([style](GraphProperties& record) { record.mPointStyle = style; });
  repaintOwner();
}

void TGraphOptionsWindow::drawPointsClicked(bool) { setStyle(kGraphPoints); }
void TGraphOptionsWindow::drawPointsLineClicked(bool) { setStyle(kGraphPointsLine); }
void TGraphOptionsWindow::drawLineClicked(bool) { setStyle(kGraphLine); }
void TGraphOptionsWindow::drawFilledClicked(bool) { setStyle(kGraphFilled); }
void TGraphOptionsWindow::drawFilledLineClicked(bool) { setStyle(kGraphFilledLine); }
void TGraphOptionsWindow::drawSquaresClicked(bool) { setPointStyle(0); }
void TGraphOptionsWindow::drawCrossesClicked(bool) { setPointStyle(1); }
void TGraphOptionsWindow::drawCirclesClicked(bool) { setPointStyle(2); }

void TGraphOptionsWindow::drawFilled(bool on) {
  changeRecords([on](GraphProperties& record) { record.mDrawColumns = !on; }, false);
  mCenter->setEnabled(true);
  mColumnWidth->setEnabled(false);
  repaintOwner();
}

void TGraphOptionsWindow::drawColumns(bool on) {
  if (GraphProperties* r = activeRecord()) r->mDrawColumns = on;
  mCenter->setEnabled(false);
  mColumnWidth->setEnabled(true);
  repaintOwner();
}

void TGraphOptionsWindow::centerColumns(bool on) {
  if (GraphProperties* r = activeRecord()) r->mCenterColumns = on;
  repaintOwner();
}

void TGraphOptionsWindow::columnSizeEdited(const QString& text) {
  // Text that is not a number is ignored (it does not read as 0).
  bool ok = false;
  const float value = text.trimmed().toFloat(&ok);
  if (!ok) return;
  if (GraphProperties* r = activeRecord()) r->mColumnWidth = std::clamp(value, 1.0f, 100.0f) / 100.0f;
  repaintOwner();
}
