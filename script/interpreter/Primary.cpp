// Primary expressions: literals, declarations met as operands, prefix and
// postfix increments, calls of user functions, reads of variables (lent to
// operands that are only read, copied otherwise), array elements and
// pixels, and the window tags of open windows.

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/drawing/TString.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TArray3D.h"
#include "image/TImageStack.h"
#include "core/numeric/Rectangles.h"

#include <algorithm>
#include "script/builtins/BuiltinTable.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/MemberFunctions.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/values/TScriptMicroscope.h"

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

// An image or volume variable that holds nothing gives no value, except
// before an arithmetic operator: there it is a value of its kind without an
// object, which the operator refuses naming the variable; before brackets
// the run ends with "The Image <name> does not exist" ("Image3D" for volumes).
void EmptyBeforeArithmetic(TVariable* result, const TVariable* v) {
  get_token();
  const int op = CurrentOperator();
  putback();
  // An element of an image that does not exist: the missing image is the
  // cause, as in arithmetic and members, not the brackets after its name.
  if (op == '[') ImageDoesNotExist(v->name, v->type == IMAGE3D || v->type == COMPLEXIMAGE3D);
  const int kind = v->type;
  if (op != '+' && op != '-' && op != '*' && op != '/' && op != '%') return;
  result->DeAllocate();
  result->borrowed = 0;
  result->type = kind;
}

// Lends the variable's object to the result (which must not free it).
void Lend(TVariable* result, TVariable* v) {
  if (result->object) result->DeAllocate();
  result->type = v->type;
  result->object = v->object;
  result->borrowed = 1;
}


// ---- bracket forms of images and 3-D images ----

// Reads one index expression; the separator after it is the current token.
float ReadIndexValue() {
  get_token();
  if (CurrentOperator() == ']' || tok == ENDOFTEXT) sntx_err(2);
  TVariable value;
  eval_exp0(value);
  return value.GetNumber();
}

[[noreturn]] void OutsideBounds(bool volume) {
  ScriptExecutionError(volume ? "Outside Volume bounds" : "Outside Image bounds");
}

[[noreturn]] void NotComplex(const TVariable* v) {
  char message[256];
  std::snprintf(message, sizeof message, "The Image %.200s is not Complex", v->name);
  ScriptExecutionError(message);
}

// An element (pixel or voxel) at index i of data: the token after "]" is
// current. Compound operators change it in place and give no value; the
// window-tag form reads and changes only the real part and takes numbers
// only; a voxel of a shown section takes no compound operators.
void ElementAccess(TVariable* result, TVariable* v, float* data, bool isComplex, long i, bool tagForm,
                   bool readOnly) {
  float* re = isComplex ? data + 2 * i : data + i;
  float* im = isComplex ? re + 1 : nullptr;
  get_token();
  const int op = CurrentOperator();
  if (!readOnly && (op == OP_ADD_ASSIGN || op == OP_SUB_ASSIGN || op == OP_MUL_ASSIGN || op == OP_DIV_ASSIGN)) {
    TVariable value;
    eval_exp(value);
    get_token();
    if (value.IsNumber()) {
      const float x = value.GetNumber();
      const bool realOnly = tagForm || !im;
      switch (op) {
        case OP_ADD_ASSIGN: *re += x; break;
        case OP_SUB_ASSIGN: *re -= x; break;
        case OP_MUL_ASSIGN:
          *re *= x;
          if (!realOnly) *im *= x;
          break;
        default:
          *re /= x;
          if (!realOnly) *im /= x;
          break;
      }
    } else if (value.type == CMPLX && !tagForm) {
      if (!im) NotComplex(v);
      const float a = *re, b = *im, u = value.complexValue.re, w = value.complexValue.im;
      switch (op) {
        case OP_ADD_ASSIGN: *re = a + u; *im = b + w; break;
        case OP_SUB_ASSIGN: *re = a - u; *im = b - w; break;
        case OP_MUL_ASSIGN: *re = a * u - b * w; *im = a * w + b * u; break;
        default: {
          const float d = u * u + w * w;
          *re = (a * u + b * w) / d;
          *im = (b * u - a * w) / d;
          break;
        }
      }
    }
    if (v->IsImageKind() && v->Image()) {
      TImage* image = v->Image();
      image->GetArray()->InvalidateStatistics();
      image->mMean = kStatisticNotComputed;
      image->mStandardDeviation = kStatisticNotComputed;
      image->mModified = true;
    }
    return;
  }
  if (!readOnly && (op == OP_INCREMENT || op == OP_DECREMENT)) {
    *re += op == OP_INCREMENT ? 1.0f : -1.0f;
    if (v->IsImageKind() && v->Image()) v->Image()->GetArray()->InvalidateStatistics();
    get_token();
    return;
  }
  if (result->object) result->DeAllocate();
  if (im && !tagForm) {
    result->type = CMPLX;
    result->complexValue = Cmplx{*re, *im};
  } else {
    SetNumberResult(result, *re);
  }
}

