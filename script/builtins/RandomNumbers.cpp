// Random numbers: uniform numbers, complex numbers, images and volumes from
// the program's engine (core/numeric/Random.h), shaped after the assignment
// target when no size is given; random displacements; random pixels and
// low-dose images drawn with an image as the probability distribution
// (image/ElectronDose.h); and the normal, exponential, Poisson and binomial
// deviates of the Park-Miller generator (analysis/propagation/), whose fixed
// start gives every run of the program the same sequence.

#include <cmath>
#include <cstdio>

#include "core/numeric/RandomDeviates.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "image/ElectronDose.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ResultCopies.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"

namespace scriptRandomNumbers {

int NumberResult(double x) {
  ret_value.SetNumber(float(x));
  return 1;
}

void FillUniform(float* data, int64_t floats, double amplitude) {
  for (int64_t i = 0; i < floats; ++i) data[i] = float(CreateRandomValue(amplitude));
}

TImage* UniformImage(int width, int height, bool complex, double amplitude) {
  auto* image = new TImage(width, height, nullptr, 90.0f, complex ? ComplexFloatData : FloatData);
  InitializeRandomNumberGenerator();
  TArray& a = *image->GetArray();
  FillUniform(a.data, a.FloatCount(), amplitude);
  return image;
}

TImage3D* UniformVolume(int width, int height, int depth, bool complex, double amplitude) {
  auto* volume = new TImage3D(width, height, depth, complex ? ComplexArraySpace : RealArraySpace, 90.0f);
  InitializeRandomNumberGenerator();
  FillUniform(volume->array->data, volume->array->FloatCount(), amplitude);
  volume->ResetData();
  return volume;
}

void SetObjectResult(int kind, void* object) {
  ret_value.DeAllocate();
  ret_value.type = kind;
  ret_value.object = object;
}

// random and complexrandom: the sized forms, or one value or an image shaped
// after the assignment target.
int RandomValues(bool alwaysComplex) {
  TScriptState& s = *gScript;
  const TVariable* target = s.gScriptVariable;
  if (!alwaysComplex && target &&
      (target->type == CMPLX || target->type == COMPLEXIMAGE || target->type == COMPLEXIMAGE3D))
    s.gScriptVariableIsComplex = true;
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  const bool complex = alwaysComplex || s.gScriptVariableIsComplex;
  if (n == 2) {
    const int w = CheckedScriptInt(args[0].GetNumber(), "Random");
    const int h = CheckedScriptInt(args[1].GetNumber(), "Random");
    SetObjectResult(IMAGE, UniformImage(w, h, complex, 1.0));
    return 1;
  }
  if (n == 3) {
    const int w = CheckedScriptInt(args[0].GetNumber(), "Random");
    const int h = CheckedScriptInt(args[1].GetNumber(), "Random");
    const int d = CheckedScriptInt(args[2].GetNumber(), "Random");
    SetObjectResult(IMAGE3D, UniformVolume(w, h, d, complex, 1.0));
    return 1;
  }
  if (n > 3) return 0;
  const double a = n == 1 ? args[0].GetNumber() : 1.0;
  const int kind = target ? target->type : UNTYPED;
  switch (kind) {
    case UNTYPED:
    case NUMBER:
    case CMPLX:
      if (alwaysComplex || kind == CMPLX) ret_value.SetComplex({float(CreateRandomValue(a)), float(CreateRandomValue(a))});
      else ret_value.SetNumber(float(CreateRandomValue(a)));
      return 1;
    case IMAGE:
    case COMPLEXIMAGE:
      if (s.gScriptImageWidth < 1 || s.gScriptImageHeight < 1) ScriptExecutionError("Unknown Image Dimensions");
      SetObjectResult(alwaysComplex ? COMPLEXIMAGE : kind,
                      UniformImage(int(s.gScriptImageWidth), int(s.gScriptImageHeight), complex, a));
      return 1;
    case IMAGE3D:
    case COMPLEXIMAGE3D:
      if (s.gScriptImageWidth < 1 || s.gScriptImageHeight < 1 || s.gScriptImageDepth < 1)
        ScriptExecutionError("Unknown Image Dimensions");
      SetObjectResult(alwaysComplex ? COMPLEXIMAGE3D : kind,
                      UniformVolume(int(s.gScriptImageWidth), int(s.gScriptImageHeight),
                                    int(s.gScriptImageDepth), complex, a));
      return 1;
    default:
      return 0;
  }
}

// Writes the values into the output variables the arguments after the
// first name, each becoming a NUMBER.
void WriteOutputs(TVariable* args, const float* values, int count, const char* builtin) {
  TVariable* outputs[3];
  for (int i = 0; i < count; ++i) outputs[i] = OutputVariable(args[i + 1], builtin);
  for (int i = 0; i < count; ++i) {
    outputs[i]->DeAllocate();
    outputs[i]->SetNumber(values[i]);
  }
}

enum class Displacement { Uniform2D, Uniform3D, Gaussian2D, Gaussian3D };

int RandomDisplacement(Displacement kind) {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  const bool three = kind == Displacement::Uniform3D || kind == Displacement::Gaussian3D;
  if (n != (three ? 4 : 3)) {
    switch (kind) {
      case Displacement::Uniform2D:
        ScriptExecutionError("Wrong Number of arguments to random2ddisplacement / ran2 (number sigma, number dx, number dy)");
      case Displacement::Uniform3D:
        ScriptExecutionError(
            "Wrong Number of arguments to randomddisplacement/ran3 (number sigma, number dx, number dy, number dz)");
      case Displacement::Gaussian2D:
        ScriptExecutionError("Wrong Number of arguments to random2dgaussiandisplacement / ran2gaussian (number sigma, "
                             "number dx, number dy)");
      default:
        ScriptExecutionError("Wrong Number of arguments to random3dgaussiandisplacement/ran3gaussian (number sigma, "
                             "number dx, number dy, number dz)");
    }
  }
  const float range = args[0].GetNumber();
  float d[3] = {};
  switch (kind) {
    case Displacement::Uniform2D: CreateRandom2D(range, &d[0], &d[1]); break;
    case Displacement::Uniform3D: CreateRandom3D(range, &d[0], &d[1], &d[2]); break;
    case Displacement::Gaussian2D: Create2DGaussianMeanDisplacement(range, &d[0], &d[1]); break;
    case Displacement::Gaussian3D: Create3DGaussianMeanDisplacement(range, &d[0], &d[1], &d[2]); break;
  }
  WriteOutputs(args, d, three ? 3 : 2, three ? "ran3" : "ran2");
  return 0;
}

// The image of an image argument found by name; the run ends for another
// kind or a missing image.
TImage* NamedImage(TVariable& argument, const char* notAnImage) {
  TVariable* v = find_image_var(argument);
  if (!v || !v->IsImageKind()) NamedArgumentError(notAnImage, argument);
  if (!v->Image()) NamedArgumentError("The Image %s does not exist", argument);
  return v->Image();
}

// Whether some pixel rounds to a positive probability.
bool HasPositiveTickets(const TArray& a) {
  const int stride = a.isComplex ? 2 : 1;
  for (int64_t k = 0; k < int64_t(a.count); ++k)
    if (a.data[k * stride] >= 0.5f) return true;
  return false;
}

// The number of successes of n trials of probability p, by geometric skips
// between the successes (or the failures when they are rarer): the cost
// grows with n min(p, 1 - p).
double BinomialDraw(int64_t n, double p) {
  if (n == 0 || p <= 0.0) return 0.0;
  if (p >= 1.0) return double(n);
  const bool countFailures = p > 0.5;
  const double q = countFailures ? 1.0 - p : p;
  const double logMiss = std::log1p(-q);
  int64_t hits = 0;
  double position = 0.0;
  for (;;) {
    const double u = double(Random()) / 2147483647.0;
    position += std::floor(std::log(u) / logMiss) + 1.0;
    if (position > double(n)) break;
    ++hits;
  }
  return double(countFailures ? n - hits : hits);
}

// One draw of a deviate of scale 1, or of the scale of the one argument when
// it is a number (an argument of another kind leaves 1); no value for more.
int DrawWithScale(double (*draw)(double)) {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n > 1) return 0;
  return NumberResult(draw(n == 1 && args[0].IsNumber() ? args[0].GetNumber() : 1.0));
}

}  // namespace scriptRandomNumbers

