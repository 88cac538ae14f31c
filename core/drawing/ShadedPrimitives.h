#pragma once
// Shaded primitives that give 2-D structure drawings a solid look: a bond as a
// band lit across its width (shadeCylinder) and an atom as a disc with a
// highlight placed by a light direction (shadeOval). Both fill with their own
// gradient brush and leave the painter's pen and brush as they were.
//
// A structure drawing repeats a few balls many thousand times (one size and
// colour per element), so on a raster device a ball that comes again is
// drawn from an image of it rendered once per thread, where that gives the
// same pixels as its fill (whole-pixel translations, source-over, no clip
// of the painter's own); other painters, vector devices and large balls get
// the fill itself. A ball wholly off a raster device is not drawn.

#include <QColor>
#include <QPainter>

#include <cstdint>
#include <utility>
#include <vector>

#include "core/drawing/Colors.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/Vectors.h"

// The point forms use half the thickness as the half-width of the band; the
// int forms use the thickness itself (the band is twice as wide).
void shadeCylinder(QPainter& p, const TPoint& a, const TPoint& b, float thickness, const QColor& color);
void shadeCylinder(QPainter& p, const TPoint& a, const TPoint& b, float thickness, TRGBColor* color);
void shadeCylinder(QPainter& p, const FPoint& a, const FPoint& b, float thickness, const QColor& color);
void shadeCylinder(QPainter& p, const FPoint& a, const FPoint& b, float thickness, TRGBColor* color);
void shadeCylinder(QPainter& p, int x1, int y1, int x2, int y2, float thickness, const QColor& color);
void shadeCylinder(QPainter& p, int x1, int y1, int x2, int y2, float thickness, TRGBColor* color);

// The colour stops of a shadeCylinder band: edges (at 0 and 1) and centre.
struct CylinderShades {
  QColor edge;
  QColor centre;
};
CylinderShades CylinderShadesOf(const QColor& color);

// The light may be null (highlight at the centre). The QColor& forms darken
// the caller's colour in place to a quarter of its components, as the outer
// stop of the gradient; the other forms work on a copy.
void shadeOval(QPainter& p, const TRect& r, QColor& color, FPoint3D* light);
void shadeOval(QPainter& p, const TRect* r, QColor& color, FPoint3D* light);
void shadeOval(QPainter& p, const QRect& r, QColor& color, FPoint3D* light);
void shadeOval(QPainter& p, const QRect* r, QColor& color, FPoint3D* light);
void shadeOval(QPainter& p, const TRect& r, TRGBColor* color, FPoint3D* light);
void shadeOval(QPainter& p, const TRect* r, TRGBColor* color, FPoint3D* light);
void shadeOval(QPainter& p, const QRect& r, TRGBColor* color, FPoint3D* light);
void shadeOval(QPainter& p, const QRect* r, TRGBColor* color, FPoint3D* light);
void shadeOval(QPainter& p, const TRect& r, CRGBColor* color, FPoint3D* light);
void shadeOval(QPainter& p, const TRect* r, CRGBColor* color, FPoint3D* light);
void shadeOval(QPainter& p, const QRect& r, CRGBColor* color, FPoint3D* light);
void shadeOval(QPainter& p, const QRect* r, CRGBColor* color, FPoint3D* light);

// While one lives, shadeOval fills every ball on this thread directly (the
// reference the images are held against).
class DirectBallShading {
public:
  DirectBallShading();
  ~DirectBallShading();
  DirectBallShading(const DirectBallShading&) = delete;
  DirectBallShading& operator=(const DirectBallShading&) = delete;
};

// Tells which balls of a back-to-front painting the balls nearer than them
// paint over wholly, so that leaving them out leaves the same picture. The
// balls are given front to back, each as the rectangle shadeOval fills with
// an opaque colour. Only the painters whose balls' pixels are known take
// part (a raster device at whole pixels without antialiasing, where balls
// come from their images); on the others no ball is hidden.
class HiddenBallFinder {
public:
  explicit HiddenBallFinder(QPainter& p);
  ~HiddenBallFinder();
  HiddenBallFinder(const HiddenBallFinder&) = delete;
  HiddenBallFinder& operator=(const HiddenBallFinder&) = delete;
  bool Finds() const { return mFinds; }
  // Whether every pixel the ball of rect paints is painted over by the
  // opaque balls given before it (pixels off the device count as painted
  // over); a ball that is not hidden paints over the ones given after it.
  bool Hidden(const QRect& rect);

private:
  struct Coverage;
  const Coverage* CoverageOf(int width, int height);
  bool mFinds = false;
  QPoint mOffset;
  int mWidth = 0, mHeight = 0;
  std::vector<uint8_t> mPaintedOver;
  std::vector<std::pair<uint64_t, Coverage*>> mCoverages;
};

// Where shadeOval puts the centre and the focal point of its gradient for a
// rectangle (left, top, width), focal factor k and light.
struct OvalHighlight {
  QPointF centre;
  QPointF focal;
  int radius;
};
OvalHighlight OvalHighlightOf(int left, int top, int width, float k, const FPoint3D* light);
