#pragma once
// The one value type of the script language: a tagged union of a kind code
// (tokens), three scalar slots and a pointer to the object of an
// object-valued kind. Every script variable, every intermediate value of the
// evaluator and the result slot of calls is a TVariable.
//
// Ownership: a value owns its object unless `borrowed` is set. An image
// shown in a window belongs to the window and is never freed through a
// value; closing the window empties the values that point at it. A 3-D
// image or an image stack is shared by its window and the value that owns
// it and goes with the last of them: the window asks the run's values when
// it closes (OwnedByAValue, image/ImageOwner.h), so a value keeps its data
// whatever road gave it the object. A
// structure refinement is held through a holder that shares it with its run
// and progress window (ScriptRefinements.h): releasing the value drops only
// the value's share. Scalars are single precision: an INT taken as
// a number becomes a float, a number stored into an INT is truncated toward
// zero.
//
// Errors: the accessors throw their message as a ScriptThrownMessage (a
// script try catches it; otherwise the run shows it and ends normally);
// the operators that end the run call ScriptExecutionError.

#include <cstddef>
#include <cstdint>

#include "core/numeric/Vectors.h"
#include "script/values/Tokens.h"

class TImage;
class TImage3D;
class TImageStack;
class TString;
class TFile;
class TScriptMicroscope;
class Vector;
class Matrix;
class TVariable;

// The object of a SCRIPTARRAY value: count element values of one kind.
class TScriptArray {
public:
  // count elements named after the array, each of the kind (count >= 0).
  TScriptArray(int count, int elementType, const char* name, TVariable* owner);
  // A copy: same count and kind, elements named "arg" holding the source's
  // numbers (truncated for INT) or complex values.
  explicit TScriptArray(const TScriptArray* source);
  ~TScriptArray();
  TScriptArray(const TScriptArray&) = delete;
  TScriptArray& operator=(const TScriptArray&) = delete;

  TVariable** elements = nullptr;
  int32_t count = 0;
  int32_t elementType = UNTYPED;
  TVariable* owner = nullptr;
  bool isComplex = false;
};

class TVariable {
public:
  TVariable();
  explicit TVariable(tokens kind);
  TVariable(const char* name, tokens kind);
  // A deep copy of the source, named "arg".
  explicit TVariable(TVariable* source);
  ~TVariable();
  TVariable(const TVariable&) = delete;

  // Frees the owned object (see the release rules), then leaves the value
  // UNTYPED without object; `borrowed` stays as it was.
  void DeAllocate();
  // The name: at most 64 characters, lower-cased.
  void SetName(const char* text);

  // ---- typed setters (each empties the value first) ----
  void SetNumber(float x);
  void SetString(const char* text);
  void SetString(const TString* source);
  void SetImage(TImage* image);
  void SetImage3D(TImage3D* volume);
  void SetImageStack(TImageStack* stack);
  void SetVector(Vector* vector);
  void SetMatrix(Matrix* matrix);
  void SetInt(int32_t value);
  void SetComplex(Cmplx value);

  // ---- getters ----
  // INT or NUMBER as a float; throws for any other kind.
  float GetNumber() const;
  // The value of a CMPLX; throws for any other kind.
  Cmplx GetComplex() const;
  // The text of a STRING (null without one).
  const char* GetText() const;

  TImage* Image() const { return static_cast<TImage*>(object); }
  TImage3D* Image3D() const { return static_cast<TImage3D*>(object); }
  TImageStack* Stack() const { return static_cast<TImageStack*>(object); }
  TString* String() const { return static_cast<TString*>(object); }
  TScriptArray* Array() const { return static_cast<TScriptArray*>(object); }
  Vector* GetVector() const { return static_cast<Vector*>(object); }
  Matrix* GetMatrix() const { return static_cast<Matrix*>(object); }
  TFile* File() const { return static_cast<TFile*>(object); }
  TScriptMicroscope* Microscope() const { return static_cast<TScriptMicroscope*>(object); }
  bool IsNumber() const { return type == INT || type == NUMBER; }
  bool IsImageKind() const { return type == IMAGE || type == COMPLEXIMAGE; }
  bool IsImage3DKind() const { return type == IMAGE3D || type == COMPLEXIMAGE3D; }

  // Replaces a borrowed object by a private copy (for the kinds that can be
  // copied) and clears `borrowed`.
  void MakeOwnCopy();
  // Gives the object up to the window that shows it: the pointer goes; the
  // object is not freed.
  void LeaveToWindow();
  // Unary minus, in place.
  void Negate();
  TVariable& operator++();
  TVariable& operator--();

