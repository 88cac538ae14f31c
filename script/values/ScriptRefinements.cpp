#include "script/values/ScriptRefinements.h"

TScriptRefinementHooks& GetScriptRefinementHooks() {
  static TScriptRefinementHooks hooks;
  return hooks;
}
