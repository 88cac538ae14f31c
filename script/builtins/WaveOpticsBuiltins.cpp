// Wave optics for scripts: images formed from a complex exit wave through a
// script microscope, the transfer function written into an image, a wave
// propagated by one focus, by a focus map or through a focus range, and
// copies of an image with its origin moved. The optics run in the image
// analysis above the language, reached through its hooks.
//
// Samplings are in Å per pixel, voltages in kV and focus values in Å. A wave
// calibrated in Å or nm brings its own sampling, which wins over any given.

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltinSupport.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWaveOptics.h"
#include "script/values/TScriptMicroscope.h"
#include "script/values/TVariable.h"
#include "image/microscope/TMicroscope.h"

TScriptWaveOpticsHooks& GetScriptWaveOpticsHooks() {
  static TScriptWaveOpticsHooks hooks;
  return hooks;
}

void TakeWaveSampling(const TImage& wave, float& samplingX, float& samplingY) {
  if (wave.mCalibrationUnit == kNanometer) {
    samplingX = wave.mCalibrationX * 10.0f;
    samplingY = wave.mCalibrationY * 10.0f;
  } else if (wave.mCalibrationUnit == kAngstrom) {
    samplingX = wave.mCalibrationX;
    samplingY = wave.mCalibrationY;
  }
}

// The image was formed on the wave's pixels at this sampling: it carries
// that pixel size, so a saved image or series keeps its scale.
void CalibrateInAngstrom(TImage& image, float samplingX, float samplingY) {
  image.mCalibrationX = samplingX;
  image.mCalibrationY = samplingY;
  image.mPhysicalWidth = samplingX * float(image.GetArray()->width);
  image.mPhysicalHeight = samplingY * float(image.GetArray()->height);
  image.mCalibrationUnit = kAngstrom;
  image.UpdateCalibrationUnitString();
}

void RequirePositiveOptics(float voltage, float samplingX, float samplingY) {
  if (!(voltage > 0.0f)) ScriptExecutionError("The voltage must be larger than 0 kV");
  if (!(samplingX > 0.0f) || !(samplingY > 0.0f)) ScriptExecutionError("The sampling must be larger than 0 A per pixel");
}

namespace {

using imageBuiltins::Fail;
using imageBuiltins::RefreshShownImage;

constexpr float kDefaultVoltage = 300.0f;
constexpr float kDefaultSampling = 0.2f;

const TScriptWaveOpticsHooks& Optics() { return GetScriptWaveOpticsHooks(); }

std::string Message(const char* head, const char* builtin, const char* tail) {
  return std::string(head) + builtin + tail;
}

// The named look-up of an image argument: the caller's own variable (the
// value itself when computed) of an image kind, holding an image.
TImage* LookedUpImage(TVariable& argument, const char* noVariable, const char* wrongKind) {
  TVariable* variable = find_image_var(argument);
  if (!variable) Fail(noVariable, argument.name);
  if (!variable->IsImageKind()) Fail(wrongKind, argument.name);
  TImage* image = variable->Image();
  if (!image || !image->GetArray()) Fail("The Image %s does not exist", argument.name);
  return image;
}

// An image argument of an image kind, holding an image (the variable itself
// for a name, so that the wave's window can be redrawn).
TImage* ImageOfArgument(TVariable& argument, const char* wrongKind) {
  return LookedUpImage(argument, wrongKind, wrongKind);
}

// The script microscope of the variable the argument names.
TScriptMicroscope* MicroscopeArgument(TVariable& argument) {
  TVariable* variable = std::strcmp(argument.name, "arg") == 0 ? nullptr : find_var(argument.name);
  if (!variable) Fail("The Microscope Variable  %s does not exist", argument.name);
  if (variable->type != MICROSCOPE || !variable->object) Fail("The Microscope %s does not exist", argument.name);
  return variable->Microscope();
}

// Samplings for the arguments from first on: none gives the default, one
// gives both, two give x and y.
void SamplingArguments(TVariable* args, int n, int first, float& samplingX, float& samplingY) {
  samplingX = samplingY = kDefaultSampling;
  if (n > first) samplingX = samplingY = NumberArgument(args[first]);
  if (n > first + 1) samplingY = NumberArgument(args[first + 1]);
}

// The image of a wave through the microscope: linear, or chosen by the
// fourth argument (non-linear without it or when it is exactly 1).
int ImageFromWave(const char* builtin, bool chosenByArgument) {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 2) return 0;
  TImage* wave = ImageOfArgument(args[0], Message("First Argument %s to ", builtin, " is not an image").c_str());
  TScriptMicroscope* microscope = MicroscopeArgument(args[1]);
  const TArray& waveData = *wave->GetArray();
  auto* image = new TImage(waveData.width, waveData.height, nullptr, 90.0f, FloatData);
  imageBuiltins::ReturnImage(image);
  float sampling = n == 2 ? microscope->samplingX : NumberArgument(args[2]);
  float samplingY = sampling;
  TakeWaveSampling(*wave, sampling, samplingY);
  RequirePositiveOptics(microscope->voltage, sampling, sampling);
  bool linear = true;
  if (chosenByArgument) linear = n >= 4 && NumberArgument(args[3]) != 1.0f;
  const auto& form = InstalledWaveOptics(Optics().imageFromWave);
  TArray& pixels = *image->GetArray();
  form(&waveData, microscope, sampling, &pixels, linear);
  image->mData = pixels.data;
  image->mIsComplex = pixels.isComplex;
  pixels.InvalidateStatistics();
  CalibrateInAngstrom(*image, sampling, samplingY);
  RefreshShownImage(wave);
  return 1;
}

