#include "core/numeric/SaveFileChooser.h"

#include <QFileInfo>

#include "core/messaging/FourCharCode.h"

namespace {
SaveFileChooser& installedChooser() {
  static SaveFileChooser chooser;
  return chooser;
}

struct SaveFileFolders {
  std::function<QString()> script;
  std::function<QString()> structure;
};

SaveFileFolders& installedFolders() {
  static SaveFileFolders folders;
  return folders;
}

struct SaveFileKindRow {
  unsigned kind;
  const char* filter;
  const char* suffix;
};

constexpr SaveFileKindRow kSaveFileKinds[] = {
    {FourCharCode("STRC"), "Text Files (*.at *.lay *.xyz)", "at"},
    {FourCharCode("TEXT"), "Text Files (*.txt)", "txt"},
    {FourCharCode("TIFF"), "Image Files (*.tif)", "tif"},
    {FourCharCode("MRC "), "Image Files (*.mrc)", "mrc"},
    {FourCharCode("BIN "), "Image Files (*)", "raw"},
};

const SaveFileKindRow* rowOf(unsigned kind) {
  for (const SaveFileKindRow& row : kSaveFileKinds)
    if (row.kind == kind) return &row;
  return nullptr;
}
}  // namespace

SaveFileChooser SetSaveFileChooser(SaveFileChooser chooser) {
  SaveFileChooser previous = std::move(installedChooser());
  installedChooser() = std::move(chooser);
  return previous;
}

void SetSaveFileScriptFolder(std::function<QString()> scriptFolder) {
  installedFolders().script = std::move(scriptFolder);
}

void SetSaveFileStructureFolder(std::function<QString()> structureFolder) {
  installedFolders().structure = std::move(structureFolder);
}

unsigned SaveFileKindOf(const QString& proposedName, unsigned kind) {
  static const struct {
    const char* suffix;
    unsigned kind;
  } kSuffixes[] = {{"at", FourCharCode("STRC")},  {"lay", FourCharCode("STRC")}, {"xyz", FourCharCode("STRC")},
                   {"tif", FourCharCode("TIFF")}, {"tiff", FourCharCode("TIFF")}, {"mrc", FourCharCode("MRC ")},
                   {"txt", FourCharCode("TEXT")}, {"pdb", FourCharCode("TEXT")}};
  const QString suffix = QFileInfo(proposedName).suffix();
  for (const auto& row : kSuffixes)
    if (suffix.compare(QLatin1String(row.suffix), Qt::CaseInsensitive) == 0) return row.kind;
  return kind;
}

QString SaveFileFilter(unsigned kind) {
  const SaveFileKindRow* row = rowOf(kind);
  return row ? QString::fromLatin1(row->filter) : QString();
}

QString SaveFileSuffix(unsigned kind) {
  const SaveFileKindRow* row = rowOf(kind);
  return row ? QString::fromLatin1(row->suffix) : QString();
}

QString SaveFileStartPath(const QString& proposedName, unsigned kind) {
  if (proposedName.contains(QLatin1Char('/'))) return proposedName;
  const SaveFileFolders& folders = installedFolders();
  QString folder = folders.script ? folders.script() : QString();
  if (kind == FourCharCode("STRC") && folders.structure) {
    const QString structureFolder = folders.structure();
    if (!structureFolder.isEmpty()) folder = structureFolder;
  }
  return folder + QLatin1Char('/') + (proposedName.isEmpty() ? QStringLiteral("untitled") : proposedName);
}

bool ChooseSaveFile(const char* prompt, const char* defaultName, QString& path, unsigned kind, unsigned) {
  if (!installedChooser()) return false;
  const QString name = QString::fromUtf8(defaultName ? defaultName : "");
  const QString chosen = installedChooser()(QString::fromUtf8(prompt ? prompt : ""), name, SaveFileKindOf(name, kind));
  if (chosen.isEmpty()) return false;
  path = chosen;
  return true;
}

bool ChooseSaveStructureFile(const char* prompt, const char* defaultName, QString& path) {
  return ChooseSaveFile(prompt, defaultName, path, FourCharCode("STRC"));
}
