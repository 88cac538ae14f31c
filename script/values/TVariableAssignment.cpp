// The two assignments of script values: the copying TVariable::operator=
// and the transferring assign_var, with the language's conversions between
// kinds. Pairs of kinds that no rule names leave the target as it was.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/drawing/TString.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "core/numeric/EncodeNumber.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "core/linalg/Matrix.h"
#include "core/linalg/Vector.h"
#include "script/values/TScriptMicroscope.h"
#include "script/values/TVariable.h"
#include "script/values/ValueCopies.h"

namespace {
// Whether the statement running divided a number by zero.
bool gZeroDivisorInStatement = false;

// A plane of the width and height of a one-section volume fills that section
// (a volume one section deep has planes for its coordinate images); a
// complex plane makes the volume complex. False for any other volume.
bool FillOneSection(TImage3D* volume, const TImage& plane) {
  const TArray& a = *plane.GetArray();
  if (!volume || volume->depth != 1 || a.width != volume->width || a.height != volume->height) return false;
  TArray3D& v = *volume->array;
  if (a.isComplex && !v.isComplex) {
    v.MakeComplex();
    volume->isComplex = 1;
  }
  const long n = long(a.width) * a.height;
  for (long i = 0; i < n; ++i) {
    if (!v.isComplex) {
      v.data[i] = a.data[i];
      continue;
    }
    v.data[2 * i] = a.isComplex ? a.data[2 * i] : a.data[i];
    v.data[2 * i + 1] = a.isComplex ? a.data[2 * i + 1] : 0.0f;
  }
  volume->ResetData();
  return true;
}
}  // namespace

void NoteZeroDivisor() { gZeroDivisorInStatement = true; }
void ForgetZeroDivisors() { gZeroDivisorInStatement = false; }

int32_t IntToStore(float x, const char* name) {
  // An int holds no infinity or NaN: the quotient of a division by zero says
  // so; any other such number (a logarithm of 0, an overflow) is named.
  if (!std::isfinite(x)) {
    if (gZeroDivisorInStatement) ScriptExecutionError("Division by zero");
    CheckedScriptInt(x, name);
  }
  if (x >= 2147483647.0f) return 2147483647;
  if (x <= -2147483648.0f) return int32_t(-2147483647 - 1);
  return int32_t(x);
}