// The bracket forms of a 2-D image, "[" current; on return the token after
// the form is current. tagForm: the first reference of a window tag
// (inclusive bounds, "," only, real parts); arrayElement: an image held in a
// script array (inclusive right and bottom at the last column and row).
void ReadImageBrackets(TVariable* result, TVariable* v, bool tagForm, bool arrayElement) {
  float index[4];
  index[0] = ReadIndexValue();
  const int first = CurrentOperator();
  if (first != ',' && (tagForm || first != ':')) sntx_err(13);
  index[1] = ReadIndexValue();
  int after = CurrentOperator();
  TImage* image = v->Image();
  TArray& a = *image->GetArray();
  if (after == ']') {
    const int x = ScriptIndex(index[0]), y = ScriptIndex(index[1]);
    if (x < 0 || y < 0 || x >= a.width || y >= a.height) OutsideBounds(false);
    ElementAccess(result, v, a.data, a.isComplex, long(y) * a.width + x, tagForm, false);
    return;
  }
  if (after != ',') sntx_err(12);
  index[2] = ReadIndexValue();
  after = CurrentOperator();
  if (tagForm) {
    if (after != ',') sntx_err(13);
  } else if (after == ']') {
    get_token();
    return;
  } else if (after != ',' && after != ':') {
    sntx_err(12);
  }
  index[3] = ReadIndexValue();
  if (CurrentOperator() != ']') sntx_err(12);
  int left, top, right, bottom;
  if (first == ',') {
    top = ScriptIndex(index[0]);
    left = ScriptIndex(index[1]);
    bottom = ScriptIndex(index[2]);
    right = ScriptIndex(index[3]);
  } else {
    left = ScriptIndex(index[0]);
    right = ScriptIndex(index[1]);
    top = ScriptIndex(index[2]);
    bottom = ScriptIndex(index[3]);
  }
  if (tagForm || arrayElement) {
    if (right == a.width - 1) right = a.width;
    if (bottom == a.height - 1) bottom = a.height;
  }
  if (right == left) right = left + 1;
  if (bottom == top) bottom = top + 1;
  if (tagForm) {
    ++right;
    ++bottom;
  }
  // An end before its start, or a rectangle that misses the image, selects
  // nothing.
  if (right < left || bottom < top) OutsideBounds(false);
  TRect rect(std::max(left, 0), std::max(top, 0), std::min(right, a.width), std::min(bottom, a.height));
  if (rect.right <= rect.left || rect.bottom <= rect.top) OutsideBounds(false);
  if (result->object) result->DeAllocate();
  result->borrowed = 0;
  result->type = IMAGE;
  result->object = new TImage(image, &rect);
  if (static_cast<TImage*>(result->object)->IsComplex()) result->type = COMPLEXIMAGE;
  get_token();
}

