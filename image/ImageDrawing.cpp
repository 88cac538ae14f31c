// Screen coordinates and drawing of an image: the display rectangle, the
// conversions between the widget's pixels and the image's (possibly
// oblique) pixel axes, drawing the display picture into a painter with
// aspect correction and fitting, and off-screen rendering.

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <cmath>

#include "core/drawing/Colors.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/numeric/NumericHelpers.h"
#include "image/ImagePalette.h"
#include "image/TImage.h"
#include "image/TLineTrace.h"

namespace {

// The angle between the axes folded into 0..90 degrees.
float foldedGamma(float gamma) { return gamma > 90.0f ? 180.0f - gamma : gamma; }

TRect centred(const TRect& dst, int p, int q) {
  const int left = (dst.left + dst.right) / 2 - p / 2;
  const int top = (dst.top + dst.bottom) / 2 - q / 2;
  return TRect(left, top, left + p, top + q);
}

TRect fitted(const TRect& dst, double a, double b) {
  const double k = std::min((dst.right - dst.left) / a, (dst.bottom - dst.top) / b);
  return centred(dst, inear(k * a), inear(k * b));
}

} // namespace

// ---- display rectangle and conversions ---------------------------------------------------------

void TImage::GetImageDisplayRect(TRect* rect) { *rect = imageRect(); }

TRect TImage::imageRect() {
  if (mGamma == 90.0f) return TRect(0, 0, mWidth, mHeight);
  const float g = foldedGamma(mGamma) * float(Pi) / 180.0f;
  return TRect(0, 0, inear(std::cos(g) * float(mHeight) + float(mWidth)), inear(std::sin(g) * float(mHeight)));
}

void TImage::refreshScale() {
  const int W = imageRect().right;
  mMagnification = W > 0 ? float(mRect.right() - mRect.left() + 1) / float(W) : 1.0f;
}

void TImage::screenToImage(double X, double Y, double& x, double& y) const {
  uvToImage((X - mRect.left()) / mMagnification, (Y - mRect.top()) / mMagnification, x, y);
}

void TImage::uvToImage(double u, double v, double& x, double& y) const {
  if (mGamma == 90.0f) {
    x = u;
    y = v;
    return;
  }
  const double g = mGamma * Pi / 180.0, cg = std::cos(g), sg = std::sin(g);
  const double o = mGamma > 90.0f ? -mHeight * cg : 0.0;
  x = -(cg / sg) * v + u - o;
  y = v / sg;
}

void TImage::imageToScreen(double x, double y, double& X, double& Y) const {
  const double s = mMagnification;
  if (mGamma == 90.0f) {
    X = x * s + mRect.left();
    Y = y * s + mRect.top();
    return;
  }
  const double g = mGamma * Pi / 180.0, cg = std::cos(g), sg = std::sin(g);
  const double o = mGamma > 90.0f ? -mHeight * cg : 0.0;
  const double t = sg * y;
  X = mRect.left() + s * (x + (cg / sg) * t + o);
  Y = s * t + mRect.top();
}

void TImage::ScreenToObject(QPoint& p) {
  refreshScale();
  double x, y;
  screenToImage(p.x(), p.y(), x, y);
  p = QPoint(inear(x), inear(y));
}

void TImage::ObjectToScreen(QPoint& p) {
  refreshScale();
  double X, Y;
  imageToScreen(p.x(), p.y(), X, Y);
  p = QPoint(inear(X), inear(Y));
}

void TImage::ScreenToObject(QPointF& p) {
  refreshScale();
  double x, y;
  screenToImage(p.x(), p.y(), x, y);
  p = QPointF(x, y);
}

void TImage::ObjectToScreen(QPointF& p) {
  refreshScale();
  double X, Y;
  imageToScreen(p.x(), p.y(), X, Y);
  p = QPointF(X, Y);
}

void TImage::ScreenToObject(FPoint& p) {
  refreshScale();
  screenToImage(p.x, p.y, p.x, p.y);
}

void TImage::ObjectToScreen(FPoint& p) {
  refreshScale();
  imageToScreen(p.x, p.y, p.x, p.y);
}

void TImage::ScreenToObject(TPoint& p) {
  refreshScale();
  double x, y;
  screenToImage(p.h, p.v, x, y);
  p = TPoint(inear(x), inear(y));
}

void TImage::ObjectToScreen(TPoint& p) {
  refreshScale();
  double X, Y;
  imageToScreen(p.h, p.v, X, Y);
  p = TPoint(inear(X), inear(Y));
}

