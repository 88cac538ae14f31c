#include "simulation/ui/diffraction/TDiffractionPattern.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/messaging/FourCharCode.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/ParallelParts.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/output/SimulationObjectInfo.h"

namespace {

DiffractionPatternOptionsDialog gOptionsDialog = nullptr;
ReflectionTableMaker gTableMaker = nullptr;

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

// What one band of the search (a range of |h|) found, in search order.
struct SearchBand {
  int first = 0, last = 0;  // |h| from first to last - 1
  std::vector<DiffractionSpotRecord> found;
  float minG2 = 1000.0f;
};

} // namespace

TMatrix InverseOfIndexMatrix(const TMatrix& m) { return Inverse3(m); }
TVector ApplyIndexMatrix(const TMatrix& m, const TVector& v) { return Apply(m, v); }

void SetDiffractionPatternOptionsDialog(DiffractionPatternOptionsDialog dialog) { gOptionsDialog = dialog; }
DiffractionPatternOptionsDialog GetDiffractionPatternOptionsDialog() { return gOptionsDialog; }
void SetReflectionTableMaker(ReflectionTableMaker maker) { gTableMaker = maker; }
ReflectionTableMaker GetReflectionTableMaker() { return gTableMaker; }

TDiffractionPattern::TDiffractionPattern(TArray* array, TSimulation* simulation, float magnification,
                                         bool structureFactorMode)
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
  setCenter(mOptions.mInitialCenterX, mOptions.mInitialCenterY);
  mStructureFactorMode = structureFactorMode;
  SetReflections();
  const float kD = mStructureFactorMode ? 0.01f : 0.002f;
  mOptions.mDivergence = mMinG * kD / 2.5f;
}

TDiffractionPattern::TDiffractionPattern(TDiffractionPattern* source)
    : TObject(static_cast<TObject*>(source)), TListener(nullptr) {
  mType = FourCharCode("dpat");
  mArray = new TArray(*source->mArray);
  mAStar = source->mAStar;
  mBStar = source->mBStar;
  mCosGammaStar = source->mCosGammaStar;
  mSinGammaStar = source->mSinGammaStar;
  mGMax = source->mGMax;
  mMagnification = source->mMagnification;
  mOptions = source->mOptions;
  mWidth = source->mWidth;
  mHeight = source->mHeight;
  mHalfWidth = source->mHalfWidth;
  mHalfHeight = source->mHalfHeight;
  mCenterX = source->mCenterX;
  mCenterY = source->mCenterY;
  mCenterHandle = source->mCenterHandle;
  mName = source->mName;
  mIndexMatrix = source->mIndexMatrix;
  mStructureFactorMode = source->mStructureFactorMode;
  mWavelength = source->mWavelength;
  mTiltH = source->mTiltH;
  mTiltK = source->mTiltK;
  mApertureCenterH = source->mApertureCenterH;
  mApertureCenterK = source->mApertureCenterK;
  mApertureInner = source->mApertureInner;
  mApertureOuter = source->mApertureOuter;
  mMinG = source->mMinG;
  mReflections.assign(source->mReflections.begin(), source->mReflections.begin() + source->mReflectionCount);
  mReflectionCount = source->mReflectionCount;
  if (source->mLiveSimulation) mLiveSimulation = source->mLiveSimulation->Copy();
  mResizePending = false;
  mDragging = false;
  mPickedIndex = -1;
  mRect.setCoords(0, 0, 32767, 32767);
}

TDiffractionPattern::~TDiffractionPattern() {
  delete mArray;
  delete mLiveSimulation;
}

float TDiffractionPattern::EffectiveGMax() const { return mOptions.mLimitGMax ? mOptions.mMaxG : mGMax; }

DiffractionSpotRecord* TDiffractionPattern::Picked() {
  return mPickedIndex >= 0 && mPickedIndex < mReflectionCount ? &mReflections[size_t(mPickedIndex)] : nullptr;
}

