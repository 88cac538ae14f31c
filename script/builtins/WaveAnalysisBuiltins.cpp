// The wave and peak analysis builtins: the complex values of a wave at the
// peaks of its window's peak list, the filtering and averaging of a volume's
// 3-D peaks by a peak motif, the 3-D model of the flux maxima of a
// back-propagated wave (or its amplitudes at a peak list) and the column
// propagation window. The peak model does the work of the first ones; the
// model, the amplitudes and the window come through the wave analysis hooks.
//
// Every check (kinds, a missing image, a missing peak list or motif) comes
// before anything is shown, so a refused call leaves no window behind.

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/drawing/TObjectSurface.h"
#include "core/numeric/Messages.h"
#include "image/Peak3DTools.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TPeak.h"
#include "image/TSectionImage.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/builtins/PairSupport.h"
#include "script/builtins/PeakSupport.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWaveAnalysis.h"
#include "script/values/TVariable.h"

namespace {

constexpr const char* kNoImage = "The Image %s does not exist";
constexpr const char* kNoPeaks = "The Image %s has no peaks defined";
// The slice parameters of a model built without them: the fraction of the
// column's range a slice may fall below its peak, and the slice radius.
constexpr float kDefaultSliceFraction = 0.1f;
constexpr float kDefaultSliceRadius = 0.2f;

using imageBuiltins::FailWith;

// The declared variable an argument names; null for a computed value (whose
// name is "arg") or a name without a variable.
TVariable* VariableOf(const TVariable& argument) {
  if (std::strcmp(argument.name, "arg") == 0) return nullptr;
  return find_var(argument.name);
}

bool IsNumberKind(const TVariable& v) { return v.type == INT || v.type == NUMBER; }

const TScriptWaveAnalysisHooks& WaveAnalysisHooks() {
  const TScriptWaveAnalysisHooks& hooks = GetScriptWaveAnalysisHooks();
  if (!hooks.showFluxModel || !hooks.amplitudesAtPeaks || !hooks.openColumnPropagation)
    ScriptExecutionError("Wave analysis is not available");
  return hooks;
}

// A real 3-D image variable (IMAGE3D) that holds a volume; message for any
// other kind.
TImage3D* VolumeOf(TVariable& argument, const char* message) {
  TVariable* v = VariableOf(argument);
  if (!v || v->type != IMAGE3D) FailWith(message, argument);
  TImage3D* volume = v->Image3D();
  if (!volume || !volume->array || !volume->array->data) FailWith(kNoImage, argument);
  return volume;
}

TImage3D* VolumeWithPeaks(TVariable& argument, const char* message) {
  TImage3D* volume = VolumeOf(argument, message);
  if (!volume->peaks || volume->peaks->count == 0) FailWith(kNoPeaks, argument);
  return volume;
}

// The complex image of the caller's variable and the peak list of its
// window, checked in this order with the builtin's messages.
TPeakList* ComplexImagePeaks(TVariable& argument, const char* builtin) {
  char message[128];
  TVariable* v = VariableOf(argument);
  if (!v) {
    std::snprintf(message, sizeof message, "Argument %%s to %s is not an image variable", builtin);
    FailWith(message, argument);
  }
  if (!v->IsImageKind()) {
    std::snprintf(message, sizeof message, "Argument %%s to %s is not  a complex image", builtin);
    FailWith(message, argument);
  }
  TImage* image = v->Image();
  if (!image || !image->GetArray()) FailWith(kNoImage, argument);
  if (!image->IsComplex()) FailWith("The Image %s is not complex", argument);
  TPeakList* peaks = peakSupport::WindowPeakList(image->GetWindow());
  if (!peaks) FailWith("The Image %s does not contain a peak list", argument);
  return peaks;
}

// Finds the volume's flux maxima and shows their model; a volume without
// any opens nothing and says so in the log.
void ShowFluxModel(const TVariable& argument, TImage3D* volume, float fraction, float radius) {
  if (WaveAnalysisHooks().showFluxModel(volume, fraction, radius) > 0) return;
  char text[300];
  std::snprintf(text, sizeof text, "\n **** No flux maxima were found in Image3D %s ****\n", argument.name);
  Report(text);
}

// The amplitudes of the volume at the peak list of the image an argument
// names, into ret_value. A computed image has no window and so no peaks.
int AmplitudesAtPeaks(TImage3D* volume, TVariable& argument) {
  TVariable* v = VariableOf(argument);
  const TVariable& value = v ? *v : argument;
  if (!value.IsImageKind()) FailWith("Second Argument %s to AnalyzeBackPropagatedExitWave is not an Image", argument);
  TImage* image = value.Image();
  if (!image) FailWith(kNoImage, argument);
  TPeakList* peaks = peakSupport::WindowPeakList(image->GetWindow());
  if (!peaks || peaks->NumberOfPeaks() == 0) FailWith(kNoPeaks, argument);
  return imageBuiltins::ReturnImage(WaveAnalysisHooks().amplitudesAtPeaks(volume, peaks));
}

}  // namespace

