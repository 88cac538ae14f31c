#include "display/ui/GraphWindows.h"

#include "display/ui/TGraphWindow.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/TLineTrace.h"

namespace {

TObjectWindow* openGraphWindow(TImage* image) { return new TGraphWindow(image); }

TLineTraceGraph* openLineTraceGraph(TLineTrace* trace) { return new TGraphWindow(trace, nullptr); }

} // namespace

void InstallGraphWindows() {
  for (ImageDisplayMode mode : {kDisplayLinePlot, kDisplayArgandPlot, kDisplayComplexLinePlot, kDisplayPolarPlot})
    RegisterImageWindowMaker(mode, openGraphWindow);
  SetLineTraceGraphMaker(openLineTraceGraph);
}
