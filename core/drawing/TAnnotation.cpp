#include "core/drawing/TAnnotation.h"

#include <QAction>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>

#include "core/drawing/DrawingFunctions.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/DrawingHelpers.h"
#include "core/drawing/ObjectMenus.h"
#include "core/drawing/TLine.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"

namespace {

int clampedRound(double v) {
  if (v >= double(INT_MAX)) return INT_MAX;
  if (v <= double(INT_MIN)) return INT_MIN;
  return inear(v);
}

}  // namespace

TRGBColor InvertedColor(const TRGBColor& c) { return TRGBColor{1.0f - c.red, 1.0f - c.green, 1.0f - c.blue, 1.0f}; }

QRect AnnotationHandle(double x, double y) {
  return QRect(QPoint(inear(x - 4.0), inear(y - 4.0)), QPoint(inear(x + 4.0), inear(y + 4.0)));
}

QPoint RoundedEventPosition(QMouseEvent* event) {
  const QPointF p = event->position();
  return QPoint(clampedRound(p.x()), clampedRound(p.y()));
}

float ObjectZoom(TObject* object) {
  FRect r;
  r.left = r.top = 10.0;
  r.right = r.bottom = 20.0;
  object->ObjectToScreen(r);
  return float(r.right - r.left) / 10.0f;
}

void DrawArrowHead(QPainter& painter, const FPoint& tail, const FPoint& tip, float width, TRGBColor* colour) {
  FPoint base1, base2;
  if (!ArrowHeadBase(tail.x, tail.y, tip.x, tip.y, base1, base2)) return;
  drawLine(painter, float(tip.x), float(tip.y), float(base1.x), float(base1.y), width, colour);
  drawLine(painter, float(tip.x), float(tip.y), float(base2.x), float(base2.y), width, colour);
}

// ---- TAnnotation ---------------------------------------------------------------------

TAnnotation::TAnnotation() : TObject() {
  SetInfo(new TObjectInfo("Annotation"));
  mType = FourCharCode("anot");
  mSelected = false;
}

TAnnotation::TAnnotation(const TAnnotation* other) : TObject() {
  SetInfo(new TObjectInfo("Annotation"));
  mKind = other->mKind;
  mAnnotationID = other->mAnnotationID * 10;
  mType = other->mType;
  mFilled = other->mFilled;
  mColor = other->mColor;
  mAnchor = TPoint(0.0, 0.0);
  mSelected = false;
}

void TAnnotation::SetWindow(TObjectWindow* window) {
  mWindow = window;
  mDrawingArea = nullptr;
  mRealRect = window != nullptr ? FRect(window->GetContentRect()) : UnboundedRect();
}

void TAnnotation::SetDrawingArea(TObjectSurface* area) {
  mDrawingArea = area;
  mWindow = nullptr;
  mRealRect = area != nullptr ? FRect(area->GetContentRect()) : UnboundedRect();
}

FRect TAnnotation::boundsRect() {
  if (mDrawingArea != nullptr) return mRealRect = FRect(mDrawingArea->GetContentRect());
  if (mWindow != nullptr) return mRealRect = FRect(mWindow->GetContentRect());
  return UnboundedRect();
}

TRGBColor TAnnotation::DrawingColor() const { return mSelected ? InvertedColor(mColor) : mColor; }

bool TAnnotation::InObject(QPoint& p) {
  FRect r(mRect);
  ObjectToScreen(r);
  return PtInRect(p, &r);
}

bool TAnnotation::mousePressEvent(QMouseEvent* event, int) {
  QPoint p = RoundedEventPosition(event);
  mSelected = InObject(p);
  return false;
}

bool TAnnotation::mouseMoveEvent(QMouseEvent*, int) { return false; }

void TAnnotation::ShowInfo() { PostObjectInfo(this); }

bool TAnnotation::ChooseColor(TRGBColor& colour, QWidget* parent, const QPoint& at) {
  QColorDialog* dialog = new QColorDialog(ToQColor(&colour), parent);
  dialog->move(at);
  const bool accepted = dialog->exec() == QDialog::Accepted;
  if (accepted) {
    QColor chosen = dialog->selectedColor();
    ConvertQColorToRGBColor(&chosen, &colour);
  }
  delete dialog;
  return accepted;
}

