#include "analysis/reconstruction/MALFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>

#include "analysis/MALLines.h"
#include "analysis/TIERecord.h"
#include "core/numeric/Messages.h"
#include "image/TImage.h"
#include "image/formats/ImageImport.h"
#include "image/formats/RawReaders.h"

MALParameterRecord gMALParameterRecord;
MalOptionsRecord gMalOptionsRecord;

namespace {

// The 29 template lines with their default values (67 characters each).
constexpr std::array<const char*, 29> kTemplateLines = {
    "str         | Focal series name without '_00x.dat'   | char.   | 1|",
    "00          | 2-character suffix for output filename | char.   | 2|",
    "------------|----------------------------------------|---------| 3|",
    "0,512,0     | Header length, file size, swap attr.   | 3 x int.| 4|",
    "0.0061      | Sampling rate              [nm/pixel]  | real    | 5|",
    "0,0         | x and y offset from center [pixel]     | 2 x int.| 6|",
    "1.0         | MTF value at Nyquist       [-]         | real    | 7|",
    "0.0         | Vibration Amplitude        [nm]        | real    | 8|",
    "------------|----------------------------------------|---------| 9|",
    "300.        | Electron energy             [keV]      | real    |10|",
    "0.60        | Spherical aberr. constant   [mm]       | real    |11|",
    "0.2         | Semi-convergence angle      [mrad]     | real    |12|",
    "3.0         | Defocus spread              [nm]       | real    |13|",
    "12.5        | Objective aperture radius   [nm-1]     | real    |14|",
    "------------|----------------------------------------|---------|15|",
    "20          | Total number of images to be used      | integer |16|",
    "-230        | Defocus of image file \"_001.dat\" [nm]  | real    |17|",
    "-2.6        | Focal increment (underfoc. = - ) [nm]  | real    |18|",
    "1           | Number of first image file to be used  | integer |19|",
    "------------|----------------------------------------|---------|20|",
    "1           | Max. number of linear PAM iterations   | integer |21|",
    "3           | Number of non-linear PAM iterations    | integer |22|",
    "15          | Number of SD-MAL iterations            | integer |23|",
    "------------|----------------------------------------|---------|24|",
    "WEAK        | PAM with \"STRONG\" or \"WEAK\" zero beam  | char.   |25|",
    "OFF         | Positional alignment \"ON\" or \"OFF\"     | char.   |26|",
    "NOKEEP      | \"KEEP\" or \"NOKEEP\" intermediate EPWs   | char.   |27|",
    "NO          | Output difference images  (\"YES\"/\"NO\") | char.   |28|",
    "-------------------------------------------------------------------",
};

// The template line with its leading characters replaced by the value text;
// template characters the value does not cover stay.
QByteArray Overwritten(const char* line, const QByteArray& value) {
  QByteArray out(line);
  if (value.size() >= out.size()) return value;
  out.replace(0, value.size(), value);
  return out;
}

QByteArray Format(const char* format, double value) { return QByteArray(QString::asprintf(format, value).toLatin1()); }

}  // namespace

