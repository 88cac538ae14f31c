// The builtins that make new values: blank real and complex images (with a
// title and an image expression), the test patterns Grid, Gaussian,
// Lorentzian and Spiral, Pad, Extract, Repeat and Invert of an image,
// vectors, matrices and the least-squares solution of A·x = b.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/peaks/T2Spiral.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltinSupport.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "core/linalg/Kaczmarz.h"
#include "core/linalg/Matrix.h"
#include "script/values/TVariable.h"

using namespace imageBuiltins;

namespace imageCreation {

// Sizes are refused before anything is allocated for them.
void RequireSize(int width, int height) {
  if (width < 1 || height < 1) {
    char text[256];
    std::snprintf(text, sizeof text, "The dimensions must be positive (%d x %d)", width, height);
    ScriptExecutionError(text);
  }
}

[[noreturn]] void WrongCreateArguments() { ScriptExecutionError("Wrong type of arguments to createImage/newimage"); }

// The target size of the implicit images while an image expression of
// CreateImage is evaluated, put back when the call is done.
class TargetSize {
public:
  TargetSize() : mWidth(gScript->gScriptImageWidth), mHeight(gScript->gScriptImageHeight),
                 mDepth(gScript->gScriptImageDepth) {}
  ~TargetSize() {
    gScript->gScriptImageWidth = mWidth;
    gScript->gScriptImageHeight = mHeight;
    gScript->gScriptImageDepth = mDepth;
  }
  static void Set(int width, int height) {
    gScript->gScriptImageWidth = width;
    gScript->gScriptImageHeight = height;
    gScript->gScriptImageDepth = 0;
  }

private:
  long mWidth, mHeight, mDepth;
};

// R becomes a new zero-filled width × height image.
void MakeCreatedImage(TVariable& r, int width, int height, const char* title) {
  RequireSize(width, height);
  TargetSize::Set(width, height);
  TImage* image = NewFloatImage(width, height);
  if (title) image->SetName(title);
  r.DeAllocate();
  r.type = IMAGE;
  r.object = image;
}

float SizeNumber(TVariable& v) {
  if (!IsNumeric(v)) WrongCreateArguments();
  return v.GetNumber();
}

void RequireDimensions(const TVariable& v) {
  if (!IsNumeric(v)) ScriptExecutionError("The dimensions must be numbers");
}

// The pattern images: f(r²) over the grid centred on (width/2, height/2).
template <class F>
TImage* RadialPattern(int width, int height, F value) {
  RequireSize(width, height);
  TImage* image = NewFloatImage(width, height);
  float* p = image->GetArray()->data;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float dx = float(x - width / 2), dy = float(y - height / 2);
      p[size_t(y) * width + x] = value(dx * dx + dy * dy);
    }
  return image;
}

TImage* SpiralImage(const T2Spiral& spiral, const TArray* mask, float threshold) {
  std::vector<int> xs, ys;
  for (int i = 0; i < spiral.count; ++i) {
    if (mask) {
      // Offsets from the centre of the mask image.
      const int x = mask->width / 2 + spiral.xOffsets[i], y = mask->height / 2 + spiral.yOffsets[i];
      if (x < 0 || y < 0 || x >= mask->width || y >= mask->height) continue;
      const size_t k = size_t(y) * mask->width + x;
      const float v = mask->isComplex ? mask->data[2 * k] : mask->data[k];
      if (!(v > threshold)) continue;
    }
    xs.push_back(spiral.xOffsets[i]);
    ys.push_back(spiral.yOffsets[i]);
  }
  const int n = int(xs.size());
  if (n == 0) return nullptr;
  TImage* image = NewFloatImage(n, 2);
  float* p = image->GetArray()->data;
  for (int i = 0; i < n; ++i) {
    p[i] = float(xs[i]);
    p[n + i] = float(ys[i]);
  }
  image->SetName("Spiral");
  return image;
}

}  // namespace imageCreation

using namespace imageCreation;

