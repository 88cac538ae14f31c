// The execution driver: prepares the program text, tokenizes it, runs the
// prescan (predefined constants, function positions, global declarations),
// calls main, and is the one place where a run ends. Every exception that
// leaves a run is caught here; only one run goes on at a time.

#include <sys/resource.h>

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <new>

#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "image/ImageOwner.h"
#include "image/TImage.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptRunObserver.h"
#include "script/interpreter/ScriptWindows.h"
#include "core/linalg/LinalgErrors.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/RunningCalculations.h"
#include "core/progress/InOrderThread.h"

TScriptState* gScript = nullptr;
const char* gScriptStackBase = nullptr;
long gScriptStackAllowance = 0;
TVariable ret_value;

namespace scriptDriver {

bool gRunning = false;
ScriptRunObserver gObserver;
long long gStatementBudget = 0;
std::function<void()> gQuitRequest;
ScriptWindowHooks gWindowHooks;
ImageRemovedNotifier gPreviousNotifier = nullptr;
// The log has said that the running script stops.
bool gStopAnnounced = false;

struct PredefinedConstant {
  const char* name;
  int kind;
  float value;
};

const PredefinedConstant kConstants[] = {
    {"true", INT, 1},      {"false", INT, 0},    {"yes", INT, 1},      {"no", INT, 0},
    {"on", INT, 1},        {"off", INT, 0},      {"pi", NUMBER, float(2.0 * std::asin(1.0))},
    {"horizontal", INT, 0}, {"vertical", INT, 1}, {"raster", INT, 1},  {"surface", INT, 2},
    {"rgb", INT, 3},       {"line", INT, 4},     {"table", INT, 5},    {"argand", INT, 6},
    {"polar", INT, 7}};

// True when a value (or an element of an array value) pointed at the
// object; each such value is emptied.
bool ForgetObject(TVariable* v, const void* object) {
  if (!v) return false;
  bool held = false;
  if (v->object == object) {
    v->object = nullptr;
    v->borrowed = 0;
    held = true;
  }
  if (v->type == SCRIPTARRAY && v->Array())
    for (int i = 0; i < v->Array()->count; ++i) held = ForgetObject(v->Array()->elements[i], object) || held;
  return held;
}

// Every value of the run that points at the object is emptied; true when
// there was one.
bool ForgetEverywhere(const void* object) {
  bool held = false;
  if (gScript) {
    for (TVariable* v : gScript->global_vars) held = ForgetObject(v, object) || held;
    for (long k = 0; k < gScript->lvartos; ++k) held = ForgetObject(gScript->local_var_stack[size_t(k)], object) || held;
  }
  if (ret_value.object == object) {
    ret_value.object = nullptr;
    ret_value.borrowed = 0;
  }
  return held;
}

// An image is being deleted (its window closed): no value may keep it.
void ImageRemoved(TImage* image) {
  if (ForgetEverywhere(image) && gScript) gScript->valueLostItsWindow = true;
  if (gPreviousNotifier) gPreviousNotifier(image);
}

// A volume or a stack is being deleted (its window closed and no value
// owned it, or it was let go): the values that borrowed it are emptied.
void ObjectRemoved(const void* object) {
  if (ForgetEverywhere(object) && gScript) gScript->valueLostItsWindow = true;
}

bool Owns(const TVariable* v, const void* object) {
  if (!v) return false;
  if (v->object == object && !v->borrowed) return true;
  if (v->type == SCRIPTARRAY && v->Array())
    for (int i = 0; i < v->Array()->count; ++i)
      if (Owns(v->Array()->elements[i], object)) return true;
  return false;
}

// Whether a value of the run owns the object. Every road that gives a
// value a volume or a stack of its own leaves it there, so asking the
// values misses none of them.
bool ValueOwns(const void* object) {
  if (Owns(&ret_value, object)) return true;
  if (!gScript) return false;
  for (const TVariable* v : gScript->global_vars)
    if (Owns(v, object)) return true;
  for (long k = 0; k < gScript->lvartos; ++k)
    if (Owns(gScript->local_var_stack[size_t(k)], object)) return true;
  return false;
}

void PrepareText(TScriptState& s, const char* text, long length) {
  std::string source;
  source.reserve(size_t(length) + 32);
  for (long i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == 0) break;
    // A carriage return (alone or before a line feed) is one line break.
    if (c == '\r') {
      source += '\n';
      if (i + 1 < length && text[i + 1] == '\n') ++i;
      continue;
    }
    source += c;
  }
  s.wrappedInMain = source.find("main()") == std::string::npos;
  if (s.wrappedInMain) {
    std::string wrapped;
    wrapped.reserve(source.size() + 16);
    wrapped.append("main() {\n").append(source).append(" \n} ");
    source.swap(wrapped);
  }
  s.p_end = long(source.size()) + 8;
  source.append(8, '\0');
  s.text = std::move(source);
  s.prog = 0;
}