bool WriteMALParameterFile(QString& path, MALParameterRecord* record) {
  if (!record) return false;
  if (!QFileInfo(path).suffix().contains(QLatin1String("mal"), Qt::CaseInsensitive)) path += QStringLiteral(".mal");
  const QByteArray name = QFileInfo(path).completeBaseName().toLatin1().left(255);

  std::array<QByteArray, 29> values;
  // Line 1: the series name and one blank, nothing of the template behind a long name.
  values[0] = name + ' ';
  values[3] = QByteArray(QString::asprintf("0,%d,%d  ", int(record->imageSize), record->pcLineEndings ? 1 : 0).toLatin1());
  values[4] = Format("%.5f", record->sampling);
  values[7] = Format("%.4f", record->vibration);
  values[9] = Format("%.0f ", record->energy);
  values[10] = Format("%.2f ", record->cs);
  values[11] = Format("%.2f ", record->convergence);
  values[12] = Format("%.1f ", record->defocusSpread);
  values[13] = Format("%.1f ", record->aperture);
  values[15] = QByteArray(QString::asprintf("%d ", int(record->numberOfImages)).toLatin1());
  values[16] = Format("%.0f  ", record->firstDefocus);
  values[17] = Format("%.1f  ", record->focalIncrement);

  const QByteArray terminator = record->pcLineEndings ? QByteArray("\r\n") : QByteArray("\n");
  QByteArray text;
  for (size_t i = 0; i < kTemplateLines.size(); ++i) {
    if (i == 0 && values[0].size() >= 67) {
      text += values[0];  // a name that covers the whole template line
    } else {
      text += values[i].isEmpty() ? QByteArray(kTemplateLines[i]) : Overwritten(kTemplateLines[i], values[i]);
    }
    text += terminator;
  }
  // Through a temporary file: a failed write leaves no half-written file.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(text) != text.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

namespace {

void ApplyMALToReconstruction(const MALSeriesLines& mal, const QString& folder, TIERecord& record) {
  record.directory = folder;
  record.sampling = mal.nmPerPixel * kMALAngstromPerNm;
  record.isCalibrated = 1;
  TMicroscope& m = record.microscope;
  m.vibrationX = m.vibrationY = mal.vibrationNm * kMALAngstromPerNm;
  m.voltage = mal.voltage;
  m.cs = mal.cs;
  m.divergence = mal.convergence;
  m.delta = mal.deltaNm * kMALAngstromPerNm;
  m.outerAperture = mal.apertureInvNm / kMALAngstromPerNm;
  m.focus = mal.firstFocusAngstrom();
  m.focusStep = mal.focusStepNm * kMALAngstromPerNm;
  record.firstIndex = mal.firstNumber;
  record.customFocus = false;
  record.allocateArrays(mal.numImages);
  for (int i = 0; i < mal.numImages; ++i) record.focus[i] = m.focus + float(i) * m.focusStep;
  if (!mal.zeroBeamWord.isEmpty() && mal.zeroBeamWord != QLatin1String("STRONG")) record.nonLinearImaging = false;
  if (!mal.alignmentWord.isEmpty()) {
    const bool simulated = mal.alignmentWord == QLatin1String("OFF");
    record.imagesAreSimulated = simulated;
    record.alignImages = record.searchForFocus = !simulated;
  }
  record.baseName = mal.seriesName + QLatin1Char('_');
  record.extension = QStringLiteral(".dat");
  record.imageFileFormat = 0;
  record.imageDataType = int32_t(UInt16Data);
  record.imageWidth = record.imageHeight = mal.imageSize;
  record.dataOffset = mal.headerLength;
  record.byteSwap = mal.swapFlag == 0;
}

} // namespace

TImage* ReadImageSeriesFromMALFile(const QString& path, TIERecord** recordAddress) {
  if (recordAddress == nullptr || *recordAddress == nullptr) return nullptr;
  TIERecord& record = **recordAddress;
  MALSeriesLines mal;
  if (!ReadMALFile(path, MALLinesUse{.layout = true, .vibrationAndAperture = true}, mal)) return nullptr;
  const QString folder = QFileInfo(path).absolutePath();
  ApplyMALToReconstruction(mal, folder, record);

  RawImageFileRecord& raw = RawImportDefaults();
  raw.dataType = UInt16Data;
  raw.bytesPerPixel = 2;
  raw.imageWidth = raw.imageHeight = mal.imageSize;
  raw.byteOffset = mal.headerLength;
  raw.swapBytes = record.byteSwap;

  const QString imageName = mal.firstImageName();
  const QString imagePath = folder + QLatin1Char('/') + imageName;
  if (!QFileInfo::exists(imagePath)) {
    PutMessage(QStringLiteral("The file %1 can not be found at this location").arg(imageName));
    return nullptr;
  }
  RawImageFileRecord one = raw;
  const QFileInfo info(imagePath);
  one.fileName = info.completeBaseName();
  one.fileLength = info.size();
  one.rowOrder = true;
  TImage* image = ImportRawFile(imagePath, one);
  if (image) record.imagePath = imagePath;
  return image;
}
