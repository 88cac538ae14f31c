// Small functions of numbers, complex numbers and images: cis, Complex,
// distance, sgn, Round, Trunc, Factorial, ComplexModulusSq,
// ComplexConjugate, and Throw. Unless a builtin says otherwise, "image"
// means a value of kind IMAGE (not COMPLEXIMAGE), "volume" one of kind
// IMAGE3D.

#include <cmath>
#include <cstdio>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ResultCopies.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"

namespace scriptScalarFunctions {

// Reports the message naming the argument; the script goes on.
void ReportNamed(const char* message, const TVariable& argument) {
  char text[256];
  std::snprintf(text, sizeof text, message, argument.name);
  PutMessage(text);
}

bool SameSize(const TArray& a, const TArray& b) { return a.width == b.width && a.height == b.height; }

// cos x + i sin x of every pixel of an image (the result of kind IMAGE holds
// complex data), or no value after a message when there is no image.
int CisImage(TVariable& a) {
  ret_value.type = IMAGE;
  if (!a.Image()) {
    ReportNamed("Image %s does not exist", a);
    ret_value.type = UNTYPED;
    return 0;
  }
  // The cosine and sine are functions of real pixels.
  if (a.Image()->GetArray()->isComplex) {
    ret_value.type = UNTYPED;
    return 0;
  }
  TImage cosine(*a.Image());
  TImage sine(*a.Image());
  cosine.GetArray()->cos();
  sine.GetArray()->sin();
  ret_value.object = new TImage(cosine, sine);
  return 1;
}

int CisNumber(float x) {
  ret_value.SetComplex({std::cos(x), std::sin(x)});
  return 1;
}

// An image or volume argument of Complex: reported and false when it is
// missing; a complex one is reported and used.
bool ComplexPartReady(TVariable& a) {
  const bool volume = ArgumentKind(a) == IMAGE3D;
  const bool present = volume ? a.Image3D() != nullptr : a.Image() != nullptr;
  if (!present) {
    ReportNamed(volume ? "Volume Image %s does not exist" : "Image %s does not exist", a);
    return false;
  }
  const bool complex = volume ? a.Image3D()->array->isComplex : a.Image()->GetArray()->isComplex;
  if (complex)
    ReportNamed(volume ? "Volume Image %s used as argument to the function Conplex is complex"
                       : "Image %s used as argument to the function Conplex is complex",
                a);
  return true;
}

// The complex image of two real parts; either may be a number.
int ComplexImage(TVariable& re, TVariable& im) {
  for (TVariable* v : {&re, &im})
    if (!v->IsNumber() && !ComplexPartReady(*v)) return 0;
  const TImage* shape = re.IsNumber() ? im.Image() : re.Image();
  TImage* constant = nullptr;
  const TImage* r = !re.IsNumber() ? re.Image() : (constant = ConstantImageLike(*shape, re.GetNumber()));
  const TImage* i = !im.IsNumber() ? im.Image() : (constant = ConstantImageLike(*shape, im.GetNumber()));
  if (!SameSize(*r->GetArray(), *i->GetArray())) {
    delete constant;
    ScriptExecutionError("Images need to have the same dimensions");
  }
  // The parts are passed as copies: a complex part contributes its leading
  // floats, as the constructor reads them.
  TImage rc(*r), ic(*i);
  delete constant;
  ret_value.type = IMAGE;
  ret_value.object = new TImage(rc, ic);
  return 1;
}

int ComplexVolume(TVariable& re, TVariable& im) {
  for (TVariable* v : {&re, &im})
    if (!v->IsNumber() && !ComplexPartReady(*v)) return 0;
  const TImage3D* shape = re.IsNumber() ? im.Image3D() : re.Image3D();
  TImage3D* constant = nullptr;
  TImage3D* r = !re.IsNumber() ? re.Image3D() : (constant = ConstantVolumeLike(*shape, re.GetNumber()));
  TImage3D* i = !im.IsNumber() ? im.Image3D() : (constant = ConstantVolumeLike(*shape, im.GetNumber()));
  TImage3D* result = nullptr;
  try {
    TImage3D rc(*r), ic(*i);
    result = new TImage3D(&rc, &ic);
  } catch (...) {
    delete constant;
    throw;
  }
  delete constant;
  ret_value.type = IMAGE3D;
  ret_value.object = result;
  return 1;
}

}  // namespace scriptScalarFunctions

using namespace scriptScalarFunctions;

int call_cis() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 0;
  TVariable& a = args[0];
  if (a.IsNumber()) return CisNumber(a.GetNumber());
  if (ArgumentKind(a) == IMAGE) return CisImage(a);
  return 0;
}

