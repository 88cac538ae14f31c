#include "core/drawing/TLine.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/drawing/DrawingFunctions.h"
#include "core/drawing/DrawingHelpers.h"
#include "core/drawing/LineImageSource.h"
#include "core/drawing/LinePropertiesDialog.h"
#include "core/drawing/ObjectMenus.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/PointerInput.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"

namespace {

FPoint pointOf(const QPoint& p) { return FPoint{double(p.x()), double(p.y())}; }

bool inBounds(const FPoint& p, const FRect& bounds) { return PtInRect(p, &bounds); }

// The handle square of half side s around (x, y), corners rounded.
QRect handleSquare(const FPoint& at, double s) {
  return QRect(QPoint(inear(at.x - s), inear(at.y - s)), QPoint(inear(s + at.x), inear(s + at.y)));
}

// Writes a float as its shortest decimal, so the settings file holds "2.5"
// rather than the binary form of a float variant.
QVariant storedNumber(float value) {
  return QVariant(QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest).toDouble());
}

QString tr(const char* text) { return QCoreApplication::translate("", text); }

}  // namespace

bool PointOnSegment(const FPoint& a, const FPoint& b, const QPoint& p) {
  const float ax = float(a.x), ay = float(a.y);
  const float bx = float(b.x), by = float(b.y);
  const float px = float(p.x()), py = float(p.y());
  const float abx = bx - ax, aby = by - ay;
  const float lengthSquared = abx * abx + aby * aby;
  if (lengthSquared == 0.0f) return false;
  // The foot of the perpendicular from p, as the weight u of a.
  const float u = (abx * (bx - px) + aby * (by - py)) / lengthSquared;
  const float fx = u * ax + (1.0f - u) * bx, fy = u * ay + (1.0f - u) * by;
  const float d2 = (px - fx) * (px - fx) + (py - fy) * (py - fy);
  if (!(d2 < 16.0f)) return false;
  return !(px < std::min(ax, bx) - 4.0f || py < std::min(ay, by) - 4.0f || px > std::max(ax, bx) + 4.0f ||
           py > std::max(ay, by) + 4.0f);
}

int HandleAt(const FPoint& a, const FPoint& b, const QPoint& p, double s) {
  const QRect first = handleSquare(a, s);
  if (PtInRect(p, &first)) return 1;
  const QRect second = handleSquare(b, s);
  if (PtInRect(p, &second)) return 2;
  return 0;
}

FPoint ConstrainedEnd(const FPoint& anchor, const FPoint& pointer, bool* diagonal) {
  const float dx = float(pointer.x - anchor.x), dy = float(pointer.y - anchor.y);
  const float ratio = dx == 0.0f ? 0.0f : std::fabs(dy / dx);
  const bool steep = dx == 0.0f || ratio > 1.5f, flat = !steep && ratio < 0.5f;
  if (diagonal != nullptr) *diagonal = !steep && !flat;
  if (steep) return FPoint{anchor.x, pointer.y};
  if (flat) return FPoint{pointer.x, anchor.y};
  return FPoint{anchor.x + dx, anchor.y + std::copysign(std::fabs(dx), dy)};
}

bool MoveEndsInside(FPoint& end1, FPoint& end2, double dx, double dy, const FRect& bounds) {
  const FPoint moved1{end1.x + dx, end1.y + dy};
  const FPoint moved2{end2.x + dx, end2.y + dy};
  if (!inBounds(moved1, bounds) || !inBounds(moved2, bounds)) return false;
  end1 = moved1;
  end2 = moved2;
  return true;
}

bool ArrowHeadBase(double tailX, double tailY, double tipX, double tipY, FPoint& base1, FPoint& base2) {
  const double dx = tipX - tailX, dy = tipY - tailY;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length == 0.0) return false;
  const double ux = dx / length, uy = dy / length;
  const double qx = tipX - 8.0 * ux, qy = tipY - 8.0 * uy;
  // The unit normal of the shaft.
  const double nx = -uy, ny = ux;
  base1 = FPoint{qx + 4.0 * nx, qy + 4.0 * ny};
  base2 = FPoint{qx - 4.0 * nx, qy - 4.0 * ny};
  return true;
}

