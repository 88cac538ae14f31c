#pragma once
// The per-image steps of the focal-series reconstructions that run over a
// whole list of images at once (each image one task on the engine's part
// threads, the caller among them; MapImages of image/StackKernels.h), the
// feathering of an image towards its mean, the unit-weight straight-line
// fit and the pair-wise element operations of list maps.

#include <QList>

class TArray;
class TImage;
struct TRect;

// Feathers the image in place: pixels outside the rectangle (pixels: left,
// top, right, bottom) shrunk by `width` on every side go over a cosine ramp
// of `width` pixels to the mean of the rectangle and hold the mean beyond;
// an edge closer than `width` to the border counts as lying `width` inside.
// Only real parts change; a negative width counts as 0.
void imageAmplitudeList_cosineToMean(TImage* image, TRect* rect, int width);

// Least squares fit of y = intercept + slope·x with unit weights over n
// points (single precision): chi is the sum of squared residuals divided by
// n, the errors are √(1/Stt) and √((1 + Sx²/(n·Stt))/n), Stt the sum of the
// squared deviations of x from its mean. Fewer than two points (or equal x)
// give not-a-number slope and intercept.
void FitToStraightLine(const float* x, const float* y, int n, float& slope, float& intercept, float& chi,
                       float& slopeError, float& interceptError);

// The list maps of the reconstructions (every image of the list in place).
void RemoveCCDDefectsFromImageList(QList<TImage*>& images, float threshold);
void SubtractFromImageList(QList<TImage*>& images, float value);   // the background and offset kernels
void DivideImageList(QList<TImage*>& images, float value);         // the scale kernel; 0 leaves the images
void FloorImageList(QList<TImage*>& images);                       // every pixel below 0 raised to 0
void FeatherImageList(QList<TImage*>& images, TRect* rect, int width);
void SquareRootOfImageList(QList<TImage*>& images);
void SquareOfImageList(QList<TImage*>& images);

// Pair-wise element operations for list maps: a ∘= b, returning a.
TArray* arrayList_Multiply(TArray* a, TArray* b);
TArray* arrayList_Add(TArray* a, TArray* b);
TArray* arrayList_Subract(TArray* a, TArray* b);
TImage* imageList_Assign(TImage* a, TImage* b);
TImage* imageList_Multiply(TImage* a, TImage* b);
TImage* imageList_Add(TImage* a, TImage* b);
TImage* imageList_Subtract(TImage* a, TImage* b);
