#pragma once
// Where an image lies in a view that shows it: the image window and the
// image widget both place image pixel (x, y) at
//
//   view = image × magnification + origin
//
// with a shear for an image whose axes are not orthogonal (gamma != 90):
// row y moves right by y cos(gamma) and down by y sin(gamma), and for gamma
// above 90 the sheared picture is shifted to keep it at x >= 0. Points are
// converted with the shear; rectangles edge by edge with the plain linear
// map. The integer forms truncate (QPoint, QRect) or round to the nearest
// (TPoint, TRect).
//
// TImageViewCoordinates gives a view the in-place conversions under their
// usual names from the mapping the view reports.

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include "core/numeric/Rectangles.h"

class TImage;

struct ImageViewMapping {
  double magnification = 1.0;
  // Where image pixel (0, 0) lies in the view.
  double originX = 0.0;
  double originY = 0.0;
  // The image whose gamma and height give the shear; none for no shear.
  const TImage* image = nullptr;
  // The image widget evaluates the shear on single-precision coordinates,
  // the cotangent of gamma taken first; the image window in double
  // precision. The two agree to single precision.
  bool singlePrecisionShear = false;

  bool Oblique() const;
  void ToImage(double viewX, double viewY, double& x, double& y) const;
  void ToView(double x, double y, double& viewX, double& viewY) const;
};

// The conversions of a view between its own pixels ("window") and image
// pixels, in place.
class TImageViewCoordinates {
public:
  virtual ~TImageViewCoordinates() = default;

  void WindowToImagePoint(TPoint& p) const;
  void ImageToWindowPoint(TPoint& p) const;
  void WindowToImagePoint(FPoint& p) const;
  void ImageToWindowPoint(FPoint& p) const;
  void WindowToImagePoint(QPoint& p) const;
  void ImageToWindowPoint(QPoint& p) const;
  void WindowToImagePoint(QPointF& p) const;
  void ImageToWindowPoint(QPointF& p) const;
  void WindowToImageRect(TRect& r) const;
  void ImageToWindowRect(TRect& r) const;
  void WindowToImageRect(FRect& r) const;
  void ImageToWindowRect(FRect& r) const;
  void WindowToImageRect(QRect& r) const;
  void ImageToWindowRect(QRect& r) const;
  void WindowToImageRect(QRectF& r) const;
  void ImageToWindowRect(QRectF& r) const;

protected:
  // The view's present magnification, origin and shown image.
  virtual ImageViewMapping ViewMapping() const = 0;
};
