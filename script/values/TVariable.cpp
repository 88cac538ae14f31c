#include "script/values/TVariable.h"
#include "script/values/ValueCopies.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/drawing/TString.h"
#include "core/files/TFile.h"
#include "image/ImageOwner.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "core/numeric/EncodeNumber.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "core/linalg/Matrix.h"
#include "script/values/ScriptRefinements.h"
#include "script/values/TScriptMicroscope.h"

namespace scriptValueHelpers {

void SetArgName(char* name) { std::memcpy(name, "arg", 4); }

Vector* CopyVector(const Vector* source) { return source ? new Vector(*source) : nullptr; }

Matrix* CopyMatrix(const Matrix* source) { return source ? new Matrix(*source) : nullptr; }

bool VolumeIsShown(const TImage3D* volume) {
  return volume && volume->currentImage && ScriptImageIsShown(reinterpret_cast<const TImage*>(volume->currentImage));
}

bool StackIsShown(const TImageStack* stack) {
  if (!stack) return false;
  if (stack->mWindow) return true;
  return stack->mCurrentImage && ScriptImageIsShown(stack->mCurrentImage);
}

}  // namespace scriptValueHelpers

using namespace scriptValueHelpers;

bool ScriptImageIsShown(const TImage* image) { return image && image->GetWindow() != nullptr; }

bool IsImageTagName(const char* name, int* number) {
  if (!name || (name[0] != 'a' && name[0] != 'A')) return false;
  int n = 0;
  for (const char* p = name + 1; *p; ++p) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    if (n < 100000) n = n * 10 + (*p - '0');
  }
  if (number) *number = n;
  return true;
}

void FormatRangeValue(char* buffer, size_t size, float x) {
  if (std::isnan(x)) std::snprintf(buffer, size, "nan");
  else if (std::isfinite(x) && std::fabs(x) < 1.0e15f && x == std::trunc(x))
    std::snprintf(buffer, size, "%.0f", double(x));

  else std::snprintf(buffer, size, "%g", double(x));
}

int CheckedScriptInt(float x, const char* what, ScriptRounding rounding) {
  // 2^31 is a float; every float below it in magnitude truncates into an
  // int, and rounding keeps the largest such float (2^31 - 128) in range.
  const bool finite = std::isfinite(x);
  if (!finite || !(x >= -2147483648.0f && x < 2147483648.0f)) {
    char value[64];
    FormatRangeValue(value, sizeof value, x);
    char message[320];
    const char* format = finite ? "%.200s: %s lies outside the int range" : "%.200s: %s is not a finite number";
    std::snprintf(message, sizeof message, format, what ? what : "", value);
    ScriptExecutionError(message);
  }
  return rounding == ScriptRounding::Truncate ? int(x) : int(std::round(x));
}

void EncodeNumber(char* buffer, float re, float im) {
  char first[256];
  char second[256];
  EncodeNumber(first, re);
  EncodeNumber(second, im);
  std::snprintf(buffer, 256, "%.120s, %.120s", first, second);
}

// ---- TScriptArray ----

TScriptArray::TScriptArray(int n, int kind, const char* arrayName, TVariable* arrayOwner)
    : count(n < 0 ? 0 : n), elementType(kind), owner(arrayOwner), isComplex(kind == CMPLX) {
  elements = new TVariable*[size_t(count) + 1]();
  for (int i = 0; i < count; ++i) elements[i] = new TVariable(arrayName ? arrayName : "arg", tokens(kind));
}

TScriptArray::TScriptArray(const TScriptArray* source)
    : count(source->count), elementType(source->elementType), isComplex(source->elementType == CMPLX) {
  elements = new TVariable*[size_t(count) + 1]();
  for (int i = 0; i < count; ++i) {
    elements[i] = new TVariable(tokens(elementType));
    TVariable* from = source->elements[i];
    if (!from) continue;
    if (isComplex) {
      elements[i]->complexValue = from->complexValue;
    } else if (from->IsNumber()) {
      elements[i]->SetNumber(from->GetNumber());
    } else {
      *elements[i] = *from;
    }
  }
}

