#include "analysis/ui/TImageComparisonWidget.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "core/drawing/DrawingFunctions.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "image/TImage.h"

namespace {

bool InsideHandle(const TPoint& p, const TRect& r) { return p.h >= r.left && p.h <= r.right && p.v >= r.top && p.v <= r.bottom; }

}  // namespace

FRect TImageSelection::screenRect() {
  FRect s = selectionRect;
  SelectionToScreen(s);
  displayRect = s;
  return s;
}

FRect TImageSelection::bounds() { return mRealRect; }

void TImageSelection::store(const FRect& screen) {
  displayRect = screen;
  FRect r = screen;
  ScreenToSelection(r);
  selectionRect = r;
  SetActiveHandles();
}

TRGBColor TImageSelection::ActiveColor() const {
  TRGBColor c = baseColor;
  c.red = 1.0f - c.red, c.green = 1.0f - c.green, c.blue = 1.0f - c.blue;
  return c;
}

bool TImageSelection::InHandles(QPoint& point) {
  const TPoint p(point.x(), point.y());
  dragAnchor = p;
  const FRect& s = displayRect;
  // Top, left, bottom and right midpoints, then the corners from the top
  // left; each drags against the opposite edge or corner.
  struct Grab {
    int handle, part;
    double ax, ay;
  };
  const Grab grabs[8] = {{4, 3, 0, s.bottom}, {5, 9, s.right, 0},        {6, 7, 0, s.top},         {7, 5, s.left, 0},
                         {0, 2, s.right, s.bottom}, {1, 4, s.left, s.bottom}, {2, 8, s.right, s.top}, {3, 6, s.left, s.top}};
  for (const Grab& g : grabs) {
    if (!InsideHandle(p, handles[g.handle])) continue;
    mDragPart = g.part;
    dragAnchor = TPoint(g.ax, g.ay);
    return true;
  }
  return false;
}

bool TImageSelection::InObject(QPoint& point) {
  mDragPart = 0;
  const FRect s = screenRect();
  SetActiveHandles();
  if (InHandles(point)) return true;
  const double x = point.x(), y = point.y();
  bool hit = false;
  if (mSelected) {
    hit = x >= s.left && x <= s.right && y >= s.top && y <= s.bottom;
  } else {
    // Only the band of 4 pixels about the frame grabs an unselected mark.
    const int L = inear(s.left), T = inear(s.top), R = inear(s.right), B = inear(s.bottom);
    const bool inGrown = x >= L - 4 && x <= R + 4 && y >= T - 4 && y <= B + 4;
    const bool inShrunk = x >= L + 4 && x <= R - 4 && y >= T + 4 && y <= B - 4;
    hit = inGrown && !inShrunk;
    if (hit) mSelected = true;
  }
  if (!hit) return false;
  mDragPart = 1;
  dragAnchor = TPoint(x, y);
  return true;
}

void TImageSelection::Drag(TPoint& p) {
  const FRect b = bounds();
  const float dx = float(p.h - dragAnchor.h), dy = float(p.v - dragAnchor.v);
  FRect r = displayRect;
  const double w = r.right - r.left, h = r.bottom - r.top;
  r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
  if (r.left < b.left) r.left = b.left, r.right = r.left + w;
  if (r.top < b.top) r.top = b.top, r.bottom = r.top + h;
  if (r.right > b.right) r.right = b.right, r.left = r.right - w;
  if (r.bottom > b.bottom) r.bottom = b.bottom, r.top = r.bottom - h;
  store(r);
  dragAnchor = p;
}

void TImageSelection::Shift(int dx, int dy) {
  const FRect b = boundsRect();
  FRect r = screenRect();
  const double w = std::trunc(r.right - r.left), h = std::trunc(r.bottom - r.top);
  r.left += dx, r.top += dy;
  r.right = r.left + w, r.bottom = r.top + h;
  if (r.left < b.left) r.left = b.left, r.right = r.left + w;
  if (r.right > b.right) r.right = b.right, r.left = r.right - w;
  if (r.top < b.top) r.top = b.top, r.bottom = r.top + h;
  if (r.bottom > b.bottom) r.bottom = b.bottom, r.top = r.bottom - h;
  store(r);
  mRect.setCoords(int(r.left), int(r.top), int(r.right), int(r.bottom));
}

void TImageSelection::DragMidPoint(TPoint& p, QFlags<Qt::KeyboardModifier>&) {
  const FRect b = bounds();
  FRect r = displayRect;
  if (mDragPart == 3 || mDragPart == 7) {
    const double a = dragAnchor.v;
    if (p.v < a) r.top = std::max(b.top, p.v), r.bottom = a;
    else r.top = a, r.bottom = std::min(b.bottom, p.v);
  } else {
    const double a = dragAnchor.h;
    if (p.h < a) r.left = std::max(b.left, p.h), r.right = a;
    else r.left = a, r.right = std::min(b.right, p.h);
  }
  r.left = std::trunc(r.left), r.top = std::trunc(r.top), r.right = std::trunc(r.right), r.bottom = std::trunc(r.bottom);
  store(r);
}

void TImageSelection::DragCorner(TPoint& p, QFlags<Qt::KeyboardModifier>&) {
  const FRect b = bounds();
  FRect r;
  if (p.h < dragAnchor.h) r.left = std::max(b.left, p.h), r.right = dragAnchor.h;
  else r.left = dragAnchor.h, r.right = std::min(b.right, p.h);
  if (p.v < dragAnchor.v) r.top = std::max(b.top, p.v), r.bottom = dragAnchor.v;
  else r.top = dragAnchor.v, r.bottom = std::min(b.bottom, p.v);
  r.left = std::trunc(r.left), r.top = std::trunc(r.top), r.right = std::trunc(r.right), r.bottom = std::trunc(r.bottom);
  store(r);
}

void TImageSelection::Draw(QPainter& painter) {
  const FRect s = screenRect();
  SetActiveHandles();
  if (mSelected || isDragging) frameColor = ActiveColor();
  const int half = int(penWidth / 2.0f);
  const TRect frame(inear(s.left), inear(s.top), inear(s.right) - half, inear(s.bottom) - half);
  frameRect(painter, frame, &frameColor, penWidth);
  if (mSelected) DrawHandles(painter);
  mRect.setCoords(int(s.left), int(s.top), int(s.right), int(s.bottom));
}

void TImageSelection::mouseReleaseEvent(QMouseEvent*, int) {
  if (auto* area = dynamic_cast<TDrawingArea*>(GetDrawingArea())) area->postMessage(FourCharCode("IcAc"), this);
  frameColor = ActiveColor();
  isDragging = false;
}

void SetComparisonArea(TImageComparisonWidget* view, TRect& r) {
  TImage* image = view->GetShownImage();
  const int W = image ? image->Width() : 0, H = image ? image->Height() : 0;
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, W);
  r.bottom = std::min(r.bottom, H);
  TImageSelection* area = view->comparisonArea;
  if (area) {
    FRect exact;
    exact = r;
    area->selectionRect = exact;
    FRect screen = area->selectionRect;
    area->SelectionToScreen(screen);
    area->displayRect = screen;
    area->SetActiveHandles();
  } else {
    area = new TImageSelection(r, view);
    area->penWidth = 3.0f;
    area->selectedColor = area->unselectedColor = RGByellow;
    area->baseColor = RGByellow;
    view->comparisonArea = area;
    view->AddObject(area);
    area->SetDrawingArea(view);
    view->SetCurrentObject(area);
  }
  area->Select(false);
  view->DeleteSelection();
  area->frameColor = area->baseColor;
  area->isDragging = false;
  view->update();
}
