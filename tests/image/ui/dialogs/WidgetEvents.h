#pragma once
// Mouse events sent straight to a widget, as the tests of the image view use them.

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QPointF>
#include <QWidget>

// A press, move or release of the left button at p (a move carries no button).
inline void sendMouse(QWidget& w, QEvent::Type type, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(p), QPointF(p), button, buttons, mods);
  QCoreApplication::sendEvent(&w, &e);
}