void CreateConstants(TScriptState& s) {
  for (const PredefinedConstant& c : kConstants) {
    if (long(s.global_vars.size()) >= kMaxGlobalVariables) ScriptExecutionError("Too many global variables");
    auto* v = new TVariable(c.name, tokens(c.kind));
    if (c.kind == INT) v->intValue = int32_t(c.value);
    else v->numberValue = c.value;
    s.global_vars.push_back(v);
    s.globalBySymbol[size_t(InternSymbol(v->name))] = v;
  }
}

bool IsDelimiterToken(const TScriptToken& t, int op) { return t.type == TK_DELIMITER && t.op == op; }

void RecordFunction(TScriptState& s, const std::string& name, size_t afterParenthesis) {
  if (s.func_index >= kMaxFunctions) ScriptExecutionError("Too many functions");
  s.func_map[name.substr(0, 31)] = long(afterParenthesis);
  ++s.func_index;
  // Over the parameter list to the body, which is skipped whole.
  SetTokenPosition(afterParenthesis);
  do get_token();
  while (tok != ENDOFTEXT && !IsDelimiterToken(CurrentToken(), ')'));
  do get_token();
  while (tok != ENDOFTEXT && !(token_type == TK_BLOCK && CurrentToken().op == '{'));
  if (tok == ENDOFTEXT) return;
  const int32_t match = CurrentToken().match;
  SetTokenPosition(match < 0 ? s.tokens.size() - 1 : size_t(match) + 1);
}

void prescan() {
  TScriptState& s = *gScript;
  s.func_index = 0;
  CreateConstants(s);
  SetTokenPosition(0);
  for (;;) {
    get_token();
    if (tok == ENDOFTEXT) break;
    const TScriptToken& t = CurrentToken();
    if (t.type == TK_IDENTIFIER) {
      const std::string name = t.text;
      get_token();
      if (IsDelimiterToken(CurrentToken(), '(')) {
        RecordFunction(s, name, s.next);
      } else if (IsDelimiterToken(CurrentToken(), OP_ARROW) || IsDelimiterToken(CurrentToken(), '.')) {
        do get_token();
        while (tok != ENDOFTEXT && !IsDelimiterToken(CurrentToken(), ')'));
      } else {
        putback();
      }
    } else if (t.type == TK_KEYWORD && IsTypeKeyword(t.tok)) {
      const size_t keyword = s.current;
      get_token();
      if (token_type != TK_IDENTIFIER) {
        putback();
        continue;
      }
      const std::string name = CurrentToken().text;
      get_token();
      if (IsDelimiterToken(CurrentToken(), '(')) {
        RecordFunction(s, name, s.next);
      } else {
        SetTokenPosition(keyword);
        decl_global();
      }
    } else if (t.type == TK_BLOCK && t.op == '{') {
      const int32_t match = t.match;
      SetTokenPosition(match < 0 ? s.tokens.size() - 1 : size_t(match) + 1);
    }
  }
  SetTokenPosition(0);
}

