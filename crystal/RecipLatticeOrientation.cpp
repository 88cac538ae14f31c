// TRecipLattice: zone axis, orientation and tilt geometry; rotations of the
// view and the zone-axis queries.
#include <QMouseEvent>

#include <cmath>

#include "core/numeric/NumericHelpers.h"
#include "core/numeric/ZoneAxes.h"
#include "crystal/CrystalSupport.h"
#include "crystal/TCrystal.h"
#include "crystal/TRecipLattice.h"

namespace {

// The angle of (x, y) in the plane, with exact comparisons against 0.
double InPlaneAngle(double x, double y) {
  if (x == 0.0 && y == 0.0) return 0.0;
  if (y == 0.0) return x > 0.0 ? 0.0 : M_PI;
  if (x == 0.0) return y > 0.0 ? M_PI / 2 : -M_PI / 2;
  const double a = std::acos(x / std::sqrt(x * x + y * y));
  return y > 0.0 ? a : -a;
}

float InPlaneAngleF(float x, float y) {
  if (x == 0.0f && y == 0.0f) return 0.0f;
  if (y == 0.0f) return x > 0.0f ? 0.0f : float(M_PI);
  if (x == 0.0f) return y > 0.0f ? float(M_PI / 2) : float(-M_PI / 2);
  const float a = std::acos(x / std::sqrt(x * x + y * y));
  return y > 0.0f ? a : -a;
}

using crystal_support::Inverted;
using crystal_support::Transposed;

// Reduces an angle in degrees modulo 360 toward zero.
double ReduceDegrees(double a) { return a - std::trunc(a / 360.0) * 360.0; }

using crystal_support::kDegree;

}  // namespace

void TRecipLattice::SetDisplayRotationMatrix(TypeRotAxis axis, double angle) {
  if (std::fabs(angle) < 1e-7) return;
  const double c = std::cos(angle), s = std::sin(angle);
  TMatrix r(1.0);
  switch (axis) {
    case zAxis:
      r(0, 0) = c; r(0, 1) = s; r(1, 0) = -s; r(1, 1) = c;
      break;
    case yAxis:
      r(0, 0) = c; r(0, 2) = -s; r(2, 0) = s; r(2, 2) = c;
      break;
    case xAxis:
      r(1, 1) = c; r(1, 2) = s; r(2, 1) = -s; r(2, 2) = c;
      break;
  }
  mDisplayRotMatrix = mDisplayRotMatrix * r;
}

TMatrix TRecipLattice::DisplayTransformation() {
  if (mOwnsCrystal || mUseOwnOrientation) return mOrientationMatrix * mReciprocalMetric;
  return Transposed(mCrystal->mOrthoMatrix * mCrystal->mDisplayRotation) * Inverted(mCrystal->mMetric);
}

// ---- zone axis ----

