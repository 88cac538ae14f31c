// The user's hand on a lattice: hit testing of its handles and handle
// lines, dragging the origin or a handle end, the Alt-click that changes how
// many unit vectors a handle spans, the lattice dialog on a double click and
// the context menu (Fit Lattice against the peaks of the window, Copy). Over
// an image the tests work in image pixels, over a graph window in window
// pixels.

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "core/drawing/ObjectLists.h"
#include "core/drawing/ObjectMenus.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "image/GraphOverlays.h"
#include "image/TPeak.h"
#include "image/TPeakArray.h"
#include "image/TSelection.h"
#include "image/peaks/TLattice.h"

namespace {

// Handle squares reach 4 pixels around their point; a hit may miss by 3 more.
constexpr double kHandleReach = 7.0;
// A handle line is hit within 4 pixels (squared 16).
constexpr float kLineReachSquared = 16.0f;
// Alt-clicks change a count within 3 pixels (squared 9) of the handle end.
constexpr int kCountReachSquared = 9;
// The lattice's change message, sent after an Alt-click edit.
constexpr unsigned long long kLatticeChanged = FourCharCode("cLtc");

int clampRound(double v) {
  const double r = v >= 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
  if (!(r > -2147483648.0)) return std::numeric_limits<int>::min();
  if (r > 2147483647.0) return std::numeric_limits<int>::max();
  return int(r);
}

QPoint eventPosition(const QMouseEvent* event) {
  const QPointF p = event->position();
  return QPoint(clampRound(p.x()), clampRound(p.y()));
}

bool inBox(double px, double py, double cx, double cy) {
  return px >= cx - kHandleReach && px <= cx + kHandleReach && py >= cy - kHandleReach && py <= cy + kHandleReach;
}

// Whether p lies within 4 of the unbounded line through p0 along d.
bool nearLine(float px, float py, float p0x, float p0y, float dx, float dy) {
  const float p1x = p0x + dx, p1y = p0y + dy;
  const float t = ((p1x - px) * (p1x - p0x) + (p1y - py) * (p1y - p0y)) / ((p1x - p0x) * (p1x - p0x) + (p1y - p0y) * (p1y - p0y));
  const float fx = t * p0x + (1.0f - t) * p1x, fy = t * p0y + (1.0f - t) * p1y;
  return (px - fx) * (px - fx) + (py - fy) * (py - fy) < kLineReachSquared;
}

int16_t changedCount(int16_t count, int16_t partner, bool decrement) {
  int n = count;
  if (!decrement) {
    n = std::min(n + 1, int(std::numeric_limits<int16_t>::max()));
  } else {
    n -= 1;
    if (partner != 0) n = std::max(n, 0);
    else if (n <= 0) n = 1;
  }
  return int16_t(n);
}

} // namespace

// ---- hit testing -----------------------------------------------------------------------------

bool TLattice::InHandles(QPoint& p) {
  mDragPart = 0;
  if (OnGraph()) {
    double wx = 0.0, wy = 0.0;
    if (numLatticeVectorsU > 0) {
      GraphToWindowPosition(mWindow, handleOrigin.x + handleU.x, handleOrigin.y, wx, wy);
      if (inBox(p.x(), p.y(), wx, wy)) {
        mDragPart = 11;
        return true;
      }
    }
    GraphToWindowPosition(mWindow, handleOrigin.x, handleOrigin.y, wx, wy);
    if (inBox(p.x(), p.y(), wx, wy)) {
      mDragPart = 1;
      return true;
    }
    return false;
  }
  const double ox = handleOrigin.x, oy = handleOrigin.y;
  if (numLatticeVectorsU > 0 && inBox(p.x(), p.y(), inear(ox + handleU.x), inear(oy + handleU.y))) {
    mDragPart = 11;
  } else if (numLatticeVectorsV > 0 && inBox(p.x(), p.y(), inear(ox + handleV.x), inear(oy + handleV.y))) {
    mDragPart = 10;
  } else if (inBox(p.x(), p.y(), inear(ox), inear(oy))) {
    mDragPart = 1;
  } else if (nearLine(float(p.x()), float(p.y()), float(ox), float(oy), float(handleU.x), float(handleU.y)) ||
             nearLine(float(p.x()), float(p.y()), float(ox), float(oy), float(handleV.x), float(handleV.y))) {
    mDragPart = 1;
  }
  return mDragPart != 0;
}

