#include "image/TLatticeMask.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/drawing/Colors.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/MaskDrawing.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TPeakArray.h"
#include "image/peaks/LatticePeaks.h"
#include "image/peaks/SinglePeakSearch.h"
#include "image/peaks/TLattice.h"

namespace {

// The lattice rows never exceed this on either side of the centre.
constexpr double kMostLatticeRows = 100000.0;

int latticeRoundedSquare(const QPoint& p, const QPointF& c) {
  const double dx = p.x() - c.x(), dy = p.y() - c.y();
  return inear(dx * dx + dy * dy);
}

} // namespace

TLatticeMask::TLatticeMask(TObjectWindow* window, TImage* image) : TMask(kLatticeMaskKind, window) {
  initialise(image);
}

TLatticeMask::TLatticeMask(TObjectSurface* area, TImage* image) : TMask(kLatticeMaskKind, area) { initialise(image); }

TLatticeMask::TLatticeMask(const TLatticeMask& other)
    : TMask(other), numLatticeVectorsU(other.numLatticeVectorsU), numLatticeVectorsV(other.numLatticeVectorsV),
      vectorU(other.vectorU), vectorV(other.vectorV), spotRadius(other.spotRadius) {}

void TLatticeMask::initialise(TImage* image) {
  CenterOn(image ? image : OwnerImage());
  vectorU = TVector{};
  vectorV = TVector{};
  vectorU.x = center[0] / 4.0;
  vectorV.y = -center[1] / 4.0;
  mFinished = true;
  ShowInfo();
}

void TLatticeMask::SetCounts(int nU, int nV) {
  numLatticeVectorsU = int16_t(std::clamp(nU, 1, 32767));
  numLatticeVectorsV = int16_t(std::clamp(nV, 1, 32767));
}

FPoint TLatticeMask::BasisA() const {
  const float n = float(std::max<int16_t>(1, numLatticeVectorsU));
  return FPoint{double(float(vectorU.x) / n), double(float(vectorU.y) / n)};
}

FPoint TLatticeMask::BasisB() const {
  const float n = float(std::max<int16_t>(1, numLatticeVectorsV));
  return FPoint{double(float(vectorV.x) / n), double(float(vectorV.y) / n)};
}

bool TLatticeMask::basisAngle(double* sinGamma, double* cosGamma) const {
  const FPoint a = BasisA(), b = BasisB();
  const double la = std::hypot(a.x, a.y), lb = std::hypot(b.x, b.y);
  if (!(la > 0.0) || !(lb > 0.0)) return false;
  double c = (a.x * b.x + a.y * b.y) / (la * lb);
  c = std::clamp(c, -1.0, 1.0);
  *cosGamma = c;
  *sinGamma = std::sqrt(1.0 - c * c);
  return true;
}

bool TLatticeMask::LatticeReach(int* n1, int* n2) const {
  *n1 = *n2 = 0;
  double s, c;
  if (!basisAngle(&s, &c)) return false;
  const FPoint a = BasisA(), b = BasisB();
  const double ra = std::hypot(a.x, a.y) * s, rb = std::hypot(b.x, b.y) * s;
  if (!(ra >= 0.5) || !(rb >= 0.5)) return false;
  const double R = std::sqrt(double(center[0]) * center[0] + double(center[1]) * center[1]);
  *n1 = inear(std::min(R / ra, kMostLatticeRows));
  *n2 = inear(std::min(R / rb, kMostLatticeRows));
  return true;
}

QPointF TLatticeMask::screenOf(double dx, double dy) { return ImageToScreen(center[0] + dx, center[1] + dy); }

// ---- weights ---------------------------------------------------------------------------------

