#include "app/SurfaceView.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <Q3DSurface>
#include <Q3DTheme>
#include <QSurface3DSeries>
#include <QValue3DAxis>

#include <algorithm>

#include "core/numeric/Messages.h"
#include "image/TImage.h"

QSurfaceDataArray* SurfaceDataOfImage(const TImage& image) {
  return MakeSurfaceData(image, SurfaceComponent::Modulus, SurfaceRowOrder::TopRowAtZero).rows;
}

Q3DSurface* ShowImageSurface(const TImage& image) {
  auto* graph = new Q3DSurface;
  if (!graph->hasContext()) {
    // The toolkit's graph cannot be used without OpenGL.
    delete graph;
    Report("Surface view: no OpenGL context, the surface is not drawn\n");
    return nullptr;
  }
  graph->setFlags(graph->flags() ^ Qt::FramelessWindowHint);
  auto* proxy = new QSurfaceDataProxy;
  auto* series = new QSurface3DSeries(proxy);
  const SurfaceData data = MakeSurfaceData(image, SurfaceComponent::Modulus, SurfaceRowOrder::TopRowAtZero);
  if (data.step > 1) Report(QString("Surface view: %1 x %2 image plotted at every %3th row and column\n")
                                .arg(image.Width()).arg(image.Height()).arg(data.step));
  proxy->resetArray(data.rows);

  series->setItemLabelFormat(QStringLiteral("(@xLabel, @zLabel): @yLabel"));
  series->setDrawMode(QSurface3DSeries::DrawSurface);
  series->setFlatShadingEnabled(false);
  graph->axisX()->setLabelFormat("%.0f");
  graph->axisZ()->setLabelFormat("%.0f");
  // A single row or column is drawn one pixel deep.
  graph->axisX()->setRange(0.0f, float(std::max(1, image.Width() - 1)));
  graph->axisZ()->setRange(0.0f, float(std::max(1, image.Height() - 1)));
  for (QValue3DAxis* axis : {graph->axisX(), graph->axisY(), graph->axisZ()}) axis->setLabelAutoRotation(90.0f);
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
  SetLegibleAxisLabels(*graph->activeTheme());

  graph->setGeometry(QRect(QPoint(68, 40), QPoint(640, 640)));
  graph->setTitle("Surface Test");
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, graph, &QObject::deleteLater);
  graph->show();
  return graph;
}