// ---- construction --------------------------------------------------------------

void TLine::initLine(TRGBColor* colour) {
  if (colour != nullptr) mColor = *colour;
  ReadDefaults("Line");
  SetInfo(new TObjectInfo("Line"));
  mType = FourCharCode("line");
  mCalibrationUnit = 0;
  mCalibrationFactor = 1.0f;
}

TLineImageSource* TLine::ImageSource() const {
  if (mDrawingArea != nullptr) return dynamic_cast<TLineImageSource*>(mDrawingArea);
  if (mWindow != nullptr) return dynamic_cast<TLineImageSource*>(static_cast<TObjectSurface*>(mWindow));
  return nullptr;
}

void TLine::takeCalibration() {
  if (TLineImageSource* source = ImageSource()) source->GetLineCalibration(mCalibrationUnit, mCalibrationFactor);
}

void TLine::setBounds(QRect* bounds) {
  if (bounds != nullptr) {
    mRealRect = *bounds;
  } else if (mDrawingArea != nullptr) {
    mRealRect = mDrawingArea->GetContentRect();
  } else if (mWindow != nullptr) {
    mRealRect = mWindow->GetContentRect();
  } else {
    mRealRect = UnboundedRect();
  }
}

// A line born at a press: end 2 follows the following moves.
void TLine::finishPressLine() {
  mDragPart = 11;
  mAnchor = mScreenEnd1;
  mFinished = false;
}

// A line made from two object ends: finished and selected when they differ.
void TLine::finishObjectLine() {
  if (mEnd1.x == mEnd2.x && mEnd1.y == mEnd2.y) {
    mFinished = false;
    return;
  }
  mFinished = true;
  TRect box(int(std::min(mScreenEnd1.x, mScreenEnd2.x)), int(std::min(mScreenEnd1.y, mScreenEnd2.y)),
            int(std::max(mScreenEnd1.x, mScreenEnd2.x)), int(std::max(mScreenEnd1.y, mScreenEnd2.y)));
  InsetRect(&box, -4, -4);
  mRect = QRect(QPoint(box.left, box.top), QPoint(box.right, box.bottom));
  mSelected = true;
}

void TLine::initFromScreenEnds(const FPoint& end1, const FPoint& end2, TRGBColor* colour, QRect* bounds) {
  initLine(colour);
  mScreenEnd1 = end1;
  mScreenEnd2 = end2;
  refreshObjectEnds();
  takeCalibration();
  setBounds(bounds);
  finishPressLine();
}

void TLine::initFromObjectEnds(const FPoint& end1, const FPoint& end2, QRect* bounds) {
  initLine(nullptr);
  mEnd1 = end1;
  mEnd2 = end2;
  refreshScreenEnds();
  takeCalibration();
  setBounds(bounds);
}

TLine::TLine(int x1, int y1, int x2, int y2, TObjectWindow* window, QRect* bounds) : TObject(window) {
  initFromObjectEnds(FPoint{double(x1), double(y1)}, FPoint{double(x2), double(y2)}, bounds);
  finishObjectLine();
}

TLine::TLine(int x1, int y1, int x2, int y2, TObjectSurface* area, QRect* bounds) : TObject(area) {
  initFromScreenEnds(FPoint{double(x1), double(y1)}, FPoint{double(x2), double(y2)}, nullptr, bounds);
}

TLine::TLine(QPoint& p, TObjectWindow* window, TRGBColor* colour, QRect* bounds) : TObject(window) {
  initFromScreenEnds(pointOf(p), pointOf(p), colour, bounds);
}

TLine::TLine(QPoint& p, TObjectSurface* area, TRGBColor* colour, QRect* bounds) : TObject(area) {
  initFromScreenEnds(pointOf(p), pointOf(p), colour, bounds);
}

