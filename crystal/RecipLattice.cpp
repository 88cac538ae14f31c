// TRecipLattice: constructors, the reflection table and the small services.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "core/drawing/CurrentTool.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/NumericHelpers.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/RunningCalculations.h"
#include "core/progress/TProgressIndicator.h"
#include "crystal/ReflectionTable.h"
#include "crystal/TCrystal.h"
#include "crystal/TRecipLattice.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"

TVector* gCBEDBeamsInImage = nullptr;
int32_t gNumCBEDBeamsInImage = 0;

namespace {

RecipLatticeHooks& Hooks() {
  static RecipLatticeHooks hooks;
  return hooks;
}

// The progress display's steps over a whole table.
constexpr int kTableSteps = 10000;

}  // namespace

RecipLatticeHooks SetRecipLatticeHooks(RecipLatticeHooks hooks) {
  RecipLatticeHooks previous = Hooks();
  Hooks() = std::move(hooks);
  return previous;
}

// ---- construction ----

void TRecipLattice::CommonStart() {
  mType = FourCharCode("diff");
  mCenterHandle = QRect(QPoint(0, 0), QPoint(-1, -1));
  mSpotColor = mLineColor = mCBEDLineColor = mTextColor = mWindowColor = RGBblack;
  if (!mCrystal->mElectronFactors && !mCrystal->mXRayFactors) mCrystal->LoadScatteringFactors();
  InvertMatrix(mCrystal->mMetric, mReciprocalMetric);
  // The reciprocal cell in single precision from the crystal's cosines and sines.
  const TCrystal& c = *mCrystal;
  const float V = float(c.mVolume);
  mCellVolume = V;
  mRecipA = float(c.mB * c.mC * c.mSinAlpha) / V;
  mRecipB = float(c.mA * c.mC * c.mSinBeta) / V;
  mRecipC = float(c.mA * c.mB * c.mSinGamma) / V;
  mCosAlphaStar = float((c.mCosBeta * c.mCosGamma - c.mCosAlpha) / (c.mSinBeta * c.mSinGamma));
  mCosBetaStar = float((c.mCosAlpha * c.mCosGamma - c.mCosBeta) / (c.mSinAlpha * c.mSinGamma));
  mCosGammaStar = float((c.mCosAlpha * c.mCosBeta - c.mCosGamma) / (c.mSinAlpha * c.mSinBeta));
  mWavelength = float(ElectronWavelength(200.0));
}

void TRecipLattice::SetDefaultColors() {
  const bool dark = InterfaceDarkMode();
  mSpotColor = dark ? RGBwhite : RGBblack;
  mLineColor = RGBgreen;
  mCBEDLineColor = RGBred;
  mTextColor = dark ? RGBwhite : RGBblack;
  mWindowColor = dark ? RGBblack : RGBwhite;
  if (mRingPattern) mLineColor = mTextColor;
}

void TRecipLattice::SetCommonValues(DiffractionPatternType type) {
  SetObjectRect(0, 0, 32767, 32767);
  mCenter = QPoint(-1, -1);
  mPatternType = type;
  mDiskRadius = 0.1f;
  mMaxExcitationError = 0.025f;
  mConvergenceAngle = 0.3f;
  mCameraLength = 150.0f;
  mVoltage = 200.0f;
  mWavelength = float(ElectronWavelength(200.0));
}

void TRecipLattice::SetTypeValues(DiffractionPatternType type, bool firstConstructor) {
  struct TypeValues {
    float gMax, minFirst, minSecond;
    bool gray, holz, kikuchi, includeHOLZ, zone, ring;
    const char* name;
  };
  static const TypeValues values[4] = {
      {2.0f, 0.1f, 0.01f, false, false, false, true, true, false, "SAD Pattern"},
      {1.5f, 0.1f, 0.01f, true, false, false, false, false, true, "Ring Pattern"},
      {4.0f, 0.01f, 0.01f, true, true, false, false, true, false, "Kinematical CBED Pattern"},
      {3.5f, 0.01f, 0.01f, false, true, false, false, true, false, ""},
  };
  const TypeValues& v = values[std::clamp(int(type), 0, 3)];
  mMaxGVector = (type == CBEDSpotPattern && !firstConstructor) ? 4.0f : v.gMax;
  mMinStructureFactor = firstConstructor ? v.minFirst : v.minSecond;
  mGrayScale = v.gray;
  mDrawHOLZLines = v.holz;
  mDrawKikuchiLines = v.kikuchi;
  mIncludeHOLZLines = v.includeHOLZ;
  mShowZoneAxis = v.zone;
  mRingPattern = v.ring;
  SetName(v.name);
}

