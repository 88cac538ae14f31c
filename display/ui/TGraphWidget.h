#pragma once
// The graph widget: the graphs of a graph window inside another window or
// dialog, on a drawing area. It is fed with an image (SetImage), new values
// of the same shape (UpdateData), further graphs (AddGraph) or, as a
// running graph, point by point (addGraphPoint, the progress plots of long
// calculations). Its plot area is a fraction of the widget.

#include <QList>
#include <QPointF>

#include "core/messaging/Commander.h"
#include "display/ui/TGraphHost.h"
#include "image/ui/dialogs/TDrawingArea.h"

class TArray;
class TImage;
class TLineTrace;

class TGraphWidget : public TDrawingArea, public TGraphHost, public TListener {
  Q_OBJECT

public:
  explicit TGraphWidget(QWidget* parent = nullptr);
  // The graphs of an image; the widget takes the image.
  TGraphWidget(TImage* image, QWidget* parent);
  // Each row of the array a graph against its point number.
  TGraphWidget(const TArray* values, QWidget* parent);
  // Graphs of x/y pairs.
  TGraphWidget(const TArray* x, const TArray* y, const char* xUnit, const char* yUnit, QWidget* parent);
  // Graphs of the pixels of an x and a y image; a missing unit stays empty.
  TGraphWidget(const TImage* x, TImage* y, const char* xUnit, const char* yUnit, QWidget* parent);
  // The profile of a line trace. The trace does not feed the widget (only
  // the graph window it opens follows it); the widget forgets the trace
  // when the trace is destroyed, and drops its markers when it goes first.
  TGraphWidget(TLineTrace* trace, QWidget* parent);
  // An independent copy of another widget's graphs, without a parent.
  explicit TGraphWidget(const TGraphWidget& other);
  ~TGraphWidget() override;

  // Takes over the trace's profile: another length resets zoom, pan and
  // limits to the data, the same length keeps them.
  void Update(TLineTrace* trace);
  TObject* GetLineTrace() override;
  bool ListenToMessage(TMessage& message) override;
  using TListener::ListenToMessage;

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

  // The axes switch and its two grid options, and the plot frame as
  // fractions of the widget (left, bottom, width, height). Without axes
  // the widget draws the curves alone: no frame, ticks, labels or titles.
  void SetAxes(bool axes, bool gridX, bool gridY);
  void SetPlotArea(float x, float y, float width, float height);
  bool DrawsAxes() const { return mDrawAxes; }

  // ---- host ----
  QWidget* HostWidget() override { return this; }
  TLineTrace* HostLineTrace() const override { return mLineTrace; }
  void DoMouseDownPointerTool(QMouseEvent* event) override { TGraphHost::DoMouseDownPointerTool(event); }

  // ---- operations the embedding window offers (no front-window test) ----
  bool Save(const QString& path);
  bool SaveContent(const QString& path) { return Save(path); }

public Q_SLOTS:
  void doCommandSave();
  void doCommandSaveAs();
  void doCommandCopy();
  void doCommandPaste();
  void doCommandPasteInto();
  void displayImageModulus();
  void displayImagePhase();
  void displayImageModulusSquare();
  void displayImageRealPart();
  void displayImageImaginaryPart();
  void doFFT();
  void doInverseFFT();
  void doPowerSpectrum();
  void doInvert();
  void doFindPeaks();
  void doAddLattice();
  void doEditLattice();
  void doFitLattice();
  void doKeepPeaksAtLattice();
  void doKeepPeaksNotAtLattice();

  // Which axes label their ticks.
  void SetTickLabels(bool x, bool y);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

  TDisplayObjectList* HostDisplayList() const override { return mDisplayList; }
  void HostAddObject(TObject* object) override;
  void HostDeselectAll() override { DeselectAllObjects(); }
  TObject* HostCurrentObject() const override { return mCurrentObject; }
  void SetHostCurrentObject(TObject* object) override { mCurrentObject = object; }
  TObject* HostSelection() const override;
  void SetHostSelection(TObject* selection) override;
  void HostDeleteSelectedObjects() override { DeleteSelectedObjects(); }
  void HostShiftSelectedObjects(short dx, short dy) override { ShiftSelectedObjects(dx, dy); }
  TGraphOptionsWindow* MakeOptionsWindow() override;
  bool ZoomAllowed() const override { return mZoomEnabled; }
  void HostModifiersChanged() override;

  bool IsWidget() const override { return true; }
  void LinkImage(TImage* image) override;
  void RepaintHost() override { update(); }
  double HostMagnification() const override { return mMagnification; }
  double HostPanX() const override { return mOriginX; }
  double HostPanY() const override { return mOriginY; }
  void ResetHostZoom() override;

  // The display objects (rulers) and the object being drawn are clipped to
  // the plot area, or else to the whole widget.
  bool mObjectsClippedToPlot = true;
  bool mRunningGraph = false;
  QList<QPointF> mRunningPoints;
  TLineTrace* mLineTrace = nullptr;

private:
  void setComplexDisplayMode(int mode);
  template <typename Operation> void deriveImage(const char* prefix, Operation operation);
  void setUpEmpty();
  void followTrace(TLineTrace* trace);
  // Frame colour: black on white, else the contrast colour of the background.
  TRGBColor frameColor() const;
  // View, frame, unit titles and axes: the steps a graph and a running graph share.
  void drawPlotBase(QPainter& painter, bool titles);
  void drawOverlay(QPainter& painter);
};
