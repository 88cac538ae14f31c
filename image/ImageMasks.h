#pragma once
// The apodisation windows of TImage::Mask, applied before Fourier transforms.

#include <cstdint>
#include <vector>

enum ImageMaskType : int32_t {
  kCosineMask = 0,   // sin² window positive on the outermost pixels, about the minimum
  kHanningMask = 1,  // Hann window, zero on the first row and column, about the minimum
  kCircularMask = 2  // disc with a cosine edge
};

class TArray;
class TDisplayObjectList;
class TImage;

// The weights of the cosine or Hanning window along an axis of n pixels:
// TImage::Mask of the kind multiplies pixel (x, y), less the image's
// minimum m, by wx[x] · wy[y] (a float product) and adds m back.
std::vector<float> SeparableMaskWeights(int type, int n);

// A new float image (axis angle 90) of the window itself: the factors by
// which TImage::Mask of the kind weights an image about its minimum.
TImage* MaskWindowImage(int type, int width, int height, short radius = 0, short edgeWidth = 0);

// The one weight array of the masks (objects of type 'mask') in the list for
// the image, owned by the caller; null when the list holds no mask. One mask
// gives its own weights; several are combined kind by kind: the masks of one
// kind add up, spot and lattice masks unite (their sums add), and the result
// is an array of ones lowered to the smallest of the spot-lattice, wedge,
// circle and line terms at every pixel. count, when given, receives the
// number of masks found.
TArray* CombineMasks(TDisplayObjectList* list, TImage* image, int* count = nullptr);
