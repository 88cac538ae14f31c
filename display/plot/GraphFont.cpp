#include "display/plot/GraphFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

void SubstituteMonacoFont() {
  static bool installed = false;
  if (installed || !QGuiApplication::instance()) return;
  // The system's fixed font may name an alias ("monospace") that only the
  // font matching resolves; a substitute has to be the family it resolves to.
  const QString family = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
  QFont::insertSubstitution(QStringLiteral("monaco"), family);
  installed = true;
}

QFont GraphFont(int pointSize) {
  SubstituteMonacoFont();
  return QFont(QStringLiteral("monaco"), pointSize);
}
