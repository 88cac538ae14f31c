#include "app/StartupSteps.h"

namespace {
QStringList& steps() {
  static QStringList list;
  return list;
}
} // namespace

void RecordStartupStep(const char* name) { steps() << QString::fromLatin1(name); }
QStringList StartupSteps() { return steps(); }
void ClearStartupSteps() { steps().clear(); }
