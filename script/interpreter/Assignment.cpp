// The assignment level: a name followed by an assignment operator assigns;
// anything else is evaluated at the logical level. It also writes array
// elements, pixels and rectangles of images, declares A-names and reaches
// window tags, and publishes the target's size for the implicit image
// variables before the right-hand side is evaluated.

#include <cstdio>
#include <vector>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWindows.h"

namespace scriptAssignmentLevel {


void SetImplicitGlobals(TVariable* t) {
  TScriptState& s = *gScript;
  s.gScriptImageWidth = s.gScriptImageHeight = s.gScriptImageDepth = 0;
  switch (t->type) {
    case INT:
    case CMPLX:
    case NUMBER:
      s.gScriptImageWidth = 1;
      break;
    case IMAGE:
    case COMPLEXIMAGE:
      if (t->Image()) {
        s.gScriptImageWidth = t->Image()->GetArray()->width;
        s.gScriptImageHeight = t->Image()->GetArray()->height;
      }
      break;
    case IMAGE3D:
    case COMPLEXIMAGE3D:
      if (t->Image3D()) {
        s.gScriptImageWidth = t->Image3D()->width;
        s.gScriptImageHeight = t->Image3D()->height;
        s.gScriptImageDepth = t->Image3D()->depth;
      }
      break;
    case IMAGESTACK:
      s.gScriptImageWidth = s.gScriptImageHeight = s.gScriptImageDepth = 1;
      if (t->Stack() && t->Stack()->mCurrentImage) {
        s.gScriptImageWidth = t->Stack()->mCurrentImage->Width();
        s.gScriptImageHeight = t->Stack()->mCurrentImage->Height();
      }
      break;
    default:
      break;
  }
  s.gScriptVariableIsComplex = t->type == CMPLX || t->type == COMPLEXIMAGE || t->type == COMPLEXIMAGE3D ||
                               (t->type == IMAGESTACK && t->Stack() && t->Stack()->mCurrentImage &&
                                t->Stack()->mCurrentImage->IsComplex());
  s.gScriptVariable = t;
}

void Rewind(size_t nameIndex, TVariable& result) {
  SetTokenPosition(nameIndex);
  get_token();
  eval_exp1(result);
}

void MarkPixelsChanged(TImage* image) {
  image->GetArray()->InvalidateStatistics();
  image->mMean = kStatisticNotComputed;
  image->mStandardDeviation = kStatisticNotComputed;
  image->mModified = true;
}

// The index values inside "[ ... ]", the "[" being current. colonForm is set
// when ":" follows the first value.
// At most six values (a volume's box).
struct TIndexValues {
  float value[6];
  size_t count = 0;
  size_t size() const { return count; }
  float operator[](size_t i) const { return value[i]; }
  void push_back(float x) { value[count++] = x; }
};

void ReadIndices(TIndexValues& values, bool& colonForm) {
  colonForm = false;
  for (;;) {
    get_token();
    const int op = CurrentOperator();
    if (op == ']' || op == ',' || op == ':' || tok == ENDOFTEXT) sntx_err(2);
    TVariable value;
    eval_exp0(value);
    values.push_back(value.GetNumber());
    const int after = CurrentOperator();
    if (after == ']') break;
    if (after == ':' && values.size() == 1) colonForm = true;
    else if (after != ',' && after != ':') sntx_err(13);
    if (values.size() >= 6) sntx_err(12);
  }
}

// img[...] = value for a 2-D image.
void AssignImageElements(TVariable* var, const TIndexValues& index, bool colonForm, TVariable& rhs) {
  TImage* image = var->Image();
  if (!image) ImageDoesNotExist(var->name, false);
  TArray& a = *image->GetArray();
  if (index.size() == 2) {
    // A number sets the real part of a complex pixel; a complex value sets
    // both parts, or the real part of a real pixel, as a rectangle fill does.
    if (!rhs.IsNumber() && rhs.type != CMPLX) return;
    const int x = ScriptIndex(index[0]), y = ScriptIndex(index[1]);
    if (x < 0 || y < 0 || x >= a.width || y >= a.height) ScriptExecutionError("Outside Image bounds");
    const long i = long(y) * a.width + x;
    const float re = rhs.type == CMPLX ? rhs.complexValue.re : rhs.GetNumber();
    if (a.isComplex) {
      a.data[2 * i] = re;
      if (rhs.type == CMPLX) a.data[2 * i + 1] = rhs.complexValue.im;
    } else {
      a.data[i] = re;
    }
    MarkPixelsChanged(image);
    return;
  }
  if (index.size() != 4) ScriptExecutionError("An image takes two or four index values");
  int left, top, right, bottom;
  if (colonForm) {
    left = ScriptIndex(index[0]);
    right = ScriptIndex(index[1]);
    top = ScriptIndex(index[2]);
    bottom = ScriptIndex(index[3]);
  } else {
    top = ScriptIndex(index[0]);
    left = ScriptIndex(index[1]);
    bottom = ScriptIndex(index[2]);
    right = ScriptIndex(index[3]);
  }
  if (right == left) ++right;
  if (bottom == top) ++bottom;
  const bool inside = left >= 0 && top >= 0 && right <= a.width && bottom <= a.height && left < right && top < bottom;
  if (rhs.IsNumber() || rhs.type == CMPLX) {
    if (!inside) ScriptExecutionError(rhs.type == CMPLX ? "Outside picture bounds" : "Outside Image bounds");
    const Cmplx w = rhs.type == CMPLX ? rhs.complexValue : Cmplx{rhs.GetNumber(), 0.0f};
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        const long i = long(y) * a.width + x;
        if (a.isComplex) {
          a.data[2 * i] = w.re;
          a.data[2 * i + 1] = w.im;
        } else {
          a.data[i] = w.re;
        }
      }
    }
    MarkPixelsChanged(image);
    if (ScriptImageIsShown(image)) {
      image->Update(true);
      image->update();
    }
    return;
  }
  if (rhs.IsImageKind() && rhs.Image() && (rhs.type == IMAGE || var->type == COMPLEXIMAGE)) {
    const TArray& s = *rhs.Image()->GetArray();
    MarkPixelsChanged(image);
    image->mContrast = 1.0f;
    image->mBrightness = 0.5f;
    image->mLimitsFixed = false;
    if (!inside) ScriptExecutionError("Outside Image bounds");
    if (s.width != right - left || s.height != bottom - top)
      ScriptExecutionError("Image sub-expressions are of different sizes");
    if (s.isComplex != a.isComplex) ScriptExecutionError("Images are of different types");
    const int floats = a.isComplex ? 2 : 1;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        for (int k = 0; k < floats; ++k)
          a.data[(long(y) * a.width + x) * floats + k] = s.data[(long(y - top) * s.width + (x - left)) * floats + k];
    if (ScriptImageIsShown(image)) {
      image->Update(true);
      image->update();
    }
  } else if (rhs.type == COMPLEXIMAGE && rhs.Image() && var->type == IMAGE) {
    ScriptExecutionError("Images are of different types");
  }
}