void CallMain(TScriptState& s) {
  s.lvartos = 0;
  s.functos = 0;
  const long entry = find_func("main");
  if (entry < 2) {
    SetTokenPosition(0);
    s.prog = 0;
    sntx_err(8);
  }
  SetTokenPosition(size_t(entry - 1));
  s.current = size_t(entry - 2);
  const TScriptToken& name = s.tokens[s.current];
  token = name.text.c_str();
  token_type = name.type;
  tok = name.tok;
  call();
}

void FreeRun(TScriptState& s) {
  for (TVariable*& v : s.local_var_stack) {
    delete v;
    v = nullptr;
  }
  for (TVariable*& v : s.global_vars) {
    delete v;
    v = nullptr;
  }
  s.global_vars.clear();
  ret_value.DeAllocate();
  ret_value.borrowed = 0;
  ret_value.SetName("arg");
}

// A failure that no script error reported (memory, an exception of a
// library): "Error: " and its text at the current line.
void ReportAtCurrentLine(const char* text) {
  char heading[256];
  std::snprintf(heading, sizeof heading, "Error: %.240s", text);
  ReportRunEndingError(ComposeScriptErrorReport(heading));
}

// A text thrown by a value or a builtin, or a break or continue that no
// loop took, ends the run normally: shown as it was thrown, logged with its
// line.
void ReportThrownText(const std::string& text) { ReportThrownMessage(text); }

// Stack address of the running script's driver frame, and how far below it
// the interpreter may go.
void RecordStackBase(const char* base) {
  gScriptStackBase = base;
  rlimit limit{};
  long allowance = 6L * 1024 * 1024;
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    allowance = long(limit.rlim_cur) - 1536L * 1024;
  if (allowance > 64L * 1024 * 1024) allowance = 64L * 1024 * 1024;
  if (allowance < 256L * 1024) allowance = 256L * 1024;
  gScriptStackAllowance = allowance;
}

// A vector or matrix operation refused during a run ends the run, or throws
// its text where the operation says so.
void LinalgFailureInScript(const char* text, LinalgFailure kind) {
  if (kind == LinalgFailure::ThrownText) ThrowScriptMessage(text);
  ScriptExecutionError(text);
}

// Counts the ticks of kScriptEventInterval while a run lasts. The
// statements only read the count, so quick ones pay no clock reading, and
// the statement after one that ran a whole tick or more (a large transform,
// a filter) lets the windows repaint at once. The counting is a task of a
// thread kept for it; a run lets go of its count at its end without waiting
// for the task to notice, so a stopped run ends at once.
class TEventClock {
public:
  static TEventClock& Shared() {
    static TEventClock clock;
    return clock;
  }
  // False when the clock's thread cannot be had: nothing counts then.
  bool Attach(std::atomic<uint32_t>* ticks) {
    uint64_t run = 0;
    {
      const std::lock_guard<std::mutex> lock(mMutex);
      mTicks = ticks;
      run = ++mRun;
    }
    mChanged.notify_all();  // an earlier run's count, if still going, ends
    std::function<void()> count = [this, run] { Count(run); };
    if (mThread.Run(count)) return true;
    Detach();
    return false;
  }
  // Once it returns the clock no longer touches the count it had.
  void Detach() {
    {
      const std::lock_guard<std::mutex> lock(mMutex);
      mTicks = nullptr;
    }
    mChanged.notify_all();
  }

private:
  void Count(uint64_t run) {
    std::unique_lock<std::mutex> lock(mMutex);
    const auto gone = [&] { return mRun != run || !mTicks; };
    while (!gone())
      if (!mChanged.wait_for(lock, kScriptEventInterval, gone)) mTicks->fetch_add(1, std::memory_order_relaxed);
  }

  std::mutex mMutex;
  std::condition_variable mChanged;
  std::atomic<uint32_t>* mTicks = nullptr;
  uint64_t mRun = 0;  // which run's count mTicks is
  InOrderThread mThread;
};

