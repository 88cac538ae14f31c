#include "analysis/reconstruction/SeriesAlignment.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <exception>
#include <memory>
#include <utility>

#include "core/progress/EngineHooks.h"
#include "core/progress/RunningCalculations.h"
#include "analysis/TIERecord.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/ImageOwner.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"

namespace {

AlignedImagesShower& shower() {
  static AlignedImagesShower s;
  return s;
}

void processPendingSeriesEvents() {
  ProcessEngineEvents();
}

// Ends the command on a cancel request: status "Canceled", the stop taken
// back unless it is the stop of an outer work.
bool canceled() {
  if (!gAbort.load()) return false;
  WriteStatus("Canceled");
  TakeBackTheStopOfTheWork();
  return true;
}

void release(std::vector<TImage*>& images) {
  for (TImage* image : images) delete image;
  images.clear();
}

// Image i of a numbered series by the record's file format; null when there
// is no reader or the file gives no image. A reader that throws is passed on.
TImage* readNumberedImage(const TIERecord& record, const QString& path) {
  if (record.imageFileFormat == 0)
    return new TImage(path, int(record.imageWidth), int(record.imageHeight), ImageDataType(record.imageDataType),
                      int(record.dataOffset), record.byteSwap, true);
  return ImportImageOfFileKind(int(record.imageFileFormat), path);
}

// A raw image whose file could not be read has no pixels.
bool readable(const TImage* image) { return image && image->GetArray() && image->GetArray()->count > 0; }

// The image by itself: an image that a stack or volume of its own shows is
// copied out of it.
TImage* standalone(TImage* image) {
  if (image && ImageHasOwner(image)) {
    auto* copy = new TImage(*image, nullptr);
    DeleteImageWithOwner(image);
    return copy;
  }
  return image;
}

} // namespace

bool ReadSeriesImages(TIERecord& record, std::vector<TImage*>& images) {
  const int n = record.numImages;
  if (record.imageStack) {
    for (int i = 0; i < n; ++i) {
      TImage* source = record.imageStack->GetImage(short(i));
      if (!source) {
        Report(QString::asprintf("Canceled. Could not set Image # %d\n", i + 1));
        release(images);
        return false;
      }
      images.push_back(new TImage(*source, nullptr));
    }
    delete record.imageStack;
    record.imageStack = nullptr;
    return true;
  }
  for (int b = 0; b < n; ++b) {
    WriteStatus(QString::asprintf("Reading image #%d", b + 1).toUtf8().constData());
    const QString path = SeriesImagePath(record, b);
    TImage* image = nullptr;
    try {
      image = readNumberedImage(record, path);
    } catch (const std::exception&) {
      image = nullptr;
    }
    if (!readable(image)) {
      delete image;
      PutMessage(QStringLiteral("Canceled. Could not open file %1").arg(QFileInfo(path).fileName()));
      release(images);
      return false;
    }
    images.push_back(standalone(image));
  }
  return true;
}

void CalibrateImage(TImage& image, float sampling) {
  image.mCalibrationX = image.mCalibrationY = sampling;
  image.mPhysicalWidth = float(image.Width()) * sampling;
  image.mPhysicalHeight = float(image.Height()) * sampling;
  image.mCalibrationUnit = 1;
  image.UpdateCalibrationUnitString();
}

// ---- preprocessing ----

void image_RemoveCCDDefects(TImage* image) {
  if (image) image->RemoveCCDDefects(10.0f);
}

void image_Preprocess(TImage* image, TIERecord* record) {
  if (!image || !image->GetArray() || !record) return;
  TArray& a = *image->GetArray();
  if (record->lowFrequencyFilter) {
    const double mean = a.Mean();
    image->mMean = mean;
    image->AnnularHighPassFilter(record->lowFrequencyCutoff, 0, false);
    *image->GetArray() += float(mean);
  }
  if (record->highFrequencyFilter) image->AnnularLowPassFilter(record->highFrequencyCutoff, 0);
  if (record->wienerFilter) {
    image->wienerFilter(1.0f);
    image->GetArray()->floor(0.0f);
    image->Update(true);
  }
  image->GetArray()->InvalidateStatistics();
}

void image_normalize(TImage* image) {
  if (!image || !image->GetArray()) return;
  TArray& a = *image->GetArray();
  const double mean = a.Mean();
  image->mMean = mean;
  a /= float(mean);
  a -= 1.0f;
  a.InvalidateStatistics();
}

void image_normalize(TImage* image, FRect* area) {
  if (!image || !image->GetArray()) return;
  TArray& a = *image->GetArray();
  const double mean = a.Mean(area);
  image->mMean = mean;
  if (std::fabs(mean) > 0.001) a /= float(mean);
  else a += 1.0f;
  a.InvalidateStatistics();
}

void image_normalize(TImage* image, FRect* area, float value) {
  if (!image || !image->GetArray()) return;
  TArray& a = *image->GetArray();
  const double mean = a.Mean(area);
  image->mMean = mean;
  if (std::fabs(double(value) - mean) <= 0.1) return;
  if (std::fabs(value) > 0.001f) a /= value;
  else a += 1.0f;
  a.InvalidateStatistics();
}

