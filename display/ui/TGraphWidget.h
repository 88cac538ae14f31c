#pragma once
// The graph widget: the graphs of a graph window inside another window or
// dialog, on a drawing area. It is fed with an image (SetImage), new values
// of the same shape (UpdateData), further graphs (AddGraph) or, as a
// running graph, point by point (addGraphPoint, the progress plots of long
// calculations). Its plot area is a fraction of the widget.

#include <QList>
#include <QPointF>

#include "display/ui/TGraphHost.h"
#include "image/ui/dialogs/TDrawingArea.h"

class TArray;
class TImage;

class TGraphWidget : public TDrawingArea, public TGraphHost {
  Q_OBJECT

public:
  explicit TGraphWidget(QWidget* parent = nullptr);
  // The graphs of an image; the widget takes the image.
  TGraphWidget(TImage* image, QWidget* parent);
  // Each row of the array a graph against its point number.
  TGraphWidget(const TArray* values, QWidget* parent);
  // Graphs of x/y pairs.
  TGraphWidget(const TArray* x, const TArray* y, const char* xUnit, const char* yUnit, QWidget* parent);
  ~TGraphWidget() override;

  // Drops everything shown and takes the image (null: an empty widget).
  void SetImage(TImage* image);
  // New values of the image's size and pixel kind; other data are refused
  // with a message and the graphs stay as they were.
  void UpdateData(const TArray* values);
  // Appends a point to the running graph.
  void addGraphPoint(const QPointF& point);
  bool IsRunningGraph() const { return mRunningGraph; }
  const QList<QPointF>& RunningPoints() const { return mRunningPoints; }

  void GetGraphXYDataFromWindowPosition(double wx, double wy, double& x, double& y) const override;
  QRect GetPlotRect() const override;
  void ResetPanAndZoom() override;
  virtual void Initialize();
  virtual void Draw(QPainter& painter);
  virtual void DrawRunningGraph(QPainter& painter);

  bool mWhiteBackground = true;

protected:
  void paintEvent(QPaintEvent* event) override;

  bool IsWidget() const override { return true; }
  void LinkImage(TImage* image) override;
  void RepaintHost() override { update(); }
  double HostMagnification() const override { return mMagnification; }
  double HostPanX() const override { return mOriginX; }
  double HostPanY() const override { return mOriginY; }
  void ResetHostZoom() override;

  bool mRunningGraph = false;
  QList<QPointF> mRunningPoints;

private:
  void setUpEmpty();
  // Frame colour: black on white, else the contrast colour of the background.
  TRGBColor frameColor() const;
  // View, frame, unit titles and axes: the steps a graph and a running graph share.
  void drawPlotBase(QPainter& painter, bool titles);
  void drawOverlay(QPainter& painter);
};
