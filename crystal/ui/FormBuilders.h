#pragma once
// Builders of the crystal dialogs that make their forms in code: a widget
// named for the tests and placed on its parent, or a widget just named. For
// source files only: a source names what it uses with using-declarations in
// its own anonymous namespace.

#include <QString>
#include <QWidget>

namespace crystal_form {

// A W child of parent named name at (x, y), w x h.
template <class W>
W* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
  W* widget = new W(parent);
  widget->setObjectName(name);
  widget->setGeometry(x, y, w, h);
  return widget;
}

// The object named name (Latin-1), returned for chaining.
template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace crystal_form
