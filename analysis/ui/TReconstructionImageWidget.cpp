#include "analysis/ui/TReconstructionImageWidget.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

#include "analysis/TIERecord.h"
#include "core/drawing/Colors.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/PointerInput.h"
#include "core/numeric/NumericHelpers.h"
#include "image/TImage.h"
#include "image/TSelection.h"

namespace {

// Fits q into r: each edge clipped to r; an extent that has come to lie
// wholly outside r in one direction takes r's full extent there.
void FitInto(FRect& q, const FRect& r) {
  q.left = std::max(q.left, r.left);
  q.top = std::max(q.top, r.top);
  q.right = std::min(q.right, r.right);
  q.bottom = std::min(q.bottom, r.bottom);
  if (q.left > q.right) q.left = r.left;
  if (q.top > q.bottom) q.top = r.top;
  if (q.left > q.right) q.right = r.right;
  if (q.top > q.bottom) q.bottom = r.bottom;
}

// A press hit test that leaves the area as it was: whether p hits it (a
// handle, the outline band, or inside when selected) and whether p lies in
// its interior (4 pixels in from the outline).
struct Hit {
  bool hit = false;
  bool interior = false;
};
Hit TestHit(TSelection* area, QPoint p) {
  if (!area) return {};
  const bool selected = area->mSelected;
  const int32_t part = area->mDragPart;
  const TPoint anchor = area->dragAnchor;
  Hit h;
  h.hit = area->IsInSelection(p, true);
  h.interior = area->IsInside(p, true);
  area->mSelected = selected;
  area->mDragPart = part;
  area->dragAnchor = anchor;
  return h;
}

TRGBColor* AreaColour(int type) {
  switch (type) {
  case ComparisonArea: return &RGByellow;
  case NormalizationArea: return &RGBblue;
  default: return &RGBred;
  }
}

} // namespace

TReconstructionImageWidget::TReconstructionImageWidget(QWidget* parent) : TImageWidget(parent) {
  selectionFraction.top = selectionFraction.left = 0.0;
  selectionFraction.bottom = selectionFraction.right = 1.0;
  normalizationFraction = selectionFraction;
  comparisonFraction.top = comparisonFraction.left = 0.25;
  comparisonFraction.bottom = comparisonFraction.right = 0.75;
  mZoomEnabled = false;
  mHandToolAllowed = false;
}

// ---- coordinates -------------------------------------------------------------------------------

double TReconstructionImageWidget::imageWidth() const {
  return GetShownImage() ? double(GetShownImage()->Width()) : 0.0;
}

double TReconstructionImageWidget::imageHeight() const {
  return GetShownImage() ? double(GetShownImage()->Height()) : 0.0;
}

FRect TReconstructionImageWidget::toPixels(const FRect& f, bool round) const {
  const double W = imageWidth(), H = imageHeight();
  auto edge = [round](double fraction, double n) {
    return round ? double(inear(fraction * n)) : double(RegionEdge(fraction, int(n)));
  };
  FRect p;
  p.left = edge(f.left, W);
  p.top = edge(f.top, H);
  p.right = edge(f.right, W);
  p.bottom = edge(f.bottom, H);
  return p;
}

FRect TReconstructionImageWidget::toFractions(const FRect& p) const {
  const double W = imageWidth(), H = imageHeight();
  FRect f;
  if (W <= 0.0 || H <= 0.0) return f;
  f.left = p.left / W;
  f.top = p.top / H;
  f.right = p.right / W;
  f.bottom = p.bottom / H;
  return f;
}

void TReconstructionImageWidget::placeArea(TSelection* area, const FRect& pixels) {
  if (!area) return;
  area->selectionRect = pixels;
  area->GetScreenRect(area->displayRect);
  area->SetActiveHandles();
  area->center = RectCentre(area->displayRect);
}

void TReconstructionImageWidget::boundInnerAreas() {
  if (!selectionArea) return;
  FRect screen;
  selectionArea->GetScreenRect(screen);
  comparisonArea->mRealRect = screen;
  normalizationArea->mRealRect = screen;
}

void TReconstructionImageWidget::reportActiveArea() {
  if (!activeArea) return;
  if (auto* listener = dynamic_cast<TReconstructionAreaListener*>(parentWidget())) {
    FRect pixels = activeArea->selectionRect;
    listener->setActiveSelectionRect(pixels);
  }
}

TSelection* TReconstructionImageWidget::area(int type) const {
  switch (type) {
  case ReconstructionArea: return selectionArea;
  case ComparisonArea: return comparisonArea;
  case NormalizationArea: return normalizationArea;
  default: return nullptr;
  }
}

// ---- the areas ---------------------------------------------------------------------------------

