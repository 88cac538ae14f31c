#pragma once
// The alignment of a series of images: each image is aligned to the one
// before it (already aligned) by cross-correlation or phase correlation of a
// central area, and its origin is shifted in place so that it lies on its
// predecessor. Stacks are aligned the same way, image by image.

#include <vector>

#include "analysis/TIERecord.h"
#include "core/numeric/Rectangles.h"

class TImage;
class TImageStack;

struct ImageShift {
  float x = 0.0f, y = 0.0f; // pixels the image was moved by, x right, y down
};

// Aligns images 1 .. n-1 to their predecessors within the area (pixels; null:
// a centred square of 0.8 times the smaller side) and shifts them in place;
// logs "Shift of image # %d is (%.3f , %.3f) pixels\n" for each. The cut-off
// and focus difference are those of PhaseCorrelate; the wavelength in Å.
// Returns the shift of every image (image 0: none); empty when refused
// (sizes differ, complex images), which has been reported.
std::vector<ImageShift> AlignImages(TImage** images, int n, AlignmentMethod method, float cutoff, float focusShift,
                                    float wavelength, const TRect* area, bool searchFocus);

// The shift (x right, y down, pixels) of the second image against the first,
// read off the whole images' cross-correlation or phase correlation (the
// cut-off, focus difference and wavelength of PhaseCorrelate) at its maximum,
// refined by a Gaussian fit when the maximum lies 11 pixels or more inside
// the correlation; shifting the second image's origin by it lays it on the
// first. False, with a zero shift, when no correlation could be made (sizes
// differ, complex images: reported).
bool CalculateCCImageShift(TImage& first, TImage& second, FPoint& shift);
// The first time in a run that the peak fit of CalculateImageShift fails,
// copies of both images and of the phase correlation open as "First Image in
// Alignment", "Second Image in Alignment" and "Corresponding PhaseCorrelation
// Image"; ShowNextAlignmentFitFailure shows the next failure again.
bool CalculateImageShift(TImage& first, TImage& second, float cutoff, float focus, float wavelength, FPoint& shift);
void ShowNextAlignmentFitFailure();

// Measures the shift of the second image against the first (method 0
// cross-correlation, 1 phase correlation with the cut-off and focus; the
// wavelength passed on is 0) and, when it is not zero, shifts the second
// image's origin by it and refreshes it. Returns the shift, zero when nothing
// could be measured.
FPoint AlignTwoImages(TImage* first, TImage* second, AlignmentMethod method, float cutoff, float focus,
                      float wavelength);

// Aligns the images of the stack to each other in place (the wavelength from
// the voltage in kV) and refreshes them. A stack kept in its file is refused
// with a message: its images are read one at a time and could not move.
bool AlignImageStack(TImageStack& stack, AlignmentMethod method, float cutoff, float focusShift, float voltage);

// Reads the numbered series the record names into a new stack named by its
// base name: ceil(numImages / increment) images numbered
// firstIndex + k * increment from directory/baseName + number
// ("%d", "%02d", "%03d") + "." + extension; raw files take the record's raw
// settings. On a file that cannot be read: "Canceled. Could not create an
// Image from file: %s" and null.
TImageStack* CreateImageStack(TIERecord* record);
// The file name of image k (from 0) of the record's series.
QString SeriesImagePath(const TIERecord& record, int k);
// The number of images of the record's series:
// ceil(numImages / increment), at least 1.
int SeriesImageCount(const TIERecord& record);
// The image of one file of the record's series (a new image the caller
// owns): raw files take the record's raw settings, the image read from a
// multi-image file is copied out of its stack or volume. Null when the file
// could not be read (the reader has said why).
TImage* ReadSeriesImage(const TIERecord& record, const QString& path);
