#pragma once
// Projected-potential reconstruction from a through-focus series by the
// Schiske filter: with T_k = E·sin χ_k the phase-contrast transfer function
// of image k (E the envelopes, χ_k the aberration phase at its focus), the
// spectra are summed as
//   P = Σ_k F[I_k]·T_k / (Σ_k T_k² + 2w),
// and V = F⁻¹{P} / (38σ) (σ the interaction constant), raised so that its
// minimum is 0, is the image "Reconstructed Potential". For a weak phase
// object I_k = 1 + 2σ V ⊗ F⁻¹{T_k}, so V comes back as
// (2/38)·F⁻¹{F[V]·ΣT²/(ΣT² + 2w)} less its minimum.

#include <vector>

struct TIERecord;
class TImage;

// Side of the square on which the filtered contributions are compared for
// their alignment: 2·(2^e div 16) with e = ⌊min(log₂W, log₂H)⌋, one less
// when the fraction is below 0.1 (32 for 512², 64 for 600²).
int SchiskeAlignmentWindow(int width, int height);

// The phase-contrast transfer functions T_k (transform storage) of the
// record's microscope at the given focus values.
std::vector<std::vector<float>> SchiskeTransferFunctions(const TIERecord& record, int width, int height,
                                                         const std::vector<float>& focus);

// The Schiske-filter command on the record (its last index, image shifts and
// stack may change): reads, prepares, aligns and filters the series and
// shows "Reconstructed Potential". Refuses an empty series and images sized
// unlike the first.
void ApplyShiskeFilters(TIERecord* record);
