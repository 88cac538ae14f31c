// Reading and writing single pixels (value, amplitude, phase, disc means of
// the real and imaginary parts) and single entries of an image shown as a
// table. Pixel coordinates are rounded to the nearest pixel; table entries
// count from 1, the first number selecting the column.

#include <cmath>
#include <cstdio>

#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltinSupport.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/values/TVariable.h"

using namespace imageBuiltins;

namespace pixelAccess {

// A pixel or table position: the nearest whole number; a number without an
// int value ends the run naming it, since no "%d" of the bounds message
// could show it.
int Position(TVariable& argument, const char* builtin) {
  return CheckedScriptInt(argument.GetNumber(), builtin, ScriptRounding::Nearest);
}

bool InImage(const TImage* image, int x, int y, bool table) {
  const TArray& a = *image->GetArray();
  const int lo = table ? 1 : 0;
  const int hiX = table ? a.width : a.width - 1, hiY = table ? a.height : a.height - 1;
  if (x >= lo && x <= hiX && y >= lo && y <= hiY) return true;
  char text[256];
  std::snprintf(text, sizeof text, table ? "Entry [%d,%d] is not within the table" : "Pixel [%d,%d] is not within image",
                x, y);
  PutMessage(text);
  return false;
}

// Element (x, y) as stored, into ret_value.
void ReturnElement(const TImage* image, int x, int y) {
  const TArray& a = *image->GetArray();
  const size_t k = size_t(y) * a.width + x;
  if (a.isComplex) ret_value.SetComplex(Cmplx{a.data[2 * k], a.data[2 * k + 1]});
  else ret_value.SetNumber(a.data[k]);
}

// Stores the value at element (x, y): a complex value in both parts of
// complex data, any other value, read as a number, in the real part.
void StoreElement(TImage* image, int x, int y, TVariable& value) {
  TArray& a = *image->GetArray();
  image->mModified = true;
  const size_t k = size_t(y) * a.width + x;
  if (a.isComplex && value.type == CMPLX) {
    const Cmplx c = value.GetComplex();
    a.data[2 * k] = c.re;
    a.data[2 * k + 1] = c.im;
  } else {
    a.data[a.isComplex ? 2 * k : k] = value.GetNumber();
  }
  a.InvalidateStatistics();
}

// The image of a builtin that writes pixels: the caller's own image.
TImage* WrittenImage(TVariable& argument, const char* kindMessage) {
  TImage* image = CallerImage(argument, kindMessage);
  ret_value.type = UNTYPED;
  return image;
}

int GetPixelMean(bool real) {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 3) return 0;
  TImage* image = ImageOrReport(args[0], real ? "Argument %s to GetPixelReal is not an image"
                                              : "Argument %s to GetPixelImag is not an image");
  if (!image) return 0;
  const char* builtin = real ? "GetPixelReal" : "GetPixelImag";
  const int x = Position(args[1], builtin), y = Position(args[2], builtin);
  const int radius = n == 4 ? Position(args[3], builtin) : 0;
  if (!InImage(image, x, y, false)) return 0;
  ret_value.SetNumber(real ? image->GetPixelReal(x, y, radius) : image->GetPixelImag(x, y, radius));
  return 1;
}

int SetPolar(bool amplitude) {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 4) return 0;
  TImage* image = WrittenImage(args[0], amplitude ? "Argument %s to SetPixelAmplitude is not an image"
                                                  : "Argument %s to SetPixelPhase is not an image");
  if (!image) return 0;
  if (!image->GetArray()->isComplex) Fail("The Image %s is not Complex", args[0].name);
  const char* builtin = amplitude ? "SetPixelAmplitude" : "SetPixelPhase";
  const int x = Position(args[1], builtin), y = Position(args[2], builtin);

  if (!InImage(image, x, y, false)) return 0;
  const float value = args[3].GetNumber();
  TArray& a = *image->GetArray();
  float* p = a.data + 2 * (size_t(y) * a.width + x);
  const float modulus = amplitude ? value : std::sqrt(p[0] * p[0] + p[1] * p[1]);
  const float phase = amplitude ? std::atan2(p[1], p[0]) : value;
  p[0] = modulus * std::cos(phase);
  p[1] = modulus * std::sin(phase);
  a.InvalidateStatistics();
  return 0;
}

}  // namespace pixelAccess

