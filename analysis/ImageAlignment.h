#pragma once
// The alignment of a series of images: each image is aligned to the one
// before it (already aligned) by cross-correlation or phase correlation of a
// central area, and its origin is shifted in place so that it lies on its
// predecessor. Stacks are aligned the same way, image by image.

#include <vector>

#include "analysis/PhaseCorrelation.h"
#include "analysis/TIERecord.h"
#include "core/numeric/Rectangles.h"

class TArray;
class TMatrix;

class TImage;
class TImageStack;

struct ImageShift {
  float x = 0.0f, y = 0.0f; // pixels the image was moved by (TImage::ShiftOrigin)
  bool refused = false;     // no shift could be measured (or applied): the image was not moved
};

// How an image is moved by a shift between pixels: bilinearly
// (TImage::ShiftOrigin), or band-limited (ShiftImageBandLimited), as the
// images of a reconstruction are, which its Fourier transforms take as
// periodic and whose highest frequencies it needs as they were recorded.
enum class ShiftInterpolation { Bilinear, BandLimited };

// Aligns images 1 .. n-1 to their (already aligned) predecessors within the
// area (pixels; null: a centred square of 0.8 times the smaller side) and
// shifts them in place; logs "Shift of image # 1 is (0.000 , 0.000)
// pixels\n", then "AlignByPhaseCorrelation: Shift of image # %d is (%.3f ,
// %.3f) pixels\n" (method 1) or "AlignByCrossCorrelation: ..." (method 0)
// for each further image. The cut-off is that of PhaseCorrelate. A focus
// shift other than 0 says the images lie at different focus: the phase
// correlation is then the one across focus (CalculateImageShiftAcrossFocus),
// which invents no shift from the contrast reversals between them; with no
// focus shift it is the plain one. The wavelength is not used. With
// integerShifts the shifts are rounded to whole pixels. Another method
// aligns nothing. The images are moved as `interpolation` says. Returns the
// shift of every image (image 0: none), the drift of its content from image
// 0's frame; empty when refused (sizes differ, complex images), which has
// been reported.
std::vector<ImageShift> AlignImages(TImage** images, int n, AlignmentMethod method, float cutoff, float focusShift,
                                    float wavelength, const TRect* area, bool integerShifts,
                                    ShiftInterpolation interpolation = ShiftInterpolation::Bilinear);

// The shift (pixels) that TImage::ShiftOrigin applies to the second image to
// lay it on the first, read off the cross-correlation of the two areas (null:
// the whole image) at its maximum; with fitPeak the maximum is refined by
// the Gaussian of FitPeakInRings (whole rings of pixels about it, out to 11
// pixels, fitted to convergence) when it lies 11 pixels or more inside
// every edge of the correlation, so that mirrored or transposed images give
// the shift mirrored or transposed. Zero when
// no correlation could be made (sizes differ, complex images: reported).
// An area cut out of content that does not repeat over it has edges that
// stay put while the content moves, and they would pull the maximum towards
// no shift: when the jumps across either area's opposite edges are more than
// 1.5 times as rough (root mean square) as the steps between its neighbouring
// pixels, both areas are faded to their means first (FadeEdgesToMean).
// Content that repeats over the areas is correlated unweighted. The phase
// correlation below does the same.
FPoint CalculateCCImageShift(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea, bool fitPeak);
FPoint CalculateCCImageShift(TImage& first, TImage& second, FRect* firstArea, FRect* secondArea, bool fitPeak);
// The same from the phase correlation (cut-off, focus difference and
// wavelength of PhaseCorrelate), always fitted; a failed fit (the maximum
// of one bright pixel, or the sinc of a shift between pixels, that images
// alike give) takes the maximum to the largest band-limited value within
// half a pixel of it and logs the cause with that shift. The first time in a run that the fit fails, copies of both images
// and of the phase correlation are shown as "First Image in Alignment",
// "Second Image in Alignment" and "Corresponding PhaseCorrelation Image"
// (image/ImageDisplay hook); ShowNextAlignmentFitFailure shows the next
// failure again.
FPoint CalculateImageShift(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea, float cutoff,
                           float focusShift, float wavelength);
FPoint CalculateImageShift(TImage& first, TImage& second, FRect* firstArea, FRect* secondArea, float cutoff,
                           float focusShift, float wavelength);