// A box of a volume or stack: an end equal to its start selects one
// column, row or plane; the box is then clamped to the data. An end before
// its start, or a box that misses the data, ends the run.
void ClampBox(Volume& box, int nx, int ny, int nz) {
  if (box.xEnd == box.xStart) ++box.xEnd;
  if (box.yEnd == box.yStart) ++box.yEnd;
  if (box.zEnd == box.zStart) ++box.zEnd;
  if (box.xEnd < box.xStart || box.yEnd < box.yStart || box.zEnd < box.zStart) OutsideBounds(true);
  box.xStart = std::max(box.xStart, 0);
  box.yStart = std::max(box.yStart, 0);
  box.zStart = std::max(box.zStart, 0);
  box.xEnd = std::min(box.xEnd, nx);
  box.yEnd = std::min(box.yEnd, ny);
  box.zEnd = std::min(box.zEnd, nz);
  if (box.xEnd <= box.xStart || box.yEnd <= box.yStart || box.zEnd <= box.zStart) OutsideBounds(true);
}

// The box six index values give: with "," first y0, x0, z0, y1, x1, z1,
// with ":" first x0 : x1, y0 : y1, z0 : z1; clamped as ClampBox does.
Volume IndexedBox(const float index[6], int first, int nx, int ny, int nz) {
  // The field (xStart, yStart, zStart, xEnd, yEnd, zEnd) of each index.
  static constexpr int kComma[6] = {1, 0, 2, 4, 3, 5};  // y0, x0, z0, y1, x1, z1
  static constexpr int kColon[6] = {0, 3, 1, 4, 2, 5};  // x0, x1, y0, y1, z0, z1
  const int* order = first == ',' ? kComma : kColon;
  int field[6];
  for (int k = 0; k < 6; ++k) field[order[k]] = ScriptIndex(index[k]);
  Volume box;
  box.xStart = field[0];
  box.yStart = field[1];
  box.zStart = field[2];
  box.xEnd = field[3];
  box.yEnd = field[4];
  box.zEnd = field[5];
  ClampBox(box, nx, ny, nz);
  return box;
}

// The bracket forms of a 3-D image, "[" current. tagForm: the shown section
// of a volume (voxels read as real parts, no compound operators).
void ReadVolumeBrackets(TVariable* result, TVariable* v, bool tagForm) {
  float index[6];
  index[0] = ReadIndexValue();
  const int first = CurrentOperator();
  if (first != ',' && first != ':') sntx_err(13);
  index[1] = ReadIndexValue();
  if (CurrentOperator() != ',') sntx_err(13);
  index[2] = ReadIndexValue();
  int after = CurrentOperator();
  TImage3D* volume = v->Image3D();
  TArray3D& a = *volume->array;
  if (after == ']') {
    const int x = ScriptIndex(index[0]), y = ScriptIndex(index[1]), z = ScriptIndex(index[2]);
    if (x < 0 || y < 0 || z < 0 || x >= a.nx || y >= a.ny || z >= a.nz) OutsideBounds(true);
    ElementAccess(result, v, a.data, a.isComplex, (long(z) * a.ny + y) * a.nx + x, tagForm, tagForm);
    return;
  }
  if (after != ':' && after != ',') sntx_err(12);
  index[3] = ReadIndexValue();
  after = CurrentOperator();
  if (after == ']') {
    get_token();
    return;
  }
  if (after != ',') sntx_err(12);
  index[4] = ReadIndexValue();
  after = CurrentOperator();
  if (after == ']') {
    get_token();
    return;
  }
  if (after != ':' && after != ',') sntx_err(12);
  index[5] = ReadIndexValue();
  if (CurrentOperator() != ']') sntx_err(12);
  Volume box = IndexedBox(index, first, a.nx, a.ny, a.nz);
  auto* copy = new TImage3D(volume, &box);
  if (result->object) result->DeAllocate();
  result->borrowed = 0;
  result->type = copy->array->isComplex ? COMPLEXIMAGE3D : IMAGE3D;
  result->object = copy;
  get_token();
}

