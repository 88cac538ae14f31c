#pragma once
// The graphs of a graph window or graph widget and everything the two share:
// the host's image (each row a graph, x/y pairs as complex pixels), the x/y
// array the drawing reads, per-graph properties and colours, data extents
// and shown limits, and the conversions between host pixels and graph
// values. The window and the widget add their surface: how the image is
// linked to them, how they repaint and where their plot rectangle lies.

#include <QPoint>
#include <QRect>
#include <Qt>

#include <vector>

#include "display/plot/GraphProperties.h"

class QContextMenuEvent;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QString;
class QWheelEvent;
class QWidget;
class TArray;
class TDisplayObjectList;
class TGraphMarker;
class TGraphOptionsWindow;
class TImage;
class TLattice;
class TLineTrace;
class TObject;
class TPeakList;
class TSimpleGraphOptionsWindow;

class TGraphHost {
public:
  TGraphHost();
  virtual ~TGraphHost();
  TGraphHost(const TGraphHost&) = delete;
  TGraphHost& operator=(const TGraphHost&) = delete;

  // The host's image; the host owns it.
  TImage* GetImage() const { return mImage; }
  int NumberOfGraphs() const { return mNumGraphs; }
  int NumberOfPoints(int graph) const { return mNumPoints[size_t(graph)]; }
  const float* XValues(int graph) const;
  const float* YValues(int graph) const;
  const GraphProperties& Properties(int graph) const { return mGraphProperties[size_t(graph)]; }
  void GetLimits(float* xMin, float* xMax, float* yMin, float* yMax) const;
  void SetLimits(float xMin, float xMax, float yMin, float yMax);

  // Refills the graphs from the image; with resetLimits the limits follow the data.
  virtual void DoUpdate(bool resetLimits);
  // Appends the rows of the given image (the host's own too) as further
  // graphs and returns the host's new image, or null (after a message) when
  // the image's pixel kind differs from the host's; the caller keeps the
  // given image.
  TImage* AddGraph(TImage* given);
  // AddGraph for a pasted graph: an open options window is made anew for
  // the graphs there are now, where it was and on the same graph.
  void PasteGraph(TImage* image);
  // One colour per graph from the rows of the array (red, green, blue).
  void SetGraphColors(const TArray* colours);
  // Re-labels the x axis of a real, real-space image: the graphs start at
  // offset and step by the calibration (a positive one; otherwise the
  // image's own step stays), and the limits follow the data.
  void SetOffsetAndCalibrationX(float offset, float calibration);

  // Graph point to host pixel, and back; the data form snaps to the active
  // graph's nearest sample (y = 0 outside its x range).
  void GetWindowPositionFromGraphXY(double x, double y, double& wx, double& wy) const;
  void GetWindowPositionFromGraphXYData(double x, double y, double& wx, double& wy) const;
  void GetGraphXYFromWindowPosition(double wx, double wy, double& x, double& y) const;
  virtual void GetGraphXYDataFromWindowPosition(double wx, double wy, double& x, double& y) const;
  // The world window shown: the limits after zoom and pan.
  void GetWorldWindow(double* xMin, double* xMax, double* yMin, double* yMax) const;
  // The heading, x title and y title the host draws (empty when none).
  void GetTitles(QString* heading, QString* xTitle, QString* yTitle) const;

  // The plot rectangle (inclusive corners) in host pixels.
  virtual QRect GetPlotRect() const = 0;

  // ---- what the tools, markers, rulers and options windows read ----
  int ActiveGraph() const { return mActiveGraph; }
  GraphProperties& DefaultProperties() { return mDefaultProperties; }
  std::vector<GraphProperties>& PropertiesList() { return mGraphProperties; }
  std::vector<TRGBColor>& ColorList() { return mGraphColors; }
  const TArray* GraphData() const { return mData; }
  void GetDataExtents(float* xMin, float* xMax, float* yMin, float* yMax) const;
  const char* XUnit() const { return mXUnit; }
  const char* YUnit() const { return mYUnit; }
  void RepaintGraph() { RepaintHost(); }
  // The host as a widget (repaints, cursors, dialogs' parent).
  virtual QWidget* HostWidget() = 0;
  virtual TLineTrace* HostLineTrace() const = 0;

