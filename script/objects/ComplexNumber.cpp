// The complex-number class: members that read and set the two parts and
// compute modulus, phase, angle and conjugate. The value lives in the
// variable itself.

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/numeric/Messages.h"
#include "script/builtins/Arguments.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/MemberFunctions.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/objects/MemberTable.h"

namespace scriptComplexNumber {

using namespace scriptMemberTable;

const TMemberRow gComplexNumberFunctions[] = {
    {"set", Code("valu"), "\tvoid set(number x, number y)\tSets the real and imaginary parts"},
    {"x", Code("real"), "\tnumber x()\tReturns the real part; x(value) sets it"},
    {"y", Code("imag"), "\tnumber y()\tReturns the imaginary part; y(value) sets it"},
    {"setx", Code("setx"), "\tnumber x()\tSets the real part"},
    {"sety", Code("sety"), "\tnumber y()\tSets the imaginary part"},
    {"real", Code("real"), "\tnumber real()\tReturns the real part; real(value) sets it"},
    {"imag", Code("imag"), "\tnumber imag()\tReturns the imaginary part; imag(value) sets it"},
    {"modulus", Code("modu"), "\tnumber modulus()\tReturns the modulus"},
    {"phase", Code("phas"), "\tnumber phase()\tReturns the phase in radians"},
    {"modsq", Code("mdsq"), "\tnumber modsq()\tReturns the squared modulus"},
    {"angle", Code("angl"), "\tnumber angle()\tReturns the phase in degrees"},
    {"conjugate", Code("conj"), "\tcomplexnumber conjugate()\tReturns the complex conjugate"},
    {nullptr, 0, nullptr},
};

}  // namespace scriptComplexNumber

using namespace scriptComplexNumber;

void ReportComplexNumberMemberFunctions() {
  ReportMemberRows("Available Complex Number Member Functions:\n", gComplexNumberFunctions);
}

void call_ComplexNumberMemberFunction(TVariable* object, const char* member, TVariable* result) {
  const std::string name = LowerCased(member);
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  result->DeAllocate();
  const float x = object->complexValue.re, y = object->complexValue.im;
  static const std::unordered_map<std::string, int> map = NameMap(gComplexNumberFunctions);
  const auto it = map.find(name);
  if (it == map.end()) {
    char message[512];
    std::snprintf(message, sizeof message, "%s is not a member function of class complexnumber", name.c_str());
    ScriptExecutionError(message);
  }
  constexpr float kDegreesPerRadian = 57.29577951308232f;
  switch (gComplexNumberFunctions[it->second].code) {
    case Code("valu"):
      if (n != 2) ScriptExecutionError("wrong number of arguments to complexnumber.set(x,y)");
      object->complexValue.re = args[0].GetNumber();
      object->complexValue.im = args[1].GetNumber();
      break;
    case Code("real"):
      if (n > 0) object->complexValue.re = args[0].GetNumber();
      else result->SetNumber(x);
      break;
    case Code("imag"):
      if (n > 0) object->complexValue.im = args[0].GetNumber();
      else result->SetNumber(y);
      break;
    case Code("setx"):
      if (n != 1) ScriptExecutionError("wrong number of arguments to complexnumber.setX(value)");
      object->complexValue.re = args[0].GetNumber();
      break;
    case Code("sety"):
      if (n != 1) ScriptExecutionError("wrong number of arguments to complexnumber.setY(value)");
      object->complexValue.im = args[0].GetNumber();
      break;
    case Code("modu"):
      result->SetNumber(std::sqrt(x * x + y * y));
      break;
    case Code("phas"):
      result->SetNumber(std::atan2(y, x));
      break;
    case Code("mdsq"):
      result->SetNumber(x * x + y * y);
      break;
    case Code("angl"):
      result->SetNumber(std::atan2(y, x) * kDegreesPerRadian);
      break;
    case Code("conj"):
      result->SetComplex(Cmplx{x, -y});
      break;
    default:
      break;
  }
  ret_value.DeAllocate();
}
