// tert(condition, a, b): selection by a number, or pixel by pixel (voxel by
// voxel) by an image or 3-D image condition. Operand images must have the
// condition's size.

#include <cmath>

#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"

namespace scriptTert {

bool PixelTruth(float x) { return std::trunc(x) != 0.0f; }

// One operand's value at element i: real and imaginary parts.
struct TOperand {
  TVariable* value = nullptr;
  const float* data = nullptr;  // image operands
  bool complex = false;
  float re = 0.0f, im = 0.0f;   // scalar operands

  void At(long i, float& r, float& m) const {
    if (data) {
      r = complex ? data[2 * i] : data[i];
      m = complex ? data[2 * i + 1] : 0.0f;
    } else {
      r = re;
      m = im;
    }
  }
};

[[noreturn]] void NullImage(bool first) {
  ScriptExecutionError(first ? "Condition True yields a nullptr image" : "Condition False yields a nullptr image");
}

// Prepares an operand against a condition of count elements and the given
// sizes (depth 0 for 2-D); images of another size end the run.
TOperand Prepare(TVariable& v, bool first, bool volume, int w, int h, int d) {
  TOperand o;
  o.value = &v;
  if (v.IsImageKind() || v.IsImage3DKind()) {
    if (v.IsImage3DKind() != volume) ScriptExecutionError("Images need to have the same dimensions");
    if (volume) {
      if (!v.Image3D()) NullImage(first);
      const TArray3D& a = *v.Image3D()->array;
      if (a.nx != w || a.ny != h || a.nz != d) ScriptExecutionError("Images need to have the same dimensions");
      o.data = a.data;
      o.complex = a.isComplex;
    } else {
      if (!v.Image()) NullImage(first);
      const TArray& a = *v.Image()->GetArray();
      if (a.width != w || a.height != h) ScriptExecutionError("Images need to have the same dimensions");
      o.data = a.data;
      o.complex = a.isComplex;
    }
  } else if (v.type == UNTYPED) {
    // An image variable without an image reads as an empty value.
    NullImage(first);
  } else if (v.type == CMPLX) {
    o.re = v.complexValue.re;
    o.im = v.complexValue.im;
  } else {
    o.re = v.GetNumber();
  }
  return o;
}

// Whether the result must be complex: a's image decides when a is an
// image, else b's, else a complex number among the two.
bool NeedsComplex(const TOperand& a, const TOperand& b) {
  if (a.data) return a.complex;
  if (b.data) return b.complex;
  return a.value->type == CMPLX || b.value->type == CMPLX;
}

void SelectPixels(TVariable* result, TVariable& condition, TVariable& a, TVariable& b) {
  const bool volume = condition.IsImage3DKind();
  int w, h, d = 0;
  if (volume) {
    w = condition.Image3D()->width;
    h = condition.Image3D()->height;
    d = condition.Image3D()->depth;
  } else {
    w = condition.Image()->GetArray()->width;
    h = condition.Image()->GetArray()->height;
  }
  const TOperand ta = Prepare(a, true, volume, w, h, d);
  const TOperand tb = Prepare(b, false, volume, w, h, d);
  result->DeAllocate();
  result->borrowed = 0;
  float* out = nullptr;
  bool outComplex = false;
  const float* in = nullptr;
  bool inComplex = false;
  if (volume) {
    auto* copy = new TImage3D(*condition.Image3D());
    result->type = condition.type;
    result->object = copy;
    if (NeedsComplex(ta, tb) && !copy->array->isComplex) {
      copy->array->MakeComplex();
      result->type = COMPLEXIMAGE3D;
    }
    out = copy->array->data;
    outComplex = copy->array->isComplex;
    in = condition.Image3D()->array->data;
    inComplex = condition.Image3D()->array->isComplex;
  } else {
    auto* copy = new TImage(condition.Image(), nullptr);
    result->type = condition.type;
    result->object = copy;
    if (NeedsComplex(ta, tb) && !copy->IsComplex()) {
      copy->ConvertingToComplex();
      result->type = COMPLEXIMAGE;
    }
    out = copy->GetArray()->data;
    outComplex = copy->GetArray()->isComplex;
    in = condition.Image()->GetArray()->data;
    inComplex = condition.Image()->GetArray()->isComplex;
  }
  const long count = long(w) * h * (volume ? d : 1);
  for (long i = 0; i < count; ++i) {
    const float c = inComplex ? in[2 * i] : in[i];
    float re, im;
    (PixelTruth(c) ? ta : tb).At(i, re, im);
    if (outComplex) {
      out[2 * i] = re;
      out[2 * i + 1] = im;
    } else {
      out[i] = re;
    }
  }
  if (volume) {
    static_cast<TImage3D*>(result->object)->ResetData();
  } else {
    static_cast<TImage*>(result->object)->GetArray()->InvalidateStatistics();
    static_cast<TImage*>(result->object)->mMean = kStatisticNotComputed;
    static_cast<TImage*>(result->object)->mStandardDeviation = kStatisticNotComputed;
  }
}

}  // namespace scriptTert

using namespace scriptTert;

void exec_tert(TVariable* result) {
  get_token();
  if (CurrentOperator() != '(') sntx_err(12);
  TVariable condition, a, b;
  eval_exp(condition);
  get_token();
  if (CurrentOperator() != ',') sntx_err(13);
  eval_exp(a);
  get_token();
  if (CurrentOperator() != ',') sntx_err(13);
  eval_exp(b);
  get_token();
  if (CurrentOperator() != ')') sntx_err(12);
  if ((condition.IsImageKind() && condition.Image()) || (condition.IsImage3DKind() && condition.Image3D())) {
    SelectPixels(result, condition, a, b);
  } else {
    const bool first = PixelTruth(condition.GetNumber());
    TVariable& chosen = first ? a : b;
    if (chosen.type == UNTYPED) NullImage(first);
    result->DeAllocate();
    result->borrowed = 0;
    if (chosen.IsImageKind()) {
      if (!chosen.Image()) NullImage(first);
      result->SetImage(chosen.Image());
      result->type = chosen.type;
    } else if (chosen.IsImage3DKind()) {
      if (!chosen.Image3D()) NullImage(first);
      result->SetImage3D(chosen.Image3D());
      result->type = chosen.type;
    } else {
      *result = chosen;
    }
  }
  get_token();
}
