// The element-wise builtins: logarithms, powers, exponentials, roots,
// squares and abs (numbers, complex numbers, images, volumes); the parts of
// complex values (Real, Imaginary, Modulus, Phase, Intensity, Norm); the
// clamps Ceiling, Floor and Clip; and the trigonometric and hyperbolic
// functions with atan2. Every one returns a new value and leaves its
// argument, its window and its statistics as they were.

#include <cmath>

#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ResultCopies.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"

namespace scriptElementWise {

using NumberFunction = float (*)(float);
using ComplexFunction = Cmplx (*)(Cmplx);
using ArrayFunction = void (*)(TArray&);
using VolumeFunction = void (*)(TArray3D&);

// One builtin of the family. complex is null where complex numbers are not
// handled; complexData is false for the functions of real values only (the
// trigonometric family), which give no result for complex numbers, images
// or volumes, whatever the kind code says.
struct ElementWiseFunction {
  NumberFunction number;
  ComplexFunction complex;
  ArrayFunction image;
  VolumeFunction volume;
  bool complexData = true;
  const char* missingVolume = "The 3D Image %s does not exist";
};

float Modulus(Cmplx z) { return std::sqrt(z.re * z.re + z.im * z.im); }
float Angle(Cmplx z) { return std::atan2(z.im, z.re); }
Cmplx Polar(float r, float phi) { return {r * std::cos(phi), r * std::sin(phi)}; }

int RunElementWise(const ElementWiseFunction& f, TVariable* args, int count) {
  if (count < 1) return 0;
  TVariable& a = args[0];
  const int kind = ArgumentKind(a);
  switch (kind) {
    case INT:
    case NUMBER:
      ret_value.SetNumber(f.number(a.GetNumber()));
      return 1;
    case CMPLX:
      if (!f.complex || !f.complexData) return 0;
      ret_value.SetComplex(f.complex(a.complexValue));
      return 1;
    case IMAGE:
    case COMPLEXIMAGE: {
      if (!f.complexData && kind == COMPLEXIMAGE) return 0;
      if (!a.Image()) NamedArgumentError("The Image %s does not exist", a);
      if (!f.complexData && a.Image()->GetArray()->isComplex) return 0;
      TImage* copy = ImageResultCopy(a);
      f.image(*copy->GetArray());
      MarkImageChanged(copy);
      return 1;
    }
    case IMAGE3D:
    case COMPLEXIMAGE3D: {
      if (!f.complexData && kind == COMPLEXIMAGE3D) return 0;
      if (!a.Image3D()) NamedArgumentError(f.missingVolume, a);
      if (!f.complexData && a.Image3D()->array->isComplex) return 0;
      TImage3D* copy = VolumeResultCopy(a, f.missingVolume);
      f.volume(*copy->array);
      copy->ResetData();
      return 1;
    }
    default:
      return 0;
  }
}

int ElementWise(const ElementWiseFunction& f) {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  return RunElementWise(f, args, n);
}

constexpr double kLn2 = 0.693147180559945309417;
constexpr double kLn10 = 2.302585092994045684018;

const ElementWiseFunction kLog10{
    [](float x) { return std::log10(x); }, [](Cmplx z) { return Cmplx{std::log10(Modulus(z)), Angle(z)}; },
    [](TArray& a) { a.log10(); }, [](TArray3D& a) { a.log10(); }};
const ElementWiseFunction kLog2{
    [](float x) { return std::log2(x); }, [](Cmplx z) { return Cmplx{std::log2(Modulus(z)), Angle(z)}; },
    [](TArray& a) { a.log2(); }, [](TArray3D& a) { a.log2(); }};
const ElementWiseFunction kLog{
    [](float x) { return std::log(x); }, [](Cmplx z) { return Cmplx{std::log(Modulus(z)), Angle(z)}; },
    [](TArray& a) { a.log(); }, [](TArray3D& a) { a.log(); }};
const ElementWiseFunction kLog1{
    [](float x) { return float(std::log(double(x) + 1.0)); },
    [](Cmplx z) { return Cmplx{std::log(Modulus({z.re + 1.0f, z.im})), Angle({z.re + 1.0f, z.im})}; },
    [](TArray& a) {
      a += 1.0f;
      a.log();
    },
    [](TArray3D& a) {
      a += 1.0f;
      a.log();
    }};
const ElementWiseFunction kPow2{
    [](float x) { return float(std::exp2(double(x))); },
    [](Cmplx z) { return Polar(float(std::exp2(double(z.re))), float(double(z.im) * kLn2)); },
    [](TArray& a) { a.pow2(); }, [](TArray3D& a) { a.pow2(); }};
const ElementWiseFunction kPow10{
    [](float x) { return float(std::pow(10.0, double(x))); },
    [](Cmplx z) { return Polar(float(std::pow(10.0, double(z.re))), float(double(z.im) * kLn10)); },
    [](TArray& a) { a.pow10(); }, [](TArray3D& a) { a.pow10(); }};
const ElementWiseFunction kExp{
    [](float x) { return std::exp(x); }, [](Cmplx z) { return Polar(std::exp(z.re), z.im); },
    [](TArray& a) { a.exp(); }, [](TArray3D& a) { a.exp(); }};
const ElementWiseFunction kExp1{
    [](float x) { return std::exp(x) - 1.0f; },
    [](Cmplx z) {
      Cmplx w = Polar(std::exp(z.re), z.im);
      w.re -= 1.0f;
      return w;
    },
    [](TArray& a) {
      a.exp();
      a -= 1.0f;
    },
    [](TArray3D& a) {
      a.exp();
      a -= 1.0f;
    }};
const ElementWiseFunction kSqrt{
    [](float x) { return std::sqrt(x); }, [](Cmplx z) { return Polar(std::sqrt(Modulus(z)), Angle(z) * 0.5f); },
    [](TArray& a) { a.sqrt(); }, [](TArray3D& a) { a.sqrt(); }};
const ElementWiseFunction kSq{
    [](float x) { return x * x; }, [](Cmplx z) { return Cmplx{z.re * z.re - z.im * z.im, 2.0f * z.re * z.im}; },
    [](TArray& a) { a.sq(); }, [](TArray3D& a) { a.sq(); }};
const ElementWiseFunction kAbs{[](float x) { return std::fabs(x); }, nullptr, [](TArray& a) { a.abs(); },
                               [](TArray3D& a) { a.abs(); }};

// The trigonometric and hyperbolic family: real values only.
#define QUORIN_REAL_FUNCTION(name)                                                                    \
  const ElementWiseFunction k_##name{[](float x) { return std::name(x); }, nullptr,                   \
                                     [](TArray& a) { a.name(); }, [](TArray3D& a) { a.name(); }, false, \
                                     "The Image %s does not exist"};
