#include "image/TPeak.h"

#include <QMouseEvent>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/drawing/AnnotationShapes.h"
#include "core/drawing/AnnotationTexts.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TAnnotation.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/PiConstants.h"
#include "core/numeric/TArray.h"
#include "image/GraphOverlays.h"
#include "image/TImage.h"
#include "image/TPeakArray.h"
#include "image/TSelection.h"
#include "image/peaks/TLattice.h"

// ---- the record ------------------------------------------------------------------------------

TPeak::TPeak(const TPeak& other)
    : x(other.x), y(other.y), value(other.value), h(other.h), k(other.k), group(other.group),
      background(other.background), quality(other.quality), width(other.width), selected(false), mark(other.mark),
      color(other.color) {}

TPeak& TPeak::operator=(const TPeak& other) {
  x = other.x;
  y = other.y;
  value = other.value;
  h = other.h;
  k = other.k;
  group = other.group;
  background = other.background;
  quality = other.quality;
  width = other.width;
  selected = false;
  mark = other.mark;
  color = other.color;
  return *this;
}

namespace peaklist {

// The quantity a complex image shows in its complex display mode; the value
// of a real pixel.
float shownQuantity(const TImage& image, float re, float im) {
  const TArray* a = image.GetArray();
  if (a == nullptr || !a->isComplex) return re;
  switch (image.mComplexDisplayMode) {
  case kPhase: return std::atan2(im, re);
  case kIntensity: return re * re + im * im;
  case kRealPart: return re;
  case kImaginaryPart: return im;
  default: return std::sqrt(re * re + im * im);
  }
}

float pixelQuantity(const TImage& image, int x, int y) {
  const float* e = image.ShownElement(x, y);
  if (e == nullptr) return 0.0f;
  const bool complex = image.GetArray()->isComplex;
  return shownQuantity(image, e[0], complex ? e[1] : 0.0f);
}

// The quantity at a fractional point inside the image: interpolated between
// the four neighbouring pixels for an image in display order, the pixel at
// the rounded point for a transform kept in FFT order.
float quantityAt(const TImage& image, double px, double py) {
  const TArray* a = image.GetArray();
  const int w = a->width, hgt = a->height;
  const bool displayOrder = image.mRealSpace || (!a->isComplex && a->storageMode == RealSpaceStorage);
  if (!displayOrder) return pixelQuantity(image, std::clamp(inear(px), 0, w - 1), std::clamp(inear(py), 0, hgt - 1));
  const int x0 = std::clamp(int(px), 0, w - 1), y0 = std::clamp(int(py), 0, hgt - 1);
  const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, hgt - 1);
  const double fx = px - x0, fy = py - y0;
  const bool complex = a->isComplex;
  double part[2] = {0.0, 0.0};
  for (int c = 0; c < (complex ? 2 : 1); ++c) {
    auto at = [&](int x, int y) { return double(image.ShownElement(x, y)[c]); };
    part[c] = (1.0 - fy) * ((1.0 - fx) * at(x0, y0) + fx * at(x1, y0)) + fy * ((1.0 - fx) * at(x0, y1) + fx * at(x1, y1));
  }
  return shownQuantity(image, float(part[0]), float(part[1]));
}

// The real part of sample i of a graph's data (its first row).
float graphSample(const TImage& data, int i) {
  const float* e = data.ShownElement(i, 0);
  return e ? e[0] : 0.0f;
}

QString dashLine() { return QString(89, QLatin1Char('-')); }

void status(const QString& text) { WriteStatus(text.toUtf8().constData()); }

} // namespace peaklist

// ---- construction ----------------------------------------------------------------------------

TPeakList::TPeakList() {
  mType = FourCharCode("pkLs");
  markerColor = RGBred;
}

TPeakList::TPeakList(TPeakList* source) : TPeakList() {
  if (source == nullptr) return;
  peaksAreMinima = source->peaksAreMinima;
  markerStyle = source->markerStyle;
  markerSize = source->markerSize;
  markerColor = source->markerColor;
  snapToMaxima = source->snapToMaxima;
  for (Node* node = source->first; node != nullptr; node = node->next) AddPeak(*node->peak);
}

