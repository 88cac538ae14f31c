// Circles and rectangles drawn over the window that shows an image (objects
// of its display list; the pixels stay as they are), and the circle fits of
// point sets held as complex images: one point per element, x the real and
// y the imaginary part, one point set per row.

#include <cmath>
#include <cstdio>
#include <memory>

#include "core/drawing/AnnotationShapes.h"
#include "core/drawing/Colors.h"
#include "core/drawing/TObjectSurface.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/OvalObjects.h"
#include "image/TImage.h"
#include "image/peaks/CircleFit.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptApplication.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWindows.h"
#include "script/values/TVariable.h"

namespace {

// The image of the caller's variable an argument names (of the value itself
// when computed); another kind ends the run with the message.
TImage* namedImage(TVariable& argument, const char* builtin) {
  char message[96];
  std::snprintf(message, sizeof message, "Argument %%s to %s is not an image", builtin);
  TVariable* variable = find_image_var(argument);
  return ImageArgument(variable ? *variable : argument, message);
}

constexpr int kFitIterations = 100;
// The circle fit moves by the whole Gauss-Newton step unless told otherwise.
constexpr float kFitStep = 1.0f;
constexpr float kFitTolerance = 1e-5f;
constexpr short kAlgebraicStart = 1;

// The image of the first argument and the window that shows it; a wrong
// kind, a missing image or an image no window shows end the run.
struct DrawingTarget {
  TImage* image = nullptr;
  TObjectWindow* window = nullptr;

  DrawingTarget(TVariable& argument, const char* builtin) {
    image = namedImage(argument, builtin);
    if (!image) NamedArgumentError("The Image %s does not exist", argument);
    window = image->GetWindow();
    if (!window) NamedArgumentError("The Image %s is not displayed", argument);
  }
};

// Red unless the arguments from first on give red, green and blue.
TRGBColor colourFrom(TVariable* args, int n, int first) {
  TRGBColor colour{1.0f, 0.0f, 0.0f, 1.0f};
  float* parts[3] = {&colour.red, &colour.green, &colour.blue};
  for (int i = 0; i < 3 && first + i < n; ++i) *parts[i] = NumberArgument(args[first + i]);
  return colour;
}

// The window takes the object and is redrawn.
void addToWindow(TObjectWindow* window, TObject* object) {
  const ScriptApplicationHooks& hooks = GetScriptApplicationHooks();
  if (!object) return;
  if (!hooks.addObject) {
    delete object;
    return;
  }
  hooks.addObject(window, object);
  if (hooks.refresh) hooks.refresh(window, false);
}

int drawCircle(const char* builtin, bool filled) {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 4) return 0;
  ret_value.type = UNTYPED;
  DrawingTarget target(args[0], builtin);
  const float x = std::trunc(NumberArgument(args[1]));
  const float y = std::trunc(NumberArgument(args[2]));
  const float radius = std::trunc(NumberArgument(args[3]));
  const TRGBColor colour = colourFrom(args, n, 4);
  addToWindow(target.window, MakeOvalObject(target.window, x, y, radius, 1.0f, colour, filled));
  return 0;
}

int drawRectangle(const char* builtin, bool filled) {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 4) return 0;
  ret_value.type = UNTYPED;
  DrawingTarget target(args[0], builtin);
  float edges[4];
  for (int i = 0; i < 4; ++i) edges[i] = NumberArgument(args[i + 1]);
  TRGBColor colour = colourFrom(args, n, 5);
  const int top = int(edges[0]), left = int(edges[1]), bottom = int(edges[2]), right = int(edges[3]);
  auto* box = new TAnnotationRect(left, top, right, bottom, &colour);
  box->mFilled = filled;
  addToWindow(target.window, box);
  return 0;
}

// The complex point image of the first argument; a wrong kind, a missing
// image or real data end the run.
TImage* pointImage(TVariable& argument, const char* builtin) {
  TImage* image = namedImage(argument, builtin);
  if (!image || !image->GetArray()) NamedArgumentError("The Image %s does not exist", argument);
  if (!image->IsComplex()) NamedArgumentError("The Image %s is not complex", argument);
  return image;
}

