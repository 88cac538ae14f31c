// Images read from raw binary files: the file is described by the caller
// (size, pixel type, offset, byte order, row or column order) and checked
// against that description before any pixel is read.

#include "image/TImage.h"
#include "image/formats/RawReaders.h"

#include "core/numeric/Messages.h"

TImage::TImage(const QString& path, int width, int height, ImageDataType type, int offset, bool swap, bool rowOrder) {
  RawImageFileRecord record;
  record.imageWidth = width;
  record.imageHeight = height;
  record.imageDepth = 1;
  record.readFrom = record.readTo = 1;
  record.byteOffset = offset;
  record.imageAngle = 90.0f;
  record.dataType = type;
  record.swapBytes = swap;
  record.rowOrder = rowOrder;
  initialise();
  readRawFile(path, record);
}

TImage::TImage(const QString& path, const RawImageFileRecord& record) {
  initialise();
  mGamma = record.imageAngle;
  RawImageFileRecord one = record;
  one.imageDepth = 1;
  one.readFrom = one.readTo = 1;
  readRawFile(path, one);
}

void TImage::readRawFile(const QString& path, const RawImageFileRecord& record) {
  const RawDecodeResult decoded = DecodeRawFile(path, record);
  if (!decoded.ok || decoded.images.empty()) {
    // An empty image: 0 x 0, no pixel array, not modified.
    adoptArray(nullptr, false);
    mModified = false;
    QString message = decoded.error;
    if (message.isEmpty()) message = QStringLiteral("Error reading raw image file ") + path;
    Report(message + QStringLiteral("\n"));
    PutMessage(message);
    return;
  }
  const DecodedImage& image = decoded.images.front();
  adoptArray(new TArray(image.width, image.height, image.complex ? ComplexArraySpace : RealArraySpace,
                        image.pixels.data()),
             true);
  mRealSpace = true;
  SetMeanAndStandardDeviation();
  SetFilePath(path);
  SetName(path);
  mModified = false;
}