TPeakList::TPeakList(TPeakArray* array, bool keepAll) : TPeakList() {
  if (array == nullptr) return;
  peaksAreMinima = array->peaksAreMinima != 0;
  for (int i = 0; i < array->count; ++i) {
    if (!keepAll && array->h[size_t(i)] == 0 && array->k[size_t(i)] == 0) continue;
    auto* peak = new TPeak(array->x[size_t(i)], array->y[size_t(i)], array->value[size_t(i)]);
    peak->h = array->h[size_t(i)];
    peak->k = array->k[size_t(i)];
    AddPeak(peak);
  }
}

TPeakList::~TPeakList() {
  while (first != nullptr) {
    Node* node = first;
    first = node->next;
    delete node->peak;
    delete node;
  }
}

TObject* TPeakList::Copy() { return new TPeakList(this); }

// ---- peaks -----------------------------------------------------------------------------------

void TPeakList::AddPeak(TPeak& peak) { AddPeak(new TPeak(peak)); }

void TPeakList::AddPeak(TPeak* peak) {
  if (peak == nullptr) return;
  if (count == 0) {
    minValue = maxValue = peak->value;
  } else {
    if (peak->value < minValue) minValue = peak->value;
    if (peak->value > maxValue) maxValue = peak->value;
  }
  first = new Node{peak, first};
  ++count;
  mCursorNode = nullptr;
  // Every index moved up by one.
  if (selectedIndex >= 0) ++selectedIndex;
}

TPeak* TPeakList::GetPeak(int index) const {
  if (index < 0 || index >= count) return nullptr;
  // Reading the peaks in index order costs one step per peak.
  Node* node = first;
  int i = 0;
  if (mCursorNode != nullptr && mCursorIndex <= index) {
    node = mCursorNode;
    i = mCursorIndex;
  }
  for (; node != nullptr && i < index; ++i) node = node->next;
  if (node == nullptr) return nullptr;
  mCursorNode = node;
  mCursorIndex = index;
  return node->peak;
}

TPeak* TPeakList::GetPeak(QPoint& p) const {
  for (Node* node = first; node != nullptr; node = node->next)
    if (std::fabs(node->peak->x - p.x()) <= 4.0 && std::fabs(node->peak->y - p.y()) <= 4.0) return node->peak;
  return nullptr;
}

TPeak* TPeakList::GetPeak(int h, int k) const {
  for (Node* node = first; node != nullptr; node = node->next)
    if (node->peak->h == h && node->peak->k == k) return node->peak;
  return nullptr;
}

int TPeakList::GetNumberedPeak(QPoint& p) const {
  int i = 0;
  for (Node* node = first; node != nullptr; node = node->next, ++i)
    if (std::fabs(node->peak->x - p.x()) <= 5.0 && std::fabs(node->peak->y - p.y()) <= 5.0) return i;
  return -1;
}

void TPeakList::RemovePeak(int index) {
  if (index < 0 || index >= count) return;
  Node** link = &first;
  for (int i = 0; i < index; ++i) link = &(*link)->next;
  Node* node = *link;
  *link = node->next;
  delete node->peak;
  delete node;
  --count;
  mCursorNode = nullptr;
  peakRemovedAt(index);
}

void TPeakList::RemovePeak(TPeak* peak) {
  if (peak == nullptr) return;
  int index = 0;
  for (Node* node = first; node != nullptr; node = node->next, ++index)
    if (node->peak == peak) return RemovePeak(index);
}

void TPeakList::peakRemovedAt(int index) {
  if (index == selectedIndex)
    selectedIndex = -1;
  else if (index < selectedIndex)
    --selectedIndex;
}

bool TPeakList::RemovePeak(QPoint& p) {
  int index = 0;
  for (Node* node = first; node != nullptr; node = node->next, ++index) {
    if (std::fabs(node->peak->x - p.x()) <= 4.0 && std::fabs(node->peak->y - p.y()) <= 4.0) break;
  }
  if (index >= count) return false;
  RemovePeak(index);
  broadcastIndex(kDeletePeakMessage, index);
  return true;
}