QUORIN_REAL_FUNCTION(sin)
QUORIN_REAL_FUNCTION(cos)
QUORIN_REAL_FUNCTION(tan)
QUORIN_REAL_FUNCTION(asin)
QUORIN_REAL_FUNCTION(acos)
QUORIN_REAL_FUNCTION(atan)
QUORIN_REAL_FUNCTION(sinh)
QUORIN_REAL_FUNCTION(cosh)
QUORIN_REAL_FUNCTION(tanh)
QUORIN_REAL_FUNCTION(asinh)
QUORIN_REAL_FUNCTION(acosh)
QUORIN_REAL_FUNCTION(atanh)
#undef QUORIN_REAL_FUNCTION

// ---- the parts of complex values ----

enum class Part { Real, Imaginary, Modulus, Phase, Intensity, Norm };

float NumberPart(Part part, float x) {
  switch (part) {
    case Part::Real:
    case Part::Modulus:
      return x;  // a real number is the complex number of modulus x, phase 0
    case Part::Imaginary:
    case Part::Phase:
      return 0.0f;
    default:
      return x * x;
  }
}

float ComplexPart(Part part, Cmplx z) {
  switch (part) {
    case Part::Real:
      return z.re;
    case Part::Imaginary:
      return z.im;
    case Part::Modulus:
      return Modulus(z);
    case Part::Phase:
      return Angle(z);
    default:
      return z.re * z.re + z.im * z.im;
  }
}

bool NeedsComplex(Part part) { return part != Part::Intensity && part != Part::Norm; }

