// tert(condition, a, b) and the selection by an image or 3-D image
// condition that it shares with the conditional operator: pixel by pixel
// (voxel by voxel) the result takes a where the condition is true and b
// elsewhere. Operand images must have the condition's size. A result in
// Fourier space (FFT order, zero frequency at the first element) is written
// and its operand images read at the centred place of each condition pixel,
// so that a mask drawn about the centre selects around zero frequency.

#include <cmath>

#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"

namespace scriptTert {

bool PixelTruth(float x) { return std::trunc(x) != 0.0f; }

[[noreturn]] void SameDimensions() { ScriptExecutionError("Images need to have the same dimensions"); }

// One operand of the selection.
struct TOperand {
  bool skip = false;            // the chosen pixel keeps the condition's copy
  bool image = false;           // an image (or volume) of the condition's kind
  const float* data = nullptr;  // its data (null: the variable holds none)
  bool complex = false;
  float re = 0.0f, im = 0.0f;   // scalar operands
  const TImage* source2D = nullptr;
  const TImage3D* source3D = nullptr;
};

TOperand Classify(TVariable& v, bool volume, TSelectionForm form) {
  TOperand o;
  const bool sameKind = volume ? v.IsImage3DKind() : v.IsImageKind();
  const bool otherKind = volume ? v.IsImageKind() : v.IsImage3DKind();
  if (sameKind) {
    o.image = true;
    if (volume && v.Image3D() && v.Image3D()->array) {
      o.source3D = v.Image3D();
      o.data = o.source3D->array->data;
      o.complex = o.source3D->array->isComplex;
    } else if (!volume && v.Image()) {
      o.source2D = v.Image();
      o.data = o.source2D->GetArray()->data;
      o.complex = o.source2D->GetArray()->isComplex;
    }
  } else if (otherKind) {
    if (form == TSelectionForm::Tert) SameDimensions();
    o.skip = true;
  } else if (v.type == CMPLX) {
    o.re = v.complexValue.re;
    o.im = v.complexValue.im;
  } else if (v.IsNumber()) {
    o.re = v.GetNumber();
  } else if (v.type == UNTYPED) {
    // An image variable that holds nothing reads as an empty value.
    o.image = true;
  } else if (form == TSelectionForm::Tert) {
    // tert reads any other operand as a number.
    o.re = v.GetNumber();
  } else {
    o.skip = true;
  }
  return o;
}

// The operand whose data decides the result's kind and space: a when it is
// an image, else b when it is one.
const TOperand* Decider(const TOperand& a, const TOperand& b) {
  if (a.image) return &a;
  if (b.image) return &b;
  return nullptr;
}

void CheckOperand(const TOperand& o, bool first, bool volume, bool fourier, TSelectionForm form, int w, int h, int d) {
  if (!o.image) return;
  if (!o.data) {
    const char* message;
    if (form == TSelectionForm::Conditional && !fourier)
      message = first ? "Condition TRUE is trying to assign a nullptr image"
                      : "Condition FALSE is trying to assign a nullptr image";
    else if (volume && !fourier && !first)
      message = "Condition FALSE is trying to assign a nullptr image";
    else
      message = first ? "Condition True yields a nullptr image" : "Condition False yields a nullptr image";
    ScriptExecutionError(message);
  }
  if (volume) {
    const TArray3D& a = *o.source3D->array;
    if (a.nx != w || a.ny != h || a.nz != d) SameDimensions();
  } else {
    const TArray& a = *o.source2D->GetArray();
    if (a.width != w || a.height != h) SameDimensions();
  }
}

// The storage index of the centred coordinate c (c - n/2, wrapped).
inline long Centred(long c, long n) {
  long k = c - n / 2;
  return k < 0 ? k + n : k;
}

}  // namespace scriptTert

using namespace scriptTert;

