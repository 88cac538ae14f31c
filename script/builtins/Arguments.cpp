#include "script/builtins/Arguments.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "image/TImage.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/values/TVariable.h"

namespace scriptArguments {

[[noreturn]] void ArgumentError(const char* message, const TVariable& argument) {
  char text[256];
  std::snprintf(text, sizeof text, message, argument.name);
  ScriptExecutionError(text);
}

// Ends the run with "<what>: <value> <reason>".
[[noreturn]] void ValueError(const char* what, float x, const char* reason) {
  char value[64];
  FormatRangeValue(value, sizeof value, x);
  char text[320];
  std::snprintf(text, sizeof text, "%.200s: %s %s", what, value, reason);
  ScriptExecutionError(text);
}

bool IsComputed(const TVariable& argument) { return std::strcmp(argument.name, "arg") == 0; }

// The argument starting at token `start` is a name alone (a "," or ")"
// after it).
bool IsLoneName(size_t start) {
  const auto& tokens = gScript->tokens;
  if (start + 1 >= tokens.size() || tokens[start].type != TK_IDENTIFIER) return false;
  const TScriptToken& next = tokens[start + 1];
  return next.type == TK_DELIMITER && (next.op == ',' || next.op == ')');
}

}  // namespace scriptArguments

using namespace scriptArguments;

int GetFunctionParameters(TVariable* args, bool lendVariables) {
  ret_value.DeAllocate();
  get_token();
  if (CurrentOperator() != '(') sntx_err(12);
  get_token();
  if (CurrentOperator() == ')') return 0;
  putback();
  for (int i = 0;; ++i) {
    const size_t start = gScript->next;
    if (lendVariables && IsLoneName(start)) {
      get_token();
      atom(&args[i], true);
      putback();
    } else {
      eval_exp(args[i]);
    }
    get_token();
    // Only a variable written alone lends its name to the argument.
    const TScriptToken& first = gScript->tokens[start];
    if (!(gScript->current == start + 1 && first.type == TK_IDENTIFIER)) args[i].SetName("arg");
    if (CurrentOperator() == ')') return i + 1;
    if (CurrentOperator() != ',') sntx_err(0);
    if (i + 1 == kMaxBuiltinArguments) {
      get_token();
      if (CurrentOperator() == ')') return kMaxBuiltinArguments;
      ScriptExecutionError("Too many function arguments");
    }
  }
}

TVariable* find_image_var(TVariable& argument) {
  if (IsComputed(argument)) return &argument;
  return find_var(argument.name);
}

float NumberArgument(TVariable& argument) { return argument.GetNumber(); }

float WidthArgument(TVariable& argument, const char* what) {
  const float x = argument.GetNumber();
  if (x == 0.0f || std::isnan(x)) ValueError(what, x, "is not a valid width");
  return x;
}

float AngleArgument(TVariable& argument, const char* what) {
  const float x = argument.GetNumber();
  if (!std::isfinite(x)) ValueError(what, x, "is not a finite number");
  return x;
}

float QuantityArgument(TVariable& argument, const char* what, const char* quantity, QuantityRange range) {
  const float x = argument.GetNumber();
  bool valid = std::isfinite(x);
  switch (range) {
    case QuantityRange::Finite: break;
    case QuantityRange::NotNegative: valid = valid && x >= 0.0f; break;
    case QuantityRange::Positive: valid = valid && x > 0.0f; break;
    case QuantityRange::CellAngle: valid = valid && x > 0.0f && x < 180.0f; break;
  }
  if (!valid) {
    char reason[128];
    std::snprintf(reason, sizeof reason, "is not a valid %.100s", quantity);
    ValueError(what, x, reason);
  }
  return x;
}

const char* StringArgument(TVariable& argument, const char* message) {
  if (argument.type != STRING) ArgumentError(message, argument);
  const char* text = argument.GetText();
  return text ? text : "";
}

TImage* ImageArgument(TVariable& argument, const char* message) {
  if (!argument.IsImageKind()) ArgumentError(message, argument);
  return argument.Image();
}

TImage3D* Image3DArgument(TVariable& argument, const char* message) {
  if (!argument.IsImage3DKind()) ArgumentError(message, argument);
  return argument.Image3D();
}

TImageStack* StackArgument(TVariable& argument, const char* message) {
  if (argument.type != IMAGESTACK) ArgumentError(message, argument);
  return argument.Stack();
}

TVariable* OutputVariable(TVariable& argument, const char* builtin) {
  TVariable* v = IsComputed(argument) ? nullptr : find_var(argument.name);
  if (!v) {
    char text[256];
    std::snprintf(text, sizeof text, "Argument %s to %s must be a variable", argument.name, builtin);
    ScriptExecutionError(text);
  }
  return v;
}

void NamedArgumentError(const char* message, const TVariable& argument) { ArgumentError(message, argument); }