int TakePart(Part part) {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) < 1) return 0;
  TVariable& a = args[0];
  switch (ArgumentKind(a)) {
    case INT:
    case NUMBER:
      ret_value.SetNumber(NumberPart(part, a.GetNumber()));
      return 1;
    case CMPLX:
      ret_value.SetNumber(ComplexPart(part, a.complexValue));
      return 1;
    case IMAGE:
    case COMPLEXIMAGE: {
      if (!a.Image()) NamedArgumentError("The Image %s does not exist", a);
      if (NeedsComplex(part) && !a.Image()->GetArray()->isComplex)
        NamedArgumentError("The Image %s is not Complex", a);
      TImage* copy = ImageResultCopy(a);
      switch (part) {
        case Part::Real: copy->Real(false); break;
        case Part::Imaginary: copy->Imaginary(false); break;
        case Part::Modulus: copy->Modulus(); break;
        case Part::Phase: copy->Phase(0); break;
        default: copy->Intensity(); break;
      }
      return 1;
    }
    case IMAGE3D:
    case COMPLEXIMAGE3D: {
      if (part == Part::Norm) return 0;
      if (!a.Image3D()) NamedArgumentError("The 3D Image %s does not exist", a);
      if (NeedsComplex(part) && !a.Image3D()->array->isComplex)
        NamedArgumentError("The Image3D %s is not Complex", a);
      TImage3D* copy = VolumeResultCopy(a);
      switch (part) {
        case Part::Real: copy->RealPart(false); break;
        case Part::Imaginary: copy->ImaginaryPart(false); break;
        case Part::Modulus: copy->Modulus(); break;
        case Part::Phase: copy->Phase(); break;
        default: copy->Intensity(); break;
      }
      copy->isComplex = 0;
      copy->realSpace = 1;
      copy->ResetData();
      return 1;
    }
    default:
      return 0;
  }
}

// ---- clamping ----

enum class Clamp { Ceiling, Floor, Clip };

int ClampValues(Clamp kind) {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n != (kind == Clamp::Clip ? 3 : 2)) return 0;
  TVariable& a = args[0];
  const char* typeError = kind == Clamp::Ceiling ? "Argument %s to Ceiling is not an image"
                          : kind == Clamp::Floor ? "Argument %s to floor is not an image"
                                                 : "Argument %s to Clip is not an image";
  const int code = ArgumentKind(a);
  if (kind == Clamp::Clip && (code == COMPLEXIMAGE || code == COMPLEXIMAGE3D)) return 0;
  if (code == IMAGE) {
    TImage* copy = ImageResultCopy(a);
    TArray& pixels = *copy->GetArray();
    if (kind == Clamp::Clip) {
      const float low = args[1].GetNumber();
      pixels.clip(low, args[2].GetNumber());
    } else if (kind == Clamp::Ceiling) {
      pixels.ceiling(args[1].GetNumber());
    } else {
      pixels.floor(args[1].GetNumber());
    }
    MarkImageChanged(copy);
    return 1;
  }
  if (code == IMAGE3D) {
    TImage3D* copy = VolumeResultCopy(a, "The Image %s does not exist");
    TArray3D& voxels = *copy->array;
    if (kind == Clamp::Clip) {
      const float low = args[1].GetNumber();
      voxels.ceiling(args[2].GetNumber());
      voxels.floor(low);
    } else if (kind == Clamp::Ceiling) {
      voxels.ceiling(args[1].GetNumber());
    } else {
      voxels.floor(args[1].GetNumber());
    }
    copy->ResetData();
    return 1;
  }
  NamedArgumentError(typeError, a);
}

// ---- atan2 ----

// A complex image becomes the real image of atan2(imaginary, real), -pi to
// pi, refreshed as a new real image.
void FinishPhaseImage(TImage* image) { image->Phase(0); }

}  // namespace scriptElementWise

using namespace scriptElementWise;

int call_log10() { return ElementWise(kLog10); }
int call_log2() { return ElementWise(kLog2); }
int call_log() { return ElementWise(kLog); }
int call_log1() { return ElementWise(kLog1); }
int call_pow2() { return ElementWise(kPow2); }
int call_pow10() { return ElementWise(kPow10); }
int call_exp() { return ElementWise(kExp); }
int call_exp1() { return ElementWise(kExp1); }
int call_sqrt() { return ElementWise(kSqrt); }
int call_sq() { return ElementWise(kSq); }
int call_abs() { return ElementWise(kAbs); }