// The named look-up of a complex wave for the propagation builtins.
TImage* WaveArgument(TVariable& argument, const char* builtin, const char* kindName) {
  return LookedUpImage(argument, Message("First Argument %s to ", builtin, " is not an image variable").c_str(),
                       Message("First Argument %s to ", kindName, " is not  a complex wave").c_str());
}

void RequireComplex(const TImage& wave, const TVariable& argument) {
  if (!wave.IsComplex()) Fail("The Image %s is not complex", argument.name);
}

using FocalStack = std::function<TImage3D*(const TImage*, float, float, float, float, float, float)>;

int PropagateThroughFocus(const char* builtin, const char* kindName, const FocalStack& hook) {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 2) return 0;
  TImage* wave = WaveArgument(args[0], builtin, kindName);
  const float start = NumberArgument(args[1]);
  const float end = NumberArgument(args[2]);
  const float step = n >= 4 ? NumberArgument(args[3]) : 1.0f;
  const float voltage = n >= 5 ? NumberArgument(args[4]) : kDefaultVoltage;
  float samplingX, samplingY;
  SamplingArguments(args, n, 5, samplingX, samplingY);
  RequireComplex(*wave, args[0]);
  TakeWaveSampling(*wave, samplingX, samplingY);
  RequirePositiveOptics(voltage, samplingX, samplingY);
  TImage3D* volume = InstalledWaveOptics(hook)(wave, start, end, step, voltage, samplingX, samplingY);
  return volume ? imageBuiltins::ReturnVolume(volume) : 0;
}

// A copy of the image with its origin moved by sign × (dx, dy), or by sign ×
// half the size (integer halves) without offsets. alwaysReport: a variable
// without an image is reported in both forms, not only with offsets.
int ShiftedCopy(const char* builtin, bool alwaysReport, int sign) {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n != 1 && n != 3) return 0;
  ret_value.type = IMAGE;
  TVariable* variable = find_image_var(args[0]);
  if (!variable) Fail(Message("First Argument %s to ", builtin, " is not an image variable").c_str(), args[0].name);
  if (!variable->IsImageKind()) Fail(Message("Argument %s to ", builtin, " is not an image").c_str(), args[0].name);
  TImage* image = variable->Image();
  if (!image || !image->GetArray()) {
    if (n == 1 && !alwaysReport) Fail("The Image %s does not exist", args[0].name);
    imageBuiltins::Report("The Image %s does not exist", args[0].name);
    return 1;
  }
  auto* copy = new TImage(*image);
  imageBuiltins::ReturnImage(copy);
  if (n == 1) {
    const TArray& a = *image->GetArray();
    copy->ShiftOrigin(float(sign * (a.width / 2)), float(sign * (a.height / 2)));
  } else {
    const float dx = NumberArgument(args[1]);
    const float dy = NumberArgument(args[2]);
    copy->ShiftOrigin(float(sign) * dx, float(sign) * dy);
  }
  return 1;
}

}  // namespace

