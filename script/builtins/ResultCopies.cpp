#include "script/builtins/ResultCopies.h"

#include <new>

#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "script/builtins/Arguments.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/values/ValueCopies.h"

int ArgumentKind(TVariable& argument) {
  const TVariable* v = find_image_var(argument);
  return v ? v->type : argument.type;
}

namespace resultCopies {

// The argument's object when the argument owns a private copy of it (an
// argument that is not lent and not shown in a window); it gives it up.
template <class T>
T* TakeOver(TVariable& argument, bool shown) {
  if (argument.borrowed || shown) return nullptr;
  auto* object = static_cast<T*>(argument.object);
  argument.object = nullptr;
  argument.type = UNTYPED;
  return object;
}

}  // namespace resultCopies

TImage* ImageResultCopy(TVariable& argument, const char* missing) {
  TImage* source = argument.Image();
  if (!source) NamedArgumentError(missing, argument);
  ret_value.DeAllocate();
  ret_value.type = IMAGE;
  TImage* copy = resultCopies::TakeOver<TImage>(argument, ScriptImageIsShown(source));
  if (!copy) copy = new TImage(source, nullptr);
  ret_value.object = copy;
  return copy;
}

TImage3D* VolumeResultCopy(TVariable& argument, const char* missing) {
  TImage3D* source = argument.Image3D();
  if (!source) NamedArgumentError(missing, argument);
  ret_value.DeAllocate();
  ret_value.type = IMAGE3D;
  TImage3D* copy = resultCopies::TakeOver<TImage3D>(argument, scriptValueHelpers::VolumeIsShown(source));
  if (!copy) {
    try {
      copy = new TImage3D(source, nullptr);
    } catch (std::bad_alloc&) {
      ScriptExecutionError("Unable to create a new 3D Image");
    }
  }
  ret_value.object = copy;
  return copy;
}

TImage* ConstantImageLike(const TImage& other, float value) {
  const TArray* a = other.GetArray();
  auto* image = new TImage(a->width, a->height, nullptr, 90.0f, FloatData);
  *image->GetArray() = value;
  return image;
}

TImage3D* ConstantVolumeLike(const TImage3D& other, float value) {
  auto* volume = new TImage3D(other.width, other.height, other.depth, nullptr, FloatData, 90.0f, false);
  *volume->array = value;
  return volume;
}
