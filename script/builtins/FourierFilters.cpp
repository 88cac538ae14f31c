// The Fourier filters and smoothing builtins: Wiener and Butterworth
// filters, noise and power spectra, annular and Gaussian low- and high-pass
// filters, CCD defects, and the small-kernel filters. Every one leaves its
// source as it was and returns a filtered copy.

#include <cmath>

#include "core/numeric/Messages.h"
#include "image/ImageFourier.h"
#include "image/ImageNoiseFilters.h"
#include "image/TImage.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"

using namespace imageBuiltins;

namespace scriptFilters {

// The image of an image argument (the message ends the run for another
// kind), or null after the message box when the value holds none.
TImage* FilterSourceImage(TVariable& argument, const char* message) {
  TImage* image = ImageArgument(NamedArgument(argument), message);
  if (!image) ReportWith("The Image %s does not exist", argument);
  return image;
}

// A cut-off given for an image calibrated in pixels counts half.
float CutOff(const TImage& image, TVariable& argument, const char* what) {
  const float cutOff = WidthArgument(argument, what);
  return image.mCalibrationUnit == kPixels ? 0.5f * cutOff : cutOff;
}

// The copy of the source that a filter changes, left in ret_value.
TImage* FilteredCopy(TImage* source) {
  auto* copy = new TImage(*source);
  ReturnImage(copy);
  return copy;
}

using KernelFilter = void (TImage::*)();

// Sharpen, Laplacian and Sobel: a real image only, without a kind message.
int KernelFiltered(KernelFilter filter) {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) < 1) return 0;
  TVariable& value = NamedArgument(args[0]);
  TImage* image = value.type == IMAGE ? value.Image() : nullptr;
  if (!image || image->IsComplex()) {
    ReportWith("The Image %s does not exist", args[0]);
    return 0;
  }
  (FilteredCopy(image)->*filter)();
  return 1;
}

}  // namespace scriptFilters

using namespace scriptFilters;

int call_WienerFilter() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  if (count < 1) return 0;
  TImage* image = ImageArgument(NamedArgument(args[0]), "Argument %s to WienerFilter is not an image");
  if (!image) {
    ReportWith("The Image %s does not exist", args[0]);
    return ReturnImage(nullptr);
  }
  const float strength = count >= 2 ? NumberArgument(args[1]) : 1.0f;
  return ReturnImage(image->WienerFilter(strength));
}

int call_ButterWorthFilter() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  if (count < 1) return 0;
  TVariable& first = NamedArgument(args[0]);
  if (first.IsNumber() && count == 2) {
    const double x = first.GetNumber();
    ret_value.SetNumber(float(1.0 / BUTTERWORTH(x, CheckedScriptInt(NumberArgument(args[1]), "ButterWorthFilter"))));
    return 1;
  }
  if (first.IsNumber()) {
    const int size = CheckedScriptInt(first.GetNumber(), "ButterWorthFilter");
    if (size < 32) PutMessage("The Image requested is too small ( size >= 32 )");
    if (size < 1) ScriptExecutionError("The size of a filter image must be at least 1");
    const float sampling = count >= 2 ? NumberArgument(args[1]) : 0.2f;
    const float cutOff = count >= 3 ? WidthArgument(args[2], "ButterWorthFilter") : 1.5f;
    const int order = count >= 4 ? CheckedScriptInt(NumberArgument(args[3]), "ButterWorthFilter") : 6;
    return ReturnImage(ButterWorthFilter(size, sampling, cutOff, order));
  }
  TImage* image = ImageArgument(first, "Argument %s to ButterWorthFilter is not an image");
  if (!image) {
    ReportWith("The Image %s does not exist", args[0]);
    return ReturnImage(nullptr);
  }
  const float cutOff = WidthArgument(args[1], "ButterWorthFilter");
  const int order = count >= 3 ? CheckedScriptInt(NumberArgument(args[2]), "ButterWorthFilter") : 6;
  return ReturnImage(image->ButterWorthFilter(cutOff, order));
}