void TPeakList::RemoveAllPeaks() {
  mCursorNode = nullptr;
  while (first != nullptr) {
    Node* node = first;
    first = node->next;
    delete node->peak;
    delete node;
  }
  count = 0;
  selectedIndex = -1;
  minValue = maxValue = 0.0f;
}

void TPeakList::SetPeaks(TPeakArray* array) {
  RemoveAllPeaks();
  if (array == nullptr) return;
  for (int i = 0; i < array->count; ++i) {
    auto* peak = new TPeak(array->x[size_t(i)], array->y[size_t(i)], array->value[size_t(i)]);
    peak->h = array->h[size_t(i)];
    peak->k = array->k[size_t(i)];
    peak->group = array->group[size_t(i)];
    AddPeak(peak);
  }
  selectedIndex = -1;
}

void TPeakList::deselectAllPeaks() {
  for (Node* node = first; node != nullptr; node = node->next) node->peak->selected = false;
}

void TPeakList::Report() {
  int number = 1;
  for (Node* node = first; node != nullptr; node = node->next, ++number) {
    const TPeak& p = *node->peak;
    ::Report(QString::asprintf("Peak # %d Peak Value = %f, Position: %.2f, %.2f, lattice indices  %d, %d\n", number,
                               double(p.value), p.x, p.y, p.h, p.k));
  }
}

void TPeakList::recomputeExtremes() {
  minValue = maxValue = 0.0f;
  bool firstPeak = true;
  for (Node* node = first; node != nullptr; node = node->next) {
    const float v = node->peak->value;
    if (firstPeak || v < minValue) minValue = v;
    if (firstPeak || v > maxValue) maxValue = v;
    firstPeak = false;
  }
}

// ---- selection of peaks ----------------------------------------------------------------------

void TPeakList::clearSelectedPeak() {
  if (TPeak* old = GetPeak(selectedIndex)) old->selected = false;
  selectedIndex = -1;
}

void TPeakList::selectPeakAt(int index) {
  clearSelectedPeak();
  if (TPeak* peak = GetPeak(index)) {
    peak->selected = true;
    selectedIndex = index;
  }
}

void TPeakList::togglePeakSelection(int index) {
  if (index < 0 || index >= count) return;
  const int old = selectedIndex;
  clearSelectedPeak();
  if (index != old) selectPeakAt(index);
}

void TPeakList::broadcastIndex(unsigned long long id, int value) {
  if (!IsAnyoneListeningToMessage(id)) return;
  int data = value;
  TMessage message(this, id, &data);
  const bool wasBroadcasting = mBroadcasting;
  mBroadcasting = true;
  BroadCastMessage(message);
  mBroadcasting = wasBroadcasting;
}

bool TPeakList::ListenToMessage(TMessage& message) {
  if (message.id != kDeletePeakMessage && message.id != kSelectPeakMessage && message.id != kSelectRowMessage)
    return false;
  // A table answering the pick this list announces is not a new pick.
  if (mBroadcasting && message.id != kDeletePeakMessage) return true;
  const int* data = static_cast<const int*>(message.data);
  if (message.id == kDeletePeakMessage) {
    clearSelectedPeak();
    if (data != nullptr) RemovePeak(*data);
  } else if (data != nullptr) {
    const int index = message.id == kSelectRowMessage && *data != -1 ? *data - 1 : *data;
    if (index == -1 && *data == -1)
      clearSelectedPeak();
    else
      togglePeakSelection(index);
  }
  UpdateWindow();
  return true;
}

// ---- filters ---------------------------------------------------------------------------------

bool TPeakList::filterByLattice(TLattice* lattice, float tolerance, bool keep) {
  if (lattice == nullptr) return false;
  TPeakArray array(this, nullptr);
  // The array decides by the list's place: over a graph the lattice is a row.
  array.mWindow = mWindow;
  array.mDrawingArea = mDrawingArea;
  const bool done =
      keep ? array.KeepPeaksAtLatticePoints(lattice, tolerance) : array.RemovePeaksAtLatticePoints(lattice, tolerance);
  array.mWindow = nullptr;
  array.mDrawingArea = nullptr;
  if (!done) return false;
  SetPeaks(&array);
  return true;
}

