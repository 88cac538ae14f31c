#pragma once
// Phase retrieval from a through-focus series by the transport-of-intensity
// equation (TIE), ∇·(I₀∇φ) = −k·∂I/∂z, and the full-resolution focal-series
// path built on a discrete form of it.
//
// Low resolution: planes I₋, I₀, I₊ at spacing Δz; with D = k(I₊ − I₋)/(2Δz)
// and I₀∇φ = ∇χ, χ = F⁻¹{F[D]/(4π²q²)} and
//   φ = F⁻¹{F[D/I₀ − ∇(1/I₀)·∇χ] / (4π²q²)},
// zero frequency set to 0 (the phase has zero mean). The result is the real
// image "Phase Image".
//
// Full resolution: the phase of every interior plane from a regularised
// discrete TIE on the pixel grid (forward differences for the gradient,
// backward ones for the divergence, so together they make the 5-point
// Laplacian L that R = L/(L² + ε) inverts); the image-plane waves of all
// planes are then refined by propagating between their focus values, and
// the exit wave is their Wiener-weighted sum back through the transfer
// functions.

#include <complex>
#include <vector>

class TImage;
struct TIERecord;

// The low-resolution TIE phase (radians) of three planes W × H (row order)
// of s Å per pixel (frequency steps 1/(W·s), 1/(H·s)), at voltage V kV and
// plane spacing Δz Å.
std::vector<float> TIEPhase(const std::vector<float>& below, const std::vector<float>& inFocus,
                            const std::vector<float>& above, int width, int height, float sampling, float voltage,
                            float planeSpacing);

// The transport-of-intensity command on the record (which it does not
// change): reads and prepares the planes, shows "Phase Image" in a new
// window. Refuses fewer than three planes. The frequency grid is that of the
// planes as read (a record's stale image size would scale the phase).
void TIEReconstructLowResolutionExitWave(TIERecord* record);

// ---- the full-resolution path ----

using WaveField = std::vector<std::complex<float>>;

// The interior image-plane waves 1 … n−2: √I_j·exp(iφ_j), φ_j in radians
// from the discrete TIE with regularisation ε (record.regularization).
// False when cancelled.
bool ComputeImagePlanePhases(const TIERecord& record, const std::vector<std::vector<float>>& planes, int width,
                             int height, std::vector<WaveField>& waves);
// mask·exp(−iπλΔf q²) in transform storage.
WaveField PropagateImageWave(float focusDifference, float wavelength, int width, int height,
                             const std::vector<float>& q2, const std::vector<float>& mask);
// q² (transform storage) and the aperture mask of the record's microscope.
void MakeFrequencyImages(const TIERecord& record, int width, int height, std::vector<float>& q2,
                         std::vector<float>& mask);
// Waves 0 and n−1 by propagation of their neighbours, then the refinement
// sweeps (iterationsPerCycle of them). With the record's live update the
// exit wave after each sweep is shown as "Amplitude Iteration #%d" and
// "Phase Iteration #%d", in two windows that later sweeps refill. False when
// cancelled.
bool ComputeOptimumImageWaves(const TIERecord& record, const std::vector<std::vector<float>>& planes, int width,
                              int height, std::vector<WaveField>& waves, const std::vector<float>& q2,
                              const std::vector<float>& mask);
// Ψ = F⁻¹{Σ conj(T_i)·F[ψ_i] / (Σ|T_i|² + w)}. False when cancelled.
bool ComputeReconstructedExitWaveFunction(const TIERecord& record, const std::vector<WaveField>& waves, int width,
                                          int height, WaveField& exitWave);
// The driver: planes, phases, refinement and the exit wave "Exit Wave".
void TIEReconstructExitWaveFunction(TIERecord* record);
