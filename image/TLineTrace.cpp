#include "image/TLineTrace.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QSettings>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "core/drawing/CurrentTool.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/drawing/LinePropertiesDialog.h"
#include "core/drawing/ObjectMenus.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/ImageWindowHooks.h"
#include "image/LineTraceGraph.h"
#include "image/TImage.h"

namespace {

LineTraceGraphMaker gLineTraceGraphMaker = nullptr;

// The stored defaults of traces: the keys of a line's, with the trace's own
// name for the line width.
const char* const kTraceKeys[8] = {"LineTraceLineWidth",       "LineTraceHandleSize",      "LineTraceColorRed",
                                   "LineTraceColorGreen",      "LineTraceColorBlue",       "LineTraceHandleColorRed",
                                   "LineTraceHandleColorGreen", "LineTraceHandleColorBlue"};

// The trace's eight stored values, in the order of kTraceKeys.
std::array<float*, 8> traceDefaultFields(TLineTrace& trace) {
  return {&trace.mWidth,       &trace.mHandleSize,        &trace.mColor.red,         &trace.mColor.green,
          &trace.mColor.blue,  &trace.mHandleColor.red,   &trace.mHandleColor.green, &trace.mHandleColor.blue};
}

QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

// The value a trace reads at a pixel: the stored value of a real image; for
// a complex one the part its complex display mode shows, the modulus for a
// mode outside 1..5. Transforms in FFT order are read centred, as shown.
float traceValue(const TImage& image, int x, int y) {
  const float* e = image.ShownElement(x, y);
  if (e == nullptr) return 0.0f;
  if (!image.GetArray()->isComplex) return e[0];
  const double re = e[0], im = e[1];
  switch (image.mComplexDisplayMode) {
  case kPhase: return float(std::atan2(im, re));
  case kIntensity: return float(re * re + im * im);
  case kRealPart: return e[0];
  case kImaginaryPart: return e[1];
  default: return float(std::sqrt(re * re + im * im));
  }
}

// A coordinate held inside 0 .. n - 1.
double clampedInto(double value, int n) {
  if (value >= n) value = n - 1;
  if (value < 0.0) value = 0.0;
  return value;
}

FPoint onScreen(TObject& object, double x, double y) {
  FPoint p{x, y};
  object.ObjectToScreen(p);
  return p;
}

}  // namespace

void SetLineTraceGraphMaker(LineTraceGraphMaker maker) { gLineTraceGraphMaker = maker; }
LineTraceGraphMaker GetLineTraceGraphMaker() { return gLineTraceGraphMaker; }

// ---- construction -------------------------------------------------------------------------------

TLineTrace::TLineTrace(QPoint& start, TImage* image, QRect*, bool) : TLine(start, image) {
  mType = FourCharCode("trac");
  SetInfo(new TObjectInfo("Line Trace"));
  mImage = image;
  mWindow = image != nullptr ? image->GetWindow() : nullptr;
  mDrawingArea = nullptr;
  mFinished = false;
  mWidth = 2.0f;
  readTraceDefaults();
  if (image != nullptr) {
    mCalibrationFactor = image->mCalibrationX;
    mCalibrationUnit = image->mCalibrationUnit;
  }
}

TLineTrace::TLineTrace(TLineTrace* other) : TLine(other) {
  mType = FourCharCode("trac");
  SetInfo(new TObjectInfo("Line Trace"));
  mImage = other->mImage;
  mParentObject = other->mImage;
  mWindow = nullptr;
  mDrawingArea = nullptr;
  mFinished = true;
  integrationWidth = other->integrationWidth;
  minimum = other->minimum;
  maximum = other->maximum;
  if (other->mTraceData != nullptr) mTraceData = new TArray(*other->mTraceData);
}

TLineTrace::~TLineTrace() {
  if (mGraph != nullptr) mGraph->DetachLineTrace();
  mGraph = nullptr;
  delete mTraceData;
  mTraceData = nullptr;
  TMessage message(this, MessageId("cMsk"));
  BroadCastMessage(message);
}

TObject* TLineTrace::Copy() { return new TLineTrace(this); }