TArray* TLatticeMask::GetMask(TImage* image) {
  std::unique_ptr<TArray> weights(NewMaskArray(image));
  if (!weights) return nullptr;
  int n1, n2;
  if (!LatticeReach(&n1, &n2)) return weights.release();
  const MaskArrayLayout layout = LayoutFor(image);
  const int32_t edge = EffectiveEdgeWidth();
  const int e = inear(float(edge) + spotRadius);
  const double r2 = double(spotRadius) * spotRadius;
  // The rim ends at spotRadius + edge, where its cosine reaches a quarter period.
  const double outer = double(spotRadius) + edge, outer2 = outer * outer;
  const float k = EdgeFactor();
  const int limitX = int(2.0f * center[0] - float(e)), limitY = int(2.0f * center[1] - float(e));
  // A disc wider than the image fits nowhere.
  if (e < 0 || float(e) >= center[0] || float(e) >= center[1]) return weights.release();
  // Every disc has its centre on a whole pixel, so one stamp of its weights
  // (−1 outside the rim) serves them all.
  const int side = 2 * e + 1;
  std::vector<float> stamp(size_t(side) * size_t(side), -1.0f);
  for (int dy = -e; dy <= e; ++dy)
    for (int dx = -e; dx <= e; ++dx) {
      const double d2 = double(dx) * dx + double(dy) * dy;
      float& v = stamp[size_t(dy + e) * side + size_t(dx + e)];
      if (d2 <= r2) v = InsideValue();
      else if (edge >= 1 && d2 <= outer2) v = RimValue(std::cos((float(std::sqrt(d2)) - spotRadius) * k));
    }
  // Where each displayed column and row lands; the discs lie inside the image.
  std::vector<int64_t> columnAt(size_t(layout.width)), rowAt(size_t(layout.height));
  for (int x = 0; x < layout.width; ++x) columnAt[size_t(x)] = layout.Element(x, 0) % layout.width;
  for (int y = 0; y < layout.height; ++y) rowAt[size_t(y)] = layout.Element(0, y) / layout.width * layout.width;
  const FPoint a = BasisA(), b = BasisB();
  float* w = weights->data;
  for (int i = -n1; i < n1; ++i)
    for (int j = -n2; j < n2; ++j) {
      const int L = inear(center[0] + i * a.x + j * b.x), M = inear(center[1] + i * a.y + j * b.y);
      if (!(e < L && L < limitX && e < M && M < limitY && L + e < layout.width && M + e < layout.height)) continue;
      for (int y = M - e; y <= M + e; ++y) {
        const float* row = stamp.data() + size_t(y - M + e) * side;
        float* out = w + rowAt[size_t(y)];
        for (int x = L - e; x <= L + e; ++x) {
          const float v = row[x - L + e];
          if (v >= 0.0f) out[columnAt[size_t(x)]] = v;
        }
      }
    }
  return weights.release();
}

// ---- drawing ---------------------------------------------------------------------------------

void TLatticeMask::Draw(QPainter& painter) {
  const QPointF p0 = screenOf(0.0, 0.0);
  const QPointF A = screenOf(vectorU.x, vectorU.y), B = screenOf(vectorV.x, vectorV.y);
  RGBForeColor(painter, &RGBred);
  painter.drawLine(p0, A);
  painter.drawLine(p0, B);
  int n1, n2;
  if (LatticeReach(&n1, &n2)) {
    const float r = float(inear(spotRadius * GetMagnification()));
    const FPoint a = BasisA(), b = BasisB();
    const int limitX = int(2.0f * center[0] - spotRadius), limitY = int(2.0f * center[1] - spotRadius);
    for (int i = -n1; i < n1; ++i)
      for (int j = -n2; j < n2; ++j) {
        const double px = center[0] + i * a.x + j * b.x, py = center[1] + i * a.y + j * b.y;
        const int X = inear(px), Y = inear(py);
        if (!(spotRadius < X && X < limitX && spotRadius < Y && Y < limitY)) continue;
        const QPointF s = ImageToScreen(px, py);
        drawCircle(painter, float(s.x()), float(s.y()), r, &RGBred, 1.0f);
      }
  }
  RGBForeColor(painter, &RGBblack);
  DrawBaseUnits(painter, 0);
}

void TLatticeMask::DrawBaseUnits(QPainter& painter, int32_t part) {
  const QPointF p0 = screenOf(0.0, 0.0);
  if (part == 0 || part == 10) {
    RGBForeColor(painter, &RGBred);
    DrawMaskArrow(painter, p0, screenOf(vectorU.x, vectorU.y));
  }
  if (part == 0 || part == 11) {
    RGBForeColor(painter, &RGBblue);
    DrawMaskArrow(painter, p0, screenOf(vectorV.x, vectorV.y));
  }
  if (part == 0 || part == 1)
    drawCircle(painter, float(p0.x()), float(p0.y()), spotRadius * GetMagnification(), &RGBred, 1.0f);
  RGBForeColor(painter, &RGBblack);
  if (mSelected) DrawHandles(painter);
}

void TLatticeMask::DrawHandles(QPainter& painter) {
  const QPointF p0 = screenOf(0.0, 0.0);
  const double rho = spotRadius * GetMagnification();
  for (const QPointF& h : {p0 - QPointF(rho, 0), p0 + QPointF(rho, 0), p0 + QPointF(0, rho), p0 - QPointF(0, rho)})
    PaintMaskHandle(painter, h);
  PaintMaskHandle(painter, screenOf(vectorU.x, vectorU.y));
  PaintMaskHandle(painter, screenOf(vectorV.x, vectorV.y));
}

