#pragma once
// TPropertyWindow: the small floating window that shows the parameters of one
// object drawn over an image (a mask) and edits them while the object stays
// on the image. It has no parent, stays on top of the other windows and
// opens with its top-left corner at the pointer; the object calls Update()
// when the mouse changed it, so that the window shows the new values.

#include <QWidget>

#include "core/messaging/Commander.h"

class TPropertyWindow : public QWidget, public TCommander {
public:
  explicit TPropertyWindow(QWidget* parent = nullptr);
  ~TPropertyWindow() override = default;

  // Reloads what a mouse edit of the object can change; the base repaints.
  virtual void Update();
  // Moves the top-left corner to the screen point, keeping the size; a
  // window that would stick out of the screen holding the point is pushed
  // back onto it.
  void PlaceTopLeft(QPoint place);
};