bool TLattice::InLattice(QPoint& p) {
  if (!OnGraph()) {
    QPoint q = p;
    ScreenToObject(q);
    return InHandles(q);
  }
  if (InHandles(p)) return true;
  double wx0 = 0.0, wy0 = 0.0;
  GraphToWindowPosition(mWindow, handleOrigin.x, handleOrigin.y, wx0, wy0);
  if (numLatticeVectorsU > 0) {
    // The lattice line nearest the point and its neighbours (a fine lattice
    // is not walked line by line).
    double gx = 0.0, gy = 0.0;
    WindowToGraphPosition(mWindow, p.x(), p.y(), gx, gy);
    const float step = float(u.x);
    double nearest = 0.0;
    if (step != 0.0f) nearest = std::round((gx - handleOrigin.x) / step);
    if (!std::isfinite(nearest)) return false;
    for (double i = nearest - 1.0; i <= nearest + 1.0; i += 1.0) {
      if (step == 0.0f && i != 0.0) continue;
      double wx = 0.0, wy = 0.0;
      GraphToWindowPosition(mWindow, handleOrigin.x + i * step, handleOrigin.y, wx, wy);
      if ((p.x() - wx) * (p.x() - wx) <= 16.0) {
        mDragPart = 1;
        return true;
      }
    }
    return false;
  }
  double wx1 = 0.0, wy1 = 0.0;
  GraphToWindowPosition(mWindow, handleOrigin.x + u.x, handleOrigin.y, wx1, wy1);
  TRect band(int(wx0), int(wy0 - 4.0), int(wx1), int(wy1 + 4.0));
  return p.x() >= band.left && p.x() <= band.right && p.y() >= band.top && p.y() <= band.bottom;
}

bool TLattice::InObject(QPoint& p) { return InLattice(p); }

// ---- mouse -----------------------------------------------------------------------------------

bool TLattice::mousePressEvent(QMouseEvent* event, int kind) {
  if (kind != 0 || event == nullptr) return false;
  QPoint p = eventPosition(event);
  const bool wasSelected = mSelected;
  const bool hit = InObject(p);
  if (!hit) {
    if (wasSelected) mSelected = false;
    return false;
  }
  mSelected = true;
  if (!(event->modifiers() & Qt::AltModifier)) return false;
  EditLattice(event);
  TMessage message(this, kLatticeChanged, nullptr);
  BroadCastMessage(message);
  return true;
}

bool TLattice::mouseMoveEvent(QMouseEvent* event, int) {
  if (mDragPart == 0 || event == nullptr) return false;
  const QPoint p = eventPosition(event);
  if (OnGraph()) {
    double gx = 0.0, gy = 0.0;
    WindowToGraphPosition(mWindow, p.x(), p.y(), gx, gy);
    if (mDragPart == 11) handleU.x = gx - handleOrigin.x;
    else if (mDragPart == 1) handleOrigin.x = gx;
  } else {
    FPoint q{double(p.x()), double(p.y())};
    ScreenToObject(q);
    if (mDragPart == 11) {
      handleU.x = q.x - handleOrigin.x;
      handleU.y = q.y - handleOrigin.y;
    } else if (mDragPart == 10) {
      handleV.x = q.x - handleOrigin.x;
      handleV.y = q.y - handleOrigin.y;
    } else if (mDragPart == 1) {
      handleOrigin = q;
    }
  }
  UpdateVectorsFromHandles();
  origin = handleOrigin;
  mSelected = true;
  return true;
}