namespace scriptAssignment {

void MarkStatisticsStale(TImage* image) {
  if (TArray* array = image->GetArray()) {
    array->cachedMean = kStatisticNotComputed;
    array->cachedStdv = kStatisticNotComputed;
    array->cachedMin = float(kStatisticNotComputed);
    array->cachedMax = float(kStatisticNotComputed);
  }
  image->mMean = kStatisticNotComputed;
  image->mStandardDeviation = kStatisticNotComputed;
  image->mLimitsFixed = false;
}

// The image redraws itself and its window after its pixels changed.
void Refresh(TImage* image) {
  if (!image || !ScriptImageIsShown(image)) return;
  image->Update(true);
  image->update();
}

[[noreturn]] void ThrowImageMissing(const char* name) {
  char message[256];
  std::snprintf(message, sizeof message, "Invalid assignment. The Image %s does not exist", name);
  ThrowScriptMessage(message);
}

void ShowMissing(const char* format, const char* name) {
  // The source a builtin left empty because the run was stopped: the run
  // ends on its stop, with no box.
  if (ScriptStopped()) EndRunOnItsStop();
  char message[256];
  std::snprintf(message, sizeof message, format, name);
  PutMessage(message);
}

[[noreturn]] void FailMissing(const char* format, const char* name) {
  char message[256];
  std::snprintf(message, sizeof message, format, name);
  ScriptExecutionError(message);
}

void FillImage(TImage* image, float value) {
  MarkStatisticsStale(image);
  *image->GetArray() = value;
}

void FillImage(TImage* image, Cmplx value) {
  MarkStatisticsStale(image);
  if (!image->IsComplex()) image->ConvertingToComplex();
  *image->GetArray() = value;
}

// A one-row image of a script array of numbers.
TImage* ImageFromScriptArray(const TScriptArray* array) {
  if (array->elementType != INT && array->elementType != NUMBER && array->elementType != CMPLX)
    ThrowScriptMessage("Cannot create an Image from non-number data array");
  auto* image = new TImage(array->count, 1, array->isComplex ? ComplexFloatData : FloatData, nullptr, 90.0f);
  float* data = image->GetArray()->data;
  for (int i = 0; i < array->count; ++i) {
    const TVariable* e = array->elements[i];
    if (array->isComplex) {
      data[2 * i] = e->complexValue.re;
      data[2 * i + 1] = e->complexValue.im;
    } else {
      data[i] = e->GetNumber();
    }
  }
  image->SetName("untitled");
  return image;
}

void AssignArrayToImage(TImage* image, const TScriptArray* array) {
  if (image->Width() != array->count) ThrowScriptMessage("Width of Image and Length of 1D Array are not the same");
  if (image->Height() != 1) ThrowScriptMessage("The Height of the Image must be 1 for assignment with a ScriptArray");
  MarkStatisticsStale(image);
  float* data = image->GetArray()->data;
  for (int i = 0; i < array->count; ++i) {
    const TVariable* e = array->elements[i];
    if (image->IsComplex()) {
      // Real elements give their number as the real part.
      data[2 * i] = array->isComplex ? e->complexValue.re : e->GetNumber();
      data[2 * i + 1] = array->isComplex ? e->complexValue.im : 0.0f;
    } else {
      data[i] = e->GetNumber();
    }
  }
}

// The image-tag rule after a new object was stored in an image value.
void ApplyImageTagRule(TVariable* target, const QString& sourceName) {
  int number = 0;
  const bool tagged = target->undeclared == 1 && IsImageTagName(target->name, &number);
  if (target->IsImageKind() && target->Image()) {
    TImage* image = target->Image();
    if (tagged) {
      target->undeclared = 0;
      image->mWindowTag = int16_t(number);
      image->SetName("untitled");
      image->Display(nullptr, nullptr);
    } else if (!sourceName.isEmpty()) {
      image->SetName(sourceName);
    }
  } else if (target->type == IMAGESTACK && target->Stack()) {
    TImageStack* stack = target->Stack();
    if (tagged) {
      target->undeclared = 0;
      stack->SetName(QStringLiteral("untitled"));
      if (TImage* current = stack->GetImage(stack->mCurrentPosition)) current->mWindowTag = int16_t(number);
      // The window shares the stack with the value, which owns it.
      stack->Display();
    } else if (!sourceName.isEmpty()) {
      stack->SetName(sourceName);
    }
  } else if (target->IsImage3DKind() && target->Image3D()) {
    TImage3D* volume = target->Image3D();
    if (tagged) {
      target->undeclared = 0;
      volume->tag = int16_t(number);
      volume->SetName(QStringLiteral("untitled"));
      volume->Display(nullptr, nullptr);
    } else if (!sourceName.isEmpty()) {
      volume->SetName(sourceName);
    }
  }
}

// An image value given a vector's or a matrix's numbers: an existing image
// keeps its size (the image's assignment refuses another) and is redrawn;
// without one the value takes a new image built from them.
template <class Numbers>
void AssignLinearAlgebra(TVariable* target, const Numbers& numbers) {
  if (TImage* image = target->Image()) {
    *image = numbers;
    MarkStatisticsStale(image);
    Refresh(image);
    return;
  }
  const bool wantComplex = target->type == COMPLEXIMAGE;
  target->object = new TImage(&numbers);
  target->borrowed = 0;
  target->type = IMAGE;
  if (wantComplex || target->Image()->IsComplex()) {
    if (!target->Image()->IsComplex()) target->Image()->ConvertingToComplex();
    target->type = COMPLEXIMAGE;
  }
  ApplyImageTagRule(target, QString());
}

void StoreString(TVariable* target, const char* text) {
  target->SetString(text);
}

// Every element of a vector's or matrix's values set to x (a complex one
// to x + 0i).
void FillElements(double* data, int64_t count, bool complex, double x) {
  for (int64_t k = 0; k < count && data; ++k) {
    if (complex) {
      data[2 * k] = x;
      data[2 * k + 1] = 0.0;
    } else {
      data[k] = x;
    }
  }
}

}  // namespace scriptAssignment

