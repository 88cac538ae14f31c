#include "analysis/gpa/PhaseUnwrapping.h"

#include "analysis/gpa/GeometricPhase.h"
#include "core/numeric/Messages.h"
#include "core/numeric/PiConstants.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kUnwrapTurn = 2.0f * kPiF;

int Turns(float d, PhaseTurns form) {
  if (form == PhaseTurns::free) return int(d > 0.0f ? d / kUnwrapTurn + 0.5f : d / kUnwrapTurn - 0.5f);
  return int(d > 0.0f ? (double(d) + 0.5) / double(kUnwrapTurn) : (double(d) - 0.5) / double(kUnwrapTurn));
}

// Unwraps n samples spaced stride apart, from the reference at start
// outwards in both directions.
void UnwrapLine(float* first, int n, ptrdiff_t stride, int start, float tolerance, PhaseTurns form) {
  for (int i = start + 1; i < n; ++i) first[i * stride] = UnwrapPhaseStep(first[(i - 1) * stride], first[i * stride], tolerance, form);
  for (int i = start - 1; i >= 0; --i) first[i * stride] = UnwrapPhaseStep(first[(i + 1) * stride], first[i * stride], tolerance, form);
}

void UnwrapRows(std::vector<float>& phase, int width, int height, int x0, float tolerance, PhaseTurns form) {
  ForEachImageRow(height, width, [&](int y) { UnwrapLine(phase.data() + size_t(y) * width, width, 1, x0, tolerance, form); });
}

void UnwrapColumns(std::vector<float>& phase, int width, int height, int y0, float tolerance, PhaseTurns form) {
  // Columns in bands of 64, each band on one task, so that a row's cache
  // line is shared by few tasks.
  constexpr int band = 64;
  const int bands = (width + band - 1) / band;
  ForEachImageRow(bands, width * height / std::max(bands, 1), [&](int b) {
    for (int x = b * band; x < std::min(width, (b + 1) * band); ++x)
      UnwrapLine(phase.data() + x, height, width, y0, tolerance, form);
  });
}

// The phases of an image: its pixels, or of a complex image the second
// component of each (a (modulus, phase) image keeps its phase there).
std::vector<float> PhasePixels(const TImage& image) {
  const float* data = image.GetArray()->data;
  const size_t n = size_t(image.Width()) * size_t(image.Height());
  if (!image.IsComplex()) return std::vector<float>(data, data + n);
  std::vector<float> phase(n);
  for (size_t i = 0; i < n; ++i) phase[i] = data[2 * i + 1];
  return phase;
}

TImage* UnwrapImage(TImage* image, TPoint& start, float tolerance, bool rowsFirst) {
  const int w = image->Width(), h = image->Height();
  const int x0 = int(start.h), y0 = int(start.v);
  if (start.h < 0 || x0 >= w) {
    PutMessage("X-Position is outside the image");
    return nullptr;
  }
  if (start.v < 0 || y0 >= h) {
    PutMessage("Y-Position is outside the image");
    return nullptr;
  }
  std::vector<float> phase = PhasePixels(*image);
  UnwrapPhaseGrid(phase, w, h, x0, y0, tolerance, rowsFirst, PhaseTurns::free);
  TImage* result = nullptr;
  if (image->IsComplex()) {
    result = new TImage(w, h, phase.data(), image->mGamma, FloatData);
    result->SetName(image->GetName());
  } else {
    result = new TImage(*image);
    std::copy(phase.begin(), phase.end(), result->GetArray()->data);
  }
  return result;
}

} // namespace

float UnwrapPhaseStep(float a, float b, float tolerance, PhaseTurns form) {
  const float d = b - a;
  if (std::fabs(d) > kUnwrapTurn - tolerance) return b - float(Turns(d, form)) * kUnwrapTurn;
  return b;
}

void UnwrapPhaseGrid(std::vector<float>& phase, int width, int height, int x0, int y0, float tolerance,
                     bool rowsFirst, PhaseTurns form) {
  if (rowsFirst) {
    UnwrapRows(phase, width, height, x0, tolerance, form);
    UnwrapColumns(phase, width, height, y0, tolerance, form);
  } else {
    UnwrapColumns(phase, width, height, y0, tolerance, form);
    UnwrapRows(phase, width, height, x0, tolerance, form);
  }
}

TImage* UnwrapPhase(TImage* image, int start, float tolerance) {
  const int w = image->Width();
  if (start < 0 || start >= w) {
    PutMessage("X-Position is outside the image");
    return nullptr;
  }
  auto* result = new TImage(*image);
  float* data = result->GetArray()->data;
  // A complex pixel is two floats, its second the phase of a (modulus,
  // phase) image.
  if (result->IsComplex()) UnwrapLine(data + 1, w, 2, start, tolerance, PhaseTurns::free);
  else UnwrapLine(data, w, 1, start, tolerance, PhaseTurns::free);
  result->SetDisplayType(kDisplayLinePlot);
  return result;
}

TImage* UnwrapPhaseXY(TImage* image, TPoint& start, float tolerance) { return UnwrapImage(image, start, tolerance, true); }

TImage* UnwrapPhaseYX(TImage* image, TPoint& start, float tolerance) { return UnwrapImage(image, start, tolerance, false); }