bool TLattice::mouseDoubleClickEvent(QMouseEvent*, int) {
  EditLatticeParameters();
  return true;
}

void TLattice::Edit() { EditLatticeParameters(); }

void TLattice::EditLattice(QMouseEvent* event) {
  const QPoint p = eventPosition(event);
  const bool decrement = event->modifiers() & Qt::ShiftModifier;
  if (OnGraph()) {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    GraphToWindowPosition(mWindow, handleOrigin.x, handleOrigin.y, x0, y0);
    GraphToWindowPosition(mWindow, handleOrigin.x + handleU.x, handleOrigin.y, x1, y1);
    if (inear((p.x() - x1) * (p.x() - x1) + (p.y() - y0) * (p.y() - y0)) <= kCountReachSquared)
      numLatticeVectorsU = changedCount(numLatticeVectorsU, numLatticeVectorsV, decrement);
  } else {
    QPoint q = p;
    ScreenToObject(q);
    auto closeTo = [&](const TVector& handle) {
      const double dx = q.x() - (handleOrigin.x + handle.x), dy = q.y() - (handleOrigin.y + handle.y);
      return inear(dx * dx + dy * dy) <= kCountReachSquared;
    };
    const bool atU = closeTo(handleU), atV = closeTo(handleV);
    if (atU) numLatticeVectorsU = changedCount(numLatticeVectorsU, numLatticeVectorsV, decrement);
    if (atV) numLatticeVectorsV = changedCount(numLatticeVectorsV, numLatticeVectorsU, decrement);
  }
  UpdateVectorsFromHandles();
}

bool TLattice::EditLatticeParameters() {
  bool accepted = false;
  if (const auto& edit = GetLatticeDialogs().edit) {
    QWidget* parent = mWindow ? static_cast<QWidget*>(mWindow) : GetDrawingWidget();
    accepted = edit(this, parent);
  }
  if (accepted) {
    UpdateVectorsFromHandles();
    handleOrigin = origin;
  }
  UpdateWindow();
  return accepted;
}

// ---- context menu ----------------------------------------------------------------------------

TPeakArray* PeaksForLatticeFit(TPeakList* list, TObject* selection) {
  if (list == nullptr) return nullptr;
  auto* shape = dynamic_cast<TSelection*>(selection);
  if (shape == nullptr) return new TPeakArray(list, nullptr);
  const unsigned int kind = shape->GetType();
  if (kind == FourCharCode("psel") || kind == FourCharCode("osel")) {
    TPeakList inside(list);
    inside.RemovePeaksOutside(shape);
    return new TPeakArray(&inside, nullptr);
  }
  TRect rect(shape->selectionRect);
  return new TPeakArray(list, &rect);
}

namespace {
// Fit Lattice refines until two residuals differ by at most this much, and
// at most this many times.
constexpr float kSettledResidual = 0.001f;
constexpr int kMostRefinements = 100;
// An rms deviation above this part of the shorter spacing is warned of.
constexpr double kLargeRmsFraction = 0.15;
// So is a fit that fewer than this part of the peaks offered took part in.
constexpr double kFewPeaksFraction = 0.5;
} // namespace