TScriptArray::~TScriptArray() {
  for (int i = 0; i < count; ++i) delete elements[i];
  delete[] elements;
}

// ---- construction and release ----

TVariable::TVariable() { SetArgName(name); }

TVariable::TVariable(tokens kind) : type(kind) {
  SetArgName(name);
  createEmptyObject();
}

TVariable::TVariable(const char* text, tokens kind) : type(kind), undeclared(0) {
  SetName(text);
  createEmptyObject();
}

TVariable::TVariable(TVariable* source) {
  SetArgName(name);
  if (!source) return;
  type = source->type;
  intValue = source->intValue;
  numberValue = source->numberValue;
  complexValue = source->complexValue;
  switch (type) {
    case STRING:
      object = new TString(source->String());
      break;
    case IMAGE:
      if (source->Image()) object = new TImage(source->Image(), nullptr);
      break;
    case COMPLEXIMAGE:
      if (source->Image()) {
        auto* copy = new TImage(source->Image(), nullptr);
        if (!copy->IsComplex()) copy->ConvertingToComplex();
        object = copy;
      }
      break;
    case IMAGE3D:
    case COMPLEXIMAGE3D:
      if (source->Image3D()) object = new TImage3D(*source->Image3D());
      break;
    case VECTOR:
    case COMPLEXVECTOR:
      object = CopyVector(source->GetVector());
      break;
    case MATRIX:
    case COMPLEXMATRIX:
      object = CopyMatrix(source->GetMatrix());
      break;
    case SCRIPTFILE:
      object = new TFile(source->File() ? source->File()->Path() : QString());
      break;
    case MICROSCOPE:
      if (source->Microscope()) object = new TScriptMicroscope(source->Microscope());
      break;
    // By-value parameters get copies of arrays and stacks too.
    case SCRIPTARRAY:
      if (source->Array()) object = new TScriptArray(source->Array());
      break;
    case IMAGESTACK:
      if (source->Stack()) object = new TImageStack(source->Stack(), static_cast<const Volume*>(nullptr));
      break;
    default:
      break;
  }
}

TVariable::~TVariable() {
  if (object && !borrowed) releaseObject(false);
  // The target of the assignment going on must not outlive its value.
  if (gScript && gScript->gScriptVariable == this) gScript->gScriptVariable = nullptr;
}

void TVariable::SetName(const char* text) {
  if (!text) text = "";
  int i = 0;
  for (; i < 64 && text[i]; ++i) name[i] = char(std::tolower(static_cast<unsigned char>(text[i])));
  name[i] = 0;
}

void TVariable::createEmptyObject() {
  switch (type) {
    case STRING:
      object = new TString();
      break;
    case VECTOR:
    case COMPLEXVECTOR: {
      auto* v = new Vector(0, false);
      v->complex = type == COMPLEXVECTOR;
      object = v;
      break;
    }
    case MATRIX:
    case COMPLEXMATRIX: {
      auto* m = new Matrix(0, 0, RowMajor, false);
      m->complex = type == COMPLEXMATRIX;
      object = m;
      break;
    }
    case IMAGESTACK:
      object = new TImageStack();
      break;
    case SCRIPTFILE:
      object = new TFile();
      break;
    case MICROSCOPE:
      object = new TScriptMicroscope();
      break;
    case STRUCTUREREFINEMENT:
      if (ScriptRefinementsInstalled()) object = GetScriptRefinementHooks().make();
      break;
    default:
      break;
  }
}

