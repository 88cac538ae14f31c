#include "simulation/ui/cbed/TCBEDDrawingPane.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "core/drawing/Colors.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/drawing/TCircle.h"
#include "core/drawing/TLine.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/CBEDRecord.h"
#include "crystal/TRecipLattice.h"
#include "image/TSelection.h"
#include "image/microscope/ElectronWavelength.h"
#include "simulation/cbed/BlochWaveCBED.h"
#include "simulation/ui/cbed/TCBEDParameterDialog.h"

namespace {

// The image area, placed again after snapping.
class CBEDImageArea : public TSelection {
public:
  using TSelection::TSelection;
  void Place(const QRectF& r) {
    FRect f;
    f.left = r.left(), f.top = r.top(), f.right = r.right(), f.bottom = r.bottom();
    coverRect(f);
    mSelected = true;
  }
};

QRectF AreaRect(const TSelection& area) {
  const FRect& f = area.selectionRect;
  return QRectF(QPointF(f.left, f.top), QPointF(f.right, f.bottom));
}

}  // namespace

TCBEDDrawingPane::TCBEDDrawingPane(QWidget* parent) : QWidget(parent) {}

TCBEDDrawingPane::~TCBEDDrawingPane() {
  delete mPattern;
  delete mDiskCircle;
  delete mImageArea;
  delete mXArrow;
}

QPoint TCBEDDrawingPane::centre() const {
  return QPoint((mPaneRect.left + mPaneRect.right) / 2, (mPaneRect.top + mPaneRect.bottom) / 2);
}

int TCBEDDrawingPane::diskRadiusPixels() const {
  return mPattern->mPixelSize > 0.0f ? inear(mPattern->mDiskRadius / mPattern->mPixelSize) : 0;
}

void TCBEDDrawingPane::setCrystalData(TCrystal* crystal, CBEDRecord* record) {
  mRecord = record;
  mCrystal = crystal;
  mPaneRect = TRect(0, 0, width() - 1, height() - 1);
  // The new pattern fills its table handing the interface its events: the
  // pane paints the old one until the new one is whole.
  auto* made = new TRecipLattice(crystal, record, mPaneRect);
  delete mPattern;
  mPattern = made;
  mPattern->mSpotColor = RGBblack;
  mPattern->SetDrawingArea(this);
  if (record->diskRadius != -1.0f && record->reciprocalPerPixel > 0.0f) {
    mPattern->mPixelSize = record->reciprocalPerPixel;
    mPattern->mCameraLength = 1.0f / record->reciprocalPerPixel;
    mPattern->mDiskRadius = record->diskRadius;
  } else {
    record->diskRadius = mPattern->mDiskRadius;
    record->reciprocalPerPixel = mPattern->mPixelSize;
  }
  const QPoint c = centre();
  const QRect bounds(QPoint(mPaneRect.left, mPaneRect.top), QPoint(mPaneRect.right, mPaneRect.bottom));
  delete mDiskCircle;
  mDiskCircle = new TCircle(c, diskRadiusPixels(), RGBred, bounds, this);

  // The area the pattern made of the record's corners, in whole pixels.
  const QRectF& r = mPattern->mCBEDImageRect;
  TRect area(inear(r.left()), inear(r.top()), inear(r.right()), inear(r.bottom()));
  delete mImageArea;
  auto* imageArea = new CBEDImageArea(area, static_cast<TObjectSurface*>(this), 90.0f);
  imageArea->selectedColor = imageArea->unselectedColor = RGBred;
  imageArea->Select(true);
  mImageArea = imageArea;

  delete mXArrow;
  QRect arrowBounds = bounds;
  mXArrow = new TLineVector(c.x(), c.y(), mPaneRect.right - 16, c.y(), static_cast<TObjectSurface*>(this),
                            &arrowBounds);
  mXArrow->mColor = RGBred;
  mXArrow->Select(true);

  mSnapToSpotCenters = true;
  mSnapToSpotDistances = record->snapToSpotDistances != 0;
  if (mSnapToSpotDistances) mDiskCircle->SetRadius(diskRadiusPixels());
  mPattern->mCBEDLineColor = RGBred;
  mPattern->mIncludeHOLZLines = true;
  update();
}

void TCBEDDrawingPane::rescale() {
  if (!mPattern || !mRecord || !(mRecord->gMaxDisplay > 0.0f)) return;
  const float s = 2.0f * mRecord->gMaxDisplay / float(mPaneRect.right - mPaneRect.left);
  mPattern->mPixelSize = s;
  mPattern->mCameraLength = 1.0f / s;
  mDiskCircle->SetRadius(diskRadiusPixels());
  update();
}

void TCBEDDrawingPane::snapDisk() {
  if (!mSnapToSpotDistances || !mPattern) return;
  mPattern->SnapDiskToReflection();
  mDiskCircle->SetRadius(diskRadiusPixels());
}

void TCBEDDrawingPane::Draw(QPainter& painter) {
  if (!mPattern) return;
  TRect frame = mPaneRect;
  InsetRect(frame, 1, 1);
  const QRect q(QPoint(frame.left, frame.top), QPoint(frame.right, frame.bottom));
  painter.setPen(Qt::black);
  painter.drawRect(q);
  mPattern->Draw(painter, frame);
  mDiskCircle->Draw(painter);
  if (!mImageArea->IsSelected()) mImageArea->Select(true);
  mImageArea->Draw(painter);
  mXArrow->Draw(painter);
  painter.setPen(Qt::black);
  painter.drawText(QPointF(mXArrow->mEnd2.x - 4, mXArrow->mEnd2.y + 20), "X");
  painter.setPen(Qt::black);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(q);
}

void TCBEDDrawingPane::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Draw(painter);
}