void ShowNextAlignmentFitFailure();
// The shift of the second image against the first over the whole images
// (method 0 cross correlation with the peak fit, 1 phase correlation with
// the cut-off and no focus difference) and how far its peak stands out of
// the correlation's noise; nothing measured (zero) for another method.
CorrelationShift MeasureImageShift(TImage& first, TImage& second, AlignmentMethod method, float cutoff);
// Below this a shift stands no further out of its correlation's noise than
// noise alone can: AlignImages refuses it, and it measures nothing.
inline constexpr double kShiftNotMeasured = 3.0;
// The shift of the second image against the first where the two show one
// object at different focus, read off PhaseCorrelateAcrossFocus over the
// areas (faded at their edges as above) as CalculateImageShift reads its
// correlation. Contrast that focus
// reverses counts as agreement and noise counts as little as it carries,
// so a registered pair gives no shift.
FPoint CalculateImageShiftAcrossFocus(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea,
                                      float cutoff);

// Fades the real array to its mean towards its edges: its difference from
// the mean is weighted by sin² rising over a quarter of each side from the
// edge (1 in between, along x times along y). Complex and empty arrays are
// left as they are.
void FadeEdgesToMean(TArray& a);

// The sub-pixel correction of a peak at the centre of the 3 x 3 values in
// rows and columns 0-2 of the matrix (row y - 1 .. y + 1, column x - 1 ..
// x + 1): a parabola through each centre row and column.
void FindParabolicPeakPosition(FPoint& peak, const TMatrix& values);

// Measures the shift of the second image against the first over the whole
// images (method 0 cross-correlation with the peak fit, 1 phase correlation
// with the cut-off and focus; the wavelength passed on is 0) and, when it is
// not zero, shifts the second image's origin by it and refreshes it. Another
// method changes nothing. Returns the shift, zero when nothing could be
// measured.
FPoint AlignTwoImages(TImage* first, TImage* second, AlignmentMethod method, float cutoff, float focus,
                      float wavelength);
// TImage::ShiftOrigin followed by a refresh of the image.
void ShiftImageOrigin(TImage* image, float dx, float dy);
// Moves the content as TImage::ShiftOrigin does, new(x, y) = old(x + dx,
// y + dy) with wrap-around, by the phase ramp exp(2πi(u·dx/W + v·dy/H)) on
// its spectrum: the band-limited interpolation between the pixels, which
// keeps the modulus of every frequency (the bilinear one damps a shift of
// half a pixel to nothing at the Nyquist frequency) and so composes
// exactly. A real image stays real (the real part is kept: of its Nyquist
// frequencies, which it holds as cosines only, cos(π·d) is left, as a
// cosine there shifted by d has), a complex one is shifted as a whole; a
// shift by whole pixels moves the pixels. False, the image unchanged, when
// no Fourier transform could be made; throws std::bad_alloc when the
// spectrum cannot be had.
[[nodiscard]] bool ShiftImageBandLimited(TImage& image, double dx, double dy);

// Aligns the images of the stack to each other in place (the wavelength from
// the voltage in kV) and refreshes them. A stack kept in its file is refused
// with a message: its images are read one at a time and could not move.
bool AlignImageStack(TImageStack& stack, AlignmentMethod method, float cutoff, float focusShift, float voltage);

// Reads the numbered series the record names into a new stack named by its
// base name: ceil(numImages / increment) images numbered
// firstIndex + k * increment from directory/baseName + number
// ("%d", "%02d", "%03d") + "." + extension; raw files take the record's raw
// settings; no images (numImages 0 or less) give an empty stack. On a file
// that cannot be read: "Canceled. Could not create an Image from file: %s"
// (log and message) and null. An increment below 1 and a number format
// outside 0-2 are refused with a message, and null.
TImageStack* CreateImageStack(TIERecord* record);
// The file name of image k (from 0) of the record's series.
QString SeriesImagePath(const TIERecord& record, int k);
// The number of images of the record's series:
// ceil(numImages / increment), at least 1 (the inspection's count).
int SeriesImageCount(const TIERecord& record);
// The image of one file of the record's series (a new image the caller
// owns): raw files take the record's raw settings, the image read from a
// multi-image file is copied out of its stack or volume. Null when the file
// could not be read (the reader has said why).
TImage* ReadSeriesImage(const TIERecord& record, const QString& path);
