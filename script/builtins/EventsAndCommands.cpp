// The builtins that connect a running script to the application around it:
// pending events, the modifier keys and the space bar, delays, application
// commands by code, and the log window.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "core/progress/EngineHooks.h"
#include "script/builtins/ApplicationCommands.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptApplication.h"
#include "script/interpreter/ScriptErrors.h"

namespace scriptEvents {

int keyFlag(int key) {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  const auto& down = GetScriptApplicationHooks().keyDown;
  ret_value.SetNumber(down && down(key) ? 1.0f : 0.0f);
  return 1;
}

// Waits the milliseconds while the windows go on answering events; a stop
// request ends the wait at once.
void waitProcessingEvents(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  const auto over = [&] { return gAbort || clock.elapsed() >= milliseconds; };
  if (!QCoreApplication::instance()) {
    while (!over()) QThread::msleep(1);
    return;
  }
  // The timer wakes the wait when the time is up.
  QTimer due;
  due.start(std::max(1, milliseconds - int(clock.elapsed())));
  WaitProcessingEvents(over, ScriptAtRest());
}

}  // namespace scriptEvents

int HandleApplicationCommand(unsigned code) {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  const auto& handle = GetScriptApplicationHooks().handleCommand;
  const bool taken = handle && handle(code);
  ret_value.DeAllocate();
  ret_value.SetNumber(taken ? 1.0f : 0.0f);
  return 1;
}

int call_DoEvents() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  ProcessScriptEvents();
  return 1;
}

int call_GetKey() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  return 1;
}

int call_ShiftDown() { return scriptEvents::keyFlag(0); }
int call_CommandDown() { return scriptEvents::keyFlag(1); }
int call_OptionDown() { return scriptEvents::keyFlag(2); }
int call_SpaceDown() { return scriptEvents::keyFlag(3); }

int call_Delay() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  const int count = CheckedScriptInt(args[0].GetNumber(), "Delay");
  if (count > 0) scriptEvents::waitProcessingEvents(int(long(count) * 1000 / 60));
  // A stop during the wait ends the script here, as before a statement.
  if (gAbort.load()) EndRunOnItsStop();
  return 1;
}

// The application's command that shows the log window.
int call_OpenLogWindow() { return HandleApplicationCommand(FourCharCode("LogW")); }

int call_ClearLogWindow() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  const bool save = n == 1 && args[0].GetNumber() != 0.0f;
  const auto& clear = GetScriptApplicationHooks().clearLogWindow;
  if (clear) clear(save);
  ProcessScriptEvents();
  return 1;
}