// ---- hit tests, drags and Alt edits -------------------------------------------------------------

bool TLatticeMask::InHandles(QPoint& p) {
  partCode = 0;
  const QPointF p0 = screenOf(0.0, 0.0);
  const double rho = spotRadius * GetMagnification();
  const struct {
    uint16_t part;
    QPointF at;
  } radiusHandles[4] = {{9, p0 - QPointF(rho, 0)}, {5, p0 + QPointF(rho, 0)}, {3, p0 - QPointF(0, rho)},
                        {7, p0 + QPointF(0, rho)}};
  for (const auto& h : radiusHandles)
    if (InMaskHandle(p, h.at, 1)) {
      partCode = h.part;
      return true;
    }
  const int reach = int((rho + 4.0) * (rho + 4.0));
  if (latticeRoundedSquare(p, screenOf(vectorU.x, vectorU.y)) < reach) {
    partCode = 10;
    return true;
  }
  if (latticeRoundedSquare(p, screenOf(vectorV.x, vectorV.y)) < reach) {
    partCode = 11;
    return true;
  }
  return false;
}

bool TLatticeMask::InMask(QPoint& p) {
  if (InHandles(p)) return true;
  FPoint q{double(p.x()), double(p.y())};
  ScreenToObject(q);
  const double cx = center[0], cy = center[1];
  auto alongVector = [&](const TVector& v) {
    const double u = v.x;
    if (u == 0.0) return (q.x - cx) * (q.x - cx) < 10.0;
    const double length2 = v.x * v.x + v.y * v.y;
    const double t = ((q.x - cx) * v.x + (q.y - cy) * v.y) / length2;
    const double fx = cx + t * v.x, fy = cy + t * v.y;
    const double d2 = (q.x - fx) * (q.x - fx) + (q.y - fy) * (q.y - fy);
    return d2 < 10.0 && std::fabs(fx - cx) < std::fabs(u) && std::fabs(fx - cx - u) < std::fabs(u);
  };
  const double rho = spotRadius * GetMagnification();
  if (alongVector(vectorU) || alongVector(vectorV) ||
      latticeRoundedSquare(p, screenOf(0.0, 0.0)) < int((rho + 4.0) * (rho + 4.0))) {
    partCode = 1;
    return true;
  }
  return false;
}

bool TLatticeMask::mouseMoveEvent(QMouseEvent* event, int) {
  if (!event) return true;
  const QPoint p = RoundedPosition(event);
  switch (partCode) {
  case 3:
  case 5:
  case 7:
  case 9: {
    const QPointF p0 = screenOf(0.0, 0.0);
    const double d = std::hypot(p.x() - p0.x(), p.y() - p0.y());
    spotRadius = std::max(1.0f, float(d / GetMagnification()));
    ShowInfo();
    UpdatePropertyWindow();
    break;
  }
  case 10:
  case 11: {
    FPoint q{double(p.x()), double(p.y())};
    ScreenToObject(q);
    TVector& v = partCode == 10 ? vectorU : vectorV;
    v.x = q.x - center[0];
    v.y = q.y - center[1];
    ShowInfo();
    break;
  }
  default: break;
  }
  return true;
}

void TLatticeMask::EditMask(QMouseEvent* event) {
  if (!event) return;
  const QPoint p = RoundedPosition(event);
  const int step = (event->modifiers() & Qt::ShiftModifier) ? -1 : 1;
  int nU = numLatticeVectorsU, nV = numLatticeVectorsV;
  if (latticeRoundedSquare(p, screenOf(vectorU.x, vectorU.y)) <= 9) nU += step;
  if (latticeRoundedSquare(p, screenOf(vectorV.x, vectorV.y)) <= 9) nV += step;
  SetCounts(nU, nV);
  ShowInfo();
  UpdatePropertyWindow();
}

void TLatticeMask::EditMaskParameters(QPoint* place) {
  const QPoint at = place ? *place : QPoint(200, 200);
  QMenu menu;
  QAction* edit = menu.addAction("Edit...");
  menu.addSeparator();
  QAction* refine = menu.addAction("Refine Lattice");
  QAction* chosen = menu.exec(at);
  if (chosen == edit) TMask::EditMaskParameters(place);
  else if (chosen == refine) Refine();
}

// ---- refinement ------------------------------------------------------------------------------

