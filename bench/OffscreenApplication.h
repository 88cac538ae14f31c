#pragma once
// The application the painting benchmarks paint under: a QGuiApplication on
// the offscreen platform unless QT_QPA_PLATFORM names another, made once.

#include <QGuiApplication>

inline void EnsureOffscreenApplication() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
}