void image_onlyPositiveValue(TImage* image) {
  if (!image || !image->GetArray()) return;
  TArray& a = *image->GetArray();
  const float m = a.Min();
  if (m <= 0.0f) {
    a += 0.001f - m;
    a.InvalidateStatistics();
  }
}

// ---- the series alignment ----

AlignedImagesShower SetAlignedImagesShower(AlignedImagesShower s) { return std::exchange(shower(), std::move(s)); }

void ShowAlignedImages(const TIERecord& record, std::vector<TImage*>& images) {
  if (shower()) shower()(record, images);
  release(images);
}

QString ImageShiftFilePath(const TIERecord& record) {
  return record.directory + '/' + record.baseName + QStringLiteral("_ImageShifts.txt");
}

bool WriteImageShiftFile(const QString& path, const std::vector<ImageShift>& shifts) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QByteArray text;
  for (const ImageShift& s : shifts) text += QString::asprintf("%.4f\t%.4f\n", double(s.x), double(s.y)).toLatin1();
  return file.write(text) == text.size() && file.flush();
}

QString AlignedImageName(const TIERecord& record, const QString& base, int i, const QString& suffix) {
  const int digits = record.numberFormat == 1 ? 2 : record.numberFormat == 2 ? 3 : 1;
  return base + QStringLiteral("%1").arg(record.firstIndex + i, digits, 10, QLatin1Char('0')) + suffix;
}

namespace {

QString dottedExtension(const QString& extension) {
  if (extension.isEmpty() || extension.startsWith('.')) return extension;
  return '.' + extension;
}

bool writeFailed(const QString& path) {
  PutMessage(QStringLiteral("Error writing %1").arg(QFileInfo(path).fileName()));
  return false;
}

} // namespace

bool SaveAlignedImages(const TIERecord& record, const std::vector<TImage*>& images) {
  const QString base = record.baseName + QStringLiteral("aligned_");
  const QString extension = dottedExtension(record.extension);
  const ImageDataType type = ImageDataType(record.imageDataType);
  for (int i = 0; i < int(images.size()); ++i) {
    TImage* image = images[size_t(i)];
    QString suffix = extension;
    ImageFileType kind = kBinaryFloatFile;
    switch (record.imageFileFormat) {
    case 0: case 7: break;
    case 1: suffix = QStringLiteral(".tif"); kind = kFloatTiffFile; break;
    case 2: case 3: case 4: suffix.clear(); break;
    case 5: break;
    default: return true;
    }
    QString path = record.directory + '/' + AlignedImageName(record, base, i, suffix);
    const bool written = record.imageFileFormat == 5 ? image->SaveAsMRCFile(path)
                                                     : image->Save(path, type, record.byteSwap, kind);
    if (!written) return writeFailed(path);
  }
  return true;
}

bool ExportAlignedImages(const TIERecord& record, const std::vector<TImage*>& images, const QString& folder,
                         const QString& base, int dataType) {
  for (int i = 0; i < int(images.size()); ++i) {
    QString path = folder + '/' + AlignedImageName(record, base, i, QStringLiteral(".raw"));
    if (!images[size_t(i)]->Export(path, ImageDataType(dataType), false)) return writeFailed(path);
  }
  return true;
}

void AlignImageSeries(TIERecord* record) {
  if (!record) return;
  // The alignment hands out events: it is a work, and none starts beside another.
  const WorkScope work(QStringLiteral("the image series alignment"), QStringLiteral("Align Image Series"));
  if (work.Refused()) return;
  const int n = record->numImages;
  std::vector<TImage*> images;
  WriteStatus("Allocating Images");
  processPendingSeriesEvents();
  if (canceled()) return;
  if (!ReadSeriesImages(*record, images)) return;
  processPendingSeriesEvents();
  processPendingSeriesEvents();
  if (canceled()) {
    release(images);
    return;
  }
  for (TImage* image : images) CalibrateImage(*image, record->sampling);
  WriteStatus("Aligning Images");
  std::vector<ImageShift> shifts =
      AlignImages(images.data(), n, record->alignmentMethod, record->phaseCorrelationCutoff,
                  record->microscope.focusStep, 0.0f, nullptr, record->integerPixelShifts);
  processPendingSeriesEvents();
  if (canceled()) {
    release(images);
    return;
  }
  if (record->exportImageShifts) {
    shifts.resize(size_t(n));
    const QString path = ImageShiftFilePath(*record);
    Report(QStringLiteral("\nSaving Image Shifts to File: %1\n").arg(path));
    if (!WriteImageShiftFile(path, shifts))
      PutMessage(QStringLiteral("Unable to save the Image Shifts to the File: %1").arg(path));
  }
  if (record->saveAlignedImages) SaveAlignedImages(*record, images);
  WriteStatus("Finished");
  ShowAlignedImages(*record, images);
}