void TLineTrace::SetImage(TImage* image) {
  mImage = image;
  mParentObject = image;
}

// ---- stored defaults ----------------------------------------------------------------------------

void TLineTrace::readTraceDefaults() {
  QSettings settings;
  const auto fields = traceDefaultFields(*this);
  for (size_t i = 0; i < fields.size(); ++i) *fields[i] = settings.value(kTraceKeys[i], *fields[i]).toFloat();
}

void TLineTrace::StoreTraceDefaults() {
  QSettings settings;
  const auto fields = traceDefaultFields(*this);
  // The shortest decimal, so the settings file holds "2.5", not a float's
  // binary expansion.
  for (size_t i = 0; i < fields.size(); ++i)
    settings.setValue(kTraceKeys[i], QLocale::c().toString(*fields[i], 'g', QLocale::FloatingPointShortest).toDouble());
}

// ---- creation and profile -----------------------------------------------------------------------

bool TLineTrace::finishCreate() {
  mFinished = false;
  const float length = GetLength();
  if (!(length > 4.0f)) {
    char text[64];
    std::snprintf(text, sizeof text, "Invalid Linetrace, Length = %.2f\n", double(length));
    Report(text);
    return false;
  }
  if (mEnd1.x > mEnd2.x) {
    std::swap(mEnd1, mEnd2);
    std::swap(mScreenEnd1, mScreenEnd2);
  }
  mFinished = true;
  SetTraceData();
  PostObjectInfo(this);
  Select(true);
  return true;
}

void TLineTrace::SetTraceData() {
  if (!mFinished || mImage == nullptr || mImage->GetArray() == nullptr) return;
  if (!computeProfile()) return;
  refreshGraph();
}

bool TLineTrace::computeProfile() {
  const TArray& pixels = *mImage->GetArray();
  const int nx = pixels.width, ny = pixels.height;
  if (mEnd1.x > mEnd2.x) std::swap(mEnd1, mEnd2);
  mEnd2.x = clampedInto(mEnd2.x, nx);
  mEnd2.y = clampedInto(mEnd2.y, ny);
  mEnd1.x = clampedInto(mEnd1.x, nx);
  mEnd1.y = clampedInto(mEnd1.y, ny);
  const int dx = inear(mEnd2.x - mEnd1.x), dy = inear(mEnd2.y - mEnd1.y);
  if (dx == 0 && dy == 0) return false;

  // The unit vector across the line; horizontal for (near-)vertical lines.
  const float h = integrationWidth * 0.5f;
  float px = 1.0f, py = 0.0f;
  const float slope = dx != 0 ? float(dy) / float(dx) : 0.0f;
  if (dx != 0 && std::fabs(slope) < 1000.0f) {
    const float root = std::sqrt(slope * slope + 1.0f);
    const float vx = slope * h / root, vy = -h / root;
    const float norm = std::sqrt(vx * vx + vy * vy);
    px = vx / norm;
    py = vy / norm;
  }

  const float length = std::sqrt(float(dx * dx + dy * dy));
  const int count = int(length + 0.5f);
  delete mTraceData;
  mTraceData = new TArray(count, 2, RealArraySpace);
  minimum = 1e9f;
  maximum = -1e9f;
  const float ux = float(dx) / length, uy = float(dy) / length;
  const float x0 = float(mEnd1.x), y0 = float(mEnd1.y);
  const int n = int(h);
  float* index = mTraceData->data;
  float* values = mTraceData->data + count;
  for (int i = 0; i < count; ++i) {
    index[i] = float(i);
    float sum = 0.0f;
    int read = 0;
    for (int k = -n; k <= n; ++k) {
      const int sx = inear(px * float(k) + x0 + float(i) * ux);
      const int sy = inear(py * float(k) + y0 + float(i) * uy);
      if (sx < 0 || sy < 0 || sx >= nx || sy >= ny) continue;
      sum += traceValue(*mImage, sx, sy);
      ++read;
    }
    values[i] = sum / float(read);
    minimum = std::min(minimum, values[i]);
    maximum = std::max(maximum, values[i]);
  }
  mTraceData->InvalidateStatistics();
  return true;
}