// The run's count attached to the clock for the run's lifetime.
class TEventClockRun {
public:
  explicit TEventClockRun(TScriptState& state) {
    state.clockTicking = TEventClock::Shared().Attach(&state.clockTicks);
    state.runStart = std::chrono::steady_clock::now();
  }
  ~TEventClockRun() { TEventClock::Shared().Detach(); }
  TEventClockRun(const TEventClockRun&) = delete;
  TEventClockRun& operator=(const TEventClockRun&) = delete;
};

class TRunFlag {
public:
  TRunFlag() : previousLinalgHandler(SetLinalgErrorHandler(LinalgFailureInScript)) { gRunning = true; }
  ~TRunFlag() {
    SetLinalgErrorHandler(previousLinalgHandler);
    gRunning = false;
    gScript = nullptr;
    gNotifyImageRemoved = gPreviousNotifier;
    gValueOwnsObject = nullptr;
    gNotifyObjectRemoved = nullptr;
    gScriptStackBase = nullptr;
  }
  TRunFlag(const TRunFlag&) = delete;
  TRunFlag& operator=(const TRunFlag&) = delete;

private:
  LinalgErrorHandler previousLinalgHandler;
};

}  // namespace scriptDriver

using namespace scriptDriver;

ScriptRunObserver SetScriptRunObserver(ScriptRunObserver observer) {
  ScriptRunObserver previous = std::move(gObserver);
  gObserver = std::move(observer);
  return previous;
}

void SetScriptStatementBudget(long long statements) { gStatementBudget = statements; }
void SetScriptQuitRequest(std::function<void()> request) { gQuitRequest = std::move(request); }

ScriptWindowHooks SetScriptWindowHooks(ScriptWindowHooks hooks) {
  ScriptWindowHooks previous = std::move(gWindowHooks);
  gWindowHooks = std::move(hooks);
  return previous;
}

const ScriptWindowHooks& GetScriptWindowHooks() { return gWindowHooks; }

void NotifyScriptMainEnding() {
  if (!gObserver || !gScript) return;
  std::vector<const TVariable*> variables;
  for (const TVariable* v : gScript->global_vars) variables.push_back(v);
  const long savedTop = gScript->functos > 0 ? gScript->call_stack[0] : 0;
  for (long k = savedTop; k < gScript->lvartos; ++k)
    if (const TVariable* v = gScript->local_var_stack[size_t(k)]) variables.push_back(v);
  gObserver(variables);
}

bool ScriptIsRunning() { return gRunning; }

bool ScriptAtRest() { return gScript && gScript->functos <= 1; }

void ProcessScriptEvents() {
  if (ScriptAtRest()) ProcessEngineEventsAtRest();
  else ProcessEngineEvents();
}

bool ScriptStopped() { return gRunning && (gAbort.load() || gStopAnnounced); }

bool RequestScriptStop() {
  if (!gRunning) return false;
  if (!gStopAnnounced) WriteStatus("\nAborting Script...");
  gStopAnnounced = true;
  gAbort = true;
  return true;
}

void PollScriptEvents() {
  TScriptState& s = *gScript;
  if (s.statementBudget > 0 && --s.statementBudget == 0) ExitScript();
  // The events are handled after a statement that lasted a tick or more,
  // and otherwise every 32 statements once a tick has passed since they
  // were last handled. Without the clock's thread the run reads the clock
  // itself every 32 statements, so a long statement is seen there within
  // 32 statements.
  if (!s.clockTicking && --s.clockCountdown <= 0) {
    s.clockCountdown = 32;
    s.clockTicks.store(uint32_t((std::chrono::steady_clock::now() - s.runStart) / kScriptEventInterval),
                       std::memory_order_relaxed);
  }
  const uint32_t ticks = s.clockTicks.load(std::memory_order_relaxed);
  const bool longStatement = ticks - s.ticksAtLastPoll >= 2;
  s.ticksAtLastPoll = ticks;
  // The run is at rest between the statements of main only: a statement
  // that calls a user function (in an expression, as in Foo(a, g()), or on
  // its own) holds its values until it ends, so the events handed out from
  // the function's body are those of work. A close or Quit held for the
  // work of the last statement is done before the next one at rest.
  const bool atRest = ScriptAtRest();
  const bool heldWork = atRest && HeldWorkWaiting();
  if (--s.pollCountdown <= 0 || longStatement || heldWork) {
    if (longStatement || ticks != s.ticksAtLastEvents || heldWork) {
      s.pollCountdown = 32;
      s.ticksAtLastEvents = ticks;
      ProcessScriptEvents();
    }
  }
  // The run's own record of its stop counts too: a calculation that starts
  // takes back a stop from before it (CalculationScope), which may have
  // been this run's.
  // Whatever stopped the run (a Stop, Control+Period, Quit, the close of
  // its window or of the document its calculation ran on), the log says so.
  if (ScriptStopped()) EndRunOnItsStop();
}