void SelectByImage(TVariable* result, TVariable& condition, TVariable& a, TVariable& b, TSelectionForm form) {
  const bool volume = condition.IsImage3DKind();
  int w, h, d = 1;
  bool conditionFourier;
  if (volume) {
    const TArray3D& c = *condition.Image3D()->array;
    w = c.nx;
    h = c.ny;
    d = c.nz;
    conditionFourier = !condition.Image3D()->realSpace;
  } else {
    const TArray& c = *condition.Image()->GetArray();
    w = c.width;
    h = c.height;
    conditionFourier = !condition.Image()->mRealSpace;
  }
  const TOperand ta = Classify(a, volume, form);
  const TOperand tb = Classify(b, volume, form);
  const bool conditionComplex =
      volume ? bool(condition.Image3D()->array->isComplex) : condition.Image()->GetArray()->isComplex;
  // Promotion: a complex deciding image makes the result complex, and one
  // in Fourier space puts the result there too; without an image operand a
  // complex number makes the result complex.
  const TOperand* decider = Decider(ta, tb);
  bool promote = false, promoteFourier = false;
  if (decider) {
    promote = decider->data && decider->complex && !conditionComplex;
    promoteFourier = promote && (volume ? !decider->source3D->realSpace : !decider->source2D->mRealSpace);
  } else {
    promote = !conditionComplex && (a.type == CMPLX || b.type == CMPLX);
  }
  const bool fourier = conditionFourier || promoteFourier;
  CheckOperand(ta, true, volume, fourier, form, w, h, d);
  CheckOperand(tb, false, volume, fourier, form, w, h, d);

  result->DeAllocate();
  result->borrowed = 0;
  float* out;
  bool outComplex;
  const float* in;
  if (volume) {
    auto* copy = new TImage3D(*condition.Image3D());
    result->object = copy;
    if (promote) {
      copy->array->MakeComplex();
      copy->isComplex = 1;
      if (promoteFourier) {
        copy->realSpace = 0;
        copy->array->storageMode = ReciprocalSpaceStorage;
        copy->wasRealData = decider->source3D->wasRealData;
      }
    }
    out = copy->array->data;
    outComplex = copy->array->isComplex;
    result->type = outComplex ? COMPLEXIMAGE3D : IMAGE3D;
    in = condition.Image3D()->array->data;
  } else {
    auto* copy = new TImage(condition.Image(), nullptr);
    result->object = copy;
    if (promote) {
      // The byte count first, then the pixels.
      copy->ConvertingToComplex();
      copy->GetArray()->MakeComplex();
      copy->mData = copy->GetArray()->data;
      copy->mIsComplex = true;
      if (promoteFourier) {
        copy->mRealSpace = false;
        copy->GetArray()->storageMode = ReciprocalSpaceStorage;
        copy->mFourierOfRealImage = decider->source2D->mFourierOfRealImage;
      }
    }
    out = copy->GetArray()->data;
    outComplex = copy->GetArray()->isComplex;
    result->type = outComplex ? COMPLEXIMAGE : IMAGE;
    in = condition.Image()->GetArray()->data;
  }
  const int inFloats = conditionComplex ? 2 : 1;
  long plain = 0;
  for (long z = 0; z < d; ++z)
    for (long y = 0; y < h; ++y)
      for (long x = 0; x < w; ++x, ++plain) {
        const TOperand& o = PixelTruth(in[plain * inFloats]) ? ta : tb;
        if (o.skip) continue;
        const long place = fourier ? (Centred(z, volume ? d : 1) * h + Centred(y, h)) * w + Centred(x, w) : plain;
        float re = o.re, im = o.im;
        if (o.data) {
          re = o.complex ? o.data[2 * place] : o.data[place];
          im = o.complex ? o.data[2 * place + 1] : 0.0f;
        }
        if (outComplex) {
          out[2 * place] = re;
          out[2 * place + 1] = im;
        } else {
          out[place] = re;
        }
      }
  if (volume) {
    static_cast<TImage3D*>(result->object)->ResetData();
  } else {
    auto* image = static_cast<TImage*>(result->object);
    image->GetArray()->InvalidateStatistics();
    image->mMean = kStatisticNotComputed;
    image->mStandardDeviation = kStatisticNotComputed;
  }
}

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
  if ((condition.IsImageKind() && condition.Image()) ||
      (condition.IsImage3DKind() && condition.Image3D() && condition.Image3D()->array)) {
    SelectByImage(result, condition, a, b, TSelectionForm::Tert);
  } else {
    const bool first = PixelTruth(condition.GetNumber());
    TVariable& chosen = first ? a : b;
    const char* missing = first ? "Condition True yields a nullptr image" : "Condition False yields a nullptr image";
    if (chosen.type == UNTYPED) ScriptExecutionError(missing);
    result->DeAllocate();
    result->borrowed = 0;
    if (chosen.IsImageKind()) {
      if (!chosen.Image()) ScriptExecutionError(missing);
      result->SetImage(chosen.Image());
      result->type = chosen.type;
    } else if (chosen.IsImage3DKind()) {
      if (!chosen.Image3D()) ScriptExecutionError(missing);
      result->SetImage3D(chosen.Image3D());
      result->type = chosen.type;
    } else {
      *result = chosen;
    }
  }
  get_token();
}
