#include "analysis/ui/crystallography/TGeometricPhaseImage.h"

#include <QMouseEvent>

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/Rectangles.h"
#include "image/TImage.h"
#include "image/TSelection.h"

// ---- entries ----

TGeometricPhaseImage::TGeometricPhaseImage(const char* name, TImage* source, TObjectWindow* window, TRect* rect)
    : image(new TImage(source, rect)), objects(new TObjectList) {
  image->SetName(name);
  image->SetWindow(window);
}

TGeometricPhaseImage::TGeometricPhaseImage(const char* name, TGeometricPhaseImage* other)
    : image(new TImage(other->image, nullptr)), objects(new TObjectList) {
  image->SetName(name);
  image->SetWindow(other->image->GetWindow());
}

TGeometricPhaseImage::~TGeometricPhaseImage() {
  delete objects;
  delete image;
}

TSelection* TGeometricPhaseImage::GetSelection() const {
  return static_cast<TSelection*>(objects->GetObjectOfType(FourCharCode("tsel"), 0));
}

void TGeometricPhaseImage::GetSelectionRect(TRect& r) const {
  if (TSelection* selection = GetSelection()) r = TRect(selection->selectionRect);
}

// ---- reflection circles ----

TGSelectionCircle::TGSelectionCircle(float centerX, float centerY, float radius, float aspect, TRGBColor& color,
                                     TDrawingArea* area)
    : TOval(centerX, centerY, radius, aspect, color, area) {}

TGSelectionCircle::~TGSelectionCircle() {
  for (TGSelectionCircle** slot : trackers)
    if (*slot == this) *slot = nullptr;
}

void TGSelectionCircle::Draw(QPainter& painter) {
  if (shown) TOval::Draw(painter);
}

namespace {

int RoundedClamped(double v) {
  const double r = v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
  return int(std::clamp(r, double(INT_MIN), double(INT_MAX)));
}

} // namespace

bool TGSelectionCircle::mouseMoveEvent(QMouseEvent* event, int) {
  const QPointF at = event->position();
  const int mx = RoundedClamped(at.x()), my = RoundedClamped(at.y());
  QPointF centre(mCenterX, mCenterY);
  ObjectToScreen(centre);
  const double dx = mx - centre.x(), dy = my - centre.y(), a = mAspect;
  const double r = std::sqrt(dx * dx + dy * dy / (a * a));
  TRect view(inear(centre.x() - r), inear(centre.y() - a * r), inear(centre.x() + r), inear(centre.y() + a * r));
  ScreenToObject(view);
  mRadius = float((view.right - view.left + 1) * 0.5);
  SetObjectRect(int(mCenterX - mRadius), int(mCenterY - mRadius), int(mCenterX + mRadius), int(mCenterY + mRadius));
  UpdateWindow();
  TMessage message(this, MessageId("GUpd"), this);
  BroadCastMessage(message);
  return true;
}

void TGSelectionCircle::SetRadius(float radius) {
  mRadius = radius;
  SetObjectRect(int(mCenterX - radius), int(mCenterY - radius), int(mCenterX + radius), int(mCenterY + radius));
  UpdateWindow();
}