  // ---- mouse and keyboard tools (GraphTools.cpp) ----
  TGraphMarker* GetMarker() const { return mMarker; }
  // Deletes the graph cursor (its line-trace mark goes with it).
  void DeleteMarker();
  // A new graph cursor at the host position p on the active graph.
  void NewMarker(QPoint p);
  // The graph nearest to the host position (0 with fewer than two graphs).
  int NumGraphChosen(double wx, double wy) const;
  TLattice* GetLattice() const;
  TPeakList* GetPeakList() const;
  // Another graph made active (from the options window).
  virtual void switchActiveGraph(int n);
  // Every limit moves towards (px, py) so that its distance is divided by f.
  void ZoomAbout(double px, double py, double f);
  // Magnification 1, no pan, no cursor, limits from the data extents with
  // margins; repaint and options window refreshed.
  void updateLimits();
  // Magnification 1, no pan, limits exactly the data extents.
  void ResetLimitsToExtents();
  void RefreshOptionsWindow();
  // Carries one position (x2 = -1) or a span on the graph back to the line
  // trace whose profile the host shows, as point indexes along the trace.
  void ShowMarkerPositionOnLineTrace(float x1, float x2);
  int HandToolMode() const { return mHandToolMode; }
  TGraphOptionsWindow* OptionsWindow() const { return mOptionsWindow; }
  void ForgetOptionsWindow(const TGraphOptionsWindow* window);
  void ForgetSimpleOptionsWindow(const TSimpleGraphOptionsWindow* window);
  // The small style window on a properties record, created on the first
  // request at the global position and shown and raised on every one.
  TSimpleGraphOptionsWindow* ShowSimpleOptionsWindow(GraphProperties* properties, QPoint global);

  virtual void DoMouseDownPointerTool(QMouseEvent* event);
  virtual void DoMouseDownMagnifyingGlass(QMouseEvent* event);
  virtual void DoMouseDownSelectionTool(QMouseEvent*) {}
  virtual void DoMouseDownHandTool(QMouseEvent* event);
  virtual void DoMouseDownRulerTool(QMouseEvent* event);
  virtual void DoMouseDownLatticeTool(QMouseEvent* event);
  virtual void DoMouseMovedPointerTool(QMouseEvent* event);
  virtual void DoMouseMovedMagnifyingGlass(QMouseEvent* event);
  virtual void DoMouseMovedSelectionTool(QMouseEvent* event);
  virtual void DoMouseMovedHandTool(QMouseEvent* event);
  virtual void DoMouseMovedRulerTool(QMouseEvent* event);
  virtual void DoMouseMovedLatticeTool(QMouseEvent*) {}

protected:
  // The display objects and selection of the window or the drawing area.
  virtual TDisplayObjectList* HostDisplayList() const = 0;
  // Into the display list at the front (made when missing), owned by it.
  virtual void HostAddObject(TObject* object) = 0;
  virtual void HostDeselectAll() = 0;
  virtual TObject* HostCurrentObject() const = 0;
  virtual void SetHostCurrentObject(TObject* object) = 0;
  virtual TObject* HostSelection() const = 0;
  // Replaces (and deletes) the selection.
  virtual void SetHostSelection(TObject* selection) = 0;
  virtual void HostDeleteSelectedObjects() = 0;
  virtual void HostShiftSelectedObjects(short dx, short dy) = 0;
  // The options window of this host, made on the first right click.
  virtual TGraphOptionsWindow* MakeOptionsWindow() = 0;
  virtual bool ZoomAllowed() const { return true; }
  // Removes the object from the display list (which deletes it).
  void RemoveHostObject(TObject* object);

  // The shared steps of the event handlers; each host runs its own first
  // steps (activation, enabling) before them.
  void GraphPress(QMouseEvent* event, QPoint p);
  void GraphMove(QMouseEvent* event);
  void GraphRelease(QMouseEvent* event);
  void GraphDoubleClick(QMouseEvent* event);
  bool GraphWheel(QWheelEvent* event);
  // True when the key was taken.
  bool GraphKeyPress(QKeyEvent* event);
  void GraphKeyRelease(QKeyEvent* event);
  void GraphContextMenu(QContextMenuEvent* event);
  void ReadGraphModifiers(Qt::KeyboardModifiers modifiers);
  virtual void HostModifiersChanged() {}

  QPoint mPressPosition, mLastPosition, mCurrentPosition;
  bool mGraphShift = false, mGraphAlt = false, mGraphMeta = false;
  bool mLeftButtonDown = false, mRightButtonDown = false, mIgnoreNextRelease = false;
  int mHandToolMode = 0;
  TGraphMarker* mMarker = nullptr;
  TGraphOptionsWindow* mOptionsWindow = nullptr;
  TSimpleGraphOptionsWindow* mSimpleOptionsWindow = nullptr;

