#include "core/drawing/TObject.h"

#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <cstring>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"

// ---- TObjectInfo ------------------------------------------------------------

TObjectInfo::TObjectInfo() { text[0] = '\0'; }

TObjectInfo::TObjectInfo(const char* source) {
  text[0] = '\0';
  if (source != nullptr) {
    std::strncpy(text, source, 255);
    text[255] = '\0';
  }
}

void TObjectInfo::Show() { WriteStatus(text); }

// ---- construction -------------------------------------------------------------

void TObject::setDefaults() {
  mRect = QRect(QPoint(0, 0), QPoint(-1, -1));
  mType = FourCharCode("tobj");
  mRealRect.top = 0.0;
  mRealRect.left = 0.0;
  mRealRect.bottom = 1.0;
  mRealRect.right = 1.0;
}

void TObject::clearCallbacks() {
  mMouseMoveCallback = nullptr;
  mContextMenuCallback = nullptr;
  mMousePressCallback = nullptr;
  mMouseReleaseCallback = nullptr;
  mMouseDoubleClickCallback = nullptr;
  mKeyPressCallback = nullptr;
  mSpareCallback = nullptr;
}

TObject::TObject() { setDefaults(); }

TObject::TObject(QWidget* widget) {
  setDefaults();
  mParentWidget = widget;
}

TObject::TObject(TObjectSurface* area) {
  setDefaults();
  mDrawingArea = area;
  mParentWidget = area ? area->SurfaceWidget() : nullptr;
}

TObject::TObject(TObjectWindow* window) {
  setDefaults();
  mWindow = window;
  mParentWidget = window;
}

TObject::TObject(TOwnerList* list) {
  setDefaults();
  mOwnerList = list;
  mRect = QRect(QPoint(0, 0), QPoint(0, 0));
}

TObject::TObject(TObject* other) {
  setDefaults();
  if (other != nullptr) {
    mRect = other->mRect;
    mMagnification = other->mMagnification;
    mType = other->mType;
  }
}

TObject::TObject(const TObject& other) : TObject(const_cast<TObject*>(&other)) {}

TObject& TObject::operator=(const TObject& other) {
  if (this == &other) return *this;
  mRect = other.mRect;
  mOwnerList = other.mOwnerList;
  mType = other.mType;
  mSelected = false;
  // The object owns its record and region; the replaced ones go with them.
  delete mInfo;
  mInfo = nullptr;
  delete mClipRegion;
  mClipRegion = nullptr;
  clearCallbacks();
  return *this;
}

TObject::~TObject() {
  if (mOwnerList != nullptr) {
    TOwnerList* list = mOwnerList;
    // The list forgets the object; with the owner cleared first it never deletes it again.
    mOwnerList = nullptr;
    mOwnedByList = false;
    list->RemoveObject(this);
  }
  delete mInfo;
  delete mClipRegion;
}

// ---- drawing and placement ------------------------------------------------------

QWidget* TObject::paintWidget() const {
  if (mDrawingArea != nullptr) return mDrawingArea->SurfaceWidget();
  if (mWindow != nullptr) return mWindow;
  return mParentWidget;
}

void TObject::Draw() {
  QWidget* widget = paintWidget();
  if (widget == nullptr) return;
  QPainter painter(widget);
  Draw(painter);
}

void TObject::PositionCenter(int h, int v) {
  const int w = mRect.right() - mRect.left();
  const int ht = mRect.bottom() - mRect.top();
  const int left = h - w / 2;
  const int top = v - ht / 2;
  mRect.setCoords(left, top, left + w, top + ht);
}

void TObject::PositionTopLeft(int v, int h) {
  const int right = mRect.right() + h - mRect.left();
  const int bottom = mRect.bottom() + v - mRect.top();
  mRect.setCoords(h, v, right, bottom);
}

void TObject::Shift(int dx, int dy) { OffsetRect(&mRect, dx, dy); }

