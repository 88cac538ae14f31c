#pragma once
// The diffraction pattern of a simulation as a drawable object: the
// reflections of a complex reciprocal-space array (the unscaled transform of
// an exit wave, in FFT order) whose normalised intensity passes the options'
// threshold, inside g-max, sorted by |g|. So far it is made from a wave and
// drawn compactly into a rectangle (the live microscope control window's
// diffraction view); picking, dragging, the full drawing and the options
// dialog come with the simulation's output windows.
//
// Interface thread only.

#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

#include "core/drawing/TObject.h"
#include "core/messaging/Commander.h"
#include "core/numeric/TArray.h"
#include "simulation/windows/TDPDataObject.h"

class QPainter;
class TSimulation;

// One reflection of a pattern.
struct DiffractionSpotRecord {
  bool mDrawn = false;  // a valid reflection
  int32_t mScreenX = 0, mScreenY = 0;
  int16_t mRadius = 0;
  TVector mIndex2D;  // (h, k, 0, 0), the pattern indices
  TVector mIndex3D;  // the crystal's (h, k, l)
  float mX = 0.0f, mY = 0.0f;  // position in the pattern plane, 1/Å
  Cmplx mValue{0.0f, 0.0f};
  float mLevel = 0.0f;  // log10 of the scaled intensity, or the scaled amplitude
};

class TDiffractionPattern : public TObject, public TListener {
public:
  // From a copy of the array (complex, FFT order) with the simulation's
  // specimen, microscope, tilt and options; magnification 1 from every caller.
  TDiffractionPattern(TArray* array, TSimulation* simulation, float magnification);
  ~TDiffractionPattern() override;
  TDiffractionPattern(const TDiffractionPattern&) = delete;
  TDiffractionPattern& operator=(const TDiffractionPattern&) = delete;

  // Rebuilds the reflection list from the array; returns the smallest
  // non-zero |g| found (√1000 when only the central beam passed).
  float SetReflections();
  // Shell sort of the list by |g|², ascending; equal |g| keep their order.
  void sortReflections();
  // The compact drawing: every reflection inside gmax as a black disc about
  // the rectangle's centre, the radius reaching the half-width, and the Laue
  // circle in blue through the centre.
  void DrawInWindowRect(QPainter& painter, TRect* rect, float gmax);

  int64_t ReflectionCount() const { return mReflectionCount; }
  const DiffractionSpotRecord* Reflections() const { return mReflections.data(); }

  // ---- fields, in the documented order ----
  QString mName;
  TSimulation* mLiveSimulation = nullptr;  // owned
  TArray* mArray = nullptr;                 // owned
  std::vector<DiffractionSpotRecord> mReflections;  // capacity nx·ny
  DiffractionSpotRecord* mPicked = nullptr;
  int64_t mReflectionCount = 0;
  float mAStar = 0.0f, mBStar = 0.0f;
  float mCosGammaStar = 0.0f, mSinGammaStar = 1.0f;
  float mGMax = 0.0f;
  float mWavelength = 0.0f;
  float mTiltH = 0.0f, mTiltK = 0.0f;
  float mApertureCenterH = 0.0f, mApertureCenterK = 0.0f;
  float mApertureInner = 0.0f, mApertureOuter = 0.0f;
  float mMinG = 0.0f;
  bool mDragging = false;
  QRect mCenterHandle;
  bool mResizePending = true;
  bool mStructureFactorMode = false;
  TMatrix mIndexMatrix{1.0};
  int32_t mHalfWidth = 0, mHalfHeight = 0;
  int32_t mWidth = 0, mHeight = 0;
  int32_t mCenterX = 0, mCenterY = 0;
  TDPDataObject mOptions;

private:
  // The Laue-circle centre (or any (h, k)) in the pattern plane, 1/Å.
  void planePosition(float h, float k, float& x, float& y) const;
};
