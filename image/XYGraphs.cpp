#include "image/XYGraphs.h"

namespace {
XYGraphMaker gXYGraphMaker = nullptr;
}

void SetXYGraphMaker(XYGraphMaker maker) { gXYGraphMaker = maker; }

bool OpenXYGraph(const QString& title, const TArray& x, const TArray& y) {
  if (!gXYGraphMaker) return false;
  gXYGraphMaker(title, x, y);
  return true;
}