// The box of an image stack, "[" current: the six-index forms of volumes,
// z counting the images. A box that misses the stack ends the run.
void ReadStackBrackets(TVariable* result, TVariable* v) {
  float index[6];
  int first = 0;
  for (int i = 0; i < 6; ++i) {
    index[i] = ReadIndexValue();
    const int after = CurrentOperator();
    if (i == 0) first = after;
    if (i == 5) {
      if (after != ']') sntx_err(12);
    } else if (i == 4) {
      if (after == ']') {
        get_token();
        return;
      }
      if (after != ',' && after != ':') sntx_err(12);
    } else if (i == 1 || i == 3) {
      if (after != ',') sntx_err(13);
    } else if (after != ',' && after != ':') {
      sntx_err(13);
    }
  }
  TImageStack* stack = v->Stack();
  const Volume box = IndexedBox(index, first, stack->mWidth, stack->mHeight, stack->NumberOfImages());
  auto* copy = new TImageStack(stack, &box);
  if (result->object) result->DeAllocate();
  result->borrowed = 0;
  result->type = IMAGESTACK;
  result->object = copy;
  get_token();
}

// ---- implicit coordinate images and target-size numbers ----

enum ImplicitName { kNotImplicit, kIRow, kICol, kIPlane, kIRadius, kITheta, kIPhi, kIHeight, kIWidth, kIDepth, kIPoints };

ImplicitName ImplicitNameOf(const char* name) {
  char lower[16];
  int i = 0;
  for (; i < 15 && name[i]; ++i) lower[i] = char(std::tolower(static_cast<unsigned char>(name[i])));
  if (name[i]) return kNotImplicit;
  lower[i] = 0;
  static const struct {
    const char* name;
    ImplicitName kind;
  } kNames[] = {{"irow", kIRow},       {"icol", kICol},         {"icolumn", kICol},     {"iplane", kIPlane},
                {"iradius", kIRadius}, {"itheta", kITheta},     {"iphi", kIPhi},        {"iheight", kIHeight},
                {"iwidth", kIWidth},   {"idepth", kIDepth},     {"ipoints", kIPoints},  {"ipixels", kIPoints}};
  for (const auto& n : kNames)
    if (std::strcmp(lower, n.name) == 0) return n.kind;
  return kNotImplicit;
}

bool IsSizeName(ImplicitName k) { return k >= kIHeight; }

[[noreturn]] void UnknownImageDimensions() { ScriptExecutionError("unknown image dimensions"); }

// The target-size number of a size name.
float TargetSizeNumber(ImplicitName k) {
  const TScriptState& s = *gScript;
  switch (k) {
    case kIHeight: return float(s.gScriptImageHeight);
    case kIWidth: return float(s.gScriptImageWidth);
    case kIDepth: return float(s.gScriptImageDepth);
    default:
      return float(double(s.gScriptImageWidth) * double(s.gScriptImageHeight) *
                   double(s.gScriptImageDepth > 0 ? s.gScriptImageDepth : 1));
  }
}

// Fills the real part of every pixel (or voxel) of the coordinate image.
void FillCoordinates(float* data, bool isComplex, long w, long h, long d, ImplicitName k) {
  const float cx = float(w / 2), cy = float(h / 2), cz = float(d / 2);
  const long stride = isComplex ? 2 : 1;
  const bool volume = d > 1;
  const long planes = volume ? d : 1;
  long i = 0;
  for (long z = 0; z < planes; ++z)
    for (long y = 0; y < h; ++y)
      for (long x = 0; x < w; ++x, i += stride) {
        const float fx = float(x) - cx, fy = float(y) - cy, fz = float(z) - cz;
        float value = 0.0f;
        switch (k) {
          case kIRow: value = float(y); break;
          case kICol: value = float(x); break;
          case kIPlane: value = float(z); break;
          case kIRadius:
            value = volume ? std::sqrt(fx * fx + fy * fy + fz * fz) : std::sqrt(fx * fx + fy * fy);
            break;
          case kITheta:
            value = volume ? std::atan2(std::sqrt(fx * fx + fy * fy), fz) : std::atan2(fy, fx);
            break;
          default: value = std::atan2(fy, fx); break;
        }
        data[i] = value;
      }
}