void TLineTrace::refreshGraph() {
  if (mGraph != nullptr) {
    mGraph->Update(this);
  } else if ((mWindow != nullptr || mDrawingArea != nullptr) && gLineTraceGraphMaker != nullptr) {
    mGraph = gLineTraceGraphMaker(this);
    // The graph opens beside the image, 40 pixels right and 100 up.
    if (mGraph != nullptr) mGraph->MoveBy(40, -100);
  }
  if (mGraph != nullptr) mGraph->Repaint();
}

void TLineTrace::updateDisplayLimits() {
  if (mGraph != nullptr) mGraph->updateLimits();
}

void TLineTrace::GraphClosed(TLineTraceGraph* graph) {
  if (graph == nullptr || graph != mGraph) return;
  mGraph = nullptr;
  RemoveMarkerPosition();
}

// ---- messages -----------------------------------------------------------------------------------

bool TLineTrace::ListenToMessage(TMessage& message) {
  if (message.id != kImageReplacedMessage && message.id != kComplexModeChangedMessage) return false;
  SetImage(static_cast<TImage*>(message.data));
  SetTraceData();
  updateDisplayLimits();
  return true;
}

void TLineTrace::DoCommand(unsigned long long id, bool* handled) {
  if (id != kImageReplacedMessage && id != kComplexModeChangedMessage) return;
  SetTraceData();
  updateDisplayLimits();
  if (handled != nullptr) *handled = true;
}

// ---- markers ------------------------------------------------------------------------------------

void TLineTrace::sendMarkersChanged() {
  TMessage message(this, kLineTraceMarkersMessage);
  BroadCastMessage(message);
}

void TLineTrace::ShowMarkerPosition(float position, float secondPosition) {
  showMarker = true;
  markerPosition = position;
  if (secondPosition != -1.0f) {
    showSecondMarker = true;
    secondMarkerPosition = secondPosition;
  }
  sendMarkersChanged();
}

void TLineTrace::RemoveMarkerPosition() {
  showMarker = false;
  showSecondMarker = false;
  sendMarkersChanged();
}

// ---- statistics ---------------------------------------------------------------------------------

int TLineTrace::SampleCount() const { return mTraceData != nullptr ? mTraceData->width : 0; }

float TLineTrace::Min(float& index) const {
  float least = std::numeric_limits<float>::infinity();
  const int count = SampleCount();
  for (int i = 0; i < count; ++i) {
    const float v = mTraceData->data[count + i];
    if (v < least) {
      least = v;
      index = float(i);
    }
  }
  return least;
}

float TLineTrace::Max(float& index) const {
  float most = -std::numeric_limits<float>::infinity();
  const int count = SampleCount();
  for (int i = 0; i < count; ++i) {
    const float v = mTraceData->data[count + i];
    if (v > most) {
      most = v;
      index = float(i);
    }
  }
  return most;
}

float TLineTrace::Mean() const {
  const int count = SampleCount();
  if (count == 0) return 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < count; ++i) sum += mTraceData->data[count + i];
  return sum / float(count);
}

float TLineTrace::Stdv() const {
  const int count = SampleCount();
  if (count == 0) return 0.0f;
  const float mean = Mean();
  float sum = 0.0f;
  for (int i = 0; i < count; ++i) {
    const float d = mTraceData->data[count + i] - mean;
    sum += d * d;
  }
  return std::sqrt(sum / float(count));
}

// ---- width and options --------------------------------------------------------------------------

void TLineTrace::SetIntegrationWidth(int width) {
  float w = width < 2 ? 1.0f : float(width);
  if (mImage != nullptr) {
    const float larger = float(std::max(mImage->mWidth, mImage->mHeight));
    if (w > larger && larger >= 1.0f) w = larger;
  }
  integrationWidth = w;
}

void TLineTrace::EditLineTrace() {
  const auto& prompt = GetImageInteractionHooks().promptInteger;
  const int current = int(integrationWidth);
  const int answer = prompt ? prompt("Line Trace Integration Width", current, GetParentWidget()) : current;
  SetIntegrationWidth(answer);
  UpdateWindow();
  SetTraceData();
}

