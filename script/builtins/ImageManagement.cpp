// Image management, printing and export: ExprSize and ExprSize3, Warp,
// Get2DSize, DoesImageExist, the front image and table, closing and
// deleting, real- and reciprocal-space storage, PrintImage, SaveImage and
// ExportImage.

#include <QFileInfo>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/TSectionImage.h"
#include "image/formats/MRCFile.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWindows.h"

using namespace imageBuiltins;

namespace scriptImageManagement {

// ---- ExprSize and ExprSize3 ----

// Reads "(" and up to 16 arguments itself, so that the size takes effect
// before the image expression is evaluated; a volume (ExprSize3) takes a
// depth after the height. The image is made once the expression has its
// value: an image of the size made by the expression becomes the result,
// so that the run holds one image of the size, not two.
int ExpressionSized(bool volume) {
  ret_value.DeAllocate();
  get_token();
  if (CurrentOperator() != '(') sntx_err(12);
  TScriptState& s = *gScript;
  TVariable result(volume ? (s.gScriptVariableIsComplex ? COMPLEXIMAGE3D : IMAGE3D)
                          : (s.gScriptVariableIsComplex ? COMPLEXIMAGE : IMAGE));
  bool named = false, sized = false;
  QString name;
  int size[3] = {0, 0, 0};
  const int sizes = volume ? 3 : 2;
  const bool complex = s.gScriptVariableIsComplex;
  auto setSize = [&] {
    for (int i = 0; i < sizes; ++i)
      if (size[i] < 1) ScriptExecutionError("The width, height and depth of ExprSize must be at least 1");
    s.gScriptImageWidth = size[0];
    s.gScriptImageHeight = size[1];
    s.gScriptImageDepth = volume ? size[2] : 0;
    sized = true;
  };
  auto make = [&] {
    if (volume) {
      auto* v = new TImage3D(size[0], size[1], size[2], complex ? ComplexArraySpace : RealArraySpace, 90.0f);
      if (named) v->SetName(name);
      result.object = v;
    } else {
      auto* image = new TImage(size[0], size[1], nullptr, 90.0f, complex ? ComplexFloatData : FloatData);
      if (named) image->SetName(name);
      result.object = image;
    }
  };
  // The expression's own image of the size and kind, which nothing else
  // holds.
  auto takeable = [&](const TVariable& value) {
    const TImage* image = !volume && !value.borrowed && value.IsImageKind() ? value.Image() : nullptr;
    return image && image->GetArray() && image->IsComplex() == complex && image->GetArray()->width == size[0] &&
           image->GetArray()->height == size[1];
  };
  for (int slot = 0;; ++slot) {
    get_token();
    if (CurrentOperator() == ')') break;
    if (slot == kMaxBuiltinArguments) sntx_err(12);
    putback();
    TVariable value;
    eval_exp(value);
    // The position of a slot after a leading name counts one less.
    const int position = named ? slot - 1 : slot;
    if (slot == 0 && value.type == STRING) {
      named = true;
      name = QString::fromLatin1(value.GetText() ? value.GetText() : "");
    } else if (position >= 0 && position < sizes) {
      size[position] = CheckedScriptInt(value.GetNumber(), "The image size");
      if (position == sizes - 1) setSize();
    } else if (position == sizes && sized && !result.object) {
      if (takeable(value)) {
        auto* image = static_cast<TImage*>(value.object);
        value.object = nullptr;
        image->SetName(named ? name : QString());
        image->GetArray()->InvalidateStatistics();
        result.object = image;
      } else {
        make();
        result = value;
      }
    }
    get_token();
    if (CurrentOperator() == ')') break;
    if (CurrentOperator() != ',') sntx_err(0);
  }
  if (sized && !result.object) make();
  if (!result.object && volume) return 0;
  void* made = result.object;
  result.object = nullptr;
  return ReturnObject(made, result.type);
}

// ---- Warp ----

// A coordinate of every source pixel: a real image of the source's size,
// or one number for all.
struct TCoordinate {
  const float* pixels = nullptr;
  float number = 0.0f;
  float operator[](long k) const { return pixels ? pixels[k] : number; }
};

TCoordinate CoordinateArgument(TVariable& argument, const TArray& source) {
  TCoordinate c;
  if (argument.IsNumber()) {
    c.number = argument.GetNumber();
    return c;
  }
  const TImage* image = argument.IsImageKind() ? argument.Image() : nullptr;
  const TArray* a = image ? image->GetArray() : nullptr;
  if (!a || a->isComplex || a->width != source.width || a->height != source.height)
    FailWith("Argument %s to Warp must be a number or a real image of the source's size", argument);
  c.pixels = a->data;
  return c;
}

// ---- saving ----

void ReportWriteError(const QString& path) { PutMessage(QStringLiteral("Error writing ") + path); }

// 1 when the object was written, else 0 after "Error writing" with the path.
int WriteResult(bool written, const QString& path) {
  if (!written) ReportWriteError(path);
  ret_value.SetNumber(written ? 1.0f : 0.0f);
  return 1;
}

// An image without pixels (a peak list without peaks has three columns and
// no rows) is not written: true, with a message saying so and the value 0.
bool RefusedAsEmpty(const TImage* image, const TVariable& argument, const QString& path) {
  const TArray* a = image->GetArray();
  if (a && a->width > 0 && a->height > 0) return false;
  const QString what = a && a->width == 3 ? QStringLiteral("The peak list %1 is empty") : QStringLiteral("The image %1 holds no pixels");
  PutMessage(what.arg(QString::fromLatin1(argument.name)) + QStringLiteral(": nothing is written to ") + path);
  ret_value.SetNumber(0.0f);
  return true;
}

// The caller's image variable of a by-variable argument (a plain variable
// name), or the run ends with the message.
TVariable& ByVariable(TVariable& argument, const char* message) {
  TVariable* variable = std::strcmp(argument.name, "arg") == 0 ? nullptr : find_var(argument.name);
  if (!variable) FailWith(message, argument);
  return *variable;
}

// Leaves a window's own object in ret_value: borrowed, never freed by it.
int ReturnShown(void* object, int kind) {
  ret_value.DeAllocate();
  ret_value.type = kind;
  ret_value.object = object;
  ret_value.borrowed = 1;
  ret_value.undeclared = 0;
  return 1;
}

// Storage changes of ConvertToRealSpace and ConvertToReciprocalSpace.
int ConvertStorage(bool toRealSpace, const char* message) {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 0;
  TVariable& variable = ByVariable(args[0], message);
  if (!variable.IsImageKind()) FailWith(message, args[0]);
  TImage* image = variable.Image();
  if (!image) return 1;
  if (toRealSpace)
    image->GetArray()->ConvertToRealSpaceStorage();
  else
    image->GetArray()->ConvertToReciprocalSpaceStorage();
  image->mRealSpace = toRealSpace;
  RefreshShownImage(image);
  return 1;
}

}  // namespace scriptImageManagement