TRecipLattice::TRecipLattice(TCrystal* crystal, DiffractionPatternType type, bool ownsCrystal) : TObject() {
  mCrystal = crystal;
  mOwnsCrystal = ownsCrystal;
  if (ownsCrystal) mCrystal->mDisplayRotation = TMatrix(1.0);
  CommonStart();
  SetCommonValues(type);
  SetTypeValues(type, true);
  SetDefaultColors();
  CreateReciprocalLattice();
  mConstructed = true;
}

TRecipLattice::TRecipLattice(TCrystal* crystal, DiffractionPatternType type) : TObject() {
  mCrystal = crystal;
  mOwnsCrystal = false;
  CommonStart();
  SetCommonValues(type);
  SetDefaultColors();
  SetTypeValues(type, false);
  CreateReciprocalLattice();
  if (mCrystal->mViewMode == 1 || mCrystal->GetType() == FourCharCode("xsec")) {
    mUseOwnOrientation = true;
    TransposeMatrix(mCrystal->mOrthoMatrix * mCrystal->mDisplayRotation, mOrientationMatrix);
    SetZoneAxis(mCrystal->mCrossSectionDirection);
  }
  mConstructed = true;
}

TRecipLattice::TRecipLattice(TCrystal* crystal, CBEDRecord* record, TRect& frame) : TObject() {
  mCrystal = new TCrystal(crystal);
  mOwnsCrystal = true;
  CommonStart();
  SetDefaultColors();
  mCBEDFrameRect = QRectF(QPointF(frame.left, frame.top), QPointF(frame.right, frame.bottom));
  SetInfo("CBED Spot Pattern");
  SetObjectRect(0, 0, int(mCBEDFrameRect.width()), int(mCBEDFrameRect.height()));
  mPatternType = CBEDSpotPattern;
  mCenter = QPoint(int(mCBEDFrameRect.x() + mCBEDFrameRect.width() / 2),
                   int(mCBEDFrameRect.y() + mCBEDFrameRect.height() / 2));
  SetCenterHandle();
  mDiskRadius = 0.125f;
  mMaxGVector = 4.0f;
  mDrawHOLZLines = true;
  mDrawKikuchiLines = false;
  mIncludeHOLZLines = false;
  mMinStructureFactor = 0.1f;
  mConvergenceAngle = 0.8f;
  mMaxExcitationError = 0.025f;
  mRingPattern = mGrayScale = mShowZoneAxis = false;
  const CBEDRecord defaults;
  const CBEDRecord& r = record ? *record : defaults;
  const int W = int(mCBEDFrameRect.width());
  const double gd = r.gMaxDisplay > 0.0f ? double(r.gMaxDisplay) : 0.75;
  const double s = double(W) / (2.0 * gd);
  // The inverse of GetCBEDImageRect, about the same centre and unrounded:
  // the corners a dialog is opened with are the corners its OK stores, so
  // the same settings frame the same area however often the dialog opens.
  double cx, cy;
  CBEDFrameCentre(cx, cy);
  mCBEDImageRect = QRectF(QPointF(cx + r.imageCorners.topLeft[0] * s, cy - r.imageCorners.topLeft[1] * s),
                          QPointF(cx + r.imageCorners.topRight[0] * s, cy - r.imageCorners.bottomLeft[1] * s));
  mVoltage = r.voltage;
  mWavelength = float(ElectronWavelength(mVoltage));
  CreateReciprocalLattice();
  SetZoneAxis(r.zoneAxis);
  mPixelSize = float(2.0 * gd / W);
  mCameraLength = 1.0f / mPixelSize;
  mTiltDirection = r.tiltDirection;
  CalculateThetaPhiFromTiltDirection(mTiltDirection, mTiltTheta, mTiltPhi);
  if (r.snapToSpotDistances) SnapDiskToReflection();
  mConstructed = true;
}