void TVariable::releaseObject(bool forDeAllocate) {
  void* held = object;
  // The pointer goes first: deleting an image tells the interpreter, which
  // clears every value that still points to it.
  object = nullptr;
  switch (type) {
    case STRING:
      delete static_cast<TString*>(held);
      break;
    case IMAGE:
    case COMPLEXIMAGE: {
      auto* image = static_cast<TImage*>(held);
      if (ScriptImageIsShown(image)) break;
      if (forDeAllocate && image->mImageStack) {
        // A stack that another value owns (its stack value) stays with it.
        TImageStack* stack = image->mImageStack;
        if (!StackIsShown(stack) && !OwnedByAValue(stack)) delete stack;
        break;
      }
      if (forDeAllocate && image->mImage3D) {
        TImage3D* volume = image->mImage3D;
        if (!VolumeIsShown(volume) && volume->holders == 0 && !OwnedByAValue(volume)) delete volume;
        break;
      }
      // An image of a stack or a volume belongs to it.
      if (image->mImageStack || image->mImage3D) break;
      delete image;
      break;
    }
    case IMAGE3D:
    case COMPLEXIMAGE3D: {
      // The volume stays while its window shows it, a running search holds
      // it or another value owns it.
      auto* volume = static_cast<TImage3D*>(held);
      if (!VolumeIsShown(volume) && volume->holders == 0 && !OwnedByAValue(volume)) delete volume;
      break;
    }
    case VECTOR:
    case COMPLEXVECTOR:
      delete static_cast<Vector*>(held);
      break;
    case MATRIX:
    case COMPLEXMATRIX:
      delete static_cast<Matrix*>(held);
      break;
    case SCRIPTFILE:
      delete static_cast<TFile*>(held);
      break;
    case MICROSCOPE:
      delete static_cast<TScriptMicroscope*>(held);
      break;
    case SCRIPTARRAY:
      // DeAllocate frees arrays too: nothing else would.
      delete static_cast<TScriptArray*>(held);
      break;
    case STRUCTUREREFINEMENT:
      // The holder goes; a run or a window that holds the refinement keeps it.
      if (GetScriptRefinementHooks().release) GetScriptRefinementHooks().release(held);
      break;
    case IMAGESTACK: {
      // The stack stays while a window shows it or another value owns it.
      auto* stack = static_cast<TImageStack*>(held);
      if (!StackIsShown(stack) && !OwnedByAValue(stack)) delete stack;
      break;
    }
    default:
      break;
  }
}

void TVariable::DeAllocate() {
  if (object) {
    if (borrowed) object = nullptr;
    else releaseObject(true);
  }
  type = UNTYPED;
  undeclared = 1;
}

// ---- setters ----

void TVariable::SetNumber(float x) {
  if (type == INT) {
    intValue = ScriptTruncate(x);
    return;
  }
  if (type != NUMBER) {
    DeAllocate();
    type = NUMBER;
  }
  numberValue = x;
}

void TVariable::SetInt(int32_t value) {
  if (type != INT) {
    DeAllocate();
    type = INT;
  }
  intValue = value;
}

void TVariable::SetComplex(Cmplx value) {
  if (type != CMPLX) {
    DeAllocate();
    type = CMPLX;
  }
  complexValue = value;
}

void TVariable::SetString(const char* text) {
  DeAllocate();
  borrowed = 0;
  type = STRING;
  object = new TString(text);
}

void TVariable::SetString(const TString* source) {
  DeAllocate();
  borrowed = 0;
  type = STRING;
  object = new TString(source);
}

void TVariable::SetImage(TImage* image) {
  DeAllocate();
  borrowed = 0;
  type = IMAGE;
  if (image) object = new TImage(image, nullptr);
}

void TVariable::SetImage3D(TImage3D* volume) {
  DeAllocate();
  borrowed = 0;
  type = IMAGE3D;
  if (volume) object = new TImage3D(*volume);
}

void TVariable::SetImageStack(TImageStack* stack) {
  DeAllocate();
  borrowed = 0;
  type = IMAGESTACK;
  if (stack) object = new TImageStack(stack, static_cast<const Volume*>(nullptr));
}