// Makes v hold the coordinate image of the current target size (2-D or
// 3-D as the target is), keeping an existing one of that size and
// dimensionality. False (v untouched) for iphi on a 2-D target.
bool BuildCoordinateImage(TVariable* v, ImplicitName k, bool firstUse) {
  const TScriptState& s = *gScript;
  const long w = s.gScriptImageWidth, h = s.gScriptImageHeight, d = s.gScriptImageDepth;
  if (w <= 0 || h <= 0) UnknownImageDimensions();
  const bool volume = d > 1;
  if (k == kIPlane && !volume) UnknownImageDimensions();
  if (k == kIPhi && !volume) return false;
  if (!volume && v->IsImageKind() && v->Image() && v->Image()->GetArray()->width == w &&
      v->Image()->GetArray()->height == h)
    return true;
  if (volume && v->IsImage3DKind() && v->Image3D() && v->Image3D()->width == w && v->Image3D()->height == h &&
      v->Image3D()->depth == d)
    return true;
  v->DeAllocate();
  v->borrowed = 0;
  if (volume) {
    auto* image = new TImage3D(int(w), int(h), int(d), RealArraySpace, 90.0f);
    FillCoordinates(image->array->data, image->array->isComplex, w, h, d, k);
    image->SetName(QString::fromLatin1(v->name));
    v->type = IMAGE3D;
    v->object = image;
  } else {
    auto* image = new TImage(int(w), int(h), FloatData, nullptr, 90.0f);
    TArray& a = *image->GetArray();
    FillCoordinates(a.data, a.isComplex, w, h, 1, k);
    a.InvalidateStatistics();
    image->SetName(firstUse && k == kITheta ? "theta" : v->name);
    v->type = IMAGE;
    v->object = image;
  }
  return true;
}

// A name that no variable has: the first use of an implicit name, made a
// local of the running function. False when the name is not implicit.
bool FirstImplicitUse(TVariable* result, const TScriptToken& nameToken) {
  const ImplicitName k = ImplicitNameOf(nameToken.text.c_str());
  if (k == kNotImplicit) return false;
  const TScriptState& s = *gScript;
  if (IsSizeName(k)) {
    if (k != kIDepth && (s.gScriptImageWidth == 0 || s.gScriptImageHeight == 0)) UnknownImageDimensions();
    auto* v = new TVariable(nameToken.text.c_str(), NUMBER);
    v->SetNumber(TargetSizeNumber(k));
    v->undeclared = 0;
    local_push(v);
    SetNumberResult(result, v->numberValue);
    std::memcpy(result->name, v->name, sizeof result->name);
    get_token();
    return true;
  }
  // Held here until pushed: building it may end the run.
  auto made = std::make_unique<TVariable>(nameToken.text.c_str(), IMAGE);
  made->undeclared = 0;
  if (!BuildCoordinateImage(made.get(), k, true)) {
    get_token();
    return true;
  }
  TVariable* v = made.release();
  local_push(v);
  if (v->type == IMAGE3D) result->SetImage3D(v->Image3D());
  else result->SetImage(v->Image());
  std::memcpy(result->name, v->name, sizeof result->name);
  get_token();
  return true;
}