void TImage::ScreenToObject(TRect& r) {
  refreshScale();
  const bool oblique = mGamma != 90.0f;
  // u and v are rounded first and, for oblique axes, the converted corner again.
  auto corner = [&](int X, int Y, int& x, int& y) {
    double cx, cy;
    uvToImage(inear((X - mRect.left()) / double(mMagnification)), inear((Y - mRect.top()) / double(mMagnification)),
              cx, cy);
    x = oblique ? inear(cx) : int(cx);
    y = oblique ? inear(cy) : int(cy);
  };
  TRect out;
  corner(r.left, r.top, out.left, out.top);
  corner(r.right, r.bottom, out.right, out.bottom);
  r = out;
}

void TImage::ObjectToScreen(TRect& r) {
  refreshScale();
  double l, t, rr, b;
  imageToScreen(r.left, r.top, l, t);
  imageToScreen(r.right, r.bottom, rr, b);
  r = TRect(inear(l), inear(t), inear(rr), inear(b));
}

void TImage::ScreenToObject(QRect& r) {
  TRect t(r.left(), r.top(), r.right(), r.bottom());
  ScreenToObject(t);
  r.setCoords(t.left, t.top, t.right, t.bottom);
}

void TImage::ObjectToScreen(QRect& r) {
  TRect t(r.left(), r.top(), r.right(), r.bottom());
  ObjectToScreen(t);
  r.setCoords(t.left, t.top, t.right, t.bottom);
}

namespace {

// Converts the corners (x, y) and (x + width, y + height) and stores them back
// as position and size.
template <class Convert>
void convertCorners(QRectF& r, Convert convert) {
  double x0, y0, x1, y1;
  convert(r.x(), r.y(), x0, y0);
  convert(r.x() + r.width(), r.y() + r.height(), x1, y1);
  r = QRectF(x0, y0, x1 - x0, y1 - y0);
}

} // namespace

void TImage::ScreenToObject(QRectF& r) {
  refreshScale();
  convertCorners(r, [this](double X, double Y, double& x, double& y) { screenToImage(X, Y, x, y); });
}

void TImage::ObjectToScreen(QRectF& r) {
  refreshScale();
  convertCorners(r, [this](double x, double y, double& X, double& Y) { imageToScreen(x, y, X, Y); });
}

void TImage::ScreenToObject(FRect& r) {
  refreshScale();
  const bool oblique = mGamma != 90.0f;
  const double s = mMagnification;
  auto corner = [&](double X, double Y, double& x, double& y) {
    double u = (X - mRect.left()) / s, v = (Y - mRect.top()) / s;
    if (oblique) {
      u = inear(u);
      v = inear(v);
    }
    uvToImage(u, v, x, y);
  };
  double l, t, rr, b;
  corner(r.left, r.top, l, t);
  corner(r.right, r.bottom, rr, b);
  r.left = l;
  r.top = t;
  r.right = rr;
  r.bottom = b;
}

void TImage::ObjectToScreen(FRect& r) {
  refreshScale();
  const bool oblique = mGamma != 90.0f;
  double l, t, rr, b;
  imageToScreen(r.left, r.top, l, t);
  imageToScreen(r.right, r.bottom, rr, b);
  if (oblique) {
    l = inear(l);
    t = inear(t);
    rr = inear(rr);
    b = inear(b);
  }
  r.left = l;
  r.top = t;
  r.right = rr;
  r.bottom = b;
}

// ---- drawing ---------------------------------------------------------------------------------

void TImage::drawPicture(QPainter& painter, const TRect& source, const TRect& target) {
  painter.drawImage(QRect(target.left, target.top, target.right - target.left, target.bottom - target.top), *mQImage,
                    QRect(source.left, source.top, source.right - source.left, source.bottom - source.top));
  mRect.setCoords(target.left, target.top, target.right - 1, target.bottom - 1);
}

