#include "app/SurfaceView.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <Q3DSurface>
#include <Q3DTheme>
#include <QSurface3DSeries>
#include <QValue3DAxis>

#include <cmath>

#include "image/TImage.h"

QSurfaceDataArray* SurfaceDataOfImage(const TImage& image) {
  const int width = image.Width();
  const int height = image.Height();
  auto* rows = new QSurfaceDataArray;
  if (!image.mData || width <= 0 || height <= 0) return rows;
  rows->reserve(height);
  const float* data = image.mData;
  for (int y = 0; y < height; ++y) {
    auto* row = new QSurfaceDataRow(width);
    for (int x = 0; x < width; ++x) {
      const size_t index = size_t(y) * size_t(width) + size_t(x);
      // A complex image keeps interleaved (real, imaginary) pairs.
      const float value =
          image.IsComplex() ? std::hypot(data[2 * index], data[2 * index + 1]) : data[index];
      (*row)[x].setPosition(QVector3D(float(x), value, float(y)));
    }
    rows->append(row);
  }
  return rows;
}

Q3DSurface* ShowImageSurface(const TImage& image) {
  auto* graph = new Q3DSurface;
  graph->setFlags(graph->flags() ^ Qt::FramelessWindowHint);
  auto* proxy = new QSurfaceDataProxy;
  auto* series = new QSurface3DSeries(proxy);
  proxy->resetArray(SurfaceDataOfImage(image));

  series->setItemLabelFormat(QStringLiteral("(@xLabel, @zLabel): @yLabel"));
  series->setDrawMode(QSurface3DSeries::DrawSurface);
  series->setFlatShadingEnabled(false);
  graph->axisX()->setLabelFormat("%.0f");
  graph->axisZ()->setLabelFormat("%.0f");
  graph->axisX()->setRange(0.0f, float(image.Width() - 1));
  graph->axisZ()->setRange(0.0f, float(image.Height() - 1));
  graph->axisY()->setAutoAdjustRange(true);
  graph->axisX()->setTitle("X");
  graph->axisZ()->setTitle("Y");
  graph->axisY()->setTitle("Intensity");
  for (QValue3DAxis* axis : {graph->axisX(), graph->axisY(), graph->axisZ()}) axis->setTitleVisible(true);

  QLinearGradient gradient;
  gradient.setColorAt(0.0, Qt::black);
  gradient.setColorAt(0.33, Qt::blue);
  gradient.setColorAt(0.67, Qt::red);
  gradient.setColorAt(1.0, Qt::yellow);
  series->setBaseGradient(gradient);
  series->setColorStyle(Q3DTheme::ColorStyleRangeGradient);
  graph->addSeries(series);
  graph->activeTheme()->setType(Q3DTheme::Theme(2));

  graph->setGeometry(QRect(QPoint(68, 40), QPoint(640, 640)));
  graph->setTitle("Surface Test");
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, graph, &QObject::deleteLater);
  graph->show();
  return graph;
}
