// The special functions: error function, gamma functions, cylindrical,
// modified and spherical Bessel functions (with the radial images of the
// spherical ones), Airy functions, Legendre polynomials, binomial
// coefficients, the incomplete gamma functions, the fractional part and the
// degree-radian conversions. The single-precision functions of the C
// library serve where they exist, Boost.Math elsewhere.
//
// A Boost.Math error (a domain error, an overflow of the float result, a
// series that does not converge) ends the run as an error that names the
// builtin and the line; a script's try catches it.

#include <boost/math/special_functions/airy.hpp>
#include <boost/math/special_functions/bessel.hpp>
#include <boost/math/special_functions/binomial.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <boost/math/special_functions/legendre.hpp>

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "core/numeric/NumericHelpers.h"
#include "image/TImage.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ResultCopies.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"

namespace scriptSpecialFunctions {

// The error of a builtin, as the driver and a script's try meet it.
[[noreturn]] void BuiltinError(const char* builtin, const char* what) {
  char text[256];
  std::snprintf(text, sizeof text, "%s: %s", builtin, what);
  throw std::domain_error(text);
}

template <class F>
float Library(const char* builtin, F f) {
  try {
    return f();
  } catch (std::exception& e) {
    BuiltinError(builtin, e.what());
  }
}

int NumberResult(float x) {
  ret_value.SetNumber(x);
  return 1;
}

// One argument of kind NUMBER (an INT variable does not qualify), or none.
bool OneNumber(TVariable* args, int n) { return n == 1 && ArgumentKind(args[0]) == NUMBER; }

// The radial image of a spherical Bessel function: (order, size [, rmin
// [, rmax]]), rmin 0 and rmax 10 by default.
int RadialImage(TVariable* args, int n, bool firstKind, bool orderZero) {
  const float order = args[0].GetNumber();
  const int size = CheckedScriptInt(args[1].GetNumber(), "The radial image");
  const float rmin = n >= 3 ? args[2].GetNumber() : 0.0f;
  const float rmax = n == 4 ? args[3].GetNumber() : 10.0f;
  if (size < 1) {
    char text[256];
    std::snprintf(text, sizeof text, "The size of the image (%d) must be at least 1", size);
    ScriptExecutionError(text);
  }
  ret_value.DeAllocate();
  ret_value.type = IMAGE;
  auto* image = new TImage(size, size, nullptr, 90.0f, FloatData);
  ret_value.object = image;
  const int degree = orderZero ? 0 : ScriptTruncate(order);
  if (firstKind) image->BesselJ(degree, rmin, rmax);
  else image->BesselY(degree, rmin, rmax);
  return 1;
}

bool ImageForm(int n) { return n == 0 || n == 1 || n == 3 || n == 4; }

// j_n or y_n of a number, or the radial image; the order must be a number
// value.
int SphericalBessel(bool firstKind) {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (ArgumentKind(args[0]) != NUMBER) return 0;
  if (n == 2) {
    const int order = CheckedScriptInt(args[0].GetNumber(), "SphericalBessel");
    const double x = args[1].GetNumber();
    return NumberResult(float(firstKind ? sphericaljn(order, x) : sphericalyn(order, x)));
  }
  return ImageForm(n) ? RadialImage(args, n, firstKind, false) : 0;
}

// A function of one number value (an INT variable does not qualify); no
// value for another kind or count.
int SingleFunction(float (*f)(float)) {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  return OneNumber(args, n) ? NumberResult(f(args[0].GetNumber())) : 0;
}

}  // namespace scriptSpecialFunctions

using namespace scriptSpecialFunctions;

int call_erf() { return SingleFunction([](float x) { return std::erf(x); }); }

int call_erfc() { return SingleFunction([](float x) { return std::erfc(x); }); }

int call_Gamma() { return SingleFunction([](float x) { return std::tgamma(x); }); }

int call_LogGamma() { return SingleFunction([](float x) { return std::lgamma(x); }); }

