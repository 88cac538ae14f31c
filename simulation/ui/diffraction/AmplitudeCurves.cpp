#include "simulation/ui/diffraction/AmplitudeCurves.h"

#include <cmath>
#include <cstdio>

#include "core/numeric/TArray.h"
#include "simulation/multislice/StoredAmplitudes.h"
#include "simulation/multislice/TSimulation.h"

void UnwrapPhaseSequence(float* phases, int count, int stride) {
  if (!phases || count < 2 || stride < 1) return;
  for (int t = 1; t < count; ++t) {
    const float previous = phases[(t - 1) * stride];
    float& phase = phases[t * stride];
    // The multiple of 2 (a full turn in units of π) that brings the phase
    // nearest its predecessor, however many turns lie between them.
    const float turns = std::round((previous - phase) / 2.0f);
    phase += 2.0f * turns;
  }
}

void UnwrapAmplitudePhases(Cmplx* amplitudes, int reflections, int thicknesses) {
  if (!amplitudes || reflections <= 0) return;
  for (int j = 0; j < reflections; ++j)
    UnwrapPhaseSequence(&amplitudes[j].im, thicknesses, 2 * reflections);
}

namespace {
void append(QByteArray& text, const char* format, double value) {
  char field[64];
  std::snprintf(field, sizeof field, format, value);
  text.append(field);
}

void appendIndices(QByteArray& text, const TStoredBeam& beam) {
  char field[64];
  std::snprintf(field, sizeof field, "[%2d,%2d,%2d]\t", int(beam.h), int(beam.k), int(beam.l));
  text.append(field);
}
}  // namespace

QByteArray AmplitudeExportText(const TAmplitudeDataRecord& record, const Cmplx* amplitudes,
                               AmplitudeExportChoice choice) {
  const int n = record.numBeams, count = record.numThicknesses;
  QByteArray text = "Thickness\t";
  for (int j = 0; j < n; ++j) {
    text.append(choice.amplitude ? "Amplitude\t" : "Intensity\t");
    if (choice.phase) text.append("Phase[pi]\t");
  }
  text.append("\nT[A]\t");
  for (int j = 0; j < n; ++j) {
    appendIndices(text, record.beams[j]);
    if (choice.phase) appendIndices(text, record.beams[j]);
  }
  text.append("\n");
  for (int t = 0; t < count; ++t) {
    append(text, "%.2f\t", record.thicknesses ? double(record.thicknesses->data[t]) : 0.0);
    for (int j = 0; j < n; ++j) {
      const Cmplx& value = amplitudes[j + t * n];
      const double modulus = value.re;
      append(text, "%f\t", choice.amplitude ? modulus : modulus * modulus);
      if (choice.phase) append(text, "%8.5f\t", double(value.im));
    }
    text.append("\n");
  }
  return text;
}
