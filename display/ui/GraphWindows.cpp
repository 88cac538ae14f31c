#include "display/ui/GraphWindows.h"

#include "display/ui/PeakListWindows.h"
#include "display/ui/TGraphWindow.h"
#include "display/ui/TOval.h"
#include "gui/TWindow.h"
#include "image/GraphOverlays.h"
#include "image/ImageWindowHooks.h"
#include "image/OvalObjects.h"
#include "image/XYGraphs.h"
#include "image/TImage.h"
#include "image/TLineTrace.h"

namespace {

TObjectWindow* openGraphWindow(TImage* image) { return new TGraphWindow(image); }

TLineTraceGraph* openLineTraceGraph(TLineTrace* trace) { return new TGraphWindow(trace, nullptr); }

// Peak lists and arrays over a graph window place their points through it.
bool graphValueToWindow(TObjectWindow* window, double x, double y, double* wx, double* wy) {
  auto* graph = dynamic_cast<TGraphWindow*>(window);
  if (graph == nullptr) return false;
  graph->GetWindowPositionFromGraphXY(x, y, *wx, *wy);
  return true;
}

bool windowToGraphValue(TObjectWindow* window, double wx, double wy, double* x, double* y) {
  auto* graph = dynamic_cast<TGraphWindow*>(window);
  if (graph == nullptr) return false;
  graph->GetGraphXYFromWindowPosition(wx, wy, *x, *y);
  return true;
}

bool graphShownRange(TObjectWindow* window, double* xMin, double* xMax, double* yMin, double* yMax) {
  auto* graph = dynamic_cast<TGraphWindow*>(window);
  if (graph == nullptr) return false;
  graph->GetWorldWindow(xMin, xMax, yMin, yMax);
  return true;
}

// Ovals for windows of the window framework (others get none).
TObject* makeOval(TObjectWindow* window, float x, float y, float radius, float aspect, const TRGBColor& color,
                  bool filled) {
  auto* host = dynamic_cast<TWindow*>(window);
  if (host == nullptr) return nullptr;
  TRGBColor colour = color;
  auto* oval = new TOval(x, y, radius, aspect, colour, nullptr, host);
  oval->mFilled = filled;
  return oval;
}

void openXYGraph(const QString& title, const TArray& x, const TArray& y) {
  new TGraphWindow(title, &x, &y, nullptr, nullptr);
}

TImage* openXYImageGraph(const QString& title, const TImage& x, TImage& y, const char* xName, const char* yName) {
  return (new TGraphWindow(title, &x, &y, xName, yName))->GetImage();
}

} // namespace

void InstallGraphWindows() {
  for (ImageDisplayMode mode : {kDisplayLinePlot, kDisplayArgandPlot, kDisplayComplexLinePlot, kDisplayPolarPlot})
    RegisterImageWindowMaker(mode, openGraphWindow);
  SetLineTraceGraphMaker(openLineTraceGraph);
  SetGraphOverlayConversions(graphValueToWindow, windowToGraphValue);
  SetGraphOverlayRange(graphShownRange);
  SetOvalObjectMaker(makeOval);
  SetXYGraphMaker(openXYGraph);
  SetXYImageGraphMaker(openXYImageGraph);
  InstallPeakListWindows();
}
