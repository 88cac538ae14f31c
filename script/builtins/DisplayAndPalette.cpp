// How an image is shown: its display type (raster image, surface plot, line
// plot, table, Argand plot, complex line plot), its black and white limits,
// zoom, logarithmic display, palette and colour look-up table. They work on
// the script's own image and redraw its window when it is shown.

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/drawing/TObjectSurface.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "image/ImagePalette.h"
#include "image/SurfaceViewHooks.h"
#include "image/TImage.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltinSupport.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWindows.h"
#include "script/values/TVariable.h"

using namespace imageBuiltins;

namespace displayBuiltins {

// The first keyword the text contains (any case), counted from 1; 0 when
// it contains none.
int TextChoice(const char* text, std::initializer_list<const char*> keywords) {
  const QString t = QString::fromLatin1(text ? text : "");
  int i = 1;
  for (const char* k : keywords) {
    if (t.contains(QLatin1String(k), Qt::CaseInsensitive)) return i;
    ++i;
  }
  return 0;
}

// The number of the window's tag text ("A3" gives 3), -1 without one.
int WindowNumber(TObjectWindow* window) {
  const char* tag = window->GetWindowTag();
  if (!tag || !tag[0] || !tag[1]) return -1;
  return std::atoi(tag + 1);
}

// The image (shown or not) in the mode: a shown image gives its window to a
// copy in the new mode, which the window of that mode shows from then on.
void ApplyDisplayMode(TVariable& variable, int mode, bool displayHidden) {
  TImage* image = variable.Image();
  TObjectWindow* window = image->GetWindow();
  // The images of stacks and volumes belong to their windows' documents.
  if (!window || image->mImageStack || image->mImage3D) {
    image->SetDisplayType(ImageDisplayMode(mode));
    // The window that opens owns the image from then on.
    if (!window && displayHidden) image->Display(nullptr, nullptr);
    return;
  }
  const int number = WindowNumber(window);
  auto* copy = new TImage(*image);
  copy->SetDisplayType(ImageDisplayMode(mode));
  image->CloseWindow();
  // The image the window let go of is the variable's own from now on (a
  // window tag's variable only borrowed it).
  variable.borrowed = 0;
  if (number >= 0) copy->mWindowTag = int16_t(number);
  copy->Display(nullptr, nullptr);
  if (!copy->GetWindow()) delete copy;
}

}  // namespace displayBuiltins

using namespace displayBuiltins;

int call_SetDisplayType() {
  ret_value.type = UNTYPED;
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  TVariable& variable = NamedImageVariable(args[0], "Argument %s to SetDisplayType is not an image");
  TImage* image = variable.Image();
  if (!image) {
    Report("The Image %s does not exist", args[0].name);
    return 0;
  }
  int type;
  if (args[1].type == STRING) {
    type = TextChoice(args[1].GetText(), {"Raster", "Surface", "RGB", "Line", "Table", "Argand", "Complex"});
    if (type == 0) type = 1;
  } else {
    type = CheckedScriptInt(args[1].GetNumber(), "SetDisplayType");
  }
  const bool complex = image->GetArray()->isComplex;
  if (type == kDisplayRGB) {
    Report("The mode RGB is currently unsupported\n");
    return 0;
  }
  if (type < 1 || type > 7 || ((type == 6 || type == 7) && !complex)) return 0;
  const int mode = type == kDisplayLinePlot && complex ? kDisplayComplexLinePlot : type;
  ApplyDisplayMode(variable, mode, type == kDisplayLinePlot);
  return 0;
}

int call_setlimits() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 3) return 0;
  TImage* image = CallerImage(args[0], "Argument %s to SetLimits is not an image");
  ret_value.type = UNTYPED;
  if (!image) return 0;
  image->SetBlackAndWhiteLimits(args[1].GetNumber(), args[2].GetNumber());
  RefreshShownImage(image);
  return 0;
}

int call_setmagnification() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  TImage* image = CallerImage(args[0], "Argument %s to SetMagnification is not an image");
  ret_value.type = UNTYPED;
  if (!image) return 0;
  const float m = args[1].GetNumber();
  if (!(m > 0.0f)) ScriptExecutionError("The magnification must be a positive number");
  image->mWindowMagnification = m;
  const auto& hooks = GetScriptWindowHooks();
  if (image->GetWindow() && hooks.setMagnification) hooks.setMagnification(image->GetWindow(), m);
  RefreshShownImage(image);
  return 0;
}

int call_getmagnification() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 0;
  TImage* image = CallerImage(args[0], "Argument %s to GetMagnification is not an image");
  if (!image) return 0;
  ret_value.SetNumber(image->mWindowMagnification);
  return 1;
}

int call_displayonlogscale() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  TImage* image = CallerImage(args[0], "Argument %s to DisplayOnLogScale is not an image");
  ret_value.type = UNTYPED;
  if (!image) return 0;
  image->mLogScale = ScriptIndex(args[1].GetNumber()) != 0;
  RefreshShownImage(image);
  return 0;
}

namespace displayBuiltins {

// A surface plot window colours its surface with a gradient of the palette,
// which it is given anew.
void RedrawPalette(TImage* image) {
  image->Update(true);
  TObjectWindow* window = image->GetWindow();
  const SurfacePaletteSetter& setSurfacePalette = GetSurfacePaletteSetter();
  if (window && window->GetWindowType() == FourCharCode("srfc") && setSurfacePalette)
    setSurfacePalette(window, image->GetPalette());
  RefreshShownImage(image);
}

}  // namespace displayBuiltins

int call_setpalette() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  TImage* image = CallerImage(args[0], "Argument %s to SetPalette is not an image");
  ret_value.type = UNTYPED;
  if (!image) return 0;
  int palette;
  if (args[1].type == STRING) {
    const int k = TextChoice(args[1].GetText(), {"gray", "lava", "blackbody", "rainbow"});
    palette = k == 2 || k == 3 ? 1 : k == 4 ? 2 : 0;
  } else {
    palette = CheckedScriptInt(args[1].GetNumber(), "SetPalette");
  }
  if (palette == 0) SetGrayScalePalette(image);
  else if (palette == 1) SetBlackBodyPalette(image);
  else if (palette == 2) SetRainbowPalette(image);
  RedrawPalette(image);
  return 0;
}

int call_setclut() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  TImage* image = CallerImage(args[0], "Argument %s to SetCLUT is not an image");
  ret_value.type = UNTYPED;
  if (!image) return 0;
  if (IsRealImageKind(args[1]) && args[1].Image()) image->SetColorTable(args[1].Image());
  RedrawPalette(image);
  return 0;
}
