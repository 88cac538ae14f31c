#include "simulation/ui/output/TSImage.h"
#include "simulation/multislice/CellImageRows.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/drawing/Colors.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/transfer/LiveControlLink.h"
#include "simulation/ui/output/SimulationObjectInfo.h"

namespace {

UnitCellCountSource& unitCellCountSource() {
  static UnitCellCountSource source;
  return source;
}

// Every simulated image, so that a destroyed specimen is taken out of the
// overlays that draw it.
std::vector<TSImage*>& liveImages() {
  static std::vector<TSImage*> images;
  return images;
}

void forgetSpecimen(TSpecimen* specimen) {
  for (TSImage* image : liveImages())
    if (image->mSpecimen == specimen) image->mSpecimen = nullptr;
}

void registerImage(TSImage* image) {
  SetSpecimenDestroyedObserver(&forgetSpecimen);
  liveImages().push_back(image);
}

void unregisterImage(TSImage* image) {
  auto& images = liveImages();
  images.erase(std::remove(images.begin(), images.end(), image), images.end());
}

int roundHalfAway(double v) { return int(std::lround(v)); }

// The words of image and image-plane wave texts, by display type from 6 on.
const char* const kImageKindNames[] = {"Image", "Image WF Complex", "Image WF Intensity", "Image WF Amplitude",
                                       "Image WF Phase"};

} // namespace

const char* const kOutputPreparationFailed = "Could not prepare the requested output.";

void SetUnitCellCountSource(UnitCellCountSource source) { unitCellCountSource() = std::move(source); }

TSImage::TSImage(TArray* array, float gamma) : TImage(array, gamma) {
  initialiseSimulated();
  mAspectRatio = mPhysicalWidth > 0.0f ? mPhysicalHeight / mPhysicalWidth : 1.0f;
}

TSImage::TSImage(TSImage* source, TRect* rect) : TImage(static_cast<const TImage*>(source), rect) {
  initialiseSimulated();
  // The record of the source's class, so that the copy tells the same
  // output and can be put under live control of its own.
  if (source->mInfo) SetInfo(CopyInfoRecord(source->mInfo));
  mDisplayRect = source->mDisplayRect;
  mOverlayAtoms = source->mOverlayAtoms;
  mUnitCellsX = source->mUnitCellsX;
  mUnitCellsY = source->mUnitCellsY;
  mZoom = source->mZoom;
  mAspectRatio = mPhysicalWidth > 0.0f ? mPhysicalHeight / mPhysicalWidth : 1.0f;
}

void TSImage::initialiseSimulated() {
  registerImage(this);
  mType = FourCharCode("simg");
  std::snprintf(mUnitStringX, sizeof mUnitStringX, "Angstrom");
  std::snprintf(mUnitStringY, sizeof mUnitStringY, "Angstrom");
  mCalibrationUnit = kAngstrom;
  mSurveyMode = kSurveyEntireImage;
  setDisplayRectFromObjectRect();
}

