#include "image/GraphOverlays.h"

#include "core/drawing/TObjectSurface.h"
#include "core/messaging/FourCharCode.h"

namespace {
GraphToWindowConversion gGraphToWindow = nullptr;
WindowToGraphConversion gWindowToGraph = nullptr;
GraphRangeQuery gGraphRange = nullptr;
} // namespace

void SetGraphOverlayConversions(GraphToWindowConversion toWindow, WindowToGraphConversion toGraph) {
  gGraphToWindow = toWindow;
  gWindowToGraph = toGraph;
}

bool IsGraphWindow(const TObjectWindow* window) {
  return window != nullptr && window->GetWindowType() == FourCharCode("igrf");
}

void GraphToWindowPosition(TObjectWindow* window, double x, double y, double& wx, double& wy) {
  if (gGraphToWindow && gGraphToWindow(window, x, y, &wx, &wy)) return;
  wx = x;
  wy = y;
}

void WindowToGraphPosition(TObjectWindow* window, double wx, double wy, double& x, double& y) {
  if (gWindowToGraph && gWindowToGraph(window, wx, wy, &x, &y)) return;
  x = wx;
  y = wy;
}

void SetGraphOverlayRange(GraphRangeQuery query) { gGraphRange = query; }

bool GraphShownRange(TObjectWindow* window, double& xMin, double& xMax, double& yMin, double& yMax) {
  return gGraphRange != nullptr && gGraphRange(window, &xMin, &xMax, &yMin, &yMax);
}
