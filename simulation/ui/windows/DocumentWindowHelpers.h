#pragma once
// Small helpers several windows and dialogs of this library share: a
// widget named for the tests, a named label and the lenient number of a
// text. For source files only: a source names
// what it uses with using-declarations in its own anonymous namespace.

#include <QLabel>
#include <QString>
#include <QWidget>

#include <cstdlib>

namespace document_window {

// The widget named name (Latin-1), returned for chaining.
template <typename Widget>
Widget* named(const char* name, Widget* widget) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// A label named name showing text.
inline QLabel* Label(const char* name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

// Lenient number of a text: its leading number, 0 when there is none.
inline double leadingNumber(const QString& text) { return std::atof(text.toLatin1().constData()); }

}  // namespace document_window
