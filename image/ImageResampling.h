#pragma once
// Copying pixels between images (the resampling members are in TImage.h).

struct TRect;
class TImage;

// The pixels across and down that equal sampling (TImage::AdjustSampling)
// gives an image of w x h pixels at calibrations a (x) and b (y) over a
// physical width and height: the coarser axis resampled at the finer one's
// step, the image unchanged where the two agree within 0.1 % (or either is not
// positive, which it refuses). A side of
// less than one pixel comes out as 0.
struct EqualSamplingSize {
  int width = 0, height = 0;
};
EqualSamplingSize EqualSampledSize(int w, int h, float a, float b, float physicalWidth, float physicalHeight);

// Without rectangles the target's pixel array takes the source's (the pixel
// counts must agree, else a message and nothing changes); with only a source
// rectangle, the part of the source inside it (which must lie inside the
// source). With a target rectangle nothing happens. The target's size fields
// are not touched.
void CopyImage(TImage* source, TImage* target, TRect* sourceRect, TRect* targetRect);

// Copies the source rectangle into the target rectangle, each value times
// factor. Nothing happens unless both rectangles lie inside their images,
// have the same size, and both images are real or both complex.
void CopyImageToImage(TImage* source, TRect* sourceRect, TImage* target, TRect* targetRect, float factor);