int call_complex() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 1) {
    TVariable& a = args[0];
    if (a.IsNumber()) return CisNumber(a.GetNumber());
    if (ArgumentKind(a) == IMAGE) return CisImage(a);
    ret_value.type = IMAGE;
    return 1;
  }
  if (n != 2) return 0;
  TVariable& re = args[0];
  TVariable& im = args[1];
  if (re.IsNumber() && im.IsNumber()) {
    const float x = re.GetNumber();
    ret_value.SetComplex({x, im.GetNumber()});
    return 1;
  }
  const int reKind = ArgumentKind(re), imKind = ArgumentKind(im);
  if ((reKind == IMAGE || re.IsNumber()) && (imKind == IMAGE || im.IsNumber())) return ComplexImage(re, im);
  if ((reKind == IMAGE3D || re.IsNumber()) && (imKind == IMAGE3D || im.IsNumber())) return ComplexVolume(re, im);
  return 0;
}

int call_distance() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  const float x = args[0].GetNumber();
  const float y = args[1].GetNumber();
  ret_value.SetNumber(std::sqrt(x * x + y * y));
  return 1;
}

int call_sign() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 0;
  ret_value.SetNumber(args[0].GetNumber() >= 0.0f ? 1.0f : -1.0f);
  return 1;
}

namespace scriptScalarFunctions {

enum class Rounding { Round, Trunc, Factorial };

float RoundNumber(Rounding kind, float x) {
  switch (kind) {
    case Rounding::Round:
      // From 2^23 on every float is a whole number already.
      return std::fabs(x) < 8388608.0f ? float(inear(x)) : x;

    case Rounding::Trunc:
      return std::fabs(x) < 9.2e18f ? float(int64_t(x)) : x;
    default:
      return FactorialOfNearest(x);
  }
}

int RoundValues(Rounding kind) {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) < 1) return 0;
  TVariable& a = args[0];
  const int code = ArgumentKind(a);
  ret_value.type = IMAGE;
  if (a.IsNumber()) {
    ret_value.type = UNTYPED;
    ret_value.SetNumber(RoundNumber(kind, a.GetNumber()));
    return 1;
  }
  if (code == IMAGE) {
    if (!a.Image()) {
      ReportNamed("The Image %s does not exist", a);
      ret_value.type = UNTYPED;
      return 0;
    }
    TImage* copy = ImageResultCopy(a);
    if (kind == Rounding::Round) copy->round();
    else if (kind == Rounding::Trunc) copy->trunc();
    else copy->factorial();
    return 1;
  }
  if (code == IMAGE3D && kind == Rounding::Round) {
    if (!a.Image3D()) {
      ReportNamed("The Image3D %s does not exist", a);
      ret_value.type = UNTYPED;
      return 0;
    }
    VolumeResultCopy(a)->round();
    return 1;
  }
  if (kind == Rounding::Factorial) NamedArgumentError("The argument %s to factorial is not an image or a number", a);
  return 1;  // an image value that holds no image
}

enum class Conjugation { ModulusSquare, Conjugate };

int Conjugate(Conjugation kind) {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) < 1) return 0;
  TVariable& a = args[0];
  if (a.type == CMPLX) {
    const Cmplx z = a.complexValue;
    ret_value.SetComplex(kind == Conjugation::Conjugate ? Cmplx{z.re, -z.im} : Cmplx{z.re * z.re + z.im * z.im, 0.0f});
    return 1;
  }
  if (ArgumentKind(a) != IMAGE)
    NamedArgumentError(kind == Conjugation::Conjugate
                           ? "The argument %s to ComplexConjugate is not an image or a complex number"
                           : "The argument %s to ComplexModulusSq is not an image or a complex number",
                       a);
  if (!a.Image()) {
    ReportNamed("The Image %s does not exist", a);
    return 0;
  }
  TImage* copy = ImageResultCopy(a);
  TArray& values = *copy->GetArray();
  if (kind == Conjugation::Conjugate) {
    values.ComplexConjugate();
  } else if (values.isComplex) {
    // conj(z) z: |z|^2 in the real part, 0 in the imaginary part.
    for (int64_t k = 0; k < int64_t(values.count); ++k) {
      float* z = values.data + 2 * k;
      z[0] = z[0] * z[0] + z[1] * z[1];
      z[1] = 0.0f;
    }
  } else {
    values.sq();
  }
  MarkImageChanged(copy);
  return 1;
}

}  // namespace scriptScalarFunctions

int call_round() { return RoundValues(Rounding::Round); }
int call_trunc() { return RoundValues(Rounding::Trunc); }
int call_factorial() { return RoundValues(Rounding::Factorial); }
int call_ComplexModulusSq() { return Conjugate(Conjugation::ModulusSquare); }
int call_ComplexConjugate() { return Conjugate(Conjugation::Conjugate); }

int call_throw() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 0;
  TVariable& a = args[0];
  char message[256];
  if (a.IsNumber()) {
    std::snprintf(message, sizeof message, "Code: %d", inear(a.GetNumber()));
  } else if (a.type == STRING && a.GetText()) {
    std::snprintf(message, sizeof message, "%s", a.GetText());
  } else {
    return 0;
  }
  ThrowScriptMessage(message);
}
