#include "image/formats/ImageEncoders.h"

#include <cmath>

#include "image/ImagePalette.h"
#include "image/TImage.h"
#include "image/formats/ImageFileData.h"
#include "image/formats/TiffWriter.h"

namespace image_encoders {

namespace {

void appendNumber(QByteArray& line, float v) { line += QByteArray::number(double(v), 'f', 6); }

} // namespace

bool WriteText(ImageFileSink& sink, const float* data, int width, int height, TextForm form) {
  const bool complex = form != TextForm::Real;
  QByteArray line;
  for (int y = 0; y < height; ++y) {
    line.clear();
    const float* row = data + (complex ? 2 : 1) * int64_t(y) * width;
    for (int x = 0; x < width; ++x) {
      switch (form) {
      case TextForm::Real:
        line += '\t';
        appendNumber(line, row[x]);
        break;
      case TextForm::ComplexParenthesed:
        line += "(\t";
        appendNumber(line, row[2 * x]);
        line += '\t';
        appendNumber(line, row[2 * x + 1]);
        line += ')';
        break;
      case TextForm::ComplexTrailingTab:
        appendNumber(line, row[2 * x]);
        line += '\t';
        appendNumber(line, row[2 * x + 1]);
        line += '\t';
        break;
      case TextForm::ComplexLeadingTab:
        line += '\t';
        appendNumber(line, row[2 * x]);
        line += '\t';
        appendNumber(line, row[2 * x + 1]);
        break;
      }
    }
    line += '\n';
    if (!sink.Write(line)) return false;
  }
  return true;
}

TArray WorkingCopy(const TImage& image, bool directStorage) {
  TArray copy(*image.GetArray());
  // Every value is kept: a saved transform holds its Nyquist row and column.
  if (directStorage && copy.storageMode == ReciprocalSpaceStorage) copy.ShiftToRealSpaceStorage();
  return copy;
}

std::vector<float> ReduceComplex(const TArray& array, int mode) {
  const int64_t n = int64_t(array.width) * array.height;
  std::vector<float> out(static_cast<size_t>(n));
  const float* d = array.data;
  for (int64_t i = 0; i < n; ++i) {
    const float re = d[2 * i], im = d[2 * i + 1];
    float v;
    switch (mode) {
    case kPhase: v = std::atan2(im, re); break;
    case kIntensity: v = re * re + im * im; break;
    case kRealPart: v = re; break;
    case kImaginaryPart: v = im; break;
    default: v = std::hypot(re, im); break;
    }
    out[size_t(i)] = v;
  }
  return out;
}

std::vector<float> GreyLevels(const TImage& image, const float* values, int width, int height, int scale) {
  TImage mapped(width, height, FloatData, values, image.mGamma);
  mapped.mLimitsFixed = image.mLimitsFixed;
  mapped.mBlackLimit = image.mBlackLimit;
  mapped.mWhiteLimit = image.mWhiteLimit;
  mapped.mContrast = image.mContrast;
  mapped.mBrightness = image.mBrightness;
  mapped.mLogScale = image.mLogScale;
  mapped.SetGrayScaleContrast(scale);
  const float* d = mapped.GetArray()->data;
  return std::vector<float>(d, d + int64_t(width) * height);
}

bool HasPalette(const TImage& image) { return image.GetPalette() != nullptr && image.GetPalette()->count > 0; }

bool WriteTiffHead(ImageFileSink& sink, const TImage& image, int tiffType, int width, int height, bool fftOrder) {
  // The strip's byte count is a 32-bit field: larger images cannot be written.
  if (TiffStripBytes(tiffType, uint32_t(width), uint32_t(height)) > 0xFFFFFFFFull) return false;
  const TiffResolution r = TiffResolutionOf(image);
  const QByteArray description = fftOrder ? QByteArray(kFFTOrderLabel) : QByteArray();
  if (!sink.Write(TiffDirectoryBytes(tiffType, uint32_t(width), uint32_t(height), r.unit, r.x, r.y, description)))
    return false;
  if (tiffType == kTiffPalette8) {
    // 256 records: the palette's own, the rest zero.
    const TPalette* p = image.GetPalette();
    return sink.Write(TiffPaletteBytes(p ? p->entries : nullptr, p ? std::min<int>(p->count, 256) : 0));
  }
  return true;
}

bool WriteEBNHeader(ImageFileSink& sink, int16_t kindCode, int32_t width, int32_t height) {
  char h[14];
  const int32_t offset = 14;
  std::memcpy(h, &kindCode, 2);
  std::memcpy(h + 2, &width, 4);
  std::memcpy(h + 6, &height, 4);
  std::memcpy(h + 10, &offset, 4);
  return sink.Write(h, 14);
}

} // namespace image_encoders
