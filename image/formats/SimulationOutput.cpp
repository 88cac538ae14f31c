// The simulation output writer: a result image written without questions,
// complex data reduced as gPrintFileOptionRec says. Nothing is recorded in
// the image.

#include <cmath>
#include <numbers>

#include "image/TImage.h"
#include "image/formats/ImageEncoders.h"
#include "image/formats/ImageWriters.h"
#include "image/formats/TiffWriter.h"

namespace {

// Phase of a complex value; on the imaginary axis (real part exactly 0) it
// is +pi/2 for a positive imaginary part and -pi/2 otherwise.
float phaseOf(float re, float im, bool degrees) {
  double p;
  if (re == 0.0f)
    p = im > 0.0f ? std::numbers::pi / 2 : -std::numbers::pi / 2;
  else
    p = std::atan2(double(im), double(re));
  return float(degrees ? p * 180.0 / std::numbers::pi : p);
}

std::vector<float> reduced(const TArray& a, int part, bool degrees) {
  const int64_t n = int64_t(a.width) * a.height;
  std::vector<float> v(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const float re = a.data[2 * i], im = a.data[2 * i + 1];
    switch (part) {
    case 0: v[size_t(i)] = std::hypot(re, im); break;
    case 2: v[size_t(i)] = phaseOf(re, im, degrees); break;
    default: v[size_t(i)] = re * re + im * im; break;
    }
  }
  return v;
}

double meanOf(const float* v, int64_t n) {
  double s = 0.0;
  for (int64_t i = 0; i < n; ++i) s += v[i];
  return n ? s / double(n) : 0.0;
}

bool writeOutput(const TImage& image, ImageFileSink& sink, int kind) {
  using namespace image_encoders;
  const TArray work(*image.GetArray());
  const int w = work.width, h = work.height;
  const int64_t n = int64_t(w) * h;
  const bool pairs = work.isComplex && gPrintFileOptionRec.complexPart == 3;
  const bool reducedComplex = work.isComplex && !pairs;
  // The 8-bit kind maps to grey levels anyway: its phases stay in radians.
  std::vector<float> values;
  if (reducedComplex)
    values = reduced(work, gPrintFileOptionRec.complexPart, gPrintFileOptionRec.phaseInDegrees != 0 && kind != kGray8TiffFile);
  else if (!pairs)
    values.assign(work.data, work.data + n);
  const float* v = pairs ? work.data : values.data();

  switch (kind) {
  case kTextFile: return WriteText(sink, v, w, h, pairs ? TextForm::ComplexLeadingTab : TextForm::Real);
  case kBinaryFloatFile: return sink.Write(v, (pairs ? 2 : 1) * n * int64_t(sizeof(float)));
  case kMRCFile: {
    const TMRCFileHeader header = MRCHeaderOf(image, v, pairs);
    return sink.Write(header.bytes, 1024) && sink.Write(v, (pairs ? 2 : 1) * n * int64_t(sizeof(float)));
  }
  case kFloatTiffFile:
    // Row 0 first, as every other kind.
    return WriteTiffHead(sink, image, pairs ? kTiffComplex64 : kTiffFloat32, w, h) &&
           sink.Write(v, (pairs ? 2 : 1) * n * int64_t(sizeof(float)));
  }
  // The grey and 16-bit kinds have no form of a pair: they take the modulus.
  std::vector<float> moduli;
  if (pairs) {
    moduli = reduced(work, 0, false);
    v = moduli.data();
  }
  switch (kind) {
  case kGray8TiffFile: {
    const std::vector<float> grey = GreyLevels(image, v, w, h, 255);
    return WriteTiffHead(sink, image, HasPalette(image) ? kTiffPalette8 : kTiffGray8, w, h) &&
           WriteConverted<uint8_t>(sink, grey.data(), n);
  }
  case kGray16TiffFile: {
    const double factor = meanOf(v, n) < 100.0 ? 10000.0 : 1.0;
    return WriteTiffHead(sink, image, kTiffGray16, w, h) && WriteConverted<uint16_t>(sink, v, n, factor);
  }
  case kMALFile: {
    if (pairs) return WriteConverted<uint16_t>(sink, work.data, 2 * n, 5000.0);
    if (reducedComplex) return WriteConverted<uint16_t>(sink, v, n, 5000.0);
    return WriteConverted<uint16_t>(sink, v, n, meanOf(v, n) < 100.0 ? 10000.0 : 1.0);
  }
  case kEBNFile: {
    float maximum = 0.0f;
    for (int64_t i = 0; i < n; ++i) maximum = std::max(maximum, v[i]);
    const ScaleToMaximum s(16000.0, maximum);
    return WriteEBNHeader(sink, 5, w, h) && WriteConverted<uint16_t>(sink, v, n, s.multiplier, s.divisor);
  }
  default: return true;
  }
}

} // namespace

bool TImage::DoFile(QString& path, ImageFileType kind) {
  if (mArray == nullptr || mArray->data == nullptr) return false;
  if (kind < kTextFile || kind > kEBNFile) return true; // HDF5 and MATLAB: nothing written here
  ImageFileSink sink(path);
  if (!sink.IsOpen()) return false;
  if (!writeOutput(*this, sink, kind)) {
    sink.Cancel();
    return false;
  }
  return sink.Commit();
}
