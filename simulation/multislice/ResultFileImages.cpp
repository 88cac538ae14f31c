#include "simulation/multislice/ResultFileImages.h"
#include "simulation/multislice/CellImageRows.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "simulation/multislice/ResultFileHeader.h"

namespace {

struct ReadResult {
  TImage* image = nullptr; // an image, or image 0 of its stack
  bool notResultFile = false;
};

// A record of the file (the engine's rows of one cell, nx by ny) as shown,
// at equal sampling.
TImage* shownRecord(const TArray& record, const ResultFileHeader& header) {
  const SimulationCell cell{header.a, header.b, header.gamma};
  TImage* image = ShownCellImage(record, cell, [](std::unique_ptr<TImage>& i) {
                    i->AdjustSampling();
                    return true;
                  }).release();
  image->mModified = false;
  return image;
}

void refuse(const QString& path, const QString& why) { PutMessage("Error reading the file " + path + ": " + why); }

ReadResult readResultFile(const QString& path) {
  ReadResult result;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    PutMessage("Unable to open the file " + path);
    return result;
  }
  const qint64 size = file.size();
  ResultFileHeader header;
  if (!DecodeResultHeader(file.read(kResultHeaderBytes), header)) {
    refuse(path, "its header is cut short");
    return result;
  }
  if (header.kind == ResultFileHeader::kNone) {
    result.notResultFile = true;
    return result;
  }
  const qint64 recordBytes = header.recordBytes();
  if (recordBytes <= 0) {
    refuse(path, QString("its header gives an image of %1 × %2 pixels").arg(header.nx).arg(header.ny));
    return result;
  }
  // Records counted from the file's size (an old header too, after 80
  // bytes); the count field is taken as it stands unless it is 1.
  const qint64 available = size > kResultHeaderBytes ? (size - kResultHeaderBytes) / recordBytes : 0;
  const qint64 count = header.count == 1 && available >= 2 ? available : qint64(header.count);
  const qint64 start = header.recordStart();
  if (count < 1 || count > INT32_MAX || start + count * recordBytes > size) {
    refuse(path, QString("it holds %1 records of %2 × %3 pixels, not %4")
                     .arg((size - start) / recordBytes)
                     .arg(header.nx)
                     .arg(header.ny)
                     .arg(count));
    return result;
  }
  if (!file.seek(start)) {
    refuse(path, "its records cannot be reached");
    return result;
  }
  std::unique_ptr<TArray> array;
  try {
    array = std::make_unique<TArray>(header.nx, header.ny, header.complex ? ComplexArraySpace : RealArraySpace);
  } catch (...) {
    PutOutOfMemory(QStringLiteral("reading the result file"));
    return result;
  }
  const QString name = QFileInfo(path).fileName();
  auto readRecord = [&] {
    return file.read(reinterpret_cast<char*>(array->data), recordBytes) == recordBytes;
  };
  if (count == 1) {
    if (!readRecord()) {
      refuse(path, "its record cannot be read");
      return result;
    }
    TImage* image = shownRecord(*array, header);
    image->SetName(name);
    result.image = image;
    return result;
  }
  auto stack = std::make_unique<TImageStack>();
  for (qint64 i = 0; i < count; ++i) {
    if (!readRecord()) {
      PutMessage("Failed to read the file " + path);
      return result; // the stack frees the images read so far
    }
    stack->AddImage(shownRecord(*array, header));
  }
  stack->SetName(name);
  TImage* first = stack->GetImage(0);
  stack.release(); // image 0 points to its stack, which owns it
  result.image = first;
  return result;
}

TImage* readAsImageFile(const QString& path) {
  TImage* image = ReadImageFromFile(path);
  if (!image) return nullptr;
  image->mModified = false;
  image->mFileInfo = QFileInfo(path);
  image->mHasFile = true;
  return image;
}

} // namespace

TImage* imageFromSimulationFile(const QString& path) {
  ReadResult result = readResultFile(path);
  if (result.notResultFile) return readAsImageFile(path);
  return result.image;
}

bool DisplaySimulationOutput(const QString& path) {
  TImage* image = imageFromSimulationFile(path);
  if (!image) return false;
  ShowImportedImage(image);
  return true;
}
