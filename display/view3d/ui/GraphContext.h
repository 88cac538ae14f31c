#pragma once
// Whether a data-visualisation graph can draw: it needs an OpenGL context,
// and the offscreen platform, which hands out one when an X server runs,
// cannot host the graphs' windows (they crash on first use).

#include <QGuiApplication>
#include <QAbstract3DGraph>

// Checked before a graph is made: the scatter graph crashes already in its
// constructor there.
inline bool GraphPlatformCanDraw() { return QGuiApplication::platformName() != QLatin1String("offscreen"); }

inline bool GraphCanDraw(const QAbstract3DGraph& graph) { return GraphPlatformCanDraw() && graph.hasContext(); }

// Whether an OpenGL view has its context, once pending events (its first
// show) have run. The offscreen platform cannot flush a window holding one,
// so there it is never asked.
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include "core/progress/EngineHooks.h"
inline bool ViewCanDraw(QOpenGLWidget& view) {
  if (!GraphPlatformCanDraw()) return false;
  ProcessEngineEvents();
  return view.isValid() && view.context() && view.context()->isValid();
}