struct CircleResult {
  float x0 = 0.0f, y0 = 0.0f, r0 = 0.0f, chiSquare = 0.0f;
};

// Fits a circle to the points of row r: x in row 0, y in row 1 of the work
// array the fit reads.
CircleResult fitRow(const TArray* points, int row, int iterations, float step) {
  const int n = points->width;
  TArray work(n, 2, RealArraySpace);
  const float* p = points->data + 2 * int64_t(row) * n;
  for (int i = 0; i < n; ++i) {
    work.data[i] = p[2 * i];
    work.data[n + i] = p[2 * i + 1];
  }
  CircleResult result;
  result.chiSquare = FitCircle(&work, result.x0, result.y0, result.r0, iterations, step, false, kFitTolerance,
                               kAlgebraicStart);
  return result;
}

// The result variable of FitCircles: its image kept when it is 4 wide and
// one row per circle, else a new real image of that size.
TImage* resultImage(TVariable& argument, int circles) {
  TVariable* variable = find_image_var(argument);
  if (!variable || variable->type != IMAGE)
    NamedArgumentError("Second argument %s to FitCircles is not an image", argument);
  TImage* kept = variable->Image();
  if (kept && kept->GetArray() && kept->GetArray()->width == 4 && kept->GetArray()->height == circles) return kept;
  // The variable lets go of its image by the release rules and owns the new one.
  TImage* fresh = imageBuiltins::NewFloatImage(4, circles);
  variable->DeAllocate();
  variable->borrowed = 0;
  variable->type = IMAGE;
  variable->object = fresh;
  return fresh;
}

}  // namespace

int call_FrameCircle() { return drawCircle("FrameCircle", false); }
int call_FillCircle() { return drawCircle("FillCircle", true); }
int call_FrameRect() { return drawRectangle("FrameRect", false); }
int call_FillRect() { return drawRectangle("FillRect", true); }

int call_FitCircle() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 4) return 0;
  ret_value.type = NUMBER;
  const TArray* points = pointImage(args[0], "FitCircle")->GetArray();
  TVariable* outputs[3];
  for (int i = 0; i < 3; ++i) outputs[i] = OutputVariable(args[i + 1], "FitCircle");
  const int iterations = n >= 5 ? CheckedScriptInt(NumberArgument(args[4]), "FitCircle") : kFitIterations;
  const float step = n == 6 ? NumberArgument(args[5]) : kFitStep;
  const CircleResult fit = fitRow(points, 0, iterations, step);
  outputs[0]->SetNumber(fit.x0);
  outputs[1]->SetNumber(fit.y0);
  outputs[2]->SetNumber(fit.r0);
  ret_value.SetNumber(fit.chiSquare);
  return 1;
}

int call_FitCircles() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 1) return 0;
  ret_value.type = UNTYPED;
  const TArray* points = pointImage(args[0], "FitCircles")->GetArray();
  const int circles = points->height;
  if (n == 1) {
    if (const auto& open = GetScriptWindowHooks().openLogWindow) open();
    for (int r = 0; r < circles; ++r) {
      const CircleResult fit = fitRow(points, r, kFitIterations, kFitStep);
      char line[256];
      std::snprintf(line, sizeof line, "Circle Number %d : x0 = %f , y0 = %f , r0 = %f; ChiSq = %f  \n", r + 1,
                    fit.x0, fit.y0, fit.r0, fit.chiSquare);
      Report(line);
    }
    return 0;
  }
  TImage* result = resultImage(args[1], circles);
  const int iterations = n >= 3 ? CheckedScriptInt(NumberArgument(args[2]), "FitCircles") : kFitIterations;
  const float step = n == 4 ? NumberArgument(args[3]) : kFitStep;
  TArray* table = result->GetArray();
  const int stride = table->isComplex ? 2 : 1;
  for (int r = 0; r < circles; ++r) {
    const CircleResult fit = fitRow(points, r, iterations, step);
    const float values[4] = {fit.x0, fit.y0, fit.r0, fit.chiSquare};
    for (int c = 0; c < 4; ++c) table->data[(int64_t(r) * 4 + c) * stride] = values[c];
  }
  imageBuiltins::RefreshShownImage(result);
  return 0;
}
