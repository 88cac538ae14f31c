#include "image/ui/dialogs/TImageWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QResizeEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "core/drawing/Colors.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/PiConstants.h"
#include "image/ImagePalette.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TLineTrace.h"
#include "image/TMask.h"
#include "image/TSelection.h"

namespace {
const unsigned long long kDrawMessage = FourCharCode("draw");
} // namespace

TImageWidget::TImageWidget(QWidget* parent) : TDrawingArea(parent), TListener(nullptr) {
  // Masks drawn on a view take their centre and info from the image it shows.
  static const bool masksFindTheirImage = [] {
    SetMaskSurfaceImageQuery([](TObjectSurface* area) -> TImage* {
      auto* view = dynamic_cast<TImageWidget*>(area);
      return view ? view->GetShownImage() : nullptr;
    });
    return true;
  }();
  (void)masksFindTheirImage;
  mAreaType = FourCharCode("imgW");
  mKeysEnabled = true;
  setFocusPolicy(Qt::ClickFocus);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(96, 96, 96));
  setPalette(p);
}

TImageWidget::~TImageWidget() {
  NotifyCommandersOfRemoval();
  // No other view keeps following this one.
  if (IsAnyoneListeningToMessage(kDrawMessage))
    if (TListener* follower = GetListenerToMessage(kDrawMessage)) follower->RemoveMessageCode(kDrawMessage);
  ReleaseShown();
}

// ---- what is shown -----------------------------------------------------------------

void TImageWidget::ReleaseShown() {
  if (mVolume) {
    // The section image is the widget's own copy of the volume's section.
    delete mImage;
    if (mOwnsImages) delete mVolume;
  } else if (mSeries) {
    // A member of the series shown by SetImage belongs to the series.
    if (mOwnsImages) {
      for (int i = 0; i < mSeriesCount; ++i) delete mSeries[i];
      delete[] mSeries;
    }
  } else if (mImage) {
    if (mOwnsImages) delete mImage;
  }
  mImage = nullptr;
  mVolume = nullptr;
  mSeries = nullptr;
  mSeriesCount = 0;
  mShownImage = nullptr;
  mOwnsImages = false;
}

void TImageWidget::ReattachObjects(TImage* oldShown) {
  if (!mDisplayList) return;
  for (int i = 0; i < mDisplayList->count; ++i) {
    TObject* o = mDisplayList->GetListObject(i);
    if (!o) continue;
    if (o->GetType() == FourCharCode("trac")) {
      if (auto* trace = dynamic_cast<TLineTrace*>(o); trace && trace->GetImage() != mImage) {
        trace->SetImage(mImage);
        trace->SetTraceData();
      }
    } else if (o->mParentObject == oldShown) {
      o->mParentObject = mImage;
    }
  }
}

void TImageWidget::SetImage(TImage* image, bool owns) {
  if (!image) {
    ReleaseShown();
    return;
  }
  TImage* oldShown = mShownImage;
  if (!mSeries) {
    if (mImage != image) {
      if (mVolume) {
        delete mImage; // the section copy
        if (mOwnsImages) delete mVolume;
        mVolume = nullptr;
      } else if (mOwnsImages) {
        delete mImage;
      }
    }
    mImage = mShownImage = image;
    mImageWidth = image->Width();
    mImageHeight = image->Height();
    Fit(true);
  } else {
    mImage = mShownImage = image;
    if (mImageRect.right() + 1 == mImageRect.left()) Fit(true);
    mImageWidth = image->Width();
    mImageHeight = image->Height();
  }
  if (oldShown == image) oldShown = nullptr;
  ReattachObjects(oldShown);
  mShownImage->SetDrawingArea(this);
  mOwnsImages = owns;
}

void TImageWidget::SetImage(TImage3D* volume, bool owns) {
  if (!volume) {
    ReleaseShown();
    return;
  }
  TImage* oldShown = mShownImage;
  const bool wasShowing = mShownImage != nullptr;
  if (volume != mVolume) ReleaseShown();
  else delete mImage;
  mVolume = volume;
  mImage = mShownImage = volume->GetImage(std::clamp(volume->currentPosition, 0, std::max(0, volume->depth - 1)));
  if (!mImage) return;
  mImageWidth = mImage->Width();
  mImageHeight = mImage->Height();
  if (!wasShowing) Fit(true);
  ReattachObjects(oldShown);
  mShownImage->SetDrawingArea(this);
  mOwnsImages = owns;
}

