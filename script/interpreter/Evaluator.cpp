// The expression evaluator below the assignment level: logic with the
// conditional, comparison, sums, products, unary operators and powers, and
// parentheses. Each level is entered with the first token of its operand
// read and returns with the first token after it read.

#include <cmath>
#include <memory>
#include <cstdio>

#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"

namespace scriptEvaluator {


inline bool NumberTruth(const TVariable& v) {
  const float x = v.type == INT ? float(v.intValue) : v.numberValue;
  return std::trunc(x) != 0.0f;
}

void SetTruth(TVariable& v, bool value) {
  if (v.object) v.DeAllocate();
  v.type = INT;
  v.intValue = value ? 1 : 0;
}

// v becomes the operator's result (its object moves over).
void TakeOperatorResult(TVariable& v, TVariable& value) {
  v.DeAllocate();
  v.borrowed = 0;
  v.type = value.type;
  v.intValue = value.intValue;
  v.numberValue = value.numberValue;
  v.complexValue = value.complexValue;
  v.object = value.object;
  value.object = nullptr;
  value.type = UNTYPED;
}

void Power(TVariable& v, TVariable& r) {
  const bool rNumber = r.type == INT || r.type == NUMBER;
  const bool rComplex = r.type == CMPLX;
  const bool rImage = r.type == IMAGE || r.type == COMPLEXIMAGE;
  switch (v.type) {
    case INT:
    case NUMBER:
      if (rNumber) {
        const float p = std::pow(v.type == INT ? float(v.intValue) : v.numberValue, r.GetNumber());
        if (v.type == INT) v.intValue = (p > -2147483648.0f && p < 2147483648.0f) ? int32_t(p) : 0;
        else v.numberValue = p;
      } else if (rComplex) {
        ScriptExecutionError("No match for Number ** ComplexNumber");
      } else if (r.type == IMAGE) {
        ScriptExecutionError("No Match for Number ** Image");
      }
      return;
    case CMPLX:
      if (rNumber) {
        const double m = std::hypot(double(v.complexValue.re), double(v.complexValue.im));
        const double a = std::atan2(double(v.complexValue.im), double(v.complexValue.re));
        const double p = r.type == INT ? double(r.intValue) : double(r.numberValue);
        const double mp = std::pow(m, p);
        v.complexValue = Cmplx{float(mp * std::cos(p * a)), float(mp * std::sin(p * a))};
      } else if (rComplex) {
        ScriptExecutionError("No match for ComplexNumber ** ComplexNumber");
      } else if (r.type == IMAGE) {
        ScriptExecutionError("No Match for ComplexNumber ** Image");
      }
      return;
    case IMAGE:
    case COMPLEXIMAGE:
    case IMAGE3D:
    case COMPLEXIMAGE3D:
      if (rNumber) {
        if (!v.object) ScriptExecutionError("Image does not exist in the operation IMAGE ** Number");
        if (v.IsImageKind()) {
          v.Image()->GetArray()->pow(r.GetNumber());
          MarkImageChanged(v.Image());
        } else {
          v.Image3D()->array->pow(r.GetNumber());
          v.Image3D()->ResetData();
        }
      } else if (rComplex) {
        ScriptExecutionError("No match for IMAGE ** ComplexNumber");
      } else if (rImage) {
        ScriptExecutionError("No Match for Image ** Image");
      }
      return;
    default:
      return;
  }
}

// condition ? a : b, after the logical chain of level 1.
void Conditional(TVariable& v) {
  TVariable k;
  k = v;
  if (v.type == INT) SetTruth(k, v.intValue != 0);
  TVariable t, f;
  get_token();
  eval_exp0(t);
  if (CurrentOperator() != ':') ScriptExecutionError(": Expected");
  get_token();
  eval_exp0(f);
  if (k.type == INT || k.type == NUMBER) {
    const bool chosen = NumberTruth(k);
    v.DeAllocate();
    v = chosen ? t : f;
    return;
  }
  // An image or volume condition selects pixel by pixel between the branches.
  if ((k.IsImageKind() && k.Image()) || (k.IsImage3DKind() && k.Image3D() && k.Image3D()->array)) {
    SelectByImage(&v, k, t, f, TSelectionForm::Conditional);
    return;
  }
  // A condition that names an image or volume without one gives an empty one.
  if (k.IsImageKind() || k.IsImage3DKind()) {
    const int kind = k.IsImageKind() ? IMAGE : IMAGE3D;
    v.DeAllocate();
    v.type = kind;
    return;
  }
  // Otherwise the result follows the first image among the branches.
  for (TVariable* branch : {&t, &f}) {
    if (branch->IsImageKind()) {
      if (!branch->Image()) ScriptExecutionError("Trying to assign a nullptr image");
      TImage* copy = branch->Image();
      v.DeAllocate();
      v.SetImage(copy);
      return;
    }
  }
  for (TVariable* branch : {&t, &f}) {
    if (branch->IsImage3DKind()) {
      if (!branch->Image3D()) ScriptExecutionError("Trying to assign a nullptr image");
      TImage3D* copy = branch->Image3D();
      v.DeAllocate();
      v.SetImage3D(copy);
      return;
    }
  }
}

void Parenthesised(TVariable& v) {
  get_token();
  eval_exp0(v);
  if (CurrentOperator() != ')') sntx_err(12);
  get_token();
}

}  // namespace scriptEvaluator