using namespace scriptAssignment;

TVariable& TVariable::operator=(TVariable& source) {
  if (this == &source) return *this;
  const int from = source.type;
  // No row takes an empty source: the target keeps its value (in a = b = 3
  // the assignment b = 3 has no value, so a stays as it was).
  if (from == UNTYPED) return *this;
  switch (type) {
    case UNTYPED:
    case NUMBER:
      switch (from) {
        case INT:
        case NUMBER:
          if (type != NUMBER) DeAllocate();
          type = NUMBER;
          numberValue = source.GetNumber();
          break;
        case CMPLX:
          SetComplex(source.complexValue);
          break;
        case STRING:
          SetString(source.String());
          break;
        case IMAGE:
        case COMPLEXIMAGE:
          SetImage(source.Image());
          break;
        case IMAGE3D:
        case COMPLEXIMAGE3D:
          SetImage3D(source.Image3D());
          break;
        case VECTOR:
        case COMPLEXVECTOR:
          SetVector(source.GetVector());
          break;
        case MATRIX:
        case COMPLEXMATRIX:
          SetMatrix(source.GetMatrix());
          break;
        case IMAGESTACK:
          SetImageStack(source.Stack());
          break;
        case SIMULATION:
          DeAllocate();
          type = SIMULATION;
          object = source.object;
          borrowed = 1;
          break;
        case SCRIPTARRAY:
          if (type == UNTYPED) {
            DeAllocate();
            borrowed = 0;
            type = SCRIPTARRAY;
            if (source.Array()) object = new TScriptArray(source.Array());
          }
          break;
        default:
          break;
      }
      break;
    case INT:
      if (from == INT || from == NUMBER) intValue = IntToStore(source.GetNumber(), name);
      break;
    case CMPLX:
      if (from == INT || from == NUMBER) {
        const float x = source.GetNumber();
        type = NUMBER;
        numberValue = x;
      } else if (from == CMPLX) {
        complexValue = source.complexValue;
      }
      break;
    case STRING: {
      char text[256];
      if (from == INT || from == NUMBER) {
        EncodeNumber(text, source.GetNumber());
        SetString(text);
      } else if (from == CMPLX) {
        EncodeNumber(text, source.complexValue.re, source.complexValue.im);
        SetString(text);
      } else if (from == STRING) {
        SetString(source.String());
      }
      break;
    }
    case IMAGE:
    case COMPLEXIMAGE:
      switch (from) {
        case INT:
        case NUMBER:
          if (!Image()) ThrowImageMissing(name);
          FillImage(Image(), source.GetNumber());
          Refresh(Image());
          break;
        case CMPLX:
          if (!Image()) ThrowImageMissing(name);
          FillImage(Image(), source.complexValue);
          type = COMPLEXIMAGE;
          Refresh(Image());
          break;
        case IMAGE:
        case COMPLEXIMAGE: {
          TImage* from2d = source.Image();
          if (!from2d) {
            ShowMissing("The Image %s does not exist", source.name);
            break;
          }
          if (!Image()) {
            const bool wantComplex = type == COMPLEXIMAGE;
            object = new TImage(from2d, nullptr);
            borrowed = 0;
            if (wantComplex && !Image()->IsComplex()) Image()->ConvertingToComplex();
            ApplyImageTagRule(this, from2d->GetName());
            break;
          }
          TImage* target = Image();
          if (target->GetArray()->width != from2d->GetArray()->width ||
              target->GetArray()->height != from2d->GetArray()->height)
            ScriptExecutionError("Assigning Image to another Image of different size");
          const QString keptName = target->GetName();
          if (target->IsComplex() && !from2d->IsComplex()) {
            TImage complexCopy(*from2d);
            complexCopy.ConvertingToComplex();
            *target = complexCopy;
          } else {
            *target = *from2d;
          }
          target->SetName(keptName);
          MarkStatisticsStale(target);
          Refresh(target);
          break;
        }
        case IMAGE3D:
        case COMPLEXIMAGE3D: {
          TImage3D* volume = source.Image3D();
          if (!volume) {
            ShowMissing("The Image %s does not exist", source.name);
            break;
          }
          QString keptName = Image() ? Image()->GetName() : QString();
          const bool hadImage = Image() != nullptr;
          DeAllocate();
          borrowed = 0;
          type = IMAGE3D;
          object = new TImage3D(*volume);
          if (hadImage) {
            Image3D()->SetName(keptName);
            Image3D()->ResetData();
          } else {
            ApplyImageTagRule(this, volume->name);
          }
          break;
        }
        case IMAGESTACK: {
          TImageStack* stack = source.Stack();
          if (!stack) {
            ShowMissing("The ImageStack %s does not exist", source.name);
            break;
          }
          const bool hadImage = Image() != nullptr;
          const QString keptName = hadImage ? Image()->GetName() : QString();
          DeAllocate();
          borrowed = 0;
          type = IMAGESTACK;
          object = new TImageStack(stack, static_cast<const Volume*>(nullptr));
          if (hadImage) Stack()->SetName(keptName);
          else ApplyImageTagRule(this, stack->mName);
          break;
        }
        case VECTOR:
        case COMPLEXVECTOR:
          if (source.GetVector()) AssignLinearAlgebra(this, *source.GetVector());
          break;
        case MATRIX:
        case COMPLEXMATRIX:
          if (source.GetMatrix()) AssignLinearAlgebra(this, *source.GetMatrix());
          break;
        case SCRIPTARRAY:
          if (!source.Array()) break;
          if (Image()) {
            AssignArrayToImage(Image(), source.Array());
            Refresh(Image());
          } else {
            const bool wantComplex = type == COMPLEXIMAGE;
            object = ImageFromScriptArray(source.Array());
            borrowed = 0;
            type = IMAGE;
            if (wantComplex && !Image()->IsComplex()) {
              Image()->ConvertingToComplex();
              type = COMPLEXIMAGE;
            }
            ApplyImageTagRule(this, QString());
          }
          break;
        default:
          break;
      }
      break;
    case IMAGE3D:
    case COMPLEXIMAGE3D:
      switch (from) {
        case INT:
        case NUMBER:
          if (!Image3D()) ThrowImageMissing(name);
          *Image3D()->array = source.GetNumber();
          Image3D()->ResetData();
          break;
        case CMPLX:
          if (!Image3D()) ThrowImageMissing(name);
          *Image3D()->array = source.complexValue;
          Image3D()->isComplex = 1;
          Image3D()->ResetData();
          break;
        case IMAGE3D:
        case COMPLEXIMAGE3D: {
          TImage3D* volume = source.Image3D();
          if (!volume) FailMissing("The Image3D %s does not exist", source.name);
          if (!Image3D()) {
            object = new TImage3D(*volume);
            borrowed = 0;
            ApplyImageTagRule(this, volume->name);
            break;
          }
          if (Image3D()->width != volume->width || Image3D()->height != volume->height ||
              Image3D()->depth != volume->depth)
            ScriptExecutionError("Assigning Image3D to another Image3D of different size");
          *Image3D() = *volume;
          break;
        }
        case IMAGE:
        case COMPLEXIMAGE:
          if (!source.Image()) FailMissing("The Image %s does not exist", source.name);
          if (source.Image()->mImageStack) {
            auto* volume = new TImage3D(source.Image()->mImageStack);
            DeAllocate();
            borrowed = 0;
            type = volume->isComplex ? COMPLEXIMAGE3D : IMAGE3D;
            object = volume;
            break;
          }
          if (FillOneSection(Image3D(), *source.Image())) break;
          FailMissing("The Image3D %s does not exist", name);
        case IMAGESTACK: {
          if (!source.Stack()) FailMissing("The ImageStack %s does not exist", source.name);
          auto* volume = new TImage3D(source.Stack());
          DeAllocate();
          borrowed = 0;
          type = volume->isComplex ? COMPLEXIMAGE3D : IMAGE3D;
          object = volume;
          break;
        }
        default:
          break;
      }
      break;
    case VECTOR:
    case COMPLEXVECTOR:
      if (!GetVector()) break;
      if (from == INT || from == NUMBER) {
        Vector* v = GetVector();
        FillElements(v->data, v->count, v->complex, source.GetNumber());
      } else if (from == IMAGE || from == COMPLEXIMAGE) {
        if (!source.Image()) ShowMissing("The Image %s does not exist", source.name);
        else *GetVector() = *source.Image()->GetArray();
      } else if ((from == VECTOR || from == COMPLEXVECTOR) && source.GetVector()) {
        *GetVector() = *source.GetVector();
      }
      type = GetVector()->complex ? COMPLEXVECTOR : VECTOR;
      break;
    case MATRIX:
    case COMPLEXMATRIX:
      if (!GetMatrix()) break;
      if (from == INT || from == NUMBER) {
        Matrix* m = GetMatrix();
        FillElements(m->data, m->elementCount(), m->complex, source.GetNumber());
      } else if (from == IMAGE || from == COMPLEXIMAGE) {
        if (!source.Image()) ShowMissing("The Image %s does not exist", source.name);
        else *GetMatrix() = *source.Image()->GetArray();
      } else if ((from == MATRIX || from == COMPLEXMATRIX) && source.GetMatrix()) {
        *GetMatrix() = *source.GetMatrix();
      }
      type = GetMatrix()->complex ? COMPLEXMATRIX : MATRIX;
      break;
    case IMAGESTACK:
      if (from == IMAGESTACK) {
        if (!source.Stack()) FailMissing("The ImageStack %s does not exist", source.name);
        SetImageStack(source.Stack());
      } else if (from == IMAGE3D || from == COMPLEXIMAGE3D) {
        if (!source.Image3D()) FailMissing("The 3D Image %s does not exist", source.name);
        auto* stack = new TImageStack(source.Image3D());
        DeAllocate();
        borrowed = 0;
        type = IMAGESTACK;
        object = stack;
      }
      break;
    case SIMULATION:
      // A simulation belongs to its document: values share it.
      if (from == SIMULATION) object = source.object, borrowed = 1;
      break;
    case MICROSCOPE:
      if (from == MICROSCOPE && source.Microscope()) {
        auto* copy = new TScriptMicroscope(source.Microscope());
        if (!borrowed) delete Microscope();
        object = copy;
        borrowed = 0;
      }
      break;
    default:
      break;
  }
  return *this;
}

