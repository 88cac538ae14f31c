#pragma once
// What the amplitude window computes without widgets: the phase unwrapping
// of a beam along the thickness and the tab-separated text of its export.
//
// A stored amplitude array holds, for N reflections and T thickness points,
// element j + t·N = (modulus, phase / π) of reflection j at thickness t.

#include <QByteArray>

#include <vector>

#include "core/numeric/Vectors.h"

struct TAmplitudeDataRecord;

// Unwraps phases given in units of π in place, each value after the first
// moved by a multiple of 2 to the branch nearest its (unwrapped)
// predecessor: 0.9, -0.95 becomes 0.9, 1.05 and -0.2, 0.9 becomes -0.2, -1.1.
// stride is the distance between consecutive values.
void UnwrapPhaseSequence(float* phases, int count, int stride = 1);

// Unwraps the phase of every reflection along the thickness in an N × T
// (modulus, phase) array.
void UnwrapAmplitudePhases(Cmplx* amplitudes, int reflections, int thicknesses);

// What the export writes: the amplitude or its square, with or without the
// phase.
struct AmplitudeExportChoice {
  bool amplitude = false;  // false: intensity (amplitude squared)
  bool phase = false;
};

// The text of the export: the headings ("Thickness", then "Amplitude" or
// "Intensity" and "Phase[pi]" per reflection), the indices "[%2d,%2d,%2d]"
// (twice with phases), then one line per thickness point ("%.2f" thickness,
// "%f" values, "%8.5f" phases). Every field, headings included, is followed
// by a tab, so each line ends with a tab before its newline. All reflections
// of the record are written.
QByteArray AmplitudeExportText(const TAmplitudeDataRecord& record, const Cmplx* amplitudes,
                               AmplitudeExportChoice choice);