bool TPeakList::KeepPeaksAtLatticePoints(TLattice* lattice, float tolerance) {
  return filterByLattice(lattice, tolerance, true);
}

bool TPeakList::RemovePeaksAtLatticePoints(TLattice* lattice, float tolerance) {
  return filterByLattice(lattice, tolerance, false);
}

void TPeakList::removeBySelection(TSelection* selection, bool inside) {
  // Graph peaks are no image positions: a selection does not apply to them.
  if (selection == nullptr || OnGraph()) return;
  clearSelectedPeak();
  mCursorNode = nullptr;
  for (Node** link = &first; *link != nullptr;) {
    Node* node = *link;
    QPointF place(node->peak->x, node->peak->y);
    if (selection->IsInside(place, false) == inside) {
      *link = node->next;
      delete node->peak;
      delete node;
      --count;
    } else {
      link = &node->next;
    }
  }
}

void TPeakList::RemovePeaksInside(TSelection* selection) { removeBySelection(selection, true); }

void TPeakList::RemovePeaksOutside(TSelection* selection) { removeBySelection(selection, false); }

// ---- where the list lies ---------------------------------------------------------------------

TImage* TPeakList::GetImage() const { return OverlayImage(this); }

bool TPeakList::OnGraph() const { return mDrawingArea == nullptr && IsGraphWindow(mWindow); }

void TPeakList::SetWindow(TObjectWindow* window) {
  mWindow = window;
  mDrawingArea = nullptr;
  if (window != nullptr) mRect = window->rect();
}

QPointF TPeakList::windowPosition(const TPeak& peak) {
  if (OnGraph()) {
    TImage* data = GetImage();
    const double scale = data ? data->mCalibrationX : 1.0;
    double wx = 0.0, wy = 0.0;
    GraphToWindowPosition(mWindow, scale * peak.x, peak.value, wx, wy);
    return {wx, wy};
  }
  QPointF place(peak.x, peak.y);
  ObjectToScreen(place);
  return place;
}

// ---- drawing ---------------------------------------------------------------------------------

void TPeakList::Draw(QPainter& painter) {
  const TRGBColor listColour = mSelected ? RGBgreen : markerColor;
  const bool graph = OnGraph();
  const double s = markerSize;
  painter.save();
  for (Node* node = first; node != nullptr; node = node->next) {
    const TPeak& peak = *node->peak;
    TRGBColor colour = drawPeakColors && !mSelected ? peak.color : listColour;
    TRect marker;
    TRect highlight;
    if (graph) {
      const QPointF place = windowPosition(peak);
      const double px = place.x(), py = place.y();
      marker = TRect(inear(px - s), inear(py - s), inear(px + s), inear(py + s));
      highlight = TRect(inear(px - 2 * s), inear(py - 2 * s), inear(px + 2 * s), inear(py + 2 * s));
      if (markerStyle == 0) {
        frameRect(painter, marker, &colour, 2.0f);
      } else if (markerStyle == 1) {
        drawLine(painter, float(inear(px - s)), float(inear(py)), float(inear(px + s)), float(inear(py)), 2.0f, &colour);
        drawLine(painter, float(inear(px)), float(inear(py - s)), float(inear(px)), float(inear(py + s)), 2.0f, &colour);
      } else {
        frameOval(painter, &marker, &colour, 2.0f);
      }
    } else {
      FRect r;
      r.left = peak.x - s;
      r.top = peak.y - s;
      r.right = peak.x + s;
      r.bottom = peak.y + s;
      ObjectToScreen(r);
      marker = TRect(r);
      highlight = marker;
      if (markerStyle == 0) {
        frameRect(painter, marker, &colour, 2.0f);
      } else if (markerStyle == 1) {
        FPoint centre{peak.x, peak.y};
        ObjectToScreen(centre);
        drawCross(painter, centre, &colour, float(inear((r.right - r.left) / 2.0)), 2.0f);
      } else {
        frameOval(painter, &marker, &colour, 2.0f);
      }
    }
    if (peak.selected) {
      frameRect(painter, highlight, &RGBred, 3.0f);
      InsetRect(highlight, -2, -2);
      frameRect(painter, highlight, &RGByellow, 3.0f);
    }
  }
  painter.restore();
  RGBForeColor(painter, &RGBblack);
}