void TReconstructionImageWidget::setupSelections(TIERecord* record) {
  if (!record || !GetShownImage() || selectionArea) return;
  selectionFraction = record->reconstructionRect;
  comparisonFraction = record->alignmentRect;
  normalizationFraction = record->normalizationRect;
  auto make = [this](const FRect& fractions, TRGBColor* outline) {
    FRect pixels = toPixels(fractions, true);
    auto* a = new TSelection(pixels, static_cast<TObjectSurface*>(this), 90.0f);
    if (outline) a->selectedColor = a->unselectedColor = *outline;
    a->handleColor = RGBgreen;
    return a;
  };
  selectionArea = make(selectionFraction, nullptr);
  comparisonArea = make(comparisonFraction, &RGByellow);
  normalizationArea = make(normalizationFraction, &RGBblue);
  // The reconstruction area stays on the image; the other two inside it.
  selectionArea->boundsRect();
  boundInnerAreas();
  // The newest object is in front: reconstruction, comparison, normalisation.
  AddObject(normalizationArea);
  AddObject(comparisonArea);
  AddObject(selectionArea);
  SetCurrentObject(nullptr);
  for (TSelection* a : {selectionArea, comparisonArea, normalizationArea}) a->Select(false);
  activeArea = selectionArea;
  activeArea->Select(true);
  activeAreaType = ReconstructionArea;
  update();
}

void TReconstructionImageWidget::setActiveSelection(int type) {
  if (TSelection* chosen = area(type)) {
    activeAreaType = TypeAreaSelection(type);
    for (TSelection* a : {selectionArea, comparisonArea, normalizationArea}) a->Select(a == chosen);
    activeArea = chosen;
    if (type != ReconstructionArea) {
      FRect screen;
      selectionArea->GetScreenRect(screen);
      chosen->mRealRect = screen;
    }
  }
  update();
}

void TReconstructionImageWidget::getSelectionRect(FRect& fractions) {
  if (selectionArea) selectionFraction = toFractions(selectionArea->selectionRect);
  fractions = selectionFraction;
}

void TReconstructionImageWidget::getComparisonRect(FRect& fractions) {
  if (comparisonArea) comparisonFraction = toFractions(comparisonArea->selectionRect);
  fractions = comparisonFraction;
}

void TReconstructionImageWidget::getNormalizationRect(FRect& fractions) {
  if (normalizationArea) normalizationFraction = toFractions(normalizationArea->selectionRect);
  fractions = normalizationFraction;
}

void TReconstructionImageWidget::getActiveSelectionRect(FRect& pixels) const {
  if (activeArea) pixels = activeArea->selectionRect;
}

void TReconstructionImageWidget::useEntireImage(bool on) {
  if (!on || !activeArea) return;
  FRect whole;
  whole.right = imageWidth();
  whole.bottom = imageHeight();
  placeArea(activeArea, whole);
  reportActiveArea();
  update();
}

void TReconstructionImageWidget::setSelectionWidth(const QString& text) { setSelectionExtent(text, true); }

void TReconstructionImageWidget::setSelectionHeight(const QString& text) { setSelectionExtent(text, false); }

void TReconstructionImageWidget::setSelectionExtent(const QString& text, bool horizontal) {
  if (!activeArea) return;
  bool ok = false;
  const long long v = text.trimmed().toLongLong(&ok, 10);
  if (!ok || v < 32 || v > INT_MAX) return;
  const long long size = static_cast<long long>(horizontal ? imageWidth() : imageHeight());
  const long long w = std::min(v, size);
  FRect r = activeArea->selectionRect;
  double& low = horizontal ? r.left : r.top;
  double& high = horizontal ? r.right : r.bottom;
  const long long middle = static_cast<long long>((low + high) * 0.5);
  const long long start = std::max(0LL, middle - w / 2);
  if (start + w <= size) {
    low = double(start);
    high = double(start + w);
  } else {
    low = double(size - w);
    high = double(size);
  }
  placeArea(activeArea, r);
  if (w >= 101) {
    const FRect& outer = selectionArea->selectionRect;
    for (TSelection* inner : {comparisonArea, normalizationArea}) {
      FRect q = inner->selectionRect;
      FRect bounds = q;
      if (horizontal) {
        bounds.left = outer.left;
        bounds.right = outer.right;
      } else {
        bounds.top = outer.top;
        bounds.bottom = outer.bottom;
      }
      FitInto(q, bounds);
      placeArea(inner, q);
    }
  }
  update();
}

// ---- events ------------------------------------------------------------------------------------

void TReconstructionImageWidget::resizeEvent(QResizeEvent*) {
  // The image is fitted into the view (the same magnification for both
  // axes); the areas follow from their fractions.
  ResetPanAndZoom();
  if (!selectionArea) return;
  placeArea(selectionArea, toPixels(selectionFraction, false));
  placeArea(comparisonArea, toPixels(comparisonFraction, false));
  placeArea(normalizationArea, toPixels(normalizationFraction, false));
  selectionArea->boundsRect();
  boundInnerAreas();
  activeArea = selectionArea;
  reportActiveArea();
}

