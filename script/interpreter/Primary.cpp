// Primary expressions: literals, declarations met as operands, prefix and
// postfix increments, calls of user functions, reads of variables (lent to
// operands that are only read, copied otherwise), array elements and
// pixels, and the window tags of open windows.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/drawing/TString.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"

TImage* ScriptFindWindowImage(const char* tag);
TVariable* ScriptWindowTagVariable(const char* tag, TImage* image);

namespace scriptPrimary {


void SetNumberResult(TVariable* result, float x) {
  if (result->type != NUMBER) {
    if (result->object) result->DeAllocate();
    result->type = NUMBER;
  }
  result->numberValue = x;
}

// Lends the variable's object to the result (which must not free it).
void Lend(TVariable* result, TVariable* v) {
  if (result->object) result->DeAllocate();
  result->type = v->type;
  result->object = v->object;
  result->borrowed = 1;
}

// The element of a script array, "[" current; the token after "]" is read.
void ReadArrayElement(TVariable* result, TVariable* v) {
  get_token();
  if (CurrentOperator() == ']' || tok == ENDOFTEXT) sntx_err(2);
  TVariable index;
  eval_exp0(index);
  if (CurrentOperator() != ']') sntx_err(12);
  const float x = index.GetNumber();
  TScriptArray* array = v->Array();
  if (!(x > -1.0f && x < float(array->count))) ScriptExecutionError("Outside of Array bounds");
  TVariable* element = array->elements[long(x)];
  if (!element) ScriptExecutionError("Invalid entry into the Array");
  if (result->object) result->DeAllocate();
  if (element->type == INT || element->type == NUMBER) {
    SetNumberResult(result, element->GetNumber());
  } else {
    result->DeAllocate();
    *result = *element;
  }
  get_token();
}

// A pixel of a 2-D image, "[" current; the token after "]" is read.
void ReadPixel(TVariable* result, TVariable* v) {
  float index[2];
  for (int k = 0; k < 2; ++k) {
    get_token();
    if (CurrentOperator() == ']' || tok == ENDOFTEXT) sntx_err(2);
    TVariable value;
    eval_exp0(value);
    index[k] = value.GetNumber();
    const int after = CurrentOperator();
    if (k == 0 && after != ',' && after != ':') sntx_err(13);
    if (k == 1 && after != ']') ScriptExecutionError("Reading an image region is not available yet");
  }
  const TArray& a = *v->Image()->GetArray();
  const int x = ScriptIndex(index[0]), y = ScriptIndex(index[1]);
  if (x < 0 || y < 0 || x >= a.width || y >= a.height) ScriptExecutionError("Outside Image bounds");
  const long i = long(y) * a.width + x;
  if (result->object) result->DeAllocate();
  if (a.isComplex) {
    result->type = CMPLX;
    result->complexValue = Cmplx{a.data[2 * i], a.data[2 * i + 1]};
  } else {
    SetNumberResult(result, a.data[i]);
  }
  get_token();
}

void ReadVariable(TVariable* result, TVariable* v, bool mayBorrow) {
  std::memcpy(result->name, v->name, sizeof result->name);
  switch (v->type) {
    case INT:
      SetNumberResult(result, float(v->intValue));
      break;
    case NUMBER:
      SetNumberResult(result, v->numberValue);
      break;
    case CMPLX:
      if (result->type != CMPLX) result->DeAllocate();
      result->type = CMPLX;
      result->complexValue = v->complexValue;
      break;
    case STRING:
      if (mayBorrow) Lend(result, v);
      else result->SetString(v->String());
      break;
    case IMAGE:
    case COMPLEXIMAGE:
      if (!v->Image()) break;
      get_token();
      if (CurrentOperator() == '[') {
        ReadPixel(result, v);
        return;
      }
      putback();
      if (mayBorrow) Lend(result, v);
      else result->SetImage(v->Image());
      break;
    case IMAGE3D:
    case COMPLEXIMAGE3D:
      if (!v->Image3D()) break;
      if (mayBorrow) Lend(result, v);
      else result->SetImage3D(v->Image3D());
      break;
    case VECTOR:
    case COMPLEXVECTOR:
      if (mayBorrow) Lend(result, v);
      else result->SetVector(v->GetVector());
      break;
    case MATRIX:
    case COMPLEXMATRIX:
      if (mayBorrow) Lend(result, v);
      else result->SetMatrix(v->GetMatrix());
      break;
    case SCRIPTARRAY:
      if (!v->Array()) break;
      get_token();
      if (CurrentOperator() == '[') {
        ReadArrayElement(result, v);
        return;
      }
      putback();
      result->DeAllocate();
      result->borrowed = 0;
      result->type = SCRIPTARRAY;
      result->object = new TScriptArray(v->Array());
      break;
    case IMAGESTACK:
      if (!v->Stack()) break;
      if (mayBorrow) Lend(result, v);
      else result->SetImageStack(v->Stack());
      break;
    default:
      break;
  }
  get_token();
}

void CallFunction(TVariable* result, size_t nameIndex) {
  TScriptState& s = *gScript;
  TScriptToken& nameToken = s.tokens[nameIndex];
  const char* name = nameToken.text.c_str();
  if (internal_func(name) < 0) {
    if (nameToken.function == -2) nameToken.function = int32_t(find_func(name));
    if (nameToken.function < 0) {
      char message[256];
      std::snprintf(message, sizeof message, " '%.200s' is not a defined function", name);
      ScriptExecutionError(message);
    }
  }
  ret_value.DeAllocate();
  s.current = nameIndex;
  token = nameToken.text.c_str();
  token_type = nameToken.type;
  tok = nameToken.tok;
  call();
  if (IsScriptVariable(ret_value.type)) {
    if (result->object && !result->borrowed) result->DeAllocate();
    result->type = UNTYPED;
    result->object = nullptr;
    result->borrowed = 0;
    assign_var(result, ret_value);
  }
  get_token();
}

void UndeclaredName(TVariable* result, const TScriptToken& nameToken) {
  const char* name = nameToken.text.c_str();
  TImage* image = ScriptFindWindowImage(name);
  if (!image) {
    char message[256];
    std::snprintf(message, sizeof message, " '%.200s' is not defined", name);
    ScriptExecutionError(message);
  }
  TVariable* local = ScriptWindowTagVariable(name, image);
  local_push(local);
  std::memcpy(result->name, local->name, sizeof result->name);
  switch (local->type) {
    case IMAGE3D:
      result->SetImage3D(local->Image3D());
      break;
    case IMAGESTACK:
      result->SetImageStack(local->Stack());
      break;
    default:
      get_token();
      if (CurrentOperator() == '[') {
        ReadPixel(result, local);
        return;
      }
      putback();
      result->SetImage(local->Image());
      break;
  }
  get_token();
}

}  // namespace scriptPrimary