bool TAnnotation::runColorMenu(QContextMenuEvent* event) {
  QMenu* menu = new QMenu();
  menu->addAction("Set Color...");
  QAction* chosen = RunObjectMenu(menu, event->globalPos());
  if (chosen != nullptr && chosen->text() == "Set Color...") {
    ChooseColor(mColor, mWindow, event->pos());
    mSelected = false;
    if (mWindow != nullptr) mWindow->UpdateWindow();
  }
  delete menu;
  return true;
}

bool TAnnotation::contextMenuEvent(QContextMenuEvent* event) { return runColorMenu(event); }

TObject* TAnnotation::Copy() { return new TAnnotation(this); }

void TAnnotation::SetColor(TRGBColor& newColor) { mColor = newColor; }

void TAnnotation::ShiftInObject(int dx, int dy) { mRect.translate(dx, dy); }

// ---- TAnnotationLine ------------------------------------------------------------------

TAnnotationLine::TAnnotationLine(int x1, int y1, int x2, int y2, TRGBColor* color) : TAnnotation() {
  mColor = color != nullptr ? *color : RGBgreen;
  mEnd1 = FPoint{double(x1), double(y1)};
  mEnd2 = FPoint{double(x2), double(y2)};
  mAnnotationID = 0;
  mKind = FourCharCode("anln");
  updateLength();
  mLineWidth = 2;
  mScreenEnd1 = mEnd1;
  mScreenEnd2 = mEnd2;
  if (x1 != x2 || y1 != y2) {
    refreshScreenEnds();
    setRectFromScreenEnds();
    mSelected = false;
  }
}

TAnnotationLine::TAnnotationLine(const TAnnotationLine* other) : TAnnotation(other) {
  mEnd1 = other->mEnd1;
  mEnd2 = other->mEnd2;
  mLineWidth = other->mLineWidth;
  updateLength();
}

void TAnnotationLine::setRectFromScreenEnds() {
  auto narrow = [](double v) { return int(int16_t(int(v))); };
  TRect box(narrow(std::min(mScreenEnd1.x, mScreenEnd2.x)), narrow(std::min(mScreenEnd1.y, mScreenEnd2.y)),
            narrow(std::max(mScreenEnd1.x, mScreenEnd2.x)), narrow(std::max(mScreenEnd1.y, mScreenEnd2.y)));
  InsetRect(&box, -4, -4);
  mRect = QRect(QPoint(box.left, box.top), QPoint(box.right, box.bottom));
}

void TAnnotationLine::updateLength() {
  const float dx = float(mEnd2.x - mEnd1.x), dy = float(mEnd2.y - mEnd1.y);
  mLength = std::sqrt(dx * dx + dy * dy);
}

void TAnnotationLine::refreshScreenEnds() {
  mScreenEnd1 = mEnd1;
  mScreenEnd2 = mEnd2;
  ObjectToScreen(mScreenEnd1);
  ObjectToScreen(mScreenEnd2);
}

void TAnnotationLine::refreshEnds() {
  mEnd1 = mScreenEnd1;
  mEnd2 = mScreenEnd2;
  ScreenToObject(mEnd1);
  ScreenToObject(mEnd2);
}

void TAnnotationLine::Set(int x1, int y1, int x2, int y2) {
  mEnd1 = FPoint{double(x1), double(y1)};
  mEnd2 = FPoint{double(x2), double(y2)};
  updateLength();
}

void TAnnotationLine::SetObjectRect(TRect* r) {
  mEnd1 = FPoint{double(r->left), double(r->top)};
  mEnd2 = FPoint{double(r->right), double(r->bottom)};
  updateLength();
}

float TAnnotationLine::GetLength() {
  updateLength();
  return mLength;
}

bool TAnnotationLine::InHandles(QPoint& p) {
  // The handle squares are those AnnotationHandle draws.
  const int end = HandleAt(mScreenEnd1, mScreenEnd2, p, 4.0);
  if (end == 0) return false;
  mDragPart = end == 1 ? 10 : 11;
  const FPoint& other = end == 1 ? mScreenEnd2 : mScreenEnd1;
  mAnchor = TPoint(other.x, other.y);
  return true;
}

bool TAnnotationLine::InObject(QPoint& p) {
  mDragPart = 0;
  if (InHandles(p)) return true;
  if (!PointOnSegment(mScreenEnd1, mScreenEnd2, p)) return false;
  mDragPart = 1;
  mAnchor = TPoint(p);
  return true;
}

bool TAnnotationLine::mousePressEvent(QMouseEvent* event, int) {
  QPoint p = RoundedEventPosition(event);
  refreshScreenEnds();
  InObject(p);
  mSelected = true;
  return false;
}

