#pragma once
// The image window's commands that follow the image command pattern, as
// ImageCommand values (for running them and for asking whether they have a
// branch for the window's kind of image). Private to image/window/.

#include "image/window/ImageCommandPattern.h"

// fft , ifft, Hfft, Cfft, pwsp.
ImageCommand FourierCommand(unsigned int code);
