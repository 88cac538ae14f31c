#include "gui/RecentFiles.h"

#include <QSettings>
#include <QStringList>

void PutPathAtHeadOfRecentList(const char* key, const QString& path) {
  QSettings settings;
  QStringList files = settings.value(key).toStringList();
  files.removeAll(path);
  files.prepend(path);
  while (files.size() > kMaxRecentFiles) files.removeLast();
  settings.setValue(key, files);
}

void RemovePathFromRecentList(const char* key, const QString& path) {
  QSettings settings;
  QStringList files = settings.value(key).toStringList();
  files.removeOne(path);
  settings.setValue(key, files);
  settings.sync();
}
