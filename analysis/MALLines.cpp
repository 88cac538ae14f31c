#include "analysis/MALLines.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>

#include <cstdio>

#include "analysis/SeriesFiles.h"
#include "core/numeric/Messages.h"

namespace {

constexpr int kMALLineCount = 29;
constexpr int kMALLastRequiredLine = 19;

QString FirstMALWord(const char* line) {
  const QString text = QString::fromLatin1(line).trimmed();
  return text.section(QRegularExpression(QStringLiteral("\\s+")), 0, 0).left(255);
}

// A name of the series' files must stay in the MAL file's folder.
bool IsPlainMALName(const QString& name) {
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
         !name.contains(QStringLiteral(".."));
}

QString NoNumber(int line) { return QStringLiteral("line %1 does not hold a number").arg(line); }

bool MALFloat(const QByteArray& text, int line, float& value, QString* problem) {
  if (std::sscanf(text.constData(), "%f", &value) == 1) return true;
  *problem = NoNumber(line);
  return false;
}

bool MALInteger(const QByteArray& text, int line, int& value, QString* problem) {
  if (std::sscanf(text.constData(), "%d", &value) == 1) return true;
  *problem = NoNumber(line);
  return false;
}

} // namespace

float MALSeriesLines::firstFocusAngstrom() const {
  return (focusStartNm + float(firstNumber - 1) * focusStepNm) * kMALAngstromPerNm;
}

QString MALSeriesLines::firstImageName() const {
  return seriesName + QLatin1Char('_') + suffixWord + QString::number(firstNumber) + QStringLiteral(".dat");
}

bool ReadMALLines(QIODevice& file, MALLinesUse use, MALSeriesLines& out, QString* problem) {
  QByteArray lines[kMALLineCount + 1];
  int count = 0;
  char buffer[256];
  while (count < kMALLineCount && ReadLine(buffer, sizeof buffer, file)) lines[++count] = QByteArray(buffer);
  if (count < kMALLastRequiredLine) {
    *problem = QStringLiteral("it ends before line %1").arg(count + 1);
    return false;
  }
  const bool series = use.layout;
  MALSeriesLines mal;
  mal.seriesName = FirstMALWord(lines[1].constData());
  mal.suffixWord = FirstMALWord(lines[2].constData());
  if (series && std::sscanf(lines[4].constData(), "%d ,%d ,%d", &mal.headerLength, &mal.imageSize, &mal.swapFlag) != 3) {
    *problem = QStringLiteral("line 4 does not hold the header length, image size and byte order");
    return false;
  }
  const struct {
    int line;
    float* value;
  } floats[] = {{5, &mal.nmPerPixel}, {10, &mal.voltage},  {11, &mal.cs},           {12, &mal.convergence},
                {13, &mal.deltaNm},   {17, &mal.focusStartNm}, {18, &mal.focusStepNm}};
  for (const auto& f : floats)
    if (!MALFloat(lines[f.line], f.line, *f.value, problem)) return false;
  if (use.vibrationAndAperture &&
      (!MALFloat(lines[8], 8, mal.vibrationNm, problem) || !MALFloat(lines[14], 14, mal.apertureInvNm, problem)))
    return false;
  if (!MALInteger(lines[16], 16, mal.numImages, problem) || !MALInteger(lines[19], 19, mal.firstNumber, problem))
    return false;
  if (mal.numImages < 1 || mal.numImages > 32767) {
    *problem = QStringLiteral("line 16 holds %1 images").arg(mal.numImages);
    return false;
  }
  if (mal.firstNumber < 1 || mal.firstNumber > 32767) {
    *problem = QStringLiteral("line 19 holds the first image number %1").arg(mal.firstNumber);
    return false;
  }
  if (count >= 25) mal.zeroBeamWord = FirstMALWord(lines[25].constData());
  if (count >= 26) mal.alignmentWord = FirstMALWord(lines[26].constData());
  if (series) {
    if (mal.imageSize <= 0 || mal.imageSize > 65536 || mal.headerLength < 0) {
      *problem = QStringLiteral("its image size %1 or header length %2 cannot be used").arg(mal.imageSize).arg(mal.headerLength);
      return false;
    }
    if (!IsPlainMALName(mal.seriesName) || !IsPlainMALName(mal.suffixWord)) {
      *problem = QStringLiteral("its series name or suffix is not a plain file name");
      return false;
    }
  }
  out = mal;
  return true;
}

bool ReadMALFile(const QString& path, MALLinesUse use, MALSeriesLines& out) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QString problem;
  if (ReadMALLines(file, use, out, &problem)) return true;
  PutMessage(QStringLiteral("Error reading the MAL file %1: %2").arg(QFileInfo(path).fileName(), problem));
  return false;
}
