#include "display/ui/TGraphWidget.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/drawing/DrawingFunctions.h"
#include "core/numeric/TArray.h"
#include "display/plot/GraphFont.h"
#include "display/plot/PlotLayer.h"
#include "display/ui/TGraphMarker.h"
#include "display/ui/TGraphOptionsWindow.h"
#include "display/ui/TSimpleGraphOptionsWindow.h"
#include "core/drawing/CurrentTool.h"
#include "gui/GuiMessageSink.h"
#include "image/TSelection.h"
#include "image/TImage.h"
#include "image/TLineTrace.h"

TGraphWidget::TGraphWidget(QWidget* parent) : TDrawingArea(parent) { setUpEmpty(); }

TGraphWidget::TGraphWidget(TImage* image, QWidget* parent) : TDrawingArea(parent) {
  Initialize();
  if (image) ConvertImage(image, false);
}

TGraphWidget::TGraphWidget(const TArray* values, QWidget* parent) : TDrawingArea(parent) {
  Initialize();
  ConvertArray(values);
}

TGraphWidget::TGraphWidget(const TArray* x, const TArray* y, const char* xUnit, const char* yUnit, QWidget* parent)
    : TDrawingArea(parent) {
  Initialize();
  ConvertXYArrays(x, y, xUnit, yUnit);
}

TGraphWidget::TGraphWidget(const TImage* x, TImage* y, const char* xUnit, const char* yUnit, QWidget* parent)
    : TDrawingArea(parent) {
  Initialize();
  ConvertXYImages(x, y, xUnit, yUnit);
}

TGraphWidget::TGraphWidget(TLineTrace* trace, QWidget* parent) : TDrawingArea(parent) {
  Initialize();
  mDefaultProperties.mGraphStyle = kGraphFilled;
  followTrace(trace);
  TakeTraceProfile(trace, QString());
  SetXLimitsToData();
  SetYLimitsByMargin();
}

TGraphWidget::TGraphWidget(const TGraphWidget& other) : TDrawingArea(nullptr) {
  Initialize();
  CopyGraphsFrom(other);
  mWhiteBackground = other.mWhiteBackground;
}

TGraphWidget::~TGraphWidget() {
  // The cursor and the options windows refer to the graphs: they go first.
  if (mMarker) mMarker->Detach();
  DeleteMarker();
  delete mOptionsWindow;
  delete mSimpleOptionsWindow;
  ClearGraphs();
  if (TLineTrace* trace = mLineTrace) {
    mLineTrace = nullptr;
    trace->RemoveListener(this);
    trace->RemoveMarkerPosition();
  }
}

void TGraphWidget::followTrace(TLineTrace* trace) {
  if (trace == mLineTrace) return;
  if (mLineTrace) mLineTrace->RemoveListener(this);
  mLineTrace = trace;
  if (trace) trace->AddListener(this, MessageId("cMsk"));
}

void TGraphWidget::Update(TLineTrace* trace) {
  followTrace(trace);
  if (!trace || !trace->Profile()) return;
  if (TakeTraceProfile(trace, mImage ? mImage->GetName() : QString())) {
    SetLimits(mDataXMin, mDataXMax, mDataYMin, mDataYMax);
    ResetHostZoom();
  }
  update();
}

TObject* TGraphWidget::GetLineTrace() { return mLineTrace; }

bool TGraphWidget::ListenToMessage(TMessage& message) {
  if (message.id != MessageId("cMsk") || message.sender != mLineTrace || !mLineTrace) return false;
  // The trace is being destroyed: keep its last profile, forget the trace.
  mLineTrace = nullptr;
  return true;
}

void TGraphWidget::setUpEmpty() {
  Initialize();
  GraphProperties filled;
  filled.mGraphStyle = kGraphFilled;
  mGraphProperties.assign(1, filled);
}

