#include "display/ui/TGraphWindow.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "display/plot/PlotLayer.h"
#include "display/ui/TGraphMarker.h"
#include "display/ui/TGraphObject.h"
#include "display/ui/TGraphOptionsWindow.h"
#include "display/ui/TOval.h"
#include "display/ui/TSimpleGraphOptionsWindow.h"
#include "gui/GuiMessageSink.h"
#include "core/drawing/CurrentTool.h"
#include "gui/QuorinGlobals.h"
#include "gui/WindowTags.h"
#include "image/TImage.h"
#include "image/TLineTrace.h"

QList<TGraphWindow*> TGraphWindow::qGraphWindowList;
bool TGraphWindow::mUseNewGraphObject = false;

namespace {
constexpr int kGraphWindowWidth = 600;
constexpr int kGraphWindowHeight = 400;

int screenWidth() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry().width() : 1920;
}
} // namespace

void TGraphWindow::setUpCommon() {
  SetWindowType(FourCharCode("igrf"));
  mActiveGraph = 0;
  SetupMenuCallBacks();
}

TGraphWindow::TGraphWindow(TCommander* commander) : TWindow(commander) {
  setUpCommon();
  mDefaultProperties.mGraphStyle = kGraphFilled;
  setMouseTracking(true);
  qGraphWindowList.append(this);
}

TGraphWindow::TGraphWindow(TImage* image, TCommander* commander) : TWindow(commander) {
  setUpCommon();
  ConvertImage(image, false);
  placeAndShow(image->Width(), image->GetName());
}

TGraphWindow::TGraphWindow(const QString& name, const TArray* values, TCommander* commander) : TWindow(commander) {
  setUpCommon();
  const QString graphName = QString("Graph of %1").arg(name.isEmpty() ? QString("Untitled") : name);
  ConvertArray(values);
  mImage->SetName(graphName);
  LinkImage(mImage);
  placeAndShow(values->width, graphName);
}

TGraphWindow::TGraphWindow(const QString& name, const std::vector<float>& values)
    : TGraphWindow(name, std::make_unique<TArray>(int(values.size()), 1, RealArraySpace, values.data()).get()) {}

TGraphWindow::TGraphWindow(const QString& title, const TArray* x, const TArray* y, const char* xUnit,
                           const char* yUnit, TCommander* commander)
    : TWindow(commander) {
  setUpCommon();
  ConvertXYArrays(x, y, xUnit, yUnit);
  placeAndShow(x->width, title);
}

TGraphWindow::TGraphWindow(const QString& title, const TImage* x, TImage* y, const char* xUnit, const char* yUnit,
                           TCommander* commander)
    : TWindow(commander) {
  setUpCommon();
  ConvertXYImages(x, y, xUnit, yUnit);
  placeAndShow(x->Width(), title);
}

TGraphWindow::TGraphWindow(TLineTrace* trace, TCommander* commander) : TWindow(commander), mLineTrace(trace) {
  setUpCommon();
  mDefaultProperties.mGraphStyle = kGraphFilled;
  const TImage* traced = trace->GetImage();
  const QString name = traced ? QString("LineTrace %1").arg(traced->GetName()) : QString("LineTrace");
  TakeTraceProfile(trace, name);
  SetXLimitsToData();
  SetYLimitsByMargin();
  placeAndShow(mNumPoints.empty() ? 0 : mNumPoints[0], name);
}

TGraphWindow::TGraphWindow(TGraphWindow* other) : TWindow(nullptr) {
  setUpCommon();
  CopyGraphsFrom(*other);
  const QString otherTitle = other->windowTitle();
  const QString name = QString("Copy of %1").arg(QString::fromLatin1(otherTitle.toLatin1()));
  if (mImage) mImage->SetName(name);
  placeAndShow(mNumPoints.empty() ? 0 : *std::max_element(mNumPoints.begin(), mNumPoints.end()), name);
}