using namespace scriptImageManagement;

int call_ExprSize() { return ExpressionSized(false); }
int call_ExprSize3() { return ExpressionSized(true); }

int call_Warp() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  if (count < 3) return 0;
  TVariable& sourceValue = NamedArgument(args[0]);
  if (!sourceValue.IsImageKind()) FailWith("First argument %s to Warp is not an image", args[0]);
  TImage* source = sourceValue.Image();
  if (!source) return ReturnImage(nullptr);
  const TScriptState& s = *gScript;
  const long width = s.gScriptImageWidth, height = s.gScriptImageHeight;
  if (width <= 0 || height <= 0) return 0;
  const TArray& a = *source->GetArray();
  const TCoordinate x = CoordinateArgument(NamedArgument(args[1]), a);
  const TCoordinate y = CoordinateArgument(NamedArgument(args[2]), a);
  const int mode = count == 4 ? CheckedScriptInt(NumberArgument(args[3]), "Warp") : 0;
  const bool complex = a.isComplex;
  auto* target = new TImage(int(width), int(height), nullptr, 90.0f, complex ? ComplexFloatData : FloatData);
  ReturnImage(target);
  float* out = target->GetArray()->data;
  std::vector<float> counts(mode == 1 ? size_t(width * height) : 0, 0.0f);
  const long pixels = long(a.count);
  for (long k = 0; k < pixels; ++k) {
    const int u = ScriptIndex(x[k]), v = ScriptIndex(y[k]);
    if (u < 0 || u >= width || v < 0 || v >= height) continue;
    const long t = long(v) * width + u;
    if (mode == 0 || mode == 2) {
      if (!complex) {
        if (a.data[k] > out[t]) out[t] = a.data[k];
      } else {
        const float re = a.data[2 * k], im = a.data[2 * k + 1];
        if (re * re + im * im > out[2 * t] * out[2 * t] + out[2 * t + 1] * out[2 * t + 1]) {
          out[2 * t] = re;
          out[2 * t + 1] = im;
        }
      }
    } else if (mode == 1) {
      if (complex) {
        out[2 * t] += a.data[2 * k];
        out[2 * t + 1] += a.data[2 * k + 1];
      } else {
        out[t] += a.data[k];
      }
      counts[size_t(t)] += 1.0f;
    }
  }
  for (size_t t = 0; t < counts.size(); ++t) {
    if (counts[t] <= 0.0f) continue;
    if (complex) {
      out[2 * t] /= counts[t];
      out[2 * t + 1] /= counts[t];
    } else {
      out[t] /= counts[t];
    }
  }
  target->GetArray()->InvalidateStatistics();
  return 1;
}

