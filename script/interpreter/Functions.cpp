// User functions: the call, its argument copies, the binding of parameters
// (by value or by reference with "&") and the closing of the call record.
// A call that an exception leaves is closed on the way out too.

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptRunObserver.h"

namespace scriptFunctions {


void Unbind(const TScopeRecord& scope) {
  for (int32_t symbol : scope.bound) {
    auto& chain = gScript->bindings[size_t(symbol)];
    if (!chain.empty()) chain.pop_back();
  }
}

void func_push(long savedTop) {
  TScriptState& s = *gScript;
  if (s.functos >= kMaxNestedCalls) sntx_err(10);
  s.call_stack[size_t(s.functos++)] = savedTop;
  s.scope_stack.push_back(TScopeRecord{savedTop, {}});
}

// Frees the values above the innermost call's saved top and closes its
// record and scope; returns the saved top.
long func_pop() {
  TScriptState& s = *gScript;
  if (s.functos <= 0) return s.lvartos;
  const long savedTop = s.call_stack[size_t(s.functos - 1)];
  if (!s.scope_stack.empty()) {
    Unbind(s.scope_stack.back());
    s.scope_stack.pop_back();
  }
  for (long k = s.lvartos - 1; k >= savedTop && k >= 0; --k) {
    if (s.unscoped[size_t(k)]) {
      s.unscoped[size_t(k)] = 0;
      --s.unscopedCount;
    }
    TVariable* v = s.local_var_stack[size_t(k)];
    s.local_var_stack[size_t(k)] = nullptr;
    delete v;
  }
  --s.functos;
  return savedTop;
}

void get_args(const char* functionName) {
  TScriptState& s = *gScript;
  get_token();
  if (!IsDelimiter('(')) sntx_err(12);
  std::vector<std::unique_ptr<TVariable>> arguments;
  do {
    if (arguments.size() >= size_t(kMaxFunctionArguments)) ScriptExecutionError("Too many function arguments");
    arguments.push_back(std::make_unique<TVariable>());
    eval_exp(*arguments.back());
    get_token();
  } while (IsDelimiter(','));
  if (!IsDelimiter(')')) sntx_err(12);
  (void)functionName;
  const bool wasPassing = s.passing_args;
  s.passing_args = true;
  for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
    TVariable* value = it->release();
    // Each argument is the callee's own value.
    value->MakeOwnCopy();
    try {
      local_push(value);
    } catch (...) {
      s.passing_args = wasPassing;
      throw;
    }
  }
  s.passing_args = wasPassing;
}

// Binds the parameters of the function whose list starts at the current
// position to the arguments pushed above savedTop. Too few arguments are
// reported at the call (callEnd: the position after its argument list).
void get_params(long savedTop, const char* functionName, size_t callEnd) {
  TScriptState& s = *gScript;
  long k = s.lvartos - 1;  // the first argument
  get_token();
  if (IsDelimiter(')')) return;
  for (;;) {
    if (!(token_type == TK_KEYWORD && IsTypeKeyword(tok))) sntx_err(9);
    const int declared = tok;
    get_token();
    const bool byReference = IsDelimiter('&');
    if (byReference) get_token();
    if (k < savedTop) {
      char message[256];
      std::snprintf(message, sizeof message, "Too few arguments in the call of %.200s", functionName);
      SetTokenPosition(callEnd);
      ScriptExecutionError(message);
    }
    TVariable* argument = s.local_var_stack[size_t(k)];
    if (s.unscoped[size_t(k)]) {
      s.unscoped[size_t(k)] = 0;
      --s.unscopedCount;
    }
    if (byReference) {
      char taken[32];
      std::snprintf(taken, sizeof taken, "%.31s", argument->name);
      argument->SetName("arg");
      argument->next = std::strcmp(taken, "arg") == 0 ? nullptr : find_var(taken);
      if (argument->next == argument) argument->next = nullptr;
    }
    argument->SetName(CurrentToken().text.c_str());
    argument->undeclared = 0;
    // A variable that holds no object (an image never given one, a
    // simulation whose window closed) gives no value: the parameter is an
    // empty value of its declared kind, so that its use says which object
    // does not exist.
    if (argument->type == UNTYPED && !argument->object && declared != INT && declared != NUMBER && declared != CMPLX &&
        declared != STRING)
      argument->type = tokens(declared);
    // Entered in the callee's scope.
    const int32_t symbol = InternSymbol(argument->name);
    auto& chain = s.bindings[size_t(symbol)];
    const int32_t depth = int32_t(s.scope_stack.size());
    if (!chain.empty() && chain.back().depth == depth) {
      chain.back().variable = argument;
    } else {
      chain.push_back({depth, argument});
      s.scope_stack.back().bound.push_back(symbol);
    }
    --k;
    get_token();
    if (IsDelimiter(',')) {
      get_token();
      continue;
    }
    if (IsDelimiter(')')) return;
    sntx_err(12);
  }
}

// Closes the call record however the body ends.
class TCallRecordGuard {
public:
  explicit TCallRecordGuard(long savedTop) : mSavedTop(savedTop) {}
  ~TCallRecordGuard() {
    if (!gScript) return;
    func_pop();
    gScript->lvartos = mSavedTop;
  }
  TCallRecordGuard(const TCallRecordGuard&) = delete;
  TCallRecordGuard& operator=(const TCallRecordGuard&) = delete;

private:
  long mSavedTop;
};

}  // namespace scriptFunctions

using namespace scriptFunctions;

long find_func(const char* name) {
  if (!gScript || !name) return -1;
  // Functions are recorded under their first 31 characters; a look-up
  // takes the name exactly as given.
  const auto it = gScript->func_map.find(name);
  return it == gScript->func_map.end() ? -1 : it->second;
}

void call() {
  TScriptState& s = *gScript;
  TScriptToken& nameToken = s.tokens[s.current];
  if (nameToken.function == -2) nameToken.function = int32_t(find_func(nameToken.text.c_str()));
  const long entry = nameToken.function;
  const std::string functionName = nameToken.text;
  if (entry < 0) sntx_err(8);
  const long savedTop = s.lvartos;
  get_args(functionName.c_str());
  const size_t after = s.next;
  func_push(savedTop);
  {
    TCallRecordGuard record(savedTop);
    SetTokenPosition(size_t(entry));
    get_params(savedTop, functionName.c_str(), after);
    interp_block();
    s.returning = false;
    if (s.functos == 1) NotifyScriptMainEnding();
  }
  SetTokenPosition(after);
}
