#pragma once
// Fresnel propagation of complex exit waves (real space, sampling sx, sy in
// Å per pixel, voltage in kV, focus values in Å): by one focus change,
// through a focus range into a volume, and by a focus that varies over the
// field of view. The forward transform is unscaled and the inverse divided
// by nx·ny, so a propagation by 0 returns the wave.

#include <functional>
#include <vector>

class TArray;
class TImage;
class TImage3D;
class TPeakList;

// ψ ← F⁻¹[F[ψ] · exp(−iπλΔf g²)]: the sign of the defocus term of the
// transfer function, so propagating by Δf equals imaging at defocus Δf.
void ShiftWaveFocus(TImage* wave, float focusShift, float voltage, float samplingX, float samplingY);
void ShiftWaveFocus(TArray* wave, float focusShift, float voltage, float samplingX, float samplingY);

// The focal stack of planes z_s = start + s·δ, s = 0 … K, with
// K = round((end − start)/step) and δ = (end − start)/K (the range covered
// exactly; one plane at start when K is 0): plane s is
// F⁻¹[F[ψ] · exp(+iπλ z_s g²)], that is ShiftWaveFocus by −z_s. One forward
// transform; the planes are formed in parallel on the engine's part threads. A new
// complex volume calibrated sx, sy and δ in Å, owned by the caller; `wave`
// is not changed. Null after a message when the step is 0 or its sign
// differs from end − start, or memory runs out.
TImage3D* PropagateExitWave(const TImage* wave, float startFocus, float endFocus, float focusStep, float voltage,
                            float samplingX, float samplingY);
// The same planes, each stored as |ψ_z − 1|² (the scattered intensity of a
// unit incident wave) in a real volume.
TImage3D* PropagateSWaveModulusSquare(const TImage* wave, float startFocus, float endFocus, float focusStep,
                                      float voltage, float samplingX, float samplingY);

// The wave propagated by a focus that varies over the field (focusMap: a
// real image of the wave's size, focus in Å per pixel): first by the mid
// value of the map's range, then n = round(range/2) times by the local
// remainder (map − mid)/n to second order, so that each step moves a pixel
// by about 1 Å at most. A range below 1 Å applies only the mid value. A new
// complex image owned by the caller, or null after a message when the sizes
// differ.
TImage* ApplyFocusPlate(const TImage* wave, const TImage* focusMap, float voltage, float samplingX, float samplingY);

// The amplitude (modulus, interpolated at fractional positions, 0 outside)
// of every slice of a focal stack at every peak: a new complex image of P
// columns (peaks) and N rows (slices) holding (amplitude, 0), owned by the
// caller; null without slices or peaks. When a view hook is installed the
// same amplitudes go to the 3-D object view of the stack.
TImage* AnalyzeBackPropagatedExitWave(TImage3D* waves, TPeakList* peaks);

// The 3-D object view of the amplitudes: the stack, the peak positions
// (pixels, x then y per peak) and the P × N table. Installed by the 3-D
// display; none by default.
using BackPropagationViewHook =
    std::function<void(TImage3D* waves, const std::vector<double>& positions, const TArray& amplitudes)>;
void SetBackPropagationViewHook(BackPropagationViewHook hook);
