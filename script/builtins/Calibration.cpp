// The calibration builtins: the pixel size along x and y, the unit code and
// unit strings, and the resampling of an image or a 3-D image to one
// sampling in all directions. They work on the script's own image.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "image/TImage.h"
#include "image/TImage3D.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltinSupport.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/values/TVariable.h"

using namespace imageBuiltins;

namespace calibrationBuiltins {

// Both unit strings become the text, cut to 15 characters.
void SetUnitStrings(TImage* image, const char* text) {
  std::snprintf(image->mUnitStringX, sizeof image->mUnitStringX, "%s", text);
  std::snprintf(image->mUnitStringY, sizeof image->mUnitStringY, "%s", text);
}

// A pixel size must be a positive number; the calibration stays otherwise.
float PixelSize(TVariable& argument, const char* builtin) {
  if (!IsNumeric(argument)) {
    char text[256];
    std::snprintf(text, sizeof text, "The calibration given to %s is not a number", builtin);
    ScriptExecutionError(text);
  }
  const float d = argument.GetNumber();
  if (!(d > 0.0f) || std::isinf(d)) {
    char text[256];
    std::snprintf(text, sizeof text, "%s: the calibration must be a positive number", builtin);
    ScriptExecutionError(text);
  }
  return d;
}

void SetPixelSize(TImage* image, float dx, float dy) {
  image->mCalibrationX = dx;
  image->mCalibrationY = dy;
  image->mPhysicalWidth = dx * float(image->GetArray()->width);
  image->mPhysicalHeight = dy * float(image->GetArray()->height);
}

int GetCalibration(const char* builtin) {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 1 || n > 3) return 0;
  char kind[64];
  std::snprintf(kind, sizeof kind, "Argument %%s to %s is not an image", builtin);
  TImage* image = CallerImage(args[0], kind);
  if (!image) return 0;
  if (n == 1) {
    ret_value.SetNumber(image->mCalibrationX);
    return 1;
  }
  ret_value.type = UNTYPED;
  if (n == 3) OutputVariable(args[2], builtin);
  SetOutput(args[1], image->mCalibrationX, builtin);
  if (n == 3) SetOutput(args[2], image->mCalibrationY, builtin);
  return 0;
}

}  // namespace calibrationBuiltins

using namespace calibrationBuiltins;

int call_GetUnitString() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) == 0) return 0;
  TImage* image = CallerImage(args[0], "Argument %s to GetUnitString is not an image");
  if (!image) return 0;
  ret_value.SetString(image->mUnitStringX);
  return 1;
}

int call_SetUnitString() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  TImage* image = CallerImage(args[0], "Argument %s to SetUnitString is not an image");
  if (!image) return 0;
  if (args[1].type == STRING && args[1].GetText()) SetUnitStrings(image, args[1].GetText());
  return 0;
}

int call_getscale() { return GetCalibration("GetScale"); }
int call_getcalibration() { return GetCalibration("GetCalibration"); }

int call_getcalibrationunit() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) == 0) return 0;
  TImage* image = CallerImage(args[0], "Argument %s to GetCalibrationUnit is not an image");
  if (!image) return 0;
  ret_value.SetNumber(float(image->mCalibrationUnit));
  return 1;
}

int call_setcalibration() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n != 2 && n != 3) return 0;
  TImage* image = CallerImage(args[0], "Argument %s to SetCalibration is not an image");
  if (!image) return 0;
  const float d = PixelSize(args[1], "SetCalibration");
  SetPixelSize(image, d, d);
  if (n == 3 && args[2].type == STRING && args[2].GetText()) SetUnitStrings(image, args[2].GetText());
  return 0;
}

int call_setscale() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n != 2 && n != 3) return 0;
  TImage* image = CallerImage(args[0], "Argument %s to SetScale is not an image");
  if (!image) return 0;
  const float dx = PixelSize(args[1], "SetScale");
  const float dy = n == 3 ? PixelSize(args[2], "SetScale") : dx;
  SetPixelSize(image, dx, dy);
  return 0;
}

int call_setcalibrationunit() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0) return 0;
  TImage* image = CallerImage(args[0], "Argument %s to SetCalibrationUnit is not an image");
  if (!image) return 0;
  image->mCalibrationUnit = ScriptIndex(args[1].GetNumber());
  image->UpdateCalibrationUnitString();
  return 0;
}

int call_adjustSampling() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  TVariable* v = find_image_var(args[0]);
  if (!v || !(v->IsImageKind() || v->IsImage3DKind()))
    Fail("Argument %s to AdjustSampling is not of type Image or Image3D", args[0].name);
  if (v->IsImageKind()) {
    if (!v->Image()) {
      Report("The Image %s does not exist", args[0].name);
      return 0;
    }
    v->Image()->AdjustSampling(PixelSize(args[1], "AdjustSampling"));
    // A shown image that changed size is redrawn at its new size.
    RefitShownImage(v->Image());
  } else {
    if (!v->Image3D()) {
      Report("The Image3D %s does not exist", args[0].name);
      return 0;
    }
    v->Image3D()->AdjustSampling(PixelSize(args[1], "AdjustSampling"));
  }
  return 0;
}
