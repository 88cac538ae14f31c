#include "core/numeric/SaveFileChooser.h"

namespace {
SaveFileChooser& installedChooser() {
  static SaveFileChooser chooser;
  return chooser;
}
}  // namespace

SaveFileChooser SetSaveFileChooser(SaveFileChooser chooser) {
  SaveFileChooser previous = std::move(installedChooser());
  installedChooser() = std::move(chooser);
  return previous;
}

bool ChooseSaveFile(const char* prompt, const char* defaultName, QString& path, unsigned kind, unsigned) {
  if (!installedChooser()) return false;
  const QString chosen = installedChooser()(QString::fromUtf8(prompt ? prompt : ""),
                                            QString::fromUtf8(defaultName ? defaultName : ""), kind);
  if (chosen.isEmpty()) return false;
  path = chosen;
  return true;
}
