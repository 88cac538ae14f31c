// OpenImage, OpenWithDialog, OpenStack and DisplayCrystalFile: image files
// by name, by dialog or as raw data, multi-image files as stacks, and
// structure files in crystal windows. The script folder is the same after
// every call as before it.

#include <QByteArray>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>
#include <exception>
#include <functional>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/CrystalUi.h"
#include "crystal/OpenStructureFile.h"
#include "crystal/TCrystal.h"
#include "image/ImageOwner.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/TSectionImage.h"
#include "image/formats/ImageImport.h"
#include "image/hdf5/HDFImport.h"
#include "core/files/ScriptFolder.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWindows.h"

using namespace imageBuiltins;

namespace scriptOpening {

// Puts the script folder back when a call ends, whatever a reader changed.
class TScriptFolderKeeper {
public:
  TScriptFolderKeeper() : mSaved(gTheScriptFilePath) {}
  ~TScriptFolderKeeper() { gTheScriptFilePath = mSaved; }
  TScriptFolderKeeper(const TScriptFolderKeeper&) = delete;
  TScriptFolderKeeper& operator=(const TScriptFolderKeeper&) = delete;

private:
  QString mSaved;
};

// The path of a file-name argument by the file-name rule (at most 511
// characters of the text).
QString PathOfText(const char* text) { return ScriptFilePath(QByteArray(text).left(511).constData()); }

void ReportMissingFile(const char* text) {
  char message[600];
  std::snprintf(message, sizeof message, "The file %s was not found", text);
  PutMessage(message);
}

// Runs a reader; one that throws ends the run with "Error reading" and the
// path, so that no exception leaves through the interpreter.
template <class Result>
Result ReadGuarded(const QString& path, const std::function<Result()>& read) {
  try {
    return read();
  } catch (ScriptAbort&) {
    throw;
  } catch (...) {
    const QByteArray text = (QStringLiteral("Error reading ") + path).toLocal8Bit();
    ScriptExecutionError(text.constData());
  }
}

// True when the suffix contains the text, letter case ignored.
bool SuffixHas(const QString& suffix, const char* text) { return suffix.contains(QLatin1String(text), Qt::CaseInsensitive); }

// The image of a file by its suffix, or null after the reader's message; an
// unknown suffix gives null after its own message.
TImage* ReadBySuffix(const QString& path) {
  const QString suffix = QFileInfo(path).suffix();
  if (SuffixHas(suffix, "dat") || SuffixHas(suffix, "raw") || SuffixHas(suffix, "wav") || SuffixHas(suffix, "bin"))
    return ImportRawFile(path);
  if (SuffixHas(suffix, "tif")) return ImportTiffFile(path);
  if (SuffixHas(suffix, "dm3")) return ImportGatanDM3File(path);
  if (SuffixHas(suffix, "dm4")) return ImportGatanDM4File(path);
  if (SuffixHas(suffix, "ebn")) return ImportEBNFile(path);
  if (SuffixHas(suffix, "mrc")) return ImportMRCFile(path);
  if (SuffixHas(suffix, "ser")) return ImportSERFile(path);
  if (SuffixHas(suffix, "emd") || SuffixHas(suffix, "hdf") || SuffixHas(suffix, "h5")) return ImportHDFFile(path);
  PutMessage("Cannot read the image. Invalid Image file extension");
  return nullptr;
}

// Leaves a stack read from a file in ret_value, which owns it.
int ReturnStack(TImageStack* stack) {
  ReturnObject(stack, IMAGESTACK);
  return 1;
}

// Leaves an image read from a file in ret_value by its kind tag: a volume's
// section gives the volume, a stack's image the stack.
int ReturnRead(TImage* image, int plannedKind) {
  const uint32_t kind = image->GetType();
  if (kind == FourCharCode("sect")) {
    if (auto* section = dynamic_cast<TSectionImage*>(image); section && section->volume)
      return ReturnVolume(section->volume);
  }
  if (kind == FourCharCode("stkI") && image->mImageStack) return ReturnStack(image->mImageStack);
  return ReturnObject(image, image->IsComplex() ? COMPLEXIMAGE : plannedKind);
}

// The image of the open-image dialog, or the end of the run.
TImage* ChosenImage() {
  const ScriptWindowHooks& hooks = GetScriptWindowHooks();
  TImage* image = hooks.chooseAndReadImage ? hooks.chooseAndReadImage() : nullptr;
  if (!image) ScriptExecutionError("No image chosen");
  return image;
}

// A stack read from a multi-image file by its suffix; null for another
// suffix, or after a message for a file that holds no stack.
TImageStack* ReadStack(const QString& path) {
  const QString suffix = QFileInfo(path).suffix();
  if (SuffixHas(suffix, "mrc")) return new TImageStack(path, true);
  std::unique_ptr<ImageFileReader> reader;
  if (SuffixHas(suffix, "dm3")) reader = std::make_unique<TDM3File>(path);
  else if (SuffixHas(suffix, "dm4")) reader = std::make_unique<TDM4File>(path);
  else if (SuffixHas(suffix, "ser")) reader = std::make_unique<TSerFile>(path);
  else return nullptr;
  for (TImage* more : reader->moreImages) DeleteImageWithOwner(more);
  if (reader->stack) return reader->stack;
  DeleteImageWithOwner(reader->image);
  const QByteArray text = (QStringLiteral("Error reading ") + path + QStringLiteral(": it holds no image stack")).toLocal8Bit();
  ScriptExecutionError(text.constData());
}

}  // namespace scriptOpening