void TCBEDDrawingPane::setTiltDirection(TVector& tilt) {
  if (!mPattern) return;
  mRecord->tiltDirection = tilt;
  mPattern->mTiltDirection = tilt;
  mPattern->CalculateThetaPhiFromTiltDirection(mPattern->mTiltDirection, mPattern->mTiltTheta, mPattern->mTiltPhi);
  snapDisk();
  update();
}

void TCBEDDrawingPane::voltageEdited(const QString& text) {
  const double V = text.toDouble();
  if (!mPattern || !(V > 10.0)) return;
  mPattern->mVoltage = float(V);
  mPattern->mWavelength = float(ElectronWavelength(V));
  mPattern->SetZoneAxis(mRecord->zoneAxis);
  rescale();
  snapDisk();
  update();
  reportDisk();
}

void TCBEDDrawingPane::gMaxEdited(const QString& text) {
  const double g = text.toDouble();
  // A display g-max of 0 or below would give no scale, one beyond the
  // largest g-max of a run no pattern: the pane keeps its own, and OK
  // refuses the field.
  if (!mPattern || !(g > 0.0 && g <= kCBEDMostGMax)) return;
  mRecord->gMaxDisplay = float(g);
  rescale();
  snapDisk();
  update();
}

void TCBEDDrawingPane::snapToDiskRadiusChanged(bool on) {
  mSnapToSpotDistances = on;
  if (on) {
    snapDisk();
    update();
    reportDisk();
  }
}

void TCBEDDrawingPane::snapImageArea() {
  QRectF r = AreaRect(*mImageArea);
  mPattern->SnapRectToReflections(&r);
  static_cast<CBEDImageArea*>(mImageArea)->Place(r);
  mPattern->mCBEDImageRect = r;
}

void TCBEDDrawingPane::snapToImageCenterChanged(bool on) {
  mSnapToSpotCenters = on;
  if (on && mPattern) {
    snapImageArea();
    update();
  }
}

void TCBEDDrawingPane::mousePressEvent(QMouseEvent* event) {
  mDragged = nullptr;
  if (!mPattern) return;
  QPoint p = event->position().toPoint();
  if (mDiskCircle->InObject(p)) {
    mDragged = mDiskCircle;
    mDiskCircle->mousePressEvent(event, 0);
  } else if (mXArrow->InObject(p)) {
    mArrowHeadX = int32_t(std::lround(mXArrow->mEnd2.x));
    mArrowHeadY = int32_t(std::lround(mXArrow->mEnd2.y));
    mDragged = mXArrow;
    mXArrow->mousePressEvent(event, 0);
  } else if (mImageArea->IsInSelection(p, true)) {
    mDragged = mImageArea;
    const int32_t mode = mSnapToSpotCenters ? 2 : 0;
    mImageArea->constraintMode = mode;
    mImageArea->mousePressEvent(event, 0);
    mImageArea->constraintMode = mode;
  }
}

void TCBEDDrawingPane::mouseMoveEvent(QMouseEvent* event) {
  if (!mDragged) return;
  static_cast<TObject*>(mDragged == mDiskCircle  ? static_cast<TObject*>(mDiskCircle)
                        : mDragged == mXArrow     ? static_cast<TObject*>(mXArrow)
                                                  : static_cast<TObject*>(mImageArea))
      ->mouseMoveEvent(event, 0);
  update();
  if (mDragged == mDiskCircle) reportDisk();
}

void TCBEDDrawingPane::mouseReleaseEvent(QMouseEvent* event) {
  if (!mDragged) return;
  if (mDragged == mXArrow) {
    mXArrow->mouseReleaseEvent(event, 0);
    mPattern->SetXDirection(short(std::lround(mXArrow->mEnd2.x)), short(std::lround(mXArrow->mEnd2.y)));
    const QPoint c = centre();
    mXArrow->Set(c.x(), c.y(), mArrowHeadX, mArrowHeadY);
    if (mDialog) mDialog->xDirectionChanged();
  } else if (mDragged == mDiskCircle) {
    mDiskCircle->mouseReleaseEvent(event, 0);
    if (mSnapToSpotDistances)
      snapDisk();
    else
      mPattern->mDiskRadius = float(mDiskCircle->Radius()) * mPattern->mPixelSize;
  } else {
    mImageArea->mouseReleaseEvent(event, 0);
    if (mSnapToSpotCenters)
      snapImageArea();
    else
      mPattern->mCBEDImageRect = AreaRect(*mImageArea);
  }
  mDragged = nullptr;
  update();
  reportDisk();
}

double TCBEDDrawingPane::shownDiskRadius() const {
  if (!mPattern) return 0.0;
  if (mDragged == mDiskCircle && mDiskCircle) return mDiskCircle->Radius() * double(mPattern->mPixelSize);
  return double(mPattern->mDiskRadius);
}

void TCBEDDrawingPane::reportDisk() {
  if (mDialog && mPattern) mDialog->showConvergence(shownDiskRadius(), double(mPattern->mVoltage));
}

namespace {

void PaintLegendFrame(QFrame& frame, bool oval) {
  QPainter painter(&frame);
  QRect r = frame.rect();
  painter.fillRect(r, Qt::white);
  r.adjust(1, 1, -1, -1);
  painter.drawRect(r.adjusted(0, 0, -1, -1));
  r.adjust(4, 4, -4, -4);
  painter.setPen(Qt::red);
  if (oval)
    painter.drawEllipse(r);
  else
    painter.drawRect(r);
}

}  // namespace

void TCBEDCircle::paintEvent(QPaintEvent*) { PaintLegendFrame(*this, true); }

void TCBEDSquare::paintEvent(QPaintEvent*) { PaintLegendFrame(*this, false); }