float TDiffractionPattern::SetReflections() {
  const double multiplier = mStructureFactorMode ? 4.0 : std::pow(10.0, double(mOptions.mMinIntensity));
  const float gm = EffectiveGMax();
  const float gm2 = gm * gm;
  const double n = double(mWidth) * double(mHeight);
  const double f = (1.0 / n) * (1.0 / n) * multiplier;
  const Cmplx* values = mArray->ComplexData();
  const float cross = 2.0f * mAStar * mBStar * mCosGammaStar;
  const int width = mWidth, height = mHeight;
  const bool amplitudes = mStructureFactorMode;

  // The search visits |h| = 0, 1, ... in turn; bands of |h| run in parallel
  // and are joined in order, so the list is the same at any thread count.
  auto search = [&](SearchBand& band) {
    for (int hn = band.first; hn < band.last; ++hn)
      for (int kn = 0; kn < height / 2; ++kn)
        for (int hs = 0; hs < (hn > 0 ? 2 : 1); ++hs) {
          const int h = hs == 0 ? -hn : hn;
          for (int ks = 0; ks < (kn > 0 ? 2 : 1); ++ks) {
            const int k = ks == 0 ? -kn : kn;
            const float g2 = float(h * h) * mAStar * mAStar + float(k * k) * mBStar * mBStar + float(h * k) * cross;
            if (!(gm2 > g2)) continue;
            // The array is in FFT order: frequency h in column h mod nx.
            const int column = h < 0 ? h + width : h, row = k < 0 ? k + height : k;
            const Cmplx v = values[int64_t(row) * width + column];
            const double K = (double(v.re) * v.re + double(v.im) * v.im) * f;
            const float level = float(amplitudes ? std::sqrt(K) : std::log10(K));
            if (!(level >= 1.0f)) continue;
            DiffractionSpotRecord r;
            r.mDrawn = true;
            r.mValue = v;
            r.mLevel = level;
            r.mIndex2D = TVector{double(h), double(k), 0.0, 0.0};
            r.mIndex3D = Apply(mIndexMatrix, r.mIndex2D);
            planePosition(float(h), float(k), r.mX, r.mY);
            band.found.push_back(r);
            if (g2 > 1e-5f && g2 < band.minG2) band.minG2 = g2;
          }
        }
  };
  const int columns = width / 2;
  const int threads = std::max(1, EngineThreadCount());
  const int bandCount = int64_t(width) * height >= 128 * 128 ? std::min(columns, 4 * threads) : 1;
  std::vector<SearchBand> bands(size_t(std::max(bandCount, 1)));
  for (size_t b = 0; b < bands.size(); ++b) {
    bands[b].first = int(int64_t(columns) * int64_t(b) / int64_t(bands.size()));
    bands[b].last = int(int64_t(columns) * int64_t(b + 1) / int64_t(bands.size()));
  }
  RunForEachIndex(int(bands.size()), [&](int b) { search(bands[size_t(b)]); });

  float minG2 = 1000.0f;
  size_t total = 0;
  for (const SearchBand& band : bands) total += band.found.size();
  mReflections.clear();
  mReflections.reserve(total);
  for (SearchBand& band : bands) {
    mReflections.insert(mReflections.end(), band.found.begin(), band.found.end());
    minG2 = std::min(minG2, band.minG2);
  }
  mReflectionCount = int64_t(mReflections.size());
  mPickedIndex = -1;
  sortReflections();
  mMinG = std::sqrt(minG2);
  return mMinG;
}

void TDiffractionPattern::sortReflections() {
  // Stable: a Shell sort would move records of equal |g| past each other
  // through its wide gaps.
  std::stable_sort(mReflections.begin(), mReflections.begin() + mReflectionCount,
                   [](const DiffractionSpotRecord& a, const DiffractionSpotRecord& b) {
                     return a.mX * a.mX + a.mY * a.mY < b.mX * b.mX + b.mY * b.mY;
                   });
}

void TDiffractionPattern::planePosition(float h, float k, float& x, float& y) const {
  x = h * mAStar * mSinGammaStar;
  y = k * mBStar + h * mAStar * mCosGammaStar;
}

// ---- live control -------------------------------------------------------

bool TDiffractionPattern::ActivateLiveControlWindow() {
  if (mLiveSimulation) return true;
  if (!gCurrentSimulation) return false;
  mLiveSimulation = gCurrentSimulation->Copy();
  return true;
}

void TDiffractionPattern::UpdateWithNewTiltParameters(TVector& tilt) {
  if (!mLiveSimulation) return;
  mLiveSimulation->fCrystalTilt = tilt;
  if (auto* info = dynamic_cast<TDiffractoGramInfo*>(mInfo); info && info->kind == kDiffractionPatternInfo)
    mLiveSimulation->UpdateLiveTiltImage(DisplayObjectType(info->mDisplayType));
}

void TDiffractionPattern::UpdateWithNewThickness(float thickness) {
  if (!mLiveSimulation) return;
  mLiveSimulation->fCurrentThickness = thickness;
  auto* info = dynamic_cast<TDiffractoGramInfo*>(mInfo);
  if (!info) return;
  const int type = info->mDisplayType;
  mLiveSimulation->UpdateLiveThicknessImage(DisplayObjectType(type));
  static const char* const kWords[] = {"Complex", "Intensity", "Amplitude", "Phase"};
  if (type >= 2 && type <= 5) {
    std::snprintf(info->text, sizeof info->text, "XWF %s at %.1fA", kWords[type - 2], double(thickness));
    info->mThickness = thickness;
  }
}

void TDiffractionPattern::UpdateWithNewMicroscopeParameters() {
  if (!mLiveSimulation) return;
  if (auto* info = dynamic_cast<TDiffractoGramInfo*>(mInfo))
    mLiveSimulation->UpdateLiveMicroscopeImage(DisplayObjectType(info->mDisplayType));
}
