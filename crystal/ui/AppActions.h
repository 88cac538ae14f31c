#pragma once
// The application's menu actions as the crystal windows reach them: by
// object name, none before the application exists. For source files only:
// a source names what it uses with using-declarations in its own anonymous
// namespace.

#include <QAction>

#include "gui/QuorinGlobals.h"
#include "gui/TWindowApplication.h"

namespace crystal_window {

inline QAction* AppAction(const char* name) { return gTheApp ? gTheApp->FindAction(name) : nullptr; }

inline void Enable(const char* name, bool on) {
  if (QAction* action = AppAction(name)) action->setEnabled(on);
}

}  // namespace crystal_window
