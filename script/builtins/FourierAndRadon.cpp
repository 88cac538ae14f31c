// FFT, IFFT, Radon, Radon1, IRadon, FilterSinogram, Sinogram and BackProject.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/propagation/SinogramBackProjection.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "core/files/ScriptFolder.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWindows.h"

using namespace imageBuiltins;

namespace scriptTransforms {

// The image of a real-image argument (kind IMAGE, real data), null with
// the message box when the value holds none; other kinds, and complex
// data, end the run.
TImage* RealImage(TVariable& argument, const char* message) {
  TVariable& value = NamedArgument(argument);
  if (value.type != IMAGE || (value.Image() && value.Image()->IsComplex())) FailWith(message, argument);
  TImage* image = value.Image();
  if (!image) ReportWith("The Image %s does not exist", argument);
  return image;
}

// The result of a sinogram operation: the image, or the end of the run with
// the reason it failed.
int SinogramResult(TImage* image, const std::string& error) {
  if (!image) ScriptExecutionError(error.c_str());
  return ReturnImage(image);
}

// The default size of a reconstruction from a sinogram of this height, or
// the smaller size a script asks for.
int ReconstructionSize(const TImage& sinogram, int count, TVariable* args) {
  const int size = inear(double(sinogram.GetArray()->height) / std::sqrt(2.0));
  return count >= 2 ? std::min(size, CheckedScriptInt(NumberArgument(args[1]), "Backproject")) : size;
}

// The value an image argument came in (a bare variable's own copy), or
// for a value without an image the caller's variable, whose kind counts.
TVariable& ArgumentValue(TVariable& argument) {
  return argument.IsImageKind() && argument.Image() ? argument : NamedArgument(argument);
}

// The image a transform may change: the argument's own copy when it holds
// one (a bare variable's value or a computed image), else a new copy.
TImage* OwnedCopy(TVariable& argument, TImage* image) {
  if (argument.object == image && !argument.borrowed && !ScriptImageIsShown(image)) {
    argument.object = nullptr;
    argument.type = UNTYPED;
    return image;
  }
  return new TImage(*image);
}

// The argument is an image lent by a variable that owns it, which no
// window shows: nothing but the script can change or free it, so a
// transform off the interface thread may read it where it lies.
bool OwnImageLent(TVariable& argument) {
  if (!argument.borrowed || !argument.Image() || ScriptImageIsShown(argument.Image())) return false;
  const TVariable& variable = NamedArgument(argument);
  return &variable != &argument && !variable.borrowed && variable.object == argument.object;
}

// A transform that could not be made has said why in its box: no image
// takes its place, and the run ends there.
[[noreturn]] void EndAfterFailedTransform(TImage* untransformed) {
  delete untransformed;
  ScriptExecutionError("");
}

}  // namespace scriptTransforms

using namespace scriptTransforms;

int call_fft() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args, true);
  if (count != 1 && count != 5) return 0;
  TImage* image = ImageArgument(ArgumentValue(args[0]), "Argument %s to FFT is not an image");
  if (!image) {
    ReportWith("The Image %s does not exist", args[0]);
    return ReturnImage(nullptr);
  }
  TImage* copy = nullptr;
  if (count == 1 && OwnImageLent(args[0])) {
    RunImageWork(*image, [image, &copy] { copy = image->FourierTransform(); });
    if (!copy) EndAfterFailedTransform(nullptr);
    return ReturnImage(copy);
  }
  if (count == 1) {
    copy = OwnedCopy(args[0], image);
  } else {
    // The order is top, left, bottom, right; the region is kept inside the image.
    const int width = image->GetArray()->width, height = image->GetArray()->height;
    const int top = std::clamp(CheckedScriptInt(NumberArgument(args[1]), "FFT"), 0, height);
    const int left = std::clamp(CheckedScriptInt(NumberArgument(args[2]), "FFT"), 0, width);
    const int bottom = std::clamp(CheckedScriptInt(NumberArgument(args[3]), "FFT"), top, height);
    const int right = std::clamp(CheckedScriptInt(NumberArgument(args[4]), "FFT"), left, width);
    // A region wholly beyond the image's edge keeps no pixel: there is nothing
    // to transform (an image of no pixels cannot be shown).
    if (right == left || bottom == top) ScriptExecutionError("FFT: the region holds no pixel of the image");
    const TRect region(left, top, right, bottom);
    copy = new TImage(*image, &region);
  }
  bool done = false;
  RunImageWork(*copy, [copy, &done] { done = copy->FFT(); });
  if (!done) EndAfterFailedTransform(copy);
  return ReturnImage(copy);
}

