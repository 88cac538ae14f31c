#include "image/TPeakArray.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/drawing/Colors.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/GraphOverlays.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/TMask.h"
#include "image/TPeak.h"
#include "image/peaks/LatticePointRule.h"

TImage* OverlayImage(const TObject* object) {
  if (object == nullptr) return nullptr;
  if (TObjectWindow* window = object->GetWindow()) {
    auto* host = dynamic_cast<TImageHost*>(window);
    return host ? host->HostedImage() : nullptr;
  }
  if (TObjectSurface* area = object->GetDrawingArea()) {
    MaskSurfaceImageQuery query = GetMaskSurfaceImageQuery();
    return query ? query(area) : nullptr;
  }
  return nullptr;
}

// ---- construction ----------------------------------------------------------------------------

TPeakArray::TPeakArray(int n) {
  mType = FourCharCode("pkar");
  resize(std::max(n, 0));
}

TPeakArray::TPeakArray(TPeakList* list, TRect* rect) {
  mType = FourCharCode("pkar");
  if (list == nullptr) return;
  peaksAreMinima = list->peaksAreMinima ? 1u : 0u;
  for (int i = 0; i < list->NumberOfPeaks(); ++i) {
    const TPeak* p = list->GetPeak(i);
    if (p == nullptr || p->mark == 2) continue;
    if (rect != nullptr && !PtInRect(FPoint{p->x, p->y}, rect)) continue;
    append(float(p->x), float(p->y), p->background, p->quality, p->value, p->h, p->k, p->group);
  }
}

TPeakArray::TPeakArray(TPeakArray* other, TRect* rect) {
  mType = FourCharCode("pkar");
  if (other == nullptr) return;
  peaksAreMinima = other->peaksAreMinima;
  for (int i = 0; i < other->count; ++i) {
    if (rect != nullptr && !PtInRect(FPoint{double(other->x[i]), double(other->y[i])}, rect)) continue;
    append(other->x[i], other->y[i], other->background[i], other->quality[i], other->value[i], other->h[i],
           other->k[i], other->group[i]);
  }
}

TObject* TPeakArray::Copy() { return new TPeakArray(this, nullptr); }

void TPeakArray::resize(int n) {
  count = n;
  const size_t size = size_t(n);
  x.assign(size, 0.0f);
  y.assign(size, 0.0f);
  background.assign(size, 0.0f);
  quality.assign(size, 0.0f);
  value.assign(size, 0.0f);
  h.assign(size, 0);
  k.assign(size, 0);
  group.assign(size, 0);
}

void TPeakArray::truncate(int n) {
  count = n;
  const size_t size = size_t(n);
  x.resize(size);
  y.resize(size);
  background.resize(size);
  quality.resize(size);
  value.resize(size);
  h.resize(size);
  k.resize(size);
  group.resize(size);
}

void TPeakArray::append(float px, float py, float pbackground, float pquality, float pvalue, int32_t ph,
                        int32_t pk, int32_t pgroup) {
  x.push_back(px);
  y.push_back(py);
  background.push_back(pbackground);
  quality.push_back(pquality);
  value.push_back(pvalue);
  h.push_back(ph);
  k.push_back(pk);
  group.push_back(pgroup);
  ++count;
}

void TPeakArray::swapEntries(int i, int j) {
  std::swap(x[size_t(i)], x[size_t(j)]);
  std::swap(y[size_t(i)], y[size_t(j)]);
  std::swap(background[size_t(i)], background[size_t(j)]);
  std::swap(quality[size_t(i)], quality[size_t(j)]);
  std::swap(value[size_t(i)], value[size_t(j)]);
  std::swap(h[size_t(i)], h[size_t(j)]);
  std::swap(k[size_t(i)], k[size_t(j)]);
  std::swap(group[size_t(i)], group[size_t(j)]);
}

void TPeakArray::moveEntry(int from, int to) {
  if (from == to) return;
  x[size_t(to)] = x[size_t(from)];
  y[size_t(to)] = y[size_t(from)];
  background[size_t(to)] = background[size_t(from)];
  quality[size_t(to)] = quality[size_t(from)];
  value[size_t(to)] = value[size_t(from)];
  h[size_t(to)] = h[size_t(from)];
  k[size_t(to)] = k[size_t(from)];
  group[size_t(to)] = group[size_t(from)];
}

void TPeakArray::RemoveEntry(int i) {
  if (i < 0 || i >= count) return;
  for (int j = i + 1; j < count; ++j) moveEntry(j, j - 1);
  truncate(count - 1);
}

// ---- sorting ---------------------------------------------------------------------------------