using namespace scriptRandomNumbers;

int call_ran1() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  return NumberResult(ran1());
}

int call_random() { return RandomValues(false); }
int call_complexrandom() { return RandomValues(true); }

int call_randomGaussianDisplacement() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2)
    ScriptExecutionError("Wrong Number of arguments to ran1Gaussian (number sigma, number x)");
  const float x = float(Normal(0.0, args[0].GetNumber()));
  WriteOutputs(args, &x, 1, "ran1gaussian");
  return 0;
}

int call_random2DDisplacement() { return RandomDisplacement(Displacement::Uniform2D); }
int call_random3DDisplacement() { return RandomDisplacement(Displacement::Uniform3D); }
int call_random2DGaussianDisplacement() { return RandomDisplacement(Displacement::Gaussian2D); }
int call_random3DGaussianDisplacement() { return RandomDisplacement(Displacement::Gaussian3D); }

int call_CreateRandomPixel() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 3)
    ScriptExecutionError("Wrong Number of arguments to randompixel(image probability, number dx, number dy)");
  TImage* image = NamedImage(args[0], "Argument %s to randompixel is not an image");
  TVariable* xv = OutputVariable(args[1], "randompixel");
  TVariable* yv = OutputVariable(args[2], "randompixel");
  if (!HasPositiveTickets(*image->GetArray()))
    NamedArgumentError("The image %s has no pixel of a positive rounded value to draw a random pixel from", args[0]);
  int x = 0, y = 0;
  CreateRandomPixel(image, x, y);
  xv->DeAllocate();
  xv->SetNumber(float(x));
  yv->DeAllocate();
  yv->SetNumber(float(y));
  return 0;
}

