// The image window's table and plots: Create Table opens a table window of
// a copy of the image beside the window, Create Line Plots and Create Argand
// Plot a graph window of a copy; the window stays as it is.

#include "gui/TTable.h"
#include "gui/ImagePlots.h"
#include "image/TImage.h"
#include "image/ui/window/TImageWindow.h"

void TImageWindow::doCommandCreateTable() {
  if (mImage) ShowTableOfCopy(*mImage, frameGeometry());
}

void TImageWindow::doCommandCreateLinePlot() {
  if (mImage) ShowLinePlotsOfCopy(*mImage);
}

void TImageWindow::createSurfaceFromImage(TImage* image) {
  if (!image) return;
  auto* copy = new TImage(image, nullptr);
  copy->SetName(image->GetName());
  // The copy gets a tag of its own.
  copy->mWindowTag = -1;
  copy->SetDisplayType(kDisplaySurface);
  copy->Display(nullptr, nullptr);
}

void TImageWindow::doCommandCreateArgandPlot() {
  if (mImage) ShowArgandPlotOfCopy(*mImage);
}
