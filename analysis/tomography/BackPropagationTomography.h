#pragma once
// The numerics of back-propagation tomography: an exit wave propagated
// through a focus range into a 3-D wave (PropagateExitWave), and what the
// tomography window does with that 3-D wave: the focus range it asks for,
// the g² ("Wilson") filter, the zeroing of voxels of negative phase, the
// displayed value range, the cross sections through depth, the averaged
// 3-D peak motif, the thresholding of peaks by their normalised
// cross-correlation with the motif and the positions of a peak model.
// Headless; the window (analysis/ui/) calls these.

#include <QString>

#include <functional>
#include <vector>

#include "core/messaging/TListArray.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/Vectors.h"
#include "image/TArray3D.h"
#include "image/TPeak3D.h"

class TArray;
class TImage;
class TImage3D;

// The number of voxel (x, y, z): x fastest, then y, then z.
inline int64_t VoxelIndex(const TArray3D& a, int x, int y, int z) {
  return x + int64_t(a.nx) * (y + int64_t(a.ny) * z);
}

// The planes of a focus range: `steps` intervals of the signed `step`
// (Å), `increment` = |step|. ok false with a message text when the range
// cannot be propagated: an increment that is not a positive number, or a
// range below half an increment (no interval).
struct FocusRange {
  bool ok = false;
  QString error;
  int steps = 0;
  double increment = 0.0;
  double step = 0.0;
};
FocusRange FocusRangeOf(double start, double end, double increment);

// The sub-pixel maximum near a position of a 2-D image (real parts of a
// complex one): the largest of the 3 × 3 pixels around the rounded
// position, then one parabolic step through its four neighbours (an axis
// whose curvature 4P − 2R − 2L is 0 is not moved). The position moves to
// it and its value is returned; a result more than 1 pixel away puts the
// position back and returns the interpolated amplitude there. −999 when
// the position lies on the border.
float FitParabolicPeak(TImage* image, FPoint& position);
// 1 + 2 + … + n; 0 for n ≤ 0.
int factorialsum(int n);

// A real w × h image holding g² (1/Å²) inside |g| ≤ gmax and 0 outside,
// zero frequency at pixel (⌊w/2⌋, ⌊h/2⌋); owned by the caller.
TImage* CreateGSquareFilter(int width, int height, float gmax, float samplingX, float samplingY);
// Refills such a filter for its own size.
void FillGSquareFilter(TImage* filter, float gmax, float samplingX, float samplingY);
// Multiplies the transform of every plane by the filter (brought into the
// transform's order) and transforms back: real volumes stay real. False
// when the filter does not fit the planes.
bool ApplyGSquareFilter(TImage3D* volume, const TImage* filter);

// Every complex voxel whose phase atan2(im, re) lies below −0.00001
// becomes 0; the section is rebuilt. Nothing for real volumes.
void SetModulusToZeroForNegativePhase(TImage3D* volume);

// The displayed value range of a volume from its last extrema, by the
// complex display mode (1 modulus, 2 phase, 3 modulus squared, 4 real,
// 5 imaginary); false for another mode (the range is then left).
bool DisplayRangeOf(const ComplexVolumeExtrema& extrema, int mode, float& min, float& max);
// The peak-finding limits of a display range: the top fifth of the range,
// up to 1 % above its maximum.
void PeakLimitsOf(float displayMin, float displayMax, float& minPeak, float& maxPeak);

// Width of a cross section through depth: columns x − 10 … x + 10.
constexpr int kCrossSectionWidth = 21;
// Fills a 21 × D section through the point (x, y rounded): column n shows
// x + n − 10, row k plane k; the modulus (the value of a real volume) or,
// with phase, atan2(im, re) of a complex volume. Columns outside the
// volume keep their values. False (nothing done) for the phase of a real
// volume, a section of the wrong size or a row outside the volume.
bool FillCrossSection(const TImage3D& volume, const FPoint3D& point, TImage* section, bool phase);

// Boxes of the 3-D peak motif: n × n pixels (about 1 Å, odd) and K planes
// (about `depth` Å, odd).
struct MotifBox {
  int n = 1, depth = 1;
  int d = 0, e = 0;  // half sizes: n = 2d + 1, K = 2e + 1
};
MotifBox MotifBoxOf(float samplingX, float samplingZ, float motifDepth);
// The mean of the boxes around the peaks that lie far enough inside the
// volume (and inside the rectangle when one is given): a new volume of the
// volume's kind, owned by the caller. `used` gets the number of peaks
// averaged; a motif of none is zero.
TImage3D* Find3DPeakMotif(const TImage3D& volume, TListArray<TPeak3D>* peaks, float samplingX, float samplingZ,
                          float motifDepth, const TRect* rect, int* used);
// Copies of the peaks whose box correlates with the motif's central planes
// (real parts) by at least the threshold, in order; peaks too near a face,
// or whose box is all zero, are dropped. Null with the message "The peak
// motif holds no usable peak" for a zero motif (the caller keeps its list).
TListArray<TPeak3D>* ThresholdPeaksWithMotif(const TImage3D& volume, TListArray<TPeak3D>* peaks,
                                             const TImage3D& motif, float samplingZ, float threshold);

// The positions (Å, x y z) of a peak model: relative to the volume's centre
// voxel (⌊W/2⌋, ⌊H/2⌋, ⌊D/2⌋), x and y by the volume's pixel size, z by the
// plane spacing |end − start| / (D − 1).
std::vector<FPoint3D> PeakModelPositions(const TImage3D& volume, TListArray<TPeak3D>* peaks, float startFocus,
                                         float endFocus);

// How an image window opens the tomography window: on an exit wave (a
// copy; the caller keeps the image) or on a 3-D wave (copied too).
// Installed by the analysis windows; none by default.
struct BackPropagateTomographyOpener {
  std::function<void(TImage* wave)> onWave;
  std::function<void(TImage3D* volume)> onVolume;
};
void SetBackPropagateTomographyOpener(BackPropagateTomographyOpener opener);
const BackPropagateTomographyOpener& GetBackPropagateTomographyOpener();