void TVariable::SetVector(Vector* vector) {
  DeAllocate();
  borrowed = 0;
  type = VECTOR;
  object = CopyVector(vector);
}

void TVariable::SetMatrix(Matrix* matrix) {
  DeAllocate();
  borrowed = 0;
  type = MATRIX;
  object = CopyMatrix(matrix);
}

// ---- getters ----

float TVariable::GetNumber() const {
  if (type == NUMBER) return numberValue;
  if (type == INT) return float(intValue);
  char message[1024];
  if (type == STRING) {
    char line[256];
    currentLineString(line);
    const char* text = GetText();
    std::snprintf(message, sizeof message, "Line %d: '%s'\nExpected a Number. Encountered the string: '%s'",
                  currentLine(), line, text ? text : "");
  } else {
    std::snprintf(message, sizeof message, "Variable '%s' is expected to be of type NUMBER", name);
  }
  ThrowScriptMessage(message);
}

Cmplx TVariable::GetComplex() const {
  if (type != CMPLX) ThrowScriptMessage("Variable is not a complex number");
  return complexValue;
}

const char* TVariable::GetText() const {
  if (type != STRING || !object) return nullptr;
  return String()->Text();
}

// ---- in place ----

void TVariable::MakeOwnCopy() {
  if (!borrowed || !object) return;
  void* copy = nullptr;
  switch (type) {
    case STRING:
      copy = new TString(String());
      break;
    case IMAGE:
    case COMPLEXIMAGE:
      copy = new TImage(Image(), nullptr);
      break;
    case IMAGE3D:
    case COMPLEXIMAGE3D:
      copy = new TImage3D(*Image3D());
      break;
    case VECTOR:
    case COMPLEXVECTOR:
      copy = CopyVector(GetVector());
      break;
    case MATRIX:
    case COMPLEXMATRIX:
      copy = CopyMatrix(GetMatrix());
      break;
    case IMAGESTACK:
      copy = new TImageStack(Stack(), static_cast<const Volume*>(nullptr));
      break;
    default:
      return;
  }
  object = copy;
  borrowed = 0;
}

void TVariable::LeaveToWindow() { object = nullptr; }

void TVariable::Negate() {
  switch (type) {
    case INT:
      intValue = WrappedNegate(intValue);
      break;
    case NUMBER:
      numberValue = -numberValue;
      break;
    case CMPLX:
      complexValue.re = -complexValue.re;
      complexValue.im = -complexValue.im;
      break;
    case IMAGE:
    case COMPLEXIMAGE:
      if (Image()) {
        Image()->Negate();
      }
      break;
    case IMAGE3D:
    case COMPLEXIMAGE3D:
      if (Image3D()) Image3D()->Negate();
      break;
    case VECTOR:
    case COMPLEXVECTOR:
      if (GetVector() && GetVector()->data) {
        const long n = long(GetVector()->count) * (GetVector()->complex ? 2 : 1);
        for (long i = 0; i < n; ++i) GetVector()->data[i] = -GetVector()->data[i];
      }
      break;
    case MATRIX:
    case COMPLEXMATRIX:
      if (GetMatrix() && GetMatrix()->data) {
        const long n = long(GetMatrix()->rows) * GetMatrix()->cols * (GetMatrix()->complex ? 2 : 1);
        for (long i = 0; i < n; ++i) GetMatrix()->data[i] = -GetMatrix()->data[i];
      }
      break;
    default:
      break;
  }
}

TVariable& TVariable::operator++() {
  if (type == INT) intValue = WrappedAdd(intValue, 1);
  else if (type == NUMBER) numberValue += 1.0f;
  return *this;
}

TVariable& TVariable::operator--() {
  if (type == INT) intValue = WrappedAdd(intValue, -1);
  else if (type == NUMBER) numberValue -= 1.0f;
  return *this;
}
