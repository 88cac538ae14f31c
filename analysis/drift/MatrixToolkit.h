#pragma once
// The drift correction's matrix toolkit: free functions on plain matrices
// held as a vector of row vectors (element [row][column]; the row count is the
// number of rows, the column count the length of row 0), on stacks of them
// ([image][row][column]), and on TArray (x = column, y = row) and TArray3D
// (x = column, y = row, z = image). Results are new containers; the inputs
// are left as they are, except where an output argument is named.
//
// Every function checks the sizes it relies on and throws
// std::invalid_argument whose text begins with the function's name: a first
// matrix that is rectangular and, where its column count is read from row 0,
// has at least one row; a second operand at least as large as the first;
// index and weight vectors at least as long as the samples; non-empty
// kernels. Functions documented as taking every row at its own length accept
// ragged and empty matrices.
//
// Where the engine on its own arrays has the same operation (kernels, the
// direct convolution, the 8-connected distance map, the straight-line fit,
// the density masks, medians) the functions here convert and call it.
//
// Transforms run on the calling thread's FFTW plan context. Forward
// transforms are unscaled with zero frequency at [0][0]; backward ones divide
// by rows·columns.

#include <complex>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/numeric/TArray.h"
#include "image/TArray3D.h"

using RealMatrix = std::vector<std::vector<double>>;
using ComplexMatrix = std::vector<std::vector<std::complex<double>>>;
using BoolMatrix = std::vector<std::vector<bool>>;
using IntMatrix = std::vector<std::vector<int32_t>>;
using IntVector = std::vector<int32_t>;
using RealMatrix3D = std::vector<RealMatrix>;

// Merge states of the toolkit: only the extents of scanOr are read.
struct sMerge {
  RealMatrix3D scanOr;
};
struct aMerge {
  TArray3D& scanOr;
};

// ---- building and re-arranging ----
RealMatrix createMatrix(int rows, int columns, double value);
// rows × columns filled row by row from v (at least rows·columns values).
RealMatrix reshape(const std::vector<double>& v, int rows, int columns);
// rows × columns of zeros holding the top-left corner of A.
RealMatrix padArray(const RealMatrix& a, int rows, int columns);
// A grown by p[0] rows after its last row and p[1] columns after its last
// column, filled with value; the mode is not consulted.
RealMatrix padarray(const RealMatrix& a, const IntVector& p, double value, const std::string& mode);
// out[(i + s[0]) mod rows][(j + s[1]) mod columns] = A[i][j].
RealMatrix circshift(const RealMatrix& a, const IntVector& s);
// One row of n: out[0][idx[k]] += v[k] for the indices inside [0, n).
RealMatrix accumulateArray2(const IntVector& idx, const std::vector<double>& v, int n);

// ---- element-wise arithmetic ----
RealMatrix sinElementWise(const RealMatrix& a);
// s where s < a (s > a), else a: a NaN element, or a NaN s, keeps a.
RealMatrix minElementWise(const RealMatrix& a, double s);
RealMatrix maxElementWise(const RealMatrix& a, double s);
RealMatrix powerElementWise(const RealMatrix& a, double s);
RealMatrix addElementWise(const RealMatrix& a, const RealMatrix& b);
RealMatrix subtractElementWise(const RealMatrix& a, const RealMatrix& b);
RealMatrix multiplyElementWise(const RealMatrix& a, const RealMatrix& b);
RealMatrix divideElementWise(const RealMatrix& a, const RealMatrix& b);
RealMatrix multiplyScalar(const RealMatrix& a, double s);
RealMatrix divideScalar(const RealMatrix& a, double s);
RealMatrix subtractScalar(const RealMatrix& a, double s);
RealMatrix subtractScalar(double s, const RealMatrix& a);

// ---- complex matrices ----
ComplexMatrix expMatrix(const RealMatrix& a);  // cos a + i sin a
ComplexMatrix conjugate(const ComplexMatrix& z);
ComplexMatrix elementWiseMultiply(const ComplexMatrix& a, const ComplexMatrix& b);
RealMatrix angleMatrix(const ComplexMatrix& z);  // atan2(im, re)
RealMatrix absMatrix(const ComplexMatrix& z);
RealMatrix realPart(const ComplexMatrix& z);