// vol[...] = value for a 3-D image: one voxel (x, y, z) or a box (with
// commas y0, x0, z0, y1, x1, z1; with ":" x0 : x1, y0 : y1, z0 : z1).
void AssignVolumeElements(TVariable* var, const TIndexValues& index, bool colonForm, TVariable& rhs) {
  TImage3D* volume = var->Image3D();
  if (!volume || !volume->array) ImageDoesNotExist(var->name, true);
  TArray3D& a = *volume->array;
  const int floats = a.isComplex ? 2 : 1;
  if (index.size() == 3) {
    if (!rhs.IsNumber() && rhs.type != CMPLX) return;
    const int x = ScriptIndex(index[0]), y = ScriptIndex(index[1]), z = ScriptIndex(index[2]);
    if (x < 0 || y < 0 || z < 0 || x >= a.nx || y >= a.ny || z >= a.nz) {
      if (gScript->warnOutsideBounds) ScriptExecutionError("Outside Volume bounds");
      return;
    }
    const long i = (long(z) * a.ny + y) * a.nx + x;
    const Cmplx w = rhs.type == CMPLX ? rhs.complexValue : Cmplx{rhs.GetNumber(), 0.0f};
    a.data[i * floats] = w.re;
    if (a.isComplex && rhs.type == CMPLX) a.data[i * floats + 1] = w.im;
    volume->ResetData();
    return;
  }
  if (index.size() != 6) ScriptExecutionError("A volume takes three or six index values");
  int x0, x1, y0, y1, z0, z1;
  if (colonForm) {
    x0 = ScriptIndex(index[0]);
    x1 = ScriptIndex(index[1]);
    y0 = ScriptIndex(index[2]);
    y1 = ScriptIndex(index[3]);
    z0 = ScriptIndex(index[4]);
    z1 = ScriptIndex(index[5]);
  } else {
    y0 = ScriptIndex(index[0]);
    x0 = ScriptIndex(index[1]);
    z0 = ScriptIndex(index[2]);
    y1 = ScriptIndex(index[3]);
    x1 = ScriptIndex(index[4]);
    z1 = ScriptIndex(index[5]);
  }
  if (x1 == x0) ++x1;
  if (y1 == y0) ++y1;
  if (z1 == z0) ++z1;
  const bool inside = x0 >= 0 && y0 >= 0 && z0 >= 0 && x1 <= a.nx && y1 <= a.ny && z1 <= a.nz && x0 < x1 && y0 < y1 && z0 < z1;
  if (!inside) {
    if (gScript->warnOutsideBounds) ScriptExecutionError("Outside Volume bounds");
    return;
  }
  if (rhs.IsNumber() || rhs.type == CMPLX) {
    const Cmplx w = rhs.type == CMPLX ? rhs.complexValue : Cmplx{rhs.GetNumber(), 0.0f};
    for (int z = z0; z < z1; ++z)
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          const long i = ((long(z) * a.ny + y) * a.nx + x) * floats;
          a.data[i] = w.re;
          if (a.isComplex) a.data[i + 1] = w.im;
        }
  } else if (rhs.IsImage3DKind() && rhs.Image3D() && rhs.Image3D()->array &&
             (rhs.type == IMAGE3D || var->type == COMPLEXIMAGE3D)) {
    const TArray3D& b = *rhs.Image3D()->array;
    if (b.nx != x1 - x0 || b.ny != y1 - y0 || b.nz != z1 - z0)
      ScriptExecutionError("Image sub-expressions are of different sizes");
    if (bool(b.isComplex) != bool(a.isComplex)) {
      char message[256];
      std::snprintf(message, sizeof message, "Images are of different types: Left side = %s; Right side = %s",
                    a.isComplex ? "Complex" : "Real", b.isComplex ? "Complex" : "Real");
      ScriptExecutionError(message);
    }
    for (int z = z0; z < z1; ++z)
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
          for (int k = 0; k < floats; ++k)
            a.data[((long(z) * a.ny + y) * a.nx + x) * floats + k] =
                b.data[((long(z - z0) * b.ny + (y - y0)) * b.nx + (x - x0)) * floats + k];
  } else {
    return;
  }
  volume->ResetData();
}