void TImageWidget::SetImageSeries(TImage** images, int count, bool owns) {
  // What was shown before goes first (the series replaces it).
  if (images != mSeries) ReleaseShown();
  TImage* oldShown = mShownImage;
  mOwnsImages = owns;
  mImage = nullptr;
  mSeries = images;
  mSeriesCount = count;
  mShownImage = images && count > 0 ? images[0] : nullptr;
  if (mImageRect.right() + 1 == mImageRect.left() && mShownImage) {
    Fit(true);
    mShownImage->SetDrawingArea(this);
  }
  ReattachObjects(oldShown);
  update();
}

void TImageWidget::UpdateImage(bool survey) {
  if (!mShownImage) return;
  if (mVolume) {
    delete mImage;
    mImage = mShownImage = mVolume->GetImage(std::clamp(mVolume->currentPosition, 0, std::max(0, mVolume->depth - 1)));
    if (!mImage) return;
    mImage->SetDrawingArea(this);
    mImage->Update(survey);
  } else {
    mShownImage->Update(survey);
    mShownImage->mModified = true;
  }
  update();
  BroadCastMessage(FourCharCode("chIM"));
}

// ---- geometry ------------------------------------------------------------------------

void TImageWidget::DisplaySize(double& iw, double& ih) const {
  const TRect r = mShownImage ? mShownImage->imageRect() : TRect();
  iw = r.right - r.left;
  ih = r.bottom - r.top;
}

bool TImageWidget::Oblique() const { return mShownImage && mShownImage->mGamma != 90.0f; }

void TImageWidget::Fit(bool keepSecond) {
  if (!mShownImage) return;
  const double cx = width() * 0.5, cy = height() * 0.5;
  double iw, ih;
  DisplaySize(iw, ih);
  // An image without width or height cannot be fitted: the view stays.
  if (iw <= 0 || ih <= 0) return;
  mCentreX = cx;
  mCentreY = cy;
  const float m = std::min(float(width()) / float(iw), float(height()) / float(ih));
  mMagnification = m;
  if (keepSecond) mSecondMagnification = m;
  const float hx = m * float(iw) * 0.5f, hy = float(ih) * m * 0.5f;
  SetRect(&mImageRect, int(cx - hx), int(cy - hy), int(cx + hx), int(cy + hy));
  mOriginX = mImageRect.left();
  mOriginY = mImageRect.top();
}

void TImageWidget::ResetPanAndZoom() {
  if (!mShownImage) return;
  Fit(false);
  update();
}

void TImageWidget::resizeEvent(QResizeEvent* event) {
  TDrawingArea::resizeEvent(event);
  Fit(true);
}

void TImageWidget::PlaceImageRect() {
  double iw, ih;
  DisplaySize(iw, ih);
  const int left = inear(mOriginX), top = inear(mOriginY);
  SetRect(&mImageRect, left, top, inear(iw * mMagnification) + left, inear(ih * mMagnification) + top);
}

void TImageWidget::setImageGeometry(drawingBoundSpecification* spec) {
  if (!spec || !std::isfinite(spec->magnification) || !MagnificationInRange(spec->magnification)) return;
  mMagnification = spec->magnification;
  mOriginX = spec->left;
  mOriginY = spec->top;
  PlaceImageRect();
}

void TImageWidget::BroadcastGeometry() {
  if (!IsAnyoneListeningToMessage(kDrawMessage)) return;
  mGeometry.left = float(mOriginX);
  mGeometry.top = float(mOriginY);
  mGeometry.magnification = float(mMagnification);
  TMessage message(this, kDrawMessage, &mGeometry);
  BroadCastMessage(message);
}

bool TImageWidget::ListenToMessage(TMessage& message) {
  // A line trace's marker or a mask changed (a mask's property panel too).
  if (message.id == FourCharCode("cMrk") || message.id == FourCharCode("cMsk")) {
    update();
    return true;
  }
  if (message.id == kDrawMessage) {
    if (message.data) {
      setImageGeometry(static_cast<drawingBoundSpecification*>(message.data));
      update();
    } else {
      RemoveMessageCode(kDrawMessage);
    }
    return true;
  }
  return false;
}

void TImageWidget::LinkViews(TImageWidget* a, TImageWidget* b) {
  if (!a || !b || a == b) return;
  a->AddListener(b, kDrawMessage);
  b->AddListener(a, kDrawMessage);
}

