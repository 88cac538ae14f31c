#pragma once
// The engine's thread count held at a chosen number for a test's scope.

#include "core/progress/EngineHooks.h"

// The engine's thread count set for the life of the object.
class ThreadCount {
public:
  explicit ThreadCount(int n) {
    EngineHooks hooks;
    hooks.idealThreadCount = [n] { return n; };
    previous = SetEngineHooks(hooks);
  }
  ~ThreadCount() { SetEngineHooks(previous); }

private:
  EngineHooks previous;
};