  // Rules that differ between the window and the widget.
  virtual bool IsWidget() const = 0;
  virtual void LinkImage(TImage* image) = 0;
  virtual void RepaintHost() = 0;
  virtual double HostMagnification() const = 0;
  virtual double HostPanX() const = 0;
  virtual double HostPanY() const = 0;
  virtual void ResetHostZoom() = 0;

  // Graphs from an image (the host takes it), one array, x/y arrays.
  void ConvertImage(TImage* image, bool forSetImage);
  void ConvertArray(const TArray* values);
  void ConvertXYArrays(const TArray* x, const TArray* y, const char* xUnit, const char* yUnit);
  // Graphs of the pixels of an x and a y image, labelled by their names; a
  // window fills a missing unit from the images' x units. The y image keeps
  // its mean and standard deviation.
  void ConvertXYImages(const TImage* x, TImage* y, const char* xUnit, const char* yUnit);
  // One graph of the profile values y at positions i·dx; a profile of the
  // length shown keeps the positions. True when the length changed.
  bool ConvertProfile(const float* y, int n, float dx);
  // The trace's profile as the one graph (filled columns), with the one-row
  // image calibrated as the trace and named name. True when the length
  // changed.
  bool TakeTraceProfile(const TLineTrace* trace, const QString& name);
  // The graphs of another host: data, image with its display modes, points,
  // colours, properties, extents and texts; the limits are the data
  // extents, widened only when the y extents are equal.
  void CopyGraphsFrom(const TGraphHost& other);
  // New values for the graphs shown, read as the image's pixels; false
  // (after a message) when their size or pixel kind differs.
  bool UpdateValues(const TArray* values);
  void ClearGraphs();
  // The limits from the extents: tolerance 0 compares exactly; the zero x
  // range spans the calibration term.
  void SetLimitsFromExtents(float tolerance, float zeroXSpan, bool yTolerance);
  void SetYLimitsByMargin();
  // Into the view set up by the caller: the world window with the axes, the
  // titles of complex data, the curves.
  void DrawWorldAxes(QPainter& painter, bool gridX, bool gridY);
  void DrawTitles(QPainter& painter);
  // The heading and the y title as graph windows and widgets draw them: the
  // heading whole above the plot; the y title whole, rotated in a window,
  // horizontal above the plot in a widget.
  void DrawHeading(QPainter& painter, const QString& heading, float factor);
  void DrawYTitle(QPainter& painter, const QString& title, float factor);
  void DrawCurves(QPainter& painter);

  GraphProperties mDefaultProperties;
  bool mNonUniformX = false;
  bool mDrawFrame = false;
  bool mDrawAxes = true;
  bool mDrawXGrid = true;
  bool mDrawYGrid = true;
  bool mDrawXLabels = true;
  bool mDrawYLabels = true;
  float mPlotArea[4] = {0.1f, 0.11f, 0.8f, 0.8f};
  int mFrameWidth = 1;
  std::vector<GraphProperties> mGraphProperties;
  TArray* mData = nullptr;
  TImage* mImage = nullptr;
  std::vector<TRGBColor> mGraphColors;
  float mDataXMax = 0.0f, mDataXMin = 0.0f, mDataYMax = 0.0f, mDataYMin = 0.0f;
  char mXUnit[32] = "";
  char mYUnit[32] = "";
  char mTitle[256] = "";
  char mXLabel[256] = "";
  char mYLabel[256] = "";
  float mXMin = 0.0f, mXMax = 1.0f, mYMin = 0.0f, mYMax = 1.0f;
  int mActiveGraph = 0;
  int mNumGraphs = 0;
  std::vector<int> mNumPoints;

private:
  void setGraphCount(int n, bool takeDefaultMarkers);
  // Graphs firstGraph.. from the pixels (read as the image's), widening the
  // extents.
  void fillFromPixels(const TImage* image, const float* pixels, int width, int firstGraph);
  void applyPairStyle(bool complexPixels, int mode, bool forSetImage);
  void setUnitsFromImage(const TImage* image, bool graphMode);
  void validLimits(double* l0, double* l1, double* l2, double* l3) const;

protected:
  // The x limits of the data, widened so that the columns of the first and
  // the last points show.
  void SetXLimitsToData();
};