TGraphWindow::TGraphWindow(TGraphObject* object) : TWindow(nullptr), mGraphObject(object) {
  setUpCommon();
  const int n = object ? int(object->mGraphs.size()) : 0;
  int N = 0;
  for (int g = 0; g < n; ++g) N = std::max(N, object->mGraphs[size_t(g)]->NumberOfPoints());
  mNonUniformX = false;
  if (n > 0 && N > 0) {
    object->setColors();
    mNumGraphs = n;
    mImage = new TImage(N, n, nullptr, 90.0f, ComplexFloatData);
    mData = new TArray(N, 2 * n, RealArraySpace);
    float* pixels = mImage->GetArray()->data;
    mDataXMin = mDataYMin = 1e20f;
    mDataXMax = mDataYMax = -1e20f;
    for (int g = 0; g < n; ++g) {
      const TGraph* graph = object->mGraphs[size_t(g)];
      const int points = graph->NumberOfPoints();
      for (int i = 0; i < points; ++i) {
        const float x = graph->mX->data[i], y = graph->mY->data[i];
        pixels[2 * (size_t(g) * N + i)] = mData->data[size_t(g) * N + i] = x;
        pixels[2 * (size_t(g) * N + i) + 1] = mData->data[size_t(n + g) * N + i] = y;
        mDataXMin = std::min(mDataXMin, x);
        mDataXMax = std::max(mDataXMax, x);
        mDataYMin = std::min(mDataYMin, y);
        mDataYMax = std::max(mDataYMax, y);
      }
      mNumPoints.push_back(points);
      mGraphProperties.push_back(graph->mProperties);
      mGraphColors.push_back(graph->mProperties.mColor);
    }
    LinkImage(mImage);
    mImage->SetDisplayType(kDisplayLinePlot);
    const TGraph* first = object->mGraphs[0];
    const float d = first->NumberOfPoints() > 1 ? first->mX->data[1] - first->mX->data[0] : 1.0f;
    mImage->mCalibrationX = mImage->mCalibrationY = d;
    mImage->mPhysicalWidth = float(N) * d;
    mImage->mPhysicalHeight = float(n) * d;
    mImage->SetName(QStringLiteral("untitled"));
    SetXLimitsToData();
    SetYLimitsByMargin();
  }
  if (object) {
    std::snprintf(mXUnit, sizeof mXUnit, "%s", object->mXUnit);
    std::snprintf(mYUnit, sizeof mYUnit, "%s", object->mYUnit);
    std::snprintf(mXLabel, sizeof mXLabel, "%s", object->mXLabel);
    std::snprintf(mYLabel, sizeof mYLabel, "%s", object->mYLabel);
    std::snprintf(mTitle, sizeof mTitle, "%s", object->mTitle);
  }
  placeAndShow(N, QStringLiteral("untitled"));
}

TGraphWindow::~TGraphWindow() {
  qGraphWindowList.removeAll(this);
  // The cursor and the options windows refer to the graphs: they go first.
  if (mMarker) mMarker->Detach();
  DeleteMarker();
  delete mOptionsWindow;
  delete mSimpleOptionsWindow;
  for (ErrorBarRecord& record : mErrorBars) delete record.errors;
  mErrorBars.clear();
  delete mGraphObject;
  mGraphObject = nullptr;
  ClearGraphs();
  // The trace drops its markers and opens a new graph when next computed.
  if (TLineTrace* trace = mLineTrace) {
    mLineTrace = nullptr;
    trace->GraphClosed(this);
  }
}

void TGraphWindow::Update(TLineTrace* trace) {
  mLineTrace = trace;
  if (!trace->Profile()) return;
  if (TakeTraceProfile(trace, mImage ? mImage->GetName() : QString("LineTrace"))) {
    SetLimits(mDataXMin, mDataXMax, mDataYMin, mDataYMax);
    ResetHostZoom();
  }
  if (mMarker) mMarker->Update();
  UpdateWindow();
}

void TGraphWindow::doCommandClose() {
  const bool everyGraph = gOptionKeyDown || (QGuiApplication::keyboardModifiers() & Qt::AltModifier);
  if (!everyGraph) {
    TWindow::doCommandClose();
    return;
  }
  // Every graph window, this one included, without questions; closing
  // deletes a window later, so walk a copy of the list.
  ForEachOpenWindow(qGraphWindowList, [this](TGraphWindow* window) {
    if (window == this) return;
    window->setModified(false);
    window->close();
  });
  setModified(false);
  close();
}


void TGraphWindow::ShowHostedImage(TImage* image) {
  if (!image) return;
  if (image != mImage) {
    ClearGraphs();
    ConvertImage(image, false);
  }
  TGraphHost::DoUpdate(true);
}

void TGraphWindow::ReleaseImageAndClose() {
  if (mImage) mImage->SetWindow(nullptr);
  mImage = nullptr;
  close();
}

std::vector<float> TGraphWindow::Values() const {
  if (mNumGraphs < 1 || !mData) return {};
  const float* y = YValues(0);
  return std::vector<float>(y, y + mNumPoints[0]);
}