void TGraphWidget::Initialize() {
  mMagnification = 1.0;
  mOriginX = mOriginY = 0.0;
  mShiftDown = mOptionDown = mControlDown = false;
  mRunningGraph = false;
  mRunningPoints.clear();
  mActiveGraph = 0;
  mNumGraphs = 0;
  mPlotArea[0] = 0.1f;
  mPlotArea[1] = 0.11f;
  mPlotArea[2] = 0.8f;
  mPlotArea[3] = 0.8f;
  mFrameWidth = 1;
  mDrawFrame = false;
  mDrawAxes = mDrawXGrid = mDrawYGrid = mDrawXLabels = mDrawYLabels = true;
  setMouseTracking(true);
}

void TGraphWidget::SetImage(TImage* image) {
  if (image == mImage) return;
  ClearGraphs();
  mNonUniformX = false;
  if (image) ConvertImage(image, true);
}

void TGraphWidget::UpdateData(const TArray* values) { UpdateValues(values); }

void TGraphWidget::LinkImage(TImage* image) {
  if (image) image->SetDrawingArea(this);
}

void TGraphWidget::ResetHostZoom() {
  mMagnification = 1.0;
  mOriginX = mOriginY = 0.0;
}

void TGraphWidget::ResetPanAndZoom() { ResetLimitsToExtents(); }

void TGraphWidget::HostAddObject(TObject* object) {
  if (!object) return;
  AddObject(object);
  object->SetDrawingArea(this);
  object->SetWindow(nullptr);
}

TObject* TGraphWidget::HostSelection() const { return mSelection; }

void TGraphWidget::SetHostSelection(TObject* selection) {
  auto* area = dynamic_cast<TSelection*>(selection);
  if (selection && !area) {
    delete selection;
    return;
  }
  if (area) area->SetDrawingArea(this);
  SetSelection(area);
}

TGraphOptionsWindow* TGraphWidget::MakeOptionsWindow() { return new TGraphOptionsWindow(this); }

void TGraphWidget::HostModifiersChanged() {
  mShiftDown = mGraphShift;
  mOptionDown = mGraphAlt;
  mControlDown = mGraphMeta;
}

// ---- events ------------------------------------------------------------------------------------

namespace {
QPoint graphWidgetPoint(const QPointF& at) {
  auto r = [](double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); };
  return QPoint(r(at.x()), r(at.y()));
}
} // namespace

void TGraphWidget::mousePressEvent(QMouseEvent* event) {
  if (!mToolsEnabled) return;
  SetCursor(this, GetCurrentTool());
  const QPoint p = graphWidgetPoint(event->position());
  mPressPosition = mLastPosition = mCurrentPosition = p;
  GraphPress(event, p);
}

void TGraphWidget::mouseMoveEvent(QMouseEvent* event) {
  if ((mLeftButtonDown || mRightButtonDown) && !mToolsEnabled) return;
  GraphMove(event);
}

void TGraphWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!mToolsEnabled) return;
  GraphRelease(event);
}

void TGraphWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!mDoubleClickEnabled) return;
  mIgnoreNextRelease = true;
  const int tool = GetCurrentTool();
  if (tool == kZoomTool) {
    updateLimits();
    SetCurrentTool(kPointerTool);
    return;
  }
  if (tool != kPointerTool) return;
  if (mCurrentObject) {
    mCurrentObject->mouseDoubleClickEvent(event, 0);
    update();
  } else if (mImage) {
    // The graph in a window of its own.
    auto* copy = new TImage(mImage, static_cast<const TRect*>(nullptr));
    copy->SetDisplayType(ImageDisplayMode(mImage->mDisplayType));
    copy->Display();
  }
}

void TGraphWidget::wheelEvent(QWheelEvent* event) {
  if (!mImage) return;
  if (!mZoomEnabled) {
    event->accept();
    return;
  }
  GraphWheel(event);
}

void TGraphWidget::keyPressEvent(QKeyEvent* event) {
  if (GraphKeyPress(event)) return;
  QWidget::keyPressEvent(event);
}

