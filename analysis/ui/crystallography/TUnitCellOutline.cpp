#include "analysis/ui/crystallography/TUnitCellOutline.h"

#include "core/drawing/Colors.h"
#include "core/drawing/TLine.h"

namespace {

TLine* CellEdge(const TPoint& from, const TPoint& to) {
  FPoint a{from.h, from.v}, b{to.h, to.v};
  auto* line = new TLine(a, b, static_cast<TObjectSurface*>(nullptr), nullptr);
  line->mColor = RGBred;
  line->Select(false);  // an outline shows no handles
  return line;
}

}  // namespace

TUnitCellOutline::TUnitCellOutline(TPoint& p1, TPoint& p2, TPoint& p3, TPoint& p4)
    : mLines{CellEdge(p1, p2), CellEdge(p2, p3), CellEdge(p4, p3), CellEdge(p1, p4)} {}

TUnitCellOutline::~TUnitCellOutline() {
  for (TLine* line : mLines) delete line;
}

void TUnitCellOutline::Draw(QPainter& painter) {
  for (TLine* line : mLines) line->Draw(painter);
}

void TUnitCellOutline::SetWindow(TObjectWindow* window) {
  TObject::SetWindow(window);
  for (TLine* line : mLines) line->SetWindow(window);
}

void TUnitCellOutline::SetDrawingArea(TObjectSurface* area) {
  TObject::SetDrawingArea(area);
  for (TLine* line : mLines) line->SetDrawingArea(area);
}
