// startTimer and stopTimer: one script timer that runs across statements,
// calls and runs.

#include <QElapsedTimer>

#include <memory>

#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/interpreter/InterpreterState.h"

namespace scriptTimers {
std::unique_ptr<QElapsedTimer> gTimer;
}

int call_startTimer() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  if (!scriptTimers::gTimer) scriptTimers::gTimer = std::make_unique<QElapsedTimer>();
  scriptTimers::gTimer->start();
  return 0;
}

int call_stopTimer() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  // Without a running timer the elapsed time is 0.
  const qint64 elapsed = scriptTimers::gTimer ? scriptTimers::gTimer->elapsed() : 0;
  scriptTimers::gTimer.reset();
  ret_value.SetInt(int32_t(elapsed));
  return 1;
}