void TGraphWidget::keyReleaseEvent(QKeyEvent* event) {
  ReadGraphModifiers(event->modifiers());
  GraphKeyRelease(event);
  QWidget::keyReleaseEvent(event);
}

void TGraphWidget::contextMenuEvent(QContextMenuEvent* event) { GraphContextMenu(event); }

void TGraphWidget::addGraphPoint(const QPointF& point) {
  const float x = float(point.x()), y = float(point.y());
  if (mRunningPoints.isEmpty()) {
    mRunningGraph = true;
    // The graphs shown so far give way to the running graph.
    ClearGraphs();
    GraphProperties line;
    line.mGraphStyle = kGraphLine;
    mGraphProperties.assign(1, line);
    mGraphColors.assign(1, line.mColor);
    mNumPoints.assign(1, 1);
    mNumGraphs = 1;
    mDataXMin = mDataXMax = x;
    mDataYMin = y > 0 ? 0.0f : y;
    mDataYMax = y > 0 ? y : 0.0f;
    mXMin = x;
    mXMax = x + 4.0f;
    mYMin = mDataYMin;
    mYMax = mDataYMax;
    if (mYMin == mYMax) {
      mYMin = -0.05f;
      mYMax = 0.05f;
    } else {
      mXMax = x + 8.0f;
      mYMax = float(1.2 * double(mDataYMax));
    }
  } else {
    mDataXMin = std::min(mDataXMin, x);
    mDataXMax = std::max(mDataXMax, x);
    mDataYMin = std::min(mDataYMin, y);
    mDataYMax = std::max(mDataYMax, y);
    if (x > mXMax) mXMax = x + 4.0f;
    if (y < mYMin) mYMin = mDataYMin - 0.2f * (mDataYMax - mDataYMin);
  }
  mRunningPoints.append(QPointF(x, y));
  update();
}

void TGraphWidget::GetGraphXYDataFromWindowPosition(double wx, double wy, double& x, double& y) const {
  if (mRunningPoints.isEmpty()) {
    TGraphHost::GetGraphXYDataFromWindowPosition(wx, wy, x, y);
    return;
  }
  GetGraphXYFromWindowPosition(wx, wy, x, y);
  y = 0.0;
  if (x < mRunningPoints.first().x() || x > mRunningPoints.last().x()) return;
  int best = 0;
  for (int i = 1; i < mRunningPoints.size(); ++i)
    if (std::fabs(x - mRunningPoints[i].x()) < std::fabs(x - mRunningPoints[best].x())) best = i;
  x = mRunningPoints[best].x();
  y = mRunningPoints[best].y();
}