TLine::TLine(QPoint& p, TObject* image) : TObject() {
  initLine(nullptr);
  mParentObject = image;
  mScreenEnd1 = mScreenEnd2 = pointOf(p);
  refreshObjectEnds();
  mRealRect = UnboundedRect();
  finishPressLine();
}

TLine::TLine(TPoint& a, TPoint& b, TObjectWindow* window, QRect* bounds) : TObject(window) {
  initFromScreenEnds(FPoint{a.h, a.v}, FPoint{b.h, b.v}, nullptr, bounds);
}

TLine::TLine(TPoint& a, TPoint& b, TObjectSurface* area, QRect* bounds) : TObject(area) {
  initFromScreenEnds(FPoint{a.h, a.v}, FPoint{b.h, b.v}, nullptr, bounds);
}

TLine::TLine(FPoint& a, FPoint& b, TObjectWindow* window, QRect* bounds) : TObject(window) {
  initFromObjectEnds(a, b, bounds);
  finishPressLine();
}

TLine::TLine(FPoint& a, FPoint& b, TObjectSurface* area, QRect* bounds) : TObject(area) {
  initFromObjectEnds(a, b, bounds);
  finishPressLine();
}

TLine::TLine(TLine* other) : TObject(static_cast<TObject*>(other)) {
  SetInfo(new TObjectInfo("Line"));
  mEnd1 = other->mEnd1;
  mEnd2 = other->mEnd2;
  mScreenEnd1 = other->mScreenEnd1;
  mScreenEnd2 = other->mScreenEnd2;
  mWidth = other->mWidth;
  mHandleSize = other->mHandleSize;
  mColor = other->mColor;
  mHandleColor = other->mHandleColor;
  mCalibrationUnit = other->mCalibrationUnit;
  mCalibrationFactor = other->mCalibrationFactor;
  mFinished = other->mFinished;
  mRealRect = UnboundedRect();
  mType = FourCharCode("line");
  mAnchor = FPoint{0.0, 0.0};
}

// ---- stored defaults ---------------------------------------------------------------

void TLine::ReadDefaults(const char* prefix) {
  QSettings settings;
  const QString p = QString::fromLatin1(prefix);
  auto read = [&](const char* key, float& value) { value = settings.value(p + key, value).toFloat(); };
  read("Width", mWidth);
  read("HandleSize", mHandleSize);
  read("ColorRed", mColor.red);
  read("ColorGreen", mColor.green);
  read("ColorBlue", mColor.blue);
  read("HandleColorRed", mHandleColor.red);
  read("HandleColorGreen", mHandleColor.green);
  read("HandleColorBlue", mHandleColor.blue);
}

void TLine::StoreDefaults() {
  QSettings settings;
  const QString p = QString::fromLatin1(defaultsPrefix());
  settings.setValue(p + "Width", storedNumber(mWidth));
  settings.setValue(p + "HandleSize", storedNumber(mHandleSize));
  settings.setValue(p + "ColorRed", storedNumber(mColor.red));
  settings.setValue(p + "ColorGreen", storedNumber(mColor.green));
  settings.setValue(p + "ColorBlue", storedNumber(mColor.blue));
  settings.setValue(p + "HandleColorRed", storedNumber(mHandleColor.red));
  settings.setValue(p + "HandleColorGreen", storedNumber(mHandleColor.green));
  settings.setValue(p + "HandleColorBlue", storedNumber(mHandleColor.blue));
}

void TLine::EditProperties() {
  TLineProperties record;
  record.lineWidth = &mWidth;
  record.handleSize = &mHandleSize;
  record.lineColor = &mColor;
  record.handleColor = &mHandleColor;
  record.global = false;
  TLinePropertiesDialog* dialog = new TLinePropertiesDialog(&record, nullptr);
  if (mType == FourCharCode("rulr")) dialog->setWindowTitle("Ruler Properties");
  if (dialog->exec() == QDialog::Accepted && record.global) StoreDefaults();
  delete dialog;
  UpdateWindow();
}

// ---- coordinates -------------------------------------------------------------------

void TLine::refreshScreenEnds() {
  mScreenEnd1 = mEnd1;
  mScreenEnd2 = mEnd2;
  ObjectToScreen(mScreenEnd1);
  ObjectToScreen(mScreenEnd2);
}