TScriptWaveAnalysisHooks& GetScriptWaveAnalysisHooks() {
  static TScriptWaveAnalysisHooks hooks;
  return hooks;
}

int call_PrintPeakAmplitudeAndPhase() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 0;
  ComplexImagePeaks(args[0], "PrintPeakAmplitudeAndPhase")->CreateArgandPlot(-1);
  return 1;
}

int call_PrintPeakRealAndImaginary() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0) return 0;
  TPeakList* peaks = ComplexImagePeaks(args[0], "PrintPeakRealAndImaginary");
  // Truncated toward zero; a negative radius averages the peak pixel alone.
  const int radius = n == 2 ? CheckedScriptInt(args[1].GetNumber(), "PrintPeakRealAndImaginary") : 0;
  peaks->CreateArgandPlot(radius > 0 ? radius : 0);
  return 1;
}

int call_ThresholdPeaksUsingPeakMotif() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n != 2 && n != 3) return 0;
  const char* secondMessage = "Second Argument %s to ThresholdPeaksUsingPeakMotif is not an Image";
  TImage3D* volume = VolumeWithPeaks(args[0], "Argument %s to ThresholdPeaksUsingPeakMotif is not a 3D Image");
  TVariable* m = VariableOf(args[1]);
  if (!m || m->type != IMAGE) FailWith(secondMessage, args[1]);
  TImage* motif = m->Image();
  if (!motif || !motif->GetArray() || !motif->GetArray()->data) FailWith(kNoImage, args[1]);
  if (motif->IsComplex()) FailWith(secondMessage, args[1]);
  const float threshold = n == 3 && IsNumberKind(args[2]) ? args[2].GetNumber() : 0.9f;
  ThresholdPeaksUsingPeakMotif(volume, motif, threshold);
  if (TObjectWindow* window = volume->currentImage ? volume->currentImage->GetWindow() : nullptr)
    window->UpdateWindow();
  return 1;
}

int call_GetPeakMotif() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n != 1 && n != 2) return 0;
  TImage3D* volume = VolumeWithPeaks(args[0], "Argument %s to GetPeakMotif is not a 3D Image");
  const float size = n == 2 && IsNumberKind(args[1]) ? args[1].GetNumber() : 1.0f;
  TImage* motif = ExtractPeakMotif(volume, size);
  if (!motif) return 0;
  return imageBuiltins::ReturnImage(motif);
}

int call_AnalyzeBackPropagatedExitWave() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 1 || n > 3) return 0;
  const char* message = n == 1 ? "Argument %s to AnalyzeBackPropagatedExitWave is not a 3D Image"
                               : "First Argument %s to AnalyzeBackPropagatedExitWave is not a 3D Image";
  TImage3D* volume = VolumeOf(args[0], message);
  if (n == 2 && !IsNumberKind(args[1])) return AmplitudesAtPeaks(volume, args[1]);
  if (n >= 2 && !IsNumberKind(args[1])) return 0;
  const float fraction = n >= 2 ? args[1].GetNumber() : kDefaultSliceFraction;
  const float radius = n == 3 ? args[2].GetNumber() : kDefaultSliceRadius;
  ShowFluxModel(args[0], volume, fraction, radius);
  return 0;
}

int call_AnalyzePropagatedColumns() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 3) return 0;
  const char* message = "Argument %s to AnalyzePropagatedColumns is not an image";
  TImage* columns = SourceImage(args[0], message);
  const float focusStep = args[1].GetNumber();
  TImage* wave = SourceImage(args[2], message);
  WaveAnalysisHooks().openColumnPropagation(columns, focusStep, wave);
  return 1;
}
