#include "app/CIFDirectory.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "gui/QuorinGlobals.h"
#include "core/numeric/Messages.h"

QString cifDirectoryPath() {
  QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (!path.endsWith('/')) path += '/';
  return path + "cif";
}

void InitializeCIFDirectory() { InitializeCIFDirectory(getResourcesPath()); }

void InitializeCIFDirectory(const QString& resourceFolder) {
  const QString folder = cifDirectoryPath();
  QDir().mkpath(folder);
  if (!QDir(resourceFolder).exists()) return;
  struct Dictionary {
    const char* file;
    const char* failure;
  };
  const Dictionary dictionaries[] = {
      {"ddl_core", "Failed to copy the 'ddl' file to the App support location"},
      {"cif_mm.dic", "Failed to copy the 'cif_dict' file to the App support location"},
  };
  for (const Dictionary& dictionary : dictionaries) {
    const QString target = folder + '/' + dictionary.file;
    if (QFile::exists(target)) continue;
    if (!QFile::copy(QDir(resourceFolder).filePath(dictionary.file), target)) Report(dictionary.failure);
  }
}
