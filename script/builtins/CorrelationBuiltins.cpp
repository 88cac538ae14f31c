// Correlation, convolution and alignment of two images: the correlation
// images and coefficient of the image model, the phase correlation and the
// shift measurements of the image analysis (reached through its hooks).
// The forms with a result variable write into the caller's variable.

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "core/numeric/Vectors.h"
#include "image/ImagePairs.h"
#include "image/TImage.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptAnalysis.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/values/TVariable.h"
#include "script/builtins/PairSupport.h"
#include "image/microscope/ElectronWavelength.h"

namespace {

constexpr float kAlignmentCutoff = 0.65f;
constexpr float kPhaseCorrelationCutoff = 0.3f;
constexpr float kVoltage = 300.0f;

}  // namespace

TImage* SourceImage(TVariable& argument, const char* message) {
  TVariable* variable = find_image_var(argument);
  TImage* image = ImageArgument(variable ? *variable : argument, message);
  if (!image || !image->GetArray()) NamedArgumentError("The Image %s does not exist", argument);
  return image;
}

namespace {

// The image of the caller's own variable (not a computed value), which the
// builtin moves or redraws.
TImage* callerImage(TVariable& argument, const char* message) {
  TVariable* variable = std::strcmp(argument.name, "arg") == 0 ? nullptr : find_var(argument.name);
  if (!variable) NamedArgumentError(message, argument);
  TImage* image = ImageArgument(*variable, message);
  if (!image || !image->GetArray()) NamedArgumentError("The Image %s does not exist", argument);
  return image;
}

}  // namespace

const TScriptAnalysisHooks& AnalysisHooks() {
  const TScriptAnalysisHooks& hooks = GetScriptAnalysisHooks();
  if (!hooks.alignTwoImages) ScriptExecutionError("Image analysis is not available");
  return hooks;
}

namespace {

std::string notAnImage(const char* builtin) { return std::string("Argument %s to ") + builtin + " is not an image"; }

}  // namespace

bool SameSize(TImage* a, TImage* b) {
  if (a->GetArray()->width == b->GetArray()->width && a->GetArray()->height == b->GetArray()->height) return true;
  PutMessage("Images need to have the same dimensions");
  return false;
}

namespace {


float wavelength(float kiloVolts) { return float(ElectronWavelength(double(kiloVolts))); }

// The caller's variable named by a result argument receives the image (or
// no image), letting go of the one it held by the release rules.
void storeResult(TVariable& argument, TImage* image, const char* builtin) {
  TVariable* result = OutputVariable(argument, builtin);
  result->DeAllocate();
  result->borrowed = 0;
  result->type = IMAGE;
  result->object = image;
  if (image && image->IsComplex()) result->type = COMPLEXIMAGE;
}

// The autocorrelation of a copy, zero shift at (w/2, h/2) and a shift d at
// (w/2 + d_x, h/2 + d_y), as in the other correlation images.
TImage* autoCorrelated(TImage* source) {
  auto copy = std::make_unique<TImage>(source, nullptr);
  TArray& array = *copy->GetArray();
  const bool wasComplex = array.isComplex;
  array.CentredAutoCorrelation();
  array.InvalidateStatistics();
  if (wasComplex && !array.isComplex) copy->ConvertingToReal();
  copy->mData = array.data;
  copy->mIsComplex = array.isComplex;
  return copy.release();
}

// The arguments of the shift builtins: two images (the second the caller's
// own), the method, cut-off and focus; the voltage each reads itself.
struct ShiftArguments {
  TVariable args[kMaxBuiltinArguments];
  int n = 0;
  TImage* first = nullptr;
  TImage* second = nullptr;
  int method = 0;
  float cutoff = kAlignmentCutoff;
  float focus = 0.0f;

  bool read(const char* builtin) {
    n = GetFunctionParameters(args);
    if (n < 2) return false;
    const std::string message = notAnImage(builtin);
    first = SourceImage(args[0], message.c_str());
    second = callerImage(args[1], message.c_str());
    if (n >= 3) method = CheckedScriptInt(NumberArgument(args[2]), builtin);
    if (n >= 4) cutoff = NumberArgument(args[3]);
    if (n >= 5) focus = NumberArgument(args[4]);
    return true;
  }
};

int returnShift(FPoint shift) {
  ret_value.SetComplex(Cmplx{float(shift.x), float(shift.y)});
  return 1;
}

}  // namespace