using namespace scriptPrimary;

int internal_func(const char*) {
  // The builtin table joins the interpreter with the builtins; until then a
  // name before "(" finds user functions only.
  return -1;
}

void atom(TVariable* result, bool mayBorrow) {
  TScriptState& s = *gScript;
  const TScriptToken& t = CurrentToken();
  switch (t.type) {
    case TK_NUMBER:
      SetNumberResult(result, t.number);
      get_token();
      return;
    case TK_STRING:
      result->SetString(t.text.c_str());
      get_token();
      return;
    case TK_KEYWORD:
      if (IsTypeKeyword(t.tok)) {
        putback();
        decl_local();
      }
      return;
    case TK_BLOCK:
      sntx_err(0);
    case TK_DELIMITER:
      if (t.charLiteral) {
        if (t.charLiteralBad) sntx_err(15);
        SetNumberResult(result, t.number);
        get_token();
        return;
      }
      if (t.op == OP_INCREMENT || t.op == OP_DECREMENT) {
        const int op = t.op;
        get_token();
        const TScriptToken& nameToken = CurrentToken();
        if (nameToken.type != TK_IDENTIFIER) return;
        TVariable* v = find_var_symbol(nameToken.symbol, nameToken.text.c_str());
        if (!v) return;
        if (v->type == INT) v->intValue = WrappedAdd(v->intValue, op == OP_INCREMENT ? 1 : -1);
        else v->numberValue += op == OP_INCREMENT ? 1.0f : -1.0f;
        const float x = v->GetNumber();
        if (result->type == INT) result->intValue = ScriptTruncate(x);
        else SetNumberResult(result, x);
        get_token();
      }
      return;
    case TK_IDENTIFIER:
      break;
    default:
      return;
  }
  const size_t nameIndex = s.current;
  get_token();
  const int op = CurrentOperator();
  const TScriptToken& nameToken = s.tokens[nameIndex];
  if (op == '(') {
    putback();
    CallFunction(result, nameIndex);
    return;
  }
  if (op == OP_ARROW || op == '.') {
    char message[256];
    std::snprintf(message, sizeof message, " '%.200s': member functions are not available yet", nameToken.text.c_str());
    ScriptExecutionError(message);
  }
  if (op == OP_INCREMENT || op == OP_DECREMENT) {
    TVariable* v = find_var_symbol(nameToken.symbol, nameToken.text.c_str());
    if (v && (v->type == INT || v->type == NUMBER)) {
      // x++ gives the value before the change.
      SetNumberResult(result, v->GetNumber());
      if (v->type == INT) v->intValue = WrappedAdd(v->intValue, op == OP_INCREMENT ? 1 : -1);
      else v->numberValue += op == OP_INCREMENT ? 1.0f : -1.0f;
    }
    get_token();
    return;
  }
  putback();
  s.current = nameIndex;
  token = nameToken.text.c_str();
  token_type = nameToken.type;
  tok = nameToken.tok;
  if (TVariable* v = find_var_symbol(nameToken.symbol, nameToken.text.c_str())) {
    // Read the token after the name again for the variable's own forms.
    SetTokenPosition(nameIndex + 1);
    s.current = nameIndex;
    ReadVariable(result, v, mayBorrow);
    return;
  }
  SetTokenPosition(nameIndex + 1);
  s.current = nameIndex;
  UndeclaredName(result, nameToken);
}
