#include "core/numeric/OpenFileChooser.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace {
OpenFileChooser& installedOpenChooser() {
  static OpenFileChooser chooser;
  return chooser;
}

bool askOpenFile(const QString& caption, const QString& folder, const QString& filter, QString& path) {
  if (!installedOpenChooser()) return false;
  const QString chosen = installedOpenChooser()(caption, folder, filter);
  if (chosen.isEmpty()) return false;
  path = chosen;
  return true;
}

QString imageFolderSetting() { return QSettings().value(QStringLiteral("images/opendirectory")).toString(); }
}  // namespace

OpenFileChooser SetOpenFileChooser(OpenFileChooser chooser) {
  OpenFileChooser previous = std::move(installedOpenChooser());
  installedOpenChooser() = std::move(chooser);
  return previous;
}

bool ChooseOpenFile(QString& path) {
  return askOpenFile(QCoreApplication::translate("QuorinFiles", "Open Image File"), imageFolderSetting(),
                     QCoreApplication::translate("QuorinFiles",
                                                 "Image Files (*.dat *.ebn *.tif *.tiff *.mrc *.dm3 *.dm4 *.raw "
                                                 "*.ser *.wav *.emd *.hdf *.h5 *.bin)"),
                     path);
}

bool ChooseOpenTextFile(QString& path) {
  const QString folder = path.isEmpty() ? imageFolderSetting() : QFileInfo(path).absolutePath();
  return askOpenFile(QCoreApplication::translate("QuorinFiles", "Open File"), folder,
                     QCoreApplication::translate("QuorinFiles", "Text Files (*)"), path);
}

bool ChooseOpenFileIn(const QString& caption, const QString& folder, const QString& filter, QString& path) {
  return askOpenFile(caption, folder, filter, path);
}
