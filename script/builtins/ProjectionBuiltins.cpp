// Reductions and re-expressions of images: the row and column sums, the
// radial average about the centre, phase unwrapping of a profile or a map
// from a start pixel, the conversions of complex images and numbers between
// (re, im), (modulus, phase) and (ln modulus, phase), and the feathering of
// an image's borders to its mean. Every builtin leaves its argument alone
// and returns a new image or number.

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "core/numeric/TArray.h"
#include "core/numeric/Vectors.h"
#include "image/TImage.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/builtins/PairSupport.h"
#include "script/builtins/ResultCopies.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptAnalysis.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/values/TVariable.h"

namespace projectionBuiltins {

// An argument as the caller wrote it: the kind of the caller's variable (or
// of a computed value) and its image, null for a variable never given one.
struct ImageValue {
  int kind = UNTYPED;
  TImage* image = nullptr;
};

ImageValue Inspect(TVariable& argument) {
  TVariable* v = find_image_var(argument);
  const TVariable& source = v ? *v : argument;
  ImageValue value;
  value.kind = source.type;
  if (source.IsImageKind() && source.Image() && source.Image()->GetArray()) value.image = source.Image();
  return value;
}

TImage* ExistingImage(const ImageValue& value, const TVariable& argument) {
  if (!value.image) NamedArgumentError("The Image %s does not exist", argument);
  return value.image;
}

// HorizontalProjection (row sums) and VerticalProjection (column sums), in
// float from the first pixel on; of complex pixels the real parts.
int Project(bool rows) {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) < 1) return 0;
  const ImageValue value = Inspect(args[0]);
  if (value.kind != IMAGE) return 1;
  const TArray& a = *ExistingImage(value, args[0])->GetArray();
  const int w = a.width, h = a.height, stride = a.isComplex ? 2 : 1;
  std::vector<float> sums(size_t(rows ? h : w), 0.0f);
  for (int y = 0; y < h; ++y) {
    const float* row = a.data + int64_t(y) * w * stride;
    for (int x = 0; x < w; ++x) sums[size_t(rows ? y : x)] += row[int64_t(x) * stride];
  }
  return imageBuiltins::ReturnImage(imageBuiltins::NewFloatImage(int(sums.size()), 1, sums.data()));
}

// The start column, start row and tolerance of the unwrapping builtins
// from the arguments after the image.
struct UnwrapStart {
  int column = 0, row = 0;
  float tolerance = 1.0f;
};

using MapUnwrapHook = std::function<TImage*(TImage*, int, int, float)> TScriptAnalysisHooks::*;

// The image an unwrapping builtin works on, its result marked as an image
// first; null for another kind than a real-image variable, which leaves
// the empty image value.
TImage* UnwrapSource(TVariable& argument) {
  ret_value.type = IMAGE;
  const ImageValue value = Inspect(argument);
  return value.kind == IMAGE ? ExistingImage(value, argument) : nullptr;
}

template <class Hook>
const Hook& InstalledHook(Hook TScriptAnalysisHooks::*member) {
  const Hook& hook = AnalysisHooks().*member;
  if (!hook) ScriptExecutionError("Image analysis is not available");
  return hook;
}

// UnwrapPhaseXY and UnwrapPhaseYX: (image, column [, row = height/2 [,
// tolerance]]); the empty image value for another kind or a start outside
// the image.
int UnwrapMap(MapUnwrapHook unwrap) {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 2) return 0;
  TImage* image = UnwrapSource(args[0]);
  if (!image) return 1;
  UnwrapStart start;
  start.column = ScriptTruncate(NumberArgument(args[1]));
  start.row = n >= 3 ? ScriptTruncate(NumberArgument(args[2])) : image->GetArray()->height / 2;
  if (n >= 4) start.tolerance = NumberArgument(args[3]);
  return imageBuiltins::ReturnImage(InstalledHook(unwrap)(image, start.column, start.row, start.tolerance));
}

enum class PolarForm { Polar, Rect, LogPolar, LogRect };

struct PolarMessages {
  const char* missing;
  const char* real;
};

PolarMessages MessagesOf(PolarForm form) {
  switch (form) {
    case PolarForm::Polar:
      return {"The Image %s does not exist in call to polar(image)", "The Image %s is not Complex"};
    case PolarForm::Rect:
      return {"The Image %s does not exist in call to rect(image)", "The Image %s is not Complex in call to rect(image)"};
    case PolarForm::LogPolar:
      return {"The Image %s does not exist in call to LogPolar(image)",
              "The Image %s is not Complex in call to LogPolar(image)"};
    default:
      return {"The Image %s does not exist in call to logrect(image)",
              "The Image %s is not Complex in call to logrect(image)"};
  }
}

Cmplx ConvertNumber(PolarForm form, Cmplx z) {
  switch (form) {
    case PolarForm::Polar:
      return {std::sqrt(z.re * z.re + z.im * z.im), std::atan2(z.im, z.re)};
    case PolarForm::LogPolar:
      return {std::log(std::sqrt(z.re * z.re + z.im * z.im)), std::atan2(z.im, z.re)};
    case PolarForm::Rect:
      return {z.re * std::cos(z.im), z.re * std::sin(z.im)};
    default: {
      const float m = std::exp(z.re);
      return {m * std::cos(z.im), m * std::sin(z.im)};
    }
  }
}

