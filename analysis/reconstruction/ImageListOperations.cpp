#include "analysis/reconstruction/ImageListOperations.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/numeric/Rectangles.h"
#include "core/numeric/TArray.h"
#include "image/StackKernels.h"
#include "image/TImage.h"

void imageAmplitudeList_cosineToMean(TImage* image, TRect* rect, int width) {
  if (!image || !rect) return;
  TRect keep = *rect;
  image->cosineToMean(keep, std::max(0, width));
}

void FitToStraightLine(const float* x, const float* y, int n, float& slope, float& intercept, float& chi,
                       float& slopeError, float& interceptError) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  slope = intercept = chi = slopeError = interceptError = nan;
  if (!x || !y || n <= 0) return;
  const float s = float(n);
  float sx = 0.0f, sy = 0.0f;
  for (int i = 0; i < n; ++i) sx += x[i], sy += y[i];
  float stt = 0.0f, sty = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float t = x[i] - sx / s;
    stt += t * t;
    sty += t * y[i];
  }
  if (n < 2 || stt == 0.0f) return;
  const float b = sty / stt, a = (sy - sx * b) / s;
  float c = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float r = y[i] - a - b * x[i];
    c += r * r;
  }
  slope = b;
  intercept = a;
  chi = c / s;
  slopeError = float(std::sqrt(1.0 / double(stt)));
  interceptError = float(std::sqrt((1.0 + double(sx) * double(sx) / (double(s) * double(stt))) / double(s)));
}

void RemoveCCDDefectsFromImageList(QList<TImage*>& images, float threshold) {
  images.detach();
  MapImages(images, [threshold](TImage* image) { stack_removeCCDDefects(image, threshold); });
}

void SubtractFromImageList(QList<TImage*>& images, float value) {
  images.detach();
  MapImages(images, [value](TImage* image) { stack_MinusEqualConstant(image, value); });
}

void DivideImageList(QList<TImage*>& images, float value) {
  images.detach();
  MapImages(images, [value](TImage* image) { stack_DivideEqualConstant(image, value); });
}

void FloorImageList(QList<TImage*>& images) {
  images.detach();
  MapImages(images, [](TImage* image) { stack_floor(image, 0.0f); });
}

void FeatherImageList(QList<TImage*>& images, TRect* rect, int width) {
  images.detach();
  MapImages(images, [rect, width](TImage* image) { imageAmplitudeList_cosineToMean(image, rect, width); });
}

void SquareRootOfImageList(QList<TImage*>& images) { MapImages(images, stack_sqrt); }

void SquareOfImageList(QList<TImage*>& images) { MapImages(images, stack_sq); }

TArray* arrayList_Multiply(TArray* a, TArray* b) {
  if (a && b) *a *= *b;
  return a;
}

TArray* arrayList_Add(TArray* a, TArray* b) {
  if (a && b) *a += *b;
  return a;
}

TArray* arrayList_Subract(TArray* a, TArray* b) {
  if (a && b) *a -= *b;
  return a;
}

TImage* imageList_Assign(TImage* a, TImage* b) {
  if (a && b && a != b) *a = *b;
  return a;
}

TImage* imageList_Multiply(TImage* a, TImage* b) {
  if (a && b) *a *= *b;
  return a;
}

TImage* imageList_Add(TImage* a, TImage* b) {
  if (a && b) *a += *b;
  return a;
}

TImage* imageList_Subtract(TImage* a, TImage* b) {
  if (a && b) *a -= *b;
  return a;
}
