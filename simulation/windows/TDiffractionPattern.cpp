#include "simulation/windows/TDiffractionPattern.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "core/drawing/Colors.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "simulation/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

// The inverse of the upper 3 × 3 block (the identity when it is singular).
TMatrix Inverse3(const TMatrix& m) {
  const double det = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
                     m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                     m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
  TMatrix r(1.0);
  if (std::fabs(det) < 1e-12) return r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      r(i, j) = (m(i1, j1) * m(i2, j2) - m(i1, j2) * m(i2, j1)) / det;
    }
  return r;
}

TVector Apply(const TMatrix& m, const TVector& v) {
  const double in[3] = {v.x, v.y, v.z};
  double out[3];
  for (int r = 0; r < 3; ++r) out[r] = m(r, 0) * in[0] + m(r, 1) * in[1] + m(r, 2) * in[2];
  return TVector{out[0], out[1], out[2], 0.0};
}

} // namespace

TDiffractionPattern::TDiffractionPattern(TArray* array, TSimulation* simulation, float magnification)
    : TObject(), TListener(nullptr) {
  mType = FourCharCode("dpat");
  mMagnification = 1.0f;
  mMagnification = magnification;
  mArray = new TArray(*array);
  if (!mArray->isComplex) mArray->MakeComplex();
  mName = simulation ? simulation->fName : QString();
  mRect.setCoords(0, 0, 32767, 32767);

  const TSpecimen* specimen = simulation ? simulation->fSpecimen : nullptr;
  if (specimen) {
    mAStar = float(specimen->mAStar);
    mBStar = float(specimen->mBStar);
    mCosGammaStar = float(specimen->mCosGammaStar);
    mSinGammaStar = float(specimen->mSinGammaStar);
    mGMax = specimen->mGMax;
    // Pattern indices are those of the zone cell, whose edges are the rows
    // of mCellVectors in the crystal's lattice: h' = C h, so h = C⁻¹ h'.
    mIndexMatrix = Inverse3(specimen->mCellVectors);
  }
  const TMicroscope* microscope = simulation ? simulation->fMicroscope : nullptr;
  if (microscope) {
    mWavelength = microscope->wavelength;
    mApertureInner = microscope->innerAperture;
    mApertureOuter = microscope->outerAperture;
    mApertureCenterH = microscope->apertureH;
    mApertureCenterK = microscope->apertureK;
  }
  if (simulation) {
    mTiltH = float(simulation->fCrystalTilt.x);
    mTiltK = float(simulation->fCrystalTilt.y);
    if (simulation->fDPDataObject) mOptions = *simulation->fDPDataObject;
  }
  mWidth = mArray->Width();
  mHeight = mArray->Height();
  mHalfWidth = mWidth / 2;
  mHalfHeight = mHeight / 2;
  mCenterX = mOptions.mInitialCenterX;
  mCenterY = mOptions.mInitialCenterY;
  mCenterHandle.setCoords(mCenterX - 4, mCenterY - 4, mCenterX + 3, mCenterY + 3);
  mReflections.assign(size_t(mWidth) * size_t(mHeight), DiffractionSpotRecord{});
  SetReflections();
  const float kD = mStructureFactorMode ? 0.01f : 0.002f;
  mOptions.mDivergence = mMinG * kD / 2.5f;
}

TDiffractionPattern::~TDiffractionPattern() {
  delete mArray;
  delete mLiveSimulation;
}

