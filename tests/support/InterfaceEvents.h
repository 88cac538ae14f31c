#pragma once
// While one lives, the engine's event passes hand the interface its events
// as the application's do (its other hooks stay): for runs whose timers,
// closes or stops must be delivered from the middle of their work.

#include "core/progress/EngineHooks.h"

class InterfaceEvents {
public:
  InterfaceEvents() : mPrevious(SetEngineHooks(EngineHooks{})) {
    EngineHooks with = mPrevious;
    with.handleEvents = HandleInterfaceEvents;
    SetEngineHooks(with);
  }
  ~InterfaceEvents() { SetEngineHooks(mPrevious); }
  InterfaceEvents(const InterfaceEvents&) = delete;
  InterfaceEvents& operator=(const InterfaceEvents&) = delete;

private:
  EngineHooks mPrevious;
};
