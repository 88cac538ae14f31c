#include "tests/support/TestPaths.h"

QString SourceTreePath(const QString& relative) {
  return QStringLiteral(QUORIN_SOURCE_DIR "/") + relative;
}
