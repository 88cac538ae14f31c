#include "core/drawing/ShadedPrimitives.h"

#include <QLinearGradient>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace {

// Fills the band of half-width h around the segment, lit across its width.
// slope is dy/dx as the caller computed it (used only when x1 != x2).
void ShadeBand(QPainter& p, float x1, float y1, float x2, float y2, float slope, double h, const QColor& color) {
  const float a = (x1 == x2) ? 0.0f : std::atan(-1.0f / slope);
  const double ox = h * std::cos(a), oy = h * std::sin(a);

  QPainterPath band;
  band.moveTo(x1 - ox, y1 - oy);
  band.lineTo(x2 - ox, y2 - oy);
  band.lineTo(x2 + ox, y2 + oy);
  band.lineTo(x1 + ox, y1 + oy);
  band.closeSubpath();

  const double mx = (double(x1) + double(x2)) / 2.0, my = (double(y1) + double(y2)) / 2.0;
  QLinearGradient gradient(mx - ox, my - oy, mx + ox, my + oy);
  const CylinderShades shades = CylinderShadesOf(color);
  gradient.setColorAt(0.0, shades.edge);
  gradient.setColorAt(0.5, shades.centre);
  gradient.setColorAt(1.0, shades.edge);
  p.fillPath(band, QBrush(gradient));
}

void ShadePoints(QPainter& p, double ax, double ay, double bx, double by, float thickness, const QColor& color) {
  const float x1 = float(ax), y1 = float(ay), x2 = float(bx), y2 = float(by);
  ShadeBand(p, x1, y1, x2, y2, (y2 - y1) / (x2 - x1), thickness * 0.5f, color);
}

void ShadeInts(QPainter& p, int x1, int y1, int x2, int y2, float thickness, const QColor& color) {
  const float slope = float(double(y2 - y1) / double(x2 - x1));
  ShadeBand(p, float(x1), float(y1), float(x2), float(y2), slope, thickness, color);
}

float Brightened(float component) {
  const float product = float(double(component) * 1.2);
  return product < 1.0f ? product : 1.0f;
}

QColor Darkened(const QColor& color) {
  QColor dark = color;
  dark.setRgbF(color.redF() * 0.25f, color.greenF() * 0.25f, color.blueF() * 0.25f, color.alphaF());
  return dark;
}

// The ellipse of rect filled with the ball's radial gradient: white at the
// focal point, the lit colour at stop, the dark colour at the rim.
void FillBall(QPainter& p, const QRectF& rect, int left, int top, int width, float k, double stop,
              const QColor& lit, const QColor& dark, const FPoint3D* light) {
  QPainterPath path;
  path.addEllipse(rect);
  const OvalHighlight h = OvalHighlightOf(left, top, width, k, light);
  QRadialGradient gradient(h.centre, h.radius, h.focal);
  gradient.setColorAt(0.0, QColor::fromRgbF(1.0f, 1.0f, 1.0f, 1.0f));
  gradient.setColorAt(stop, lit);
  gradient.setColorAt(1.0, dark);
  p.fillPath(path, QBrush(gradient));
}

// What makes two balls look the same up to their place: the size of the
// rectangle, the highlight's parameters, the colour and the antialiasing.
struct BallKey {
  int width = 0, height = 0;
  float k = 0.0f;
  double stop = 0.0;
  bool lightSet = false;
  float lightX = 0.0f, lightY = 0.0f, lightZ = 0.0f;
  QRgba64 colour;
  bool antialiased = false;
  bool operator==(const BallKey& o) const {
    return width == o.width && height == o.height && k == o.k && stop == o.stop && lightSet == o.lightSet &&
           lightX == o.lightX && lightY == o.lightY && lightZ == o.lightZ && colour == o.colour &&
           antialiased == o.antialiased;
  }
};