// ---- picking ---------------------------------------------------------------------------------

bool TPeakList::InObject(QPoint& p) {
  if (OnGraph()) {
    for (Node* node = first; node != nullptr; node = node->next) {
      const QPointF place = windowPosition(*node->peak);
      const double dx = p.x() - place.x(), dy = p.y() - place.y();
      if (dx * dx + dy * dy < 10.0) return true;
    }
    return false;
  }
  QPoint object = p;
  ScreenToObject(object);
  for (Node* node = first; node != nullptr; node = node->next) {
    const double dx = object.x() - node->peak->x, dy = object.y() - node->peak->y;
    if (dx * dx + dy * dy < 10.0) return true;
  }
  return false;
}

bool TPeakList::mousePressEvent(QMouseEvent* event, int flags) {
  if (mMousePressCallback != nullptr) return mMousePressCallback(this, event, flags);
  const QPointF screen(inear(event->position().x()), inear(event->position().y()));
  const bool graph = OnGraph();
  // The press in image pixels (on a graph: in samples of the data, and the
  // ordinate).
  FPoint place{screen.x(), screen.y()};
  if (graph) {
    TImage* data = GetImage();
    const double scale = data && data->mCalibrationX != 0.0f ? data->mCalibrationX : 1.0;
    WindowToGraphPosition(mWindow, screen.x(), screen.y(), place.x, place.y);
    place.x /= scale;
  } else {
    ScreenToObject(place);
  }
  const int px = int(place.x), py = int(place.y);
  // The first peak near the press: within the limit in image pixels, on a
  // graph in window pixels.
  auto peakNear = [&](double limit) {
    int i = 0;
    for (Node* node = first; node != nullptr; node = node->next, ++i) {
      if (graph) {
        const QPointF at = windowPosition(*node->peak);
        if (std::fabs(at.x() - screen.x()) <= limit && std::fabs(at.y() - screen.y()) <= limit) return i;
      } else if (std::fabs(node->peak->x - px) <= limit && std::fabs(node->peak->y - py) <= limit) {
        return i;
      }
    }
    return -1;
  };

  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if ((modifiers & Qt::AltModifier) && mSelected) {
    clearSelectedPeak();
    if (!(modifiers & Qt::ShiftModifier)) {
      bool removed = false;
      if (graph) {
        const int index = peakNear(4.0);
        if (index >= 0) {
          RemovePeak(index);
          broadcastIndex(kDeletePeakMessage, index);
          removed = true;
        }
      } else {
        QPoint at(px, py);
        removed = RemovePeak(at);
      }
      if (removed) UpdateWindow();
      return true;
    }
    return addPeakByHand(QPointF(place.x, place.y));
  }

  if (!mSelected) {
    if (collectingCell) {
      InterfaceBeep();
      return true;
    }
    clearSelectedPeak();
    UpdateWindow();
    return false;
  }

  const int hit = peakNear(5.0);
  if (hit < 0) {
    if (collectingCell) {
      InterfaceBeep();
    } else {
      clearSelectedPeak();
      WriteStatus("");
      broadcastIndex(kSelectPeakMessage, -1);
      Select(false);
    }
    UpdateWindow();
    return collectingCell;
  }

  TPeak* peak = GetPeak(hit);
  const bool deselect = hit == selectedIndex && peak->selected;
  if (deselect) {
    clearSelectedPeak();
    if (collectingCell) finishUnitCell();
  } else {
    selectPeakAt(hit);
    if (collectingCell) collectCellPeak(*peak);
  }
  if (IsAnyoneListeningToMessage(kSelectRowMessage)) {
    broadcastIndex(kSelectRowMessage, hit + 1);
  } else if (selectedIndex < 0) {
    WriteStatus("");
  } else if (!collectingCell) {
    peaklist::status(QString::asprintf("Peak at (%.2f, %.2f) : %.2f", peak->x, peak->y, double(peak->value)));
  }
  broadcastIndex(kSelectPeakMessage, deselect ? -1 : hit);
  UpdateWindow();
  return true;
}