// A variable with an implicit name is brought up to the current target
// before it is read (images only when no "[" follows).
void RefreshImplicitVariable(TVariable* v, size_t nameIndex) {
  const ImplicitName k = ImplicitNameOf(v->name);
  if (k == kNotImplicit) return;
  if (IsSizeName(k)) {
    if (v->type == INT || v->type == NUMBER) v->SetNumber(TargetSizeNumber(k));
    return;
  }
  if (!(v->IsImageKind() || v->IsImage3DKind())) return;
  const auto& tokens = gScript->tokens;
  if (nameIndex + 1 < tokens.size() && tokens[nameIndex + 1].type == TK_DELIMITER && tokens[nameIndex + 1].op == '[')
    return;
  if (!BuildCoordinateImage(v, k, false)) {
    v->DeAllocate();
    v->type = IMAGE;
  }
}

// ---- elements of script arrays ----

void ReadVariable(TVariable* result, TVariable* v, bool mayBorrow, bool arrayElement = false);

// The element of a script array, "[" current: a member call on it
// (arr[i].member(...)), or its value. The token after the form is read.
void ReadArrayElement(TVariable* result, TVariable* v) {
  long index = 0;
  TVariable* element = IndexedArrayElement(v->Array(), index);
  get_token();
  const int op = CurrentOperator();
  if (op == OP_ARROW || op == '.') {
    get_token();
    const std::string member = CurrentToken().text;
    get_token();
    if (CurrentOperator() != '(') return;
    putback();
    call_memberfunction(element, member.c_str(), result);
    get_token();
    return;
  }
  putback();
  ReadVariable(result, element, false, true);
}

// A variable's value: lent when mayBorrow, else copied; "[" after it starts
// the bracket forms of its kind. An element of a script array (arrayElement)
// is never lent, an array element gives no value, and an image's four-index
// forms include the last column and row. The token after the operand is
// current on return.
void ReadVariable(TVariable* result, TVariable* v, bool mayBorrow, bool arrayElement) {
  // The variable the assignment level has just made for a window tag is
  // read with the window-tag forms.
  const bool tagForm = !arrayElement && v == gScript->freshWindowTag;
  if (!arrayElement) gScript->freshWindowTag = nullptr;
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
      if (!v->Image()) {
        EmptyBeforeArithmetic(result, v);
        break;
      }
      get_token();
      if (CurrentOperator() == '[') {
        ReadImageBrackets(result, v, tagForm, arrayElement);
        return;
      }
      putback();
      if (mayBorrow) Lend(result, v);
      else result->SetImage(v->Image());
      break;
    case IMAGE3D:
    case COMPLEXIMAGE3D:
      if (!v->Image3D()) {
        EmptyBeforeArithmetic(result, v);
        break;
      }
      get_token();
      if (CurrentOperator() == '[') {
        ReadVolumeBrackets(result, v, tagForm);
        return;
      }
      putback();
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
      if (!v->Array() || arrayElement) break;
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
      // The first reference of a stack's window tag takes no brackets.
      get_token();
      if (CurrentOperator() == '[' && !tagForm) {
        ReadStackBrackets(result, v);
        return;
      }
      putback();
      if (mayBorrow) Lend(result, v);
      else result->SetImageStack(v->Stack());
      break;
    case SIMULATION:
      // Always a reference: the simulation belongs to its document.
      if (v->object) Lend(result, v);
      break;
    case STRUCTUREREFINEMENT:
      // Always a reference to the variable's own refinement.
      if (v->object) {
        result->DeAllocate();
        Lend(result, v);
      }
      break;
    case MICROSCOPE:
      if (!v->Microscope()) break;
      if (mayBorrow) {
        Lend(result, v);
      } else {
        result->DeAllocate();
        result->type = MICROSCOPE;
        result->object = new TScriptMicroscope(v->Microscope());
        result->borrowed = 0;
      }
      break;
    default:
      break;
  }
  get_token();
}

void CallBuiltin(TVariable* result, size_t nameIndex, int row);