// ---- two-dimensional Fourier transforms ----
ComplexMatrix fft2(const RealMatrix& m);
ComplexMatrix fft2D(const RealMatrix& m);
ComplexMatrix ifft2(const ComplexMatrix& f);
RealMatrix iRealfft2(const ComplexMatrix& f);
RealMatrix ifft2D(const ComplexMatrix& f);
ComplexMatrix icomplexfft2D(const ComplexMatrix& f);
// In place: the cyclic shift by floor(n/2) along each axis, which moves
// [0][0] to [rows/2][columns/2] (numpy.fft.fftshift; for even sizes its own
// inverse).
void fftShift2D(RealMatrix& m);

// ---- element-wise operations on matrices and stacks ----
RealMatrix absMatrix(const RealMatrix& m);
RealMatrix3D absMatrix(const RealMatrix3D& s);                     // every row at its length
RealMatrix elementWiseNegative(const RealMatrix& m);               // every row at its length
RealMatrix elementWiseDivide(const RealMatrix& a, const RealMatrix& b);
RealMatrix elementWiseDivide(const RealMatrix& m, double x);       // every row at its length
RealMatrix elementWiseAdd(const RealMatrix& a, const RealMatrix& b);
RealMatrix elementWiseSubtract(const RealMatrix& a, const RealMatrix& b);
RealMatrix squareMatrix(const RealMatrix& m);
RealMatrix minMatrix(const RealMatrix& m, double x);
RealMatrix elementWiseMultiply(const RealMatrix& a, const RealMatrix& b);
RealMatrix greaterThan(const RealMatrix& m, double x);             // 1.0 / 0.0
BoolMatrix lessThan(const RealMatrix& m, double x);
// 1/v for every value; 0 stays 0 (as Inverse of a TArray3D does).
RealMatrix3D elementWiseInverse(const RealMatrix3D& s);             // every row at its length

// ---- products, reductions and reshaping ----
// rows(A) × cols(B), or no rows when cols(A) differs from rows(B).
RealMatrix multiplyMatrices(const RealMatrix& a, const RealMatrix& b);
RealMatrix prodOverThirdDimension(const RealMatrix3D& s);
RealMatrix meanOverThirdDimension(const RealMatrix3D& s);
RealMatrix meanOverImageDimension(const RealMatrix3D& s);
double mean(const std::vector<double>& v);  // NaN when empty
double mean(const RealMatrix& m);           // every row at its length; 0 when empty
// Median of every value; 0 when there is none.
double computeMedian(const RealMatrix3D& s);
double computeMedian(const TArray3D& a);
std::vector<double> flatten(const RealMatrix& m);
std::vector<double> flatten3D(const RealMatrix3D& s);
// M tiled k times down and k times across.
RealMatrix repmat(const RealMatrix& m, int k);
// R[i][j][t] = M[i][j] for t below k: the copies run along the innermost index.
RealMatrix3D repmat3D(const RealMatrix& m, int k);
RealMatrix3D create3DMatrix(int images, int rows, int columns, double value);
// first = index % n, second = index / n (truncating).
void ind2sub(int index, int n, int& first, int& second);

// ---- bilinear interpolation scores ----
// Σ |bilinear value at (row, column) with next-row weight F[i] and
// next-column weight G[i] − I[i]|.
// Samples = length of U; row U[i], column W[i]; every sample with its next
// row and column inside M.
double calcScore00(const RealMatrix& m, const IntVector& u, const IntVector& w, const std::vector<double>& f,
                   const std::vector<double>& g, const std::vector<double>& intensity);
// Samples = length of I; row W[i], column U[i]; outside samples interpolate 0.
double calcScore(const RealMatrix& m, const IntVector& u, const IntVector& w, const std::vector<double>& f,
                 const std::vector<double>& g, const std::vector<double>& intensity);
// Samples = length of I; row U[i], column W[i]; outside samples interpolate 0.
double calcScore(const TArray& t, const IntVector& u, const IntVector& w, const std::vector<double>& f,
                 const std::vector<double>& g, const std::vector<double>& intensity);
// Samples = length of U; row U[i], column W[i]; the next row and column
// clamped to the last one (rows and columns must not be negative).
double calcScoreCXX(const RealMatrix& m, const IntVector& u, const IntVector& w, const std::vector<double>& f,
                    const std::vector<double>& g, const std::vector<double>& intensity);

// ---- dilation of boolean vectors ----
std::vector<bool> dilateVector(const std::vector<bool>& v);
std::vector<bool> dilateVector(const std::vector<bool>& v, int r);

