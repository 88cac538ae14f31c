// The vector and matrix classes of the script: members that read, set,
// resize, convert, sort, transpose, print and show the Vector or Matrix a
// value owns.

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "script/builtins/Arguments.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/MemberFunctions.h"
#include "script/interpreter/ScriptErrors.h"
#include "core/linalg/Matrix.h"
#include "script/objects/MemberTable.h"
#include "script/values/TVariable.h"

namespace scriptVectorMatrix {

using namespace scriptMemberTable;

const TMemberRow gVectorMemberFunctions[] = {
    {"angle", Code("angl"), "\t\tvoid angle() - Replaces the complex vector with the phase in degrees "},
    {"at", Code("__at"), "\t\tnumber at(number n) - Returns the value at position n, starting at 0"},
    {"conjugate", Code("conj"), "\tcomplexnumber conjugate() - Replaces the complex vector with its complex conjugate"},
    {"create", Code("cret"), "\t\tvoid Create(number numElements)"},
    {"imag", Code("imag"), "\t\tvoid imag() - Replaces the complex vector with its imaginary part of the complex number"},
    {"length", Code("_len"), "\t\tnumber length() - Returns the sqrt of the sum of the squares of the vector"},
    {"modulus", Code("modu"),
     "\tvoid modulus() - Replaces the complex vector with the Modulus 'sqrt(x*x+y*y)'of the complex number"},
    {"modsq", Code("mdsq"),
     "\t\tvoid modsq() - Replaces the complex vector with the modulus square '(x*x+y*y)' of the complex number"},
    {"phase", Code("phas"), "\t\tvoid phase() - Replaces the complex vector with the phase in radians 'atan2(y,x)'"},
    {"plot", Code("plot"), "\t\tvoid plot() - Shows the content as a 1D-graph, equivalent to 'show()'"},
    {"print", Code("PRNT"), "\t\tvoid print() - Prints out the Vector elements"},
    {"real", Code("real"), "\t\tvoid real() - Replaces the complex vector with its real part of the complex number"},
    {"resize", Code("cret"), "\t\tvoid resize(number numElements)"},
    {"set", Code("_set"), "\t\tvoid set(number ndx, number value) - Sets the value at position ndx"},
    {"show", Code("_shw"), "\t\tvoid show() - Shows the content as an Image (1D-graph), equivalent to 'plot()'"},
    {"size", Code("size"), "\t\tnumber size() - Returns the number of elements in the vector"},
    {"sort", Code("sort"),
     "\t\tvoid sort(int sortOrder) - Sorts the vector with in ascending(1) (default) or descending(0) order "},
    {nullptr, 0, nullptr},
};

const TMemberRow gMatrixMemberFunctions[] = {
    {"angle", Code("angl"), "\t\tvoid angle() - Replaces the Matrix with the phase in degrees "},
    {"at", Code("__at"), "\t\tvoid at(number row,number col) - Returns the value at position (row,col), starting at 0,0"},
    {"cols", Code("cols"), "\t\tnumber cols() - Returns the number of columns in the Matrix"},
    {"conjugate", Code("conj"), "\tcomplexnumber conjugate() - Replaces the Matrix with its complex conjugate"},
    {"create", Code("cret"),
     "\t\tvoid Create(number nrows,number ncols) - Initializes the declared Matrix to the size specified "},
    {"imag", Code("imag"), "\t\tvoid imag() - Replaces the Matrix with its imaginary part of the complex number"},
    {"modsq", Code("mdsq"),
     "\t\tvoid modsq() - Replaces the Matrix with the modulus square '(x*x+y*y)' of the complex number"},
    {"modulus", Code("modu"),
     "\tvoid modulus() - Replaces the Matrix with the Modulus 'sqrt(x*x+y*y)'of the complex number"},
    {"phase", Code("phas"), "\t\tvoid phase() - Replaces the Matrix with the phase in radians 'atan2(y,x)'"},
    {"print", Code("PRNT"), "\t\tvoid print() - Prints out the Matrix elements"},
    {"real", Code("real"), "\t\tvoid real() - Replaces the Matrix with its real part of the complex number"},
    {"resize", Code("cret"), "\t\tvoid resize(number nrows,number ncols) -  Resizes the matrix"},
    {"rows", Code("rows"), "\t\tnumber rows() - Returns the number of rows in the Matrix"},
    {"set", Code("_set"), "\t\tvoid set(number row, number col, number value) - Sets the value at position (row,col)"},
    {"size", Code("size"), "\t\tvoid size(number nrows, number ncols) - Returns the size of the matrix"},
    {"show", Code("_shw"), "\t\tvoid show() - Shows the content as an 2D Image"},
    {"transpose", Code("trns"), "\tvoid transpose() - Transposes the Matrix"},
    {nullptr, 0, nullptr},
};

// The code of a member name, or 0.
uint32_t FindMember(const TMemberRow* rows, const std::unordered_map<std::string, int>& map, const std::string& name) {
  const auto it = map.find(name);
  return it == map.end() ? 0 : rows[it->second].code;
}

[[noreturn]] void NotAMember(const std::string& name, const char* classWord) {
  char message[512];
  std::snprintf(message, sizeof message, "%s is not a member function of class %s", name.c_str(), classWord);
  ScriptExecutionError(message);
}

// A complex buffer of n elements replaced by n real values f(re, im).
template <typename F>
void ReplaceByReal(double*& data, int64_t n, bool& complex, F f) {
  if (!complex || !data) return;
  auto* values = new double[size_t(n)];
  for (int64_t k = 0; k < n; ++k) values[k] = f(data[2 * k], data[2 * k + 1]);
  delete[] data;
  data = values;
  complex = false;
}

// The element conversions of both classes; false for another code.
bool ConvertElements(uint32_t code, double*& data, int64_t n, bool& complex) {
  constexpr float kDegreesPerRadian = 57.29577951308232f;
  switch (code) {
    case Code("angl"):
      ReplaceByReal(data, n, complex,
                    [](double re, double im) { return double(std::atan2(float(im), float(re)) * kDegreesPerRadian); });
      return true;
    case Code("imag"):
      ReplaceByReal(data, n, complex, [](double, double im) { return im; });
      return true;
    case Code("real"):
      ReplaceByReal(data, n, complex, [](double re, double) { return re; });
      return true;
    case Code("mdsq"):
      ReplaceByReal(data, n, complex, [](double re, double im) { return re * re + im * im; });
      return true;
    case Code("modu"):
      ReplaceByReal(data, n, complex, [](double re, double im) { return std::sqrt(re * re + im * im); });
      return true;
    case Code("phas"):
      ReplaceByReal(data, n, complex, [](double re, double im) { return std::atan2(im, re); });
      return true;
    case Code("conj"):
      for (int64_t k = 0; complex && data && k < n; ++k) data[2 * k + 1] = -data[2 * k + 1];
      return true;
    default:
      return false;
  }
}

int Index(TVariable& argument) { return ScriptTruncate(argument.GetNumber()); }

// A complex script value, or a number as (x, 0); false for other kinds.
bool ElementValue(TVariable& value, DCmplx* z, bool* isComplex) {
  if (value.type == CMPLX) {
    *z = {value.complexValue.re, value.complexValue.im};
    *isComplex = true;
    return true;
  }
  if (value.IsNumber()) {
    *z = {value.GetNumber(), 0.0};
    *isComplex = false;
    return true;
  }
  return false;
}

void StoreElement(TVariable* result, DCmplx z, bool complex) {
  if (complex) result->SetComplex(Cmplx{float(z.re), float(z.im)});
  else result->SetNumber(float(z.re));
}

// Shows the values as a new image named after the variable; an image no
// window takes is freed.
void ShowAsImage(const TArray& array, const char* name) {
  auto* image = new TImage(array, nullptr);
  image->SetName(QString::fromLatin1(name));
  image->Display(nullptr, nullptr);
  if (!ScriptImageIsShown(image)) delete image;
}

TArray ArrayOf(const Vector& v) {
  TArray array(v.count, 1, v.complex ? ComplexArraySpace : RealArraySpace);
  for (int64_t k = 0; k < v.storedValues(); ++k) array.data[k] = float(v.data[k]);
  return array;
}

TArray ArrayOf(const Matrix& m) {
  TArray array(m.cols, m.rows, m.complex ? ComplexArraySpace : RealArraySpace);
  for (int i = 0; i < m.rows; ++i)
    for (int j = 0; j < m.cols; ++j) {
      const DCmplx z = m.element(i, j);
      const int64_t pixel = int64_t(i) * m.cols + j;
      if (m.complex) {
        array.data[2 * pixel] = float(z.re);
        array.data[2 * pixel + 1] = float(z.im);
      } else {
        array.data[pixel] = float(z.re);
      }
    }
  return array;
}

void CheckVectorIndex(const Vector& v, int i) {
  if (v.data && i >= 0 && i < v.count) return;
  char message[256];
  std::snprintf(message, sizeof message, "Index %d is outside the Vector of %d elements", i, v.data ? v.count : 0);
  ScriptExecutionError(message);
}

void CheckMatrixIndex(const Matrix& m, int row, int col) {
  if (m.data && row >= 0 && row < m.rows && col >= 0 && col < m.cols) return;
  char message[256];
  std::snprintf(message, sizeof message, "Index (%d, %d) is outside the Matrix of %d x %d elements", row, col,
                m.data ? m.rows : 0, m.data ? m.cols : 0);
  ScriptExecutionError(message);
}

void RunVectorMember(TVariable* object, uint32_t code, TVariable* args, int n, TVariable* result) {
  Vector& v = *object->GetVector();
  switch (code) {
    case Code("PRNT"):
      v.print();
      break;
    case Code("__at"): {
      if (n != 1) ScriptExecutionError("number at(number) must be called with an index into the vector");
      const int i = Index(args[0]);
      CheckVectorIndex(v, i);
      StoreElement(result, v.element(i), v.complex);
      break;
    }
    case Code("_len"):
      result->SetNumber(float(v.length()));
      break;
    case Code("_set"): {
      if (n != 2) ScriptExecutionError("void set(ndx,value) must be called with an index into the vector and a value");
      const int i = Index(args[0]);
      CheckVectorIndex(v, i);
      DCmplx z;
      bool isComplex = false;
      if (!ElementValue(args[1], &z, &isComplex)) break;
      if (isComplex) v.makeComplex();
      if (v.complex) {
        v.data[2 * i] = z.re;
        v.data[2 * i + 1] = z.im;
      } else {
        v.data[i] = z.re;
      }
      break;
    }
    case Code("_shw"):
      if (v.data) ShowAsImage(ArrayOf(v), object->name);
      break;
    case Code("cret"):
      if (n != 1) ScriptExecutionError("Create must be called with a size of the vector");
      v.create(Index(args[0]));
      break;
    case Code("size"):
      result->SetNumber(float(v.count));
      break;
    case Code("sort"):
      v.sort(n < 1 || args[0].GetNumber() != 0.0f);
      break;
    default:
      ConvertElements(code, v.data, v.count, v.complex);
      break;
  }
  object->type = v.complex ? COMPLEXVECTOR : VECTOR;
}

void RunMatrixMember(TVariable* object, uint32_t code, TVariable* args, int n, TVariable* result) {
  Matrix& m = *object->GetMatrix();
  switch (code) {
    case Code("PRNT"):
      m.print();
      break;
    case Code("__at"): {
      if (n != 2) ScriptExecutionError("number at(row,col) must be called with a row and a column index into the Matrix");
      const int row = Index(args[0]), col = Index(args[1]);
      CheckMatrixIndex(m, row, col);
      StoreElement(result, m.element(row, col), m.complex);
      break;
    }
    case Code("_set"): {
      if (n != 3)
        ScriptExecutionError("void set(row,col,value) must be called with an index into the MAtrix and a value");
      const int row = Index(args[0]), col = Index(args[1]);
      CheckMatrixIndex(m, row, col);
      DCmplx z;
      bool isComplex = false;
      if (!ElementValue(args[2], &z, &isComplex)) break;
      if (isComplex) m.makeComplex();
      m.setElement(row, col, z);
      break;
    }
    case Code("_shw"):
      if (m.data) ShowAsImage(ArrayOf(m), object->name);
      break;
    case Code("cols"):
      result->SetNumber(float(m.cols));
      break;
    case Code("rows"):
      result->SetNumber(float(m.rows));
      break;
    case Code("cret"):
      if (n != 2) ScriptExecutionError("Create must be called with a size (nrows,ncols) of the Matrix");
      m.create(Index(args[0]), Index(args[1]));
      break;
    case Code("size"): {
      if (n != 2) ScriptExecutionError("void size(row,col) must be called with 2 arguments to hold the values");
      TVariable* rows = OutputVariable(args[0], "size");
      TVariable* cols = OutputVariable(args[1], "size");
      rows->SetNumber(float(m.rows));
      cols->SetNumber(float(m.cols));
      break;
    }
    case Code("trns"):
      m.Transpose();
      break;
    default:
      ConvertElements(code, m.data, m.elementCount(), m.complex);
      break;
  }
  object->type = m.complex ? COMPLEXMATRIX : MATRIX;
}

}  // namespace scriptVectorMatrix

using namespace scriptVectorMatrix;

void ReportVectorMemberFunctions() { ReportMemberRows("Available Vector Member Functions:\n\n", gVectorMemberFunctions); }

void ReportMatrixMemberFunctions() { ReportMemberRows("Available Matrix Member Functions:\n\n", gMatrixMemberFunctions); }

void call_VectorMemberFunction(TVariable* object, const char* member, TVariable* result) {
  const std::string name = LowerCased(member);
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  result->DeAllocate();
  static const std::unordered_map<std::string, int> map = NameMap(gVectorMemberFunctions);
  const uint32_t code = FindMember(gVectorMemberFunctions, map, name);
  if (!code) NotAMember(name, "Vector");
  RunVectorMember(object, code, args, n, result);
  ret_value.DeAllocate();
}

void call_MatrixMemberFunction(TVariable* object, const char* member, TVariable* result) {
  const std::string name = LowerCased(member);
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  result->DeAllocate();
  static const std::unordered_map<std::string, int> map = NameMap(gMatrixMemberFunctions);
  const uint32_t code = FindMember(gMatrixMemberFunctions, map, name);
  if (!code) NotAMember(name, "Matrix");
  RunMatrixMember(object, code, args, n, result);
  ret_value.DeAllocate();
}
