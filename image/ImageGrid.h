#pragma once
// Helpers shared by the operations that give an image a new pixel grid
// (geometry and resampling): replacing the pixel array with the byte
// accounting, and setting the object rectangle.

#include "core/numeric/TArray.h"
#include "image/TImage.h"

// Makes array the image's pixel array (the old one is freed): size, data
// pointer, complex flag and TImage::sizeOfAllocatedImages follow. Returns
// whether the width or height changed.
// oldBytes is what the image counted for its pixels before the operation
// (its PixelBytes() then), for operations that transform the old array first.
inline bool ReplacePixelArray(TImage& image, TArray* array, int64_t oldBytes) {
  const bool sizeChanged = array->width != image.mWidth || array->height != image.mHeight;
  delete image.mArray;
  image.mArray = array;
  image.mData = array->data;
  image.mWidth = array->width;
  image.mHeight = array->height;
  image.mIsComplex = array->isComplex;
  TImage::sizeOfAllocatedImages.fetch_add(image.PixelBytes() - oldBytes);
  return sizeChanged;
}

inline bool ReplacePixelArray(TImage& image, TArray* array) {
  return ReplacePixelArray(image, array, image.PixelBytes());
}

// Object rectangle (0, 0, width, height).
inline void SetPlainObjectRect(TImage& image) { image.mRect.setCoords(0, 0, image.mWidth, image.mHeight); }

// Object rectangle of the (possibly oblique) pixel grid for the image's gamma.
inline void SetGridObjectRect(TImage& image) {
  const TRect r = image.imageRect();
  image.mRect.setCoords(r.left, r.top, r.right, r.bottom);
}

// Floats per element of an array.
inline int FloatsPerElement(const TArray& a) { return a.isComplex ? 2 : 1; }

// Replaces row y of the array by the row sampled at x + y * shift, linearly
// interpolated between its two neighbours, wrapping periodically along the
// row (the image is one cell of a periodic lattice).
void ShearRowsPeriodically(TArray& a, double shift);

// Writes every element of source (FFT order) to the element of the same
// signed frequency in target, times factor; with crop, frequencies outside
// -W/2 < u <= W/2, -H/2 < v <= H/2 of the target are dropped. The Nyquist
// element of an even size counts as positive.
void CopyBySignedFrequency(const TArray& source, TArray& target, float factor, bool crop);
