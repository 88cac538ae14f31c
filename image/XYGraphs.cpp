#include "image/XYGraphs.h"

namespace {
XYGraphMaker gXYGraphMaker = nullptr;
XYImageGraphMaker gXYImageGraphMaker = nullptr;
}

void SetXYGraphMaker(XYGraphMaker maker) { gXYGraphMaker = maker; }

bool OpenXYGraph(const QString& title, const TArray& x, const TArray& y) {
  if (!gXYGraphMaker) return false;
  gXYGraphMaker(title, x, y);
  return true;
}

void SetXYImageGraphMaker(XYImageGraphMaker maker) { gXYImageGraphMaker = maker; }

TImage* OpenXYImageGraph(const QString& title, const TImage& x, TImage& y, const char* xName, const char* yName) {
  return gXYImageGraphMaker ? gXYImageGraphMaker(title, x, y, xName, yName) : nullptr;
}