int call_Get2DSize() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 3) return 0;
  TVariable& value = NamedArgument(args[0]);
  if (!value.IsImageKind()) FailWith("Argument %s to Get2DSize is not an image", args[0]);
  if (!value.Image()) FailWith("The Image %s does not exist", args[0]);
  const TArray* a = value.Image()->GetArray();
  TVariable* width = OutputVariable(args[1], "Get2DSize");
  TVariable* height = OutputVariable(args[2], "Get2DSize");
  width->DeAllocate();
  width->SetNumber(float(a->width));
  height->DeAllocate();
  height->SetNumber(float(a->height));
  return 1;
}

int call_DoesImageExist() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 0;
  const char* name = StringArgument(NamedArgument(args[0]), "Argument %s to DoesImageExist is not a string");
  const ScriptWindowHooks& hooks = GetScriptWindowHooks();
  const bool found = hooks.findImageWithWindowName && hooks.findImageWithWindowName(name);
  ret_value.SetNumber(found ? 1.0f : 0.0f);
  return 1;
}

int call_GetFrontImage() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  const ScriptWindowHooks& hooks = GetScriptWindowHooks();
  TImage* front = hooks.frontImageWindowImage ? hooks.frontImageWindowImage() : nullptr;
  // The graph window that is the front window (one a script has just drawn
  // stands before every image window).
  TImage* graph = hooks.frontGraphWindowImage ? hooks.frontGraphWindowImage() : nullptr;
  const uint32_t kind = front ? front->GetType() : 0;
  auto* section = kind == FourCharCode("sect") ? dynamic_cast<TSectionImage*>(front) : nullptr;
  TImageStack* stack = front && kind == FourCharCode("stkI") ? front->mImageStack : nullptr;
  if (count == 0) {
    if (graph) return ReturnShown(graph, graph->IsComplex() ? COMPLEXIMAGE : IMAGE);
    if (section && section->volume)
      return ReturnShown(section->volume, section->volume->array->isComplex ? COMPLEXIMAGE3D : IMAGE3D);
    if (stack) return ReturnShown(stack, IMAGESTACK);
    if (front) return ReturnShown(front, front->IsComplex() ? COMPLEXIMAGE : IMAGE);
    return 0;
  }
  if (count != 1) return 0;
  TVariable& variable = ByVariable(args[0], "Argument %s to GetFrontImage must be a variable");
  if (variable.IsImageKind()) {
    TImage* source = graph ? graph : front;
    const int type = variable.type;
    variable.DeAllocate();
    variable.type = type;
    if (source) variable.object = new TImage(*source);
    ret_value.SetNumber(source ? 1.0f : 0.0f);
    return 1;
  }
  if (variable.IsImage3DKind()) {
    if (!section || !section->volume) return 0;
    const int type = variable.type;
    variable.DeAllocate();
    variable.type = type;
    variable.object = new TImage3D(*section->volume);
    ret_value.SetNumber(1.0f);
    return 1;
  }
  if (variable.type == IMAGESTACK) {
    if (!stack) return 0;
    variable.DeAllocate();
    variable.type = IMAGESTACK;
    variable.object = new TImageStack(stack, static_cast<const TRect*>(nullptr));
    ret_value.SetNumber(1.0f);
    return 1;
  }
  ret_value.SetNumber(0.0f);
  return 1;
}