void CallFunction(TVariable* result, size_t nameIndex) {
  TScriptState& s = *gScript;
  TScriptToken& nameToken = s.tokens[nameIndex];
  const char* name = nameToken.text.c_str();
  const int builtin = internal_func(name);
  if (builtin >= 0) {
    CallBuiltin(result, nameIndex, builtin);
    return;
  }
  {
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

// A builtin call: the handler reads its argument list from the "(" on.
void CallBuiltin(TVariable* result, size_t nameIndex, int row) {
  ret_value.DeAllocate();
  SetTokenPosition(nameIndex + 1);
  gScript->current = nameIndex;
  const unsigned long long messagesBefore = MessagesPut();
  const bool returned = intern_func[row].handler();
  // The box this builtin gave after a value's window was closed is the
  // last: the rest of the run would give one per builtin and pass.
  if (gScript->valueLostItsWindow && MessagesPut() != messagesBefore) ExitScript();
  if (returned && IsScriptVariable(ret_value.type)) {
    if (result->object && !result->borrowed) result->DeAllocate();
    result->type = UNTYPED;
    result->object = nullptr;
    result->borrowed = 0;
    assign_var(result, ret_value);
  }
  get_token();
}

// name.member(...) or name->member(...), the "." or "->" current. The
// variable (or the image of the window with that tag) takes the call; a
// member name without "(" calls nothing. The token after the call is read.
void MemberCall(TVariable* result, size_t nameIndex) {
  const TScriptToken& nameToken = gScript->tokens[nameIndex];
  const char* name = nameToken.text.c_str();
  TVariable* v = find_var_symbol(nameToken.symbol, name);
  if (!v || v->type == MASK || (v->type == UNTYPED && !v->object)) {
    TImage* image = ScriptFindWindowImage(name);
    if (!image) {
      char message[256];
      std::snprintf(message, sizeof message, " '%.200s' is not defined", name);
      ScriptExecutionError(message);
    }
    v = ScriptWindowTagVariable(name, image);
    local_push(v);
  }
  get_token();
  const std::string member = CurrentToken().text;
  get_token();
  if (CurrentOperator() != '(') return;
  putback();
  call_memberfunction(v, member.c_str(), result);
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
      get_token();
      if (CurrentOperator() == '[') {
        ReadVolumeBrackets(result, local, true);
        return;
      }
      putback();
      result->SetImage3D(local->Image3D());
      break;
    case IMAGESTACK:
      result->SetImageStack(local->Stack());
      break;
    default:
      get_token();
      if (CurrentOperator() == '[') {
        ReadImageBrackets(result, local, true, false);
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

bool IsImplicitScriptName(const char* name) { return ImplicitNameOf(name) != kNotImplicit; }

int internal_func(const char* name) { return FindBuiltin(name); }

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
      if (t.tok == TERT) {
        exec_tert(result);
        return;
      }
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
    MemberCall(result, nameIndex);
    return;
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
    if (v->name[0] == 'i') RefreshImplicitVariable(v, nameIndex);
    // Read the token after the name again for the variable's own forms.
    SetTokenPosition(nameIndex + 1);
    s.current = nameIndex;
    ReadVariable(result, v, mayBorrow);
    return;
  }
  SetTokenPosition(nameIndex + 1);
  s.current = nameIndex;
  if (FirstImplicitUse(result, nameToken)) return;
  // A builtin written without its argument list: its handler reports it.
  if (const int row = internal_func(nameToken.text.c_str()); row >= 0) {
    CallBuiltin(result, nameIndex, row);
    return;
  }
  UndeclaredName(result, nameToken);
}

TVariable* IndexedArrayElement(TScriptArray* array, long& index) {
  get_token();
  if (CurrentOperator() == ']' || tok == ENDOFTEXT) sntx_err(2);
  TVariable value;
  eval_exp0(value);
  if (CurrentOperator() != ']') sntx_err(12);
  const float x = value.GetNumber();
  if (!(x > -1.0f && x < float(array->count))) ScriptExecutionError("Outside of Array bounds");
  index = long(x);
  TVariable* element = array->elements[index];
  if (!element) ScriptExecutionError("Invalid entry into the Array");
  return element;
}
