#pragma once
// Alignment of the images of a stack of a periodic object by the phases of
// their lattice reflections. The reflections are chosen on image 0 (the
// basis [1,0] and [0,1], the stronger half, or all within the aperture);
// for every later image the phase changes against the image before it give
// a sub-pixel translation (least squares over the chosen reflections, or
// exactly from the basis), and the translations are summed from image 0 on.
//
// Images are asked for one at a time, so a stack that lives in its file is
// read image by image. A reflection without amplitude in an image, or in the
// image before it, takes no part in that image's step and keeps its last
// measured phase; a step with fewer than two independent reflections left
// is taken as no shift and logged. Interface thread only (the solver lets
// events through).

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TImage;
class TImageStack;
class TLattice;

enum class PhaseAlignmentPeaks : int { Basis = 0, Strongest = 1, All = 2 };

// The masked transform of an image: a copy, Hanning-windowed, transformed,
// coefficient (0, 0) cleared; the copy's mean is kept in its mean field.
std::unique_ptr<TImage> MaskedTransform(const TImage& image);

// A phase step wrapped once into [-π, π]; exactly ±π stays.
double WrapPhaseStep(double step);

struct StackPhaseAlignment {
  // Accumulated shift of every image in pixels (0 for image 0); empty when
  // the alignment was refused.
  std::vector<double> shiftX, shiftY;
  QString refusal;  // why image 0 gives nothing to align by
};

// count images; transformOf(i) the masked transform of image i (the caller's
// to make, the alignment's to free); lattice the reciprocal lattice on the
// transforms. details logs the reflections and every step.
StackPhaseAlignment AlignByFourierPhases(int count, const std::function<std::unique_ptr<TImage>(int)>& transformOf,
                                         TLattice* lattice, PhaseAlignmentPeaks peaks, bool details);

// A new stack in memory holding copies of the source's images, image i moved
// by minus its accumulated shift when that exceeds 0.01 pixel along either
// axis (each move logged), named "Aligned Image Stack from - " and the
// source's name. Null, after "Out of Memory while making the aligned stack",
// when the copies do not fit.
std::unique_ptr<TImageStack> AlignedStack(TImageStack& source, const StackPhaseAlignment& alignment);
