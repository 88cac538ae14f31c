#include "app/CIFDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "gui/QuorinGlobals.h"
#include "core/numeric/Messages.h"

namespace {

// The shipped file copied beside the target and renamed over it, so that a
// failed copy leaves the old one; the copy keeps the shipped file's time,
// by which a later start sees whether the shipped file changed since.
bool CopyDictionary(const QString& source, const QString& target) {
  const QString partial = target + ".partial";
  QFile::remove(partial);
  if (!QFile::copy(source, partial)) return false;
  QFile copy(partial);
  const bool stamped = copy.open(QIODevice::ReadWrite) &&
                       copy.setFileTime(QFileInfo(source).lastModified(), QFileDevice::FileModificationTime);
  copy.close();
  if (!stamped || (QFile::exists(target) && !QFile::remove(target)) || !QFile::rename(partial, target)) {
    QFile::remove(partial);
    return false;
  }
  return true;
}

}  // namespace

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
    const QString source = QDir(resourceFolder).filePath(dictionary.file);
    const QString target = folder + '/' + dictionary.file;
    const QFileInfo shipped(source), copy(target);
    if (copy.exists() && (!shipped.isFile() || copy.lastModified() >= shipped.lastModified())) continue;
    if (!CopyDictionary(source, target)) Report(dictionary.failure);
  }
}
