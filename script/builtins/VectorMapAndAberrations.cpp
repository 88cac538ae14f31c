// Builtins that hand an image to a tool window: the vector map of a
// displacement field (two real images ux, uy) in a window "VectorMap", the
// complex values of an image at its peaks as an Argand plot in a graph
// window, and the aberration search of a complex exit wave. None gives the
// script a value.

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/drawing/Colors.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltinSupport.h"
#include "script/builtins/PeakSupport.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWaveOptics.h"
#include "script/values/TVariable.h"

namespace {

using imageBuiltins::Fail;

constexpr int kDefaultArrowSpacing = 16;
constexpr float kDefaultMagnification = 10.0f;
constexpr int kSmallestArrowSpacing = 4;
constexpr float kDefaultAberrationSampling = 0.15f;
constexpr float kDefaultAberrationVoltage = 300.0f;

// The image of the caller's variable the argument names (the value itself
// when computed), or null when it is no image or holds none.
TImage* ImageOfVariable(TVariable& argument) {
  TVariable* variable = find_image_var(argument);
  if (!variable || !variable->IsImageKind()) return nullptr;
  TImage* image = variable->Image();
  return image && image->GetArray() ? image : nullptr;
}

// A displacement image: the caller's real image, or null for a variable
// without one; any other value ends the run.
TImage* DisplacementImage(TVariable& argument, const char* which) {
  TVariable* variable = find_image_var(argument);
  if (variable && variable->type == IMAGE && !variable->object) return nullptr;
  char message[128];
  std::snprintf(message, sizeof message, "%s Argument %%s to CreateVectorMap is not a real image", which);
  if (!variable || !imageBuiltins::IsRealImageKind(*variable)) Fail(message, argument.name);
  TImage* image = variable->Image();
  return image->GetArray() ? image : nullptr;
}

void ShowRangeMessage(const char* format, double low, double high) {
  char text[256];
  std::snprintf(text, sizeof text, format, low, high);
  PutMessage(text);
}

// The spacing of the arrows along an axis of the given size: from 4 pixels
// to a quarter of the size, or false after its message.
bool ArrowSpacing(TVariable& argument, const char* axis, int size, int& spacing) {
  spacing = CheckedScriptInt(NumberArgument(argument), "CreateVectorMap");
  if (spacing >= kSmallestArrowSpacing && spacing <= size / 4) return true;
  char text[256];
  std::snprintf(text, sizeof text, "The value for the spacing %s of vectors is out of Range (4-%d)", axis, size / 4);
  PutMessage(text);
  return false;
}

// A colour component from argument i, or false after its message.
bool ColourComponent(TVariable* args, int n, int i, const char* name, float& component) {
  if (n <= i) return true;
  component = NumberArgument(args[i]);
  if (component >= 0.0f && component <= 1.0f) return true;
  char text[256];
  std::snprintf(text, sizeof text, "The value for the Color component %s is out of Range (0-1)", name);
  PutMessage(text);
  return false;
}

}  // namespace

int call_CreateVectorMap() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 2) return 0;
  TImage* ux = DisplacementImage(args[0], "First");
  TImage* uy = DisplacementImage(args[1], "Second");
  if (!ux || !uy) return 0;
  const TArray& x = *ux->GetArray();
  const TArray& y = *uy->GetArray();
  // The arrows read both images on the grid of ux's size.
  if (x.width != y.width || x.height != y.height) return 0;
  const int width = x.width, height = x.height;
  const float maxU = ux->GetArray()->Max();

  int spacingX = kDefaultArrowSpacing;
  if (n >= 3 && !ArrowSpacing(args[2], "sx", width, spacingX)) return 0;
  int spacingY = spacingX;
  if (n >= 4 && !ArrowSpacing(args[3], "sy", height, spacingY)) return 0;
  float magnification = kDefaultMagnification;
  if (n >= 5) {
    magnification = NumberArgument(args[4]);
    // Bounds from ux alone: an arrow of at least one pixel, at most a
    // quarter of the width, for the largest displacement.
    const float low = 1.0f / maxU, high = float(width / 4) / maxU;
    if (magnification < low || magnification > high || std::isnan(magnification)) {
      ShowRangeMessage("The value for the Magnification is out of Range (%f-%f)", low, high);
      return 0;
    }
  }
  TRGBColor colour{0.0f, 0.0f, 0.0f, 1.0f};
  if (!ColourComponent(args, n, 5, "Red", colour.red) || !ColourComponent(args, n, 6, "Green", colour.green) ||
      !ColourComponent(args, n, 7, "Blue", colour.blue))
    return 0;
  InstalledWaveOptics(GetScriptWaveOpticsHooks().createVectorMap)(ux, uy, short(spacingX), short(spacingY), magnification, &colour);
  return 0;
}

int call_PlotComplexPeaks() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n != 1) return 0;
  TImage* image = ImageOfVariable(args[0]);
  if (!image || !image->IsComplex()) return 0;
  TObjectWindow* window = image->GetWindow();
  if (!peakSupport::IsImageWindow(window)) return 0;
  TPeakList* peaks = peakSupport::WindowPeakList(window);
  if (!peaks) return 0;
  const TArray& a = *image->GetArray();
  // Peaks outside the image have no pixel to plot.
  std::vector<Cmplx> values;
  for (int i = 0; i < peaks->NumberOfPeaks(); ++i) {
    const TPeak* peak = peaks->GetPeak(i);
    if (!peak) continue;
    const int px = inear(peak->x), py = inear(peak->y);
    if (px < 0 || py < 0 || px >= a.width || py >= a.height) continue;
    values.push_back(a.ComplexData()[int64_t(py) * a.width + px]);
  }
  if (values.empty()) return 0;
  auto* plot = new TImage(int(values.size()), 1, values.data(), 90.0f, ComplexFloatData);
  plot->SetDisplayType(kDisplayArgandPlot);
  // The graph window takes the image.
  plot->Display();
  if (!plot->GetWindow()) delete plot;
  return 1;
}

int call_correctAberrations() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0)
    ScriptExecutionError(
        "Wrong Number of arguments to CorrectAberrations(Image img,number sampling = 0.15 A/px,number voltage=300 )");
  TVariable* variable = find_image_var(args[0]);
  if (!variable || !variable->IsImageKind()) Fail("Argument 1: %s is not an Image", args[0].name);
  TImage* wave = variable->Image();
  if (!wave || !wave->GetArray()) Fail("The Image %s does not exist", args[0].name);
  if (!wave->IsComplex()) Fail("The Image %s is not Complex", args[0].name);
  // Arguments of another kind leave the defaults.
  const float sampling = n >= 2 && imageBuiltins::IsNumeric(args[1]) ? args[1].GetNumber() : kDefaultAberrationSampling;
  const float voltage = n >= 3 && imageBuiltins::IsNumeric(args[2]) ? args[2].GetNumber() : kDefaultAberrationVoltage;
  RequirePositiveOptics(voltage, sampling, sampling);
  InstalledWaveOptics(GetScriptWaveOpticsHooks().findAberrations)(wave, voltage, sampling);
  return 1;
}