void TLine::refreshObjectEnds() {
  mEnd1 = mScreenEnd1;
  mEnd2 = mScreenEnd2;
  ScreenToObject(mEnd1);
  ScreenToObject(mEnd2);
}

void TLine::Set(int x1, int y1, int x2, int y2) {
  mEnd1 = FPoint{double(x1), double(y1)};
  mEnd2 = FPoint{double(x2), double(y2)};
}

void TLine::SetScreenPoints(FPoint& a, FPoint& b) {
  const bool aFirst = a.x < b.x;
  mScreenEnd1 = aFirst ? a : b;
  mScreenEnd2 = aFirst ? b : a;
  refreshObjectEnds();
}

void TLine::SetWindow(TObjectWindow* window) {
  mWindow = window;
  mDrawingArea = nullptr;
}

// ---- measuring ---------------------------------------------------------------------

float TLine::GetLength() {
  const float dx = float(mEnd2.x - mEnd1.x), dy = float(mEnd2.y - mEnd1.y);
  return std::sqrt(dx * dx + dy * dy);
}

float TLine::GetAngle() {
  const FPoint& right = mEnd1.x > mEnd2.x ? mEnd1 : mEnd2;
  const FPoint& left = mEnd2.x > mEnd1.x ? mEnd1 : mEnd2;
  const float dx = std::fabs(float(mEnd2.x - mEnd1.x));
  if (dx == 0.0f) return 90.0f;
  const float dy = float(right.y - left.y);
  if (dy == 0.0f) return 0.0f;
  if (dy == dx) return -45.0f;
  float angle = -std::atan2(dy, dx);
  RadToDegree(&angle);
  return angle;
}

void TLine::GetObjectInfoText(char* text) {
  static const char* const kUnitText[] = {"", "A", "nm", "1/px", "1/A", "1/nm"};
  const float length = GetLength();
  const float angle = GetAngle();
  const int x1 = inear(mEnd1.x), y1 = inear(mEnd1.y), x2 = inear(mEnd2.x), y2 = inear(mEnd2.y);
  const char* prefix = infoPrefix();
  const int unit = mCalibrationUnit;
  if (unit < 0 || unit > 5) return;
  const char* tail = "\nAngle=%.2f\nx1,y1 = %d,%d\nx2,y2 = %d,%d";
  char format[128];
  if (unit == 0) {
    std::snprintf(format, sizeof format, "%s%%.1fpx %s", prefix, tail);
    std::snprintf(text, 256, format, length, angle, x1, y1, x2, y2);
    return;
  }
  // Ångström lengths with one decimal, the others with two; reciprocal units
  // are set off by a blank.
  const char* number = unit == 1 ? "%.1f%s" : unit == 2 ? "%.2f%s" : "%.2f %s";
  std::snprintf(format, sizeof format, "%s%s (%%.1fpx) %s", prefix, number, tail);
  std::snprintf(text, 256, format, mCalibrationFactor * length, kUnitText[unit], length, angle, x1, y1, x2, y2);
}

void TLine::WriteLineInfo() { PostObjectInfo(this); }

void TLine::ShowInfo() { PostObjectInfo(this); }

// ---- hit tests ---------------------------------------------------------------------

// A press on a handle holds that end; the other end is the anchor.
bool TLine::holdHandleAt(const QPoint& p, double s) {
  const int end = HandleAt(mScreenEnd1, mScreenEnd2, p, s);
  if (end == 0) return false;
  mDragPart = end == 1 ? 10 : 11;
  mAnchor = end == 1 ? mScreenEnd2 : mScreenEnd1;
  return true;
}

bool TLine::InHandles(QPoint& p) { return holdHandleAt(p, 4.0); }

bool TLine::InObject(QPoint& p) {
  mDragPart = 0;
  if (InHandles(p)) return true;
  if (!PointOnSegment(mScreenEnd1, mScreenEnd2, p)) return false;
  mDragPart = 1;
  mAnchor = pointOf(p);
  return true;
}

