#pragma once
// While one lives, the engine's event passes hand the interface its events
// as the application's do, or with handled false hand it none (its other
// hooks stay): for runs whose timers, closes or stops must be delivered
// from the middle of their work, or runs that open windows the offscreen
// platform cannot draw, such as OpenGL views.

#include "core/progress/EngineHooks.h"

class InterfaceEvents {
public:
  explicit InterfaceEvents(bool handled = true) : mPrevious(SetEngineHooks(EngineHooks{})) {
    EngineHooks hooks = mPrevious;
    hooks.handleEvents = handled ? HandleInterfaceEvents : nullptr;
    SetEngineHooks(hooks);
  }
  ~InterfaceEvents() { SetEngineHooks(mPrevious); }
  InterfaceEvents(const InterfaceEvents&) = delete;
  InterfaceEvents& operator=(const InterfaceEvents&) = delete;

private:
  EngineHooks mPrevious;
};
