#pragma once
// The byte layouts shared by the image writers (interactive save, re-save,
// series and export, simulation output). The writers prepare the values;
// these functions put them on the sink in the layout of their kind.

#include <QByteArray>

#include <vector>

#include "core/numeric/TArray.h"
#include "image/formats/ImageWriters.h"

class TImage;

namespace image_encoders {

// The text item of a pixel.
enum class TextForm {
  Real,               // "\t%f"
  ComplexParenthesed, // "(\t%f\t%f)"   (the save dialog)
  ComplexTrailingTab, // "%f\t%f\t"     (re-save)
  ComplexLeadingTab   // "\t%f\t%f"     (simulation output)
};
// Rows of text, "\n" after each row; locale-independent "%f" (six decimals).
bool WriteText(ImageFileSink& sink, const float* data, int width, int height, TextForm form);

// A copy of the image's pixels; in direct storage when asked.
TArray WorkingCopy(const TImage& image, bool directStorage);

// Real values of a complex array by the complex display mode (1 modulus,
// 2 phase in -pi..pi, 3 intensity, 4 real, 5 imaginary).
std::vector<float> ReduceComplex(const TArray& array, int mode);

// Maps the values to grey levels 0..scale as the image's grey-scale contrast
// does (its limits, contrast and brightness), on a temporary image.
std::vector<float> GreyLevels(const TImage& image, const float* values, int width, int height, int scale);

// Header and directory of a TIFF of the image's calibration, with the colour
// map for the palette layout; fftOrder marks pixels of a transform written as
// stored (kFFTOrderLabel as the ImageDescription).
bool WriteTiffHead(ImageFileSink& sink, const TImage& image, int tiffType, int width, int height, bool fftOrder = false);
// Values clipped and truncated to T, written row 0 first.
// Each value is multiplied by multiplier / divisor (in that order, so that
// the value equal to the divisor gives the multiplier exactly).
template <class T>
bool WriteConverted(ImageFileSink& sink, const float* values, int64_t count, double multiplier = 1.0,
                    double divisor = 1.0) {
  std::vector<T> out(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) out[size_t(i)] = ClipToType<T>(double(values[i]) * multiplier / divisor);
  return sink.Write(out.data(), int64_t(out.size() * sizeof(T)));
}
// Values scaled so that the maximum becomes target: the multiplier and the
// divisor of WriteConverted (all zero when no value is positive).
struct ScaleToMaximum {
  double multiplier, divisor;
  ScaleToMaximum(double target, float maximum)
      : multiplier(maximum > 0.0f ? target : 0.0), divisor(maximum > 0.0f ? double(maximum) : 1.0) {}
};
// The 14-byte EBN header.
bool WriteEBNHeader(ImageFileSink& sink, int16_t kindCode, int32_t width, int32_t height);

// The image has colour records worth a colour map.
bool HasPalette(const TImage& image);

} // namespace image_encoders