int call_GetFrontTable() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  const ScriptWindowHooks& hooks = GetScriptWindowHooks();
  TImage* table = hooks.frontTableWindowImage ? hooks.frontTableWindowImage() : nullptr;
  if (!table) ScriptExecutionError("No (or undefined) front table window");
  return ReturnShown(table, IMAGE);
}

int call_CreateImageFromDisplay() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  return 1;
}

int call_CloseImage() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) < 1) return 0;
  TVariable& variable = ByVariable(args[0], "Argument %s to CloseImage is not an image");
  if (!variable.IsImageKind()) FailWith("Argument %s to CloseImage is not an image", args[0]);
  TImage* image = variable.Image();
  if (image && image->GetWindow()) {
    const ScriptWindowHooks& hooks = GetScriptWindowHooks();
    // The window owns the image: the variable lets go of it first.
    variable.object = nullptr;
    if (hooks.closeWindowByCommand) hooks.closeWindowByCommand(image);
  }
  ret_value.SetNumber(0.0f);
  return 1;
}

int call_DeleteImage() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  if (count != 1 && count != 2) return 0;
  TVariable& variable = ByVariable(args[0], "Argument %s to DeleteImage is not an image");
  if (!variable.IsImageKind() && !variable.IsImage3DKind()) FailWith("Argument %s to DeleteImage is not an image", args[0]);
  const bool askToSave = count == 2 && NumberArgument(args[1]) == 1.0f;
  if (!variable.object) return 1;
  TImage* shown = variable.IsImageKind() ? variable.Image() : variable.Image3D()->currentImage;
  if (variable.IsImageKind()) shown->mModified = askToSave;
  if (shown && shown->GetWindow()) {
    variable.LeaveToWindow();
    const ScriptWindowHooks& hooks = GetScriptWindowHooks();
    if (hooks.closeWindowAsking) hooks.closeWindowAsking(shown);
    return 1;
  }
  variable.DeAllocate();
  return 1;
}

int call_DeleteTable() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 0;
  TVariable& variable = ByVariable(args[0], "Argument %s to DeleteTable is not an image");
  if (!variable.IsImageKind()) FailWith("Argument %s to DeleteTable is not an image", args[0]);
  TImage* image = variable.Image();
  if (image && image->GetWindow()) {
    variable.object = nullptr;
    const ScriptWindowHooks& hooks = GetScriptWindowHooks();
    if (hooks.closeWindowByCommand) hooks.closeWindowByCommand(image);
  } else {
    variable.DeAllocate();
  }
  return 1;
}