void TObject::Size(int width, int height) {
  const int cx = mRect.left() + (mRect.right() - mRect.left() + 1) / 2;
  const int cy = mRect.top() + (mRect.bottom() - mRect.top() + 1) / 2;
  const int left = int16_t(cx - width / 2);
  const int top = int16_t(cy - height / 2);
  SetRect(&mRect, left, top, left + width, top + height);
}

bool TObject::InObject(QPoint& p) {
  return p.x() >= mRect.left() && p.x() <= mRect.right() && p.y() >= mRect.top() && p.y() <= mRect.bottom();
}

void TObject::SetObjectRect(TRect* r) { mRect.setCoords(r->left, r->top, r->right, r->bottom); }
void TObject::SetObjectRect(QRect* r) { mRect = *r; }
void TObject::SetObjectRect(int left, int top, int right, int bottom) { SetRect(&mRect, left, top, right, bottom); }

bool TObject::InRect(TRect& r) {
  return mRect.intersects(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
}

// ---- events ---------------------------------------------------------------------

bool TObject::mousePressEvent(QMouseEvent* event, int flags) {
  return mMousePressCallback ? mMousePressCallback(this, event, flags) : false;
}
bool TObject::mouseDoubleClickEvent(QMouseEvent* event, int flags) {
  return mMouseDoubleClickCallback ? mMouseDoubleClickCallback(this, event, flags) : false;
}
bool TObject::mouseMoveEvent(QMouseEvent* event, int flags) {
  return mMouseMoveCallback ? mMouseMoveCallback(this, event, flags) : false;
}
void TObject::mouseReleaseEvent(QMouseEvent* event, int flags) {
  if (mMouseReleaseCallback) mMouseReleaseCallback(this, event, flags);
}
bool TObject::contextMenuEvent(QContextMenuEvent* event) {
  return mContextMenuCallback ? mContextMenuCallback(this, event) : false;
}
bool TObject::keyPressEvent(QKeyEvent* event) { return mKeyPressCallback ? mKeyPressCallback(this, event) : false; }
bool TObject::keyReleaseEvent(QKeyEvent* event) {
  return mKeyPressCallback ? mKeyPressCallback(this, event) : false;
}

void TObject::UpdateWindow() {
  if (mDrawingArea != nullptr) {
    if (QWidget* w = mDrawingArea->SurfaceWidget()) w->update();
  } else if (mWindow != nullptr) {
    mWindow->UpdateWindow();
  } else if (mParentWidget != nullptr) {
    mParentWidget->update();
  }
}

// ---- info ---------------------------------------------------------------------

void TObject::SetInfo(TObjectInfo* info) {
  if (info == mInfo) return;
  delete mInfo;
  mInfo = info;
  if (mInfo != nullptr) mInfo->owner = this;
}

void TObject::SetInfo(const char* text) { SetInfo(new TObjectInfo(text)); }

void TObject::ShowInfo() {
  if (mInfo != nullptr) mInfo->Show();
}

void TObject::GetObjectInfoText(char* buffer) {
  if (mInfo == nullptr) {
    buffer[0] = '\0';
    return;
  }
  std::strncpy(buffer, mInfo->text, 255);
  buffer[255] = '\0';
}

TObject* TObject::Copy() { return new TObject(this); }

float TObject::GetMagnification() {
  if (mParentObject != nullptr) return mParentObject->GetMagnification();
  if (TObjectSurface* s = surface()) return float(s->GetMagnification());
  return mMagnification;
}

QRect TObject::boundsRect() {
  if (mParentObject != nullptr) {
    const FRect& r = mParentObject->mRealRect;
    return QRect(int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top));
  }
  if (QWidget* w = paintWidget()) return QRect(0, 0, w->width(), w->height());
  return QRect(QPoint(-32767, -32767), QPoint(32767, 32767));
}

// ---- coordinates ------------------------------------------------------------------

TObjectSurface* TObject::surface() const {
  if (mDrawingArea != nullptr) return mDrawingArea;
  return mWindow;
}

