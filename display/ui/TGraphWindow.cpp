#include "display/ui/TGraphWindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "display/plot/PlotLayer.h"
#include "gui/QuorinGlobals.h"
#include "gui/WindowTags.h"
#include "image/TImage.h"
#include "image/TLineTrace.h"

QList<TGraphWindow*> TGraphWindow::qGraphWindowList;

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
  mXMin = mDataXMin;
  mXMax = mDataXMax;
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

TGraphWindow::~TGraphWindow() {
  qGraphWindowList.removeAll(this);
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
  const QList<TGraphWindow*> windows = qGraphWindowList;
  for (TGraphWindow* window : windows) {
    if (window == this || !qGraphWindowList.contains(window)) continue;
    window->setModified(false);
    window->close();
  }
  setModified(false);
  close();
}

void TGraphWindow::updateLimits() {
  mXMin = mDataXMin;
  mXMax = mDataXMax;
  SetYLimitsByMargin();
  UpdateWindow();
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

void TGraphWindow::ResetPanAndZoom() { TWindow::ResetPanAndZoom(); }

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
  const QRect plot = GetPlotRect();
  painter.save();
  painter.setClipRect(plot);
  DrawObjects(painter);
  painter.restore();
}