// Polar, Rect, LogPolar and LogRect: a converted copy of a complex image
// (shown as a polar plot in the polar forms, as a raster in the rectangular
// ones), a converted complex number, or the empty image value.
int ConvertPolar(PolarForm form) {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) < 1) return 0;
  ret_value.type = IMAGE;
  TVariable& a = args[0];
  const int kind = ArgumentKind(a);
  if (kind == CMPLX) {
    ret_value.SetComplex(ConvertNumber(form, a.complexValue));
    return 1;
  }
  if (kind != IMAGE && kind != COMPLEXIMAGE) return 1;
  const PolarMessages messages = MessagesOf(form);
  const ImageValue value = Inspect(a);
  if (!value.image) NamedArgumentError(messages.missing, a);
  if (!value.image->GetArray()->isComplex) NamedArgumentError(messages.real, a);
  TImage* copy = ImageResultCopy(a, messages.missing);
  TArray& pixels = *copy->GetArray();
  switch (form) {
    case PolarForm::Polar: pixels.polar(); break;
    case PolarForm::Rect: pixels.rect(); break;
    case PolarForm::LogPolar: pixels.log_polar(); break;
    default: pixels.log_rect(); break;
  }
  const bool polar = form == PolarForm::Polar || form == PolarForm::LogPolar;
  copy->SetDisplayType(polar ? kDisplayPolarPlot : kDisplayRaster);
  MarkImageChanged(copy);
  return 1;
}

}  // namespace projectionBuiltins

using namespace projectionBuiltins;

int call_HorizontalProjection() { return Project(true); }

int call_VerticalProjection() { return Project(false); }

// The ring means about (width/2, height/2) into width/2 values, zero pixels
// left out. A reciprocal-space image is re-centred and a complex one taken
// by its modulus, both in a copy: the caller's image stays as it was.
int call_RadialProjection() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 0;
  TImage* image = SourceImage(args[0], "Argument %s to RadialProjection is not an image");
  const int w = image->GetArray()->width, h = image->GetArray()->height;
  if (w < 2) NamedArgumentError("The Image %s is too narrow for RadialProjection", args[0]);
  const TScriptAnalysisHooks& hooks = AnalysisHooks();
  std::unique_ptr<TImage> copy;
  if (!image->mRealSpace || image->IsComplex()) {
    copy = std::make_unique<TImage>(image, nullptr);
    if (!copy->mRealSpace) {
      copy->ShiftOrigin(float(w / 2), float(h / 2));
      copy->mRealSpace = true;
      copy->GetArray()->storageMode = RealSpaceStorage;
    }
    if (copy->IsComplex()) copy->Modulus();
  }
  const TImage& source = copy ? *copy : *image;
  std::vector<float> profile(size_t(w / 2), 0.0f);
  hooks.azimuthalAverage(source.GetArray()->data, w, h, profile.data());
  return imageBuiltins::ReturnImage(imageBuiltins::NewFloatImage(w / 2, 1, profile.data()));
}

// The first row unwrapped outward from its start column (default 0).
int call_UnwrapPhase() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 1) return 0;
  TImage* image = UnwrapSource(args[0]);
  if (!image) return 1;
  if (image->GetArray()->height != 1) NamedArgumentError("The Image %s does not have a height of 1", args[0]);
  UnwrapStart start;
  if (n >= 2) start.column = ScriptTruncate(NumberArgument(args[1]));
  if (n >= 3) start.tolerance = NumberArgument(args[2]);
  return imageBuiltins::ReturnImage(
      InstalledHook(&TScriptAnalysisHooks::unwrapPhase)(image, start.column, start.tolerance));
}

int call_UnwrapPhaseXY() { return UnwrapMap(&TScriptAnalysisHooks::unwrapPhaseXY); }

int call_UnwrapPhaseYX() { return UnwrapMap(&TScriptAnalysisHooks::unwrapPhaseYX); }

int call_polar() { return ConvertPolar(PolarForm::Polar); }

int call_rect() { return ConvertPolar(PolarForm::Rect); }

int call_log_polar() { return ConvertPolar(PolarForm::LogPolar); }

int call_log_rect() { return ConvertPolar(PolarForm::LogRect); }

// A copy whose border bands (the percentage of the width and of the height)
// are brought to the image mean with raised-cosine ramps.
int call_FeatherToMean() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  ret_value.type = IMAGE;
  TVariable& a = args[0];
  if (ArgumentKind(a) != IMAGE) NamedArgumentError("Argument %s to FeatherToMean is not an image", a);
  SourceImage(a, "Argument %s to FeatherToMean is not an image");
  const float percent = NumberArgument(args[1]);
  TImage* copy = ImageResultCopy(a);
  copy->cosineToMean(percent);
  MarkImageChanged(copy);
  return 1;
}
