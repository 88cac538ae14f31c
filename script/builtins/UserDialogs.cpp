// The dialog builtins: messages, error numbers, yes/no questions, a number
// prompt and the choice of two open images. The dialogs are modal; they are
// reached through the application hooks, so a run without them sees a
// cancel.

#include <cstdint>
#include <cstdio>

#include "core/numeric/Messages.h"
#include "image/TImage.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptApplication.h"
#include "script/interpreter/ScriptErrors.h"

namespace userDialogs {

const char* textOf(const TVariable& value) {
  const char* text = value.GetText();
  return text ? text : "";
}

int answer(bool accepted) {
  ret_value.SetNumber(accepted ? 1.0f : 0.0f);
  return 1;
}

// The caller's image variable an argument names.
TVariable* imageVariable(TVariable& argument, const char* builtin) {
  TVariable* variable = OutputVariable(argument, builtin);
  if (!variable->IsImageKind()) {
    char text[256];
    std::snprintf(text, sizeof text, "Argument %s to %s is not an image variable", argument.name, builtin);
    ScriptExecutionError(text);
  }
  return variable;
}

// The variable refers to the window's image from now on.
void referTo(TVariable* variable, TImage* image) {
  if (variable->object == image) return;
  const uint8_t undeclared = variable->undeclared;
  variable->DeAllocate();
  variable->type = image && image->IsComplex() ? COMPLEXIMAGE : IMAGE;
  variable->object = image;
  variable->borrowed = image ? 1 : 0;
  variable->undeclared = undeclared;
}

int chooseTwoImages(TVariable& firstArgument, TVariable& secondArgument, const char* prompt, const char* title,
                    const char* builtin) {
  TVariable* first = imageVariable(firstArgument, builtin);
  TVariable* second = imageVariable(secondArgument, builtin);
  TImage* a = first->Image();
  TImage* b = second->Image();
  const auto& choose = GetScriptApplicationHooks().chooseTwoImages;
  if (!choose || !choose(prompt, title, a, b)) return answer(false);
  referTo(first, a);
  referTo(second, b);
  return answer(true);
}

}  // namespace userDialogs

int call_OkDialog() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) < 1) return 0;
  if (args[0].type == STRING) PutScriptUsersMessage(QString::fromLatin1(userDialogs::textOf(args[0])));
  return 1;
}

int call_ErrorDialog() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 1;
  char text[256];
  std::snprintf(text, sizeof text, "Error: %d", int(int16_t(ScriptTruncate(args[0].GetNumber()))));
  PutScriptUsersMessage(QString::fromLatin1(text));
  return 1;
}

int call_OkCancelDialog() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) < 1) return 0;
  ret_value.SetNumber(0.0f);
  if (args[0].type != STRING) return 1;
  const auto& ask = GetScriptApplicationHooks().okCancel;
  return userDialogs::answer(ask && ask(userDialogs::textOf(args[0])));
}

int call_TwoButtonDialog() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 3) return 1;
  if (args[0].type != STRING || args[1].type != STRING || args[2].type != STRING) return userDialogs::answer(false);
  const auto& ask = GetScriptApplicationHooks().twoButton;
  return userDialogs::answer(ask && ask(userDialogs::textOf(args[0]), userDialogs::textOf(args[1]),
                                        userDialogs::textOf(args[2])));
}

int call_ContinueCancelDialog() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1 || args[0].type != STRING) return 1;
  const auto& ask = GetScriptApplicationHooks().continueCancel;
  return userDialogs::answer(ask && ask(userDialogs::textOf(args[0])));
}

int call_GetNumber() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n != 2 && n != 3) return 0;
  if (args[0].type != STRING) return userDialogs::answer(false);
  float value = args[1].GetNumber();
  TVariable* receiver = OutputVariable(args[n - 1], "GetNumber");
  const auto& ask = GetScriptApplicationHooks().getNumber;
  if (!ask || !ask(userDialogs::textOf(args[0]), value)) return userDialogs::answer(false);
  const uint8_t undeclared = receiver->undeclared;
  receiver->DeAllocate();
  receiver->SetNumber(value);
  receiver->undeclared = undeclared;
  return userDialogs::answer(true);
}

int call_GetTwoImagesWithPrompt() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 4) return 0;
  const char* prompt = args[0].type == STRING ? userDialogs::textOf(args[0]) : nullptr;
  const char* title = args[1].type == STRING ? userDialogs::textOf(args[1]) : nullptr;
  return userDialogs::chooseTwoImages(args[2], args[3], prompt, title, "GetTwoImagesWithPrompt");
}

int call_GetTwoImages() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  return userDialogs::chooseTwoImages(args[0], args[1], nullptr, nullptr, "GetTwoImages");
}