void InitializeWorkingDirectory() {
  QSettings settings;
  gTheScriptFilePath = settings.value("scripting/opendirectory").toString();
  if (gTheScriptFilePath.isEmpty()) gTheScriptFilePath = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

void ReportScriptCurrentlyRunning(const QString& command) {
  const QString work = RunningWork();
  ReportOnItsOwnLine(QStringLiteral("Script is currently running: \"%1\" waits for %2; stop it or let it end first\n")
                         .arg(command, work.isEmpty() ? QStringLiteral("it") : work));
}

bool ExecuteScript(const char* text, long length) {
  if (gRunning) {
    ReportScriptCurrentlyRunning(QStringLiteral("Run"));
    return false;
  }
  if (!text || length < 0) return false;
  // The one work under way until the run ends: what the user would start
  // meanwhile is refused with the script's name.
  const WorkScope work(QStringLiteral("the script \"%1\"").arg(QString::fromStdString(ScriptNameOfRuns())));
  TRunFlag running;
  const TRunBoxesInLog boxesInLog;
  TScriptState state;
  gScript = &state;
  const char stackMark = 0;
  RecordStackBase(&stackMark);
  gPreviousNotifier = gNotifyImageRemoved;
  gNotifyImageRemoved = ImageRemoved;
  gValueOwnsObject = ValueOwns;
  gNotifyObjectRemoved = ObjectRemoved;
  state.local_var_stack.assign(size_t(kMaxLocalVariables), nullptr);
  state.unscoped.assign(size_t(kMaxLocalVariables), 0);
  state.call_stack.assign(size_t(kMaxNestedCalls), 0);
  const TEventClockRun eventClock(state);
  state.statementBudget = gStatementBudget;
  ForgetZeroDivisors();
  gAbort = false;
  gStopAnnounced = false;
  ret_value.DeAllocate();
  ret_value.borrowed = 0;
  ret_value.SetName("arg");

  bool result = true;
  bool quit = false;
  try {
    try {
      PrepareText(state, text, length);
      TokenizeProgram();
      CheckBalancedBraces();
      prescan();
      CallMain(state);
    } catch (ScriptThrownMessage& message) {
      ReportThrownText(message.text);
    } catch (ScriptLoopSignal& signal) {
      ReportThrownText(signal.text());
    } catch (ScriptEndRequest&) {
      quit = true;
    } catch (const char* message) {
      ReportThrownText(message ? message : "");
    } catch (ScriptAbort&) {
      result = false;
    } catch (std::bad_alloc&) {
      // The run's values are let go before the box: it is drawn, and the
      // program goes on, in the memory they held.
      const std::string report = ComposeScriptErrorReport(
          ("Error: " + OutOfMemoryTextOf(QStringLiteral("running the script"))).toStdString().c_str());
      FreeRun(state);
      ReportRunEndingError(report);
      result = false;
    } catch (std::exception& e) {
      ReportAtCurrentLine(e.what());
      result = false;
    } catch (...) {
      ReportAtCurrentLine("Unknown error");
      result = false;
    }
  } catch (...) {
    // A report that could not be shown: the run still ends in order.
    result = false;
  }
  FreeRun(state);
  if (gWindowHooks.closeScriptProgressBar) gWindowHooks.closeScriptProgressBar();
  if (quit && gQuitRequest) gQuitRequest();
  return result;
}