void TReconstructionImageWidget::pickArea(TSelection* target) {
  if (target == activeArea) return;
  if (activeArea) activeArea->Select(false);
  activeArea = target;
  target->Select(true);
  const int type = target == comparisonArea ? ComparisonArea : target == normalizationArea ? NormalizationArea
                                                                                            : ReconstructionArea;
  // The dialog's chooser runs its own area selection; when it shows the
  // type already (after a resize made the reconstruction area the working
  // one), the view switches itself.
  auto* chooser = parentWidget() ? parentWidget()->findChild<QComboBox*>(QStringLiteral("areaBox")) : nullptr;
  if (chooser && chooser->currentIndex() != type) {
    chooser->setCurrentIndex(type);
  } else {
    setActiveSelection(type);
    reportActiveArea();
  }
}

void TReconstructionImageWidget::mousePressEvent(QMouseEvent* event) {
  const TPoint rounded = ClampedRoundedPosition(event->position());
  QPoint p(int(rounded.h), int(rounded.v));
  mCurrentPoint = mLastPoint = p;
  mMouseDown = event->button() == Qt::LeftButton;
  if (!selectionArea) return;
  TSelection* const areas[3] = {selectionArea, comparisonArea, normalizationArea};
  TSelection* active = area(activeAreaType);
  TSelection* target = nullptr;
  const Hit onActive = TestHit(active, p);
  if (onActive.hit) {
    target = active;
    // Inside the active area the outline of another area can be grabbed.
    if (onActive.interior) {
      for (TSelection* a : areas) {
        const Hit h = TestHit(a, p);
        if (h.hit && !h.interior) {
          target = a;
          break;
        }
      }
    }
  } else {
    for (TSelection* a : areas) {
      if (TestHit(a, p).hit) {
        target = a;
        break;
      }
    }
    if (!target) {
      if (activeArea) activeArea->Select(false);
      update();
      return;
    }
  }
  pickArea(target);
  // Arms the drag: the handle or band pressed, the anchor.
  target->IsInSelection(p, true);
  target->isDragging = target->hasMoved = false;
  update();
}

void TReconstructionImageWidget::mouseMoveEvent(QMouseEvent* event) {
  const TPoint rounded = ClampedRoundedPosition(event->position());
  mCurrentPoint = QPoint(int(rounded.h), int(rounded.v));
  if (mMouseDown && (event->buttons() & Qt::LeftButton) && activeArea && activeArea->IsSelected()) {
    activeArea->mouseMoveEvent(event, 0);
    reportActiveArea();
    update();
  }
  mLastPoint = mCurrentPoint;
}

void TReconstructionImageWidget::mouseReleaseEvent(QMouseEvent*) {
  const bool wasDown = mMouseDown;
  mMouseDown = false;
  if (!selectionArea) return;
  if (activeArea) activeArea->isDragging = false;
  const FRect R = selectionArea->selectionRect;
  boundInnerAreas();
  if (!wasDown || !activeArea || !activeArea->IsSelected()) return;
  if (activeArea == selectionArea) {
    const FRect f = toFractions(R);
    selectionFraction.left = float(f.left);
    selectionFraction.top = float(f.top);
    selectionFraction.right = float(f.right);
    selectionFraction.bottom = float(f.bottom);
  }
  // The comparison and normalisation areas lie inside the reconstruction
  // area; one moved wholly out of it in one direction takes its full extent.
  for (TSelection* inner : {comparisonArea, normalizationArea}) {
    FRect q = inner->selectionRect;
    FitInto(q, R);
    placeArea(inner, q);
  }
  comparisonFraction = toFractions(comparisonArea->selectionRect);
  normalizationFraction = toFractions(normalizationArea->selectionRect);
  update();
}

void TReconstructionImageWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect widgetRect(0, 0, width(), height());
  TImage* image = GetShownImage();
  if (!image) {
    frameRect(painter, widgetRect, 2.0f);
    return;
  }
  const int left = inear(mOriginX), top = inear(mOriginY);
  mImageRect.setCoords(left, top, left + inear(imageWidth() * mMagnification),
                       top + inear(imageHeight() * mMagnification));
  image->SetObjectRect(&mImageRect);
  TRect source(0, 0, image->Width(), image->Height());
  TRect destination(mImageRect);
  image->Draw(painter, source, destination, false);
  frameRect(painter, widgetRect, 2.0f);
  // The areas belong to the image, not to its transform.
  if (!image->mRealSpace) return;
  DrawObjects(painter);
  if (!activeArea) return;
  FRect screen;
  activeArea->GetScreenRect(screen);
  InsetRect(&screen, 2.0f, 2.0f);
  frameRect(painter, TRect(screen), AreaColour(activeAreaType), 2.0f);
  activeArea->Draw(painter);
  activeArea->DrawHandles(painter);
}