struct BallKeyHash {
  size_t operator()(const BallKey& key) const {
    return qHashMulti(0, key.width, key.height, key.k, key.stop, key.lightSet, key.lightX, key.lightY, key.lightZ,
                      quint64(key.colour), key.antialiased);
  }
};

// Balls no wider or higher than this are drawn from images; a larger ball
// costs its direct fill mostly by its area, where an image saves little.
constexpr int kLargestCachedBall = 128;
// Antialiased balls narrower or lower than this are filled directly: the
// rasterizer's coverage of their few pixels changes with their place on the
// device by up to a few per cent, more than an image of them may differ.
constexpr int kSmallestAntialiasedCachedBall = 3;
// A transparent border around a ball's rectangle in its image.
constexpr int kBallMargin = 1;

// The images of the balls a thread has drawn more than once. A ball seen for
// the first time is filled directly (it may never come again); from its
// second time on it is drawn from an image of it rendered once, at the same
// place relative to the pixel grid. The cache is bounded: when it reaches
// its limits it starts afresh.
class BallImages {
public:
  // The image of the ball, or null when it is to be filled directly.
  const QImage* Find(const BallKey& key, const QColor& lit, const QColor& dark, const FPoint3D* light) {
    if (mLast && mLastKey == key) return &mLast->image;
    auto [it, added] = mEntries.try_emplace(key);
    if (added) {
      if (mEntries.size() > kMaxEntries) Restart(key);
      return nullptr;
    }
    Entry& entry = it->second;
    if (entry.image.isNull()) {
      const qsizetype bytes = qsizetype(key.width + 2 * kBallMargin) * (key.height + 2 * kBallMargin) * 4;
      if (mBytes + bytes > kMaxBytes) {
        Restart(key);
        return nullptr;
      }
      entry.image = Render(key, lit, dark, light);
      mBytes += bytes;
    }
    mLast = &entry;
    mLastKey = key;
    return &entry.image;
  }

private:
  struct Entry {
    QImage image;
  };
  static constexpr size_t kMaxEntries = 4096;
  static constexpr qsizetype kMaxBytes = qsizetype(8) << 20;

  static QImage Render(const BallKey& key, const QColor& lit, const QColor& dark, const FPoint3D* light) {
    QImage image(key.width + 2 * kBallMargin, key.height + 2 * kBallMargin, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, key.antialiased);
    FillBall(painter, QRectF(kBallMargin, kBallMargin, key.width, key.height), kBallMargin, kBallMargin, key.width,
             key.k, key.stop, lit, dark, light);
    return image;
  }

  // Forgets every ball but the one being drawn, which counts as seen once.
  void Restart(const BallKey& key) {
    mEntries.clear();
    mEntries.try_emplace(key);
    mBytes = 0;
    mLast = nullptr;
  }

  std::unordered_map<BallKey, Entry, BallKeyHash> mEntries;
  qsizetype mBytes = 0;
  Entry* mLast = nullptr;
  BallKey mLastKey;
};

thread_local BallImages tBallImages;
thread_local int tDirectBallShading = 0;

// Images of 8-bit channels that keep no alpha or a premultiplied one (into
// the others a translucent image blends with other rounding).
bool BlendsLikeTheFill(QImage::Format format) {
  switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
      return true;
    default:
      return false;
  }
}