using namespace pixelAccess;

int call_GetPixel() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 3) return 0;
  TImage* image = ImageOrReport(args[0], "Argument %s to GetPixel is not an image");
  if (!image) return 0;
  const int x = Position(args[1], "GetPixel"), y = Position(args[2], "GetPixel");
  if (!InImage(image, x, y, false)) return 0;
  ReturnElement(image, x, y);
  return 1;
}

int call_GetPixelAmplitude() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 3) return 0;
  TImage* image = ImageArgument(Resolve(args[0]), "Argument %s to GetPixelAmplitude is not an image");
  if (!image) return 0;
  const int x = Position(args[1], "GetPixelAmplitude"), y = Position(args[2], "GetPixelAmplitude");
  if (!InImage(image, x, y, false)) return 0;
  ret_value.SetNumber(image->PixelAmplitude(x, y));
  return 1;
}

int call_GetPixelPhase() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 3) return 0;
  TImage* image = ImageOrReport(args[0], "Argument %s to GetPixelPhase is not an image");
  if (!image) return 0;
  const int x = Position(args[1], "GetPixelPhase"), y = Position(args[2], "GetPixelPhase");
  if (!InImage(image, x, y, false)) return 0;
  ret_value.SetNumber(image->GetArray()->isComplex ? image->PixelPhase(x, y) : 0.0f);
  return 1;
}

int call_GetPixelReal() { return GetPixelMean(true); }
int call_GetPixelImag() { return GetPixelMean(false); }
int call_SetPixelAmplitude() { return SetPolar(true); }
int call_SetPixelPhase() { return SetPolar(false); }

int call_SetPixel() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 4) return 0;
  if (!is_var(args[0].name)) return 0;
  TImage* image = WrittenImage(args[0], "Argument %s to SetPixel is not an image");
  if (!image) return 0;
  const int x = Position(args[1], "SetPixel"), y = Position(args[2], "SetPixel");
  if (!InImage(image, x, y, false)) return 0;
  StoreElement(image, x, y, args[3]);
  return 0;
}

int call_GetTableEntry() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 3) return 0;
  TImage* image = NamedImageVariable(args[0], "Argument %s to GetTableEntry is not an Image/Table").Image();
  if (!image) {
    Report("The Table/Image %s does not exist", args[0].name);
    return 0;
  }
  if (image->mDisplayType != kDisplayTable) Report("The specified target %s is not a Table", args[0].name);
  const int i = Position(args[1], "GetTableEntry"), j = Position(args[2], "GetTableEntry");
  if (!InImage(image, i, j, true)) return 0;
  ReturnElement(image, i - 1, j - 1);
  return 1;
}

int call_SetTableEntry() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 4) return 0;
  if (!is_var(args[0].name)) return 0;
  TImage* image = NamedImageVariable(args[0], "Argument %s to SetTableEntry is not an image/table").Image();
  ret_value.type = UNTYPED;
  if (!image) {
    Report("The Image/Table %s does not exist", args[0].name);
    return 0;
  }
  if (image->mDisplayType != kDisplayTable) Report("The specified target %s is not a Table", args[0].name);
  const int i = Position(args[1], "SetTableEntry"), j = Position(args[2], "SetTableEntry");
  if (!InImage(image, i, j, true)) return 0;
  StoreElement(image, i - 1, j - 1, args[3]);
  // A table window shows the new entry, any other window the changed pixel.
  RefreshShownImage(image);
  return 0;
}