// A local value for a window's data, named like the tag; the window keeps
// its data (the value only borrows it).
TVariable* WindowTagVariable(const char* tag, TImage* image) {
  int kind = IMAGE;
  void* object = image;
  if (image->GetType() == FourCharCode("stkI") && image->mImageStack) {
    kind = IMAGESTACK;
    object = image->mImageStack;
  } else if (image->GetType() == FourCharCode("sect") && image->mImage3D) {
    kind = IMAGE3D;
    object = image->mImage3D;
  }
  auto* v = new TVariable(tag, tokens(kind));
  v->DeAllocate();
  v->type = kind;
  v->object = object;
  v->borrowed = 1;
  v->undeclared = 0;
  return v;
}

}  // namespace scriptAssignmentLevel

using namespace scriptAssignmentLevel;

TImage* ScriptFindWindowImage(const char* tag) {
  const auto& hooks = GetScriptWindowHooks();
  return hooks.findImageWithWindowTag ? hooks.findImageWithWindowTag(tag) : nullptr;
}

TVariable* ScriptWindowTagVariable(const char* tag, TImage* image) { return WindowTagVariable(tag, image); }

void eval_exp0(TVariable& result) {
  TScriptDepthGuard guard;
  if (EvaluateCompiledExpression(result)) return;
  TScriptState& s = *gScript;
  const TScriptToken& nameToken = CurrentToken();
  if (nameToken.type != TK_IDENTIFIER) {
    eval_exp1(result);
    return;
  }
  const size_t nameIndex = s.current;
  TVariable* var = find_var_symbol(nameToken.symbol, nameToken.text.c_str());
  if (!var) {
    const TScriptToken& after = PeekToken();
    if (TImage* image = ScriptFindWindowImage(nameToken.text.c_str())) {
      var = WindowTagVariable(nameToken.text.c_str(), image);
      s.gScriptVariableIsComplex = image->IsComplex();
      local_push(var);
      if (after.type == TK_DELIMITER && after.op == '[') s.freshWindowTag = var;
    } else if (IsImageTagName(nameToken.text.c_str(), nullptr) && after.type == TK_DELIMITER && after.op == '=') {
      var = new TVariable(nameToken.text.c_str(), IMAGE);
      var->undeclared = 1;
      local_push(var);
    } else {
      eval_exp1(result);
      return;
    }
  }
  get_token();
  int op = CurrentOperator();
  if ((var->type == INT || var->type == NUMBER) && op == '=') s.gScriptVariable = var;
  TVariable* target = var;
  // An element target is looked up again after the right-hand side, which
  // may have replaced or freed the array.
  TScriptArray* elementArray = nullptr;
  long elementIndex = -1;
  auto currentTarget = [&]() -> TVariable* {
    if (!elementArray) return var;
    if (var->type != SCRIPTARRAY || var->Array() != elementArray || elementIndex >= elementArray->count ||
        !elementArray->elements[elementIndex])
      ScriptExecutionError("Invalid entry into the Array");
    return elementArray->elements[elementIndex];
  };
  if (op == '[') {
    if (var->type == SCRIPTARRAY && var->Array()) {
      TScriptArray* array = var->Array();
      long index = 0;
      TVariable* element = IndexedArrayElement(array, index);
      get_token();
      op = CurrentOperator();
      target = element;
      elementArray = array;
      elementIndex = index;
    } else if (var->IsImageKind()) {
      TIndexValues index;
      bool colonForm = false;
      ReadIndices(index, colonForm);
      get_token();
      if (CurrentOperator() != '=') {
        Rewind(nameIndex, result);
        return;
      }
      s.freshWindowTag = nullptr;
      get_token();
      TVariable rhs;
      eval_exp0(rhs);
      AssignImageElements(var, index, colonForm, rhs);
      result.DeAllocate();
      return;
    } else if (var->IsImage3DKind() || var->type == IMAGESTACK) {
      TIndexValues index;
      bool colonForm = false;
      ReadIndices(index, colonForm);
      get_token();
      if (CurrentOperator() != '=') {
        Rewind(nameIndex, result);
        return;
      }
      if (var->type == IMAGESTACK) ScriptExecutionError("Cannot assign a sub-volume of an imagestack");
      s.freshWindowTag = nullptr;
      get_token();
      TVariable rhs;
      eval_exp0(rhs);
      AssignVolumeElements(var, index, colonForm, rhs);
      result.DeAllocate();
      return;
    } else {
      Rewind(nameIndex, result);
      return;
    }
  }
  switch (op) {
    case '=':
      SetImplicitGlobals(target);
      if (target->type == NUMBER || target->type == INT) {
        // A number assigned a plain numeric expression: no copies to make.
        get_token();
        if (EvaluateCompiledExpression(result)) {
          target = currentTarget();
          *target = result;
          result.type = UNTYPED;
          result.undeclared = 1;
          ret_value.DeAllocate();
          return;
        }
        eval_exp0(result);
        target = currentTarget();
        *target = result;
        s.gScriptVariable = target;
        result.DeAllocate();
        ret_value.DeAllocate();
        return;
      }
      get_token();
      eval_exp0(result);
      target = currentTarget();
      // The result is discarded next: an image it owns moves.
      if (!MoveComputedImage(target, result)) *target = result;
      s.gScriptVariable = target;
      result.DeAllocate();
      ret_value.DeAllocate();
      return;
    case OP_TAKE: {
      SetImplicitGlobals(target);
      get_token();
      eval_exp0(result);
      target = currentTarget();
      const int kind = target->type;
      const bool imageKind = kind == IMAGE || kind == COMPLEXIMAGE || kind == IMAGE3D || kind == COMPLEXIMAGE3D || kind == IMAGESTACK;
      if (!imageKind) {
        char message[256];
        std::snprintf(message, sizeof message, "%s is not an image variable", target->name);
        ScriptExecutionError(message);
      }
      const int from = result.type;
      if (!(from == IMAGE || from == COMPLEXIMAGE || from == IMAGE3D || from == COMPLEXIMAGE3D || from == IMAGESTACK))
        ScriptExecutionError("The function return value is not an image");
      target->DeAllocate();
      target->type = from;
      target->object = result.object;
      target->borrowed = result.borrowed;
      result.object = nullptr;
      result.DeAllocate();
      ret_value.DeAllocate();
      return;
    }
    case OP_ADD_ASSIGN:
    case OP_SUB_ASSIGN:
    case OP_MUL_ASSIGN:
    case OP_DIV_ASSIGN: {
      get_token();
      eval_exp0(result);
      target = currentTarget();
      if (op == OP_ADD_ASSIGN) *target += result;
      else if (op == OP_SUB_ASSIGN) *target -= result;
      else if (op == OP_MUL_ASSIGN) *target *= result;
      else *target /= result;
      if (target->IsImageKind() && target->Image() && ScriptImageIsShown(target->Image())) {
        target->Image()->Update(true);
        target->Image()->update();
      }
      result.DeAllocate();
      return;
    }
    case OP_INCREMENT:
    case OP_DECREMENT: {
      get_token();
      // The value before the change is the value of x++.
      result.DeAllocate();
      if (target->IsNumber()) {
        result.type = NUMBER;
        result.numberValue = target->GetNumber();
      }
      TVariable one;
      one.type = NUMBER;
      one.numberValue = 1.0f;
      if (op == OP_INCREMENT) *target += one;
      else *target -= one;
      if (target->IsImageKind() && target->Image() && ScriptImageIsShown(target->Image())) {
        target->Image()->Update(true);
        target->Image()->update();
      }
      return;
    }
    default:
      Rewind(nameIndex, result);
      return;
  }
}