namespace {

// An image variable with no image yet (image f;) takes the computed image
// itself, as the assignment would take a copy of it.
bool TakeComputedImage(TVariable* target, TVariable& source) {
  TImage* from = source.Image();
  if (target->borrowed || ScriptImageIsShown(from)) return false;
  const bool wantComplex = target->type == COMPLEXIMAGE;
  target->object = from;
  target->borrowed = 0;
  source.object = nullptr;
  source.type = UNTYPED;
  if (wantComplex && !from->IsComplex()) from->ConvertingToComplex();
  ApplyImageTagRule(target, from->GetName());
  return true;
}

}  // namespace

bool MoveComputedImage(TVariable* target, TVariable& source) {
  if (target == &source || !(target->type == IMAGE || target->type == COMPLEXIMAGE)) return false;
  if (!(source.type == IMAGE || source.type == COMPLEXIMAGE) || source.borrowed) return false;
  TImage* to = target->Image();
  TImage* from = source.Image();
  if (!to && from && from->GetArray()) return TakeComputedImage(target, source);
  if (!to || !from || target->borrowed || ScriptImageIsShown(to) || !to->GetArray() || !from->GetArray()) return false;
  if (to->GetArray()->width != from->GetArray()->width || to->GetArray()->height != from->GetArray()->height)
    return false;
  if (to->IsComplex() && !from->IsComplex()) return false;
  const QString keptName = to->GetName();
  to->AssignTakingPixels(*from);
  to->SetName(keptName);
  MarkStatisticsStale(to);
  Refresh(to);
  return true;
}