void TRecipLattice::SetZoneAxis(TVector zone) {
  mZoneAxis = zone;
  mDisplayRotMatrix = TMatrix(1.0);
  const TMatrix O = Transposed(mCrystal->mOrthoMatrix);
  mOrientationMatrix = O;
  const TVector v = O * zone;
  double phi = 0.0, theta = 0.0;
  if (!(v.x == 0.0 && v.y == 0.0)) {
    phi = InPlaneAngle(v.x, v.y);
    theta = std::acos(v.z / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
  }
  SetDisplayRotationMatrix(zAxis, -phi);
  SetDisplayRotationMatrix(yAxis, -theta);
  SetDisplayRotationMatrix(zAxis, -InPlaneAngle(O(0, 0), O(1, 0)));
  mOrientationMatrix = Transposed(mCrystal->mOrthoMatrix * mDisplayRotMatrix);
  Orient();
  mCrystal->mDisplayRotation = mDisplayRotMatrix;
}

void TRecipLattice::SetSpotPatternZoneAxis(TVector zone) {
  mZoneAxis = zone;
  mDisplayRotMatrix = TMatrix(1.0);
  const TMatrix O = Transposed(mCrystal->mOrthoMatrix);
  mOrientationMatrix = O;
  const TVector v = O * zone;
  float phi = 0.0f, theta = 0.0f;
  if (!(v.x == 0.0 && v.y == 0.0)) {
    const float x = float(v.x), y = float(v.y), z = float(v.z);
    phi = InPlaneAngleF(x, y);
    theta = std::acos(z / std::sqrt(x * x + y * y + z * z));
  }
  SetDisplayRotationMatrix(zAxis, -phi);
  SetDisplayRotationMatrix(yAxis, -theta);
  SetDisplayRotationMatrix(zAxis, -InPlaneAngleF(float(O(0, 0)), float(O(1, 0))));
  mOrientationMatrix = Transposed(mCrystal->mOrthoMatrix * mDisplayRotMatrix);
  TVector g;
  FindShortestGVectorInZone(mZoneAxis, g);
  OrientSpotPattern(g);
  mCrystal->mDisplayRotation = mDisplayRotMatrix;
  char text[64];
  std::snprintf(text, sizeof(text), "Zone Axis [%d,%d,%d]", inear(zone.x), inear(zone.y), inear(zone.z));
  if (GetWindow()) WriteInfo(text);
}

void TRecipLattice::Orient() {
  // A pattern without a CBED frame keeps its camera length.
  const int frameWidth = int(mCBEDFrameRect.width());
  if (frameWidth > 0) {
    mPixelSize = float(2.0 * double(mMaxGVector) / frameWidth);
    mCameraLength = 1.0f / mPixelSize;
  }
  const TMatrix M = mOrientationMatrix * mReciprocalMetric;
  mShortestVisibleG = 1e20f;
  if (mReflections) {
    const float gMax2 = mMaxGVector * mMaxGVector;
    for (int l = -mMaxL; l <= mMaxL; ++l)
      for (int k = -mMaxK; k <= mMaxK; ++k)
        for (int h = -mMaxH; h <= mMaxH; ++h) {
          const TReflection& r = *GetReflection(h, k, l);
          if (float(h * mZoneAxis.x + k * mZoneAxis.y + l * mZoneAxis.z) != 0.0f) continue;
          if (!(gMax2 > r.mG2) || r.mG2 == 0.0f || !(r.mStructureFactor > mMinStructureFactor)) continue;
          const double z = h * M(2, 0) + k * M(2, 1) + l * M(2, 2);
          if (!(std::fabs(z * mCameraLength) < mCameraLength / 50.0)) continue;
          if (r.mG < mShortestVisibleG) {
            mShortestVisibleG = r.mG;
            mXDirection.x = h;
            mXDirection.y = k;
            mXDirection.z = l;
          }
        }
  }
  const TVector p = M * mXDirection;
  SetDisplayRotationMatrix(zAxis, double(std::atan2(-float(p.y), float(p.x))));
  mOrientationMatrix = Transposed(mCrystal->mOrthoMatrix * mDisplayRotMatrix);
  mInverseOrientationMatrix = Inverted(mOrientationMatrix);
}

void TRecipLattice::OrientSpotPattern(TVector g) {
  const TMatrix M = mOrientationMatrix * mReciprocalMetric;
  mXDirection = g;
  const TVector p = M * g;
  SetDisplayRotationMatrix(zAxis, std::atan2(-p.y, p.x));
  mOrientationMatrix = Transposed(mCrystal->mOrthoMatrix * mDisplayRotMatrix);
  mInverseOrientationMatrix = Inverted(mOrientationMatrix);
  mCrystal->mDisplayRotation = mDisplayRotMatrix;
}

void TRecipLattice::SetXDirection(short x, short y) {
  QPoint p(x, y);
  TReflection* r = FindReflection(p);
  if (!r) return;
  mXDirection.x = r->mH;
  mXDirection.y = r->mK;
  mXDirection.z = r->mL;
  OrientSpotPattern(mXDirection);
}

namespace {

// The shortest qualifying in-zone reflection; the zone law holds within
// 1e-4, so fractional zones admit their reflections too.
template <class Qualifies>
void FindShortest(TRecipLattice& lattice, const TVector& zone, TVector& out, Qualifies qualifies) {
  lattice.mShortestVisibleG = 1e20f;
  if (!lattice.mReflections) return;
  const float gMax2 = lattice.mMaxGVector * lattice.mMaxGVector;
  for (int l = -lattice.mMaxL; l <= lattice.mMaxL; ++l)
    for (int k = -lattice.mMaxK; k <= lattice.mMaxK; ++k)
      for (int h = -lattice.mMaxH; h <= lattice.mMaxH; ++h) {
        const TReflection& r = *lattice.GetReflection(h, k, l);
        if (!(gMax2 > r.mG2) || r.mG2 == 0.0f) continue;
        if (std::fabs(zone.z * l + zone.x * h + zone.y * k) > 1e-4) continue;
        if (!qualifies(r)) continue;
        if (r.mG < lattice.mShortestVisibleG) {
          lattice.mShortestVisibleG = r.mG;
          out.x = h;
          out.y = k;
          out.z = l;
        }
      }
}

}  // namespace

void TRecipLattice::FindShortestGVectorInZone(TVector zone, TVector& out) {
  FindShortest(*this, zone, out, [&](const TReflection& r) { return r.mStructureFactor > mMinStructureFactor; });
}

void TRecipLattice::FindShortestVisibleGVectorInZone(TVector zone, TVector& out) {
  FindShortest(*this, zone, out, [](const TReflection& r) { return r.mVisible != 0; });
}

bool TRecipLattice::SetNearestZone(TVector& z) {
  const TMatrix W = Transposed(Inverted(mOrientationMatrix));
  double c[3] = {W(2, 0), W(2, 1), W(2, 2)};
  double m = 100000.0;
  for (double& value : c) {
    if (std::fabs(value) < 1e-6) value = 0.0;
    else m = std::min(m, std::fabs(value));
  }
  if (std::fabs(z.t) < 1e-6) z.t = 0.0;
  else m = std::min(m, std::fabs(z.t));
  for (double& value : c) value /= m;
  auto error = [&](int n) {
    double e = 0.0;
    for (double value : c) {
      const double d = n * value - inear(n * value);
      e += d * d;
    }
    return e;
  };
  int best = 1;
  double r = error(1);
  int chosen = 0;
  if (r >= 3.0) r = 3.0;
  else if (r < 0.0001) chosen = 1;
  for (int n = 2; n <= 4 && !chosen; ++n) {
    const double e = error(n);
    if (r > e) {
      if (e < 0.0001 && n < 4) chosen = n;
      else {
        best = n;
        r = e;
      }
    }
  }
  const int n = chosen ? chosen : best;
  z.x = inear(n * c[0]);
  z.y = inear(n * c[1]);
  z.z = inear(n * c[2]);
  z.t = inear(n * z.t);
  return true;
}

// ---- tilt geometry ----

void TRecipLattice::CalculateThetaPhiFromTiltDirection(TVector& t, double& theta, double& phi) {
  if (std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z) < 1e-7) {
    mRotationX = mRotationY = mTiltTheta = mTiltPhi = 0.0;
    theta = phi = 0.0;
    return;
  }
  TVector x = mXDirection;
  TVector y = mZoneAxis * x;
  const double lt = mCrystal->LengthOfRecipVector(t), lx = mCrystal->LengthOfRecipVector(x),
               ly = mCrystal->LengthOfRecipVector(y);
  const double e = mCrystal->ReciprocalDotProduct(t, x) / (lx * lt);
  const double f = mCrystal->ReciprocalDotProduct(t, y) / (ly * lt);
  theta = std::asin(mWavelength * lt) / kDegree;
  phi = std::acos(std::clamp(e, -1.0, 1.0)) / kDegree;
  if (std::acos(std::clamp(f, -1.0, 1.0)) > M_PI / 2) phi = 360.0 - phi;
}

