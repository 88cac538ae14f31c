#pragma once
// The graph window ('igrf'): a document window that shows one or more
// graphs of y against x, made from an image (each row a graph, x/y pairs as
// complex pixels), from one array of rows against the point number, or from
// x and y arrays. Its tag "A<n>" comes from the table shared with the image
// windows; its title is "<tag> : <graph name>". Every graph window is in
// qGraphWindowList from its constructor to its destructor.

#include <QList>
#include <QString>

#include <vector>

#include "display/ui/TGraphHost.h"
#include "gui/TWindow.h"
#include "image/ImageWindowHooks.h"
#include "image/LineTraceGraph.h"

class TArray;
class TImage;
class TLineTrace;

class TGraphWindow : public TWindow, public TGraphHost, public TLineTraceGraph, public TImageHost {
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
  ~TGraphWindow() override;

  // Following a line trace: a profile of the length shown keeps the limits
  // and zoom, another length resets them to the data.
  void Update(TLineTrace* trace) override;
  void updateLimits() override;
  void MoveBy(int dx, int dy) override { setGeometry(geometry().translated(dx, dy)); }
  void Repaint() override { UpdateWindow(); }
  void DetachLineTrace() override { mLineTrace = nullptr; }
  TLineTrace* GetLineTrace() const { return mLineTrace; }

  // The image shown again (refilled) or another image in its place.
  void ShowHostedImage(TImage* image) override;
  void ReleaseImageAndClose() override;
  TImage* HostedImage() const override { return mImage; }

  // The y values of the first graph.
  std::vector<float> Values() const;

  void DoUpdate() override { TGraphHost::DoUpdate(true); }
  void DoUpdate(bool resetLimits) override { TGraphHost::DoUpdate(resetLimits); }
  void AssignWindowTag(int n) override;
  void SetWindowTag(int n) override;
  void ResetPanAndZoom() override;
  // With the Option (Alt) key down every graph window closes, unasked.
  void doCommandClose() override;
  QRect GetPlotRect() const override;
  // The whole graph: background, frame, axes, titles, curves and the
  // window's objects clipped to the plot rectangle.
  void Draw(QPainter& painter);

  static QList<TGraphWindow*> qGraphWindowList;

protected:
  void paintEvent(QPaintEvent* event) override;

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

  TLineTrace* mLineTrace = nullptr;
};
