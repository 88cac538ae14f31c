// Print, Result, SetName and Negate.

#include <cstdio>
#include <cstring>

#include "core/drawing/LineFeeds.h"
#include "core/drawing/TString.h"
#include "core/linalg/Matrix.h"
#include "core/linalg/Vector.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/TSectionImage.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWindows.h"

namespace scriptPrinting {

// The text Print and Result write for a value, cut at the string length
// (CutToScriptStringLength), with the line-feed rule applied. A value without text (an image) is written
// as its kind, name and size.
void ValueText(TVariable& value, char* buffer) {
  buffer[0] = 0;
  if (value.IsImageKind() || value.IsImage3DKind()) {
    const char* kind = value.type == IMAGE ? "image" : value.type == COMPLEXIMAGE ? "compleximage"
                       : value.type == IMAGE3D ? "image3d" : "compleximage3d";
    if (value.IsImageKind() && value.Image())
      std::snprintf(buffer, 256, "%s %s %d x %d", kind, value.name, value.Image()->GetArray()->width,
                    value.Image()->GetArray()->height);
    else if (value.IsImage3DKind() && value.Image3D())
      std::snprintf(buffer, 256, "%s %s %d x %d x %d", kind, value.name, value.Image3D()->width,
                    value.Image3D()->height, value.Image3D()->depth);
    else
      std::snprintf(buffer, 256, "%s %s (no image)", kind, value.name);
    return;
  }
  TVariable text(STRING);
  text = value;
  const char* t = text.type == STRING ? text.GetText() : nullptr;
  if (t) std::snprintf(buffer, 256, "%s", CutToScriptStringLength(t).c_str());
  ApplyLineFeedRule(buffer);
}

}  // namespace scriptPrinting

int call_result() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 0;
  char buffer[256];
  scriptPrinting::ValueText(args[0], buffer);
  Report(buffer);
  return 0;
}

int call_print() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 0;
  // Vectors and matrices write their elements as their print member does.
  const int kind = args[0].type;
  if (kind == VECTOR || kind == COMPLEXVECTOR) {
    if (const Vector* vector = args[0].GetVector()) vector->print();
    return 0;
  }
  if (kind == MATRIX || kind == COMPLEXMATRIX) {
    if (const Matrix* matrix = args[0].GetMatrix()) matrix->print();
    return 0;
  }
  char buffer[256];
  scriptPrinting::ValueText(args[0], buffer);
  const size_t n = std::strlen(buffer);
  if (n < 255) {
    buffer[n] = '\n';
    buffer[n + 1] = 0;
  }
  Report(buffer);
  return 0;
}

int call_SetName() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  char message[256];
  std::snprintf(message, sizeof message, "Argument %s to SetName is not an image", args[0].name);
  TVariable* target = find_image_var(args[0]);
  if (!target) ScriptExecutionError(message);
  const char* name = StringArgument(args[1], "Second argument %s to SetName is not a string");
  TImage* image = nullptr;
  if (target->IsImageKind()) {
    image = target->Image();
  } else if (target->IsImage3DKind()) {
    if (TImage3D* volume = target->Image3D()) {
      volume->SetName(QString::fromUtf8(name));
      image = volume->currentImage;
    }
  } else if (target->type == IMAGESTACK) {
    // The stack gives its name to its current image.
    if (TImageStack* stack = target->Stack()) {
      stack->SetName(QString::fromUtf8(name));
      image = stack->mCurrentImage;
    }
  } else {
    ScriptExecutionError(message);
  }
  if (!image) {
    std::snprintf(message, sizeof message, "The Image %s does not exist", args[0].name);
    PutMessage(message);
    return 0;
  }
  image->SetName(name);
  if (const auto& title = GetScriptWindowHooks().setImageWindowTitle) title(image, name);
  return 0;
}

int call_Negate() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) < 1) return 0;
  char message[256];
  if (!is_var(args[0].name)) {
    std::snprintf(message, sizeof message, "%s is not an image", args[0].name);
    PutMessage(message);
    return 0;
  }
  TImage* image = ImageArgument(args[0], "Argument %s to Negate is not an image");
  ret_value.DeAllocate();
  ret_value.type = IMAGE;
  if (!image) {
    std::snprintf(message, sizeof message, "The Image %s does not exist", args[0].name);
    PutMessage(message);
    return 1;
  }
  auto* copy = new TImage(*image);
  copy->Negate();
  ret_value.object = copy;
  return 1;
}
