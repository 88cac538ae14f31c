#pragma once
// Widgets of the option dialogs laid out at fixed places, as their forms
// give them: made with their text, named for the tests and the dialog
// responder, and placed on the parent.

#include <QRect>
#include <QString>
#include <QWidget>

namespace fixed_form {

template <class W>
W* Make(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  auto* w = new W(text, parent);
  w->setObjectName(QString::fromLatin1(name));
  w->setGeometry(geometry);
  return w;
}

}  // namespace fixed_form
