#pragma once
// The names of a numbered image series: image i of a series is
// baseName + number + suffix, number = first + i × increment, written plain,
// as two or as three digits (number format 0, 1, 2). The set-up dialogs of
// the reconstructions, the stack-from-files dialog and the focus search all
// read a series by these rules.

#include <QString>

#include <optional>

// The number a file name carries after its base name.
struct SeriesNumber {
  int numberFormat = 0; // 1 for a two-digit run with a leading 0, 2 for such a three-digit run, else 0
  int firstNumber = 0;
  QString suffix;       // the rest of the name after the digits, point included
};

// Skips what the name shares with the base name, then one "_", and reads the
// first run of digits; none when no digit follows.
std::optional<SeriesNumber> FindSeriesNumber(const QString& fileName, const QString& baseName);

// The base name suggested by the first file of a series (file name without
// folder): for a ".dat" file with an underscore, the name up to its last
// underscore; otherwise the name before its suffix without its last digits.
QString SuggestedSeriesBaseName(const QString& fileName);

// Kept for the dialogs that want the numbering without the suffix.
bool SeriesNumberAfter(const QString& fileName, const QString& baseName, int& numberFormat, int& firstNumber);

// The name of number n of the series (extension with its point).
QString SeriesFileNameOf(const QString& baseName, int numberFormat, int n, const QString& extension);
