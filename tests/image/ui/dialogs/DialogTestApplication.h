#pragma once
// The one QApplication of the widget tests, made on first use.

#include <QApplication>

inline QApplication* DialogTestApplication() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = qApp ? nullptr : new QApplication(argc, argv);
  return instance ? instance : static_cast<QApplication*>(qApp);
}