// ---- one-dimensional convolution ----
// n values of the full convolution from position floor(m/2) (conv1) or
// floor((m − 1)/2) (conv11).
std::vector<double> conv1(const std::vector<double>& a, const std::vector<double>& k);
std::vector<double> conv11(const std::vector<double>& a, const std::vector<double>& k);
// out[i] = Σ_q a[i − floor(m/2) + q]·k[q]: the kernel is not reversed.
std::vector<double> convn1DPerRow(const std::vector<double>& a, const std::vector<double>& k);
// conv1 down every column of every image; the mode is not used.
RealMatrix3D convn1D(const RealMatrix3D& s, const std::vector<double>& k, const std::string& mode);
TArray3D convn1D(const TArray3D& v, const std::vector<double>& k, const std::string& mode);
// out = 1 / (ones of scanOr's extents through convn1D); zeros stay 0.
void computeKDEnorm(const sMerge& s, const std::vector<double>& k, RealMatrix3D& out);
// The TArray3D assignment's rules apply to out (a different element count
// leaves it unchanged after its message).
void computeKDEnorm(const aMerge& s, const std::vector<double>& k, TArray3D& out);

// ---- linear fits ----
// (intercept, slope) of y against column 1 of X (column 0 stands for the
// ones). std::invalid_argument "Matrix dimensions do not match." for an
// empty X or y or different lengths; std::logic_error "Cannot fit a vertical
// line using this method." for fewer than two rows or equal abscissae, and
// "Singular matrix encountered in solveLinearFit." for a zero determinant.
std::vector<double> solveLinearFit(const RealMatrix& x, const std::vector<double>& y);
// The same with the abscissa X(1, k) of row k, n = height of X.
std::vector<double> solveLinearFit(const TArray& x, const std::vector<double>& y);
// 2 × 2: column q of X regressed on column 1 of Y, [0][q] intercept, [1][q]
// slope; the singular-matrix logic error for a zero determinant. Processes
// pending interface events once, so it belongs on the interface thread.
RealMatrix solveLinearFit(const RealMatrix& x, const RealMatrix& y);
// out[i][k][q] = the straight line fitted to S[i][·][q] against X[k][1]; a
// column that cannot be fitted gets zeros.
void computeLinearFit(RealMatrix3D& out, const RealMatrix3D& s, const RealMatrix& x);
void computeLinearFit(TArray3D& out, const TArray3D& s, const TArray& x);
// Least squares A·x ≈ b for a two-column A, with fixed answers for designs
// whose columns are constant; std::invalid_argument "Matrix A must have
// exactly 2 columns.", std::runtime_error "Matrix is singular or nearly
// singular.".
std::vector<double> solveLinearSystem(const RealMatrix& a, const std::vector<double>& b);
// out[i] = A times the fits of both columns of S[i] by solveLinearSystem.
void calculateScanOrLinear(const RealMatrix& a, const RealMatrix3D& s, RealMatrix3D& out);

// ---- density masks ----
// 0 where M < t, elsewhere sin²(π/2 · min(1, d/D)), d the 8-connected
// (1, √2) path length to the nearest cell below t.
RealMatrix calculateDensityMask(const RealMatrix& m, double t, double d);
TArray calculateDensityMask(const TArray& m, double t, double d);
RealMatrix computeDensityMask(const RealMatrix& m, double t, double d);
TArray computeDensityMask(const TArray& m, double t, double d);
// image·mask + (1 − mask)·fill; std::invalid_argument "Image and densityMask
// dimensions must match." when the shapes differ.
RealMatrix applyDensityMask(const RealMatrix& image, const RealMatrix& mask, double fill);
TArray applyDensityMask(const TArray& image, const TArray& mask, double fill);

// ---- stack statistics ----
// Mean absolute deviation from the mean image; std::invalid_argument
// "imageTransform must be a non-empty 3D matrix." for an empty stack.
RealMatrix calculateImageDifference(const RealMatrix3D& s);
TArray calculateImageDifference(const TArray3D& s);
// True where t < the minimum over the images (NaN values skipped).
BoolMatrix minOverImageDimension(const RealMatrix3D& s, double t);
BoolMatrix minOverImageDimension(const TArray3D& s, double t);
// Mean of M over the true cells of B; 0 when none is true.
double meanMasked(const RealMatrix& m, const BoolMatrix& b);
double meanMasked(const TArray& m, const BoolMatrix& b);
// meanMasked(E, minOverImageDimension(S, t)) / mean |T|.
double calculateMeanAbsoluteDifference(const RealMatrix3D& s, const RealMatrix& e, const RealMatrix3D& t,
                                       double threshold);
