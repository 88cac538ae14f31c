#pragma once
// Small pieces of the refinement dialogs, which build their forms in code.
// For source files only.

#include <QString>

#include <cstdio>

// The widget with its object name.
template <typename W>
W* Named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// One value in a printf format ("%.3f").
inline QString Printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return QString::fromLatin1(text);
}
