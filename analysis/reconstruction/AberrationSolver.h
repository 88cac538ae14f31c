#pragma once
// The radially symmetric atom shapes of an exit wave and the symmetrized
// wave built from them alone. Every pixel of the analysed area is modelled as
// a constant background plus, for each peak nearer than R pixels, the value
// of that peak type's radial profile at the pixel's rounded distance from the
// peak. The profiles are the least-squares solution of that linear model
// (real and imaginary parts solved apart for a complex wave); the motif sums
// the profiles, interpolated at the exact distances, over the peaks.
//
// The three steps run one after the other: generateDistanceMatrix (the
// model), solveAXequalB (the profiles and shape images) and
// generateSymmetrizedMotif. The solves poll gAbort; an aborted step deletes
// what it made and returns false.

#include <QList>
#include <QString>

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/drawing/Colors.h"
#include "core/numeric/Rectangles.h"

class Matrix;
class TImage;
class TPeakList;

// A range of peak values with its number, its histogram bins and its colour.
// A peak belongs to the first type in list order whose range holds its value.
struct TPeakType {
  float minValue = 0.0f;  // inclusive
  float maxValue = 0.0f;  // inclusive
  int32_t index = 0;      // position in the list when it was added
  int32_t firstBin = 0;
  int32_t binCount = 0;
  TRGBColor color;

  bool contains(float value) const { return value >= minValue && value <= maxValue; }
};

// A peak taken into the model: position in pixels of the area, value, type.
struct PeakSite {
  float x = 0.0f;
  float y = 0.0f;
  float value = 0.0f;
  int32_t type = 0;
};

class TAberrationSolver {
public:
  // The area of the image (the whole image when region's left is not left of
  // its right) is copied, and the peaks (in pixels of the area) when given.
  TAberrationSolver(const TImage* image, const TPeakList* peaks, const TRect& region);
  ~TAberrationSolver();
  TAberrationSolver(const TAberrationSolver&) = delete;
  TAberrationSolver& operator=(const TAberrationSolver&) = delete;

  // The model: sites by type, the design matrix. False with a message
  // without peaks or when the matrix would not fit in memory.
  bool generateDistanceMatrix(const QList<TPeakType>& types);
  // The profiles and one shape image per type; false when aborted.
  bool solveAXequalB();
  // A new real 2R × 2R image of type t's profile on rings of rounded
  // distance around (R, R); 0 from distance R − 1 on.
  TImage* generateShapeFunction(int type) const;
  // The symmetrized wave of the area (always complex); always true.
  bool generateSymmetrizedMotif();

  // The bytes of the design matrix of a w × h area with the given unknowns,
  // and whether that fits in a quarter of the physical memory.
  static double designMatrixBytes(int width, int height, int unknowns);
  static bool fitsInMemory(double bytes);

  // Replaces the peak list the next model is built from (a copy is kept).
  void setPeaks(const TPeakList* peaks);
  // Replaces the analysed wave (a copy is kept), keeping the model.
  void setWave(const TImage& wave);

  int maxDistance = 40;  // R, in pixels
  int typeCount() const { return mTypeCount; }
  bool isComplex() const;
  const Matrix* designMatrix() const { return mDesign.get(); }
  const std::vector<double>& solutionReal() const { return mSolutionRe; }
  const std::vector<double>& solutionImag() const { return mSolutionIm; }
  std::complex<float> background() const { return mBackground; }
  const std::vector<PeakSite>& sites() const { return mSites; }
  const TPeakList* acceptedPeaks() const { return mAccepted.get(); }
  const TImage* workImage() const { return mWork.get(); }
  // Profile of a type at distances 0 … R − 1.
  const std::vector<std::complex<float>>& radialProfile(int type) const { return mProfiles[size_t(type)]; }
  bool hasProfiles() const { return !mProfiles.empty(); }
  // The shape images (complex for a complex wave), owned by the solver.
  int shapeImageCount() const { return int(mShapes.size()); }
  const TImage* shapeImage(int type) const { return mShapes[size_t(type)].get(); }
  const TImage* motif() const { return mMotif.get(); }
  const TRect& region() const { return mRegion; }

private:
  void dropSolution();
  // Writes the model of the sites into the zeroed design matrix.
  void fillDesignMatrix(int width, int height, int R);
  // x[1 + t(R + 1) + d] of one solution vector.
  double profileValue(const std::vector<double>& x, int type, int distance) const;
  TImage* shapeFrom(const std::vector<double>& x, int type) const;

  std::unique_ptr<Matrix> mDesign;
  std::vector<double> mSolutionRe;
  std::vector<double> mSolutionIm;
  std::vector<std::vector<std::complex<float>>> mProfiles;
  std::unique_ptr<TImage> mWork;
  std::vector<std::unique_ptr<TImage>> mShapes;
  std::unique_ptr<TImage> mMotif;
  TRect mRegion;
  std::vector<PeakSite> mSites;
  std::unique_ptr<TPeakList> mAccepted;
  int mTypeCount = 1;
  int mModelDistance = 40;  // R of the model built
  std::complex<float> mBackground{0.0f, 0.0f};
};