// ---- conversions -------------------------------------------------------------------------

ImageViewMapping TImageWidget::ViewMapping() const {
  return ImageViewMapping{mMagnification, mOriginX, mOriginY, mShownImage, true};
}

void TImageWidget::OriginKeeping(double px, double py, double x, double y) {
  double wx, wy;
  mOriginX = mOriginY = 0.0;
  ViewMapping().ToView(x, y, wx, wy);
  mOriginX = px - wx;
  mOriginY = py - wy;
}

// ---- painting ---------------------------------------------------------------------------

void TImageWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect widgetRect(0, 0, width(), height());
  mFrameRect = TRect(0, 0, width() - 1, height() - 1);
  if (!mShownImage) {
    frameRect(painter, widgetRect, 2.0f);
    return;
  }
  double iw, ih;
  DisplaySize(iw, ih);
  const int left = inear(mOriginX), top = inear(mOriginY);
  SetRect(&mImageRect, left, top, left + inear(iw * mMagnification), top + inear(ih * mMagnification));
  // Physical aspect: the height follows the edge lengths, centred where the
  // square-pixel rectangle was; the origin stays.
  TImage* im = mShownImage;
  if (mKeepPhysicalAspect && im->mCorrectAspect && im->mPhysicalWidth > 0 && im->mPhysicalHeight > 0) {
    float gamma = im->mGamma > 90.0f ? 180.0f - im->mGamma : im->mGamma;
    const float g = gamma * float(kPi) / 180.0f;
    const float a = im->mPhysicalWidth, b = im->mPhysicalHeight;
    const float r = (b * std::sin(g)) / (b * std::cos(g) + a);
    const int l = mImageRect.left(), t = mImageRect.top(), rt = mImageRect.right(), bt = mImageRect.bottom();
    const float q = float(bt - t + 1) / float(rt - l + 1);
    if (std::fabs(r - q) > 0.0001f) {
      const int n = inear(r * float(rt - l + 1));
      const int l2 = (l + rt) / 2 - (rt - l) / 2;
      const int t2 = (t + bt) / 2 - (n - 1) / 2;
      mImageRect.setCoords(l2, t2, l2 + (rt - l), t2 + n - 1);
    }
  }
  im->SetObjectRect(&mImageRect);
  TRect source = im->imageRect();
  TRect destination(mImageRect);
  im->Draw(painter, source, destination, false);
  if (mFrameImage) frameRect(painter, mImageRect, &RGBblack, -1.0f);
  frameRect(painter, widgetRect, 2.0f);
  painter.setClipRect(*im->GetObjectRect(), Qt::ReplaceClip);
  DrawObjects(painter);
  if (mSelection) {
    mSelection->mRealRect = FRect(mImageRect);
    mSelection->Draw(painter);
    DrawOpenPolygonBand(painter);
  }
  painter.setClipRect(widgetRect, Qt::ReplaceClip);
}

// ---- wheel, pinch, hand and zoom tools ---------------------------------------------------------

void TImageWidget::wheelEvent(QWheelEvent* event) {
  if (!mZoomEnabled) {
    event->accept();
    return;
  }
  event->ignore();
  if (!mShownImage) return;
  const double f = std::pow(1.2, event->angleDelta().y() / 240.0);
  if (std::fabs(1.0 - f) < 0.01) return;
  const QPointF p = event->position();
  double x, y;
  ViewMapping().ToImage(p.x(), p.y(), x, y);
  double iw, ih;
  DisplaySize(iw, ih);
  if (!(x > 0 && x < float(iw) && y > 0 && y < float(ih))) return;
  const double m = mMagnification * f;
  if (!MagnificationInRange(m)) return;
  mMagnification = m;
  if (Oblique()) {
    OriginKeeping(p.x(), p.y(), x, y);
  } else {
    mOriginX = p.x() - m * x;
    mOriginY = p.y() - m * y;
  }
  PlaceImageRect();
  update();
  BroadcastGeometry();
  event->accept();
}

void TImageWidget::pinchTriggered(QPinchGesture* gesture) {
  const qreal scale = gesture->scaleFactor();
  if (!(gesture->changeFlags() & QPinchGesture::ScaleFactorChanged) || !mZoomEnabled || scale == 1.0 || !mShownImage)
    return;
  const double m = mMagnification * scale;
  if (!MagnificationInRange(m)) return;
  const int ax = width() / 2, ay = height() / 2;
  TPoint anchor(ax, ay);
  WindowToImagePoint(anchor);
  mMagnification = m;
  OriginKeeping(ax, ay, anchor.h, anchor.v);
  PlaceImageRect();
  BroadcastGeometry();
  update();
}