TRecipLattice::TRecipLattice(TRecipLattice* other) : TObject() {
  mCrystal = new TCrystal(other->mCrystal);
  mOwnsCrystal = true;
  CommonStart();
  std::memcpy(mName, other->mName, sizeof(mName));
  mRect = other->mRect;
  mCenter = other->mCenter;
  SetCenterHandle();
  mDrawWhiteOnBlack = other->mDrawWhiteOnBlack;
  mPatternType = other->mPatternType;
  mRingPattern = mPatternType == RingPattern;
  mDrawPartialRings = other->mDrawPartialRings;
  mDrawArcs = other->mDrawArcs;
  mDrawCenterSpot = other->mDrawCenterSpot;
  mDrawRightSideCircles = other->mDrawRightSideCircles;
  mLockCameraLength = other->mLockCameraLength;
  mLockDiskRadius = other->mLockDiskRadius;
  mReciprocalMetric = other->mReciprocalMetric;
  mOrientationMatrix = other->mOrientationMatrix;
  mInverseOrientationMatrix = other->mInverseOrientationMatrix;
  mDisplayRotMatrix = other->mDisplayRotMatrix;
  mTiltDirection = other->mTiltDirection;
  mTiltTheta = other->mTiltTheta;
  mTiltPhi = other->mTiltPhi;
  mRotationX = other->mRotationX;
  mRotationY = other->mRotationY;
  mZoneAxis = other->mZoneAxis;
  mXDirection = other->mXDirection;
  mDiskRadius = other->mDiskRadius;
  mMaxGVector = other->mMaxGVector;
  mMinStructureFactor = other->mMinStructureFactor;
  mMaxStructureFactor = other->mMaxStructureFactor;
  mConvergenceAngle = other->mConvergenceAngle;
  mCameraLength = other->mCameraLength;
  mWavelength = other->mWavelength;
  mVoltage = other->mVoltage;
  mMaxExcitationError = other->mMaxExcitationError;
  mDrawHOLZLines = other->mDrawHOLZLines;
  mDrawKikuchiLines = other->mDrawKikuchiLines;
  mIncludeHOLZLines = other->mIncludeHOLZLines;
  mIndexKikuchiLines = other->mIndexKikuchiLines;
  mIndexHOLZLines = other->mIndexHOLZLines;
  mShowZoneAxis = other->mShowZoneAxis;
  mShowDSpacings = other->mShowDSpacings;
  mDSpacingReciprocalUnits = other->mDSpacingReciprocalUnits;
  mIndexDiffractionSpots = other->mIndexDiffractionSpots;
  mShowLabelValues = other->mShowLabelValues;
  mIncludeStructureFactors = other->mIncludeStructureFactors;
  mRingPattern = other->mRingPattern;
  mSpotColor = other->mSpotColor;
  mLineColor = other->mLineColor;
  mCBEDLineColor = other->mCBEDLineColor;
  mTextColor = other->mTextColor;
  mWindowColor = other->mWindowColor;
  mSpotColorChanged = other->mSpotColorChanged;
  mLineColorChanged = other->mLineColorChanged;
  mCBEDLineColorChanged = other->mCBEDLineColorChanged;
  mTextColorChanged = other->mTextColorChanged;
  mWindowColorChanged = other->mWindowColorChanged;
  mGrayScale = other->mGrayScale;
  // The half ranges follow from g-max as for a new table; the other's
  // records are copied when its table has the same shape.
  mMaxH = int16_t(std::min(32767.0f, mMaxGVector / mRecipA + 1.0f));
  mMaxK = int16_t(std::min(32767.0f, mMaxGVector / mRecipB + 1.0f));
  mMaxL = int16_t(std::min(32767.0f, mMaxGVector / mRecipC + 1.0f));
  if (other->mReflections && other->mMaxH == mMaxH && other->mMaxK == mMaxK && other->mMaxL == mMaxL) {
    const int64_t n = NumReflections();
    mReflections = new TReflection[size_t(n)];
    std::copy(other->mReflections, other->mReflections + n, mReflections);
  } else {
    CreateReciprocalLattice();
  }
  mConstructed = true;
}