int call_createimage() {
  ret_value.DeAllocate();
  get_token();
  if (CurrentOperator() != '(') sntx_err(12);
  TargetSize keep;
  TVariable r;
  TVariable args[4];
  char title[256] = "";
  bool titled = false;
  int width = 0;
  for (int i = 0; i < 4; ++i) {
    get_token();
    if (CurrentOperator() == ')') {
      putback();
      break;
    }
    putback();
    eval_exp(args[i]);
    TVariable& a = args[i];
    switch (i) {
      case 0:
        if (a.type == STRING) {
          std::snprintf(title, sizeof title, "%s", a.GetText() ? a.GetText() : "");
          titled = true;
        } else {
          width = CheckedScriptInt(SizeNumber(a), "CreateImage");
        }
        break;
      case 1:
        if (titled) width = CheckedScriptInt(SizeNumber(a), "CreateImage");
        else MakeCreatedImage(r, width, CheckedScriptInt(SizeNumber(a), "CreateImage"), nullptr);
        break;
      case 2:
        if (titled) MakeCreatedImage(r, width, CheckedScriptInt(a.GetNumber(), "CreateImage"), title);
        else r = a;
        break;
      default:
        if (titled) r = a;
        break;
    }
    if (i == 3) break;
    get_token();
    if (CurrentOperator() == ')') {
      putback();
      break;
    }
    if (CurrentOperator() != ',') sntx_err(0);
  }
  get_token();
  if (CurrentOperator() != ')') sntx_err(12);
  if (r.type == UNTYPED) return 0;
  ret_value.type = r.type;
  ret_value.borrowed = 0;
  ret_value.object = r.object;
  r.object = nullptr;
  r.type = UNTYPED;
  return 1;
}

int call_RealImage() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 4)
    ScriptExecutionError("Wrong number of arguments to RealImage(string,number,number,number)");
  const char* title = StringArgument(args[0], "The title %s of RealImage is not a string");
  if (args[1].GetNumber() != 4.0f) ScriptExecutionError("Quorin only supports real images of 4 bytes");
  RequireDimensions(args[2]);
  RequireDimensions(args[3]);
  const int width = CheckedScriptInt(args[2].GetNumber(), "RealImage"),
            height = CheckedScriptInt(args[3].GetNumber(), "RealImage");
  RequireSize(width, height);
  TImage* image = NewFloatImage(width, height);
  image->SetName(title);
  return ReturnImage(image);
}

int call_createcompleximage() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n != 2 && n != 3) ScriptExecutionError("Wrong number of arguments to createcompleximage");
  const char* title = n == 3 ? StringArgument(args[0], "The title %s of CreateComplexImage is not a string") : nullptr;
  TVariable& w = args[n - 2];
  TVariable& h = args[n - 1];
  RequireDimensions(w);
  RequireDimensions(h);
  const int width = CheckedScriptInt(w.GetNumber(), "CreateComplexImage"),
            height = CheckedScriptInt(h.GetNumber(), "CreateComplexImage");
  RequireSize(width, height);
  auto* image = new TImage(width, height, ComplexFloatData, nullptr, 90.0f);
  if (title) image->SetName(title);
  ReturnImage(image);
  ret_value.type = COMPLEXIMAGE;
  return 1;
}

int call_grid() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 2)
    ScriptExecutionError(
        "Wrong number of arguments to Grid(number width,number height, [number spacingX=16 , [number spacingY =16]])");
  const int width = CheckedScriptInt(args[0].GetNumber(), "Grid"),
            height = CheckedScriptInt(args[1].GetNumber(), "Grid");
  const int sx = n > 2 ? CheckedScriptInt(args[2].GetNumber(), "Grid") : 16;
  const int sy = n > 3 ? CheckedScriptInt(args[3].GetNumber(), "Grid") : 16;
  if (sx <= 0 || sy <= 0) ScriptExecutionError("The spacings of Grid must be positive");
  RequireSize(width, height);
  TImage* image = NewFloatImage(width, height);
  float* p = image->GetArray()->data;
  for (int y = sy / 2; y < height; y += sy)
    for (int x = sx / 2; x < width; x += sx) p[size_t(y) * width + x] = 1.0f;
  return ReturnImage(image);
}

