#pragma once
// The graph window ('igrf'): a document window that shows one or more
// graphs of y against x, made from an image (each row a graph, x/y pairs as
// complex pixels), from one array of rows against the point number, or from
// x and y arrays. Its tag "A<n>" comes from the table shared with the image
// windows; its title is "<tag> : <graph name>". Every graph window is in
// qGraphWindowList from its constructor to its destructor.

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

#include "display/ui/TGraphHost.h"
#include "gui/TWindow.h"
#include "image/ImageWindowHooks.h"
#include "image/LineTraceGraph.h"

class TArray;
class TGraphObject;
class TImage;
class TLineTrace;

class TGraphWindow : public TWindow,
                     public TGraphHost,
                     public TLineTraceGraph,
                     public TImageHost,
                     public TImageGraphHost {
  Q_OBJECT

public:
  // An empty window: no graphs, no tag, not shown.
  explicit TGraphWindow(TCommander* commander);
  // The graphs of an image; the window takes the image.
  TGraphWindow(TImage* image, TCommander* commander = nullptr);
  // Each row of the array a graph against its point number 0 .. w-1, titled
  // "Graph of <name>"; the array stays the caller's.
  TGraphWindow(const QString& name, const TArray* values, TCommander* commander = nullptr);
  TGraphWindow(const QString& name, const std::vector<float>& values);
  // Graphs of x/y pairs: x of one row or one row per y row.
  TGraphWindow(const QString& title, const TArray* x, const TArray* y, const char* xUnit, const char* yUnit,
               TCommander* commander = nullptr);
  // Graphs of the pixels of an x and a y image (the images stay the caller's).
  TGraphWindow(const QString& title, const TImage* x, TImage* y, const char* xUnit, const char* yUnit,
               TCommander* commander = nullptr);
  // The profile of a line trace, which the window then follows.
  TGraphWindow(TLineTrace* trace, TCommander* commander);
  // An independent copy of another window's graphs, titled "Copy of <title>".
  explicit TGraphWindow(TGraphWindow* other);
  // The graphs of a graph object, which the window takes.
  explicit TGraphWindow(TGraphObject* object);
  ~TGraphWindow() override;

  // Following a line trace: a profile of the length shown keeps the limits
  // and zoom, another length resets them to the data.
  void Update(TLineTrace* trace) override;
  void updateLimits() override { TGraphHost::updateLimits(); }
  void MoveBy(int dx, int dy) override { setGeometry(geometry().translated(dx, dy)); }
  void Repaint() override { UpdateWindow(); }
  void DetachLineTrace() override { mLineTrace = nullptr; }
  TLineTrace* GetLineTrace() const { return mLineTrace; }

  // The image shown again (refilled) or another image in its place.
  void ShowHostedImage(TImage* image) override;
  void ReleaseImageAndClose() override;
  TImage* HostedImage() const override { return mImage; }

  // ---- what scripts ask of the window's image ----
  // doFFT and doPowerSpectrum without their front-window condition.
  void ShowTransformInNewWindow() override;
  void ShowPowerSpectrumInNewWindow() override;
  void RedrawChangedImage(bool resetLimits) override { DoUpdate(resetLimits); }
  void SetPlotStyle(int style) override;
  void SetAxisNames(const char* xName, const char* yName) override;
  TImage* AddGraphRows(TImage* image) override { return AddGraph(image); }
  void AddGraphErrorBars(TImage* errors, int graph) override;
  void SetGraphColorsFrom(const TImage* colors) override;
  void AddGraphCircle(float x, float y, float r, float red, float green, float blue) override;
  void RedrawGraphs() override { DoUpdate(); }

  // The y values of the first graph.
  std::vector<float> Values() const;

  // ---- error bars ----
  // A one-row image of errors for the graph (1-based; 0: the last graph),
  // which the window takes; or one record per row of a taller image (the
  // caller keeps it) for graphs 1, 2, ... as far as both go.
  void addErrorBars(TImage* errors, int graph);
  struct ErrorBarRecord {
    TImage* errors;
    int graph;
  };
  const std::vector<ErrorBarRecord>& ErrorBars() const { return mErrorBars; }

  // ---- host ----
  QWidget* HostWidget() override { return this; }
  TLineTrace* HostLineTrace() const override { return mLineTrace; }
  // In front of the others; the current object stays as it was.
  void AddObject(TObject* object) override;

  // ---- commands and menus (GraphWindowCommands.cpp) ----
  bool handleCommand(int code) override;
  bool GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) override;
  using TWindow::GetCommandStatus;
  void on_actionFileMenuAboutToShow() override;
  void on_actionEditMenuAboutToShow() override;
  void on_actionViewMenuAboutToShow() override;
  void on_actionImageMenuAboutToShow() override;
  void on_actionDisplayTypeMenuAboutToShow();

  // ---- files and clipboard (GraphFiles.cpp) ----
  // Writes the graph data text file; false (after "Error writing ...") when
  // it cannot be written.
  bool Save(const QString& path);
  bool SaveContent(const QString&) { return true; }
  // The picture of the window that Save Window writes: the client area, its
  // width and height rounded down to even numbers.
  QImage ScreenPicture();
  // Writes the picture to path in the format of its suffix, else of the
  // filter (its suffix then appended); false after a message on failure.
  bool SaveScreenTo(const QString& path, const QString& filter);
  void doCommandSave() override;
  void doCommandSaveAs() override;
  void doCommandCopy() override;
  void doCommandPaste() override;
  void doCommandPasteInto() override;
  void doCommandDuplicate() override;
  void doCommandSaveScreen() override;

  // ---- analysis (GraphAnalysisCommands.cpp) ----
  void doFFT();
  void doInverseFFT();
  void doPowerSpectrum();
  void doInvert();
  void doAutoCorrelate();
  void doSmooth();
  void doLaplacian();
  void doSobel();
  // Convolves a copy of the values with the one-row kernel chosen in the
  // kernel dialog into a new graph.
  void doKernelConvolution();
  void doOversample();
  void doPad();
  void extractImageRealPart();
  void extractImageImaginaryPart();
  void extractImageModulus();
  void extractImageModulusSquare();
  void extractImagePhase();
  void doCommandCreateArgandPlot();
  void displayImageModulus();
  void displayImagePhase();
  void displayImageModulusSquare();
  void displayImageRealPart();
  void displayImageImaginaryPart();
  void doReportMinMax();
  void doReportMeanStdDeviation();
  void doReportAllStatistics();
  void doFindPeaks();
  void doLoadPeaksFromTextFile();
  void doSavePeaksToTextFile();
  void doSavePeaksToStructureFile();
  void doAddLattice();
  void doEditLattice();
  void doFitLattice();
  void doKeepPeaksAtLattice();
  void doKeepPeaksNotAtLattice();
  // Fit Lattice's refinement: runs the refinement until two residuals in a
  // row differ by 0.001 or less, at most 10 times; the number of runs.
  static int RefineUntilSettled(const std::function<float()>& refine);
  // The number of refinements the last Fit Lattice ran.
  int LastFitRefinements() const { return mLastFitRefinements; }

  static bool mUseNewGraphObject;

  void DoUpdate() override { TGraphHost::DoUpdate(true); }
  void DoUpdate(bool resetLimits) override { TGraphHost::DoUpdate(resetLimits); }
  void AssignWindowTag(int n) override;
  void SetWindowTag(int n) override;
  void ResetPanAndZoom() override;
  // With the Option (Alt) key down every graph window closes, unasked.
  void doCommandClose() override;
  QRect GetPlotRect() const override;
  void DoMouseDownPointerTool(QMouseEvent* event) override { TGraphHost::DoMouseDownPointerTool(event); }
  // The whole graph: background, frame, axes, titles, curves and the
  // window's objects clipped to the plot rectangle.
  void Draw(QPainter& painter);

  static QList<TGraphWindow*> qGraphWindowList;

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

  TDisplayObjectList* HostDisplayList() const override { return GetDisplayList(); }
  void HostAddObject(TObject* object) override { AddObject(object); }
  void HostDeselectAll() override { DeselectAllObjects(); }
  TObject* HostCurrentObject() const override { return GetCurrentObject(); }
  void SetHostCurrentObject(TObject* object) override { SetCurrentObject(object); }
  TObject* HostSelection() const override { return GetSelection(); }
  void SetHostSelection(TObject* selection) override { SetSelection(selection); }
  void HostDeleteSelectedObjects() override { DeleteSelectedObjects(); }
  void HostShiftSelectedObjects(short dx, short dy) override { ShiftSelectedObjects(dx, dy); }
  TGraphOptionsWindow* MakeOptionsWindow() override;
  void HostModifiersChanged() override;

  bool IsWidget() const override { return false; }
  void LinkImage(TImage* image) override;
  void RepaintHost() override { UpdateWindow(); }
  double HostMagnification() const override { return mMagnification; }
  double HostPanX() const override { return mHorizontalOffset; }
  double HostPanY() const override { return mVerticalOffset; }
  void ResetHostZoom() override;

private:
  void setUpCommon();
  // Size, tag, title "<tag> : <name>", list entry, shown with the focus.
  void placeAndShow(int points, const QString& name);

  // A new-image command's result, named prefix + the graph's name and shown.
  void showDerived(TImage* copy, const QString& prefix);
  template <typename Operation> void deriveImage(const char* prefix, Operation operation);
  void setComplexDisplayMode(int mode);
  void drawErrorBars(QPainter& painter);
  void replacePeakList(TPeakList* peaks);

  TLineTrace* mLineTrace = nullptr;
  std::vector<ErrorBarRecord> mErrorBars;
  TGraphObject* mGraphObject = nullptr;
  int mLastFitRefinements = 0;
};