int call_CreateSparseImage() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  const char* wrongCount = "Wrong Number of arguments to sparseImage (image probability, number counts)";
  if (n < 2) ScriptExecutionError(wrongCount);
  TImage* probability = NamedImage(args[0], "Argument %s to sparseImage is not an image");
  const int second = ArgumentKind(args[1]);
  if (second == NUMBER) {
    const int counts = CheckedScriptInt(args[1].GetNumber(), "CreateSparseImage");
    const double resolution = n == 3 ? args[2].GetNumber() : 100.0;
    TImage* result = CreateSparseImage(probability, counts, resolution);
    if (!result) return 0;
    SetObjectResult(IMAGE, result);
    return 1;
  }
  if (second == IMAGE) {
    if (n == 2) ScriptExecutionError(wrongCount);
    TImage* sparse = NamedImage(args[1], "Argument %s to sparseImage is not an image");
    const int counts = CheckedScriptInt(args[2].GetNumber(), "CreateSparseImage");
    const double resolution = n == 4 ? args[3].GetNumber() : 100.0;
    updateSparseImage(probability, sparse, counts, resolution);
    MarkImageChanged(sparse);
    ret_value.SetNumber(0.0f);
    return 1;
  }
  return 0;
}

// ---- the Park-Miller deviates ----

int call_GaussianRandom() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0) return NumberResult(Normal(0.0, 1.0));
  if (n == 1 && args[0].IsNumber()) return NumberResult(Normal(0.0, args[0].GetNumber()));
  if (n == 2 && args[0].IsNumber() && args[1].IsNumber())
    return NumberResult(Normal(args[0].GetNumber(), args[1].GetNumber()));
  return 0;
}

int call_ExponentialRandom() { return DrawWithScale(Exponential); }

int call_poisson() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 0;
  if (!args[0].IsNumber()) {
    Poisson(1.0);
    return 0;
  }
  const int64_t k = Poisson(args[0].GetNumber());
  // Counts beyond the INT range come as a NUMBER.
  const float value = float(k);
  if (value < 2147483520.0f) ret_value.SetInt(int32_t(value));
  else ret_value.SetNumber(value);
  return 1;
}

int call_UniformRandom() { return DrawWithScale(CreateRandomValue); }

int call_binomialRandom() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  const float trials = args[0].GetNumber();
  const double p = args[1].GetNumber();
  if (!(trials >= 0.0f) || !(p >= 0.0 && p <= 1.0))
    ScriptExecutionError("binomialRandom(n, p) needs n of 0 or more trials and a probability p from 0 to 1");
  return NumberResult(BinomialDraw(int64_t(CheckedScriptInt(trials, "BinomialRandom")), p));
}
