#include "analysis/refinement/RefinementProgress.h"

#include <QFile>

#include "core/numeric/Messages.h"

bool OpenRefinementLog(QFile& log, const QString& path, const char* header) {
  log.setFileName(path);
  bool ok = log.open(QIODevice::WriteOnly | QIODevice::Truncate);
  if (ok) ok = log.write(header) > 0;
  if (!ok) {
    const QString why = log.errorString();
    log.close();
    Report(QString("The log file %1 could not be created (%2); the refinement goes on without it\n").arg(path, why));
  }
  return ok;
}