// Where the painter puts logical (0, 0) on its device, when a ball drawn
// from its image there gives the pixels its direct fill gives: a raster
// device of 8-bit premultiplied or opaque channels, a whole-pixel
// translation, plain source-over painting, no clip of the painter's own and
// no brush origin (the gradient would move with it).
std::optional<QPoint> ImageOffset(QPainter& p) {
  if (tDirectBallShading > 0) return std::nullopt;
  QPaintEngine* engine = p.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return std::nullopt;
  if (p.compositionMode() != QPainter::CompositionMode_SourceOver || p.opacity() != 1.0 || p.hasClipping() ||
      !p.brushOrigin().isNull())
    return std::nullopt;
  const QTransform& t = p.deviceTransform();
  if (t.type() > QTransform::TxTranslate) return std::nullopt;
  const double dx = t.dx(), dy = t.dy();
  if (dx != std::floor(dx) || dy != std::floor(dy) || std::abs(dx) > 1e7 || std::abs(dy) > 1e7) return std::nullopt;
  const QPaintDevice* device = engine->paintDevice();
  if (!device) return std::nullopt;
  if (device->devType() == QInternal::Image) {
    if (!BlendsLikeTheFill(static_cast<const QImage*>(device)->format())) return std::nullopt;
  } else if (device->depth() != 32) {
    return std::nullopt;
  }
  return QPoint(int(dx), int(dy));
}

// shadeOval on the ellipse of rect with radius from width; k and stop as the
// overload asks. The colour is darkened in place for the outer stop.
void ShadeEllipse(QPainter& p, const QRectF& rect, int left, int top, int width, float k, double stop,
                  QColor& color, const FPoint3D* light) {
  const QColor lit = color;
  color = Darkened(lit);
  const int w = int(rect.width()), h = int(rect.height());
  const std::optional<QPoint> offset =
      lit.spec() == QColor::Rgb && rect.x() == left && rect.y() == top && width == w && w > 0 && h > 0 &&
              w <= kLargestCachedBall && h <= kLargestCachedBall
          ? ImageOffset(p)
          : std::nullopt;
  if (!offset) {
    FillBall(p, rect, left, top, width, k, stop, lit, color, light);
    return;
  }
  // A ball wholly off the device leaves no pixel.
  const QPaintDevice* device = p.paintEngine()->paintDevice();
  const QRect onDevice(left + offset->x() - kBallMargin, top + offset->y() - kBallMargin, w + 2 * kBallMargin,
                       h + 2 * kBallMargin);
  if (!onDevice.intersects(QRect(0, 0, device->width(), device->height()))) return;
  BallKey key;
  key.width = w;
  key.height = h;
  key.k = k;
  key.stop = stop;
  if (light) {
    key.lightSet = true;
    key.lightX = light->x;
    key.lightY = light->y;
    key.lightZ = light->z;
  }
  key.colour = lit.rgba64();
  key.antialiased = p.testRenderHint(QPainter::Antialiasing);
  if (key.antialiased && (w < kSmallestAntialiasedCachedBall || h < kSmallestAntialiasedCachedBall)) {
    FillBall(p, rect, left, top, width, k, stop, lit, color, light);
    return;
  }
  if (const QImage* image = tBallImages.Find(key, lit, color, light))
    p.drawImage(QPoint(left - kBallMargin, top - kBallMargin), *image);
  else
    FillBall(p, rect, left, top, width, k, stop, lit, color, light);
}

QRectF AsRectF(const TRect& r) { return QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top); }

void ShadeTRect(QPainter& p, const TRect& r, float k, double stop, QColor& color, const FPoint3D* light) {
  ShadeEllipse(p, AsRectF(r), r.left, r.top, r.right - r.left, k, stop, color, light);
}

void ShadeQRect(QPainter& p, const QRect& r, float k, double stop, QColor& color, const FPoint3D* light) {
  ShadeEllipse(p, QRectF(r), r.left(), r.top(), r.width(), k, stop, color, light);
}

}  // namespace

// The pixels of a ball's image, in its margin: touched where its fill
// leaves any alpha, opaque where it leaves it whole.
struct HiddenBallFinder::Coverage {
  int width = 0, height = 0;
  std::vector<uint8_t> touched, opaque;
};

