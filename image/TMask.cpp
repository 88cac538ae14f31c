#include "image/TMask.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "core/drawing/CurrentTool.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/PiConstants.h"
#include "core/numeric/TArray.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"

namespace {

MaskOptionWindowMaker gMaskOptionWindowMaker = nullptr;
MaskSurfaceImageQuery gMaskSurfaceImageQuery = nullptr;

// Rounds half away from zero into the 32-bit range.
int maskRoundedCoordinate(double v) {
  const double r = v >= 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
  return int(std::clamp(r, double(INT_MIN), double(INT_MAX)));
}

// i modulo n, in 0 .. n − 1.
int maskWrapped(int i, int n) {
  const int r = i % n;
  return r < 0 ? r + n : r;
}

}

void SetMaskOptionWindowMaker(MaskOptionWindowMaker maker) { gMaskOptionWindowMaker = maker; }

void SetMaskSurfaceImageQuery(MaskSurfaceImageQuery query) { gMaskSurfaceImageQuery = query; }

MaskSurfaceImageQuery GetMaskSurfaceImageQuery() { return gMaskSurfaceImageQuery; }

// ---- array layout ----------------------------------------------------------------------------

int64_t MaskArrayLayout::Element(int x, int y) const {
  if (!Contains(x, y)) return -1;
  if (fourier) {
    x = maskWrapped(x - cx, width);
    y = maskWrapped(y - cy, height);
  }
  return int64_t(y) * width + x;
}

// ---- construction ----------------------------------------------------------------------------

TMask::TMask(uint32_t maskKind, TObjectWindow* window) : TObject(window), kind(maskKind) {
  mType = FourCharCode("mask");
  mSelected = true;
  SetInfo("mask");
  if (window) mRect = window->GetContentRect();
}

TMask::TMask(uint32_t maskKind, TObjectSurface* area) : TObject(area), kind(maskKind) {
  mType = FourCharCode("mask");
  mSelected = true;
  SetInfo("mask");
  if (area) mRect = area->GetContentRect();
}

TMask::TMask(const TMask& other)
    : TObject(other),
      TCommander(),
      opaque(other.opaque),
      kind(other.kind),
      useSoftEdge(other.useSoftEdge),
      edgeWidth(other.edgeWidth) {
  center[0] = other.center[0];
  center[1] = other.center[1];
  mSelected = false;
  SetInfo("mask");
}

TMask::~TMask() {
  // Out of the owner's list first (without being deleted by it), so that a
  // listener that recombines the masks on the last cMsk no longer finds
  // this one.
  if (TOwnerList* list = mOwnerList) {
    mOwnerList = nullptr;
    mOwnedByList = false;
    list->RemoveObject(this);
  }
  // The window reads the mask's fields; it goes before the last message.
  TMaskOptionView* view = propertyWindow;
  propertyWindow = nullptr;
  delete view;
  SendMaskChanged();
}

// ---- messages and option window -----------------------------------------------------------------

void TMask::SendMaskChanged() {
  TMessage message(this, kMaskChangedMessage);
  BroadCastMessage(message);
}

void TMask::UpdatePropertyWindow() {
  if (propertyWindow) propertyWindow->Update();
}

void TMask::EditMaskParameters(QPoint* place) {
  if (!propertyWindow) {
    if (!gMaskOptionWindowMaker) return;
    propertyWindow = gMaskOptionWindowMaker(this);
    if (!propertyWindow) return;
    propertyWindow->MoveTopLeft(place ? *place : QPoint(200, 200));
  } else if (place) {
    propertyWindow->MoveTopLeft(*place);
  }
  propertyWindow->ShowView();
}

void TMask::SetEdgeWidth(int32_t width) {
  edgeWidth = width;
  if (width >= 1) useSoftEdge = true;
}

// ---- events --------------------------------------------------------------------------------

QPoint TMask::RoundedPosition(QMouseEvent* event) { return RoundedPoint(event->position()); }

QPointF TMask::ImageToScreen(double x, double y) { return QPointF(ObjectToScreenX(x), ObjectToScreenY(y)); }

