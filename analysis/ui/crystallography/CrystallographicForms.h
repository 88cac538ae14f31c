#pragma once
// Small helpers the crystallographic windows build their forms with.

#include <QFont>
#include <QLabel>
#include <QString>

namespace crystallographic_forms {

inline QFont formFont(const char* family, int points) {
  QFont font(QString::fromLatin1(family));
  font.setPointSize(points);
  return font;
}

inline QFont pointFont(int points) {
  QFont font;
  font.setPointSize(points);
  return font;
}

template <class T> T* named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

inline QLabel* label(const char* name, const char* text, int points) {
  auto* l = named(new QLabel(QString::fromLatin1(text)), name);
  l->setFont(pointFont(points));
  return l;
}

// The tool buttons of the two-spot windows, tools 1 to 3.
inline const char* const kToolButtons[3] = {"g1", "g2", "radius"};

} // namespace crystallographic_forms