  // ---- assignment (TVariableAssignment.cpp) ----
  // The copying assignment: the source keeps its object.
  TVariable& operator=(TVariable& source);

  // ---- arithmetic (TVariableArithmetic.cpp) ----
  TVariable& operator+=(TVariable& right);
  TVariable& operator-=(TVariable& right);
  TVariable& operator*=(TVariable& right);
  TVariable& operator/=(TVariable& right);
  TVariable& operator%=(TVariable& right);

  char name[65];
  int32_t type = UNTYPED;
  uint8_t undeclared = 1;
  uint8_t borrowed = 0;
  TVariable* next = nullptr;
  int32_t intValue = 0;
  float numberValue = 0.0f;
  Cmplx complexValue;
  void* object = nullptr;

private:
  void createEmptyObject();
  // Frees the object as the destructor does; `forDeAllocate` applies the
  // differences of DeAllocate.
  void releaseObject(bool forDeAllocate);
};

// INT arithmetic wraps around at the ends of the int range.
inline int32_t WrappedAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t WrappedNegate(int32_t a) { return int32_t(0u - uint32_t(a)); }

// A number stored into an INT: truncated toward zero; NaN gives 0 and
// values beyond the int range the nearest int.
inline int32_t ScriptTruncate(float x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0f) return 2147483647;
  if (x <= -2147483648.0f) return -2147483647 - 1;
  return int32_t(x);
}
// A pixel or voxel coordinate: the nearest integer, halves away from zero;
// values far outside any image stay far outside.
inline int ScriptIndex(float x) {
  if (!(x == x)) return -1;
  if (x > 1.0e9f) return 1000000000;
  if (x < -1.0e9f) return -1000000000;
  return x >= 0.0f ? int(x + 0.5f) : int(x - 0.5f);
}

// A script number taken as a size, count, length, order, option code or
// other whole-number argument. In the int range it is truncated toward zero
// (or, with nearest, rounded halves away from zero); a number that is not
// finite or lies outside the int range ends the run before any work with
// "<what>: <value> is not a finite number" or "<what>: <value> lies outside
// the int range", naming the value given. what is the builtin, member or
// declaration that takes it.
enum class ScriptRounding { Truncate, Nearest };
int CheckedScriptInt(float x, const char* what, ScriptRounding rounding = ScriptRounding::Truncate);
// The value as the range messages write it: a whole number in full, else
// the shortest form of %g ("inf", "-inf", "nan", "1e+38").
void FormatRangeValue(char* buffer, size_t size, float x);

// The relational and logical operators (TVariableComparison.cpp): each
// returns a new value that the caller owns. Scalars give 0 or 1 (INT or
// NUMBER by the operand kinds); images and 3-D images a real mask of 1.0
// and 0.0 (complex pixels by their real parts; operands of different sizes
// end the run); pairs without a meaning an empty value.
TVariable* operator<(TVariable& a, TVariable& b);
TVariable* operator>(TVariable& a, TVariable& b);
TVariable* operator<=(TVariable& a, TVariable& b);
TVariable* operator>=(TVariable& a, TVariable& b);
TVariable* operator==(TVariable& a, TVariable& b);
TVariable* operator!=(TVariable& a, TVariable& b);
TVariable* operator&&(TVariable& a, TVariable& b);
TVariable* operator||(TVariable& a, TVariable& b);

// The transferring assignment: the target takes the source's object where
// the conversion rules take it, and the source is left without it.
void assign_var(TVariable* target, TVariable& source);
// target = source where source is a value about to be discarded (an
// expression's result): an image it owns moves into the target's image of
// the same size instead of being copied, as the copying assignment would
// (name and kind of the target kept). False, leaving both as they were,
// where the copy is needed: a shown or borrowed target image, a borrowed
// source, another size, a real image into a complex one, other kinds.
bool MoveComputedImage(TVariable* target, TVariable& source);

// The number text of the script language for a complex value: "re, im".
void EncodeNumber(char* buffer, float re, float im);

// A number stored into the INT variable named name: truncated toward zero,
// values beyond the int range the nearest int. An infinite or NaN number
// ends the run: with "Division by zero" when the statement divided a number
// by zero, else with "<name>: <value> is not a finite number".
int32_t IntToStore(float x, const char* name);
// A number divided by zero in the statement running (the arithmetic notes
// it; the interpreter forgets it before each statement).
void NoteZeroDivisor();
void ForgetZeroDivisors();

// Whether an image is shown in a window (and so belongs to it).
bool ScriptImageIsShown(const TImage* image);

// The image-tag rule: true (and the number N) when the name is the letter a
// followed only by digits.
bool IsImageTagName(const char* name, int* number);
