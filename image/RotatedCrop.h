#pragma once
// "Rotate Image aligning Line": a copy of an image rotated clockwise and cut
// to the largest upright rectangle that holds only pixels of the source.
//
// The rectangle is found on a unit image rotated the same way (its pixels
// keep at least 0.9 of their weight there: findLargestRectangle with the
// threshold 0.1), so the crop does not depend on how bright the image is and
// holds nothing of the empty corners the rotation brings in.

class TImage;

// The crop, owned by the caller (with the source's settings; survey mode,
// name and display are the caller's). Null when the rotated image holds no
// such rectangle.
TImage* RotatedCroppedCopy(const TImage& image, float clockwiseDegrees);
