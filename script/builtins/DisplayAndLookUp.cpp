// ShowImage and DisplayAt, tables of images, UpdateImage, the survey mode,
// and the images of open windows by name, by tag and by number.

#include <QString>

#include <cstdio>
#include <cstring>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TSectionImage.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWindows.h"

using namespace imageBuiltins;

namespace scriptDisplay {

bool IsUntitled(const QString& name) { return name.isEmpty() || name.contains(QLatin1String("untitled"), Qt::CaseInsensitive); }

// The image of a shown-image argument of the caller, or null after the
// message box "%s is not an image".
TImage* ShownImageArgument(TVariable& value, TVariable& argument, const char* kindMessage) {
  if (!value.IsImageKind()) FailWith(kindMessage, argument);
  if (!value.Image()) ReportWith("%s is not an image", argument);
  return value.Image();
}

// A window's own image in ret_value: borrowed, never freed through it.
int ReturnWindowImage(TImage* image) {
  ret_value.DeAllocate();
  ret_value.type = image && image->IsComplex() ? COMPLEXIMAGE : IMAGE;
  ret_value.object = image;
  ret_value.borrowed = image ? 1 : 0;
  ret_value.undeclared = 0;
  return 1;
}

// The two-argument look-ups: the caller's image variable of argument 1
// refers to the window's image from now on (its kind and name stay; an
// image it owned alone is released, one a window shows stays the window's).
void ReferToWindowImage(TVariable& argument, TImage* image, const char* builtin) {
  TVariable* variable = OutputVariable(argument, builtin);
  if (!variable->IsImageKind()) {
    char text[256];
    std::snprintf(text, sizeof text, "Argument %s to %s is not an image variable", argument.name, builtin);
    ScriptExecutionError(text);
  }
  const int type = variable->type;
  variable->DeAllocate();
  variable->type = type;
  variable->object = image;
  variable->borrowed = 1;
}

TImage* FindByTag(const char* tag) {
  const ScriptWindowHooks& hooks = GetScriptWindowHooks();
  return hooks.findImageWithWindowTag ? hooks.findImageWithWindowTag(tag) : nullptr;
}

// The tag of a one-argument look-up: A<n> for a number, the text (at most
// 31 characters) for a string; other kinds end the run.
void TagOfArgument(TVariable& argument, char* tag, const char* builtin) {
  if (argument.IsNumber()) {
    std::snprintf(tag, 32, "A%d", inear(argument.GetNumber()));
  } else if (argument.type == STRING) {
    std::snprintf(tag, 32, "%s", argument.GetText() ? argument.GetText() : "");
  } else {
    char text[256];
    std::snprintf(text, sizeof text, "Argument %s to %s is not a number or a string", argument.name, builtin);
    ScriptExecutionError(text);
  }
}

[[noreturn]] void NotFound(const char* name) {
  char text[256];
  std::snprintf(text, sizeof text, "The image '%s' does not exist", name);
  ScriptExecutionError(text);
}

void ReportNotFound(const char* name) {
  char text[256];
  std::snprintf(text, sizeof text, "The image '%s' does not exist", name);
  PutMessage(text);
}

}  // namespace scriptDisplay

using namespace scriptDisplay;

int call_showimage() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) < 1) return 0;
  TVariable& value = NamedArgument(args[0]);
  const QString displayName = QString::fromLatin1(args[0].name);
  if (value.IsImage3DKind()) {
    TImage3D* volume = value.Image3D();
    if (!volume) FailWith("The 3D Image %s does not exist", args[0]);
    if (IsUntitled(volume->name)) volume->SetName(displayName);
    volume->Display();
    if (volume->currentImage && volume->currentImage->GetWindow()) {
      volume->ResetData();
      RefreshShownImage(volume->currentImage);
      // The window owns the volume through its section from now on.
      if (std::strcmp(args[0].name, "arg") == 0 && value.object == volume) value.LeaveToWindow();
    }
    return 0;
  }
  if (!value.IsImageKind()) FailWith("Argument %s to showimage is not an image", args[0]);
  TImage* image = value.Image();
  if (!image) FailWith("The Image %s does not exist", args[0]);
  if (IsUntitled(image->GetName())) image->SetName(displayName);
  ShowImageOfValue(value, image);
  return 0;
}