TSImage::~TSImage() {
  unregisterImage(this);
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

// The image's own drawing of its whole rectangle goes through the rectangle
// form below, which draws the overlay (under the selection frame).
void TSImage::Draw(QPainter& painter) { TImage::Draw(painter); }

void TSImage::Draw(QPainter& painter, TRect& destination, bool fit) {
  TImage::Draw(painter, destination, fit);
  setDisplayRectFromObjectRect();
  if (mOverlayAtoms) OverLayAtoms(painter);
}

void TSImage::Draw(QPainter& painter, TRect& source, TRect& destination, bool fit) {
  TImage::Draw(painter, source, destination, fit);
  if (mOverlayAtoms) OverLayAtoms(painter);
}

void TSImage::OverLayAtoms(QPainter& painter) {
  for (const AtomOutline& outline : AtomOverlayOutlines()) {
    const TAtom& atom = mSpecimen->mAtoms[outline.atom];
    CRGBColor colour;
    colour.red = atom.color.red;
    colour.green = atom.color.green;
    colour.blue = atom.color.blue;
    frameOval(painter, &outline.rect, &colour, -1.0f);
  }
}

std::vector<TSImage::AtomOutline> TSImage::AtomOverlayOutlines() {
  std::vector<AtomOutline> outlines;
  if (mUnitCellsX == 0) {
    int nx = 1, ny = 1;
    if (unitCellCountSource()) unitCellCountSource()(nx, ny);
    mUnitCellsX = nx;
    mUnitCellsY = ny;
  }
  if (!mSpecimen) {
    if (!gCurrentSimulation || !gCurrentSimulation->fSpecimen) return outlines;
    mSpecimen = gCurrentSimulation->fSpecimen;
  }
  TSpecimen& specimen = *mSpecimen;
  if (!specimen.mAtoms || specimen.mNumAtoms <= 0 || mPhysicalWidth <= 0.0f || mPhysicalHeight <= 0.0f)
    return outlines;
  const int left = mRect.left(), top = mRect.top(), right = mRect.right(), bottom = mRect.bottom();
  const int w = right - left + 1, h = bottom - top + 1;
  const float sx = float(w) / mPhysicalWidth, sy = float(h) / mPhysicalHeight;
  // An oblique cell reaches into the image from one cell further on.
  const bool oblique = std::fabs(specimen.GetSpecimenGamma() - 90.0f) > 0.1f;
  const int lastI = mUnitCellsX + (oblique ? 1 : 0), lastJ = mUnitCellsY + (oblique ? 1 : 0);
  const TVector &a = specimen.mCellA, &b = specimen.mCellB, &c = specimen.mCellC;
  for (int i = 0; i <= lastI; ++i)
    for (int j = 0; j <= lastJ; ++j)
      for (int n = 0; n < specimen.mNumAtoms; ++n) {
        const TAtom& atom = specimen.mAtoms[n];
        if (!(atom.occupancy > 0.0)) continue;
        const float X = float((atom.x + i) * a.x + (atom.y + j) * b.x + atom.z * c.x);
        const float Y = float((atom.x + i) * a.y + (atom.y + j) * b.y + atom.z * c.y);
        if (X > mPhysicalWidth || Y > mPhysicalHeight) continue;
        int column = roundHalfAway(double(sx) * X);
        if (column < 0) column += w;  // a position just below 0 wraps to the right edge
        if (column < 0) continue;
        column += left;
        if (column > right) continue;
        const int row = bottom + 1 - roundHalfAway(double(sy) * Y);
        if (row < top || row > bottom) continue;
        const int d = int(float(atom.radius * 0.5) * sx);
        outlines.push_back({i, j, n, TRect(column - d, row - d, column + d, row + d)});
      }
  return outlines;
}

void TSImage::ChangeMagnification(float factor) {
  mAspectRatio = mPhysicalWidth > 0.0f ? mPhysicalHeight / mPhysicalWidth : 1.0f;
  setDisplayRectFromObjectRect();
  const double width = mDisplayRect.right - mDisplayRect.left;
  const double cx = (mDisplayRect.left + mDisplayRect.right) * 0.5, cy = (mDisplayRect.top + mDisplayRect.bottom) * 0.5;
  mMagnification *= factor;
  const double W = width * factor, H = double(mAspectRatio) * W;
  mRect.setCoords(roundHalfAway(cx - W / 2), roundHalfAway(cy - H / 2), roundHalfAway(cx + W / 2),
                  roundHalfAway(cy + H / 2));
  setDisplayRectFromObjectRect();
}

bool TSImage::mouseDoubleClickEvent(QMouseEvent* event, int mode) {
  if (mMouseDoubleClickCallback) return mMouseDoubleClickCallback(this, event, mode);
  if (mode != 0) return true;
  auto* copy = static_cast<TSImage*>(Copy());
  copy->SetName(mName);
  copy->Display(nullptr, nullptr);
  return false;
}

void TSImage::Display(TObjectWindow* window, TRect* rect) { TImage::Display(window, rect); }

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

bool TSImage::RepeatZoomAndSquare(int nx, int ny, float zoom) {
  // A reduction is applied before the repeat, an enlargement after it.
  bool done = true;
  if (zoom < 1.0f) {
    done = AdjustZoom(zoom) && AdjustNumberOfUnits(nx, ny);
  } else {
    done = AdjustNumberOfUnits(nx, ny) && AdjustZoom(zoom);
  }
  return done && AdjustAngle() && AdjustSampling();
}

template <class InfoUpdate>
void TSImage::takeLiveResult(InfoUpdate updateInfo) {
  TSimulation* s = mLiveSimulation;
  if (!s || !s->fImage || !s->fSpecimen) return;
  const QRect kept = mRect;
  const float zoom = mZoom;
  const int cellsX = mUnitCellsX, cellsY = mUnitCellsY;
  // What the image showed, put back when the new picture cannot be prepared.
  const std::unique_ptr<TArray> shown(mArray ? new TArray(*mArray) : nullptr);
  const float shownGamma = mGamma, shownWidth = mPhysicalWidth, shownHeight = mPhysicalHeight;
  const float shownCalibrationX = mCalibrationX, shownCalibrationY = mCalibrationY;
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
  if (RepeatZoomAndSquare(cellsX, cellsY, zoom)) {
    FlipCellRows(*this);
    updateInfo();
  } else {
    PutMessage(kOutputPreparationFailed);
    if (shown) ResetImage(shown.get(), shownGamma);
    mPhysicalWidth = shownWidth, mPhysicalHeight = shownHeight;
    mCalibrationX = shownCalibrationX, mCalibrationY = shownCalibrationY;
    mZoom = zoom;
    mUnitCellsX = cellsX, mUnitCellsY = cellsY;
  }
  mAspectRatio = mPhysicalWidth > 0.0f ? mPhysicalHeight / mPhysicalWidth : 1.0f;
  mRect = kept;
  setDisplayRectFromObjectRect();
  Update(true);
  mRect = kept;
  setDisplayRectFromObjectRect();
  // Repainted where it is shown, not through UpdateWindow: that activates
  // the image's window, which would take the keyboard from the live control
  // field the user is typing into.
  if (TObjectWindow* window = GetWindow(); window && !GetDrawingArea()) window->update();
  else UpdateWindow();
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
      image->mFocus = s.fMicroscope ? s.fMicroscope->focus : image->mFocus;
      image->mThickness = float(t);
      std::snprintf(text, sizeof text, "%s # %ld, F = %.0fA, T = %.0fA", kImageKindNames[type - kImageDisplay],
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
    // An image-plane wave keeps its kind word, so later updates still find it.
    if (type == kImageDisplay)
      std::snprintf(image->text, sizeof image->text, "Image # %ld F = %.0fA, T = %.0fA", long(image->mNumber),
                    double(image->mFocus), double(image->mThickness));
    else
      std::snprintf(image->text, sizeof image->text, "%s # %ld, F = %.0fA, T = %.0fA", kImageKindNames[type - kImageDisplay],
                    long(image->mNumber), double(image->mFocus), double(image->mThickness));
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