using namespace scriptOpening;

int call_openimage() {
  TScriptFolderKeeper keeper;
  const TScriptState& s = *gScript;
  const bool complexTarget =
      s.gScriptVariable && (s.gScriptVariable->type == COMPLEXIMAGE || s.gScriptVariable->type == COMPLEXIMAGE3D);
  if (complexTarget) gScript->gScriptVariableIsComplex = true;
  const int planned = complexTarget ? COMPLEXIMAGE : IMAGE;
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  ret_value.type = IMAGE;
  if (count == 0) return ReturnRead(ChosenImage(), planned);
  const bool isText = args[0].type == STRING && args[0].GetText() && args[0].GetText()[0];
  if (count <= 2 && !isText) ScriptExecutionError("openimage must be called with a string");
  if (!isText) return 0;
  const char* text = args[0].GetText();
  const QString path = PathOfText(text);
  RequireExistingFile(text, path);
  if (count <= 2) {
    TImage* image = ReadGuarded<TImage*>(path, [&] { return ReadBySuffix(path); });
    if (!image) ScriptExecutionError("Image is nullptr");
    image->mModified = false;
    QSettings().setValue("images/opendirectory", QFileInfo(QString::fromLatin1(text)).absolutePath());
    return ReturnRead(image, IMAGE);
  }
  const ScriptRounding nearest = ScriptRounding::Nearest;
  const int width = CheckedScriptInt(NumberArgument(args[1]), "OpenImage", nearest),
            height = CheckedScriptInt(NumberArgument(args[2]), "OpenImage", nearest);
  const ImageDataType type =
      ImageDataType(count >= 4 ? CheckedScriptInt(NumberArgument(args[3]), "OpenImage", nearest) : int(FloatData));
  const int offset = count >= 5 ? CheckedScriptInt(NumberArgument(args[4]), "OpenImage", nearest) : 0;

  const bool swap = count == 6 && inear(NumberArgument(args[5])) != 0;
  if (width < 1 || height < 1) ScriptExecutionError("The width and height of a raw image must be at least 1");
  TImage* image = ReadGuarded<TImage*>(path, [&] { return new TImage(path, width, height, type, offset, swap, true); });
  if (!image->GetArray()) {
    // The reader has said why.
    delete image;
    ScriptExecutionError("Image is nullptr");
  }
  return ReturnObject(image, planned);
}

int call_openwithdialog() {
  TScriptFolderKeeper keeper;
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  return ReturnImage(ChosenImage());
}

int call_openstack() {
  TScriptFolderKeeper keeper;
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  if (count == 0) {
    TImage* image = ChosenImage();
    if (image->GetType() == FourCharCode("stkI") && image->mImageStack) return ReturnStack(image->mImageStack);
    char message[600];
    std::snprintf(message, sizeof message, "The Image %s is not a Stack Image", image->GetName().toLatin1().constData());
    DeleteImageWithOwner(image);
    PutMessage(message);
    return 0;
  }
  if (count != 1 || args[0].type != STRING || !args[0].GetText() || !args[0].GetText()[0]) return 0;
  const char* text = args[0].GetText();
  const QString path = PathOfText(text);
  RequireExistingFile(text, path);
  TImageStack* stack = ReadGuarded<TImageStack*>(path, [&] { return ReadStack(path); });
  if (!stack) return 0;
  stack->SetFilePath(path);
  return ReturnStack(stack);
}

int call_DisplayCrystalFile() {
  TScriptFolderKeeper keeper;
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  TCrystalObject* object = nullptr;
  if (count == 0) {
    object = FromDocumentWithDialog();
  } else if (count == 1 && args[0].type == STRING && args[0].GetText() && args[0].GetText()[0]) {
    const char* text = args[0].GetText();
    const QString path = PathOfText(text);
    if (!QFileInfo::exists(path)) ReportMissingFile(text);
    const QString suffix = QFileInfo(path).suffix();
    const bool structure = SuffixHas(suffix, "at") || SuffixHas(suffix, "xyz") || SuffixHas(suffix, "cif") ||
                           SuffixHas(suffix, "ems");
    if (structure && QFileInfo::exists(path))
      object = ReadGuarded<TCrystalObject*>(path, [&] { return CrystalFromStructureFile(path); });
  }
  auto* crystal = dynamic_cast<TCrystal*>(object);
  CrystalUiFactory* factory = GetCrystalUiFactory();
  if (crystal && factory && factory->HasCrystalWindow())
    factory->DisplayCrystal(crystal);
  else
    delete object;
  return 0;
}
