#pragma once
// The reflections whose amplitudes and phases a simulation stores per
// thickness, as the specimen keeps them: a flag that switches storing on and
// three 16-bit index arrays. TQuorixDataObject::DisplayStoredAmplitudeHKL
// edits them through the stored-reflections dialog; these functions carry
// the list between the specimen and the dialog.

#include <vector>

#include "core/numeric/Vectors.h"

class TSpecimen;

// The stored reflections as (h, k, l, 0); empty when storing is off.
std::vector<TVector> StoredReflections(const TSpecimen& specimen);

// Takes the list the dialog accepted: the count becomes its size; an empty
// list switches storing off (the arrays are kept), otherwise storing is on
// and the indices are stored rounded (halves away from zero), in new arrays
// when the count changed. True when the flag, the count or an index changed.
bool StoreReflections(TSpecimen& specimen, const std::vector<TVector>& reflections);
