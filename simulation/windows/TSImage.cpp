#include "simulation/windows/TSImage.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "simulation/microscope/TMicroscope.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/windows/LiveControlLink.h"
#include "simulation/windows/SimulationObjectInfo.h"

TSImage::TSImage(TArray* array, float gamma) : TImage(array, gamma) {
  initialiseSimulated();
  mAspectRatio = mPhysicalWidth > 0.0f ? mPhysicalHeight / mPhysicalWidth : 1.0f;
}

TSImage::TSImage(TSImage* source, TRect* rect) : TImage(static_cast<const TImage*>(source), rect) {
  initialiseSimulated();
  mDisplayRect = source->mDisplayRect;
  mOverlayAtoms = source->mOverlayAtoms;
  mUnitCellsX = source->mUnitCellsX;
  mUnitCellsY = source->mUnitCellsY;
  mZoom = source->mZoom;
  mAspectRatio = mPhysicalWidth > 0.0f ? mPhysicalHeight / mPhysicalWidth : 1.0f;
}

void TSImage::initialiseSimulated() {
  mType = FourCharCode("simg");
  std::snprintf(mUnitStringX, sizeof mUnitStringX, "Angstrom");
  std::snprintf(mUnitStringY, sizeof mUnitStringY, "Angstrom");
  mCalibrationUnit = kAngstrom;
  mSurveyMode = kSurveyEntireImage;
  setDisplayRectFromObjectRect();
}

TSImage::~TSImage() {
  if (gLiveMicroscopeControlWindow) gLiveMicroscopeControlWindow->RemoveImage(this);
  if (mLiveSimulation) {
    mLiveSimulation->endLiveMicroscopeControl();
    delete mLiveSimulation;
    mLiveSimulation = nullptr;
  }
}

void TSImage::setDisplayRectFromObjectRect() {
  mDisplayRect.top = mRect.top();
  mDisplayRect.left = mRect.left();
  mDisplayRect.bottom = mRect.bottom();
  mDisplayRect.right = mRect.right();
}

TObject* TSImage::Copy() { return new TSImage(this, nullptr); }

void TSImage::GetObjectInfoText(char* buffer) {
  if (!mInfo) {
    buffer[0] = '\0';
    return;
  }
  std::snprintf(buffer, 256, "%s:\nWidth=%d\nHeight=%d", mInfo->text, mWidth, mHeight);
}

void TSImage::Shift(int dx, int dy) {
  TImage::Shift(dx, dy);
  setDisplayRectFromObjectRect();
}

void TSImage::Update(bool survey) {
  TImage::Update(survey);
  setDisplayRectFromObjectRect();
}

bool TSImage::AdjustZoom(float zoom) {
  const bool done = TImage::AdjustZoom(zoom);
  mZoom = zoom;
  return done;
}

bool TSImage::AdjustNumberOfUnits(int nx, int ny) {
  const bool done = TImage::AdjustNumberOfUnits(nx, ny);
  mUnitCellsX = nx;
  mUnitCellsY = ny;
  return done;
}

void TSImage::ResetImage(TArray* array, float gamma) {
  if (!array) return;
  sizeOfAllocatedImages.fetch_sub(PixelBytes());
  if (mOwnsDisplayArray) delete mDisplayArray;
  mDisplayArray = nullptr;
  mOwnsDisplayArray = false;
  delete mArray;
  mArray = new TArray(*array);
  mArray->storageMode = RealSpaceStorage;
  mData = mArray->data;
  mWidth = mArray->Width();
  mHeight = mArray->Height();
  sizeOfAllocatedImages.fetch_add(PixelBytes());
  mGamma = gamma;
  mRect.setCoords(0, 0, mWidth, mHeight);
  setDisplayRectFromObjectRect();
  mMinimum = mMaximum = 0.0f;
  mMeanIsZero = false;
  mRealSpace = true;
  mLimitsFixed = false;
  mLogScale = false;
  mIsComplex = mArray->isComplex;
  mPhysicalWidth = float(mWidth);
  mPhysicalHeight = float(mHeight);
  mCalibrationX = mCalibrationY = 1.0f;
  mAspectRatio = float(mHeight) / float(mWidth);
  mZoom = 1.0f;
}

LivePictureInfo TSImage::LivePicture() const {
  LivePictureInfo picture;
  if (auto* wave = dynamic_cast<const TExitWaveInfo*>(mInfo)) {
    picture.kind = LivePictureInfo::kExitWave;
    picture.number = int(wave->mNumber);
    picture.thickness = wave->mThickness;
  } else if (auto* image = dynamic_cast<const TImageInfo*>(mInfo)) {
    picture.kind = LivePictureInfo::kImage;
    picture.number = int(image->mNumber);
    picture.thickness = image->mThickness;
  }
  return picture;
}