QRect TGraphWidget::GetPlotRect() const {
  const double w = width(), h = height();
  const float ox = mPlotArea[0], oy = mPlotArea[1], aw = mPlotArea[2], ah = mPlotArea[3];
  const int left = int(std::lround(ox * w));
  const int top = int(std::lround((1.0 - oy - ah) * h));
  const int right = int(std::lround((ox + aw) * w));
  const int bottom = int((1.0 - oy) * h);
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

TRGBColor TGraphWidget::frameColor() const {
  if (mWhiteBackground) return TRGBColor{0.0f, 0.0f, 0.0f, 1.0f};
  const QColor background = palette().color(backgroundRole());
  const double luminance = 0.3 * background.redF() + 0.59 * background.greenF() + 0.11 * background.blueF();
  return luminance < 0.4 ? TRGBColor{1.0f, 1.0f, 1.0f, 1.0f} : TRGBColor{0.0f, 0.0f, 0.0f, 1.0f};
}

void TGraphWidget::paintEvent(QPaintEvent*) {
  // A widget steps its ticks more coarsely than the free routines: finer
  // steps put a grid line every pixel or two on a small plot.
  const ScopedTickStepLengths steps({1001, 501, 251}, {501, 251, 126});
  QPainter painter(this);
  QRect r(0, 0, width() - 1, height() - 1);
  if (mWhiteBackground) painter.fillRect(QRect(0, 0, width(), height()), Qt::white);
  if (mDrawFrame) {
    const int b = mFrameWidth;
    r.setRight(width() - 2 - b);
    r.setBottom(height() - 1 - b);
    TRGBColor colour = frameColor();
    frameRect(painter, r, &colour, float(b));
  }
  if (mRunningGraph) {
    if (mRunningPoints.size() >= 2) DrawRunningGraph(painter);
  } else if (mImage) {
    mImage->SetObjectRect(&r);
    Draw(painter);
  }
}

void TGraphWidget::SetAxes(bool axes, bool gridX, bool gridY) {
  mDrawAxes = axes;
  mDrawXGrid = gridX;
  mDrawYGrid = gridY;
  update();
}

void TGraphWidget::SetTickLabels(bool x, bool y) {
  mDrawXLabels = x;
  mDrawYLabels = y;
  update();
}

void TGraphWidget::SetPlotArea(float x, float y, float width, float height) {
  mPlotArea[0] = x;
  mPlotArea[1] = y;
  mPlotArea[2] = width;
  mPlotArea[3] = height;
  update();
}

void TGraphWidget::drawPlotBase(QPainter& painter, bool titles) {
  TRGBColor colour = frameColor();
  SetDisplayLimits(short(width()), short(height()));
  set_viewport(mPlotArea[0], mPlotArea[0] + mPlotArea[2], mPlotArea[1], mPlotArea[1] + mPlotArea[3]);
  if (!mDrawAxes) {
    // The world window alone, as graph2d sets it, for the curves.
    double x0, x1, y0, y1;
    GetWorldWindow(&x0, &x1, &y0, &y1);
    set_world(float(x0), float(x1), float(y0), float(y1));
    set_mapping();
    set_window(world[0], world[1], world[2], world[3]);
    return;
  }
  drawframe(painter, &colour);
  painter.setFont(GraphFont(9));
  set_tick_labels(mDrawXLabels, mDrawYLabels);
  if (titles && mXUnit[0]) xname(painter, QString("[%1]").arg(mXUnit).toUtf8().constData(), 1.2f, &colour);
  if (titles && mYUnit[0]) yname(painter, QString("[%1]").arg(mYUnit).toUtf8().constData(), 1.2f, &colour);
  DrawWorldAxes(painter, mDrawXGrid, mDrawYGrid);
}

void TGraphWidget::drawOverlay(QPainter& painter) {
  TRGBColor colour = frameColor();
  if (mDrawAxes) axes(painter, mDrawXGrid, mDrawYGrid, &colour);
  set_tick_labels(true, true);
  painter.save();
  painter.setClipRect(mObjectsClippedToPlot ? GetPlotRect() : rect());
  DrawObjects(painter);
  if (mSelection) mSelection->Draw(painter);
  painter.restore();
  if (mMarker) mMarker->Draw(painter);
  if (mDrawFrame) {
    TRGBColor black{0.0f, 0.0f, 0.0f, 1.0f};
    const int b = mFrameWidth;
    frameRect(painter, QRect(QPoint(0, 0), QPoint(width() - 2 - b, height() - 1 - b)), &black, float(b));
  }
}

void TGraphWidget::Draw(QPainter& painter) {
  drawPlotBase(painter, true);
  if (mDrawAxes) DrawTitles(painter);
  DrawCurves(painter);
  drawOverlay(painter);
}

void TGraphWidget::DrawRunningGraph(QPainter& painter) {
  drawPlotBase(painter, false);
  std::vector<float> x, y;
  for (const QPointF& p : mRunningPoints) {
    x.push_back(float(p.x()));
    y.push_back(float(p.y()));
  }
  GraphProperties properties = mGraphProperties.empty() ? GraphProperties() : mGraphProperties[0];
  curve(painter, x.data(), y.data(), int(x.size()), properties);
  drawOverlay(painter);
}