double calculateMeanAbsoluteDifference(const TArray3D& s, const TArray& e, const TArray3D& t, double threshold);
// True where the minimum over the images is exactly 1.
BoolMatrix computeSub(const RealMatrix3D& s);
BoolMatrix computeSub(const TArray3D& s);

// ---- kernels ----
// Share of the unit pixel about (x, y) inside the disk of radius r about the
// origin, from 16 × 16 samples.
double fractionIsideDisk(double r, double x, double y);
// (2R + 1)² disk, sum 1; radius 0 gives (1).
RealMatrix fspecialDisk(int radius);
// "gaussian": n × n normalised Gaussian, values below 1e-6 set to 0; "disk":
// fspecialDisk(n); any other type: an n × n impulse at [n/2][n/2].
RealMatrix fspecial(const std::string& type, int n, double sigma);
RealMatrix fspecial(const std::string& type, int n);
// K[i][j] = exp(−a[i]²/2σ²)·exp(−b[j]²/2σ²), not normalised.
RealMatrix computeKernel(const std::vector<double>& a, const std::vector<double>& b, double sigma);

// ---- convolution ----
// Full linear convolution by direct summation.
RealMatrix conv2D(const RealMatrix& a, const RealMatrix& b);
TArray conv2D(const TArray& a, const TArray& b);
// Its "full", "same" or "valid" part; any other string gives the full one.
RealMatrix conv2(const RealMatrix& a, const RealMatrix& b, const std::string& mode);
TArray conv2(const TArray& a, const TArray& b, const std::string& mode);
// The Fourier convolution of TArray with the kernel centred: "full", "same",
// anything else circular.
RealMatrix conv2FFT(const RealMatrix& a, const RealMatrix& b, const std::string& mode);
TArray conv2FFT(const TArray& a, const TArray& b, const std::string& mode);
// Every row convolved with k; "same" reads from floor(m/2), "valid" from m − 1.
RealMatrix convn(const RealMatrix& a, const std::vector<double>& k, const std::string& mode);

// ---- correlation ----
// In place: every coefficient with (j/w)² + (i/h)² > x² removed.
void lowPassFilter(RealMatrix& m, double x);
// |IFFT(e^{i arg(FA·conj FB)})| of the inputs low-passed at 0.2.
RealMatrix phaseCorrelate(const RealMatrix& a, const RealMatrix& b);
// Complex: the inverse transform, unscaled, of FA·conj FB brought to modulus 1
// (an exact zero becomes 1), both parts then made absolute.
TArray phaseCorrelate(const TArray& a, const TArray& b);
// |ifft2(fft2(A)·conj(fft2(B)))|.
RealMatrix crossCorrelate(const RealMatrix& a, const RealMatrix& b);
TArray crossCorrelate(const TArray& a, const TArray& b);

// ---- displacement estimation ----
// For B equal to A moved cyclically by (sx, sy) every estimator gives
// (−sx, −sy), the move that brings B back onto A; zero displacement lies at
// integer centres, so odd extents need no half-pixel correction.
// Frequencies with (j/w)² + (i/h)² > t² are cut when t < 1.
std::pair<double, double> phaseCorrelationShift(const TArray& a, const TArray& b, double t);
std::vector<double> phaseCorrelationShift(const RealMatrix& a, const RealMatrix& b);
std::vector<double> phaseCorrelationShiftArray(const RealMatrix& a, const RealMatrix& b);
std::pair<double, double> crossCorrelationShift(const TArray& a, const TArray& b, double t);
std::vector<double> crossCorrelationShift(const RealMatrix& a, const RealMatrix& b);

// ---- distance transforms and dilation ----
// 8-connected path length (axis 1, diagonal √2) to the nearest non-zero
// element (a NaN counts); 1e9 everywhere without one.
TArray bwdist(const TArray& image);
// The same on a mask; the greatest double without a true element.
RealMatrix bwdistQuasiEuclidean(const BoolMatrix& mask);
// The square root of the city-block distance (not the straight-line one);
// sqrt of the greatest double without a true element.
RealMatrix bwdistEuclidian(const BoolMatrix& mask);
// max(|Δrow|, |Δcolumn|) and |Δrow| + |Δcolumn| to the nearest true element;
// 2147483647 without one.
IntMatrix bwdistChessboard(const BoolMatrix& mask);
IntMatrix bwdistCityblock(const BoolMatrix& mask);
// Grown by the 3 × 3 square.
BoolMatrix bwmorphDilate(const BoolMatrix& mask);
// Both neighbours of every element equal to 1 set to 1.
IntVector bwmorphDilate(const IntVector& v);
