#include "image/peaks/TLattice.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "core/drawing/CurrentTool.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "image/GraphOverlays.h"
#include "image/TImage.h"
#include "image/peaks/SmallSolvers.h"

namespace {

LatticeDialogs& installedLatticeDialogs() {
  static LatticeDialogs dialogs;
  return dialogs;
}

constexpr double kDegreesPerRadian = 57.29577951308232;

} // namespace

LatticeDialogs SetLatticeDialogs(const LatticeDialogs& dialogs) {
  LatticeDialogs previous = installedLatticeDialogs();
  installedLatticeDialogs() = dialogs;
  return previous;
}

const LatticeDialogs& GetLatticeDialogs() { return installedLatticeDialogs(); }

// ---- construction ----------------------------------------------------------------------------

void TLattice::setDefaults() {
  mType = FourCharCode("latt");
  SetInfo("latt");
  mDragPart = 0;
  mSelected = false;
  numLatticeVectorsU = 1;
  numLatticeVectorsV = 1;
  image = nullptr;
  calibrationUnit = 0;
  calibration = 1.0;
}

TLattice::TLattice() { setDefaults(); }

TLattice::TLattice(QPoint& p, TImage* onImage) {
  setDefaults();
  if (onImage == nullptr) return;
  image = onImage;
  mWindow = onImage->mWindow;
  mDrawingArea = onImage->mDrawingArea;
  calibrationUnit = onImage->mCalibrationUnit;
  calibration = onImage->mCalibrationX;
  mSelected = true;
  double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0;
  if (OnGraph() && GraphShownRange(mWindow, xMin, xMax, yMin, yMax)) {
    double gx = 0.0, gy = 0.0;
    WindowToGraphPosition(mWindow, p.x(), p.y(), gx, gy);
    origin = FPoint{gx, double(float((yMin + yMax) * 0.5))};
    // One eighth of the way towards the far end of the shown range.
    const double ux = (xMin + xMax) * 0.5 > gx ? (xMax - gx) * 0.125 : -(gx - xMin) * 0.125;
    u = FPoint{double(float(ux)), 0.0};
    v = FPoint{0.0, 0.0};
    numLatticeVectorsU = 1;
    numLatticeVectorsV = 0;
  } else {
    const int w = onImage->mWidth, h = onImage->mHeight;
    origin = FPoint{double(p.x()), double(p.y())};
    u = FPoint{double(w / 2 > p.x() ? (w - p.x()) / 8 : -(p.x() / 8)), 0.0};
    v = FPoint{0.0, double(h / 2 > p.y() ? (h - p.y()) / 8 : -(p.y() / 8))};
  }
  handleOrigin = origin;
  handleU.x = u.x;
  handleU.y = u.y;
  handleV.x = v.x;
  handleV.y = v.y;
  PostObjectInfo(this);
}

TLattice::TLattice(FPoint& o, FPoint& a, FPoint& b) {
  setDefaults();
  origin = handleOrigin = o;
  u = a;
  v = b;
  handleU.x = a.x;
  handleU.y = a.y;
  handleV.x = b.x;
  handleV.y = b.y;
}

TLattice::TLattice(TVector& o, TVector& a, TVector& b) {
  setDefaults();
  origin = FPoint{o.x, o.y};
  handleOrigin = origin;
  u = FPoint{a.x, a.y};
  v = FPoint{b.x, b.y};
  handleU.x = a.x;
  handleU.y = a.y;
  handleV.x = b.x;
  handleV.y = b.y;
}

TLattice::TLattice(TLattice* other) : TObject(static_cast<TObject*>(other)) {
  setDefaults();
  if (other == nullptr) return;
  copyGeometryFrom(*other);
  image = other->image;
  calibrationUnit = other->calibrationUnit;
  calibration = other->calibration;
}

void TLattice::copyGeometryFrom(const TLattice& other) {
  origin = other.origin;
  u = other.u;
  v = other.v;
  handleOrigin = other.handleOrigin;
  handleU = other.handleU;
  handleV = other.handleV;
  numLatticeVectorsU = other.numLatticeVectorsU;
  numLatticeVectorsV = other.numLatticeVectorsV;
}

TObject* TLattice::Copy() { return new TLattice(this); }

bool TLattice::OnGraph() const { return mDrawingArea == nullptr && IsGraphWindow(mWindow); }