int call_gaussian() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 3) return 0;
  const int width = CheckedScriptInt(args[0].GetNumber(), "Gaussian"),
            height = CheckedScriptInt(args[1].GetNumber(), "Gaussian");
  const float sigma = args[2].GetNumber();
  const float s2 = sigma * sigma;
  return ReturnImage(RadialPattern(width, height, [s2](float r2) { return r2 <= 25.0f * s2 ? std::exp(-r2 / s2) : 0.0f; }));
}

int call_lorentzian() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 3) return 0;
  const int width = CheckedScriptInt(args[0].GetNumber(), "Lorentzian"),
            height = CheckedScriptInt(args[1].GetNumber(), "Lorentzian");
  const float gamma = args[2].GetNumber();
  const float g2 = gamma * gamma;
  return ReturnImage(RadialPattern(width, height, [g2](float r2) { return 1.0f / std::pow(r2 / g2 + 1.0f, 1.5f); }));
}

namespace imageCreation {

// The spiral walks radius³ steps: radii past this bound would hold the run
// for minutes.
constexpr int kLargestSpiralRadius = 512;

int SpiralRadius(TVariable& v) {
  const int radius = CheckedScriptInt(v.GetNumber(), "Spiral");
  if (radius > kLargestSpiralRadius) {
    char text[256];
    std::snprintf(text, sizeof text, "The radius of Spiral can be at most %d", kLargestSpiralRadius);
    ScriptExecutionError(text);
  }
  return radius;
}

}  // namespace imageCreation

int call_Spiral() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0 || n == 2) ScriptExecutionError("Wrong number of arguments to Spiral(number radius)");
  if (n == 1) {
    if (!IsNumeric(args[0])) ScriptExecutionError("The radius must be a number");
    const T2Spiral spiral(SpiralRadius(args[0]));
    return ReturnImage(SpiralImage(spiral, nullptr, 0.0f));
  }
  const int radius = SpiralRadius(args[0]);
  if (args[1].type != IMAGE || !IsNumeric(args[2]) || !args[1].Image()) return ReturnImage(nullptr);
  const T2Spiral spiral(radius);
  return ReturnImage(SpiralImage(spiral, args[1].Image()->GetArray(), args[2].GetNumber()));
}

int call_Pad() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 3)
    ScriptExecutionError("Wrong number of arguments to Image Pad(image sourceImage, number width,number heigh)");
  TImage* source = NamedImageVariable(args[0], "Argument %s to Pad is not an image").Image();
  if (!source) Fail("The Image %s to Pad does not exist", args[0].name);
  const int width = CheckedScriptInt(args[1].GetNumber(), "Pad"), height = CheckedScriptInt(args[2].GetNumber(), "Pad");
  if (width < source->Width() || height < source->Height())
    ScriptExecutionError("Pad: the new size is smaller than the image");
  auto copy = std::make_unique<TImage>(*source);
  copy->PadWithConstant(width, height, TImage::kPadCenter, 0.0f, 0.0f);
  return ReturnImage(copy.release());
}

int call_Extract() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 5)
    ScriptExecutionError("Wrong number of arguments to Extract(image,number,number,number,number)");
  TVariable& sourceArgument = Resolve(args[0]);
  if (!IsRealImageKind(sourceArgument)) ScriptExecutionError("Extract: First argument must be a source image");
  for (int i = 1; i < 5; ++i)
    if (!IsNumeric(args[i])) ScriptExecutionError("Extract: Arguments 2-5 must be numbers");
  TImage* source = sourceArgument.Image();
  if (!source) ScriptExecutionError("Extract: source image does not exist");
  const float cx = args[1].GetNumber(), cy = args[2].GetNumber();
  const float w = args[3].GetNumber(), h = args[4].GetNumber();
  if (w / 2 > cx || cx + w / 2 >= float(source->Width()) || h / 2 > cy || cy + h / 2 >= float(source->Height()) ||
      !(w >= 1.0f && h >= 1.0f))
    ScriptExecutionError("Extract: Extraction region is not within the bounds of the image");
  TImage* part = source->Extract(cx, cy, int(w), int(h));
  if (!part) part = NewFloatImage(int(w), int(h));
  return ReturnImage(part);
}