int call_DisplayAt() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 3) return 0;
  TVariable& value = NamedArgument(args[0]);
  TImage* image = ShownImageArgument(value, args[0], "Argument %s to DisplayAt is not an image");
  if (!image) return 0;
  image->mWindowPosition[0] = inear(NumberArgument(args[1]));
  image->mWindowPosition[1] = inear(NumberArgument(args[2]));
  ShowImageOfValue(value, image);
  return 0;
}

int call_CreateTableFromImage() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) < 1) return 0;
  if (std::strcmp(args[0].name, "arg") != 0 && !find_var(args[0].name))
    FailWith("Argument %s to CreateTableFromImage does not exist", args[0]);
  TVariable& value = NamedArgument(args[0]);
  if (!value.IsImageKind()) FailWith("Argument %s to CreateTableFromImage is not an image", args[0]);
  if (!value.Image()) {
    ReportWith("The Image %s does not exist", args[0]);
    return 0;
  }
  auto* copy = new TImage(*value.Image());
  copy->SetDisplayType(kDisplayTable);
  copy->Display(nullptr, nullptr);
  // Without a table window the copy has no owner.
  if (!copy->GetWindow()) delete copy;
  return 0;
}

int call_UpdateImage() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) < 1) return 0;
  TVariable& value = NamedArgument(args[0]);
  if (!value.IsImageKind()) FailWith("Argument %s to UpdateImage is not an image", args[0]);
  if (!value.Image()) {
    ReportWith("The Image %s does not exist", args[0]);
    return 0;
  }
  RefreshShownImage(value.Image());
  return 0;
}

int call_GetSurveyMode() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 0;
  TImage* image = ShownImageArgument(NamedArgument(args[0]), args[0], "Argument %s to GetSurveyMode is not an image");
  if (!image) return 0;
  ret_value.SetNumber(float(image->mSurveyMode));
  return 1;
}

int call_SetSurveyMode() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  TImage* image = ShownImageArgument(NamedArgument(args[0]), args[0], "Argument %s to SetSurveyMode is not an image");
  if (!image) return 0;
  image->SetSurveyMode(SurveyMode(inear(NumberArgument(args[1]))));
  RefreshShownImage(image);
  return 0;
}

int call_getnamedimage() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  if (count != 1 && count != 2) return 0;
  TVariable& nameArgument = count == 1 ? args[0] : args[1];
  const char* name = StringArgument(NamedArgument(nameArgument), "Argument %s to GetNamedImage is not a string");
  const ScriptWindowHooks& hooks = GetScriptWindowHooks();
  TImage* image = hooks.findImageWithWindowName ? hooks.findImageWithWindowName(name) : nullptr;
  if (count == 1) {
    if (!image) NotFound(name);
    return ReturnWindowImage(image);
  }
  if (image) ReferToWindowImage(args[0], image, "GetNamedImage");
  ret_value.SetNumber(image ? 1.0f : 0.0f);
  return 1;
}

int call_gettaggedimage() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  char tag[32];
  if (count == 1) {
    TagOfArgument(NamedArgument(args[0]), tag, "GetTaggedImage");
    TImage* image = FindByTag(tag);
    if (!image) NotFound(tag);
    return ReturnWindowImage(image);
  }
  if (count != 2) return 0;
  if (NamedArgument(args[1]).type != STRING) ScriptExecutionError("Second argument is not of type STRING");
  std::snprintf(tag, sizeof tag, "%s", NamedArgument(args[1]).GetText() ? NamedArgument(args[1]).GetText() : "");
  TImage* image = FindByTag(tag);
  if (!image) NotFound(tag);
  ReferToWindowImage(args[0], image, "GetTaggedImage");
  ret_value.SetNumber(1.0f);
  return 1;
}

int call_getnumberedimage() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  char tag[32];
  if (count == 1) {
    TagOfArgument(NamedArgument(args[0]), tag, "GetNumberedImage");
    TImage* image = FindByTag(tag);
    if (!image) {
      ReportNotFound(tag);
      return ReturnImage(nullptr);
    }
    return ReturnWindowImage(image);
  }
  if (count != 2) return 0;
  std::snprintf(tag, sizeof tag, "A%d", inear(NumberArgument(args[1])));
  TImage* image = FindByTag(tag);
  if (image)
    ReferToWindowImage(args[0], image, "GetNumberedImage");
  else
    ReportNotFound(tag);
  ret_value.SetNumber(image ? 1.0f : 0.0f);
  return 1;
}