int call_ConvertToRealSpace() { return ConvertStorage(true, "Argument %s to ConvertToRealSpace is not an image"); }
int call_ConvertToReciprocalSpace() {
  return ConvertStorage(false, "Argument %s to ConvertToReciprocalSpace is not an image");
}

int call_PrintImage() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 0;
  TImage* image = ImageArgument(NamedArgument(args[0]), "Argument %s to PrintImage is not an image");
  if (!image) FailWith("The Image %s does not exist", args[0]);
  if (!image->GetWindow()) {
    ReportWith("The image %s is not shown in a window: only a shown image prints", args[0]);
    ret_value.SetNumber(0.0f);
    return 1;
  }
  const ScriptWindowHooks& hooks = GetScriptWindowHooks();
  const bool printed = hooks.printImage && hooks.printImage(image);
  ret_value.SetNumber(printed ? 1.0f : 0.0f);
  return 1;
}

int call_SaveImage() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  if (count < 1) return 0;
  TVariable& value = NamedArgument(args[0]);
  const bool known = value.IsImageKind() || value.IsImage3DKind() || value.type == IMAGESTACK;
  if (!known) FailWith("Argument %s to SaveImage is not a valid image type", args[0]);
  if (!value.object) return 0;
  if (count == 1) {
    QString path;
    if (value.IsImageKind()) path = value.Image()->mFilePath;
    else if (value.IsImage3DKind()) path = value.Image3D()->filePath;
    else if (value.Stack()->GetImage(0)) path = value.Stack()->GetImage(0)->mFilePath;
    if (path.isEmpty()) {
      ReportWith("The image %s does not have a file path", args[0]);
      ret_value.SetNumber(0.0f);
      return 1;
    }
    if (value.IsImageKind()) {
      if (RefusedAsEmpty(value.Image(), args[0], path)) return 1;
      return WriteResult(value.Image()->Save(), path);
    }
    if (value.IsImage3DKind()) return WriteResult(value.Image3D()->Save(path), path);
    return WriteResult(value.Stack()->Save(path), path);
  }
  const ImageFileType kind =
      ImageFileType(count == 3 ? CheckedScriptInt(NumberArgument(args[2]), "SaveImage") : int(kGray16TiffFile));
  if (args[1].type != STRING || !args[1].GetText() || !args[1].GetText()[0]) {
    ret_value.SetNumber(0.0f);
    return 1;
  }
  QString path = ScriptFilePath(QByteArray(args[1].GetText()).left(511).constData());
  if (value.IsImageKind()) {
    if (RefusedAsEmpty(value.Image(), args[0], path)) return 1;
    return WriteResult(value.Image()->DoSaveAs(path, kind, true), path);
  }
  if (value.IsImage3DKind()) {
    // The volume remembers its file, as an image does, for the one-argument form.
    const bool written = value.Image3D()->Save(path);
    if (written) value.Image3D()->SetFilePath(MRCFileNameFor(path));
    return WriteResult(written, path);
  }
  return WriteResult(value.Stack()->Save(path), path);
}

int call_ExportImage() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  if (count < 2) return 0;
  TImage* image = ImageArgument(NamedArgument(args[0]), "Argument %s to ExportImage is not an image");
  if (!image) FailWith("The Image %s does not exist", args[0]);
  const ImageDataType type =
      ImageDataType(count >= 3 ? CheckedScriptInt(NumberArgument(args[2]), "ExportImage") : int(FloatData));
  const bool swap = count >= 4 && NumberArgument(args[3]) != 0.0f;
  if (args[1].type != STRING || !args[1].GetText() || !args[1].GetText()[0]) {
    ret_value.SetNumber(0.0f);
    return 1;
  }
  QString path = ScriptFilePath(QByteArray(args[1].GetText()).left(511).constData());
  if (RefusedAsEmpty(image, args[0], path)) return 1;
  return WriteResult(image->Export(path, type, swap), path);
}
