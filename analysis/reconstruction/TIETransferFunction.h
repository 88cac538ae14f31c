#pragma once
// The focus-dependent coherent transfer function of the focal-series
// reconstructions, combined for one defocus Δf from defocus-independent
// component images on one centred frequency grid (zero frequency at column
// W/2, row H/2):
//   T = C9 · C5 · exp(C8 + C7·Δf + C6·Δf²) · exp(−i(C3·Δf + C4)),
// C3 the coefficient of Δf in the phase, C4 the rest of the phase, C5 an
// amplitude factor, C6, C7, C8 the envelope exponent's coefficients of Δf²,
// Δf and 1, C9 a final mask. The output is complex, in transform storage
// (zero frequency at (0, 0)), ready to multiply the transform of a wave.

class TImage;
class TMicroscope;

// The eleven-argument form the reconstructions call: the first two images
// are not read. The output must have the components' size (else a message
// and nothing).
void ComputeTIECTF(TImage& unused1, TImage& unused2, TImage& c3, TImage& c4, TImage& c5, TImage& c6, TImage& c7,
                   TImage& c8, TImage& c9, float defocus, TImage& output);
void ComputeNonLinearTIECTF(TImage& unused1, TImage& unused2, TImage& c3, TImage& c4, TImage& c5, TImage& c6,
                            TImage& c7, TImage& c8, TImage& c9, float defocus, TImage& output);
void image_ComputeTIECTF(TImage* output, TImage& c3, TImage& c4, TImage& c5, TImage& c6, TImage& c7, TImage& c8,
                         TImage& c9, float defocus);

// The standard component set of a microscope in the units of image
// formation (Cs in Å, divergence in rad; spread of focus and divergence as
// half widths, converted to standard deviations σΔ, α' as the transfer
// function does): with q² the squared frequency and λ the wavelength,
//   C3 = πλq², C4 = ½πCsλ³q⁴, C5 = exp(−½π²λ²σΔ²q⁴), C6 = −π²α'²q²,
//   C7 = −2π²α'²Csλ²q⁴, C8 = −π²α'²Cs²λ⁴q⁶, C9 = the aperture (1 where
//   r_in² ≤ q² ≤ r_out²),
// so that T at Δf is the transfer function of defocus Δf and Cs. Width ×
// height real images for a wave of `sampling` Å per pixel; the caller owns
// them.
struct TIECTFComponents {
  TImage* c3 = nullptr;
  TImage* c4 = nullptr;
  TImage* c5 = nullptr;
  TImage* c6 = nullptr;
  TImage* c7 = nullptr;
  TImage* c8 = nullptr;
  TImage* c9 = nullptr;
  void release();  // deletes the seven images
};
TIECTFComponents MakeStandardTIECTFComponents(const TMicroscope& microscope, int width, int height, float sampling);

// The non-linear correction of a wave's amplitude: with κ = π·a·b and the
// terms F_t = (Re F⁻¹[F[W]·P^(2t)])² · κ^(2t) / t! for t = 1 … m (P a
// frequency image in transform storage, as the transfer functions above),
// S = Σ F_t, the modulus of W becomes √(M² − S) (M the measured amplitude;
// a negative M² − S counts as 0, a zero pixel of W stays 0). Returns the
// mean of M² − |W|² − S taken before the correction. With `show` the terms,
// M² and (for m > 1) S are shown as new images named by `imageNumber`.
float CalculateNonLinearAmplitudes(int m, float a, float b, TImage& P, TImage& M, TImage& W, int imageNumber,
                                   bool show);