int call_pow() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  TVariable& a = args[0];
  switch (ArgumentKind(a)) {
    case INT:
    case NUMBER: {
      const float x = a.GetNumber();
      ret_value.SetNumber(std::pow(x, args[1].GetNumber()));
      return 1;
    }
    case CMPLX: {
      const float p = args[1].GetNumber();
      const Cmplx z = a.complexValue;
      ret_value.SetComplex(Polar(float(std::pow(double(Modulus(z)), double(p))), Angle(z) * p));
      return 1;
    }
    case IMAGE:
    case COMPLEXIMAGE: {
      TImage* copy = ImageResultCopy(a);
      copy->GetArray()->pow(args[1].GetNumber());
      MarkImageChanged(copy);
      return 1;
    }
    case IMAGE3D:
    case COMPLEXIMAGE3D: {
      TImage3D* copy = VolumeResultCopy(a);
      copy->array->pow(args[1].GetNumber());
      copy->ResetData();
      return 1;
    }
    default:
      return 0;
  }
}

int call_Real() { return TakePart(Part::Real); }
int call_Imaginary() { return TakePart(Part::Imaginary); }
int call_Modulus() { return TakePart(Part::Modulus); }
int call_Phase() { return TakePart(Part::Phase); }
int call_Intensity() { return TakePart(Part::Intensity); }
int call_Norm() { return TakePart(Part::Norm); }

int call_ceiling() { return ClampValues(Clamp::Ceiling); }
int call_floor() { return ClampValues(Clamp::Floor); }
int call_clip() { return ClampValues(Clamp::Clip); }

int call_sin() { return ElementWise(k_sin); }
int call_cos() { return ElementWise(k_cos); }
int call_tan() { return ElementWise(k_tan); }
int call_asin() { return ElementWise(k_asin); }
int call_acos() { return ElementWise(k_acos); }
int call_atan() { return ElementWise(k_atan); }
int call_sinh() { return ElementWise(k_sinh); }
int call_cosh() { return ElementWise(k_cosh); }
int call_tanh() { return ElementWise(k_tanh); }
int call_asinh() { return ElementWise(k_asinh); }
int call_acosh() { return ElementWise(k_acosh); }
int call_atanh() { return ElementWise(k_atanh); }

int call_atan2() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 1) {
    TVariable& a = args[0];
    if (!a.IsImageKind()) return 0;
    if (!a.Image()) NamedArgumentError("The Image %s does not exist", a);
    if (!a.Image()->GetArray()->isComplex) return 0;
    FinishPhaseImage(ImageResultCopy(a));
    return 1;
  }
  if (n != 2) return 0;
  TVariable& y = args[0];
  TVariable& x = args[1];
  const bool yImage = ArgumentKind(y) == IMAGE, xImage = ArgumentKind(x) == IMAGE;
  if (!yImage && !xImage) {
    const float yv = y.GetNumber();
    ret_value.SetNumber(std::atan2(yv, x.GetNumber()));
    return 1;
  }
  if (yImage && !y.Image()) NamedArgumentError("The Image %s does not exist", y);
  if (xImage && !x.Image()) NamedArgumentError("The Image %s does not exist", x);
  // The partner of an image is an image of the same size or a number.
  if (!yImage && !y.IsNumber()) NamedArgumentError("Argument %s to atan2 is not an image or a number", y);
  if (!xImage && !x.IsNumber()) NamedArgumentError("Argument %s to atan2 is not an image or a number", x);
  // A number stands for a copy of the other image with every pixel that
  // number (so the result keeps the image's calibration either way).
  const TImage* shape = yImage ? y.Image() : x.Image();
  auto constantLike = [shape](float value) {
    auto* image = new TImage(shape, nullptr);
    *image->GetArray() = value;
    return image;
  };
  TImage* constant = nullptr;
  const TImage* yi = yImage ? y.Image() : (constant = constantLike(y.GetNumber()));
  const TImage* xi = xImage ? x.Image() : (constant = constantLike(x.GetNumber()));
  const TArray& ya = *yi->GetArray();
  const TArray& xa = *xi->GetArray();
  if (ya.width != xa.width || ya.height != xa.height || ya.isComplex || xa.isComplex) {
    delete constant;
    ScriptExecutionError(ya.isComplex || xa.isComplex ? "Images need to be real"
                                                      : "Images need to have the same dimensions");
  }
  auto* result = new TImage(*xi, *yi);
  delete constant;
  ret_value.type = IMAGE;
  ret_value.object = result;
  FinishPhaseImage(result);
  return 1;
}