// ---- mouse -------------------------------------------------------------------------

bool TLine::mousePressEvent(QMouseEvent* event, int) {
  QPoint p = RoundedPosition(event);
  mSelected = InObject(p);
  return false;
}

void TLine::Drag(QPoint& p) {
  if (!mSelected) return;
  const float dx = float(p.x() - mAnchor.x), dy = float(p.y() - mAnchor.y);
  MoveEndsInside(mScreenEnd1, mScreenEnd2, dx, dy, mRealRect);
  refreshObjectEnds();
  ShowInfo();
  mAnchor = pointOf(p);
}

bool TLine::dragEnd(const QPoint& p, bool shift) {
  const FPoint pointer = pointOf(p);
  FPoint target = pointer;
  bool accepted = inBounds(pointer, mRealRect);
  if (shift) {
    // A diagonal end is checked where it goes, the others where the pointer is.
    bool diagonal = false;
    target = ConstrainedEnd(mAnchor, pointer, &diagonal);
    if (diagonal) accepted = inBounds(target, mRealRect);
  }
  if (!accepted) return false;
  mScreenEnd2 = target;
  refreshObjectEnds();
  ShowInfo();
  return true;
}

bool TLine::mouseMoveEvent(QMouseEvent* event, int) {
  if (mDragPart == 0) return false;
  QPoint p = RoundedPosition(event);
  if (mDragPart == 1) {
    Drag(p);
    return true;
  }
  // The end that is not held becomes end 1, so the held end is end 2.
  mScreenEnd1 = mAnchor;
  dragEnd(p, event->modifiers().testFlag(Qt::ShiftModifier));
  return true;
}

void TLine::Shift(int dx, int dy) {
  // The object ends are held to the movement bounds as they are.
  if (MoveEndsInside(mEnd1, mEnd2, dx, dy, mRealRect)) mRect.translate(dx, dy);
  ShowInfo();
}

// ---- drawing -----------------------------------------------------------------------

void TLine::Draw(QPainter& painter) {
  refreshScreenEnds();
  drawLine(painter, float(mScreenEnd1.x), float(mScreenEnd1.y), float(mScreenEnd2.x), float(mScreenEnd2.y), mWidth,
           &mColor);
  if (!mSelected) return;
  for (const FPoint& end : {mScreenEnd1, mScreenEnd2}) {
    const QRect square = handleSquare(end, mHandleSize);
    paintRect(painter, square, &mHandleColor);
  }
}

// ---- context menu ------------------------------------------------------------------

bool TLine::runMenuChoice(const QString& choice) {
  if (choice == tr("Options...")) {
    EditProperties();
  } else if (choice == tr("Copy")) {
    if (mWindow != nullptr) mWindow->doCommandCopy();
  }
  return true;
}

bool TLine::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = new QMenu();
  menu->addAction(tr("Options..."));
  menu->addSeparator();
  menu->addSeparator();
  menu->addAction(tr("Copy"));
  QAction* chosen = RunObjectMenu(menu, event->globalPos());
  const QString choice = chosen != nullptr ? chosen->text() : QString();
  delete menu;
  return runMenuChoice(choice);
}

TObject* TLine::Copy() { return new TLine(this); }

// ---- TArrow ------------------------------------------------------------------------

TArrow::TArrow(int x1, int y1, int x2, int y2, TObjectWindow* window, QRect* bounds)
    : TLine(x1, y1, x2, y2, window, bounds) {
  mType = FourCharCode("arow");
}
TArrow::TArrow(int x1, int y1, int x2, int y2, TObjectSurface* area, QRect* bounds)
    : TLine(x1, y1, x2, y2, area, bounds) {
  mType = FourCharCode("arow");
}
TArrow::TArrow(QPoint& p, TObjectWindow* window, TRGBColor* colour, QRect* bounds) : TLine(p, window, colour, bounds) {
  mType = FourCharCode("arow");
}
TArrow::TArrow(QPoint& p, TObjectSurface* area, TRGBColor* colour, QRect* bounds) : TLine(p, area, colour, bounds) {
  mType = FourCharCode("arow");
}
TArrow::TArrow(FPoint& a, FPoint& b, TObjectWindow* window, QRect* bounds) : TLine(a, b, window, bounds) {
  mType = FourCharCode("arow");
}
TArrow::TArrow(FPoint& a, FPoint& b, TObjectSurface* area, QRect* bounds) : TLine(a, b, area, bounds) {
  mType = FourCharCode("arow");
}
TArrow::TArrow(TLine* other) : TLine(other) { mType = FourCharCode("arow"); }