void TLattice::UpdateVectorsFromHandles() {
  if (numLatticeVectorsU > 0) u = FPoint{handleU.x / numLatticeVectorsU, handleU.y / numLatticeVectorsU};
  else u = FPoint{handleU.x, handleU.y};
  if (numLatticeVectorsV > 0) v = FPoint{handleV.x / numLatticeVectorsV, handleV.y / numLatticeVectorsV};
  else v = FPoint{handleV.x, handleV.y};
}

// ---- geometry --------------------------------------------------------------------------------

double TLattice::GetCalibratedLength(int i, int j) const {
  const double x = i * u.x + j * v.x, y = i * u.y + j * v.y;
  return std::sqrt(x * x + y * y) * calibration;
}

void TLattice::Shift(int dx, int dy) {
  handleOrigin.x += dx;
  handleOrigin.y += dy;
  origin = handleOrigin;
  mRect.translate(dx, dy);
}

void TLattice::GetObjectInfoText(char* text) {
  // The image's calibration as it is now; a lattice without an image keeps
  // the one it was made with.
  const int unit = image ? image->mCalibrationUnit : calibrationUnit;
  const double scale = image ? double(image->mCalibrationX) : calibration;
  const double lu = std::hypot(u.x, u.y) * scale, lv = std::hypot(v.x, v.y) * scale;
  const double cosine = (u.x * v.x + u.y * v.y) / (std::hypot(u.x, u.y) * std::hypot(v.x, v.y));
  const double angle = std::acos(std::clamp(cosine, -1.0, 1.0)) * kDegreesPerRadian;
  const bool withAngle = lu != 0.0 && lv != 0.0;
  static const char* const kWithAngle[6] = {
      "Lattice: \nU=%.1fPx V=%.1fPx \nGa=%.1f Deg",         "Lattice: \nU=%.2f V=%.2f \nGa=%.1f Deg",
      "Lattice: \nU%.2fnm V=%.2fnm \nGa=%.1f Deg",          "Lattice: \nU=1/%.1fPx V=1/%.1fPx \nGa=%.1f Deg",
      "Lattice: \nU=1/%.2f V=1/%.2f \nGa=%.1f Deg",         "Lattice: \nU=1/%.2fnm V=1/%.2fnm \nGa=%.1f Deg"};
  static const char* const kWithoutAngle[6] = {
      "Lattice: \nU=%.1fPx V=%.1fPx",    "Lattice: \nU=%.2f V=%.2f",          "Lattice: \nU%.2fnm V=%.2fnm",
      "Lattice: \nU=1/%.1fPx V=1/%.1fPx", "Lattice: \nU=1/%.2f V=1/%.2f", "Lattice: \nU=1/%.2fnm V=1/%.2fnm"};
  if (unit < 0 || unit > 5) return;
  double a = lu, b = lv;
  if (unit >= 3) {
    // Reciprocal units print as real-space spacings; a zero length as 0.
    a = lu != 0.0 ? 1.0 / lu : 0.0;
    b = lv != 0.0 ? 1.0 / lv : 0.0;
  }
  if (withAngle) std::snprintf(text, 256, kWithAngle[unit], a, b, angle);
  else std::snprintf(text, 256, kWithoutAngle[unit], a, b);
}

// ---- three indexed spots ---------------------------------------------------------------------

bool FindInitialReciprocalLattice(TVector& first, TVector& second, TVector& third) {
  // Three index points on one line (through the index origin or not) leave
  // the lattice undetermined.
  const double ax = second.z - first.z, ay = second.t - first.t;
  const double bx = third.z - first.z, by = third.t - first.t;
  if (ax * by - ay * bx == 0.0) return false;
  float rows[6][6] = {};
  float rhs[6];
  const TVector* spots[3] = {&first, &second, &third};
  for (int i = 0; i < 3; ++i) {
    const float h = float(spots[i]->z), k = float(spots[i]->t);
    float* rx = rows[2 * i];
    float* ry = rows[2 * i + 1];
    rx[0] = 1.0f;
    rx[2] = h;
    rx[4] = k;
    ry[1] = 1.0f;
    ry[3] = h;
    ry[5] = k;
    rhs[2 * i] = float(spots[i]->x);
    rhs[2 * i + 1] = float(spots[i]->y);
  }
  float* a[6];
  for (int i = 0; i < 6; ++i) a[i] = rows[i];
  if (!SolveLinearEquations(a, 6, rhs)) return false;
  first.x = rhs[0];
  first.y = rhs[1];
  second.x = rhs[2];
  second.y = rhs[3];
  third.x = rhs[4];
  third.y = rhs[5];
  return true;
}
