#pragma once
// While one lives, a script's SpaceDown() reads the space bar as held once
// held() answers true (set from the run's events): a loop until SpaceDown()
// waits for those events, where a loop of a fixed number of steps ends
// before the run's first tick on a fast enough machine.

#include <functional>
#include <utility>

#include "script/interpreter/ScriptApplication.h"

class SpaceBarHeldWhen {
public:
  explicit SpaceBarHeldWhen(std::function<bool()> held) : mPrevious(GetScriptApplicationHooks()) {
    ScriptApplicationHooks hooks = mPrevious;
    hooks.keyDown = [held = std::move(held)](int key) { return key == 3 && held(); };
    SetScriptApplicationHooks(hooks);
  }
  ~SpaceBarHeldWhen() { SetScriptApplicationHooks(mPrevious); }
  SpaceBarHeldWhen(const SpaceBarHeldWhen&) = delete;
  SpaceBarHeldWhen& operator=(const SpaceBarHeldWhen&) = delete;

private:
  ScriptApplicationHooks mPrevious;
};