namespace {

// The shaft from end 1 to end 2 and, when asked, the open head at end 2.
void drawShaftAndHead(QPainter& painter, const FPoint& s1, const FPoint& s2, float width, TRGBColor* colour,
                      bool head) {
  drawLine(painter, float(s1.x), float(s1.y), float(s2.x), float(s2.y), width, colour);
  FPoint base1, base2;
  if (!head || !ArrowHeadBase(s1.x, s1.y, s2.x, s2.y, base1, base2)) return;
  drawLine(painter, float(s2.x), float(s2.y), float(base1.x), float(base1.y), width, colour);
  drawLine(painter, float(s2.x), float(s2.y), float(base2.x), float(base2.y), width, colour);
}

}  // namespace

void TArrow::Draw(QPainter& painter) {
  refreshScreenEnds();
  TRGBColor colour = mSelected ? RGBgreen : mColor;
  drawShaftAndHead(painter, mScreenEnd1, mScreenEnd2, mWidth, &colour, !(GetLength() < 5.0f));
}

TObject* TArrow::Copy() { return new TArrow(this); }

// ---- TLineVector -------------------------------------------------------------------

TLineVector::TLineVector(int x1, int y1, int x2, int y2, TObjectWindow* window, QRect* bounds)
    : TLine(x1, y1, x2, y2, window, bounds) {
  mType = FourCharCode("vect");
}
TLineVector::TLineVector(int x1, int y1, int x2, int y2, TObjectSurface* area, QRect* bounds)
    : TLine(x1, y1, x2, y2, area, bounds) {
  mType = FourCharCode("vect");
}
TLineVector::TLineVector(QPoint& p, TObjectWindow* window, TRGBColor* colour, QRect* bounds)
    : TLine(p, window, colour, bounds) {
  mType = FourCharCode("vect");
}
TLineVector::TLineVector(QPoint& p, TObjectSurface* area, TRGBColor* colour, QRect* bounds)
    : TLine(p, area, colour, bounds) {
  mType = FourCharCode("vect");
}
TLineVector::TLineVector(FPoint& a, FPoint& b, TObjectWindow* window, QRect* bounds) : TLine(a, b, window, bounds) {
  mType = FourCharCode("vect");
}
TLineVector::TLineVector(FPoint& a, FPoint& b, TObjectSurface* area, QRect* bounds) : TLine(a, b, area, bounds) {
  mType = FourCharCode("vect");
}
TLineVector::TLineVector(TLine* other) : TLine(other) { mType = FourCharCode("vect"); }

float TLineVector::GetAngle() {
  // y1 - y2 rather than -(y2 - y1): a vector pointing left is 180, not -180.
  float angle = float(std::atan2(mEnd1.y - mEnd2.y, mEnd2.x - mEnd1.x));
  RadToDegree(&angle);
  return angle;
}

bool TLineVector::InHandles(QPoint& p) {
  refreshScreenEnds();
  return holdHandleAt(p, mHandleSize);
}

bool TLineVector::mouseMoveEvent(QMouseEvent* event, int) {
  if (mDragPart == 0) return false;
  QPoint p = RoundedPosition(event);
  if (mDragPart == 1) {
    Drag(p);
    return true;
  }
  // The held end stays the held end; the other end is the anchor.
  const FPoint pointer = pointOf(p);
  if (!inBounds(pointer, mRealRect)) return true;
  FPoint& held = mDragPart == 10 ? mScreenEnd1 : mScreenEnd2;
  FPoint& heldObject = mDragPart == 10 ? mEnd1 : mEnd2;
  if (event->modifiers().testFlag(Qt::ShiftModifier)) {
    held = ConstrainedEnd(mAnchor, pointer);
    refreshObjectEnds();
  } else {
    held = pointer;
    heldObject = pointer;
    ScreenToObject(heldObject);
  }
  ShowInfo();
  return true;
}

