#pragma once
// The application object the widget tests of the script window and dialogs
// need: made on first use and never deleted (destroyed among the program's
// static objects at exit, it would outlive the Qt globals it still uses).

#include <QApplication>

inline void EnsureScriptUiApplication() {
  static int argc = 1;
  static char name[] = "test_script_dialogs";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}
