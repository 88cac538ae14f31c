#pragma once
// The graph cursor: a vertical red line at a chosen x with a small square on
// the active graph's curve, the x value at the foot of the plot and the y
// value near its top. The pointer tool of a graph window or graph widget
// (the host) places it and drags it; its position is mirrored on the line
// trace whose profile the host shows. The host owns it.

#include <QRect>
#include <QString>

class QMouseEvent;
class QPainter;
class QPoint;
class TGraphHost;

class TGraphMarker {
public:
  // At the host position p, on the plot rectangle, over the n y values of
  // the active graph (not owned) and the given limits; the shown y is
  // divided by yScale. Units are cut to 7 characters.
  TGraphMarker(TGraphHost* host, const QPoint& p, const QRect& plot, const float* yValues, int n, float xMin,
               float xMax, float yMin, float yMax, float yScale, const char* xUnit, const char* yUnit);
  // Drops the trace's mark and repaints the host (unless detached).
  ~TGraphMarker();
  TGraphMarker(const TGraphMarker&) = delete;
  TGraphMarker& operator=(const TGraphMarker&) = delete;

  // After the host's data changed: limits from its data extents, the value
  // under the marker read again.
  void Update();
  void Draw(QPainter& painter);
  // Drags the marker while the pointer stays within its grab band.
  void mouseMoveEvent(QMouseEvent* event);
  // Moves the marker to the host position p (x kept inside the plot).
  void Shift(const QPoint& p);
  // The host goes: the destructor then touches nothing.
  void Detach() { mHost = nullptr; }

  // The two texts as drawn.
  QString XText() const;
  QString YText() const;
  bool InGrabBand(const QPoint& p) const;

  QRect mRect;      // grab band: x ± 2 around the marker, y over the plot
  QRect mPlotRect;
  double mGraphX = 0.0, mGraphY = 0.0;
  double mScreenX = 0.0, mScreenY = 0.0;
  double mXMin, mXMax, mYMin, mYMax;
  double mXPerPixel = 0.0, mPixelsPerY = 0.0;
  bool mIndexAxis = false;
  float mYScale = 1.0f;
  char mXUnit[8] = "";
  char mYUnit[8] = "";
  const float* mYValues = nullptr;
  int mNumPoints = 0;

private:
  void computeScales();
  TGraphHost* mHost;
};
