#pragma once
// The focused probe of a STEM run and its slice propagator, on the run's grid
// (STEMGrid.h). The aberration phase χ is the transfer function's
// (TransferFunction.h) for the probe-forming microscope, evaluated at the
// Cartesian frequency of every pixel; the convergence semi-angle α gives the
// aperture radius kα = tan α / λ. Every probe is band-limited to the grid's
// g-max, centred at pixel (nx/2, ny/2) and scaled so that Σ|ψ|² = nx·ny: its
// unscaled forward transform times the normalised propagator then holds the
// whole beam as Σ|Ψ|² = 1.

#include <memory>

class TArray;
class TMicroscope;
struct STEMGrid;

// Whether any of S3, A3, B4, D4, A4, S5, R5 and A5 is not 0.
bool HasHigherOrderAberrations(const TMicroscope& lens);

// The probe's spectrum in FFT order: a·exp(−iχ(k)) for k ≤ min(kα, g-max),
// 0 elsewhere, with the soft edge a = ½(1 + erf((kα − k)/w)),
// w = (du + dv)/4. Null for a grid that is not valid.
std::unique_ptr<TArray> STEMProbeSpectrum(const TMicroscope& lens, double apertureMilliradians, const STEMGrid& grid);

// The probe of the multislice runs: the inverse transform of the spectrum
// above, centred and scaled. Null for a grid that is not valid.
std::unique_ptr<TArray> STEMProbe(const TMicroscope& lens, double apertureMilliradians, const STEMGrid& grid);

// The probe the set-up dialogs preview, by one of two constructions:
// - standard: a hard aperture whose edge pixels (|k² − kα²| ≤ 2·du·dv) get
//   half the amplitude, times exp(−iχ), inverse transformed; when χ has no
//   azimuthal term at all (every non-round coefficient 0, the higher orders
//   included) and the pixels are square, it is averaged azimuthally
//   (TArray::AzimuthalAverage at the grid's angle) and band-limited again;
// - Hankel: the radial profile ∫ J0(2πkr)·exp(−iχ₀(k))·k dk over the aperture
//   (χ₀ the round part: focus, Cs, C5), placed at every pixel by its distance
//   from the centre with the eight neighbouring periodic images of the
//   window added, so that it is periodic like the grid; the non-round part of
//   χ is then applied to its spectrum inside the aperture.
// Null for a grid that is not valid.
std::unique_ptr<TArray> FocussedSTEMProbe(const TMicroscope& lens, double apertureMilliradians, const STEMGrid& grid,
                                          bool hankel);

// The Fresnel propagator of one slice on the grid: FillPropagator untilted
// and normalised (modulus 1/(nx·ny)), band-limited to the grid's g-max, into
// an nx × ny array (made complex). False, the target unchanged, for another
// size or a grid that is not valid.
bool FillSTEMPropagator(TArray& target, const STEMGrid& grid, double wavelength, double sliceThickness);