// A peak placed by hand at an image point: on the extreme pixel within 5
// pixels when snapping, else on the pixel under the point.
bool TPeakList::addPeakByHand(const QPointF& place) {
  TImage* image = GetImage();
  if (image == nullptr || image->GetArray() == nullptr) return false;
  const TArray* a = image->GetArray();
  const int w = a->width, hgt = OnGraph() ? 1 : a->height;
  const double x = place.x(), y = OnGraph() ? 0.0 : place.y();
  if (x < 0.0 || x >= w || y < 0.0 || y >= hgt) return false;
  int kx = int(x), ky = int(y);
  auto quantity = [&](int ix, int iy) {
    return OnGraph() ? peaklist::graphSample(*image, ix) : peaklist::pixelQuantity(*image, ix, iy);
  };
  if (snapToMaxima) {
    float best = OnGraph() ? peaklist::graphSample(*image, kx) : peaklist::quantityAt(*image, x, y);
    const int cx = kx, cy = ky;
    for (int dy = -5; dy <= 5; ++dy) {
      for (int dx = -5; dx <= 5; ++dx) {
        const int ix = cx + dx, iy = cy + dy;
        if (ix < 0 || iy < 0 || ix >= w || iy >= hgt) continue;
        const float q = quantity(ix, iy);
        if (peaksAreMinima ? q < best : q > best) {
          best = q;
          kx = ix;
          ky = iy;
        }
      }
    }
  }
  AddPeak(new TPeak(kx, ky, quantity(kx, ky)));
  UpdateWindow();
  return true;
}

// ---- unit cell -------------------------------------------------------------------------------

void TPeakList::StartUnitCellDefinition() {
  const QString rule = QStringLiteral("* ") + QString(127, QLatin1Char('-')) + QStringLiteral(" \t*");
  peaklist::status(rule);
  WriteStatus("* Clicking in Selected peaks will attempt to define a unit cell and fractional coordinates for any "
              "atoms   \t*");
  WriteStatus("* Start By clicking in what you want to be the origin\t\t\t\t\t\t\t\t*");
  WriteStatus("* Clicking in a selected peak will stop the collection of peaks \t\t\t\t          \t\t*");
  peaklist::status(rule);
  ::Report("Click In the Peak you want to define as the origin of the cell -> ");
  collectingCell = true;
  cellPeaks.clear();
  Select(true);
}

void TPeakList::addCellAnnotation(TObject* annotation) {
  TDisplayObjectList* list = mWindow && !mDrawingArea ? mWindow->GetDisplayList() : nullptr;
  if (list == nullptr || list->AddObject(annotation) == nullptr) {
    delete annotation;
    return;
  }
  annotation->SetWindow(mWindow);
  mCellAnnotations.push_back(annotation);
}

void TPeakList::collectCellPeak(const TPeak& peak) {
  cellPeaks.push_back(peak);
  const size_t n = cellPeaks.size();
  const int x = inear(peak.x), y = inear(peak.y);
  const TPeak& o = cellPeaks[0];
  auto line = [&](double x1, double y1, double x2, double y2) {
    addCellAnnotation(new TAnnotationLine(inear(x1), inear(y1), inear(x2), inear(y2), nullptr));
  };
  if (n == 1) {
    peaklist::status(QString::asprintf("Unit Cell Origin at (%.2f, %.2f)", peak.x, peak.y));
    addCellAnnotation(new TAnnotationTextRect("O", x - 6, y - 6, x + 6, y + 6, &RGBred));
    ::Report("Click In the Peak you want to define as the lattice vector A -> ");
  } else if (n == 2) {
    peaklist::status(QString::asprintf("Lattice Vector A at (%.2f, %.2f)", peak.x, peak.y));
    addCellAnnotation(new TAnnotationTextRect("A", x - 6, y - 6, x + 6, y + 6, &RGBred));
    ::Report("Click In the Peak you want to define as the lattice vector B -> ");
    line(o.x, o.y, peak.x, peak.y);
  } else if (n == 3) {
    const TPeak& a = cellPeaks[1];
    peaklist::status(QString::asprintf("Lattice Vector B at (%.2f, %.2f)", peak.x, peak.y));
    peaklist::status(QString::fromUtf8("\u2705 Unit Cell Defined!"));
    addCellAnnotation(new TAnnotationTextRect("B", x - 6, y - 6, x + 6, y + 6, &RGBred));
    WriteStatus("Click in peak to add Unit Cell Content (selected peak to stop): ");
    const double cx = a.x + peak.x - o.x, cy = a.y + peak.y - o.y;
    line(o.x, o.y, peak.x, peak.y);
    line(a.x, a.y, cx, cy);
    line(peak.x, peak.y, cx, cy);
  } else {
    peaklist::status(QString::asprintf("Atom # %d at (%.2f, %.2f)", int(n) - 3, peak.x, peak.y));
    addCellAnnotation(new TAnnotationOval(x - 8, y - 8, x + 8, y + 8, &RGBblue));
  }
}

