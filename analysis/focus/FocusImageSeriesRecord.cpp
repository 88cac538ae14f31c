#include "analysis/focus/FocusImageSeriesRecord.h"

#include "analysis/reconstruction/SeriesNumbering.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

#include "analysis/MALLines.h"
#include "analysis/SeriesFiles.h"
#include "core/files/FileKinds.h"
#include "core/numeric/Messages.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/formats/RawReaders.h"

TFocusImageSeriesRecord gFocusImageSeriesRecord;

TFocusImageSeriesRecord::~TFocusImageSeriesRecord() { delete imageStack; }

void TFocusImageSeriesRecord::SetImageStack(TImageStack* stack) {
  if (stack == imageStack) return;
  delete imageStack;
  imageStack = stack;
}

TImageStack* TFocusImageSeriesRecord::ReleaseImageStack() {
  TImageStack* stack = imageStack;
  imageStack = nullptr;
  return stack;
}

ImageSourceKind ImageSourceKindOfPath(const QString& path) {
  switch (FileKindOfPath(path)) {
  case FileKind::RawImage: return kSourceRaw;
  case FileKind::TiffImage: return kSourceTiff;
  case FileKind::DM3Image: return kSourceDM3;
  case FileKind::DM4Image: return kSourceDM4;
  case FileKind::EBNImage: return kSourceEBN;
  case FileKind::MRCImage: return kSourceMRC;
  case FileKind::SERImage: return kSourceSER;
  default: return kSourceHDF;
  }
}

namespace {

void CopyLatin1(char* field, size_t capacity, const QString& text) {
  const QByteArray bytes = text.toLatin1();
  const size_t n = std::min(size_t(bytes.size()), capacity - 1);
  std::memcpy(field, bytes.constData(), n);
  field[n] = '\0';
}

const char* NumberPattern(int format) {
  switch (format) {
  case 1: return "%s%02d%s";
  case 2: return "%s%03d%s";
  default: return "%s%d%s";
  }
}

} // namespace

void SetSeriesBaseName(TFocusImageSeriesRecord& record, const QString& text) {
  CopyLatin1(record.baseName, sizeof record.baseName, text);
}

void SetSeriesNameSuffix(TFocusImageSeriesRecord& record, const QString& text) {
  CopyLatin1(record.nameSuffix, sizeof record.nameSuffix, text);
}

QString SeriesImageName(const TFocusImageSeriesRecord& record, int index) {
  const int16_t number = int16_t(record.firstImageNumber + int16_t(index) * record.numberIncrement);
  char name[256];
  std::snprintf(name, sizeof name, NumberPattern(record.numberFormat), record.baseName, int(number), record.nameSuffix);
  return QString::fromLatin1(name);
}

QString SeriesImagePath(const TFocusImageSeriesRecord& record, int index) {
  return record.seriesFolder + QLatin1Char('/') + SeriesImageName(record, index);
}

bool DetectSeriesNumbering(const QString& fileName, TFocusImageSeriesRecord& record) {
  const std::optional<SeriesNumber> number =
      FindSeriesNumber(QString::fromLatin1(fileName.toLatin1()), QString::fromLatin1(record.baseName));
  if (!number) return false;
  record.numberFormat = number->numberFormat;
  record.firstImageNumber = number->firstNumber;
  SetSeriesNameSuffix(record, number->suffix);
  return true;
}

TImage* ReadSeriesImage(const TFocusImageSeriesRecord& record, const QString& path) {
  switch (record.fileKind) {
  case kSourceRaw: {
    RawImageFileRecord raw;
    const QFileInfo info(path);
    raw.fileName = info.completeBaseName();
    raw.fileLength = info.size();
    raw.imageWidth = record.imageWidth;
    raw.imageHeight = record.imageHeight;
    raw.dataType = record.rawDataType;
    raw.bytesPerPixel = int16_t(BytesPerPixel(record.rawDataType));
    raw.byteOffset = record.rawHeaderOffset;
    raw.swapBytes = record.rawSwapBytes;
    return ImportRawFile(path, raw);
  }
  case kSourceTiff: return ImportTiffFile(path);
  case kSourceDM3: return ImportGatanDM3File(path);
  case kSourceDM4: return ImportGatanDM4File(path);
  case kSourceEBN: return ImportEBNFile(path);
  case kSourceMRC: return ImportMRCFile(path);
  case kSourceSER: return ImportSERFile(path);
  default: return nullptr;
  }
}

namespace {

void ApplyMALSettings(const MALSeriesLines& mal, TFocusImageSeriesRecord& record) {
  record.calibration = mal.nmPerPixel * kMALAngstromPerNm;
  record.voltage = mal.voltage;
  record.cs = mal.cs;
  record.divergence = mal.convergence;
  record.delta = mal.deltaNm * kMALAngstromPerNm;
  record.numImages = mal.numImages;
  record.focusStep = mal.focusStepNm * kMALAngstromPerNm;
  record.focusStart = mal.firstFocusAngstrom();
}

} // namespace

bool ReadMALSeriesSettings(const QString& path, TFocusImageSeriesRecord& record) {
  MALSeriesLines mal;
  if (!ReadMALFile(path, MALLinesUse{}, mal)) return false;
  ApplyMALSettings(mal, record);
  return true;
}

TImage* ReadImageSeriesFromMALFile(const QString& path, TFocusImageSeriesRecord** recordAddress) {
  if (recordAddress == nullptr || *recordAddress == nullptr) return nullptr;
  TFocusImageSeriesRecord& record = **recordAddress;
  MALSeriesLines mal;
  if (!ReadMALFile(path, MALLinesUse{.layout = true}, mal)) return nullptr;
  record.seriesFolder = QFileInfo(path).absolutePath();
  ApplyMALSettings(mal, record);

  // The series is numbered as its files are named, so browsing and the
  // search read the files the MAL file names.
  SetSeriesBaseName(record, mal.seriesName + QLatin1Char('_') + mal.suffixWord);
  SetSeriesNameSuffix(record, QStringLiteral(".dat"));
  record.firstImageNumber = mal.firstNumber;
  record.numberFormat = 0;
  record.numberIncrement = 1;

  RawImageFileRecord& raw = RawImportDefaults();
  raw.dataType = UInt16Data;
  raw.bytesPerPixel = 2;
  raw.imageWidth = raw.imageHeight = mal.imageSize;
  raw.byteOffset = mal.headerLength;
  raw.swapBytes = mal.swapFlag == 0;
  record.fileKind = kSourceRaw;
  record.imageWidth = record.imageHeight = mal.imageSize;
  record.rawDataType = UInt16Data;
  record.rawHeaderOffset = mal.headerLength;
  record.rawSwapBytes = raw.swapBytes;

  const QString imageName = SeriesImageName(record, 0);
  const QString imagePath = record.seriesFolder + QLatin1Char('/') + imageName;
  if (!QFileInfo::exists(imagePath)) {
    PutMessage(QStringLiteral("The file %1 can not be found at this location").arg(imageName));
    return nullptr;
  }
  TImage* image = ReadSeriesImage(record, imagePath);
  if (image) record.filePath = imagePath;
  return image;
}
