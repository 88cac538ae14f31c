#include "script/builtins/ImageBuiltinSupport.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "core/drawing/TObjectSurface.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/progress/EngineHooks.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/TSectionImage.h"
#include "script/builtins/Arguments.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWindows.h"

namespace imageBuiltins {

TVariable& Resolve(TVariable& argument) {
  if (argument.type != UNTYPED || argument.object || std::strcmp(argument.name, "arg") == 0) return argument;
  TVariable* v = find_var(argument.name);
  return v && !v->object ? *v : argument;
}

bool IsRealImageKind(const TVariable& v) {
  if (v.type == COMPLEXIMAGE) return false;
  return v.type == IMAGE && !(v.Image() && v.Image()->IsComplex());
}

void Fail(const char* format, const char* name) {
  char text[256];
  std::snprintf(text, sizeof text, format, name);
  ScriptExecutionError(text);
}

void Report(const char* format, const char* name) {
  char text[256];
  std::snprintf(text, sizeof text, format, name);
  PutMessage(text);
}

TVariable& NamedImageVariable(TVariable& argument, const char* kindMessage) {
  TVariable* v = find_image_var(argument);
  if (!v || !v->IsImageKind()) Fail(kindMessage, argument.name);
  return *v;
}

TImage* CallerImage(TVariable& argument, const char* kindMessage) {
  TImage* image = NamedImageVariable(argument, kindMessage).Image();
  if (!image) Report("The Image %s does not exist", argument.name);
  return image;
}

TImage* ImageOrReport(TVariable& argument, const char* kindMessage) {
  TImage* image = ImageArgument(Resolve(argument), kindMessage);
  if (!image) Report("The Image %s does not exist", argument.name);
  return image;
}

TImage* ResolvedImage(TVariable& argument, const char* kindMessage) {
  TVariable* v = find_image_var(argument);
  if (!v) Fail(kindMessage, argument.name);
  TImage* image = nullptr;
  if (v->IsImageKind()) {
    image = v->Image();
  } else if (v->IsImage3DKind()) {
    if (v->Image3D()) image = v->Image3D()->currentImage;
  } else if (v->type == IMAGESTACK) {
    if (v->Stack()) image = v->Stack()->mCurrentImage;
  } else {
    Fail(kindMessage, argument.name);
  }
  if (!image) Report("The Image %s does not exist", argument.name);
  return image;
}

void RefitShownImage(TImage* image) {
  TObjectWindow* window = image ? image->GetWindow() : nullptr;
  if (!window) return;
  const auto& hooks = GetScriptWindowHooks();
  if (!hooks.fitWindowToImage) {
    RefreshShownImage(image);
    return;
  }
  image->Update(true);
  hooks.fitWindowToImage(window);
}

void SetOutput(TVariable& argument, float x, const char* builtin) {
  TVariable* v = OutputVariable(argument, builtin);
  v->DeAllocate();
  v->SetNumber(x);
}

void RunImageWork(const TImage& image, const std::function<void()>& work) {
  const long long pixels = static_cast<long long>(image.mWidth) * image.mHeight;
  if (pixels < kPaintedWorkPixels) {
    work();
    return;
  }
  RunOffInterfaceThread([&work, pixels] {
    std::optional<FFTWFewTransformsScope> once;
    if (uint64_t(pixels) >= kThreadedTransformValues) once.emplace();
    work();
  });
}

}  // namespace imageBuiltins