void TRecipLattice::CalculateTiltAngles(TVector& zone1, TVector& zone2, double& tiltX, double& tiltY) {
  TVector a = zone1 / mCrystal->LengthOfRealVector(zone1);
  TVector b = zone2 / mCrystal->LengthOfRealVector(zone2);
  TVector x = mXDirection, X;
  mCrystal->RecipToRlVector(x, X);
  X = X / mCrystal->LengthOfRealVector(X);
  const double alpha = std::acos(std::clamp(mCrystal->RealDotProduct(a, b), -1.0, 1.0)) / kDegree;
  TVector d = a - b * std::sin(alpha * kDegree);
  const double beta = std::acos(std::clamp(mCrystal->RealDotProduct(d, X), -1.0, 1.0)) / kDegree;
  if (std::fabs(beta - 90.0) < 0.001) {
    tiltX = -alpha;
    tiltY = 0.0;
  } else if (std::fabs(beta) < 0.001) {
    tiltX = 0.0;
    tiltY = -alpha;
  }
}

void TRecipLattice::GetHKLTtoImageXYMatrix(TMatrix& out) {
  out = mOrientationMatrix * mReciprocalMetric;
  out *= double(mCameraLength);
  out(0, 3) = mCenter.x();
  out(1, 3) = mCenter.y();
  for (int c = 0; c < 3; ++c) out(1, c) = -out(1, c);
}

// ---- zone queries ----

void TRecipLattice::GetCurrentZoneAxis(TVector& zone) {
  const TMatrix inverse = Inverted(mOrientationMatrix);
  double c[4] = {inverse(0, 2), inverse(1, 2), inverse(2, 2), zone.t};
  const double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  if (length > 0.0)
    for (int i = 0; i < 3; ++i) c[i] /= length;
  double e = 100000.0;
  for (double& value : c) {
    if (std::fabs(value) < 0.001) value = 0.0;
    else e = std::min(e, std::fabs(value));
  }
  for (int i = 0; i < 3; ++i) c[i] /= e;
  double bound = 3.0;
  int multiplier = 1;
  for (int i = 1; i <= 20; ++i) {
    double sum = 0.0;
    for (int j = 0; j < 3; ++j) {
      const double d = i * c[j] - inear(i * c[j]);
      sum += d * d;
    }
    if (sum < bound) {
      bound = sum;
      multiplier = i;
    }
  }
  double largest = 0.0;
  for (double& value : c) {
    value *= multiplier;
    largest = std::max(largest, std::fabs(value));
  }
  if (largest > 100.0)
    for (int i = 0; i < 3; ++i) c[i] *= 100.0 / largest;
  for (double& value : c)
    if (std::fabs(value) < 0.01) value = 0.0;
  zone = TVector{c[0], c[1], c[2], c[3]};
}

