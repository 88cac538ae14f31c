// The mask builtins: annular and circular masks applied to a script's own
// image, and the circular, cosine and Hanning masks applied to a copy or
// made as new images of a size.

#include <algorithm>

#include "image/ImageMasks.h"
#include "image/TImage.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"

using namespace imageBuiltins;

namespace scriptMasks {

// A 16-bit parameter from a number: truncated, then its low 16 bits.
short ShortArgument(TVariable& argument) { return short(CheckedScriptInt(NumberArgument(argument), "The mask")); }

// Half the smaller side, the smaller side taken as a 16-bit integer.
short DefaultRadius(const TImage& image) {
  const short smaller = short(std::min(image.GetArray()->width, image.GetArray()->height));
  return short(smaller / 2);
}

// The image of an image argument of the caller (the message ends the run
// for another kind), or null after the message box when it holds none.
TImage* OwnImage(TVariable& argument, const char* message) {
  TImage* image = ImageArgument(NamedArgument(argument), message);
  if (!image) ReportWith("The Image %s does not exist", argument);
  return image;
}

// A masked copy of the image, left in ret_value.
int MaskedCopy(TImage* image, int type, short radius, short edge) {
  auto* copy = new TImage(*image);
  copy->Mask(type, radius, edge);
  return ReturnImage(copy);
}

// The size form of a mask: width and height are NUMBER values (an INT is
// no size), truncated.
int NewMask(int type, TVariable& width, TVariable& height, short radius, short edge) {
  const int w = CheckedScriptInt(width.GetNumber(), "The mask"), h = CheckedScriptInt(height.GetNumber(), "The mask");
  if (w < 1 || h < 1) ScriptExecutionError("The size of a mask must be at least 1 by 1");
  return ReturnImage(MaskWindowImage(type, w, h, radius, edge));
}

// cosinemask and hanningmask: an image gives a masked copy, a size a new
// mask (the height only when it is the second of exactly two sizes).
int SeparableMask(int type, const char* sizeMessage) {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  ret_value.type = UNTYPED;
  if (count < 1) return 0;
  TVariable& first = NamedArgument(args[0]);
  if (first.IsImageKind()) {
    if (!first.Image()) return 0;
    return MaskedCopy(first.Image(), type, 0, 0);
  }
  if (first.type != NUMBER) FailWith(sizeMessage, args[0]);
  TVariable& height = count == 2 && NamedArgument(args[1]).type == NUMBER ? NamedArgument(args[1]) : first;
  return NewMask(type, first, height, 0, 0);
}

// ApplyCosineMask and ApplyHanningMask: a masked copy; the source stays.
int AppliedSeparableMask(int type, const char* message) {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) < 1) return 0;
  ret_value.type = UNTYPED;
  TImage* image = OwnImage(args[0], message);
  if (!image) return 0;
  return MaskedCopy(image, type, 0, 0);
}

}  // namespace scriptMasks

using namespace scriptMasks;

int call_ApplyAnnularMaskFilter() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  if (count < 3)
    ScriptExecutionError(
        "Wrong number of arguments to ApplyAnnularMask(Image theImage,inner radius, outer radius [, edgewidth = 0] [, "
        "opaque = false])");
  ret_value.type = UNTYPED;
  TImage* image = OwnImage(args[0], "Argument %s to ApplyAnnularMask is not an image");
  if (!image) return 0;
  const short inner = ShortArgument(args[1]), outer = ShortArgument(args[2]);
  const short edge = count >= 4 ? ShortArgument(args[3]) : short(0);
  const bool opaque = count >= 5 && NumberArgument(args[4]) != 0.0f;
  image->ApplyAnnularMask(inner, outer, edge, opaque, false);
  RefreshShownImage(image);
  return 0;
}

int call_ApplyCircularMask() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  if (count < 1) return 0;
  ret_value.type = UNTYPED;
  TImage* image = OwnImage(args[0], "Argument %s to ApplyCircularMask is not an image");
  if (!image) return 0;
  const short radius = count >= 2 ? ShortArgument(args[1]) : DefaultRadius(*image);
  const short edge = count >= 3 ? ShortArgument(args[2]) : short(0);
  image->Mask(kCircularMask, radius, edge);
  RefreshShownImage(image);
  return 0;
}

int call_circularmask() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  ret_value.type = UNTYPED;
  if (count < 1) return 0;
  TVariable& first = NamedArgument(args[0]);
  if (first.IsImageKind()) {
    TImage* image = first.Image();
    if (!image) {
      ReportWith("The Image %s does not exist", args[0]);
      return 0;
    }
    const short radius = count >= 2 ? ShortArgument(args[1]) : DefaultRadius(*image);
    const short edge = count >= 3 ? ShortArgument(args[2]) : short(0);
    return MaskedCopy(image, kCircularMask, radius, edge);
  }
  if (first.type != NUMBER || count < 3) FailWith("Argument %s to CircularMask is not an image or size parameters", args[0]);
  TVariable& height = NamedArgument(args[1]);
  if (height.type != NUMBER) return 0;
  const short radius = ShortArgument(args[2]);
  const short edge = count >= 4 ? ShortArgument(args[3]) : short(0);
  return NewMask(kCircularMask, first, height, radius, edge);
}

int call_ApplyCosineMask() { return AppliedSeparableMask(kCosineMask, "Argument %s to ApplyCosineMask is not an image"); }
int call_ApplyHanningMask() {
  return AppliedSeparableMask(kHanningMask, "Argument %s to ApplyHanningMask is not an image");
}
int call_cosinemask() { return SeparableMask(kCosineMask, "Argument %s to cosinemask is not an image or size parameters"); }
int call_hanningmask() {
  return SeparableMask(kHanningMask, "Argument %s to HanningMask is not an image or size parameters");
}
