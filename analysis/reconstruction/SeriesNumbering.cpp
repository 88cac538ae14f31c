#include "analysis/reconstruction/SeriesNumbering.h"

#include <QFileInfo>

std::optional<SeriesNumber> FindSeriesNumber(const QString& fileName, const QString& baseName) {
  qsizetype i = 0;
  while (i < fileName.size() && i < baseName.size() && fileName[i] == baseName[i]) ++i;
  if (i < fileName.size() && fileName[i] == '_') ++i;
  while (i < fileName.size() && !fileName[i].isDigit()) ++i;
  if (i >= fileName.size()) return std::nullopt;
  qsizetype end = i;
  while (end < fileName.size() && fileName[end].isDigit()) ++end;
  const QString digits = fileName.mid(i, end - i);
  SeriesNumber number;
  if (digits.size() >= 2 && digits[0] == '0') number.numberFormat = digits.size() == 2 ? 1 : digits.size() == 3 ? 2 : 0;
  // A run too long for a number keeps its first nine digits.
  number.firstNumber = digits.left(9).toInt();
  number.suffix = fileName.mid(end);
  return number;
}

QString SuggestedSeriesBaseName(const QString& fileName) {
  const QFileInfo info(fileName);
  const QString name = info.completeBaseName();
  if (info.suffix().contains(QLatin1String("dat"), Qt::CaseInsensitive) && name.contains('_'))
    return name.left(name.lastIndexOf('_') + 1);
  int end = int(name.size());
  while (end > 0 && name[end - 1].isDigit()) --end;
  return name.left(end);
}

bool SeriesNumberAfter(const QString& fileName, const QString& baseName, int& numberFormat, int& firstNumber) {
  const std::optional<SeriesNumber> number = FindSeriesNumber(fileName, baseName);
  if (!number) return false;
  numberFormat = number->numberFormat;
  firstNumber = number->firstNumber;
  return true;
}

QString SeriesFileNameOf(const QString& baseName, int numberFormat, int n, const QString& extension) {
  const int digits = numberFormat == 1 ? 2 : numberFormat == 2 ? 3 : 1;
  const QString number = n < 0 ? QString::number(n) : QStringLiteral("%1").arg(n, digits, 10, QLatin1Char('0'));
  return baseName + number + extension;
}
