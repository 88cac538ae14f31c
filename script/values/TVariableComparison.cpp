// The relational and logical operators over two values: scalars give a
// 0-or-1 scalar, images and 3-D images a mask of 1.0 and 0.0 of the same
// size. Complex pixels take part by their real parts, as a condition tests
// them. Pairs without a meaning give an empty value.

#include <cmath>
#include <cstring>
#include <vector>

#include "core/drawing/TString.h"
#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/values/TVariable.h"

namespace scriptComparison {

enum class Relation { Less, Greater, LessEqual, GreaterEqual, Equal, NotEqual, And, Or };

bool Truthy(float x) { return std::trunc(x) != 0.0f; }

bool Holds(Relation r, float a, float b) {
  switch (r) {
    case Relation::Less: return a < b;
    case Relation::Greater: return a > b;
    case Relation::LessEqual: return a <= b;
    case Relation::GreaterEqual: return a >= b;
    case Relation::Equal: return a == b;
    case Relation::NotEqual: return a != b;
    case Relation::And: return Truthy(a) && Truthy(b);
    default: return Truthy(a) || Truthy(b);
  }
}

TVariable* NewResult() {
  auto* v = new TVariable();
  v->SetName("arg");
  return v;
}

TVariable* IntResult(bool value) {
  TVariable* v = NewResult();
  v->SetInt(value ? 1 : 0);
  return v;
}

TVariable* NumberResult(bool value) {
  TVariable* v = NewResult();
  v->SetNumber(value ? 1.0f : 0.0f);
  return v;
}

[[noreturn]] void DifferentSizes() { ScriptExecutionError("Images need to have the same dimensions"); }

// Real part of element i.
inline float RealAt(const float* data, bool complex, long i) { return complex ? data[2 * i] : data[i]; }

// The mask of a 2-D image against a number or an image of the same size.
TVariable* ImageMask(Relation r, TVariable& a, TVariable& b) {
  TVariable* result = NewResult();
  TImage* left = a.Image();
  if (!left) {
    result->type = IMAGE;
    return result;
  }
  const TArray& la = *left->GetArray();
  const TArray* ra = nullptr;
  float n = 0.0f;
  if (b.IsImageKind() && b.Image()) {
    ra = b.Image()->GetArray();
    if (ra->width != la.width || ra->height != la.height) {
      delete result;
      DifferentSizes();
    }
  } else {
    n = b.GetNumber();
  }
  const long count = long(la.width) * la.height;
  std::vector<float> mask(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) {
    const float y = ra ? RealAt(ra->data, ra->isComplex, i) : n;
    mask[size_t(i)] = Holds(r, RealAt(la.data, la.isComplex, i), y) ? 1.0f : 0.0f;
  }
  result->type = IMAGE;
  result->object = new TImage(la.width, la.height, FloatData, mask.data(), 1.0f);
  return result;
}

// The mask of a 3-D image against a number or a 3-D image of the same size.
TVariable* VolumeMask(Relation r, TVariable& a, TVariable& b) {
  TVariable* result = NewResult();
  TImage3D* left = a.Image3D();
  if (!left) {
    result->type = IMAGE3D;
    return result;
  }
  const TArray3D& la = *left->array;
  const TArray3D* ra = nullptr;
  float n = 0.0f;
  if (b.IsImage3DKind() && b.Image3D()) {
    ra = b.Image3D()->array;
    if (ra->nx != la.nx || ra->ny != la.ny || ra->nz != la.nz) {
      delete result;
      DifferentSizes();
    }
  } else {
    n = b.GetNumber();
  }
  auto* out = new TImage3D(la.nx, la.ny, la.nz, RealArraySpace, 90.0f);
  const long count = long(la.nx) * la.ny * la.nz;
  for (long i = 0; i < count; ++i) {
    const float y = ra ? RealAt(ra->data, ra->isComplex, i) : n;
    out->array->data[i] = Holds(r, RealAt(la.data, la.isComplex, i), y) ? 1.0f : 0.0f;
  }
  result->type = IMAGE3D;
  result->object = out;
  return result;
}

bool IsNumberOrImage(const TVariable& b) { return b.IsNumber() || b.IsImageKind(); }

TVariable* Ordering(Relation r, TVariable& a, TVariable& b) {
  switch (a.type) {
    case INT:
      if (b.type == INT) return IntResult(Holds(r, float(a.intValue), float(b.intValue)));
      return IntResult(Holds(r, float(a.intValue), b.GetNumber()));
    case NUMBER:
      return NumberResult(Holds(r, a.numberValue, b.GetNumber()));
    case IMAGE:
    case COMPLEXIMAGE:
      if (!IsNumberOrImage(b)) return NewResult();
      return ImageMask(r, a, b);
    case IMAGE3D:
    case COMPLEXIMAGE3D:
      if (!(b.IsNumber() || b.IsImage3DKind())) return NewResult();
      return VolumeMask(r, a, b);
    default:
      return NewResult();
  }
}

TVariable* Equality(bool equal, TVariable& a, TVariable& b) {
  const Relation r = equal ? Relation::Equal : Relation::NotEqual;
  if (a.type == INT && b.type == INT) return IntResult((a.intValue == b.intValue) == equal);
  if (a.type == INT && b.type == NUMBER) {
    const bool same = ScriptTruncate(b.numberValue) == a.intValue;
    return equal ? IntResult(same) : NumberResult(!same);
  }
  if (a.type == NUMBER && b.type == NUMBER) return NumberResult((a.numberValue == b.numberValue) == equal);
  if (a.type == NUMBER && b.type == INT) return NumberResult((ScriptTruncate(a.numberValue) == b.intValue) == equal);
  if (a.type == CMPLX && b.type == CMPLX) {
    const bool same = a.complexValue.re == b.complexValue.re && a.complexValue.im == b.complexValue.im;
    return NumberResult(same == equal);
  }
  if (a.type == STRING && b.type == STRING) {
    const char* x = a.GetText();
    const char* y = b.GetText();
    const bool same = std::strcmp(x ? x : "", y ? y : "") == 0;
    return NumberResult(same == equal);
  }
  if (a.IsImageKind() && IsNumberOrImage(b)) return ImageMask(r, a, b);
  if (a.IsImage3DKind() && (b.IsNumber() || b.IsImage3DKind())) return VolumeMask(r, a, b);
  return NewResult();
}

TVariable* Logic(bool both, TVariable& a, TVariable& b) {
  const Relation r = both ? Relation::And : Relation::Or;
  if (a.type == INT && b.type == INT) return IntResult(Holds(r, float(a.intValue), float(b.intValue)));
  if (a.type == INT && b.type == NUMBER) {
    const bool value = Holds(r, float(a.intValue), b.numberValue);
    return both ? NumberResult(value) : IntResult(value);
  }
  if (a.type == NUMBER && b.IsNumber()) return NumberResult(Holds(r, a.numberValue, b.GetNumber()));
  if (a.IsImageKind() && IsNumberOrImage(b)) return ImageMask(r, a, b);
  return NewResult();
}

}  // namespace scriptComparison

using scriptComparison::Relation;

TVariable* operator<(TVariable& a, TVariable& b) { return scriptComparison::Ordering(Relation::Less, a, b); }
TVariable* operator>(TVariable& a, TVariable& b) { return scriptComparison::Ordering(Relation::Greater, a, b); }
TVariable* operator<=(TVariable& a, TVariable& b) { return scriptComparison::Ordering(Relation::LessEqual, a, b); }
TVariable* operator>=(TVariable& a, TVariable& b) { return scriptComparison::Ordering(Relation::GreaterEqual, a, b); }
TVariable* operator==(TVariable& a, TVariable& b) { return scriptComparison::Equality(true, a, b); }
TVariable* operator!=(TVariable& a, TVariable& b) { return scriptComparison::Equality(false, a, b); }
TVariable* operator&&(TVariable& a, TVariable& b) { return scriptComparison::Logic(true, a, b); }
TVariable* operator||(TVariable& a, TVariable& b) { return scriptComparison::Logic(false, a, b); }