TRecipLattice::~TRecipLattice() {
  delete[] mReflections;
  mReflections = nullptr;
  if (mOwnsCrystal) delete mCrystal;
  mCrystal = nullptr;
}

// ---- small services ----

void TRecipLattice::SetName(const QString& name) {
  const QByteArray latin = name.toLatin1();
  const size_t n = std::min<size_t>(size_t(latin.size()), sizeof(mName) - 1);
  std::memcpy(mName, latin.constData(), n);
  mName[n] = '\0';
}

void TRecipLattice::Display() {
  if (Hooks().display) Hooks().display(this);
}

void TRecipLattice::Edit() {
  if (Hooks().edit) Hooks().edit(this);
  UpdateWindow();
}

TObject* TRecipLattice::Copy() {
  auto* copy = new TRecipLattice(this);
  if (TObjectInfo* info = GetInfo()) copy->SetInfo(info->text);
  copy->mRect = mRect;
  return copy;
}

void TRecipLattice::SetMicroscope(TMicroscope* microscope) {
  if (!microscope) return;
  mWavelength = float(ElectronWavelength(microscope->voltage));
  mVoltage = microscope->voltage;
  mConvergenceAngle = microscope->divergence * 1000.0f;
}

void TRecipLattice::WriteInfo(const char* text) {
  if (Hooks().writeInfo) Hooks().writeInfo(this, text);
}

void TRecipLattice::SetCenterHandle() {
  mCenterHandle = QRect(QPoint(mCenter.x() - 4, mCenter.y() - 4), QPoint(mCenter.x() + 3, mCenter.y() + 3));
}

// ---- the reflection table ----

int64_t TRecipLattice::NumReflections() const { return ReflectionCount(mMaxH, mMaxK, mMaxL); }

TReflection* TRecipLattice::GetReflection(int h, int k, int l) {
  if (!mReflections || std::abs(h) > mMaxH || std::abs(k) > mMaxK || std::abs(l) > mMaxL) return nullptr;
  const int64_t index =
      (h + mMaxH) + int64_t(2 * mMaxH + 1) * ((k + mMaxK) + int64_t(2 * mMaxK + 1) * (l + mMaxL));
  return mReflections + index;
}

bool TRecipLattice::CreateReciprocalLattice() {
  // Asked from the events of a running fill (a dialog's OK, say): that fill
  // starts again with the values of now once it has ended.
  if (mFillingTable) {
    mRefillWanted = true;
    return false;
  }
  bool filled = false;
  do {
    mRefillWanted = false;
    DropTable();
    const double H = std::trunc(double(mMaxGVector / mRecipA + 1.0f));
    const double K = std::trunc(double(mMaxGVector / mRecipB + 1.0f));
    const double L = std::trunc(double(mMaxGVector / mRecipC + 1.0f));
    const bool inRange = std::isfinite(H) && std::isfinite(K) && std::isfinite(L) && H >= 0 && K >= 0 && L >= 0 &&
                         H <= 32767 && K <= 32767 && L <= 32767;
    std::unique_ptr<TReflection[]> table;
    if (inRange && ReflectionTableFits(ReflectionCount(int64_t(H), int64_t(K), int64_t(L)))) try {
        table.reset(new TReflection[size_t(ReflectionCount(int64_t(H), int64_t(K), int64_t(L)))]);
      } catch (const std::bad_alloc&) {
      }
    if (!table) {
      if (!mTableRefused) PutMessage(OutOfMemoryText(QStringLiteral("making the reciprocal lattice"), 0));
      mTableRefused = true;
      return false;
    }
    mTableRefused = false;
    filled = FillTable(table, int(H), int(K), int(L), 0);
  } while (mRefillWanted && !mTableStopped);
  return filled;
}

bool TRecipLattice::ReCalculate() {
  mTableRefused = false;
  return CreateReciprocalLattice();
}

