// Convolution of images with small kernels: the predefined kernels, the
// in-place and copying convolution operators and the fixed neighbourhood
// filters Smooth, Sharpen, Laplacian and Sobel.

#include "image/ImageKernels.h"

#include <algorithm>
#include <memory>

#include "image/TImage.h"

TListedKernel::TListedKernel(short width, short height, std::initializer_list<float> coefficients)
    : TKernel(width, height) {
  auto c = coefficients.begin();
  for (short k = 0; k < height; ++k)
    for (short l = 0; l < width && c != coefficients.end(); ++l) rows[k][l] = *c++;
}

#define QUORIN_DEFINE_KERNEL(name, w, h, ...) \
  name::name() : TListedKernel(w, h, {__VA_ARGS__}) {}

QUORIN_DEFINE_KERNEL(TLowPassKernel3X1Light, 3, 1, 1, 3, 1)
QUORIN_DEFINE_KERNEL(TLowPassKernel3X1Medium, 3, 1, 1, 2, 1)
QUORIN_DEFINE_KERNEL(TLowPassKernel3X1Heavy, 3, 1, 1, 1, 1)
QUORIN_DEFINE_KERNEL(TLowPassKernel3X3Light, 3, 3, 1, 2, 1, 2, 4, 2, 1, 2, 1)
QUORIN_DEFINE_KERNEL(TLowPassKernel3X3Medium, 3, 3, 1, 1, 1, 1, 2, 1, 1, 1, 1)
QUORIN_DEFINE_KERNEL(TLowPassKernel3X3Heavy, 3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1)
QUORIN_DEFINE_KERNEL(TLowPassKernel5X1Light, 5, 1, 1, 4, 12, 4, 1)
QUORIN_DEFINE_KERNEL(TLowPassKernel5X1Medium, 5, 1, 5, 8, 16, 8, 5)
QUORIN_DEFINE_KERNEL(TLowPassKernel5X1Heavy, 5, 1, 1, 1, 1, 1, 1)
QUORIN_DEFINE_KERNEL(TLowPassKernel5X5Light, 5, 5,
                     1, 1, 1, 1, 1,
                     1, 4, 4, 4, 1,
                     1, 4, 12, 4, 1,
                     1, 4, 4, 4, 1,
                     1, 1, 1, 1, 1)
QUORIN_DEFINE_KERNEL(TLowPassKernel5X5Medium, 5, 5,
                     5, 5, 5, 5, 5,
                     5, 8, 8, 8, 5,
                     5, 8, 16, 8, 5,
                     5, 8, 8, 8, 5,
                     5, 5, 5, 5, 5)
QUORIN_DEFINE_KERNEL(TLowPassKernel5X5Heavy, 5, 5,
                     1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1)
QUORIN_DEFINE_KERNEL(THighPassKernel3X1Light, 3, 1, -1, 3, -1)
QUORIN_DEFINE_KERNEL(THighPassKernel3X1Medium, 3, 1, -1, 5, -1)
QUORIN_DEFINE_KERNEL(THighPassKernel3X1Heavy, 3, 1, -1, 9, -1)
QUORIN_DEFINE_KERNEL(THighPassKernel3X3Light, 3, 3, 1, -2, 1, -2, 5, -2, 1, -2, 1)
QUORIN_DEFINE_KERNEL(THighPassKernel3X3Medium, 3, 3, 0, -1, 0, -1, 5, -1, 0, -1, 0)
QUORIN_DEFINE_KERNEL(THighPassKernel3X3Heavy, 3, 3, -1, -1, -1, -1, 9, -1, -1, -1, -1)
QUORIN_DEFINE_KERNEL(THighPassKernel5X1Light, 5, 1, 1, -6, 13, -6, 1)
QUORIN_DEFINE_KERNEL(THighPassKernel5X1Medium, 5, 1, 2, -8, 21, -8, 2)
QUORIN_DEFINE_KERNEL(THighPassKernel5X1Heavy, 5, 1, 1, -4, 13, -4, 1)
QUORIN_DEFINE_KERNEL(THighPassKernel5X5Light, 5, 5,
                     -1, 0, 1, 0, -1,
                     0, 3, -6, 3, 0,
                     1, -6, 13, -6, 1,
                     0, 3, -6, 3, 0,
                     -1, 0, 1, 0, -1)
QUORIN_DEFINE_KERNEL(THighPassKernel5X5Medium, 5, 5,
                     0, -1, 2, -1, 0,
                     -1, 3, -8, 3, -1,
                     2, -8, 21, -8, 2,
                     -1, 3, -8, 3, -1,
                     0, -1, 2, -1, 0)
