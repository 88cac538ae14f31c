// TRecipLattice: the CBED geometry of the set-up pane (image area, snapping,
// beams in the image, the CBED gamma) and the reflection finder.
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/numeric/NumericHelpers.h"
#include "crystal/TCrystal.h"
#include "crystal/TRecipLattice.h"

double TRecipLattice::CalculateCBEDGamma(TVector) {
  const int u = inear(mZoneAxis.x), v = inear(mZoneAxis.y), w = inear(mZoneAxis.z);
  double sum = 0.0;
  for (int l = -mMaxL; l <= mMaxL; ++l)
    for (int k = -mMaxK; k <= mMaxK; ++k)
      for (int h = -mMaxH; h <= mMaxH; ++h) {
        if ((h == 0 && k == 0 && l == 0) || h * u + k * v + l * w == 0) continue;
        TVector g{double(h), double(k), double(l), 0.0};
        const double length = mCrystal->LengthOfRecipVector(g);
        if (!(length < mMaxGVector)) continue;
        Cmplx F;
        mCrystal->StructureFactor(mVoltage, h, k, l, F);
        sum += (double(F.re) * F.re + double(F.im) * F.im) / (length * length);
      }
  return double(mWavelength) * 0.5 * sum;
}

void TRecipLattice::CBEDFrameCentre(double& cx, double& cy) const {
  cx = double(float(mCBEDFrameRect.x() + mCBEDFrameRect.width() / 2));
  cy = double(float(mCBEDFrameRect.y() + mCBEDFrameRect.height() / 2));
}

void TRecipLattice::GetCBEDImageRect(CBEDImageRect& out) {
  double cx, cy;
  CBEDFrameCentre(cx, cy);
  const double s = mCameraLength;
  const QRectF& r = mCBEDImageRect;
  const double left = (r.x() - cx) / s, right = (r.x() + r.width() - cx) / s;
  const double top = (cy - r.y()) / s, bottom = (cy - r.y() - r.height()) / s;
  out.topLeft[0] = left; out.topLeft[1] = top;
  out.topRight[0] = right; out.topRight[1] = top;
  out.bottomLeft[0] = left; out.bottomLeft[1] = bottom;
  out.bottomRight[0] = right; out.bottomRight[1] = bottom;
}

QPointF TRecipLattice::SnapRectToReflections(QRectF* rect) {
  QRectF& r = *rect;
  QPoint centre(int(r.x() + r.width() / 2), int(r.y() + r.height() / 2));
  const int W = int(r.width()), Hh = int(r.height());
  if (TReflection* at = FindReflection(centre)) {
    r = QRectF(at->mScreenX - W / 2, at->mScreenY - Hh / 2, W, Hh);
  } else if (mReflections) {
    const TReflection *nearest = nullptr, *second = nullptr;
    int64_t d1 = 0, d2 = 0;
    const int64_t n = NumReflections();
    for (int64_t i = 0; i < n; ++i) {
      const TReflection& c = mReflections[i];
      if (c.mVisible != 1) continue;
      const int64_t dx = c.mScreenX - centre.x(), dy = c.mScreenY - centre.y(), d = dx * dx + dy * dy;
      if (!nearest || d < d1) {
        second = nearest;
        d2 = d1;
        nearest = &c;
        d1 = d;
      } else if (!second || d < d2) {
        second = &c;
        d2 = d;
      }
    }
    if (nearest && second) {
      r = QRectF((nearest->mScreenX + second->mScreenX) / 2 - W / 2, (nearest->mScreenY + second->mScreenY) / 2 - Hh / 2,
                 W, Hh);
      char text[128];
      std::snprintf(text, sizeof(text), "Between [%d,%d,%d] & [%d,%d,%d]", nearest->mH, nearest->mK, nearest->mL,
                    second->mH, second->mK, second->mL);
      WriteInfo(text);
    }
  }
  mCBEDImageRect = r;
  return r.topLeft();
}

void TRecipLattice::SnapDiskToReflection() {
  TVector g;
  FindShortestVisibleGVectorInZone(mZoneAxis, g);
  // Without a drawn in-zone reflection the radius stays as it is.
  if (mShortestVisibleG >= 1e20f) return;
  mDiskRadius = mShortestVisibleG / 2.0f;
  char text[64];
  std::snprintf(text, sizeof(text), "Rad = %.2f", mDiskRadius);
  if (GetWindow()) WriteInfo(text);
}

void TRecipLattice::SetBeamsInImage(bool includePartialBeams) {
  QRectF r = mCBEDImageRect;
  if (includePartialBeams && mPixelSize > 0.0f) {
    const int grow = inear(mDiskRadius / mPixelSize);
    r.adjust(-grow, -grow, grow, grow);
  }
  std::vector<TVector> beams;
  if (mReflections)
    for (int l = -mMaxL; l <= mMaxL; ++l)
      for (int k = -mMaxK; k <= mMaxK; ++k)
        for (int h = -mMaxH; h <= mMaxH; ++h) {
          const TReflection& c = *GetReflection(h, k, l);
          if (c.mVisible != 1) continue;
          if (c.mScreenX < r.left() || c.mScreenX > r.right() || c.mScreenY < r.top() || c.mScreenY > r.bottom())
            continue;
          beams.push_back(TVector{double(h), double(k), double(l), 0.0});
        }
  delete[] gCBEDBeamsInImage;
  gCBEDBeamsInImage = beams.empty() ? nullptr : new TVector[beams.size()];
  std::copy(beams.begin(), beams.end(), gCBEDBeamsInImage);
  gNumCBEDBeamsInImage = int32_t(beams.size());
}

TReflection* TRecipLattice::FindReflection(QPoint& p) {
  if (!mReflections) return nullptr;
  const int dx = p.x() - mCenter.x(), dy = p.y() - mCenter.y();
  for (int l = -mMaxL; l <= mMaxL; ++l)
    for (int k = -mMaxK; k <= mMaxK; ++k)
      for (int h = -mMaxH; h <= mMaxH; ++h) {
        TReflection& r = *GetReflection(h, k, l);
        if (!r.mVisible) continue;
        const double ex = dx - (r.mScreenX - mCenter.x()), ey = dy - (r.mScreenY - mCenter.y());
        if (mPatternType == RingPattern) {
          if (std::fabs(std::sqrt(double(dx) * dx + double(dy) * dy) - r.mScreenRadius) <= 3.5) return &r;
        } else if (std::sqrt(ex * ex + ey * ey) < r.mScreenRadius) {
          return &r;
        }
      }
  return nullptr;
}

bool TRecipLattice::InObject(QPoint& p) { return mCenterHandle.contains(p) || FindReflection(p) != nullptr; }