int call_ifft() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args, true) < 1) return 0;
  TImage* image = ImageArgument(ArgumentValue(args[0]), "Argument %s to IFFT is not an image");
  if (!image) {
    ReportWith("The Image %s does not exist", args[0]);
    return ReturnImage(nullptr);
  }
  const bool keepComplex = !image->mRealBeforeTransform;
  if (OwnImageLent(args[0])) {
    TImage* inverse = nullptr;
    RunImageWork(*image, [image, &inverse] { inverse = image->InverseFourierTransform(); });
    if (!inverse) EndAfterFailedTransform(nullptr);
    // As the transform in place leaves it.
    inverse->mComplexDisplayMode = kModulus;
    return ReturnImage(inverse);
  }
  TImage* copy = OwnedCopy(args[0], image);
  // Data that were real before their transform become real again.
  bool done = false;
  RunImageWork(*copy, [copy, keepComplex, &done] { done = copy->IFFT(keepComplex); });
  if (!done) EndAfterFailedTransform(copy);
  return ReturnImage(copy);
}

int call_Radon() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  if (count < 1) return 0;
  TImage* image = RealImage(args[0], "Argument %s to Radon is not a Real image");
  if (!image) return ReturnImage(nullptr);
  const int projections = count >= 2 ? CheckedScriptInt(NumberArgument(args[1]), "Radon") : 180;
  const bool thetaIsXAxis = count >= 3 ? NumberArgument(args[2]) != 0.0f : true;
  if (projections < 1) ScriptExecutionError("The number of projections must be at least 1");
  return ReturnImage(image->RadonTransform(projections, thetaIsXAxis));
}

int call_Radon1() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  TImage* image = RealImage(args[0], "Argument %s to Radon1 is not a Real image");
  if (!image) return ReturnImage(nullptr);
  return ReturnImage(image->RadonTransform(AngleArgument(args[1], "Radon1")));
}

int call_InverseRadon() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  if (count < 1) return 0;
  TImage* sinogram = RealImage(args[0], "Argument %s to IRadon is not a Real image");
  if (!sinogram) return ReturnImage(nullptr);
  const int size = ReconstructionSize(*sinogram, count, args);
  const bool anglesAreHorizontal = count >= 3 ? NumberArgument(args[2]) != 0.0f : true;
  if (size < 1) ScriptExecutionError("The size of the reconstruction must be at least 1");
  return ReturnImage(sinogram->InverseRadonTransform(size, size, anglesAreHorizontal));
}

int call_FilterSinogram() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  if (count < 1 || NamedArgument(args[0]).type != IMAGE) return 0;
  TImage* sinogram = NamedArgument(args[0]).Image();
  if (!sinogram) {
    ReportWith("The Image %s does not exist", args[0]);
    return ReturnImage(nullptr);
  }
  const int filter = count >= 2 ? CheckedScriptInt(NumberArgument(args[1]), "FilterSinogram") : 0;
  std::string error;
  return SinogramResult(FilterSinogram(sinogram, filter, &error), error);
}

int call_sinogram() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  QString path;
  if (count == 1 && args[0].type == STRING) {
    const char* text = args[0].GetText() ? args[0].GetText() : "";
    path = ScriptFilePath(text);
    RequireExistingFile(text, path);
  } else if (count == 0) {
    const ScriptWindowHooks& hooks = GetScriptWindowHooks();
    if (hooks.chooseOpenFile)
      path = hooks.chooseOpenFile(QObject::tr("Open Sinogram Text File"), gTheScriptFilePath,
                                  QObject::tr("Text Files (*txt)"));
    if (path.isEmpty()) return 0;
  } else {
    return 0;
  }
  std::string error;
  return SinogramResult(sinogramFromFile(path.toLocal8Bit().constData(), &error), error);
}

int call_Backproject() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  if (count < 1) return 0;
  const int base = count >= 3 ? CheckedScriptInt(NumberArgument(args[2]), "Backproject") : 128;
  const int downsample = count >= 4 ? CheckedScriptInt(NumberArgument(args[3]), "Backproject") : 256;
  std::string error;
  if (args[0].type == STRING) {
    const char* text = args[0].GetText() ? args[0].GetText() : "";
    const QString path = ScriptFilePath(text);
    RequireExistingFile(text, path);
    const int size = count >= 2 ? CheckedScriptInt(NumberArgument(args[1]), "Backproject") : 512;
    return SinogramResult(reconstructHFBP(path.toLocal8Bit().constData(), size, base, downsample, &error), error);
  }
  if (NamedArgument(args[0]).type != IMAGE) return 0;
  TImage* sinogram = NamedArgument(args[0]).Image();
  if (!sinogram) {
    ReportWith("The Image %s does not exist", args[0]);
    return ReturnImage(nullptr);
  }
  const int size = ReconstructionSize(*sinogram, count, args);
  return SinogramResult(reconstructHFBP(sinogram, size, base, downsample, &error), error);
}