int call_autocorrelation() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n != 1 && n != 2) return 0;
  TImage* source = SourceImage(args[0], notAnImage("AutoCorrelation").c_str());
  if (n == 1) return imageBuiltins::ReturnImage(autoCorrelated(source));
  OutputVariable(args[1], "AutoCorrelation");
  storeResult(args[1], autoCorrelated(source), "AutoCorrelation");
  return 0;
}

int call_phasecorrelation() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 2) return 0;
  ret_value.type = IMAGE;
  TImage* first = SourceImage(args[0], "First argument %s to PhaseCorrelation is not an image");
  TImage* second = callerImage(args[1], "Second argument %s to PhaseCorrelation is not an image");
  const float cutoff = n == 2 ? kPhaseCorrelationCutoff : NumberArgument(args[2]);
  const float focus = n >= 4 ? NumberArgument(args[3]) : 0.0f;
  const float voltage = n == 5 ? NumberArgument(args[4]) : kVoltage;
  const auto& hooks = AnalysisHooks();
  TImage* result = hooks.phaseCorrelate(*first, *second, cutoff, focus, wavelength(voltage));
  imageBuiltins::RefreshShownImage(second);
  return imageBuiltins::ReturnImage(result);
}

int call_crosscorrelation() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n != 2 && n != 3) return 0;
  const std::string message = notAnImage("CrossCorrelation");
  TImage* first = SourceImage(args[0], message.c_str());
  TImage* second = SourceImage(args[1], message.c_str());
  if (n == 2) return imageBuiltins::ReturnImage(Correlate(first, second));
  OutputVariable(args[2], "CrossCorrelation");
  storeResult(args[2], Correlate(first, second), "CrossCorrelation");
  return 0;
}

int call_xcf() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n != 2 && n != 3) return 0;
  TImage* first = SourceImage(args[0], notAnImage("xcf").c_str());
  TImage* second = SourceImage(args[1], notAnImage("xcf").c_str());
  const bool normalize = n == 3 && NumberArgument(args[2]) != 0.0f;
  if (!SameSize(first, second)) return 0;
  ret_value.SetNumber(float(crossCorrelationCoefficent(first, second, normalize)));
  return 1;
}

int call_AlignTwoImages() {
  ShiftArguments shift;
  if (!shift.read("AlignTwoImages")) return 0;
  const float voltage = shift.n == 6 ? NumberArgument(shift.args[5]) : kVoltage;
  if (!SameSize(shift.first, shift.second)) return 0;
  const FPoint moved = AnalysisHooks().alignTwoImages(shift.first, shift.second, shift.method, shift.cutoff,
                                                      shift.focus, wavelength(voltage));
  imageBuiltins::RefreshShownImage(shift.second);
  return returnShift(moved);
}

int call_CalculateImageShift() {
  ShiftArguments shift;
  if (!shift.read("CalculateImageShift")) return 0;
  const float voltage = shift.n >= 6 ? NumberArgument(shift.args[5]) : kVoltage;
  if (shift.method != 0 && shift.method != 1)
    ScriptExecutionError("Invalid type for method for clculating image shifts. Must be 0 or 1");
  if (!SameSize(shift.first, shift.second)) return 0;
  const auto& hooks = AnalysisHooks();
  if (shift.method == 1)
    return returnShift(hooks.imageShift(*shift.first, *shift.second, shift.cutoff, shift.focus, wavelength(voltage)));
  return returnShift(hooks.crossCorrelationShift(*shift.first, *shift.second, true));
}

int call_convolute() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 2 || n > 4) return 0;
  const std::string message = notAnImage("Convolute");
  TImage* image = SourceImage(args[0], message.c_str());
  TImage* psf = SourceImage(args[1], message.c_str());
  if (n == 2) return imageBuiltins::ReturnImage(Convolve(image, psf, true));
  if (n == 3 && args[2].IsNumber()) return imageBuiltins::ReturnImage(Convolve(image, psf, args[2].GetNumber() != 0.0f));
  const bool shift = n == 4 && args[3].IsNumber() ? args[3].GetNumber() != 0.0f : true;
  if (n == 3) {
    // A result variable of another kind: nothing is done.
    TVariable* result = find_image_var(args[2]);
    if (!result || result->type != IMAGE) return 1;
  }
  OutputVariable(args[2], "Convolute");
  storeResult(args[2], Convolve(image, psf, shift), "Convolute");
  return 0;
}

TScriptAnalysisHooks& GetScriptAnalysisHooks() {
  static TScriptAnalysisHooks hooks;
  return hooks;
}