bool TRecipLattice::CalculateScatteringFactors(int threads) {
  if (!mReflections) return false;
  if (mFillingTable) {
    mRefillWanted = true;
    return false;
  }
  const int H = mMaxH, K = mMaxK, L = mMaxL;
  std::unique_ptr<TReflection[]> table;
  try {
    table.reset(new TReflection[size_t(NumReflections())]);
  } catch (const std::bad_alloc&) {
    PutOutOfMemory(QStringLiteral("calculating the scattering factors"));
    return false;
  }
  const bool filled = FillTable(table, H, K, L, threads);
  // A new g-max asked for meanwhile: its table now.
  if (mRefillWanted && !mTableStopped) return CreateReciprocalLattice();
  return filled;
}

void TRecipLattice::DropTable() {
  delete[] mReflections;
  mReflections = nullptr;
  mMaxH = mMaxK = mMaxL = 0;
  mSelectedReflection = nullptr;
}

bool TRecipLattice::FillTable(std::unique_ptr<TReflection[]>& table, int H, int K, int L, int threads) {
  // Nothing the fill reads is freed or replaced by what its event passes
  // run: the pattern and its crystal count as a running calculation.
  const CalculationScope pattern(this), crystal(mCrystal);
  mFillingTable = true;
  mTableStopped = false;
  const bool interfaceThread = IsInterfaceThread();
  // A long fill shows its progress and takes the Stop; one inside another
  // run's display stops with that run. A short one without a display is
  // not asked to stop (a stop left over from an earlier run is no reason).
  const int64_t work = 8 * int64_t(H) * K * L * std::max(mCrystal->mNumAtoms, 0);
  const bool watchStop = interfaceThread && !mTableProgress && (gProgressDialog || work > 10000);
  TProgressIndicator* display = nullptr;
  if (watchStop && !gProgressDialog) {
    OpenProgressDialog("Calculating...", "Calc. Struct. Factors 0 Percent", GetWindow());
    display = gProgressDialog;
    if (display) display->startTimer(nullptr, kTableSteps);
  }
  int shownSteps = 0, shownPercent = -1;
  auto progress = [&](int64_t done, int64_t total) {
    if (mTableProgress) return mTableProgress(done, total);
    const int percent = inear(100.0f * float(done) / float(std::max<int64_t>(total, 1)));
    char text[64];
    std::snprintf(text, sizeof(text), "Calc. Struct. Factors %d Percent", percent);
    if (display && gProgressDialog == display) {
      const int steps = int(done * kTableSteps / std::max<int64_t>(total, 1));
      if (steps > shownSteps) display->addCyclesCompleted(steps - shownSteps, true, text);
      shownSteps = std::max(steps, shownSteps);
    } else if (!display && percent != shownPercent && GetWindow()) {
      WriteInfo(text);
    }
    shownPercent = percent;
    // The caller does the rows itself when no thread could be had.
    if (interfaceThread) ProcessEngineEvents();
    return !(watchStop && (gAbort || WorkStoppedForCloseOrQuit()));
  };
  bool filled = false;
  try {
    filled = FillReflectionTable(*mCrystal, table.get(), H, K, L, mMaxGVector, threads, progress);
  } catch (...) {
    mFillingTable = false;
    if (display && gProgressDialog == display) CloseProgressDialog();
    throw;
  }
  mFillingTable = false;
  if (display && gProgressDialog == display) CloseProgressDialog();
  if (!mTableProgress && GetWindow()) WriteInfo("");
  if (!filled) {
    // A stopped fill leaves no table: nothing is drawn from half a table,
    // and the next request fills again.
    mTableStopped = true;
    DropTable();
    return false;
  }
  DropTable();
  mReflections = table.release();
  mMaxH = int16_t(H);
  mMaxK = int16_t(K);
  mMaxL = int16_t(L);
  // The largest structure factor; a ring pattern leaves the 000 reflection out.
  mMaxStructureFactor = -1.0f;
  const int64_t n = NumReflections();
  for (int64_t i = 0; i < n; ++i) {
    const TReflection& r = mReflections[i];
    if ((mPatternType != RingPattern || r.mG2 > 0.0f) && r.mStructureFactor > mMaxStructureFactor)
      mMaxStructureFactor = r.mStructureFactor;
  }
  return true;
}
