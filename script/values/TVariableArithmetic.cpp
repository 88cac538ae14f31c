// The arithmetic of script values: +=, -=, *=, /= and %= change the left
// value in place. Scalars combine in single precision, strings concatenate,
// images, volumes, vectors and matrices combine element by element, and a
// scalar on the left of an object becomes a new object of the right's kind.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "core/drawing/TString.h"
#include "core/numeric/TArray.h"
#include "core/numeric/VectorMath.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "core/numeric/EncodeNumber.h"
#include "script/interpreter/ScriptErrors.h"
#include "core/linalg/Matrix.h"
#include "script/values/TVariable.h"
#include "script/values/ValueCopies.h"

namespace scriptArithmetic {

enum class Op { Add, Sub, Mul, Div };

// An INT result of a float quotient or product: truncated toward zero,
// NaN gives 0, values beyond the int range the nearest int.
int32_t TruncateToInt(float x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (x <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return int32_t(x);
}

Cmplx Combine(Cmplx a, Cmplx b, Op op) {
  switch (op) {
    case Op::Add:
      return {a.re + b.re, a.im + b.im};
    case Op::Sub:
      return {a.re - b.re, a.im - b.im};
    case Op::Mul:
      return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
    case Op::Div: {
      const float d = b.re * b.re + b.im * b.im;
      return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
    }
  }
  return a;
}

float Combine(float a, float b, Op op) {
  switch (op) {
    case Op::Add:
      return a + b;
    case Op::Sub:
      return a - b;
    case Op::Mul:
      return a * b;
    case Op::Div:
      if (b == 0.0f) NoteZeroDivisor();
      return a / b;
  }
  return a;
}

void MarkStale(TImage* image) {
  if (TArray* array = image->GetArray()) array->InvalidateStatistics();
  image->mMean = kStatisticNotComputed;
  image->mStandardDeviation = kStatisticNotComputed;
  image->mLimitsFixed = false;
  image->mModified = true;
}

void SyncImage(TImage* image) {
  image->mData = image->GetArray()->data;
  image->mIsComplex = image->GetArray()->isComplex;
  MarkStale(image);
}

// a op= b for the four arithmetic operators. Vectors and matrices combine
// through their own operators, which refuse unequal sizes and turn a real
// operand complex where the other is.
template <class Target, class Operand>
void ApplyInPlace(Target& a, const Operand& b, Op op) {
  switch (op) {
    case Op::Add:
      a += b;
      break;
    case Op::Sub:
      a -= b;
      break;
    case Op::Mul:
      a *= b;
      break;
    case Op::Div:
      a /= b;
      break;
  }
}

// The quotient by a number is the element-wise one, every part of every
// element divided: a zero divisor gives the IEEE infinities and NaN, as
// the quotient by an image of zeros does (the array's own operator leaves
// the array alone for 0).
void DivideElements(float* data, int64_t floats, float n) { VectorScalarDivide(data, n, data, long(floats)); }

void ApplyToArray(TArray& a, float n, Op op) {
  if (op == Op::Div) DivideElements(a.data, a.FloatCount(), n);
  else ApplyInPlace(a, n, op);
}
void ApplyToArray(TArray& a, Cmplx w, Op op) { ApplyInPlace(a, w, op); }
// The array operators refuse operands of unequal size with a message box and
// leave the left one alone; a script would then go on with wrong numbers, so
// unequal sizes end the run with that message and the line.
const char* MismatchVerb(Op op) {
  switch (op) {
    case Op::Add:
      return "add";
    case Op::Sub:
      return "subtract";
    case Op::Mul:
      return "multiply";
    case Op::Div:
      break;
  }
  return "divide";
}

const char* MismatchSign(Op op) {
  switch (op) {
    case Op::Add:
      return "+";
    case Op::Sub:
      return "-";
    case Op::Mul:
      return "*";
    case Op::Div:
      break;
  }
  return "/";
}

void RequireEqualSizes(const TArray& a, const TArray& b, Op op) {
  if (a.width == b.width && a.height == b.height) return;
  char message[256];
  std::snprintf(message, sizeof message, "Trying to %s two arrays of unequal size [%d,%d] %s [%d,%d]", MismatchVerb(op),
                a.width, a.height, MismatchSign(op), b.width, b.height);
  ScriptExecutionError(message);
}

void RequireEqualSizes(const TArray3D& a, const TArray3D& b, Op op) {
  if (a.nx == b.nx && a.ny == b.ny && a.nz == b.nz) return;
  char message[256];
  std::snprintf(message, sizeof message, "Trying to %s two volumes of unequal size [%d,%d,%d] %s [%d,%d,%d]",
                MismatchVerb(op), a.nx, a.ny, a.nz, MismatchSign(op), b.nx, b.ny, b.nz);
  ScriptExecutionError(message);
}

void ApplyToImage(TImage& a, const TImage& b, Op op) {
  RequireEqualSizes(*a.GetArray(), *b.GetArray(), op);
  ApplyInPlace(a, b, op);
}

void ApplyToVolume(TArray3D& a, float n, Op op) {
  switch (op) {
    case Op::Add:
      a += n;
      break;
    case Op::Sub:
      a += -n;
      break;
    case Op::Mul:
      a *= n;
      break;
    case Op::Div:
      DivideElements(a.data, a.FloatCount(), n);
      break;
  }
}

[[noreturn]] void ImageMissing(const char* name) {
  char message[256];
  std::snprintf(message, sizeof message, "The Image %s does not exist", name);
  ScriptExecutionError(message);
}

// The left becomes the string head followed by tail, cut at the string
// length (which the run's log then names once).
void StoreJoinedText(TVariable& left, const char* head, const char* tail) {
  std::string joined = head ? head : "";
  if (tail) joined += tail;
  left.SetString(CutToScriptStringLength(std::move(joined)).c_str());
}

// The left string with text appended.
void AppendText(TVariable& left, const char* text) { StoreJoinedText(left, left.GetText(), text); }

void NumberText(const TVariable& v, char* buffer) {
  if (v.type == CMPLX) EncodeNumber(buffer, v.complexValue.re, v.complexValue.im);
  else EncodeNumber(buffer, v.GetNumber());
}

// Scalar left, image right: the left becomes a copy of the right combined
// with the scalar.
void PromoteToImage(TVariable& left, TVariable& right, Op op) {
  TImage* source = right.Image();
  if (!source) return;
  const bool complexScalar = left.type == CMPLX;
  const Cmplx w = complexScalar ? left.complexValue : Cmplx{left.GetNumber(), 0.0f};
  auto* copy = new TImage(source, nullptr);
  if (complexScalar && !copy->IsComplex()) copy->ConvertingToComplex();
  TArray& a = *copy->GetArray();
  switch (op) {
    case Op::Add:
    case Op::Mul:
      if (complexScalar) ApplyToArray(a, w, op);
      else ApplyToArray(a, w.re, op);
      break;
    case Op::Sub:
    case Op::Div:
      if (complexScalar) a = w;
      else a = w.re;
      if (op == Op::Sub) a -= *source->GetArray();
      else a /= *source->GetArray();
      break;
  }
  SyncImage(copy);
  left.DeAllocate();
  left.borrowed = 0;
  left.type = IMAGE;
  left.object = copy;
}

void PromoteToVolume(TVariable& left, TVariable& right, Op op) {
  TImage3D* source = right.Image3D();
  if (!source) return;
  auto* copy = new TImage3D(*source);
  TArray3D& a = *copy->array;
  if (left.type == CMPLX) {
    const Cmplx w = left.complexValue;
    if (!copy->isComplex) {
      a.MakeComplex();
      copy->isComplex = 1;
    }
    if (op == Op::Add) a += w;
    else if (op == Op::Mul) a *= w;
    else {
      a = w;
      if (op == Op::Sub) a -= *source->array;
      else a /= *source->array;
    }
  } else {
    const float n = left.GetNumber();
    if (op == Op::Add || op == Op::Mul) {
      ApplyToVolume(a, n, op);
    } else {
      a = n;
      if (op == Op::Sub) a -= *source->array;
      else a /= *source->array;
    }
  }
  copy->ResetData();
  left.DeAllocate();
  left.borrowed = 0;
  left.type = IMAGE3D;
  left.object = copy;
}

DCmplx Widened(Cmplx z) { return {double(z.re), double(z.im)}; }

// The value's kind follows its object's complex flag.
void SyncVectorKind(TVariable& value) {
  if (const Vector* v = value.GetVector()) value.type = v->complex ? COMPLEXVECTOR : VECTOR;
}

void SyncMatrixKind(TVariable& value) {
  if (const Matrix* m = value.GetMatrix()) value.type = m->complex ? COMPLEXMATRIX : MATRIX;
}

// A number n op a vector: a new vector, n + v, n − v, n·v or n / v element by
// element.
void PromoteToVector(TVariable& left, const Vector& right, Op op) {
  const double n = left.GetNumber();
  auto* result = new Vector(right);
  if (op == Op::Add || op == Op::Mul) {
    ApplyInPlace(*result, n, op);
  } else {
    for (int64_t i = 0; i < result->storedValues(); ++i) result->data[i] = 0.0;
    *result += n;
    ApplyInPlace(*result, right, op);
  }
  left.DeAllocate();
  left.borrowed = 0;
  left.object = result;
  SyncVectorKind(left);
}

// A number x op a matrix: M + x, x·M, x·I − M, and x / M element by element.
void PromoteToMatrix(TVariable& left, const Matrix& right, Op op) {
  const double x = left.GetNumber();
  auto* result = new Matrix(right);
  if (op == Op::Add || op == Op::Mul) {
    ApplyInPlace(*result, x, op);
  } else if (op == Op::Sub) {
    *result = x;
    *result -= right;
  } else {
    for (int64_t k = 0; k < result->storedValues(); ++k) result->data[k] = 0.0;
    *result += x;
    *result /= right;
  }
  left.DeAllocate();
  left.borrowed = 0;
  left.object = result;
  SyncMatrixKind(left);
}

void VectorArithmetic(TVariable& left, TVariable& right, Op op) {
  Vector* v = left.GetVector();
  if (!v) return;
  const int from = right.type;
  if (from == INT || from == NUMBER) {
    ApplyInPlace(*v, double(right.GetNumber()), op);
  } else if (from == CMPLX) {
    ApplyInPlace(*v, Widened(right.complexValue), op);
  } else if ((from == VECTOR || from == COMPLEXVECTOR) && right.GetVector()) {
    const Vector* w = right.GetVector();
    if (!v->data) {
      // Nothing to combine with: +, − and / take the right vector.
      if (op == Op::Mul) return;
      left.object = new Vector(*w);
      left.borrowed = 0;
      delete v;
    } else {
      ApplyInPlace(*v, *w, op);
    }
  }
  SyncVectorKind(left);
}

void MatrixArithmetic(TVariable& left, TVariable& right, Op op) {
  Matrix* m = left.GetMatrix();
  if (!m) return;
  const int from = right.type;
  if (from == INT || from == NUMBER) {
    ApplyInPlace(*m, double(right.GetNumber()), op);
  } else if (from == CMPLX) {
    ApplyInPlace(*m, Widened(right.complexValue), op);
  } else if ((from == VECTOR || from == COMPLEXVECTOR) && right.GetVector()) {
    // M·v: the product vector replaces the matrix.
    if (op != Op::Mul) return;
    auto* product = new Vector(*m * *right.GetVector());
    left.DeAllocate();
    left.borrowed = 0;
    left.object = product;
    SyncVectorKind(left);
    return;
  } else if ((from == MATRIX || from == COMPLEXMATRIX) && right.GetMatrix()) {
    const Matrix* w = right.GetMatrix();
    if (!m->data) {
      left.object = new Matrix(*w);
      left.borrowed = 0;
      delete m;
    } else {
      // * is the matrix product, the others element by element.
      ApplyInPlace(*m, *w, op);
    }
  }
  SyncMatrixKind(left);
}

void Arithmetic(TVariable& left, TVariable& right, Op op) {
  const int from = right.type;
  const bool rightNumber = from == INT || from == NUMBER;
  switch (left.type) {
    case UNTYPED:
      if (op != Op::Sub) return;
      left.type = NUMBER;
      [[fallthrough]];
    case INT:
    case NUMBER: {
      if (rightNumber) {
        const float n = right.GetNumber();
        if (left.type == INT) {
          const int32_t i = left.intValue;
          switch (op) {
            case Op::Add:
              left.intValue = int32_t(int64_t(i) + TruncateToInt(n));
              break;
            case Op::Sub:
              left.intValue = int32_t(int64_t(i) - TruncateToInt(n));
              break;
            case Op::Mul:
              left.intValue = TruncateToInt(float(i) * n);
              break;
            case Op::Div:
              if (n == 0.0f) ScriptExecutionError("Division by zero");
              left.intValue = TruncateToInt(float(i) / n);
              break;
          }
        } else {
          left.numberValue = Combine(left.numberValue, n, op);
        }
        return;
      }
      if (from == CMPLX) {
        const Cmplx a{left.type == INT ? float(left.intValue) : left.numberValue, 0.0f};
        left.type = CMPLX;
        left.complexValue = Combine(a, right.complexValue, op);
        return;
      }
      if (from == STRING) {
        if (op == Op::Add) {
          char text[256];
          NumberText(left, text);
          StoreJoinedText(left, text, right.GetText());
        } else if (op == Op::Mul) {
          ScriptExecutionError("A string cannot be assigned to a number");
        }
        return;
      }
      if (from == IMAGE || from == COMPLEXIMAGE) PromoteToImage(left, right, op);
      else if (from == IMAGE3D || from == COMPLEXIMAGE3D) PromoteToVolume(left, right, op);
      else if ((from == VECTOR || from == COMPLEXVECTOR) && right.GetVector()) PromoteToVector(left, *right.GetVector(), op);
      else if ((from == MATRIX || from == COMPLEXMATRIX) && right.GetMatrix()) PromoteToMatrix(left, *right.GetMatrix(), op);
      return;
    }
    case CMPLX:
      if (rightNumber) {
        const float n = right.GetNumber();
        if (op == Op::Add) left.complexValue.re += n;
        else if (op == Op::Sub) left.complexValue.re -= n;
        else {
          left.complexValue.re = Combine(left.complexValue.re, n, op);
          left.complexValue.im = Combine(left.complexValue.im, n, op);
        }
      } else if (from == CMPLX) {
        left.complexValue = Combine(left.complexValue, right.complexValue, op);
      } else if (from == STRING) {
        if (op == Op::Add) {
          char text[256];
          NumberText(left, text);
          StoreJoinedText(left, text, right.GetText());
        } else if (op == Op::Mul) {
          ScriptExecutionError("A string cannot be assigned to a complex number");
        }
      } else if (from == IMAGE || from == COMPLEXIMAGE) {
        PromoteToImage(left, right, op);
      } else if (from == IMAGE3D || from == COMPLEXIMAGE3D) {
        PromoteToVolume(left, right, op);
      }
      return;
    case STRING: {
      if (op != Op::Add) return;
      char text[256];
      if (rightNumber || from == CMPLX) {
        NumberText(right, text);
        AppendText(left, text);
      } else if (from == STRING && right.GetText()) {
        AppendText(left, right.GetText());
      }
      return;
    }
    case IMAGE:
    case COMPLEXIMAGE: {
      TImage* image = left.Image();
      if (rightNumber) {
        if (!image) ImageMissing(left.name);
        ApplyToArray(*image->GetArray(), right.GetNumber(), op);
        SyncImage(image);
      } else if (from == CMPLX) {
        if (!image) ImageMissing(left.name);
        if (!image->IsComplex()) image->ConvertingToComplex();
        ApplyToArray(*image->GetArray(), right.complexValue, op);
        SyncImage(image);
        left.type = COMPLEXIMAGE;
      } else if (from == STRING) {
        if (op == Op::Sub || op == Op::Mul) ScriptExecutionError("A string cannot be assigned to an image");
      } else if (from == IMAGE || from == COMPLEXIMAGE) {
        TImage* other = right.Image();
        if (!other) return;
        if (image) {
          MarkStale(image);
          ApplyToImage(*image, *other, op);
          SyncImage(image);
        } else if (op == Op::Add || op == Op::Sub) {
          auto* copy = new TImage(other, nullptr);
          if (op == Op::Sub) {
            *copy->GetArray() *= -1.0f;
            SyncImage(copy);
          }
          if (left.type == COMPLEXIMAGE && !copy->IsComplex()) copy->ConvertingToComplex();
          left.object = copy;
          left.borrowed = 0;
        } else {
          ImageMissing(left.name);
        }
      }
      return;
    }
    case IMAGE3D:
    case COMPLEXIMAGE3D: {
      TImage3D* volume = left.Image3D();
      if (rightNumber) {
        if (!volume) ImageMissing(left.name);
        ApplyToVolume(*volume->array, right.GetNumber(), op);
        volume->ResetData();
      } else if (from == CMPLX) {
        if (!volume) ImageMissing(left.name);
        if (!volume->isComplex) {
          volume->array->MakeComplex();
          volume->isComplex = 1;
        }
        const Cmplx w = right.complexValue;
        if (op == Op::Add) *volume->array += w;
        else if (op == Op::Sub) *volume->array += Cmplx{-w.re, -w.im};
        else if (op == Op::Mul) *volume->array *= w;
        else {
          const float d = w.re * w.re + w.im * w.im;
          *volume->array *= Cmplx{w.re / d, -w.im / d};
        }
        volume->ResetData();
      } else if (from == STRING) {
        if (op == Op::Mul) ScriptExecutionError("A string cannot be assigned to an image");
      } else if (from == IMAGE3D || from == COMPLEXIMAGE3D) {
        TImage3D* other = right.Image3D();
        if (!other) return;
        if (volume) {
          RequireEqualSizes(*volume->array, *other->array, op);
          if (op == Op::Add) *volume->array += *other->array;
          else if (op == Op::Sub) *volume->array -= *other->array;
          else if (op == Op::Mul) *volume->array *= *other->array;
          else *volume->array /= *other->array;
          volume->ResetData();
        } else if (op == Op::Add || op == Op::Sub) {
          left.object = new TImage3D(*other);
          left.borrowed = 0;
        } else {
          ImageMissing(left.name);
        }
      }
      return;
    }
    case VECTOR:
    case COMPLEXVECTOR:
      VectorArithmetic(left, right, op);
      return;
    case MATRIX:
    case COMPLEXMATRIX:
      MatrixArithmetic(left, right, op);
      return;
    default:
      return;
  }
}

}  // namespace scriptArithmetic

using namespace scriptArithmetic;

TVariable& TVariable::operator+=(TVariable& right) {
  if (type == NUMBER && right.type == NUMBER) {
    numberValue += right.numberValue;
    return *this;
  }
  Arithmetic(*this, right, Op::Add);
  return *this;
}

TVariable& TVariable::operator-=(TVariable& right) {
  if (type == NUMBER && right.type == NUMBER) {
    numberValue -= right.numberValue;
    return *this;
  }
  Arithmetic(*this, right, Op::Sub);
  return *this;
}

TVariable& TVariable::operator*=(TVariable& right) {
  if (type == NUMBER && right.type == NUMBER) {
    numberValue *= right.numberValue;
    return *this;
  }
  Arithmetic(*this, right, Op::Mul);
  return *this;
}

TVariable& TVariable::operator/=(TVariable& right) {
  if (type == NUMBER && right.type == NUMBER) {
    numberValue = Combine(numberValue, right.numberValue, Op::Div);
    return *this;
  }
  Arithmetic(*this, right, Op::Div);
  return *this;
}

namespace scriptArithmetic {

// Whether a remainder's divisor truncates to 0.
bool ZeroDivisor(float b) { return std::trunc(b) == 0.0f; }

// The integer remainder of an image's pixels by another's, trunc(a) mod
// trunc(b), as the array's operator gives it; a divisor that truncates to 0
// gives NaN in its element (the array's operator leaves it alone), as
// numpy's fmod does and as the quotient by zeros gives IEEE values. The
// divisor is a copy: it may be the image itself.
void RemainderOfArray(TArray& a, const TArray divisor) {
  a %= divisor;
  if (a.Width() != divisor.Width() || a.Height() != divisor.Height()) return;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const int parts = a.IsComplex() ? 2 : 1;
  for (int i = 0; i < a.Count(); ++i) {
    const bool zero = divisor.IsComplex() ? ZeroDivisor(divisor.data[2 * i]) && ZeroDivisor(divisor.data[2 * i + 1])
                                          : ZeroDivisor(divisor.data[i]);
    if (zero) std::fill_n(a.data + int64_t(i) * parts, parts, nan);
  }
}

// The remainder by a number: the array's operator, or NaN everywhere for a
// divisor that truncates to 0.
void RemainderOfArray(TArray& a, float n) {
  if (ZeroDivisor(n)) std::fill_n(a.data, a.FloatCount(), std::numeric_limits<float>::quiet_NaN());
  else a %= n;
}

}  // namespace scriptArithmetic

TVariable& TVariable::operator%=(TVariable& right) {
  const bool rightNumber = right.type == INT || right.type == NUMBER;
  if ((type == INT || type == NUMBER) && rightNumber) {
    const int32_t n = TruncateToInt(right.GetNumber());
    if (n == 0) ScriptExecutionError("Division by zero");
    if (type == INT) {
      intValue = n == -1 ? 0 : intValue % n;
    } else {
      const int32_t x = TruncateToInt(numberValue);
      numberValue = float(n == -1 ? 0 : x % n);
    }
  } else if ((type == INT || type == NUMBER) && right.IsImageKind() && right.Image()) {
    const float x = type == INT ? float(intValue) : float(TruncateToInt(numberValue));
    auto* copy = new TImage(right.Image(), nullptr);
    *copy->GetArray() = x;
    scriptArithmetic::RemainderOfArray(*copy->GetArray(), *right.Image()->GetArray());
    SyncImage(copy);
    DeAllocate();
    borrowed = 0;
    type = IMAGE;
    object = copy;
  } else if (IsImageKind() && Image()) {
    if (rightNumber) {
      scriptArithmetic::RemainderOfArray(*Image()->GetArray(), right.GetNumber());
      SyncImage(Image());
    } else if (right.IsImageKind() && right.Image()) {
      scriptArithmetic::RemainderOfArray(*Image()->GetArray(), *right.Image()->GetArray());
      SyncImage(Image());
    }
  }
  return *this;
}
