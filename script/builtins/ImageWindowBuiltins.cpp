// An image's size, name and centre of mass, and the size, position and
// selection of the window that shows it. Images, 3-D images (their section
// image) and stacks (their current image) are accepted where the window
// matters; windows are reached through the script's window hooks.

#include <QRect>
#include <cstdio>

#include "core/drawing/TObjectSurface.h"
#include "core/drawing/TString.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltinSupport.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWindows.h"
#include "script/values/TVariable.h"

using namespace imageBuiltins;

namespace imageWindowBuiltins {

int Width(const TImage* image) { return image->GetArray()->width; }
int Height(const TImage* image) { return image->GetArray()->height; }

// The resolved image of a call with exactly count arguments; null (no value)
// for another count or after the missing-image message.
TImage* WindowCallImage(TVariable* args, int n, int count, const char* kindMessage) {
  if (n != count) return nullptr;
  ret_value.type = UNTYPED;
  return ResolvedImage(args[0], kindMessage);
}

void SelectWholeImage(TImage* image) {
  const auto& hooks = GetScriptWindowHooks();
  if (!image->GetWindow() || !hooks.setSelectionRect) return;
  TRect r;
  SetRect(&r, 0, 0, Width(image), Height(image));
  hooks.setSelectionRect(image->GetWindow(), r);
}

}  // namespace imageWindowBuiltins

using namespace imageWindowBuiltins;

int call_CenterOfMass() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 3) return 0;
  ret_value.type = UNTYPED;
  TVariable& source = Resolve(args[0]);
  if (!IsRealImageKind(source)) Fail("Argument %s to CenterOfMass is not an image", args[0].name);
  TImage* image = source.Image();
  if (!image) {
    Report("The Image %s does not exist", args[0].name);
    return 0;
  }
  OutputVariable(args[1], "CenterOfMass");
  OutputVariable(args[2], "CenterOfMass");
  float x = 0.0f, y = 0.0f;
  image->CenterOfMass(x, y);
  SetOutput(args[1], x, "CenterOfMass");
  SetOutput(args[2], y, "CenterOfMass");
  return 0;
}

int call_getsize() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 3) return 0;
  ret_value.type = UNTYPED;
  TImage* image = ImageOrReport(args[0], "Argument %s to GetSize is not an image");
  if (!image) return 0;
  OutputVariable(args[1], "GetSize");
  OutputVariable(args[2], "GetSize");
  SetOutput(args[1], float(Width(image)), "GetSize");
  SetOutput(args[2], float(Height(image)), "GetSize");
  return 0;
}

int call_getwidth() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) == 0) return 0;
  TImage* image = ResolvedImage(args[0], "Argument %s to GetWidth is not an image");
  if (!image) return 0;
  ret_value.SetNumber(float(Width(image)));
  return 1;
}

int call_getheight() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) == 0) return 0;
  TImage* image = ResolvedImage(args[0], "Argument %s to GetHeight is not an image");
  if (!image) return 0;
  ret_value.SetNumber(float(Height(image)));
  return 1;
}

int call_getname() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) == 0) return 0;
  TImage* image = ResolvedImage(args[0], "Argument %s to GetName is not an image");
  if (!image) return 0;
  const QByteArray name = image->GetName().toLatin1();
  ret_value.SetString(name.constData());
  return 1;
}

int call_getwindowsize() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  TImage* image = WindowCallImage(args, n, 3, "Argument %s to GetWindowSize is not an image");
  if (!image || !image->GetWindow()) return 0;
  const QRect g = image->GetWindow()->geometry();
  SetOutput(args[1], float(g.width()), "GetWindowSize");
  SetOutput(args[2], float(g.height()), "GetWindowSize");
  return 0;
}

int call_setwindowsize() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  TImage* image = WindowCallImage(args, n, 3, "Argument %s to SetWindowSize is not an image");
  if (!image || !image->GetWindow()) return 0;
  const int w = CheckedScriptInt(args[1].GetNumber(), "SetWindowSize", ScriptRounding::Nearest),
            h = CheckedScriptInt(args[2].GetNumber(), "SetWindowSize", ScriptRounding::Nearest);
  if (w < 1 || h < 1) ScriptExecutionError("The window size must be positive");

  TObjectWindow* window = image->GetWindow();
  const QRect g = window->geometry();
  window->setGeometry(QRect(g.topLeft(), QSize(w, h)));
  return 0;
}

int call_getwindowposition() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  TImage* image = WindowCallImage(args, n, 3, "Argument %s to GetWindowPosition is not an image");
  if (!image || !image->GetWindow()) return 0;
  const auto& hooks = GetScriptWindowHooks();
  const QPoint p = hooks.windowPosition ? hooks.windowPosition(image->GetWindow()) : image->GetWindow()->pos();
  SetOutput(args[1], float(p.x()), "GetWindowPosition");
  SetOutput(args[2], float(p.y()), "GetWindowPosition");
  return 0;
}

int call_setwindowposition() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  TImage* image = WindowCallImage(args, n, 3, "Argument %s to SetWindowPosition is not an image");
  if (!image || !image->GetWindow()) return 0;
  const QPoint p(ScriptIndex(args[1].GetNumber()), ScriptIndex(args[2].GetNumber()));
  const auto& hooks = GetScriptWindowHooks();
  if (hooks.setWindowPosition) hooks.setWindowPosition(image->GetWindow(), p);
  else image->GetWindow()->move(p);
  return 0;
}

int call_getselection() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 5) return 0;
  ret_value.SetNumber(0.0f);
  TImage* image = ResolvedImage(args[0], "Argument %s to GetSelection is not an image");
  if (!image) {
    ret_value.DeAllocate();
    return 0;
  }
  for (int i = 1; i < 5; ++i) OutputVariable(args[i], "GetSelection");
  FRect r;
  SetRect(&r, 0.0f, 0.0f, float(Width(image)), float(Height(image)));
  const auto& hooks = GetScriptWindowHooks();
  if (image->GetWindow() && hooks.selectionRect && hooks.selectionRect(image->GetWindow(), r))
    ret_value.SetNumber(1.0f);
  SetOutput(args[1], float(r.top), "GetSelection");
  SetOutput(args[2], float(r.left), "GetSelection");
  SetOutput(args[3], float(r.bottom), "GetSelection");
  SetOutput(args[4], float(r.right), "GetSelection");
  return 1;
}

int call_setselection() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  TImage* image = WindowCallImage(args, n, 5, "Argument %s to SetSelection is not an image");
  if (!image) return 0;
  if (!image->GetWindow()) {
    Report("SetSelection: The Image %s is not displayed", args[0].name);
    return 0;
  }
  TRect r;
  SetRect(&r, ScriptIndex(args[2].GetNumber()), ScriptIndex(args[1].GetNumber()), ScriptIndex(args[4].GetNumber()),
          ScriptIndex(args[3].GetNumber()));
  const auto& hooks = GetScriptWindowHooks();
  if (hooks.setSelectionRect) hooks.setSelectionRect(image->GetWindow(), r);
  return 0;
}

int call_expandselection() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  TImage* image = WindowCallImage(args, n, 1, "Argument %s to ExpandSelection is not an image");
  if (image) SelectWholeImage(image);
  return 0;
}
