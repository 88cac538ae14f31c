#pragma once
// The preview of the tilt-series dialog: a drawing area that paints one
// drawable object (the specimen being tilted) and a frame around it. The
// object is not owned; without one only the frame is drawn.

#include "image/ui/dialogs/TDrawingArea.h"

class TObject;

class TSpecimenDrawingArea : public TDrawingArea {
  Q_OBJECT

public:
  explicit TSpecimenDrawingArea(QWidget* parent = nullptr);

  TObject* mObject = nullptr;  // not owned

protected:
  void paintEvent(QPaintEvent* event) override;
};
