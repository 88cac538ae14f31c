// Surface(img) shows a copy of a real image as a 3-D surface plot;
// IsoSurface(vol, iso [, flag [, opacity]]) shows the iso-surface of a copy
// of a 3-D image at the iso value. Both windows own their copies, so the
// script's image stays its own and the window outlives the run.

#include <QString>

#include "image/ImageWindowHooks.h"
#include "image/SurfaceViewHooks.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltinSupport.h"
#include "script/interpreter/InterpreterState.h"
#include "script/values/TVariable.h"

using namespace imageBuiltins;

namespace scriptDisplay {
// Whether a name is empty or untitled (DisplayAndLookUp.cpp). The windows
// are titled after their images, an untitled one after its variable, as
// ShowImage names it; copies of images do not carry the name themselves.
bool IsUntitled(const QString& name);
}  // namespace scriptDisplay

using scriptDisplay::IsUntitled;

int call_surface() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) < 1) return 0;
  TVariable& value = NamedArgument(args[0]);
  if (!IsRealImageKind(value)) FailWith("Argument %s to Surface is not a real image", args[0]);
  if (!value.Image()) {
    ReportWith("The Image %s does not exist", args[0]);
    return 0;
  }
  // Only the surface plot window shows an image as a surface.
  if (!HasImageWindowMaker(kDisplaySurface)) return 0;
  TImage* image = value.Image();
  auto* copy = new TImage(*image);
  copy->SetName(IsUntitled(image->GetName()) ? QString::fromLatin1(args[0].name) : image->GetName());
  copy->SetDisplayType(kDisplaySurface);
  copy->Display(nullptr, nullptr);
  if (!copy->GetWindow()) delete copy;
  return 0;
}

int call_IsoSurface() {
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  if (count < 2) return 0;
  TVariable& value = NamedArgument(args[0]);
  if (value.type != IMAGE3D) FailWith("Argument %s to Surface is not a real image3D", args[0]);
  TImage3D* volume = value.Image3D();
  if (!volume) {
    ReportWith("The Image3D %s does not exist", args[0]);
    return 0;
  }
  const float isoValue = NumberArgument(args[1]);
  const bool singleColour = count >= 3 && NumberArgument(args[2]) != 0.0f;
  const float opacity = count >= 4 ? NumberArgument(args[3]) : 1.0f;
  const IsoSurfaceWindowOpener& open = GetIsoSurfaceWindowOpener();
  if (!open) return 0;
  auto* copy = new TImage3D(volume, nullptr);
  copy->name = IsUntitled(volume->name) ? QString::fromLatin1(args[0].name) : volume->name;
  if (!open(copy, isoValue, singleColour, opacity)) delete copy;
  return 0;
}
