#include "script/builtins/ImageBuiltins.h"

#include <cstdio>
#include <cstring>

#include <QFileInfo>

#include "core/numeric/Messages.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "core/files/ScriptFolder.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWindows.h"

namespace imageBuiltins {

void FailWith(const char* format, const TVariable& argument) {
  char text[256];
  std::snprintf(text, sizeof text, format, argument.name);
  ScriptExecutionError(text);
}

void ReportWith(const char* format, const TVariable& argument) {
  char text[256];
  std::snprintf(text, sizeof text, format, argument.name);
  PutMessage(text);
}

TVariable& NamedArgument(TVariable& argument) {
  if (std::strcmp(argument.name, "arg") == 0) return argument;
  TVariable* variable = find_var(argument.name);
  return variable ? *variable : argument;
}

QString ScriptFilePath(const char* text) {
  const QString name = QString::fromLatin1(text ? text : "");
  if (name.contains(QLatin1Char('/'))) return name;
  return gTheScriptFilePath + QLatin1Char('/') + name;
}

void RequireExistingFile(const char* text, const QString& path) {
  if (QFileInfo::exists(path)) return;
  char message[600];
  std::snprintf(message, sizeof message, "The file %.500s was not found", text ? text : "");
  ScriptExecutionError(message);
}

void RefreshShownImage(TImage* image) {
  if (!image || !image->GetWindow()) return;
  image->Update(true);
  const ScriptWindowHooks& hooks = GetScriptWindowHooks();
  if (hooks.updateWindow)
    hooks.updateWindow(image);
  else
    image->UpdateWindow();
}

void ShowImageOfValue(TVariable& value, TImage* image) {
  if (image->GetWindow())
    RefreshShownImage(image);
  else
    image->Display(nullptr, nullptr);
  // A temporary's image now belongs to its window.
  if (std::strcmp(value.name, "arg") == 0 && image->GetWindow() && value.object == image) value.object = nullptr;
}

TImage* NewFloatImage(int width, int height, const float* pixels) {
  return new TImage(width, height, pixels, 90.0f, FloatData);
}

int ReturnObject(void* object, int kind) {
  ret_value.DeAllocate();
  ret_value.type = kind;
  ret_value.object = object;
  return 1;
}

int ReturnImage(TImage* image) { return ReturnObject(image, IMAGE); }

int ReturnVolume(TImage3D* volume) {
  return ReturnObject(volume, volume->array && volume->array->isComplex ? COMPLEXIMAGE3D : IMAGE3D);
}

}  // namespace imageBuiltins