QPoint TMask::RoundedPoint(const QPointF& p) { return QPoint(maskRoundedCoordinate(p.x()), maskRoundedCoordinate(p.y())); }

bool TMask::mousePressEvent(QMouseEvent* event, int) {
  if (!event) return false;
  QPoint p = RoundedPosition(event);
  const bool wasSelected = mSelected;
  const bool hit = InMask(p);
  if (!hit) {
    if (wasSelected) mSelected = false;
    return false;
  }
  mSelected = true;
  if (!(event->modifiers() & Qt::AltModifier)) return false;
  EditMask(event);
  SendMaskChanged();
  return true;
}

bool TMask::mouseDoubleClickEvent(QMouseEvent* event, int) {
  // The window opens with its top-left corner at the pointer, on the screen.
  QPoint place = event ? event->globalPosition().toPoint() : QPoint(200, 200);
  EditMaskParameters(&place);
  return true;
}

bool TMask::contextMenuEvent(QContextMenuEvent* event) {
  if (!event) {
    EditMaskParameters(nullptr);
    return true;
  }
  QPoint place = event->globalPos();
  EditMaskParameters(&place);
  return true;
}

float TMask::GetMagnification() {
  if (mDrawingArea) return float(mDrawingArea->GetMagnification());
  if (mWindow) return float(mWindow->GetMagnification());
  return 1.0f;
}

void TMask::DrawBaseUnits(QPainter& painter, int32_t) { Draw(painter); }

void TMask::ShowInfo() {
  if (mInfo) PostObjectInfo(this);
}

TImage* TMask::OwnerImage() {
  if (mWindow) {
    auto* host = dynamic_cast<TImageHost*>(mWindow);
    return host ? host->HostedImage() : nullptr;
  }
  if (mDrawingArea && gMaskSurfaceImageQuery) return gMaskSurfaceImageQuery(mDrawingArea);
  return nullptr;
}

// ---- arrays --------------------------------------------------------------------------------

void TMask::Apply(TImage* image) {
  if (!image || !image->mArray) return;
  std::unique_ptr<TArray> weights(GetMask(image));
  if (!weights) return;
  *image->mArray *= *weights;
  image->mData = image->mArray->data;
  image->mArray->InvalidateStatistics();
}

TArray* TMask::GetMask(TImage*) { return nullptr; }

void TMask::CenterOn(TImage* image) {
  if (!image || !image->mArray) return;
  center[0] = float(image->mArray->Width() / 2);
  center[1] = float(image->mArray->Height() / 2);
}

MaskArrayLayout TMask::LayoutFor(TImage* image) const {
  if (!image || !image->mArray) return MaskArrayLayout(0, 0, false, 0, 0);
  return MaskArrayLayout(image->mArray->Width(), image->mArray->Height(), !image->mRealSpace, int(center[0]),
                         int(center[1]));
}

TArray* TMask::NewMaskArray(TImage* image) const {
  if (!image || !image->mArray || image->mArray->Width() <= 0 || image->mArray->Height() <= 0) return nullptr;
  auto* weights = new TArray(image->mArray->Width(), image->mArray->Height(), RealArraySpace);
  *weights = OutsideValue();
  return weights;
}

float TMask::EdgeFactor() const {
  const int32_t w = EffectiveEdgeWidth();
  return w >= 1 ? float(std::asin(1.0) / double(w)) : 0.0f;
}

// ---- info texts ----------------------------------------------------------------------------

bool TMask::InfoUnit(int* unit, double* pixelSize) {
  TImage* image = OwnerImage();
  *unit = image ? int(image->mCalibrationUnit) : 0;
  *pixelSize = image ? double(image->mCalibrationX) : 1.0;
  return *unit >= 0 && *unit <= 5;
}

int TMask::LengthDecimals(double v) {
  if (!(v > 0.0) || !std::isfinite(v)) return 0;
  return std::max(0, 3 - int(std::log10(v)));
}

double TMask::ScreenAngle(double x, double y) {
  // + 0.0 turns the −0 of atan2 into 0, which prints without a sign.
  return std::atan2(-y, x) * 90.0 / std::asin(1.0) + 0.0;
}