void TGraphWindow::placeAndShow(int points, const QString& name) {
  int width = std::max(kGraphWindowWidth, points);
  const int screen = screenWidth();
  if (gWindowPosition.x() + width > screen) width = std::max(kGraphWindowWidth / 2, screen - gWindowPosition.x());
  resize(width, kGraphWindowHeight);
  AssignWindowTag(mImage ? mImage->mWindowTag : -1);
  const QString shown = name.isEmpty() ? QString("Untitled") : name;
  SetWindowTitle(QString("%1 : %2").arg(QString::fromLatin1(GetWindowTag()), shown));
  setMouseTracking(true);
  qGraphWindowList.append(this);
  show();
  setFocus(Qt::OtherFocusReason);
}

void TGraphWindow::AssignWindowTag(int n) {
  n = ClaimImageWindowTag(n);
  if (n >= 0 && mImage) mImage->mWindowTag = int16_t(n);
}

void TGraphWindow::SetWindowTag(int n) {
  // Through the shared claim: a tag held by another window is never given
  // to this one too, the lowest free tag is taken instead.
  AssignWindowTag(n);
  const QString name = mImage && !mImage->GetName().isEmpty() ? mImage->GetName() : QString("untitled");
  SetWindowTitle(QString("%1 : %2").arg(QString::fromLatin1(GetWindowTag()), name));
}

void TGraphWindow::ResetPanAndZoom() { ResetLimitsToExtents(); }

void TGraphWindow::AddObject(TObject* object) {
  if (!object) return;
  AppendObject(object);
  object->SetDrawingArea(nullptr);
}

TGraphOptionsWindow* TGraphWindow::MakeOptionsWindow() { return new TGraphOptionsWindow(this); }

void TGraphWindow::HostModifiersChanged() {
  mShiftDown = mGraphShift;
  mOptionDown = mGraphAlt;
  mControlDown = mGraphMeta;
}

void TGraphWindow::addErrorBars(TImage* errors, int graph) {
  if (!errors) return;
  if (errors->Height() == 1) {
    mErrorBars.push_back({errors, graph == 0 ? mNumGraphs : graph});
    return;
  }
  for (int r = 0; r < mNumGraphs && r < errors->Height(); ++r) {
    const TRect row(0, r, errors->Width(), r + 1);
    mErrorBars.push_back({new TImage(errors, &row), r + 1});
  }
}

void TGraphWindow::AddGraphErrorBars(TImage* errors, int graph) {
  const bool rows = errors && errors->Height() != 1;
  addErrorBars(errors, graph);
  // A taller image gave each graph a copy of its row.
  if (rows) delete errors;
}

void TGraphWindow::SetPlotStyle(int style) {
  const auto graphStyle = GraphStyle(std::clamp(style, int(kGraphFilled), int(kGraphPointsLine)));
  mDefaultProperties.mGraphStyle = graphStyle;
  for (GraphProperties& record : mGraphProperties) record.mGraphStyle = graphStyle;
  UpdateWindow();
}

void TGraphWindow::SetAxisNames(const char* xName, const char* yName) {
  std::snprintf(mXUnit, sizeof mXUnit, "%s", xName ? xName : "");
  std::snprintf(mYUnit, sizeof mYUnit, "%s", yName ? yName : "");
  UpdateWindow();
}

void TGraphWindow::SetGraphColorsFrom(const TImage* colors) {
  if (colors) SetGraphColors(colors->GetArray());
}

void TGraphWindow::AddGraphCircle(float x, float y, float r, float red, float green, float blue) {
  TRGBColor colour{red, green, blue, 1.0f};
  AddObject(new TGraphicsCircle(x, y, r, colour, static_cast<TWindow*>(nullptr)));
}

void TGraphWindow::drawErrorBars(QPainter& painter) {
  if (!mData || mErrorBars.empty()) return;
  // Inside the plot, like the curves.
  painter.save();
  painter.setClipRect(GetPlotRect().adjusted(0, 0, 1, 1));
  for (const ErrorBarRecord& record : mErrorBars) {
    // A record that names no graph of the window is not drawn.
    const int g = record.graph - 1;
    if (g < 0 || g >= mNumGraphs || !record.errors) continue;
    const TArray* errors = record.errors->GetArray();
    if (!errors || errors->IsComplex()) continue;
    const int n = std::min({mNumPoints[size_t(g)], mData->width, errors->width});
    GraphProperties properties = mGraphProperties[size_t(g)];
    properties.mColor = mGraphColors[size_t(g)];
    DrawGraphErrorBars(painter, XValues(g), YValues(g), errors->data, n, properties);
  }
  painter.restore();
}