void TLineVector::Draw(QPainter& painter) {
  refreshScreenEnds();
  RGBForeColor(painter, &mColor);
  TRGBColor colour = mSelected ? RGBgreen : mColor;
  drawShaftAndHead(painter, mScreenEnd1, mScreenEnd2, mWidth, &colour, true);
  if (!mSelected) return;
  const double s = mHandleSize;
  for (const FPoint& end : {mScreenEnd2, mScreenEnd1}) {
    const TRect square(inear(end.x - s), inear(end.y - s), inear(end.x + s), inear(end.y + s));
    paintRect(painter, square, &colour);
  }
}

float TLineVector::HorizontalAlignmentAngle() {
  const float a = GetAngle();
  if (std::fabs(a) <= 90.0f) return a;
  const float angle = 180.0f - std::fabs(a);
  return a > 0.0f ? -angle : angle;
}

float TLineVector::VerticalAlignmentAngle() {
  const float a = GetAngle();
  return a > 0.0f ? a - 90.0f : 90.0f - std::fabs(a);
}

bool TLineVector::RotateImageAligningLine(bool toHorizontal) {
  TLineImageSource* source = ImageSource();
  if (source == nullptr) return false;
  const float angle = toHorizontal ? HorizontalAlignmentAngle() : VerticalAlignmentAngle();
  return source->ShowRotatedCrop(angle, "Rotated-Cropped-" + source->LineImageName());
}

bool TLineVector::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = new QMenu();
  menu->addAction(tr("Options..."));
  menu->addSeparator();
  // The rotations work on the image the vector lies on.
  const bool onImage = ImageSource() != nullptr;
  menu->addAction(tr("Rotate Image aligning Line to Horizontal"))->setEnabled(onImage);
  menu->addAction(tr("Rotate Image aligning Line to Vertical"))->setEnabled(onImage);
  menu->addSeparator();
  menu->addAction(tr("Copy"));
  QAction* chosen = RunObjectMenu(menu, event->globalPos());
  const QString choice = chosen != nullptr ? chosen->text() : QString();
  delete menu;
  if (choice == tr("Rotate Image aligning Line to Horizontal")) {
    RotateImageAligningLine(true);
  } else if (choice == tr("Rotate Image aligning Line to Vertical")) {
    RotateImageAligningLine(false);
  } else {
    runMenuChoice(choice);
  }
  return true;
}

TObject* TLineVector::Copy() { return new TLineVector(this); }

// ---- TRuler ------------------------------------------------------------------------

void TRuler::initRuler() {
  mType = FourCharCode("rulr");
  mColor = RGBcyan;
  ShowInfo();
  ReadDefaults("Ruler");
}

TRuler::TRuler(QPoint& p, TObjectWindow* window, TRGBColor* colour, QRect* bounds) : TLine(p, window, colour, bounds) {
  initRuler();
}

TRuler::TRuler(QPoint& p, TObjectSurface* area, TRGBColor* colour, QRect* bounds) : TLine(p, area, colour, bounds) {
  initRuler();
}

TRuler::TRuler(TLine* other) : TLine(other) { mType = FourCharCode("rulr"); }

void TRuler::GetObjectInfoText(char* text) { TLine::GetObjectInfoText(text); }

bool TRuler::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = new QMenu();
  menu->addAction(tr("Options..."));
  menu->addSeparator();
  menu->addAction(tr("Copy"));
  QAction* chosen = RunObjectMenu(menu, event->globalPos());
  const QString choice = chosen != nullptr ? chosen->text() : QString();
  delete menu;
  return runMenuChoice(choice);
}

TObject* TRuler::Copy() { return new TRuler(this); }
