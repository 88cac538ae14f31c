#include "simulation/ui/output/TSimulationDisplayWidget.h"

#include <QPainter>

#include "core/drawing/ObjectLists.h"
#include "core/drawing/TObject.h"
#include "crystal/TCrystal.h"

TSimulationDisplayWidget::TSimulationDisplayWidget(QWidget* parent) : TDrawingArea(parent) {
  setObjectName(QStringLiteral("simulationDisplayWidget"));
  setAutoFillBackground(true);
  QPalette background = palette();
  background.setColor(QPalette::Window, Qt::white);
  setPalette(background);
  show();
  activateWindow();
  raise();
}

TSimulationDisplayWidget::~TSimulationDisplayWidget() {
  // The listeners go before the area's lists.
  RemoveAllListeners();
}

void TSimulationDisplayWidget::resizeEvent(QResizeEvent* event) {
  TDrawingArea::resizeEvent(event);
  QRect area(0, 0, width(), height());
  for (TDisplayObjectList* list : {GetDisplayList(), mShownList})
    for (int i = 0; list && i < list->count; ++i)
      if (auto* crystal = dynamic_cast<TCrystal*>(list->GetListObject(i))) crystal->UpdateDisplayRect(area);
}

void TSimulationDisplayWidget::paintEvent(QPaintEvent* event) {
  TDisplayObjectList* own = GetDisplayList();
  if ((own && own->count > 0) || !mShownList) {
    TDrawingArea::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  for (int i = 0; i < mShownList->count; ++i)
    if (TObject* o = mShownList->GetListObject(i)) o->Draw(painter);
}