int call_CalculateLinearImageFromWave() { return ImageFromWave("CalculateLinearImageFromWave", false); }

int call_CalculateImageFromWave() { return ImageFromWave("CalculateImageFromWave", true); }

int call_ApplyFocusPlate() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 2) return 0;
  TImage* wave = ImageOfArgument(args[0], "First Argument %s to ApplyFocusPlate is not an image");
  TImage* focus = ImageOfArgument(args[1], "Second Argument %s to ApplyFocusPlate is not an image");
  const float voltage = n == 2 ? kDefaultVoltage : NumberArgument(args[2]);
  float samplingX, samplingY;
  SamplingArguments(args, n, 3, samplingX, samplingY);
  TakeWaveSampling(*wave, samplingX, samplingY);
  RequirePositiveOptics(voltage, samplingX, samplingY);
  TImage* plated = InstalledWaveOptics(Optics().applyFocusPlate)(wave, focus, voltage, samplingX, samplingY);
  RefreshShownImage(wave);
  // A refusal has said why; the call then gives no value.
  return plated ? imageBuiltins::ReturnImage(plated) : 0;
}

int call_BackPropagateExitWave() {
  return PropagateThroughFocus("PropagateExitWave", "PropagateExitWave", Optics().propagateExitWave);
}

int call_BackPropagateSWave() {
  return PropagateThroughFocus("BackPropagateSWave", "PropagateSWave", Optics().propagateScatteredIntensity);
}

int call_ShiftWaveFocus() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 2) return 0;
  TImage* wave = WaveArgument(args[0], "ShiftWaveFocus", "ShiftWaveFocus");
  const float focus = NumberArgument(args[1]);
  const float voltage = n == 2 ? kDefaultVoltage : NumberArgument(args[2]);
  float samplingX, samplingY;
  SamplingArguments(args, n, 3, samplingX, samplingY);
  RequireComplex(*wave, args[0]);
  TakeWaveSampling(*wave, samplingX, samplingY);
  RequirePositiveOptics(voltage, samplingX, samplingY);
  InstalledWaveOptics(Optics().shiftWaveFocus)(wave, focus, voltage, samplingX, samplingY);
  RefreshShownImage(wave);
  return 0;
}

int call_CalculateCTF() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 2) return 0;
  TImage* image = LookedUpImage(args[0], "First Argument %s to CalculateCTF is not an image variable",
                                "First Argument %s to CalculateCTF is not an image");
  TMicroscope microscope;
  microscope.focus = NumberArgument(args[1]);
  if (n >= 3) microscope.SetVoltage(NumberArgument(args[2]));
  const float sampling = n >= 4 ? NumberArgument(args[3]) : kDefaultSampling;
  RequirePositiveOptics(microscope.voltage, sampling, sampling);
  InstalledWaveOptics(Optics().transferFunction)(image, &microscope, sampling);
  // Each axis takes its own frequency step, 1 / (sampling x pixels along it),
  // as the transfer function was computed.
  const TArray& a = *image->GetArray();
  const float stepX = 1.0f / (sampling * float(a.width));
  const float stepY = 1.0f / (sampling * float(a.height));
  image->mCalibrationX = stepX;
  image->mCalibrationY = stepY;
  image->mPhysicalWidth = stepX * float(a.width);
  image->mPhysicalHeight = stepY * float(a.height);
  image->mCalibrationUnit = kInverseAngstrom;
  image->UpdateCalibrationUnitString();
  RefreshShownImage(image);
  return 0;
}

int call_Shift() { return ShiftedCopy("Shift", false, -1); }

int call_ShiftOrigin() { return ShiftedCopy("ShiftOrigin", true, +1); }
