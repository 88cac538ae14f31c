#pragma once
// The image window's commands that follow the image command pattern, as
// ImageCommand values (for running them and for asking whether they have a
// branch for the window's kind of image). Private to image/ui/window/.

#include "image/ui/window/ImageCommandPattern.h"

// fft , ifft, Hfft, Cfft, pwsp.
ImageCommand FourierCommand(unsigned int code);

class TImage;

// The Fourier filters: WfNr, WfWk, WfSt, WfAd, BGSN, BGSW, BGSS, BGSA (the
// adjustable ones with strength 1), GLPF, GHPF, ALPF, AHPF (width 1, hard edge).
ImageCommand FilterCommand(unsigned int code);

// What the Gaussian and annular filters' dialogs start from: the frequency
// step of one Fourier pixel (1 / (sampling x width) in direct space, the
// sampling itself for a transform), the default width and its unit text
// (null for units the dialog keeps its own text for).
struct FourierFilterWidth {
  float step = 1.0f;
  float value = 1.0f;
  const char* unit = nullptr;
};
FourierFilterWidth DefaultFilterWidth(const TImage& image);

// The rotational averages az2d and az2s.
ImageCommand RotationalAverageCommand(unsigned int code);

// The correlations acrl, ccrl and PCor. The cross and phase correlations
// run their stack loop from the image chosen in their dialogs; their values
// here only answer whether the window's kind of image is offered.
ImageCommand CorrelationCommand(unsigned int code);
