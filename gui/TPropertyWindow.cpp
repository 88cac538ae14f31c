#include "gui/TPropertyWindow.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

TPropertyWindow::TPropertyWindow(QWidget* parent) : QWidget(parent) { setWindowFlags(Qt::WindowStaysOnTopHint); }

void TPropertyWindow::Update() { update(); }

void TPropertyWindow::PlaceTopLeft(QPoint place) {
  QRect frame = frameGeometry();
  frame.moveTopLeft(place);
  if (QScreen* screen = QGuiApplication::screenAt(place)) {
    const QRect room = screen->availableGeometry();
    frame.moveLeft(std::max(room.left(), std::min(frame.left(), room.right() + 1 - frame.width())));
    frame.moveTop(std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - frame.height())));
  }
  move(frame.topLeft());
}
