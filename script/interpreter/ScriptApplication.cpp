#include "script/interpreter/ScriptApplication.h"

#include <utility>

namespace scriptApplication {
ScriptApplicationHooks gHooks;
}

ScriptApplicationHooks SetScriptApplicationHooks(ScriptApplicationHooks hooks) {
  return std::exchange(scriptApplication::gHooks, std::move(hooks));
}

const ScriptApplicationHooks& GetScriptApplicationHooks() { return scriptApplication::gHooks; }