void TPeakList::finishUnitCell() {
  if (TDisplayObjectList* list = mWindow ? mWindow->GetDisplayList() : nullptr) {
    for (TObject* annotation : mCellAnnotations)
      if (list->FindObject(annotation)) list->RemoveObject(annotation);
  }
  mCellAnnotations.clear();
  collectingCell = false;

  peaklist::status(QStringLiteral("\nFinished Collecting Peaks for unit cell content\n"));
  peaklist::status(peaklist::dashLine());
  WriteStatus("Collected Peaks:");
  for (const TPeak& p : cellPeaks) peaklist::status(QString::asprintf("Peak at (%.2f, %.2f)", p.x, p.y));
  peaklist::status(peaklist::dashLine());

  if (cellPeaks.size() < 3) {
    WriteStatus("*** Insufficient Number of Points to determine unit cell ***");
    peaklist::status(peaklist::dashLine());
    return;
  }
  const TPeak &o = cellPeaks[0], &pa = cellPeaks[1], &pb = cellPeaks[2];
  const double ax = pa.x - o.x, ay = pa.y - o.y, bx = pb.x - o.x, by = pb.y - o.y;
  const double a = std::hypot(ax, ay), b = std::hypot(bx, by);
  const double det = ax * by - ay * bx;
  if (a == 0.0 || b == 0.0 || std::fabs(det) <= 1e-9 * a * b) {
    WriteStatus("*** The vectors A and B are zero or parallel: they define no unit cell ***");
    peaklist::status(peaklist::dashLine());
    return;
  }
  const double cosGamma = std::clamp((ax * bx + ay * by) / (a * b), -1.0, 1.0);
  peaklist::status(QStringLiteral("\n----------- Unit Cell Info ") + QString(59, QLatin1Char('-')));
  TImage* image = GetImage();
  const double pixelSize = image ? image->mCalibrationX : 1.0;
  char unit[16] = "";
  if (image) std::strncpy(unit, image->mUnitStringX, 15);
  auto lengthLine = [&](const char* label, double length) {
    QString text = QString::asprintf("%s: %f", label, length);
    if (pixelSize != 1.0) text += QString::asprintf(" ( %f %s)", length * pixelSize, unit);
    peaklist::status(text);
  };
  lengthLine("Lattice Vector A", a);
  lengthLine("Lattice Vector B", b);
  peaklist::status(QString::asprintf("Ratio B/A: %f", b / a));
  peaklist::status(QString::asprintf("Gamma (deg): %f", std::acos(cosGamma) * 180.0 / kPi));
  // Each atom as xc·A + yc·B from the origin.
  for (size_t i = 3; i < cellPeaks.size(); ++i) {
    const double vx = cellPeaks[i].x - o.x, vy = cellPeaks[i].y - o.y;
    double xc = (vx * by - vy * bx) / det;
    double yc = (ax * vy - ay * vx) / det;
    for (double* c : {&xc, &yc}) {
      if (std::fabs(*c - 1.0) < 0.001) *c = 0.0;
      if (*c < 0.0 && *c > -0.001) *c = 0.0;
    }
    peaklist::status(QString::asprintf("Atom %d: xc = %f, yc = %f", int(i) - 2, xc, yc));
  }
  peaklist::status(peaklist::dashLine());
}
