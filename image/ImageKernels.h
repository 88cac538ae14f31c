#pragma once
// The predefined convolution kernels of the image window's kernel dialog and
// the convolution operators of images.
//
// Each kernel class only fills its coefficients. Low- and high-pass kernels
// sum to a positive number and are normalised by that sum when applied; the
// Laplacian kernels sum to zero and are applied as they are.
// Names: "3X1" and "5X1" are one row of 3 or 5 columns, "3X3" and "5X5"
// square kernels.

#include <initializer_list>

#include "core/numeric/Vectors.h"

class TImage;

// A kernel of the given size filled row by row (top row first) from the list.
class TListedKernel : public TKernel {
public:
  TListedKernel(short width, short height, std::initializer_list<float> coefficients);
};

#define QUORIN_DECLARE_KERNEL(name) \
  class name : public TListedKernel { \
  public: \
    name(); \
  };

QUORIN_DECLARE_KERNEL(TLowPassKernel3X1Light)
QUORIN_DECLARE_KERNEL(TLowPassKernel3X1Medium)
QUORIN_DECLARE_KERNEL(TLowPassKernel3X1Heavy)
QUORIN_DECLARE_KERNEL(TLowPassKernel3X3Light)
QUORIN_DECLARE_KERNEL(TLowPassKernel3X3Medium)
QUORIN_DECLARE_KERNEL(TLowPassKernel3X3Heavy)
QUORIN_DECLARE_KERNEL(TLowPassKernel5X1Light)
QUORIN_DECLARE_KERNEL(TLowPassKernel5X1Medium)
QUORIN_DECLARE_KERNEL(TLowPassKernel5X1Heavy)
QUORIN_DECLARE_KERNEL(TLowPassKernel5X5Light)
QUORIN_DECLARE_KERNEL(TLowPassKernel5X5Medium)
QUORIN_DECLARE_KERNEL(TLowPassKernel5X5Heavy)
QUORIN_DECLARE_KERNEL(THighPassKernel3X1Light)
QUORIN_DECLARE_KERNEL(THighPassKernel3X1Medium)
QUORIN_DECLARE_KERNEL(THighPassKernel3X1Heavy)
QUORIN_DECLARE_KERNEL(THighPassKernel3X3Light)
QUORIN_DECLARE_KERNEL(THighPassKernel3X3Medium)
QUORIN_DECLARE_KERNEL(THighPassKernel3X3Heavy)
QUORIN_DECLARE_KERNEL(THighPassKernel5X1Light)
QUORIN_DECLARE_KERNEL(THighPassKernel5X1Medium)
QUORIN_DECLARE_KERNEL(THighPassKernel5X1Heavy)
QUORIN_DECLARE_KERNEL(THighPassKernel5X5Light)
QUORIN_DECLARE_KERNEL(THighPassKernel5X5Medium)
QUORIN_DECLARE_KERNEL(THighPassKernel5X5Heavy)
QUORIN_DECLARE_KERNEL(TLaplacianKernel3X1)
QUORIN_DECLARE_KERNEL(TLaplacianKernel3X3)
QUORIN_DECLARE_KERNEL(TLaplacianKernel5X1)
QUORIN_DECLARE_KERNEL(TLaplacianKernel5X5)

#undef QUORIN_DECLARE_KERNEL

// Sum of all coefficients, accumulated in float row by row.
float KernelSum(const TKernel& kernel);

// A new image (owned by the caller): the periodic convolution of the image
// with the kernel, divided by the coefficient sum when that is positive. The
// image itself is unchanged.
TImage* operator*(const TKernel& kernel, TImage& image);
TImage* operator*(TImage& image, const TKernel& kernel);
