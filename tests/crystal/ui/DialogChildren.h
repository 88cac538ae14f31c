#pragma once
// Finding the named children of a dialog in the crystal widget tests.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QWidget>

// The child of that type and object name; a failure when there is none.
template <class T>
T* Child(QWidget* parent, const char* name) {
  T* child = parent->findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// The line edit of that object name, or null.
inline QLineEdit* Field(QWidget& dialog, const char* name) { return dialog.findChild<QLineEdit*>(name); }
