#include "image/PeakAnnotations.h"

#include <QMouseEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "core/drawing/Colors.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "image/TPeak.h"

TPeakAnnotationRect::TPeakAnnotationRect(int left, int top, int right, int bottom, TRGBColor* color,
                                         TPeakAnnotations* o)
    : TAnnotationRect(left, top, right, bottom, color), owner(o) {}

bool TPeakAnnotationRect::mousePressEvent(QMouseEvent* event, int) {
  if (!event) return false;
  const QPointF at = event->position();
  auto whole = [](double v) {
    const double r = std::round(v);
    return int(std::clamp(r, double(INT_MIN), double(INT_MAX)));
  };
  QPoint p(whole(at.x()), whole(at.y()));
  if (InObject(p)) {
    mSelected = true;
    if (owner)
      owner->mousePressed(int((mObjectRect.left + mObjectRect.right) / 2),
                          int((mObjectRect.top + mObjectRect.bottom) / 2));
  } else {
    mSelected = false;
  }
  return false;
}

TPeakAnnotations::TPeakAnnotations(TObjectWindow* window, TPeakList* list, int halfSize) {
  build(window, nullptr, list, halfSize);
}

TPeakAnnotations::TPeakAnnotations(TObjectSurface* area, TPeakList* list, int halfSize) {
  build(nullptr, area, list, halfSize);
}

void TPeakAnnotations::build(TObjectWindow* window, TObjectSurface* area, TPeakList* list, int s) {
  if (!list || list->NumberOfPeaks() == 0) return;
  count = list->NumberOfPeaks();
  peaks = new TPeakList(list);
  for (int i = 0; i < count; ++i) {
    const TPeak* p = list->GetPeak(i);
    auto cut = [](double v) {
      return std::isfinite(v) ? int(std::clamp(std::round(v), -1e9, 1e9)) : 0;
    };
    const int cx = cut(p->x), cy = cut(p->y);
    TRGBColor colour = p->mark == 1 ? RGBgreen : p->mark == 2 ? RGBred : RGByellow;
    auto* box = new TPeakAnnotationRect(cx - s, cy - s, cx + s, cy + s, &colour, this);
    if (window)
      box->SetWindow(window);
    else if (area)
      box->SetDrawingArea(area);
    boxes.push_back(box);
  }
  if (window)
    peaks->SetWindow(window);
  else if (area)
    peaks->SetDrawingArea(area);
}

TPeakAnnotations::~TPeakAnnotations() {
  for (TPeakAnnotationRect* box : boxes) delete box;
  delete peaks;
}

void TPeakAnnotations::Draw(QPainter& painter) {
  for (TPeakAnnotationRect* box : boxes) box->Draw(painter);
}

void TPeakAnnotations::mousePressed(int x, int y) {
  if (!peaks) return;
  for (int i = 0; i < peaks->NumberOfPeaks(); ++i) {
    const TPeak* p = peaks->GetPeak(i);
    if (std::fabs(p->x - x) <= 4 && std::fabs(p->y - y) <= 4) {
      char line[96];
      std::snprintf(line, sizeof line, "Peak at %.2f, %.2f\n", p->x, p->y);
      Report(line);
      return;
    }
  }
}