int call_NoiseSpectrum() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  if (count < 1) return 0;
  TImage* image = FilterSourceImage(args[0], "Argument %s to NoiseSpectrum is not an image");
  if (!image) return 0;
  const int type = count >= 2 ? CheckedScriptInt(NumberArgument(args[1]), "NoiseSpectrum") : 0;
  return ReturnImage(FindNoiseSpectrum(image, type));
}

int call_PowerSpectrum() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) < 1) return 0;
  TImage* image = FilterSourceImage(args[0], "Argument %s to PowerSpectrum is not an image");
  if (!image) return 0;
  return ReturnImage(image->PowerSpectrum());
}

int call_AnnularLowPassFilter() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  if (count != 2 && count != 3) return 0;
  TImage* image = FilterSourceImage(args[0], "Argument %s to AnnularLowPassFilter is not an image");
  if (!image) return 0;
  const float cutOff = CutOff(*image, args[1], "AnnularLowPassFilter");
  const int16_t edge =
      count == 3 ? int16_t(CheckedScriptInt(NumberArgument(args[2]), "AnnularLowPassFilter")) : int16_t(0);
  TImage* filtered = FilteredCopy(image);
  RunImageWork(*filtered, [&] { filtered->AnnularLowPassFilter(cutOff, edge); });
  return 1;
}

int call_AnnularHighPassFilter() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  if (count != 2 && count != 3) return 0;
  TImage* image = FilterSourceImage(args[0], "Argument %s to AnnularHightPassFilter is not an image");
  if (!image) return 0;
  // The two-argument form takes its cut-off as it is, also in pixels.
  const float cutOff = count == 3 ? CutOff(*image, args[1], "AnnularHighPassFilter")
                                   : WidthArgument(args[1], "AnnularHighPassFilter");
  const int16_t edge =
      count == 3 ? int16_t(CheckedScriptInt(NumberArgument(args[2]), "AnnularHighPassFilter")) : int16_t(0);
  TImage* filtered = FilteredCopy(image);
  RunImageWork(*filtered, [&] { filtered->AnnularHighPassFilter(cutOff, edge, false); });
  return 1;
}

int call_GaussianLowPassFilter() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  TImage* image = FilterSourceImage(args[0], "Argument %s to GaussianLowPassFilter is not an image");
  if (!image) return 0;
  const float cutOff = CutOff(*image, args[1], "GaussianLowPassFilter");
  TImage* filtered = FilteredCopy(image);
  RunImageWork(*filtered, [&] { filtered->GaussianLowPassFilter(cutOff); });
  return 1;
}

int call_GaussianHighPassFilter() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  TImage* image = FilterSourceImage(args[0], "Argument %s to GaussianHighPassFilter is not an image");
  if (!image) return 0;
  const float cutOff = CutOff(*image, args[1], "GaussianHighPassFilter");
  TImage* filtered = FilteredCopy(image);
  RunImageWork(*filtered, [&] { filtered->GaussianHighPassFilter(cutOff, false); });
  return 1;
}

int call_RemoveCCDDefects() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) < 1) return 0;
  TImage* image = FilterSourceImage(args[0], "Argument %s to RemoveCCDDefects is not an image");
  if (!image) return 0;
  FilteredCopy(image)->RemoveCCDDefects(10.0f);
  return 1;
}

int call_Smooth() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) < 1) return 0;
  TImage* image = FilterSourceImage(args[0], "Argument %s to Smooth is not an image");
  if (!image) return 0;
  FilteredCopy(image)->Smooth();
  return 1;
}

int call_Sharpen() { return KernelFiltered(&TImage::Sharpen); }
int call_Laplacian() { return KernelFiltered(&TImage::Laplacian); }
int call_Sobel() { return KernelFiltered(&TImage::Sobel); }
