#include "gui/TImageControlDockWidget.h"

#include "gui/TLUTDisplay.h"

TImageControlDockWidget::TImageControlDockWidget(QWidget* parent)
    : QDockWidget(QStringLiteral("Display Control"), parent), mDisplayLUT(new TLUTDisplay) {
  setObjectName("displayControl");
  setMinimumWidth(210);
  setMaximumWidth(212);
  setMinimumHeight(720);
  setFeatures(QDockWidget::NoDockWidgetFeatures);
  setAllowedAreas(Qt::RightDockWidgetArea | Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
  mDisplayLUT->setObjectName("displayLUT");
  mDisplayLUT->setFixedSize(128, 128);
}