void TAnnotationLine::Drag(QPoint& p) {
  if (!mSelected) return;
  const float dx = float(p.x() - mAnchor.h), dy = float(p.y() - mAnchor.v);
  MoveEndsInside(mScreenEnd1, mScreenEnd2, dx, dy, mRealRect);
  refreshEnds();
  PostObjectInfo(this);
  mAnchor = TPoint(p);
}

bool TAnnotationLine::mouseMoveEvent(QMouseEvent* event, int) {
  if (mDragPart == 0) return false;
  QPoint p = RoundedEventPosition(event);
  if (mDragPart == 1) {
    Drag(p);
    return true;
  }
  FPoint target{double(p.x()), double(p.y())};
  if (event->modifiers().testFlag(Qt::ShiftModifier)) target = ConstrainedEnd(FPoint{mAnchor.h, mAnchor.v}, target);
  if (PtInRect(target, &mRealRect)) {
    (mDragPart == 10 ? mScreenEnd1 : mScreenEnd2) = target;
    refreshEnds();
    PostObjectInfo(this);
  }
  updateLength();
  return true;
}

void TAnnotationLine::Shift(int dx, int dy) {
  refreshScreenEnds();
  const FRect bounds = boundsRect();
  mRealRect = bounds;
  if (!MoveEndsInside(mScreenEnd1, mScreenEnd2, dx, dy, bounds)) return;
  refreshEnds();
  mRect.translate(dx, dy);
}

void TAnnotationLine::ShiftInObject(int dx, int dy) {
  mEnd1.x += dx;
  mEnd1.y += dy;
  mEnd2.x += dx;
  mEnd2.y += dy;
  refreshScreenEnds();
  mRect.translate(dx, dy);
}

void TAnnotationLine::drawLineAndHandles(QPainter& painter, TRGBColor& colour) {
  drawLine(painter, float(mScreenEnd1.x), float(mScreenEnd1.y), float(mScreenEnd2.x), float(mScreenEnd2.y),
           float(mLineWidth), &colour);
  if (!mSelected) return;
  TRGBColor green = RGBgreen;
  paintRect(painter, AnnotationHandle(mScreenEnd1.x, mScreenEnd1.y), &green);
  paintRect(painter, AnnotationHandle(mScreenEnd2.x, mScreenEnd2.y), &green);
}

void TAnnotationLine::Draw(QPainter& painter) {
  refreshScreenEnds();
  TRGBColor colour = DrawingColor();
  drawLineAndHandles(painter, colour);
}

bool TAnnotationLine::contextMenuEvent(QContextMenuEvent* event) { return runColorMenu(event); }

TObject* TAnnotationLine::Copy() { return new TAnnotationLine(this); }

// ---- arrows ---------------------------------------------------------------------------

TAnnotationArrow::TAnnotationArrow(int x1, int y1, int x2, int y2, TRGBColor* color)
    : TAnnotationLine(x1, y1, x2, y2, color) {
  mKind = FourCharCode("arw1");
}

void TAnnotationArrow::Draw(QPainter& painter) {
  refreshScreenEnds();
  TRGBColor colour = DrawingColor();
  drawLineAndHandles(painter, colour);
  if (!(GetLength() < 5.0f)) DrawArrowHead(painter, mScreenEnd1, mScreenEnd2, float(mLineWidth), &colour);
}

bool TAnnotationArrow::contextMenuEvent(QContextMenuEvent* event) { return runColorMenu(event); }

TObject* TAnnotationArrow::Copy() { return new TAnnotationArrow(this); }

TAnnotationDoubleArrow::TAnnotationDoubleArrow(int x1, int y1, int x2, int y2, TRGBColor* color)
    : TAnnotationLine(x1, y1, x2, y2, color) {
  mKind = FourCharCode("arw2");
}

void TAnnotationDoubleArrow::Draw(QPainter& painter) {
  refreshScreenEnds();
  TRGBColor colour = DrawingColor();
  drawLineAndHandles(painter, colour);
  if (!(GetLength() < 5.0f)) {
    DrawArrowHead(painter, mScreenEnd1, mScreenEnd2, float(mLineWidth), &colour);
    DrawArrowHead(painter, mScreenEnd2, mScreenEnd1, float(mLineWidth), &colour);
  }
  RGBForeColor(painter, &RGBblack);
}

bool TAnnotationDoubleArrow::contextMenuEvent(QContextMenuEvent* event) { return runColorMenu(event); }

TObject* TAnnotationDoubleArrow::Copy() { return new TAnnotationDoubleArrow(this); }