TImage* TLatticeMask::PeakSearchImage(TImage* transform) {
  auto* work = new TImage(transform, nullptr);
  work->IFFT(false);
  work->Mask(1, 0, 0);
  work->FFT();
  TArray* w = work->GetArray();
  w->data[0] = 0.0f;
  if (w->isComplex) w->data[1] = 0.0f;
  work->Modulus();
  w = work->GetArray();
  for (int64_t i = 0; i < w->FloatCount(); ++i) w->data[i] += 1.0f;
  w->log();
  w->InvalidateStatistics();
  work->mMean = kStatisticNotComputed;
  work->mStandardDeviation = kStatisticNotComputed;
  return work;
}

void TLatticeMask::Refine() {
  TImage* image = OwnerImage();
  TArray* data = image ? image->GetArray() : nullptr;
  if (!data || !data->isComplex || !image->mFourierOfRealImage) return;
  const int W = data->width, H = data->height;

  std::unique_ptr<TImage> work(PeakSearchImage(image));
  float aperture;
  if (image->mCalibrationUnit == 4) aperture = 1.5f / image->mCalibrationX;
  else if (image->mCalibrationUnit == 5) aperture = 15.0f / image->mCalibrationX;
  else aperture = float(W / 4);
  gDiffractionAperture = aperture;
  work->ApplyAnnularMask(0, short(std::clamp(int(aperture), 0, 32767)), 0, false, false);

  FPoint origin{double(W / 2), double(H / 2)};
  const FPoint a = BasisA(), b = BasisB();
  TVector o, u, v;
  o.x = origin.x, o.y = origin.y;
  u.x = a.x, u.y = a.y;
  v.x = b.x, v.y = b.y;
  TLattice lattice(o, u, v);
  gPeakForm = kFourierPeak;
  const short radius = short(std::min(int(spotRadius), 4));

  std::unique_ptr<TPeakList> list(FindPeaksAlongLattice(work.get(), &lattice, radius));
  if (!list) {
    PutMessage("Didn't Find Peaks along the lattice");
    return;
  }
  {
    std::unique_ptr<TPeakArray> peaks(new TPeakArray(list.get(), nullptr));
    if (peaks->count == 0) {
      PutMessage("Didn't succeed in creating peaks");
      return;
    }
    lattice.Refine2UV(peaks.get(), 0.05f);
    // A fit that took no peak (the solver has said why) leaves the mask as it was.
    if (lattice.lastAcceptedPeaks == 0) return;
    char line[160];
    std::snprintf(line, sizeof line, "First Pass rms-deviation for %d peaks on lattice = %f\n", list->NumberOfPeaks(),
                  lattice.lastRmsDeviation);
    Report(line);
  }
  list.reset(FindPeaksAlongLattice(work.get(), &lattice, radius));
  if (!list) return;
  {
    std::unique_ptr<TPeakArray> peaks(new TPeakArray(list.get(), nullptr));
    lattice.Refine2UV(peaks.get(), 0.05f);
    if (lattice.lastAcceptedPeaks == 0) return;
    char line[160];
    std::snprintf(line, sizeof line, "Second Pass rms-deviation for %d peaks on lattice = %f\n",
                  list->NumberOfPeaks(), lattice.lastRmsDeviation);
    Report(line);
  }
  vectorU = TVector{};
  vectorV = TVector{};
  vectorU.x = numLatticeVectorsU * lattice.u.x;
  vectorU.y = numLatticeVectorsU * lattice.u.y;
  vectorV.x = numLatticeVectorsV * lattice.v.x;
  vectorV.y = numLatticeVectorsV * lattice.v.y;
  UpdateWindow();
  ShowInfo();
  SendMaskChanged();
}

// ---- info ------------------------------------------------------------------------------------

void TLatticeMask::GetObjectInfoText(char* buffer) {
  static const char* const kUnits[6] = {"Px", "A", "nm", "Px-1", "A-1", "nm-1"};
  int unit = 0;
  double pixelSize = 1.0;
  if (!InfoUnit(&unit, &pixelSize)) return;
  const FPoint a = BasisA(), b = BasisB();
  const double U = std::hypot(a.x, a.y) * pixelSize, V = std::hypot(b.x, b.y) * pixelSize;
  double s = 0.0, c = 0.0;
  const double gamma = basisAngle(&s, &c) ? std::acos(c) * 180.0 / Pi : 0.0;
  std::snprintf(buffer, 256, "Lattice Mask: \nU=%.*f%s V=%.*f%s\nGa=%.2f Deg", LengthDecimals(U), U, kUnits[unit],
                LengthDecimals(V), V, kUnits[unit], gamma);
}
