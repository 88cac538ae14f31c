// The annotations a document window adds from the Edit menu, centred in the
// window, and the look-up of an annotation by its ID.

#include <algorithm>

#include "gui/TWindow.h"
#include "core/drawing/AnnotationShapes.h"
#include "core/drawing/AnnotationTexts.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TAnnotation.h"
#include "core/messaging/FourCharCode.h"

namespace {

// The centre of the window and the half sizes of the shapes: 30 by 40
// pixels in a large window, four tenths of the side in a small one.
struct Placement {
  int cx, cy, a, b;
};

Placement PlacementIn(int w, int h) {
  Placement p;
  p.cx = (w - 1) / 2;
  p.cy = (h - 1) / 2;
  p.a = w >= 60 ? 30 : int(w * 0.8 * 0.5);
  p.b = h >= 80 ? 40 : int(h * 0.8 * 0.5);
  return p;
}

} // namespace

TObject* TWindow::GetAnnotationWithID(long id) const {
  if (!mDisplayList) return nullptr;
  for (TDisplayObjectEntry* e = mDisplayList->head; e; e = e->next) {
    if (e->object->GetType() != FourCharCode("anot")) continue;
    if (auto* annotation = dynamic_cast<TAnnotation*>(e->object); annotation && annotation->mAnnotationID == id)
      return annotation;
  }
  return nullptr;
}

int TWindow::NextAnnotationID() const {
  if (!mDisplayList) return 0;
  int largest = 0;
  for (TDisplayObjectEntry* e = mDisplayList->head; e; e = e->next) {
    if (e->object->GetType() != FourCharCode("anot")) continue;
    if (auto* annotation = dynamic_cast<TAnnotation*>(e->object)) largest = std::max(largest, int(annotation->mAnnotationID));
  }
  return std::max(int(mDisplayList->count), largest + 1);
}

void TWindow::AddAnnotation(TAnnotation* annotation, bool select) {
  annotation->mAnnotationID = 0;
  AddObject(annotation);
  if (select) annotation->Select(true);
  annotation->mAnnotationID = NextAnnotationID();
  update();
}

void TWindow::AddRectAnnotation() {
  const Placement p = PlacementIn(width(), height());
  AddAnnotation(new TAnnotationRect(p.cx - p.b, p.cy - p.a, p.cx + p.b, p.cy + p.a, &RGBgreen));
}

void TWindow::AddLineAnnotation() {
  const Placement p = PlacementIn(width(), height());
  AddAnnotation(new TAnnotationLine(p.cx - p.a, p.cy - p.b, p.cx + p.a, p.cy + p.b, &RGBgreen));
}

void TWindow::AddArrowAnnotation() {
  const Placement p = PlacementIn(width(), height());
  AddAnnotation(new TAnnotationArrow(p.cx - p.a, p.cy - p.b, p.cx + p.a, p.cy + p.b, &RGBgreen));
}

void TWindow::AddDoubleArrowAnnotation() {
  const Placement p = PlacementIn(width(), height());
  AddAnnotation(new TAnnotationDoubleArrow(p.cx - p.a, p.cy - p.b, p.cx + p.a, p.cy + p.b, &RGBgreen));
}

void TWindow::AddOvalAnnotation() {
  const Placement p = PlacementIn(width(), height());
  AddAnnotation(new TAnnotationOval(p.cx - p.a, p.cy - p.b, p.cx + p.a, p.cy + p.b, &RGBgreen));
}

void TWindow::AddCircleAnnotation() {
  const Placement p = PlacementIn(width(), height());
  AddAnnotation(new TAnnotationCircle(p.cx, p.cy, std::min(p.a, p.b), &RGBgreen));
}

void TWindow::AddTextAnnotation() {
  const Placement p = PlacementIn(width(), height());
  AddAnnotation(new TAnnotationTextEdit("Text", p.cx, p.cy, &RGBred));
}