bool TRecipLattice::GetCurrentIntZoneAxis(TVector& zone) { return SetNearestZone(zone); }

// ---- rotations ----

void TRecipLattice::RefreshOrientation() {
  mDisplayRotMatrix = mCrystal->mDisplayRotation;
  mOrientationMatrix = Transposed(mCrystal->mOrthoMatrix * mDisplayRotMatrix);
  mInverseOrientationMatrix = Inverted(mOrientationMatrix);
}

void TRecipLattice::Rotate(QMouseEvent* event) {
  const QPoint p(inear(event->position().x()), inear(event->position().y()));
  mRotateCurrent = TVector{double(p.x() - mCenter.x()), double(p.y() - mCenter.y()), 0.0, 0.0};
  if (event->modifiers() & Qt::ShiftModifier) {
    const TVector cross = mRotateStart * mRotateCurrent;
    const double la = mRotateStart.length(), lb = mRotateCurrent.length();
    if (la > 0.0 && lb > 0.0) {
      double alpha = std::asin(std::clamp(cross.length() / (la * lb), -1.0, 1.0));
      if (!(float(cross.z) < 0.0f)) alpha = -alpha;
      if (alpha != 0.0) mCrystal->SetDisRotMatrix(zAxis, float(alpha));
    }
  } else {
    const double a = (p.x() - mLastMousePoint.x()) * 0.1;
    mRotationY = ReduceDegrees(mRotationY + a);
    if (a != 0.0) mCrystal->SetDisRotMatrix(yAxis, float(a * kDegree));
    const double b = (p.y() - mLastMousePoint.y()) * 0.1;
    mRotationX = ReduceDegrees(mRotationX + b);
    if (b != 0.0) mCrystal->SetDisRotMatrix(xAxis, float(b * kDegree));
  }
  RefreshOrientation();
  mRotateStart = mRotateCurrent;
  mLastMousePoint = p;
}

void TRecipLattice::Rotate(int dx, int dy, bool aboutBeam) {
  if (mPatternType == RingPattern || mPatternType == CBEDSpotPattern) return;
  if (dx == 0 && dy == 0) return;
  if (aboutBeam) {
    const double angle = (dy - dx) * 0.1;
    if (angle != 0.0) mCrystal->SetDisRotMatrix(zAxis, float(angle * kDegree));
  } else {
    const double a = dx * 0.1, b = dy * 0.1;
    if (a != 0.0) {
      mRotationY = ReduceDegrees(mRotationY + a);
      mCrystal->SetDisRotMatrix(yAxis, float(a * kDegree));
    }
    if (b != 0.0) {
      mRotationX = ReduceDegrees(mRotationX + b);
      mCrystal->SetDisRotMatrix(xAxis, float(b * kDegree));
    }
  }
  RefreshOrientation();
}

void TRecipLattice::Rotate(float angle, TypeRotAxis axis) {
  if (std::fabs(angle) < 1e-7f) return;
  mCrystal->SetDisRotMatrix(axis, float(-angle * kDegree));
  RefreshOrientation();
  TVector zone;
  SetNearestZone(zone);
  char text[64];
  std::snprintf(text, sizeof(text), "Zone Axis [%d,%d,%d]", inear(zone.x), inear(zone.y), inear(zone.z));
  if (GetWindow()) WriteInfo(text);
}

void TRecipLattice::RotateToNearestMajorZone() {
  TVector Z = mCrystal->ViewingDirection(false);
  SetNearestMajorZone(Z);
  TVector current;
  GetCurrentZoneAxis(current);
  if (Z == current) return;
  TVector n = mOrientationMatrix * Z;
  NormalizeVector(n);
  const float angle = std::acos(std::clamp(float(n.z) / float(n.length()), -1.0f, 1.0f));
  mCrystal->SetDisRotMatrix(TVector{-n.y, n.x, 0.0, 0.0}, angle);
  mCrystal->SetBlockViewMatrix();
  mCrystal->mRotationAngleX = mCrystal->mRotationAngleY = 0.0f;
  mCrystal->mZoneAxis = Z;
  mZoneAxis = Z;
  mRotationX = mRotationY = 0.0;
  RefreshOrientation();
  TVector zone;
  SetNearestZone(zone);
  char text[64];
  std::snprintf(text, sizeof(text), "Zone Axis [%d,%d,%d]", inear(zone.x), inear(zone.y), inear(zone.z));
  if (GetWindow()) WriteInfo(text);
}
