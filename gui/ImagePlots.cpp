#include "gui/ImagePlots.h"
#include "gui/WindowPlacement.h"

#include <QRect>
#include <QString>

#include "core/messaging/FourCharCode.h"
#include "gui/TTable.h"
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

void ShowTableOfCopy(const TImage& image, const QRect& besideFrame) {
  const QString title = QStringLiteral("Table from Image ") + image.GetName();
  auto* copy = new TImage(image);
  copy->SetName(title);
  // The copy gets a tag of its own.
  copy->mWindowTag = -1;
  auto* table = new TTable(copy, 60, 24, nullptr);
  table->SetTitle(title);
  table->move(besideFrame.right() + 10, besideFrame.top());
  // Moved after it showed: placed again, whole on the screen.
  PlaceWindowOnScreen(table);
  table->show();
  table->raise();
}

bool RunImageCopyCommand(unsigned code, const TImage* image, const QRect& frame, bool& handled) {
  switch (code) {
  case FourCharCode("TBLE"):
    if (image) ShowTableOfCopy(*image, frame);
    handled = true;
    return true;
  case FourCharCode("LPLT"):
    handled = image && LinePlotsPossible(*image);
    if (handled) ShowLinePlotsOfCopy(*image);
    return true;
  default:
    return false;
  }
}