HiddenBallFinder::HiddenBallFinder(QPainter& p) {
  const std::optional<QPoint> offset = ImageOffset(p);
  if (!offset || p.testRenderHint(QPainter::Antialiasing)) return;
  const QPaintDevice* device = p.paintEngine()->paintDevice();
  if (!device || device->width() <= 0 || device->height() <= 0) return;
  // A byte per pixel of the device: a very large picture is painted whole.
  if (int64_t(device->width()) * device->height() > (int64_t(1) << 25)) return;
  mFinds = true;
  mOffset = *offset;
  mWidth = device->width();
  mHeight = device->height();
  mPaintedOver.assign(size_t(mWidth) * size_t(mHeight), 0);
}

HiddenBallFinder::~HiddenBallFinder() {
  for (auto& entry : mCoverages) delete entry.second;
}

const HiddenBallFinder::Coverage* HiddenBallFinder::CoverageOf(int width, int height) {
  const uint64_t key = (uint64_t(uint32_t(width)) << 32) | uint32_t(height);
  for (const auto& entry : mCoverages)
    if (entry.first == key) return entry.second;
  // The fill's pixels depend on the rectangle alone (without antialiasing
  // each is covered or not); an opaque grey shows them.
  auto* coverage = new Coverage;
  coverage->width = width + 2 * kBallMargin;
  coverage->height = height + 2 * kBallMargin;
  QImage image(coverage->width, coverage->height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor grey(128, 128, 128);
    FillBall(painter, QRectF(kBallMargin, kBallMargin, width, height), kBallMargin, kBallMargin, width, 1.0f, 0.3, grey,
             Darkened(grey), nullptr);
  }
  const size_t pixels = size_t(coverage->width) * size_t(coverage->height);
  coverage->touched.resize(pixels);
  coverage->opaque.resize(pixels);
  for (int y = 0; y < coverage->height; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < coverage->width; ++x) {
      const int alpha = qAlpha(line[x]);
      coverage->touched[size_t(y) * coverage->width + x] = alpha > 0;
      coverage->opaque[size_t(y) * coverage->width + x] = alpha == 255;
    }
  }
  mCoverages.emplace_back(key, coverage);
  return coverage;
}

bool HiddenBallFinder::Hidden(const QRect& rect) {
  if (!mFinds) return false;
  const int w = rect.width(), h = rect.height();
  // Balls drawn without images (large ones) and empty rectangles neither
  // hide nor are hidden.
  if (w <= 0 || h <= 0 || w > kLargestCachedBall || h > kLargestCachedBall) return false;
  const Coverage* coverage = CoverageOf(w, h);
  const int left = rect.left() + mOffset.x() - kBallMargin, top = rect.top() + mOffset.y() - kBallMargin;
  const int x0 = std::max(0, -left), y0 = std::max(0, -top);
  const int x1 = std::min(coverage->width, mWidth - left), y1 = std::min(coverage->height, mHeight - top);
  bool hidden = true;
  for (int y = y0; y < y1 && hidden; ++y) {
    const uint8_t* touched = coverage->touched.data() + size_t(y) * coverage->width;
    const uint8_t* over = mPaintedOver.data() + size_t(top + y) * mWidth + left;
    for (int x = x0; x < x1; ++x)
      if (touched[x] && !over[x]) {
        hidden = false;
        break;
      }
  }
  if (hidden) return true;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* opaque = coverage->opaque.data() + size_t(y) * coverage->width;
    uint8_t* over = mPaintedOver.data() + size_t(top + y) * mWidth + left;
    for (int x = x0; x < x1; ++x) over[x] |= opaque[x];
  }
  return false;
}

DirectBallShading::DirectBallShading() { ++tDirectBallShading; }
DirectBallShading::~DirectBallShading() { --tDirectBallShading; }

CylinderShades CylinderShadesOf(const QColor& color) {
  const float r = color.redF(), g = color.greenF(), b = color.blueF();
  CylinderShades shades;
  shades.edge = QColor::fromRgbF(float(r * 0.45), float(g * 0.45), float(b * 0.45), 1.0f);
  shades.centre = QColor::fromRgbF(Brightened(r), Brightened(g), Brightened(b), 1.0f);
  return shades;
}

