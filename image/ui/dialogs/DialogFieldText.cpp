#include "image/ui/dialogs/DialogFieldText.h"

#include <cstdio>
#include <cstdlib>

QString FormatValue(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return QString::fromLatin1(text);
}

float FieldNumber(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  return float(std::atof(bytes.constData()));
}

bool IsNumberText(const QString& text) {
  bool ok = false;
  text.trimmed().toDouble(&ok);
  return ok;
}

bool FieldEdited(const QString& written, const QString& now) { return FieldNumber(written) != FieldNumber(now); }
