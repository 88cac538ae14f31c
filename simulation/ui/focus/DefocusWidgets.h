#pragma once
// The two views of the defocus window: the graph of the radial profile of
// the power spectrum (bars), the squared transfer function of the current
// microscope values (curve), frequency ticks and the numbered ring markers,
// which the user drags to set the focus; and the 512 x 512 power-spectrum
// picture with the ring circles over its lower half. The window owns the
// arrays and the ring list; the views only point at them.

#include "image/ui/dialogs/TDrawingArea.h"
#include "image/ui/dialogs/TImageWidget.h"

class CFocusRing;
class CFocusRingList;

class TDefocusWindowGraphWidget : public TDrawingArea {
  Q_OBJECT

public:
  explicit TDefocusWindowGraphWidget(QWidget* parent = nullptr);

  // Curve and scaled profile (pixels above the bottom), count points spaced
  // by sampling (1/Å); not owned.
  void SetData(const float* curve, const float* profile, int count, float sampling);
  void SetRingList(CFocusRingList* list) { mRings = list; }
  void SetMicroscope(float voltage, float focus, float cs) {
    mVoltage = voltage;
    mFocus = focus;
    mCs = cs;
  }
  void SetFocus(float focus) { mFocus = focus; }
  float Focus() const { return mFocus; }
  void SetTracking(bool on) { mTracking = on; }
  bool Tracking() const { return mTracking; }
  CFocusRing* DraggedRing() const { return mDragged; }
  void DrawRingMarkers(QPainter& painter);

Q_SIGNALS:
  void ringFocusChanged(float focus);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  QRect mDrawingRect;
  float mVoltage = 300.0f;
  float mFocus = 0.0f;
  float mCs = 0.6f;
  const float* mCurve = nullptr;
  const float* mProfile = nullptr;
  int mCount = 0;
  float mSampling = 1.0f;
  bool mTracking = true;
  CFocusRing* mDragged = nullptr;
  CFocusRingList* mRings = nullptr;
};

class TDefocusWindowImageWidget : public TImageWidget {
  Q_OBJECT

public:
  explicit TDefocusWindowImageWidget(QWidget* parent = nullptr);
  void SetRingList(CFocusRingList* list) { mRings = list; }
  void DrawRingMarkers(QPainter& painter);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  CFocusRingList* mRings = nullptr;
};