OvalHighlight OvalHighlightOf(int left, int top, int width, float k, const FPoint3D* light) {
  OvalHighlight h;
  h.radius = width / 2;
  h.centre = QPointF(left + h.radius, top + h.radius);
  h.focal = h.centre;
  if (light) {
    const double rho = std::sqrt(light->x * light->x + light->y * light->y);
    // A light along the line of sight has no direction in the picture plane:
    // the highlight stays at the centre.
    if (rho > 0.0) {
      const double length = std::sqrt(light->x * light->x + light->y * light->y + light->z * light->z);
      const double d = k * rho / length * h.radius;
      h.focal = h.centre + QPointF(d * light->x / rho, -d * light->y / rho);
    }
  }
  return h;
}

void shadeCylinder(QPainter& p, const TPoint& a, const TPoint& b, float thickness, const QColor& color) {
  ShadePoints(p, a.h, a.v, b.h, b.v, thickness, color);
}
void shadeCylinder(QPainter& p, const TPoint& a, const TPoint& b, float thickness, TRGBColor* color) {
  ShadePoints(p, a.h, a.v, b.h, b.v, thickness, ToQColor(color));
}
void shadeCylinder(QPainter& p, const FPoint& a, const FPoint& b, float thickness, const QColor& color) {
  ShadePoints(p, a.x, a.y, b.x, b.y, thickness, color);
}
void shadeCylinder(QPainter& p, const FPoint& a, const FPoint& b, float thickness, TRGBColor* color) {
  ShadePoints(p, a.x, a.y, b.x, b.y, thickness, ToQColor(color));
}
void shadeCylinder(QPainter& p, int x1, int y1, int x2, int y2, float thickness, const QColor& color) {
  ShadeInts(p, x1, y1, x2, y2, thickness, color);
}
void shadeCylinder(QPainter& p, int x1, int y1, int x2, int y2, float thickness, TRGBColor* color) {
  ShadeInts(p, x1, y1, x2, y2, thickness, ToQColor(color));
}

void shadeOval(QPainter& p, const TRect& r, QColor& color, FPoint3D* light) { ShadeTRect(p, r, 0.5f, 0.2, color, light); }
void shadeOval(QPainter& p, const TRect* r, QColor& color, FPoint3D* light) { ShadeTRect(p, *r, 0.5f, 0.3, color, light); }
void shadeOval(QPainter& p, const QRect& r, QColor& color, FPoint3D* light) { ShadeQRect(p, r, 0.5f, 0.3, color, light); }
void shadeOval(QPainter& p, const QRect* r, QColor& color, FPoint3D* light) { ShadeQRect(p, *r, 1.0f, 0.3, color, light); }

#define QUORIN_SHADE_OVAL_COLOURED(Colour)                                                                  \
  void shadeOval(QPainter& p, const TRect& r, Colour* color, FPoint3D* light) {                             \
    QColor c = ToQColor(color);                                                                             \
    ShadeTRect(p, r, 1.0f, 0.3, c, light);                                                                  \
  }                                                                                                         \
  void shadeOval(QPainter& p, const TRect* r, Colour* color, FPoint3D* light) { shadeOval(p, *r, color, light); } \
  void shadeOval(QPainter& p, const QRect& r, Colour* color, FPoint3D* light) {                             \
    QColor c = ToQColor(color);                                                                             \
    ShadeQRect(p, r, 1.0f, 0.3, c, light);                                                                  \
  }                                                                                                         \
  void shadeOval(QPainter& p, const QRect* r, Colour* color, FPoint3D* light) { shadeOval(p, *r, color, light); }

QUORIN_SHADE_OVAL_COLOURED(TRGBColor)
QUORIN_SHADE_OVAL_COLOURED(CRGBColor)
#undef QUORIN_SHADE_OVAL_COLOURED