bool FitLatticeToPeaks(TLattice* lattice, TPeakList* peaks, TObject* selection, QWidget* parent) {
  if (!lattice || !peaks) return false;
  RefineLatticeRecord record;
  record.lattice.origin = lattice->origin;
  record.lattice.u = lattice->u;
  record.lattice.v = lattice->v;
  record.tolerance = 0.1f;
  const auto& ask = GetLatticeDialogs().refine;
  if (!ask || !ask(&record, "Fit Lattice", parent)) return false;
  lattice->origin = record.lattice.origin;
  lattice->u = record.lattice.u;
  lattice->v = record.lattice.v;
  // The handles follow the vectors typed, so that a fit that takes no peak
  // still leaves a lattice whose handles match it.
  lattice->handleOrigin = lattice->origin;
  const int nU = lattice->numLatticeVectorsU > 0 ? lattice->numLatticeVectorsU : 1;
  const int nV = lattice->numLatticeVectorsV > 0 ? lattice->numLatticeVectorsV : 1;
  lattice->handleU.x = lattice->u.x * nU;
  lattice->handleU.y = lattice->u.y * nU;
  lattice->handleV.x = lattice->v.x * nV;
  lattice->handleV.y = lattice->v.y * nV;

  std::unique_ptr<TPeakArray> array(PeaksForLatticeFit(peaks, selection));
  float previous = 10.0f, residual = 0.0f;
  int refinements = 0;
  bool settled = false;
  while (refinements < kMostRefinements) {
    residual = lattice->Refine(array.get(), record.tolerance);
    ++refinements;
    if (std::fabs(residual - previous) <= kSettledResidual) {
      settled = true;
      break;
    }
    previous = residual;
  }
  const int offered = array ? array->count : 0;
  array.reset();
  if (!settled)
    Report(QString("Fit Lattice: the residual did not settle in %1 refinements; the lattice of the last one is "
                   "kept.\n")
               .arg(kMostRefinements));
  Report(QString("Fit Lattice: %1 refinements, rms-deviation %2 pixels of %3 peaks\n")
             .arg(refinements)
             .arg(lattice->lastRmsDeviation, 0, 'f', 3)
             .arg(lattice->lastAcceptedPeaks));
  // Peaks that lie a large part of a cell off the fitted lattice point to a
  // start too far from the lattice of the peaks: the fit then settles on
  // another lattice.
  const double spacing = std::min(std::hypot(lattice->u.x, lattice->u.y), std::hypot(lattice->v.x, lattice->v.y));
  if (spacing > 0.0 && lattice->lastRmsDeviation > kLargeRmsFraction * spacing)
    Report(QString("Fit Lattice: *** Warning *** the rms-deviation is %1 % of the shorter lattice spacing (%2 "
                   "pixels): the lattice found may not be the lattice of the peaks; start closer to it\n")
               .arg(100.0 * lattice->lastRmsDeviation / spacing, 0, 'f', 0)
               .arg(spacing, 0, 'f', 2));
  // A fit that only the peaks next to the origin took part in (a start a
  // few per cent off the lattice, a tolerance too tight to reach the rest)
  // settles wherever those few put it.
  if (offered > 0 && lattice->lastAcceptedPeaks < kFewPeaksFraction * offered)
    Report(QString("Fit Lattice: *** Warning *** only %1 of %2 peaks lie within the tolerance (%3) of the fitted "
                   "lattice: the lattice found may not be the lattice of the peaks; start closer to it or widen the "
                   "tolerance\n")
               .arg(lattice->lastAcceptedPeaks)
               .arg(offered)
               .arg(double(record.tolerance), 0, 'g', 3));
  return true;
}

bool TLattice::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu;
  QAction* fit = menu.addAction(QMenu::tr("Fit Lattice"));
  menu.addSeparator();
  QAction* copy = menu.addAction(QMenu::tr("Copy"));
  TDisplayObjectList* list = nullptr;
  TObject* selection = nullptr;
  if (const auto& surroundings = GetLatticeDialogs().surroundings) surroundings(this, list, selection);
  auto* peaks = list ? dynamic_cast<TPeakList*>(list->GetObjectOfType(FourCharCode("pkLs"), 0)) : nullptr;
  fit->setEnabled(peaks != nullptr);
  QAction* chosen = RunObjectMenu(&menu, event ? event->globalPos() : QPoint());
  if (chosen == fit && peaks != nullptr) {
    std::unique_ptr<TPeakArray> array(PeaksForLatticeFit(peaks, selection));
    Refine(array.get(), 0.1f);
    UpdateWindow();
  } else if (chosen == copy && mWindow != nullptr) {
    mWindow->doCommandCopy();
  }
  return true;
}