// Forwards a conversion to the parent object, else the surface; without
// either the value is left as it is.
#define QUORIN_FORWARD_CONVERSION(Name, Type)          \
  void TObject::Name(Type& value) {                    \
    if (mParentObject != nullptr) {                    \
      mParentObject->Name(value);                      \
    } else if (TObjectSurface* s = surface()) {        \
      s->Name(value);                                  \
    }                                                  \
  }

QUORIN_FORWARD_CONVERSION(ScreenToObject, QPoint)
QUORIN_FORWARD_CONVERSION(ObjectToScreen, QPoint)
QUORIN_FORWARD_CONVERSION(ScreenToObject, QPointF)
QUORIN_FORWARD_CONVERSION(ObjectToScreen, QPointF)
QUORIN_FORWARD_CONVERSION(ScreenToObject, TRect)
QUORIN_FORWARD_CONVERSION(ObjectToScreen, TRect)
QUORIN_FORWARD_CONVERSION(ScreenToObject, QRect)
QUORIN_FORWARD_CONVERSION(ObjectToScreen, QRect)
QUORIN_FORWARD_CONVERSION(ScreenToObject, QRectF)
QUORIN_FORWARD_CONVERSION(ObjectToScreen, QRectF)
QUORIN_FORWARD_CONVERSION(ScreenToObject, FPoint)
QUORIN_FORWARD_CONVERSION(ObjectToScreen, FPoint)
QUORIN_FORWARD_CONVERSION(ScreenToObject, TPoint)
QUORIN_FORWARD_CONVERSION(ObjectToScreen, TPoint)
QUORIN_FORWARD_CONVERSION(ScreenToObject, FRect)
QUORIN_FORWARD_CONVERSION(ObjectToScreen, FRect)
#undef QUORIN_FORWARD_CONVERSION

FPoint3D TObject::ObjectToScreen(FPoint3D& p) {
  if (mParentObject != nullptr) return mParentObject->ObjectToScreen(p);
  if (TObjectSurface* s = surface()) return s->ObjectToScreen(p);
  return p;
}

double TObject::ScreenToObjectX(double x) {
  if (mParentObject != nullptr) return mParentObject->ScreenToObjectX(x);
  if (TObjectSurface* s = surface()) return s->ScreenToObjectX(x);
  return x / mMagnification;
}
double TObject::ScreenToObjectY(double y) {
  if (mParentObject != nullptr) return mParentObject->ScreenToObjectY(y);
  if (TObjectSurface* s = surface()) return s->ScreenToObjectY(y);
  return y / mMagnification;
}
double TObject::ObjectToScreenX(double x) {
  if (mParentObject != nullptr) return mParentObject->ObjectToScreenX(x);
  if (TObjectSurface* s = surface()) return s->ObjectToScreenX(x);
  return x * mMagnification;
}
double TObject::ObjectToScreenY(double y) {
  if (mParentObject != nullptr) return mParentObject->ObjectToScreenY(y);
  if (TObjectSurface* s = surface()) return s->ObjectToScreenY(y);
  return y * mMagnification;
}
int TObject::ScreenToObjectX(int x) {
  if (mParentObject != nullptr) return mParentObject->ScreenToObjectX(x);
  if (TObjectSurface* s = surface()) return s->ScreenToObjectX(x);
  return inear(float(x) / mMagnification);
}
int TObject::ScreenToObjectY(int y) {
  if (mParentObject != nullptr) return mParentObject->ScreenToObjectY(y);
  if (TObjectSurface* s = surface()) return s->ScreenToObjectY(y);
  return inear(float(y) / mMagnification);
}
int TObject::ObjectToScreenX(int x) {
  if (mParentObject != nullptr) return mParentObject->ObjectToScreenX(x);
  if (TObjectSurface* s = surface()) return s->ObjectToScreenX(x);
  return inear(float(x) * mMagnification);
}
int TObject::ObjectToScreenY(int y) {
  if (mParentObject != nullptr) return mParentObject->ObjectToScreenY(y);
  if (TObjectSurface* s = surface()) return s->ObjectToScreenY(y);
  return inear(float(y) * mMagnification);
}