template <class InfoUpdate>
void TSImage::takeLiveResult(InfoUpdate updateInfo) {
  TSimulation* s = mLiveSimulation;
  if (!s || !s->fImage || !s->fSpecimen) return;
  const QRect kept = mRect;
  const float zoom = mZoom;
  const int cellsX = mUnitCellsX, cellsY = mUnitCellsY;
  TSpecimen& specimen = *s->fSpecimen;
  ResetImage(s->fImage, specimen.GetSpecimenGamma());
  // The specimen cell across the beam; a cell without extent keeps the
  // pixels as they are.
  const float width = float(specimen.mA * specimen.mSinBeta), height = float(specimen.mB * specimen.mSinAlpha);
  if (width > 0.0f && height > 0.0f) {
    mPhysicalWidth = width;
    mPhysicalHeight = height;
  }
  mCalibrationX = mPhysicalWidth / float(mWidth);
  mCalibrationY = mPhysicalHeight / float(mHeight);
  // A reduction is applied before the repeat, an enlargement after it.
  if (zoom < 1.0f) {
    AdjustZoom(zoom);
    AdjustNumberOfUnits(cellsX, cellsY);
  } else {
    AdjustNumberOfUnits(cellsX, cellsY);
    AdjustZoom(zoom);
  }
  AdjustAngle();
  AdjustSampling();
  FlipVertical();
  updateInfo();
  mAspectRatio = mPhysicalWidth > 0.0f ? mPhysicalHeight / mPhysicalWidth : 1.0f;
  mRect = kept;
  setDisplayRectFromObjectRect();
  Update(true);
  mRect = kept;
  setDisplayRectFromObjectRect();
  UpdateWindow();
}

void TSImage::UpdateWithNewTiltParameters(TVector& tilt) {
  if (!mLiveSimulation) return;
  mLiveSimulation->fCrystalTilt = tilt;
  if (mInfo && mInfo->kind == kExitWaveInfo)
    mLiveSimulation->UpdateLiveTiltImage(DisplayTypeFromInfo(mInfo));
  else if (mInfo && mInfo->kind == kImageInfo)
    mLiveSimulation->UpdateLiveTiltImage(kImageDisplay);
  takeLiveResult([] {});
}

void TSImage::UpdateWithNewThickness(float thickness) {
  if (!mLiveSimulation) return;
  TSimulation& s = *mLiveSimulation;
  s.fCurrentThickness = thickness;
  const DisplayObjectType type = DisplayTypeFromInfo(mInfo);
  const bool known = mInfo && (mInfo->kind == kExitWaveInfo || mInfo->kind == kImageInfo);
  if (known) s.UpdateLiveThicknessImage(type);
  takeLiveResult([&] {
    if (!known) return;
    char text[256];
    const double t = s.fCurrentThickness;
    if (auto* wave = dynamic_cast<TExitWaveInfo*>(mInfo)) {
      static const char* const kWords[] = {"Complex", "Intensity", "Amplitude", "Phase"};
      std::snprintf(text, sizeof text, "XWF %s at %.1fA", kWords[type - kExitWaveComplex], t);
      wave->mThickness = float(t);
    } else if (auto* image = dynamic_cast<TImageInfo*>(mInfo)) {
      static const char* const kNames[] = {"Image", "Image WF Complex", "Image WF Intensity", "Image WF Amplitude",
                                           "Image WF Phase"};
      image->mFocus = s.fMicroscope ? s.fMicroscope->focus : image->mFocus;
      image->mThickness = float(t);
      std::snprintf(text, sizeof text, "%s # %ld, F = %.0fA, T = %.0fA", kNames[type - kImageDisplay],
                    long(image->mNumber), double(image->mFocus), t);
    } else {
      return;
    }
    std::snprintf(mInfo->text, sizeof mInfo->text, "%s", text);
    TObjectInfo* info = mInfo;
    mInfo = nullptr;
    SetInfo(info);
  });
}

void TSImage::UpdateWithNewMicroscopeParameters() {
  if (!mLiveSimulation) return;
  TSimulation& s = *mLiveSimulation;
  const DisplayObjectType type = MicroscopeDisplayTypeFromInfo(mInfo);
  s.UpdateLiveMicroscopeImage(type);
  takeLiveResult([&] {
    auto* image = dynamic_cast<TImageInfo*>(mInfo);
    if (!image || !s.fMicroscope) return;
    image->mFocus = s.fMicroscope->focus;
    if (type == kImageDisplay)
      std::snprintf(image->text, sizeof image->text, "Image # %ld F = %.0fA, T = %.0fA", long(image->mNumber),
                    double(image->mFocus), double(image->mThickness));
  });
}

bool TSImage::ActivateLiveControlWindow() {
  if (!mLiveSimulation) {
    if (!gCurrentSimulation) return false;
    // A layered simulation copies itself as a layered one.
    TSimulation* copy = gCurrentSimulation->Copy();
    if (!copy->InitializeLiveMicroscopeControl(LivePicture())) {
      copy->endLiveMicroscopeControl();
      delete copy;
      return false;
    }
    mLiveSimulation = copy;
  }
  mLiveMicroscope = mLiveSimulation->fMicroscope;
  mAspectRatio = mPhysicalWidth > 0.0f ? mPhysicalHeight / mPhysicalWidth : 1.0f;
  if (gLiveMicroscopeControlWindow) {
    gLiveMicroscopeControlWindow->SelectImage(this);
  } else if (LiveControlWindowMaker maker = GetLiveControlWindowMaker()) {
    gLiveMicroscopeControlWindow = maker(this);
  }
  if (gLiveMicroscopeControlWindow) gLiveMicroscopeControlWindow->ShowAndRaise();
  return true;
}