int call_BesselJ0() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 1) return ArgumentKind(args[0]) == NUMBER ? NumberResult(float(::j0(double(args[0].GetNumber())))) : 0;
  if (n == 0 || n == 2 || n == 3 || n == 4) return RadialImage(args, n, true, true);
  return 0;
}

int call_BesselJ1() { return SingleFunction([](float x) { return float(::j1(double(x))); }); }

int call_BesselJN() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 2) {
    if (ArgumentKind(args[0]) != NUMBER) return 0;
    const int order = CheckedScriptInt(args[0].GetNumber(), "BesselJN");
    return NumberResult(float(::jn(order, double(args[1].GetNumber()))));
  }
  return ImageForm(n) ? RadialImage(args, n, true, false) : 0;
}

int call_BesselY0() { return SingleFunction([](float x) { return float(::y0(double(x))); }); }

int call_BesselY1() { return SingleFunction([](float x) { return float(::y1(double(x))); }); }

int call_BesselYN() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 2) {
    const int order = CheckedScriptInt(args[0].GetNumber(), "BesselYN");
    return NumberResult(float(::yn(order, double(args[1].GetNumber()))));
  }
  return ImageForm(n) ? RadialImage(args, n, false, false) : 0;
}

int call_SphericalBesselJ() { return SphericalBessel(true); }
int call_SphericalBesselY() { return SphericalBessel(false); }

int call_BesselI() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  const float order = float(CheckedScriptInt(args[0].GetNumber(), "BesselI"));
  const float x = args[1].GetNumber();
  return NumberResult(Library("BesselI", [&] { return boost::math::cyl_bessel_i(order, x); }));
}

int call_BesselK() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  const float order = float(CheckedScriptInt(args[0].GetNumber(), "BesselK"));
  const float x = args[1].GetNumber();
  return NumberResult(Library("BesselK", [&] { return boost::math::cyl_bessel_k(order, x); }));
}

int call_AiryAi() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  const float x = args[0].GetNumber();
  return NumberResult(Library("AiryAi", [&] { return boost::math::airy_ai(x); }));
}

int call_AiryBi() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  const float x = args[0].GetNumber();
  // From 4 on (and for NaN) the call leaves no value.
  if (!(x < 4.0f)) return 1;
  return NumberResult(Library("AiryBi", [&] { return boost::math::airy_bi(x); }));
}

int call_legendrePolynomial() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  const int degree = CheckedScriptInt(args[0].GetNumber(), "LegendrePolynomial");
  const float x = args[1].GetNumber();
  return NumberResult(Library("legendre", [&] { return boost::math::legendre_p(degree, x); }));
}

int call_binomialCoefficient() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  const int n = CheckedScriptInt(args[0].GetNumber(), "BinomialCoefficient");
  const int k = CheckedScriptInt(args[1].GetNumber(), "BinomialCoefficient");
  if (n < 0 || k < 0) BuiltinError("binomialCoefficient", "the arguments must not be negative");
  return NumberResult(Library("binomialCoefficient",
                              [&] { return boost::math::binomial_coefficient<float>(unsigned(n), unsigned(k)); }));
}

int call_GammaP() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  const float a = args[0].GetNumber();
  const float x = args[1].GetNumber();
  return NumberResult(Library("GammaP", [&] { return boost::math::gamma_p(a, x); }));
}

int call_GammaQ() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  const float a = args[0].GetNumber();
  const float x = args[1].GetNumber();
  return NumberResult(Library("GammaQ", [&] { return boost::math::gamma_q(a, x); }));
}

int call_Remainder() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  const float x = args[0].GetNumber();
  // std::trunc keeps magnitudes beyond the int range (they have no fraction).
  return NumberResult(x - std::trunc(x));
}

int call_toRadians() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  return NumberResult(float(double(args[0].GetNumber()) * M_PI / 180.0));
}

int call_toDegrees() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  return NumberResult(float(double(args[0].GetNumber()) * 180.0 / M_PI));
}
