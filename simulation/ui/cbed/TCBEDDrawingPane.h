#pragma once
// The CBED set-up pane of the parameter dialog: the kinematical spot pattern
// of the crystal for the record's zone, voltage and tilt, with three red
// objects the user drags: the disk circle about the centre (the disk
// radius), the image rectangle (what the output image covers) and the
// x-direction arrow (the reflection shown along the horizontal; the
// pattern turns and the arrow returns to the horizontal). One scale turns
// pane pixels into 1/A: the pane's width spans twice the display g-max.
//
// The pane keeps the pattern's values up to date; the dialog copies them
// into the record on OK. The pane itself writes only the record's display
// g-max and tilt (and, for a record without a disk radius, the pattern's
// disk radius and scale).

#include <QFrame>
#include <QWidget>

#include "core/drawing/TObjectSurface.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/Vectors.h"

class TCBEDParameterDialog;
class TCircle;
class TCrystal;
class TLineVector;
class TRecipLattice;
class TSelection;
struct CBEDRecord;

class TCBEDDrawingPane : public QWidget, public TObjectSurface {
  Q_OBJECT
public:
  explicit TCBEDDrawingPane(QWidget* parent = nullptr);
  ~TCBEDDrawingPane() override;

  // Builds the pattern and the three objects for the crystal and the record.
  void setCrystalData(TCrystal* crystal, CBEDRecord* record);
  void Draw(QPainter& painter);
  // A new tilt (h, k, l): into the record and the pattern, then the disk snaps.
  void setTiltDirection(TVector& tilt);
  void setDialog(TCBEDParameterDialog* dialog) { mDialog = dialog; }
  // The disk radius (1/A) as drawn, also while it is being dragged.
  double shownDiskRadius() const;
  // Tells the dialog the disk radius and voltage (its convergence angle).
  void reportDisk();
  // The scale from the record's display g-max (ignored unless positive) and
  // the disk circle's radius from the pattern's disk radius.
  void rescale();
  // The pattern's disk radius snapped to the nearest reflection distance
  // (while snapping to spot distances is on), the circle following.
  void snapDisk();

  TRecipLattice* pattern() const { return mPattern; }
  TCircle* diskCircle() const { return mDiskCircle; }
  TSelection* imageArea() const { return mImageArea; }
  TLineVector* xArrow() const { return mXArrow; }
  const TRect& paneRect() const { return mPaneRect; }
  bool snapsToSpotCenters() const { return mSnapToSpotCenters; }
  bool snapsToSpotDistances() const { return mSnapToSpotDistances; }
  bool dragging() const { return mDragged != nullptr; }

  // TObjectSurface: pane pixels are object units.
  QWidget* SurfaceWidget() override { return this; }
  float GetMagnification() const override { return 1.0f; }
  QPointF GetOrigin() const override { return {0.0, 0.0}; }

public Q_SLOTS:
  void snapToImageCenterChanged(bool on);
  void snapToDiskRadiusChanged(bool on);
  void gMaxEdited(const QString& text);
  void voltageEdited(const QString& text);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  int diskRadiusPixels() const;
  void snapImageArea();
  QPoint centre() const;

  CBEDRecord* mRecord = nullptr;
  TRect mPaneRect;
  TRecipLattice* mPattern = nullptr;
  TCrystal* mCrystal = nullptr;
  TSelection* mImageArea = nullptr;
  TCircle* mDiskCircle = nullptr;
  TLineVector* mXArrow = nullptr;
  void* mDragged = nullptr;
  bool mSnapToSpotCenters = true;
  bool mSnapToSpotDistances = false;
  TCBEDParameterDialog* mDialog = nullptr;
  int32_t mArrowHeadX = 0, mArrowHeadY = 0;
};

// The dialog's legends: a red circle ("Disk/Spot Size") and a red square
// ("Area to include in Image") in 32 x 32 frames.
class TCBEDCircle : public QFrame {
  Q_OBJECT
public:
  using QFrame::QFrame;

protected:
  void paintEvent(QPaintEvent* event) override;
};

class TCBEDSquare : public QFrame {
  Q_OBJECT
public:
  using QFrame::QFrame;

protected:
  void paintEvent(QPaintEvent* event) override;
};