float TDiffractionPattern::SetReflections() {
  const double multiplier = mStructureFactorMode ? 4.0 : std::pow(10.0, double(mOptions.mMinIntensity));
  float minG2 = 1000.0f;
  const float gm = mOptions.mLimitGMax ? mOptions.mMaxG : mGMax;
  const float gm2 = gm * gm;
  const double n = double(mWidth) * double(mHeight);
  const double f = (1.0 / n) * (1.0 / n) * multiplier;
  const Cmplx* values = mArray->ComplexData();
  int64_t count = 0;
  const float cross = 2.0f * mAStar * mBStar * mCosGammaStar;
  for (int hn = 0; hn < mWidth / 2; ++hn) {
    for (int kn = 0; kn < mHeight / 2; ++kn) {
      for (int hs = 0; hs < (hn > 0 ? 2 : 1); ++hs) {
        const int h = hs == 0 ? -hn : hn;
        for (int ks = 0; ks < (kn > 0 ? 2 : 1); ++ks) {
          const int k = ks == 0 ? -kn : kn;
          const float g2 = float(h * h) * mAStar * mAStar + float(k * k) * mBStar * mBStar + float(h * k) * cross;
          if (!(gm2 > g2)) continue;
          // The array is in FFT order: frequency h in column h mod nx.
          const int column = (h % mWidth + mWidth) % mWidth, row = (k % mHeight + mHeight) % mHeight;
          const Cmplx v = values[int64_t(row) * mWidth + column];
          const double K = (double(v.re) * v.re + double(v.im) * v.im) * f;
          const float level = float(mStructureFactorMode ? std::sqrt(K) : std::log10(K));
          if (!(level >= 1.0f)) continue;
          DiffractionSpotRecord& r = mReflections[size_t(count++)];
          r = DiffractionSpotRecord{};
          r.mDrawn = true;
          r.mValue = v;
          r.mLevel = level;
          r.mIndex2D = TVector{double(h), double(k), 0.0, 0.0};
          r.mIndex3D = Apply(mIndexMatrix, r.mIndex2D);
          planePosition(float(h), float(k), r.mX, r.mY);
          if (g2 > 1e-5f && g2 < minG2) minG2 = g2;
        }
      }
    }
  }
  mReflectionCount = count;
  sortReflections();
  mMinG = std::sqrt(minG2);
  return mMinG;
}

void TDiffractionPattern::sortReflections() {
  const int64_t count = mReflectionCount;
  auto r2 = [this](int64_t i) { return mReflections[size_t(i)].mX * mReflections[size_t(i)].mX +
                                       mReflections[size_t(i)].mY * mReflections[size_t(i)].mY; };
  for (int64_t gap = count / 2; gap > 0; gap /= 2)
    for (int64_t i = gap; i < count; ++i)
      for (int64_t j = i - gap; j >= 0 && r2(j) > r2(j + gap); j -= gap)
        std::swap(mReflections[size_t(j)], mReflections[size_t(j + gap)]);
}

void TDiffractionPattern::planePosition(float h, float k, float& x, float& y) const {
  x = h * mAStar * mSinGammaStar;
  y = k * mBStar + h * mAStar * mCosGammaStar;
}

void TDiffractionPattern::DrawInWindowRect(QPainter& painter, TRect* rect, float gmax) {
  if (!rect || !(gmax > 0.0f)) return;
  mGMax = gmax;
  mRect.setCoords(rect->left, rect->top, rect->right, rect->bottom);
  const int cx = (rect->left + rect->right) / 2, cy = (rect->top + rect->bottom) / 2;
  mCenterX = cx;
  mCenterY = cy;
  const float s = float(cx) / gmax;
  const float lambda = mWavelength > 0.0f ? mWavelength : 1.0f;
  const float q = std::min(0.3f * std::min(mAStar, mBStar) * lambda, 0.0005f);
  const float unit = float(cx) * q / (gmax * lambda);
  for (int64_t i = 0; i < mReflectionCount; ++i) {
    const DiffractionSpotRecord& r = mReflections[size_t(i)];
    if (!(r.mX * r.mX + r.mY * r.mY < gmax * gmax)) continue;
    int radius = inear(std::sqrt(r.mLevel * unit * unit));
    if (radius == 0) radius = 1;
    const int px = int(std::trunc(r.mX * s)) + cx, py = int(std::trunc(-r.mY * s)) + cy;
    const TRect spot(px - radius, py - radius, px + radius, py + radius);
    paintOval(painter, &spot, &RGBblack);
  }
  float x = 0.0f, y = 0.0f;
  planePosition(mTiltH, mTiltK, x, y);
  const int ax = int(std::trunc(s * x + float(cx))), ay = int(std::trunc(float(cy) - s * y));
  const int radius = inear(s * std::sqrt(x * x + y * y));
  const TRect circle(ax - radius, ay - radius, ax + radius, ay + radius);
  frameOval(painter, &circle, &RGBblue, -1.0f);
}