void TLineTrace::EditProperties() {
  TLineTraceProperties record;
  record.lineWidth = &mWidth;
  record.handleSize = &mHandleSize;
  record.integrationWidth = &integrationWidth;
  record.lineColor = &mColor;
  record.handleColor = &mHandleColor;
  record.global = false;
  {
    TLineTracePropertiesDialog dialog(&record, nullptr);
    if (dialog.exec() == QDialog::Accepted && record.global) StoreTraceDefaults();
  }
  // The dialog takes any number; the band stays at least one pixel wide
  // (a width of 0 would leave no direction across the line).
  SetIntegrationWidth(int(std::isfinite(integrationWidth) ? integrationWidth : 1.0f));
  UpdateWindow();
  SetTraceData();
}

// ---- mouse and keys -----------------------------------------------------------------------------

bool TLineTrace::mouseDoubleClickEvent(QMouseEvent*, int) {
  EditLineTrace();
  return true;
}

bool TLineTrace::mouseMoveEvent(QMouseEvent* event, int tool) {
  const bool moved = TLine::mouseMoveEvent(event, tool);
  SetTraceData();
  return moved;
}

void TLineTrace::Shift(int dx, int dy) {
  if (mImage != nullptr) {
    FRect bounds;
    bounds.left = 0.0;
    bounds.top = 0.0;
    bounds.right = mImage->mWidth + 1.0;
    bounds.bottom = mImage->mHeight + 1.0;
    if (MoveEndsInside(mEnd1, mEnd2, dx, dy, bounds)) SetTraceData();
  }
  ShowInfo();
}

bool TLineTrace::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu;
  menu.addAction(tr("Options..."));
  menu.addSeparator();
  menu.addAction(tr("Copy"));
  QAction* chosen = RunObjectMenu(&menu, event->globalPos());
  const QString choice = chosen != nullptr ? chosen->text() : QString();
  if (choice == tr("Options...")) {
    EditProperties();
  } else if (choice == tr("Copy")) {
    if (mWindow != nullptr) mWindow->doCommandCopy();
  }
  return true;
}

// ---- drawing ------------------------------------------------------------------------------------

void TLineTrace::Draw(QPainter& painter) {
  TLine::Draw(painter);
  const double x1 = mEnd1.x, y1 = mEnd1.y, x2 = mEnd2.x, y2 = mEnd2.y;
  const double d = std::hypot(x2 - x1, y2 - y1);
  if (integrationWidth > 1.0f && d > 0.0) {
    // A bar across the middle as long as the band is wide, and 12-pixel
    // ticks along the band's edges.
    const double mx = inear((x1 + x2) / 2.0), my = inear((y1 + y2) / 2.0);
    const double h = integrationWidth * 0.5;
    const double ox = h * (y2 - y1) / d, oy = -h * (x2 - x1) / d;
    const double ux = (x2 - x1) / d, uy = (y2 - y1) / d;
    auto segment = [&](double ax, double ay, double bx, double by) {
      const FPoint a = onScreen(*this, ax, ay), b = onScreen(*this, bx, by);
      drawLine(painter, float(a.x), float(a.y), float(b.x), float(b.y), mWidth, &mColor);
    };
    segment(mx + ox, my + oy, mx - ox, my - oy);
    segment(mx + ox - 6 * ux, my + oy - 6 * uy, mx + ox + 6 * ux, my + oy + 6 * uy);
    segment(mx - ox - 6 * ux, my - oy - 6 * uy, mx - ox + 6 * ux, my - oy + 6 * uy);
  }
  const int count = SampleCount();
  if (count == 0) return;
  auto marker = [&](float position) {
    const double t = position / count;
    const FPoint s = onScreen(*this, inear(x1 + (x2 - x1) * t), inear(y1 + (y2 - y1) * t));
    const TRect square(int(s.x - 4), int(s.y - 4), int(s.x + 4), int(s.y + 4));
    frameRect(painter, square, &RGByellow, 3.0f);
  };
  if (showMarker) marker(markerPosition);
  if (showSecondMarker) marker(secondMarkerPosition);
}
