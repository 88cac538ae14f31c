#include "image/TLineArray.h"

#include <QApplication>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QMenu>

#include "core/drawing/Colors.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/drawing/ObjectMenus.h"
#include "core/drawing/TLine.h"

template <typename F>
void TLineArray::forEachLine(F action) const {
  for (TObjectEntry* entry = mLines.head; entry != nullptr; entry = entry->next)
    if (auto* line = dynamic_cast<TLine*>(entry->object)) action(line);
}

TLineArray::TLineArray(TLineArray* other) : TObject(static_cast<TObject*>(other)) {
  other->forEachLine([this](TLine* line) { mLines.AddObject(line->Copy()); });
}

void TLineArray::AddLine(TLine* line) { mLines.AddObject(line); }

void TLineArray::Draw(QPainter& painter) {
  if (mSelected) RGBForeColor(painter, &RGBgreen);
  forEachLine([&painter](TLine* line) { line->Draw(painter); });
  RGBForeColor(painter, &RGBblack);
}

bool TLineArray::InObject(QPoint& p) {
  bool hit = false;
  forEachLine([&](TLine* line) { hit = hit || line->InObject(p); });
  return hit;
}

void TLineArray::Select(bool selected) {
  mSelected = selected;
  forEachLine([selected](TLine* line) { line->Select(selected); });
}

void TLineArray::SetWindow(TObjectWindow* window) {
  mWindow = window;
  forEachLine([window](TLine* line) { line->SetWindow(window); });
}

void TLineArray::SetDrawingArea(TObjectSurface* area) {
  mDrawingArea = area;
  forEachLine([area](TLine* line) { line->SetDrawingArea(area); });
}

void TLineArray::setLineColor() {
  auto* first = dynamic_cast<TLine*>(mLines.GetFirstObject());
  if (first == nullptr) return;
  QColor start;
  ConvertRGBColorToQColor(&first->mColor, &start);
  QColor chosen = QColorDialog::getColor(start);
  if (!chosen.isValid()) return;
  TRGBColor colour;
  ConvertQColorToRGBColor(&chosen, &colour);
  forEachLine([&colour](TLine* line) { line->mColor = colour; });
}

bool TLineArray::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu;
  const QString setColor = QApplication::translate("QApplication", "Set Color");
  menu.addAction(setColor);
  QAction* chosen = RunObjectMenu(&menu, event->globalPos());
  if (chosen != nullptr && chosen->text() == setColor) {
    setLineColor();
    Select(false);
  }
  return true;
}

TObject* TLineArray::Copy() { return new TLineArray(this); }