QUORIN_DEFINE_KERNEL(THighPassKernel5X5Heavy, 5, 5,
                     0, -1, 1, -1, 0,
                     -1, 2, -4, 2, -1,
                     1, -4, 13, -4, 1,
                     -1, 2, -4, 2, -1,
                     0, -1, 1, -1, 0)
QUORIN_DEFINE_KERNEL(TLaplacianKernel3X1, 3, 1, -1, 2, -1)
QUORIN_DEFINE_KERNEL(TLaplacianKernel3X3, 3, 3, -1, -1, -1, -1, 8, -1, -1, -1, -1)
QUORIN_DEFINE_KERNEL(TLaplacianKernel5X1, 5, 1, 1, -4, 6, -4, 1)
QUORIN_DEFINE_KERNEL(TLaplacianKernel5X5, 5, 5,
                     0, -1, 1, -1, 0,
                     -1, 2, -4, 2, -1,
                     1, -4, 12, -4, 1,
                     -1, 2, -4, 2, -1,
                     0, -1, 1, -1, 0)

#undef QUORIN_DEFINE_KERNEL

float KernelSum(const TKernel& kernel) {
  float sum = 0.0f;
  for (short k = 0; k < kernel.height; ++k)
    for (short l = 0; l < kernel.width; ++l) sum += kernel.rows[k][l];
  return sum;
}

namespace {

// Convolves the array with the kernel (periodic, not mirrored) and divides by
// the coefficient sum when that is positive.
void convolveNormalised(TArray& array, const TKernel& kernel) {
  const float sum = KernelSum(kernel);
  array *= kernel;
  if (sum > 0.0f) array *= 1.0f / sum;
  array.InvalidateStatistics();
}

TImage* convolvedCopy(const TKernel& kernel, TImage& image) {
  auto* result = new TImage(image);
  if (result->mArray) {
    convolveNormalised(*result->mArray, kernel);
    result->mData = result->mArray->data;
  }
  return result;
}

}  // namespace

TImage* operator*(const TKernel& kernel, TImage& image) { return convolvedCopy(kernel, image); }
TImage* operator*(TImage& image, const TKernel& kernel) { return convolvedCopy(kernel, image); }

TImage& TImage::operator*=(const TKernel& kernel) {
  if (!mArray) return *this;
  convolveNormalised(*mArray, kernel);
  mData = mArray->data;
  mModified = true;
  return *this;
}

void TImage::Smooth() {
  if (!mArray || mArray->count == 0) return;
  const int w = mArray->width, h = mArray->height, fpe = mArray->isComplex ? 2 : 1;
  const TArray source(*mArray);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int part = 0; part < fpe; ++part) {
        auto at = [&](int i, int j) { return source.data[(int64_t(j) * w + i) * fpe + part]; };
        // The pixel counts twice, each other pixel of its (clipped) 3 x 3 neighbourhood once.
        float sum = 2.0f * at(x, y);
        int others = 0;
        for (int j = std::max(y - 1, 0); j <= std::min(y + 1, h - 1); ++j)
          for (int i = std::max(x - 1, 0); i <= std::min(x + 1, w - 1); ++i)
            if (i != x || j != y) {
              sum += at(i, j);
              ++others;
            }
        mArray->data[(int64_t(y) * w + x) * fpe + part] = sum / float(others + 2);
      }
  mArray->InvalidateStatistics();
}

void TImage::Sharpen() {
  if (mHeight == 1) *this *= THighPassKernel3X1Light();
  else *this *= THighPassKernel3X3Heavy();
}

void TImage::Laplacian() {
  if (mHeight == 1) *this *= TLaplacianKernel3X1();
  else *this *= TLaplacianKernel3X3();
}

void TImage::Sobel() {
  if (!mArray) return;
  const TListedKernel kx(3, 3, {-1, 0, 1, -2, 0, 2, -1, 0, 1});
  const TListedKernel ky(3, 3, {-1, -2, -1, 0, 0, 0, 1, 2, 1});
  TArray gx(*mArray), gy(*mArray);
  gx *= kx;
  gx.sq();
  gy *= ky;
  gy.sq();
  *mArray = gx;
  *mArray += gy;
  mArray->sqrt();
  mData = mArray->data;
  mIsComplex = mArray->isComplex;
  mArray->InvalidateStatistics();
}