void TImageWidget::DoHandTool(QPoint& p) {
  if (!mShownImage) return;
  const int dx = p.x() - mLastPoint.x(), dy = p.y() - mLastPoint.y();
  mOriginX += dx;
  mOriginY += dy;
  mCentreX += dx;
  mCentreY += dy;
  mImageRect.translate(dx, dy);
  update();
  BroadcastGeometry();
}

void TImageWidget::DoMagnifyingGlass(QPoint& p) {
  if (!mZoomEnabled || !mShownImage) return;
  double iw, ih;
  DisplaySize(iw, ih);
  if (mDisplayList) {
    if (auto* band = dynamic_cast<TSelection*>(mDisplayList->GetObjectOfType(FourCharCode("tsel"), 0))) {
      FRect screen;
      band->GetScreenRect(screen);
      if (mCurrentObject == band) mCurrentObject = nullptr;
      mDisplayList->RemoveObject(band);
      const double bw = screen.right - screen.left, bh = screen.bottom - screen.top;
      if (bw > 16 && bh > 16) {
        FRect image = screen;
        WindowToImageRect(image);
        const float m = std::min(float(width()) / float(image.right - image.left),
                                 float(height()) / float(image.bottom - image.top));
        if (MagnificationInRange(m)) {
          const int kx = inear((screen.left + screen.right) / 2), ky = inear((screen.top + screen.bottom) / 2);
          TPoint k(kx, ky);
          WindowToImagePoint(k);
          mMagnification = m;
          OriginKeeping(kx, ky, k.h, k.v);
          PlaceImageRect();
          SetCurrentTool(kPointerTool);
          update();
          BroadcastGeometry();
        }
        return;
      }
    }
  }
  float f = mShiftDown ? 2.0f : 1.1f;
  if (mOptionDown) f = mShiftDown ? 0.5f : 1.0f / 1.1f;
  const QPoint anchor = mControlDown ? QPoint(width() / 2, height() / 2) : p;
  TPoint imagePoint(anchor.x(), anchor.y());
  WindowToImagePoint(imagePoint);
  const double m = double(f) * mMagnification;
  if (!MagnificationInRange(m)) return;
  mMagnification = m;
  OriginKeeping(anchor.x(), anchor.y(), imagePoint.h, imagePoint.v);
  PlaceImageRect();
  update();
  BroadcastGeometry();
}

void TImageWidget::centerSelectionRect() {
  if (!mSelection || !mShownImage) return;
  TRect grown(mSelection->selectionRect);
  InsetRect(grown, -100, -100);
  TRect onScreen = grown;
  ImageToWindowRect(onScreen);
  const int kx = (onScreen.left + onScreen.right) / 2, ky = (onScreen.top + onScreen.bottom) / 2;
  FPoint q{double(kx), double(ky)};
  WindowToImagePoint(q);
  const float m = std::min(float(width()) / float(grown.Width()), float(height()) / float(grown.Height()));
  if (!MagnificationInRange(m)) return;
  mMagnification = m;
  OriginKeeping(kx, ky, q.x, q.y);
  PlaceImageRect();
  update();
}

void TImageWidget::SetSelectionRect(TRect& r) {
  if (!mImage) return;
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, mImage->Width());
  r.bottom = std::min(r.bottom, mImage->Height());
  if (mSelection) {
    mSelection->selectionRect = r;
    mSelection->GetScreenRect(mSelection->displayRect);
    mSelection->SetActiveHandles();
  } else {
    mSelection = new TSelection(r, static_cast<TObjectSurface*>(this), 90.0f);
  }
}

// ---- slots -------------------------------------------------------------------------------------

void TImageWidget::doShowImageInfo() {
  if (mShownImage) mShownImage->Edit();
}

void TImageWidget::doSetGrayScalePalette() {
  if (mShownImage) SetGrayScalePalette(mShownImage);
  update();
}

void TImageWidget::doSetBlackBodyPalette() {
  if (mShownImage) SetBlackBodyPalette(mShownImage);
  update();
}

void TImageWidget::doSetRainbowPalette() {
  if (mShownImage) SetRainbowPalette(mShownImage);
  update();
}