void TPeakArray::Sort(SortDirection direction) {
  if (direction != kSortIncreasing && direction != kSortDecreasing) return;
  const bool decreasing = direction == kSortDecreasing;
  // Shell sort with the gaps count/2, count/4, ..., 1.
  for (int gap = count / 2; gap > 0; gap /= 2) {
    for (int i = gap; i < count; ++i) {
      for (int j = i - gap; j >= 0; j -= gap) {
        const float left = value[size_t(j)], right = value[size_t(j + gap)];
        const bool outOfOrder = decreasing ? left < right : left > right;
        if (!outOfOrder) break;
        swapEntries(j, j + gap);
      }
    }
  }
}

// ---- lattice filters -------------------------------------------------------------------------

bool TPeakArray::filterByLattice(TLattice* lattice, float tolerance, bool keep) {
  if (lattice == nullptr) return false;
  const LatticePointRule rule(*lattice, IsGraphWindow(mWindow));
  if (!rule.IsUsable()) {
    PutMessage(LatticePointRule::RefusalMessage());
    return false;
  }
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    const LatticePlacement place = rule.Place(x[size_t(i)], y[size_t(i)], tolerance);
    if (keep ? place == LatticePlacement::kAtPoint : place == LatticePlacement::kAwayFromPoint) moveEntry(i, kept++);
  }
  truncate(kept);
  return true;
}

bool TPeakArray::KeepPeaksAtLatticePoints(TLattice* lattice, float tolerance) {
  return filterByLattice(lattice, tolerance, true);
}

bool TPeakArray::RemovePeaksAtLatticePoints(TLattice* lattice, float tolerance) {
  return filterByLattice(lattice, tolerance, false);
}

// ---- printouts -------------------------------------------------------------------------------

void TPeakArray::Report() {
  for (int i = 0; i < count; ++i) {
    ::Report(QString::asprintf("Peak # %d Peak Value = %f, Position: %.2f, %.2f, lattice indices  %d, %d\n", i + 1,
                               double(value[size_t(i)]), double(x[size_t(i)]), double(y[size_t(i)]), h[size_t(i)],
                               k[size_t(i)]));
  }
}

void TPeakArray::CreateArgandPlot() {
  TImage* image = GetImage();
  if (image == nullptr || image->GetArray() == nullptr || !image->GetArray()->isComplex) return;
  for (int i = 0; i < count; ++i) {
    const float* e = image->ShownElement(inear(x[size_t(i)]), inear(y[size_t(i)]));
    if (e == nullptr) continue;
    const double re = e[0], im = e[1];
    ::Report(QString::asprintf("Amplitude: %f\tPhase: %f\n", std::sqrt(re * re + im * im), std::atan2(im, re)));
  }
}

TImage* TPeakArray::GetImage() const { return OverlayImage(this); }

// ---- object behaviour ------------------------------------------------------------------------

void TPeakArray::Draw(QPainter& painter) {
  TRGBColor colour = mSelected ? RGBgreen : RGBred;
  const bool graph = IsGraphWindow(mWindow);
  float scale = 1.0f;
  if (graph) {
    if (TImage* data = GetImage()) scale = data->mCalibrationX;
  }
  for (int i = 0; i < count; ++i) {
    FPoint place{double(x[size_t(i)]), double(y[size_t(i)])};
    if (graph)
      GraphToWindowPosition(mWindow, double(scale) * x[size_t(i)], double(value[size_t(i)]), place.x, place.y);
    else
      ObjectToScreen(place);
    drawCross(painter, place, &colour, 4.0f, 2.0f);
  }
}

bool TPeakArray::InObject(QPoint& p) {
  if (IsGraphWindow(mWindow)) {
    for (int i = 0; i < count; ++i) {
      double wx = 0.0, wy = 0.0;
      GraphToWindowPosition(mWindow, double(x[size_t(i)]), double(value[size_t(i)]), wx, wy);
      const double dx = p.x() - wx, dy = p.y() - wy;
      if (int(dx * dx + dy * dy) < 10) return true;
    }
    return false;
  }
  // The press is a window point, the entries image pixels.
  FPoint object{double(p.x()), double(p.y())};
  ScreenToObject(object);
  for (int i = 0; i < count; ++i) {
    const double dx = object.x - inear(x[size_t(i)]), dy = object.y - inear(y[size_t(i)]);
    if (int(dx * dx + dy * dy) < 10) return true;
  }
  return false;
}

void TPeakArray::SetWindow(TObjectWindow* window) {
  mWindow = window;
  mDrawingArea = nullptr;
  if (window != nullptr) mRect = QRect(QPoint(0, 0), window->size());
}
