#pragma once
// A paint device that draws nothing and keeps what reaches its engine: lines,
// texts (with their baseline origin and font), filled and outlined
// rectangles, ellipses, points and paths (by their bounding rectangle), each
// with the pen and brush it was drawn with. Geometry is recorded as given,
// before any clip.

#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QString>
#include <climits>
#include <vector>

class RecordingPaintDevice : public QPaintDevice {
public:
  enum Kind { kLine, kText, kRect, kEllipse, kPoint, kPath };
  struct Item {
    Kind kind;
    QLineF line;    // lines; points as a zero-length line
    QRectF rect;    // rectangles, ellipses and the bounds of paths
    QPointF origin; // texts: left end of the baseline
    QString text;
    QFont font;
    QPen pen;
    QBrush brush;
  };

  RecordingPaintDevice(int width, int height) : mWidth(width), mHeight(height), mEngine(this) {}
  QPaintEngine* paintEngine() const override { return &mEngine; }

  std::vector<Item> items;

  std::vector<Item> OfKind(Kind kind) const {
    std::vector<Item> found;
    for (const Item& item : items)
      if (item.kind == kind) found.push_back(item);
    return found;
  }
  QString Text() const {
    QString text;
    for (const Item& item : items)
      if (item.kind == kText) text += item.text;
    return text;
  }

protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
    case PdmWidth: return mWidth;
    case PdmHeight: return mHeight;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return QImage(1, 1, QImage::Format_ARGB32).logicalDpiX();
    case PdmDepth: return 32;
    case PdmNumColors: return INT_MAX;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    case PdmWidthMM: return mWidth * 254 / 960;
    default: return mHeight * 254 / 960;
    }
  }

private:
  class Engine : public QPaintEngine {
  public:
    explicit Engine(RecordingPaintDevice* device) : QPaintEngine(AllFeatures), mDevice(device) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
      if (state.state() & DirtyPen) mPen = state.pen();
      if (state.state() & DirtyBrush) mBrush = state.brush();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath& path) override { add({kPath, {}, path.boundingRect(), {}, {}, {}, mPen, mBrush}); }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawLines(const QLineF* lines, int count) override {
      for (int i = 0; i < count; ++i) add({kLine, lines[i], {}, {}, {}, {}, mPen, mBrush});
    }
    void drawLines(const QLine* lines, int count) override {
      for (int i = 0; i < count; ++i) add({kLine, QLineF(lines[i]), {}, {}, {}, {}, mPen, mBrush});
    }
    void drawRects(const QRectF* rects, int count) override {
      for (int i = 0; i < count; ++i) add({kRect, {}, rects[i], {}, {}, {}, mPen, mBrush});
    }
    void drawRects(const QRect* rects, int count) override {
      for (int i = 0; i < count; ++i) add({kRect, {}, QRectF(rects[i]), {}, {}, {}, mPen, mBrush});
    }
    void drawEllipse(const QRectF& r) override { add({kEllipse, {}, r, {}, {}, {}, mPen, mBrush}); }
    void drawEllipse(const QRect& r) override { drawEllipse(QRectF(r)); }
    void drawPoints(const QPointF* points, int count) override {
      for (int i = 0; i < count; ++i) add({kPoint, QLineF(points[i], points[i]), {}, {}, {}, {}, mPen, mBrush});
    }
    void drawPoints(const QPoint* points, int count) override {
      for (int i = 0; i < count; ++i)
        add({kPoint, QLineF(QPointF(points[i]), QPointF(points[i])), {}, {}, {}, {}, mPen, mBrush});
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
      add({kText, {}, {}, p, item.text(), item.font(), mPen, mBrush});
    }
    Type type() const override { return User; }

  private:
    void add(Item item) { mDevice->items.push_back(std::move(item)); }
    RecordingPaintDevice* mDevice;
    QPen mPen;
    QBrush mBrush;
  };
  int mWidth, mHeight;
  mutable Engine mEngine;
};
