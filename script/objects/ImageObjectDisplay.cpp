// Image members: display settings, windows and saving; the member dispatch
// over the families.

#include <QFileInfo>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/drawing/TObjectSurface.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/SaveFileChooser.h"
#include "core/numeric/TArray.h"
#include "image/ImagePalette.h"
#include "image/TImage.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/builtins/PeakSupport.h"
#include "image/TPeak.h"
#include "image/peaks/TLattice.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/objects/ImageObjectMembers.h"
#include "script/objects/ImageObjectParts.h"
#include "script/objects/MemberTable.h"

namespace scriptImageObject {

using scriptMemberTable::Code;

namespace {

bool TextContains(const char* text, const char* word) {
  return QString::fromLatin1(text ? text : "").contains(QLatin1String(word), Qt::CaseInsensitive);
}

void SetPalette(TImageCall& call) {
  TImage* image = call.image;
  if (call.n < 1) return;
  TVariable& palette = call.args[0];
  if (palette.type == STRING) {
    const char* text = palette.GetText();
    if (TextContains(text, "gray")) SetGrayScalePalette(image);
    else if (TextContains(text, "lava") || TextContains(text, "blackbody")) SetBlackBodyPalette(image);
    else if (TextContains(text, "rainbow")) SetRainbowPalette(image);
    else SetGrayScalePalette(image);
  } else {
    switch (ScriptTruncate(palette.GetNumber())) {
      case 0: SetGrayScalePalette(image); break;
      case 1: SetBlackBodyPalette(image); break;
      case 2: SetRainbowPalette(image); break;
      default: break;
    }
  }
  Refresh(image);
}

void SetColourTable(TImageCall& call) {
  TImage* table = call.n == 1 && call.args[0].type == IMAGE ? ImageArgument(call.args[0], "") : nullptr;
  if (!table || table->Height() != 3 || table->GetArray()->isComplex)
    ScriptExecutionError("SetCLUT must be called with a real image of 3 rows (red, green, blue)");
  call.image->SetColorTable(table);
  Refresh(call.image);
}

int DisplayTypeOf(TVariable& type) {
  if (type.type != STRING) return ScriptTruncate(type.GetNumber());
  const char* text = type.GetText();
  static const char* const kWords[] = {"Raster", "Surface", "RGB", "Line", "Table", "Argand", "Complex"};
  for (int i = 0; i < 7; ++i)
    if (TextContains(text, kWords[i])) return i + 1;
  return kDisplayRaster;
}

// The number in a window tag ("W3" gives 3).
int16_t WindowNumber(const char* tag) { return tag && tag[0] ? int16_t(std::atoi(tag + 1)) : int16_t(-1); }

void SetDisplayType(TImageCall& call) {
  TImage* image = call.image;
  if (call.n < 1) return;
  const int type = DisplayTypeOf(call.args[0]);
  if (type == kDisplayRGB) {
    if (image->mDisplayType != kDisplayRGB) Report("The mode RGB is currently unsupported\n");
    return;
  }
  if (type == image->mDisplayType) return;
  image->SetDisplayType(ImageDisplayMode(type));
  TObjectWindow* window = image->GetWindow();
  if (!window) return;
  const int16_t number = WindowNumber(window->GetWindowTag());
  window->setWindowModified(false);
  image->CloseWindow();
  // The variable keeps its image; the new window shows a copy.
  auto* copy = new TImage(*image);
  copy->SetDisplayType(ImageDisplayMode(type));
  copy->mWindowTag = number;
  copy->Display(nullptr, nullptr);
  if (!copy->GetWindow()) delete copy;
}

void Save(TImageCall& call) {
  TImage* image = call.image;
  if (call.n == 0) {
    QString path;
    if (!ChooseSaveFile("Save Image as", image->GetName().toUtf8().constData(), path, FourCharCode("TEXT"))) return;
    // The chosen name's suffix says the kind (a .txt file holds text), else
    // the image saves in its own kind.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const ImageFileType kind = suffix == "txt" ? kTextFile
                               : suffix == "tif" || suffix == "tiff" ? kFloatTiffFile
                               : suffix == "mrc" ? kMRCFile
                                                 : ImageFileType(0);
    bool written = false;
    if (kind != 0) {
      written = image->DoSaveAs(path, kind, false);
    } else {
      image->SetFilePath(path);
      written = image->Save();
    }
    if (!written) PutMessage(QStringLiteral("Error writing ") + path);
    return;
  }
  if (call.args[0].type != STRING) ScriptExecutionError("Argument to Save must be a string");
  QString path = imageBuiltins::ScriptFilePath(call.args[0].GetText());
  const int kind = call.n >= 2 ? Truncated(call, 1) : 0;
  // Without a kind the image is written in its own file kind.
  const auto fileKind = ImageFileType(kind != 0 ? kind : image->mFileType);
  const bool written = image->DoSaveAs(path, fileKind, false);
  if (!written) PutMessage(QStringLiteral("Error writing ") + path);
  call.result->SetNumber(written ? 1.0f : 0.0f);
}

bool Display(uint32_t code, TImageCall& call) {
  TImage* image = call.image;
  switch (code) {
    case Code("dspl"):
      if (!image->GetWindow()) image->Display(nullptr, nullptr);
      Refresh(image);
      return true;
    case Code("updt"): Refresh(image); return true;
    case Code("dslg"):
      RequireTwoDimensions(*image);
      RequireCount(call, 1, "Wrong number of arguments to 'DisplayLogScale(Boolean(1,0))'");
      image->mLogScale = ScriptIndex(Number(call, 0)) != 0;

      Refresh(image);
      return true;
    case Code("BlWh"):
      RequireTwoDimensions(*image);
      RequireCount(call, 2, "SetBlackAndWhite must be called with values for black and white");
      image->SetBlackAndWhiteLimits(Number(call, 0), Number(call, 1));
      Refresh(image);
      return true;
    case Code("splt"): SetPalette(call); return true;
    case Code("iPlt"):
      InvertPalette(image);
      Refresh(image);
      return true;
    case Code("sLUT"): SetColourTable(call); return true;
    case Code("sDsT"): SetDisplayType(call); return true;
    case Code("surv"):
      image->SetSurveyMode(SurveyMode(Truncated(call, 0)));
      if (image->GetWindow() && image->GetWindow()->GetWindowType() == FourCharCode("iwnd")) Refresh(image);
      return true;
    case Code("save"): Save(call); return true;
    default: return false;
  }
}

// The peak list and lattice of the window that shows the image.
bool PeakMember(uint32_t code, TImageCall& call) {
  using namespace peakSupport;
  TImage* image = call.image;
  TObjectWindow* window = image->GetWindow();
  const bool overlays = IsImageWindow(window) || IsGraphWindow(window);
  switch (code) {
    case Code("hPks"):
      call.result->SetNumber(!window ? 0.0f : !overlays || WindowPeakList(window) ? 1.0f : 0.0f);
      return true;
    case Code("hLat"):
      call.result->SetNumber(!window ? 0.0f : !overlays || WindowLattice(window) ? 1.0f : 0.0f);
      return true;
    case Code("gPks"): {
      TPeakList* list = WindowPeakList(window);
      // The result value keeps a copy.
      if (list) call.result->SetImage(std::unique_ptr<TImage>(PeakListImage(list)).get());
      return true;
    }
    case Code("gLat"): {
      TLattice* lattice = WindowLattice(window);
      if (!lattice) return true;
      // Columns origin, u, v; x in row 0 and y in row 1.
      const float values[6] = {float(lattice->origin.x), float(lattice->u.x), float(lattice->v.x),
                               float(lattice->origin.y), float(lattice->u.y), float(lattice->v.y)};
      std::unique_ptr<TImage> result(imageBuiltins::NewFloatImage(3, 2, values));
      result->SetName("Lattice");
      call.result->SetImage(result.get());
      return true;
    }
    case Code("aPks"): {
      if (call.n != 1) ScriptExecutionError("AddPeakList must be called with a peak list image");
      TImage* rows = ImageArgument(call.args[0], "Argument %s to AddPeakList is not an image");
      RequirePeakColumns(rows, call.args[0]);
      AddPeakRowsToWindow(window, rows);
      return true;
    }
    default: return false;
  }
}

}  // namespace

bool RunDisplayMember(uint32_t code, TImageCall& call) { return Display(code, call) || PeakMember(code, call); }

void RunImageMember(uint32_t code, TImageCall& call) {
  if (!call.image->GetArray()) return;
  RunValueMember(code, call) || RunProcessingMember(code, call) || RunDisplayMember(code, call) ||
      RunWaveOpticsMember(code, call);
}

}  // namespace scriptImageObject