void TImage::Draw(QPainter& painter, TRect& destination, bool fit) {
  if (mQImage == nullptr) {
    CreateQImage(true);
    if (mQImage == nullptr) return;
    loadPaletteColours();
  }
  mDisplayed = true;
  const TRect& dst = destination;
  const double gf = foldedGamma(mGamma) * Pi / 180.0;
  TRect target = dst;
  if (mCalibrationX != 0.0f && std::fabs(mCalibrationX - mCalibrationY) / mCalibrationX > 0.001f) {
    const float m = std::max(mCalibrationX, mCalibrationY);
    const int cw = inear(mPhysicalWidth / m), ch = inear(mPhysicalHeight / m);
    if (fit) {
      target = fitted(dst, cw, ch);
    } else if (mCorrectAspect && mHeight > 1) {
      const double A = mPhysicalWidth + std::cos(gf) * mPhysicalHeight, B = std::sin(gf) * mPhysicalHeight;
      const double k = std::max(A / (dst.right - dst.left), B / (dst.bottom - dst.top));
      target = centred(dst, inear(A / k), inear(B / k));
    }
  } else if (fit) {
    const TRect display = imageRect();
    target = fitted(dst, display.right, display.bottom);
  }
  drawPicture(painter, TRect(0, 0, mQImage->width(), mQImage->height()), target);
}

void TImage::Draw(QPainter& painter, TRect& source, TRect& destination, bool fit) {
  if (mQImage == nullptr) {
    CreateQImage(true);
    if (mQImage == nullptr) return;
  }
  mDisplayed = true;
  const TRect display = imageRect();
  TRect src = source;
  src.left = std::max(src.left, 0);
  src.top = std::max(src.top, 0);
  src.right = std::min(src.right, display.right);
  src.bottom = std::min(src.bottom, display.bottom);
  if (src.right <= src.left || src.bottom <= src.top) return;
  TRect target = fit ? fitted(destination, src.right - src.left, src.bottom - src.top) : destination;
  if (mCalibrationX != 0.0f && std::fabs(mCalibrationX - mCalibrationY) / mCalibrationX > 0.001f && mCorrectAspect) {
    const double gf = foldedGamma(mGamma) * Pi / 180.0;
    const double A = mPhysicalWidth + std::cos(gf) * mPhysicalHeight, B = std::sin(gf) * mPhysicalHeight;
    const double k = std::max(A / (target.right - target.left), B / (target.bottom - target.top));
    target = centred(destination, inear(A / k), inear(B / k));
  }
  drawPicture(painter, src, target);
}

void TImage::Draw(QPainter& painter, QRect& source, QRect& destination, bool fit) {
  TRect s(source), d(destination);
  Draw(painter, s, d, fit);
}

void TImage::Draw(QPainter& painter, TRect& source, QRect& destination, bool fit) {
  TRect d(destination);
  Draw(painter, source, d, fit);
}

void TImage::Draw(QPainter& painter, QRect& source, TRect& destination, bool fit) {
  TRect s(source);
  Draw(painter, s, destination, fit);
}

void TImage::Draw(QPainter& painter) {
  if (mQImage == nullptr) {
    CreateQImage(true);
    if (mQImage == nullptr) return;
    if (mPalette == nullptr) SetGrayScalePalette(this);
    loadPaletteColours();
  }
  mDisplayed = true;
  TRect whole(mRect.left(), mRect.top(), mRect.right() + 1, mRect.bottom() + 1);
  Draw(painter, whole, false);
  if (mLineTrace != nullptr) mLineTrace->Draw(painter);
  if (IsSelected()) {
    const TRect frame(mRect.left(), mRect.top(), mRect.right(), mRect.bottom());
    frameRect(painter, frame, &RGBred, 1.0f);
    const int xs[2] = {mRect.left(), mRect.right()}, ys[2] = {mRect.top(), mRect.bottom()};
    // A TRect covers right - 1 and bottom - 1, so each square ends at + 4 to
    // reach 3 pixels to every side of its corner.
    for (int y : ys)
      for (int x : xs) paintRect(painter, TRect(x - 3, y - 3, x + 4, y + 4), &RGBgreen);
    RGBForeColor(painter, &RGBblack);
  }
}

void TImage::Draw() {
  if (mWindow == nullptr) return;
  QPainter painter(mWindow);
  Draw(painter);
}

// The line trace keeps its ends in image pixels, so it moves with the image
// by itself.
void TImage::Shift(int dx, int dy) { TObject::Shift(dx, dy); }

QImage TImage::qImage() {
  const int w = mWidth & ~1, h = mHeight & ~1;
  QPixmap picture(std::max(w, 1), std::max(h, 1));
  picture.fill(Qt::black);
  {
    QPainter painter(&picture);
    mRect.setCoords(0, 0, w, h);
    TRect source = imageRect();
    TRect destination(0, 0, w, h);
    Draw(painter, source, destination, false);
  }
  return picture.toImage();
}

const uchar* TImage::getPixels() {
  delete mRenderedFrame;
  mRenderedFrame = new QImage(qImage());
  return mRenderedFrame->constBits();
}
