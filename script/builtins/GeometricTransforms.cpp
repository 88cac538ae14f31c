// Flips, quarter turns, rotation, binning, scaling, resizing and
// oversampling of images, and the image of a phase plate. All but ReSize
// and the three-argument Rotate leave the script's image as it is and give
// a new image.

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/drawing/TObjectSurface.h"
#include "core/numeric/TArray.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltinSupport.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWindows.h"
#include "script/values/TVariable.h"
#include "image/microscope/TPhasePlate.h"

using namespace imageBuiltins;

namespace geometricTransforms {

// A copy of the script's image changed by the operation, or no value after
// the missing-image message.
template <class Operation>
int FilteredCopy(const char* kindMessage, Operation operation, int wanted = 1) {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0 || (wanted > 1 && n != wanted)) return 0;
  ret_value.type = IMAGE;
  TImage* source = CallerImage(args[0], kindMessage);
  if (!source) return 0;
  auto copy = std::make_unique<TImage>(*source);
  if (!operation(*copy, args)) return 0;
  return ReturnImage(copy.release());
}

int PositiveFactor(TVariable& v, const char* builtin) {
  const int n = CheckedScriptInt(v.GetNumber(), builtin);
  if (n < 1) {
    char text[256];
    std::snprintf(text, sizeof text, "The factor given to %s must be at least 1", builtin);
    ScriptExecutionError(text);
  }
  return n;
}

}  // namespace geometricTransforms

using namespace geometricTransforms;

int call_FlipHorizontal() {
  return FilteredCopy("Argument %s to FlipHorizontal is not an image", [](TImage& c, TVariable*) {
    c.FlipHorizontal();
    return true;
  });
}

int call_FlipVertical() {
  return FilteredCopy("Argument %s to FlipVerical is not an image", [](TImage& c, TVariable*) {
    c.FlipVertical();
    return true;
  });
}

int call_RotateLeft() {
  return FilteredCopy("Argument %s to RotateLeft is not an image", [](TImage& c, TVariable*) {
    c.RotateLeft();
    return true;
  });
}

int call_RotateRight() {
  return FilteredCopy("Argument %s to RotateRight is not an image", [](TImage& c, TVariable*) {
    c.RotateRight();
    return true;
  });
}

int call_Rotate() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n != 2 && n != 3) return 0;
  TVariable& sourceVariable = NamedImageVariable(args[0], "Argument %s to Rotate is not an image");
  const float degrees = args[1].GetNumber();
  if (n == 2) {
    if (!sourceVariable.Image()) return ReturnImage(nullptr);
    auto copy = std::make_unique<TImage>(*sourceVariable.Image());
    copy->RotateClockWise(-degrees);
    return ReturnImage(copy.release());
  }
  ret_value.type = UNTYPED;
  TVariable* result = std::strcmp(args[2].name, "arg") == 0 ? nullptr : find_var(args[2].name);
  if (!result || !result->IsImageKind()) Fail("Third argument %s to Rotate is not an image", args[2].name);
  TImage* source = sourceVariable.Image();
  if (!source) return 0;
  auto rotated = std::make_unique<TImage>(*source);
  rotated->RotateClockWise(-degrees);
  TImage* old = result->Image();
  // An image of a stack or a volume belongs to it and stays where it is.
  const bool ownedElsewhere = old && (old->mImageStack || old->mImage3D);
  TObjectWindow* window = old && !ownedElsewhere ? old->GetWindow() : nullptr;
  auto* host = dynamic_cast<TImageHost*>(window);
  TImage* shown = rotated.release();
  if (host) {
    // The window shows the new image and tells its listeners; the old one,
    // no longer shown, is freed.
    old->SetWindow(nullptr);
    host->ShowHostedImage(shown);
    shown->SetWindow(window);
    RefreshShownImage(shown);
    delete old;
  } else {
    if (old && !window && !ownedElsewhere) delete old;
    // The variable owns the new image, also where it only borrowed the old.
    result->borrowed = 0;
  }
  result->object = shown;
  result->type = shown->IsComplex() ? COMPLEXIMAGE : IMAGE;
  return 0;
}

int call_BinImage() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  ret_value.type = IMAGE;
  TImage* source = CallerImage(args[0], "Argument %s to BinImage is not an image");
  if (!source) return 0;
  const int n = PositiveFactor(args[1], "BinImage");
  if (n > source->Width() || n > source->Height()) ScriptExecutionError("BinImage: the bin is larger than the image");
  return ReturnImage(source->bin(n));
}

int call_Scale() {
  return FilteredCopy(
      "Argument %s to Scale is not an image",
      [](TImage& c, TVariable* args) {
        const float px = args[1].GetNumber(), py = args[2].GetNumber();
        CheckedScriptInt(px, "Scale");
        CheckedScriptInt(py, "Scale");
        const ScriptRounding nearest = ScriptRounding::Nearest;
        if (CheckedScriptInt(float(c.Width()) * px / 100.0f, "Scale", nearest) < 1 ||
            CheckedScriptInt(float(c.Height()) * py / 100.0f, "Scale", nearest) < 1)
          ScriptExecutionError("Scale: the scaled image would have no pixels");
        c.Scale(px, py);
        return true;
      },
      3);
}

int call_resize() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 3) return 0;
  ret_value.type = UNTYPED;
  TImage* image = CallerImage(args[0], "Argument %s to ReSize is not an image");
  if (!image) return 0;
  const int width = CheckedScriptInt(args[1].GetNumber(), "ReSize", ScriptRounding::Nearest),
            height = CheckedScriptInt(args[2].GetNumber(), "ReSize", ScriptRounding::Nearest);
  if (width < 1 || height < 1) ScriptExecutionError("ReSize: the new size must be at least 1 x 1");
  image->ReSize(width, height);
  RefitShownImage(image);
  return 0;
}

int call_Oversample() {
  return FilteredCopy(
      "Argument %s to Oversample is not an image",
      [](TImage& c, TVariable* args) {
        c.Oversample(PositiveFactor(args[1], "OverSample"));
        return true;
      },
      2);
}

int call_PhasePlate() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 2) return 0;
  ret_value.type = IMAGE;
  const int width = CheckedScriptInt(args[0].GetNumber(), "PhasePlate"),
            height = CheckedScriptInt(args[1].GetNumber(), "PhasePlate");
  if (width < 1 || height < 1) ScriptExecutionError("PhasePlate: the size must be at least 1 x 1");
  float sampling = 0.01f, radius = 0.1f, secondSize = 0.2f, armWidth = 0.2f, angle = 90.0f;
  short arms = 3;
  if (n > 2) sampling = args[2].GetNumber();
  if (n > 3) radius = args[3].GetNumber();
  if (n > 4) secondSize = args[4].GetNumber();
  if (n > 5) arms = short(CheckedScriptInt(args[5].GetNumber(), "PhasePlate"));

  if (n > 6) armWidth = args[6].GetNumber();
  if (n > 7) angle = args[7].GetNumber();
  if (!(sampling > 0.0f)) ScriptExecutionError("PhasePlate: the sampling must be a positive number");
  const TPhasePlate plate(0.5f, radius, secondSize, arms, armWidth);
  std::unique_ptr<TArray> transmission(PhasePlate(width, height, sampling, sampling, angle, &plate));
  if (!transmission) return 0;
  return ReturnImage(new TImage(transmission.get(), 90.0f));
}