void assign_var(TVariable* target, TVariable& source) {
  if (target == &source) return;
  target->undeclared = source.undeclared;
  const int from = source.type;
  auto takeOver = [&]() {
    target->object = source.object;
    target->borrowed = source.borrowed;
    source.object = nullptr;
    source.borrowed = 0;
  };
  switch (target->type) {
    case UNTYPED:
      target->type = from;
      target->intValue = source.intValue;
      target->numberValue = source.numberValue;
      target->complexValue = source.complexValue;
      takeOver();
      break;
    case INT:
      if (from == INT || from == NUMBER) target->intValue = IntToStore(source.GetNumber(), target->name);
      break;
    case NUMBER:
      if (from == INT || from == NUMBER) target->numberValue = source.GetNumber();
      break;
    case CMPLX:
      if (from == INT || from == NUMBER) {
        target->complexValue = Cmplx{source.GetNumber(), 0.0f};
      } else if (from == CMPLX) {
        target->complexValue = source.complexValue;
      } else if (from == IMAGE || from == COMPLEXIMAGE) {
        target->DeAllocate();
        target->type = from;
        takeOver();
      }
      break;
    case STRING: {
      char text[256];
      if (from == INT) {
        std::snprintf(text, sizeof text, "%d", source.intValue);
        target->SetString(text);
      } else if (from == CMPLX) {
        std::snprintf(text, sizeof text, "%f,%f", double(source.complexValue.re), double(source.complexValue.im));
        target->SetString(text);
      } else if (from == NUMBER) {
        // The language's number text, as the copying assignment writes it.
        EncodeNumber(text, source.numberValue);
        target->SetString(text);
      } else if (from == STRING) {
        target->DeAllocate();
        target->type = STRING;
        takeOver();
        if (target->borrowed) target->MakeOwnCopy();
      }
      break;
    }
    case IMAGE:
    case COMPLEXIMAGE:
      if (from == INT || from == NUMBER) {
        if (target->Image()) FillImage(target->Image(), source.GetNumber());
      } else if (from == CMPLX) {
        if (target->Image()) FillImage(target->Image(), source.complexValue);
      } else if (from == IMAGE || from == COMPLEXIMAGE) {
        if (!source.Image()) {
          ShowMissing("The Image %s does not exist", source.name);
          break;
        }
        const bool wantComplex = target->type == COMPLEXIMAGE || from == COMPLEXIMAGE;
        TImage* old = target->Image();
        if (old && ScriptImageIsShown(old)) {
          // The window keeps its image: the pixels are copied into it.
          target->type = from;
          TVariable copySource(&source);
          *target = copySource;
          break;
        }
        QString oldName = old ? old->GetName() : QString();
        target->DeAllocate();
        target->type = wantComplex ? COMPLEXIMAGE : IMAGE;
        takeOver();
        if (target->borrowed) target->MakeOwnCopy();
        if (!oldName.isEmpty()) target->Image()->SetName(oldName);
        if (wantComplex && !target->Image()->IsComplex()) target->Image()->ConvertingToComplex();
      } else if (from == IMAGE3D || from == COMPLEXIMAGE3D || from == IMAGESTACK) {
        // The current image of the volume or stack.
        TImage* current = nullptr;
        if (from == IMAGESTACK && source.Stack()) current = source.Stack()->GetImage(source.Stack()->mCurrentPosition);
        else if (from != IMAGESTACK && source.Image3D()) current = reinterpret_cast<TImage*>(source.Image3D()->currentImage);
        if (target->Image()) {
          if (current && current->GetArray()->width == target->Image()->GetArray()->width &&
              current->GetArray()->height == target->Image()->GetArray()->height) {
            const QString keptName = target->Image()->GetName();
            *target->Image() = *current;
            target->Image()->SetName(keptName);
          } else if (!current) {
            FillImage(target->Image(), 0.0f);
          } else {
            ScriptExecutionError("Assigning Image to another Image of different size");
          }
        } else if (current) {
          target->DeAllocate();
          target->borrowed = 0;
          target->type = current->IsComplex() ? COMPLEXIMAGE : IMAGE;
          target->object = new TImage(current, nullptr);
        }
      } else if (from == SCRIPTARRAY || from == VECTOR || from == COMPLEXVECTOR || from == MATRIX ||
                 from == COMPLEXMATRIX) {
        *target = source;
      }
      break;
    case IMAGE3D:
    case COMPLEXIMAGE3D:
      if (from == INT || from == NUMBER || from == CMPLX) {
        if (target->Image3D()) *target = source;
      } else if (from == IMAGE3D || from == COMPLEXIMAGE3D) {
        if (!source.Image3D()) FailMissing("The 3D Image %s does not exist", source.name);
        target->DeAllocate();
        target->type = from;
        takeOver();
        if (target->borrowed) target->MakeOwnCopy();
      } else if (from == IMAGESTACK || from == IMAGE || from == COMPLEXIMAGE) {
        // A copy: the stack or volume the source belongs to stays with its owner.
        *target = source;
      }
      break;
    case VECTOR:
    case COMPLEXVECTOR:
      if (from == MATRIX || from == COMPLEXMATRIX) ScriptExecutionError("Cannot assign a Vector from a Matrix");
      if ((from == VECTOR || from == COMPLEXVECTOR) && target->GetVector() && target->GetVector()->data) {
        // A vector with elements keeps its count: the source must match it.
        *target = source;
      } else if (from == VECTOR || from == COMPLEXVECTOR) {
        const bool complex = target->type == COMPLEXVECTOR || from == COMPLEXVECTOR;
        target->DeAllocate();
        target->type = complex ? COMPLEXVECTOR : VECTOR;
        takeOver();
        if (target->borrowed) target->MakeOwnCopy();
      } else {
        *target = source;
      }
      break;
    case MATRIX:
    case COMPLEXMATRIX:
      if ((from == MATRIX || from == COMPLEXMATRIX) && target->GetMatrix() && target->GetMatrix()->data) {
        // A matrix with elements keeps its sizes: the source must match them.
        *target = source;
      } else if (from == MATRIX || from == COMPLEXMATRIX) {
        target->DeAllocate();
        target->type = from;
        takeOver();
        if (target->borrowed) target->MakeOwnCopy();
      } else {
        *target = source;
      }
      break;
    case IMAGESTACK:
      if (from == IMAGESTACK) {
        target->DeAllocate();
        target->type = IMAGESTACK;
        takeOver();
        if (target->borrowed) target->MakeOwnCopy();
      } else if ((from == INT || from == NUMBER || from == CMPLX) && target->Stack()) {
        TImageStack* stack = target->Stack();
        for (int i = 0; i < stack->NumberOfImages(); ++i) {
          TImage* image = stack->GetImage(i);
          if (!image) continue;
          if (from == CMPLX) FillImage(image, source.complexValue);
          else FillImage(image, source.GetNumber());
        }
      } else if (from == IMAGE3D || from == COMPLEXIMAGE3D) {
        *target = source;
      }
      break;
    case SIMULATION:
      if (from == SIMULATION) target->object = source.object, target->borrowed = 1;
      break;
    case MICROSCOPE:
      if (from == MICROSCOPE && source.object) {
        target->DeAllocate();
        target->type = MICROSCOPE;
        takeOver();
      }
      break;
    default:
      break;
  }
}
