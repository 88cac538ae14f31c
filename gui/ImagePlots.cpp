#include "gui/ImagePlots.h"

#include <QString>

#include "image/ImageWindowHooks.h"
#include "image/TImage.h"

namespace {

void showCopyAs(const TImage& image, const QString& prefix, ImageDisplayMode type) {
  auto* copy = new TImage(image);
  copy->SetName(prefix + image.GetName());
  copy->mWindowTag = -1;
  copy->SetDisplayType(type);
  copy->Display(nullptr, nullptr);
}

ImageDisplayMode linePlotType(const TImage& image) {
  return image.IsComplex() ? kDisplayComplexLinePlot : kDisplayLinePlot;
}

} // namespace

bool LinePlotsPossible(const TImage& image) { return HasImageWindowMaker(linePlotType(image)); }

bool ArgandPlotPossible(const TImage& image) {
  return image.IsComplex() && image.mRealSpace && HasImageWindowMaker(kDisplayArgandPlot);
}

void ShowLinePlotsOfCopy(const TImage& image) {
  if (LinePlotsPossible(image)) showCopyAs(image, QStringLiteral("Line Plots of "), linePlotType(image));
}

void ShowArgandPlotOfCopy(const TImage& image) {
  if (ArgandPlotPossible(image)) showCopyAs(image, QStringLiteral("Argand Plots of "), kDisplayArgandPlot);
}