using namespace scriptEvaluator;

void MarkImageChanged(TImage* image) {
  if (TArray* array = image->GetArray()) array->InvalidateStatistics();
  image->mLimitsFixed = false;
  image->mContrast = 1.0f;
  image->mBrightness = 0.5f;
  image->Update(true);
}

void eval_exp(TVariable& result) {
  get_token();
  const TScriptToken& t = CurrentToken();
  if (t.text.empty() && t.type != TK_STRING) sntx_err(2);
  if (t.tok == ENDOFLINE || (t.type == TK_DELIMITER && t.op == ';')) return;
  eval_exp0(result);
  putback();
}

void eval_exp1(TVariable& v) {
  eval_exp2(v);
  for (int op = CurrentOperator(); op == OP_AND || op == OP_OR; op = CurrentOperator()) {
    get_token();
    TVariable r;
    eval_exp2(r);
    if (v.IsNumber() && r.IsNumber()) {
      const bool a = NumberTruth(v), b = NumberTruth(r);
      SetTruth(v, op == OP_AND ? (a && b) : (a || b));
    } else {
      std::unique_ptr<TVariable> value(op == OP_AND ? (v && r) : (v || r));
      TakeOperatorResult(v, *value);
    }
  }
  if (CurrentOperator() == '?') Conditional(v);
}

void eval_exp2(TVariable& v) {
  eval_exp3(v);
  const int op = CurrentOperator();
  if (op < OP_LT || op > OP_NE) return;
  get_token();
  TVariable r;
  eval_exp3(r);
  if (v.IsNumber() && r.IsNumber()) {
    const float a = v.GetNumber(), b = r.GetNumber();
    bool result = false;
    switch (op) {
      case OP_LT:
        result = a < b;
        break;
      case OP_LE:
        result = a <= b;
        break;
      case OP_GT:
        result = a > b;
        break;
      case OP_GE:
        result = a >= b;
        break;
      case OP_EQ:
        result = a == b;
        break;
      default:
        result = a != b;
        break;
    }
    SetTruth(v, result);
  } else {
    TVariable* value = nullptr;
    switch (op) {
      case OP_LT: value = v < r; break;
      case OP_LE: value = v <= r; break;
      case OP_GT: value = v > r; break;
      case OP_GE: value = v >= r; break;
      case OP_EQ: value = v == r; break;
      default: value = v != r; break;
    }
    std::unique_ptr<TVariable> owned(value);
    TakeOperatorResult(v, *owned);
  }
}

void eval_exp3(TVariable& v) {
  eval_exp4(v, false);
  for (int op = CurrentOperator(); op == '+' || op == '-'; op = CurrentOperator()) {
    v.MakeOwnCopy();
    get_token();
    TVariable r;
    eval_exp4(r, true);
    if (op == '+') v += r;
    else v -= r;
  }
}

void eval_exp4(TVariable& v, bool mayBorrow) {
  eval_exp6(v, mayBorrow);
  for (int op = CurrentOperator(); op == '*' || op == '/' || op == '%'; op = CurrentOperator()) {
    v.MakeOwnCopy();
    get_token();
    TVariable r;
    eval_exp6(r, true);
    if (op == '*') v *= r;
    else if (op == '/') v /= r;
    else v %= r;
  }
}

void eval_exp5(TVariable& v, bool mayBorrow) { eval_exp6(v, mayBorrow); }

void eval_exp6(TVariable& v, bool mayBorrow) {
  if (token_type == TK_STRING) {
    atom(&v, mayBorrow);
    return;
  }
  TScriptDepthGuard guard;
  int prefix = CurrentOperator();
  if (prefix == '!' || prefix == '+' || prefix == '-') {
    get_token();
    if (CurrentOperator() == '(') Parenthesised(v);
    else atom(&v, false);
  } else {
    prefix = 0;
    if (CurrentOperator() == '(') Parenthesised(v);
    else atom(&v, mayBorrow);
  }
  if (CurrentOperator() == OP_POWER) {
    v.MakeOwnCopy();
    get_token();
    TVariable r;
    eval_exp6(r, false);
    Power(v, r);
  }
  if (prefix) {
    v.MakeOwnCopy();
    if (prefix == '-') {
      v.Negate();
    } else if (prefix == '!') {
      const float x = v.GetNumber();
      const float truncated = std::trunc(x);
      v.DeAllocate();
      v.type = NUMBER;
      v.numberValue = 1.0f - truncated;
    }
  }
}

void eval_exp7(TVariable& v, bool mayBorrow) {
  if (CurrentOperator() == '(') Parenthesised(v);
  else atom(&v, mayBorrow);
}