// ---- events ------------------------------------------------------------------------------------

namespace {
QPoint graphWindowPoint(const QPointF& at) {
  auto r = [](double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); };
  return QPoint(r(at.x()), r(at.y()));
}
} // namespace

void TGraphWindow::mousePressEvent(QMouseEvent* event) {
  QMainWindow::mousePressEvent(event);
  const QPoint p = graphWindowPoint(event->position());
  if (p.x() < 0 || p.x() > width() || p.y() < 0 || p.y() > height()) return;
  mPressPosition = mLastPosition = mCurrentPosition = p;
  if (gFrontWindow != this) {
    // The first click into a window behind the others only brings it up.
    gFrontWindow = this;
    SetCursor(this, GetCurrentTool());
    SetMenuItems();
    return;
  }
  GraphPress(event, p);
}

void TGraphWindow::mouseMoveEvent(QMouseEvent* event) {
  QMainWindow::mouseMoveEvent(event);
  GraphMove(event);
}

void TGraphWindow::mouseReleaseEvent(QMouseEvent* event) {
  QMainWindow::mouseReleaseEvent(event);
  GraphRelease(event);
}

void TGraphWindow::mouseDoubleClickEvent(QMouseEvent* event) { GraphDoubleClick(event); }

void TGraphWindow::wheelEvent(QWheelEvent* event) {
  QMainWindow::wheelEvent(event);
  GraphWheel(event);
}

void TGraphWindow::keyPressEvent(QKeyEvent* event) {
  if (GraphKeyPress(event)) return;
  if (event->key() == Qt::Key_W && (event->modifiers() & Qt::ControlModifier)) {
    if (event->modifiers() & Qt::ShiftModifier) {
      ForEachOpenWindow(qWindowList, [this](TWindow* window) {
        if (window == this || window->GetWindowType() != GetWindowType()) return;
        window->setModified(false);
        window->close();
      });
    }
    close();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void TGraphWindow::keyReleaseEvent(QKeyEvent* event) {
  GraphKeyRelease(event);
  QMainWindow::keyReleaseEvent(event);
}

void TGraphWindow::contextMenuEvent(QContextMenuEvent* event) { GraphContextMenu(event); }

void TGraphWindow::ResetHostZoom() {
  mMagnification = 1.0;
  mHorizontalOffset = 0.0;
  mVerticalOffset = 0.0;
}

void TGraphWindow::LinkImage(TImage* image) {
  if (image) image->SetWindow(this);
}

QRect TGraphWindow::GetPlotRect() const {
  const int w = width(), h = height();
  const int insetX = (w - 1) / 10, insetY = (h - 1) / 10;
  return QRect(QPoint(insetX, insetY), QPoint(w - 1 - insetX, h - 1 - insetY));
}

void TGraphWindow::paintEvent(QPaintEvent*) {
  if (mImage) {
    QRect client(0, 0, width() - 1, height() - 1);
    mImage->SetObjectRect(&client);
  }
  QPainter painter(this);
  Draw(painter);
}

void TGraphWindow::Draw(QPainter& painter) {
  // A window steps its ticks more coarsely than the free routines, whose
  // steps put a dashed grid line every few pixels over the whole plot.
  const ScopedTickStepLengths steps({501, 251, 126}, {1001, 501, 251});
  const int w = width(), h = height();
  painter.fillRect(QRect(0, 0, w, h), Qt::white);
  TRGBColor black{0.0f, 0.0f, 0.0f, 1.0f};
  SetDisplayLimits(short(w), short(h));
  set_viewport(0.1f, 0.9f, 0.1f, 0.9f);
  drawframe(painter, &black);
  const bool grid = !mGraphProperties.empty() && mGraphProperties[0].mDrawGrid;
  DrawWorldAxes(painter, grid, grid);
  DrawTitles(painter);
  DrawCurves(painter);
  axes(painter, false, false, &black);
  drawErrorBars(painter);
  const QRect plot = GetPlotRect();
  painter.save();
  painter.setClipRect(plot);
  DrawObjects(painter);
  if (TObject* selection = GetSelection()) selection->Draw(painter);
  painter.restore();
  if (mMarker) mMarker->Draw(painter);
}
