#pragma once
// While one lives, the engine handles no events of the interface (its other
// hooks stay): for runs that open windows the offscreen platform cannot
// draw, such as OpenGL views.

#include "core/progress/EngineHooks.h"

class NoInterfaceEvents {
public:
  NoInterfaceEvents() : mPrevious(SetEngineHooks(EngineHooks{})) {
    EngineHooks without = mPrevious;
    without.handleEvents = nullptr;
    SetEngineHooks(without);
  }
  ~NoInterfaceEvents() { SetEngineHooks(mPrevious); }
  NoInterfaceEvents(const NoInterfaceEvents&) = delete;
  NoInterfaceEvents& operator=(const NoInterfaceEvents&) = delete;

private:
  EngineHooks mPrevious;
};