int call_Repeat() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 3) return 0;
  TImage* source = NamedImageVariable(args[0], "Argument %s to Repeat is not an image").Image();
  if (!source) {
    Report("The Image %s does not exist", args[0].name);
    return ReturnImage(nullptr);
  }
  const int nx = CheckedScriptInt(args[1].GetNumber(), "Repeat", ScriptRounding::Nearest),
            ny = CheckedScriptInt(args[2].GetNumber(), "Repeat", ScriptRounding::Nearest);
  if (nx < 1 || ny < 1) ScriptExecutionError("The repeat counts of Repeat must be positive");
  auto copy = std::make_unique<TImage>(*source);
  copy->Repeat(nx, ny);
  return ReturnImage(copy.release());
}

int call_invert() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) < 1) return 0;
  TVariable& a = Resolve(args[0]);
  if (a.IsImageKind()) {
    if (!a.Image()) {
      Report("The Image %s does not exist", a.name);
      return ReturnImage(nullptr);
    }
    auto copy = std::make_unique<TImage>(*a.Image());
    copy->Invert();
    return ReturnImage(copy.release());
  }
  if (a.type != MATRIX || (a.GetMatrix() && a.GetMatrix()->complex)) Fail("Argument %s to invert is not an image", a.name);
  if (!a.GetMatrix()) Fail("The Matrix %s does not exist", a.name);
  const Matrix source(*a.GetMatrix());
  auto inverse = std::make_unique<Matrix>(source);
  InvertMatrix(source, *inverse);
  ret_value.DeAllocate();
  ret_value.borrowed = 0;
  ret_value.type = MATRIX;
  ret_value.object = inverse.release();
  return 1;
}

int call_vector() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) ScriptExecutionError("Wrong number of arguments to Vector(int length)");
  if (!IsNumeric(args[0])) ScriptExecutionError("The dimensions must be a number");
  const int n = CheckedScriptInt(args[0].GetNumber(), "CreateVector");
  if (n < 0) ScriptExecutionError("The length of a Vector cannot be negative");
  ret_value.DeAllocate();
  ret_value.borrowed = 0;
  ret_value.type = VECTOR;
  ret_value.object = new Vector(n, false);
  return 1;
}

int call_matrix() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 2) ScriptExecutionError("Wrong number of arguments to Matrix(int rows, int cols)");
  if (!IsNumeric(args[0]) || !IsNumeric(args[1])) ScriptExecutionError("The dimensions must be numbers");
  const int rows = CheckedScriptInt(args[0].GetNumber(), "CreateMatrix"),
            cols = CheckedScriptInt(args[1].GetNumber(), "CreateMatrix");
  if (rows < 0 || cols < 0) ScriptExecutionError("The dimensions of a Matrix cannot be negative");
  const int ordering = n == 3 ? CheckedScriptInt(args[2].GetNumber(), "CreateMatrix") : 0;

  ret_value.DeAllocate();
  ret_value.borrowed = 0;
  ret_value.type = MATRIX;
  ret_value.object = new Matrix(rows, cols, ordering == 1 ? ColumnMajor : RowMajor, false);
  return 1;
}

int call_SolveAXequalB() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) < 2)
    ScriptExecutionError("Wrong number of arguments to SolveAXequalB(Matrix A, Vector b)");
  if (args[0].type != MATRIX || args[1].type != VECTOR)
    ScriptExecutionError("The arguments of SolveAXequalB must be a real Matrix A and a real Vector b");
  Matrix* a = args[0].GetMatrix();
  if (!a) ScriptExecutionError("The Matrix A does not exist");
  const Vector* b = args[1].GetVector();
  if (!b) ScriptExecutionError("The Vector b does not exist");
  if (!a->defined()) ScriptExecutionError("The Matrix A has no elements");
  if (b->count < a->rows) {
    char text[256];
    std::snprintf(text, sizeof text, "The Vector b has %d entries, fewer than the %d rows of the Matrix A", b->count,
                  a->rows);
    ScriptExecutionError(text);
  }
  auto x = std::make_unique<Vector>(a->cols, false);
  solveAxEqualsBDense(a, x->data, b->data);
  ret_value.DeAllocate();
  ret_value.borrowed = 0;
  ret_value.type = VECTOR;
  ret_value.object = x.release();
  return 1;
}
