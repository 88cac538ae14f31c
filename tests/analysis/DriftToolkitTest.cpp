// The drift correction's matrix toolkit against numpy and scipy references
// (tests/analysis/data/drift_toolkit_reference.py), its edge cases and its
// size refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <sstream>

#include "analysis/drift/MatrixToolkit.h"
#include "tests/support/TestPaths.h"

namespace {

const std::map<std::string, RealMatrix>& references() {
  static const std::map<std::string, RealMatrix> blocks = [] {
    std::map<std::string, RealMatrix> r;
    std::ifstream in(SourceTreePath("tests/analysis/data/drift_toolkit_cases.txt").toStdString());
    std::string name;
    size_t rows = 0, cols = 0;
    while (in >> name >> rows >> cols) {
      RealMatrix m(rows, std::vector<double>(cols));
      for (auto& row : m)
        for (double& v : row) in >> v;
      r[name] = m;
    }
    return r;
  }();
  return blocks;
}

const RealMatrix& reference(const std::string& name) {
  const auto it = references().find(name);
  if (it == references().end()) throw std::runtime_error("no reference " + name);
  return it->second;
}

std::vector<double> refVector(const std::string& name) { return reference(name)[0]; }

ComplexMatrix refComplex(const std::string& name) {
  const RealMatrix& re = reference(name + "_re");
  const RealMatrix& im = reference(name + "_im");
  ComplexMatrix z(re.size(), std::vector<std::complex<double>>(re[0].size()));
  for (size_t i = 0; i < re.size(); ++i)
    for (size_t j = 0; j < re[0].size(); ++j) z[i][j] = {re[i][j], im[i][j]};
  return z;
}

void expectNear(const RealMatrix& got, const RealMatrix& want, double tol, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(got[i].size(), want[i].size()) << what << " row " << i;
    for (size_t j = 0; j < want[i].size(); ++j) EXPECT_NEAR(got[i][j], want[i][j], tol) << what << " [" << i << "][" << j << "]";
  }
}

void expectNear(const ComplexMatrix& got, const ComplexMatrix& want, double tol, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(got[i].size(), want[i].size()) << what;
    for (size_t j = 0; j < want[i].size(); ++j) EXPECT_LT(std::abs(got[i][j] - want[i][j]), tol) << what << " [" << i << "][" << j << "]";
  }
}

RealMatrix asMatrix(const IntMatrix& m) {
  RealMatrix r(m.size());
  for (size_t i = 0; i < m.size(); ++i) r[i].assign(m[i].begin(), m[i].end());
  return r;
}

RealMatrix asMatrix(TArray t) { return toStdVector(t); }

BoolMatrix asMask(const RealMatrix& m) {
  BoolMatrix r(m.size());
  for (size_t i = 0; i < m.size(); ++i)
    for (double v : m[i]) r[i].push_back(v != 0.0);
  return r;
}

RealMatrix3D referenceStack() { return {reference("stack_0"), reference("stack_1"), reference("stack_2")}; }

// A smooth test image: a few Gaussian spots on a slope.
RealMatrix spots(int rows, int cols) {
  RealMatrix m(size_t(rows), std::vector<double>(size_t(cols), 0.0));
  const double centres[3][2] = {{0.3, 0.4}, {0.6, 0.7}, {0.45, 0.2}};
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      double v = 0.01 * (i + 2 * j);
      for (const auto& c : centres) {
        const double dy = i - c[0] * rows, dx = j - c[1] * cols;
        v += std::exp(-(dx * dx + dy * dy) / 8.0);
      }
      m[size_t(i)][size_t(j)] = v;
    }
  return m;
}

RealMatrix rolled(const RealMatrix& m, int down, int right) { return circshift(m, {down, right}); }

}  // namespace

TEST(DriftToolkit, FourierTransformsEqualNumpy) {
  for (const std::string tag : {"odd", "even", "square"}) {
    const RealMatrix& a = reference("fft_in_" + tag);
    expectNear(fft2(a), refComplex("fft_" + tag), 1e-10, "fft2 " + tag);
    expectNear(fft2D(a), refComplex("fft_" + tag), 1e-10, "fft2D " + tag);
    const ComplexMatrix z = refComplex("ifft_in_" + tag);
    const ComplexMatrix inverse = refComplex("ifft_" + tag);
    expectNear(ifft2(z), inverse, 1e-12, "ifft2 " + tag);
    expectNear(icomplexfft2D(z), inverse, 1e-12, "icomplexfft2D " + tag);
    expectNear(iRealfft2(z), realPart(inverse), 1e-12, "iRealfft2 " + tag);
    expectNear(ifft2D(z), realPart(inverse), 1e-12, "ifft2D " + tag);
    expectNear(iRealfft2(fft2(a)), a, 1e-12, "round trip " + tag);
    RealMatrix shifted = a;
    fftShift2D(shifted);
    expectNear(shifted, reference("fftshift_" + tag), 0.0, "fftShift2D " + tag);
  }
  RealMatrix even = reference("fft_in_even");
  fftShift2D(even);
  fftShift2D(even);
  expectNear(even, reference("fft_in_even"), 0.0, "fftShift2D twice");
  RealMatrix row = {{1, 2, 3, 4}};
  fftShift2D(row);
  expectNear(row, {{3, 4, 1, 2}}, 0.0, "one row");  // the cyclic shift also along a single row
  const ComplexMatrix ones = fft2(createMatrix(3, 4, 1.0));
  EXPECT_NEAR(ones[0][0].real(), 12.0, 1e-12);
  EXPECT_NEAR(std::abs(ones[2][3]), 0.0, 1e-12);
  const ComplexMatrix delta = icomplexfft2D({{1, 0, 0}, {0, 0, 0}});
  const ComplexMatrix twos = icomplexfft2D({{2, 2, 2}, {2, 2, 2}});
  for (size_t j = 0; j < 3; ++j) {
    EXPECT_NEAR(delta[1][j].real(), 1.0 / 6.0, 1e-15);
    EXPECT_NEAR(std::abs(twos[1][j]), 0.0, 1e-15);
  }
  EXPECT_NEAR(twos[0][0].real(), 2.0, 1e-15);
}

TEST(DriftToolkit, CircshiftEqualsNumpyRoll) {
  const RealMatrix& shifts = reference("roll_shifts");
  for (size_t k = 0; k < shifts.size(); ++k)
    expectNear(circshift(reference("roll_in"), {int(shifts[k][0]), int(shifts[k][1])}), reference("roll_" + std::to_string(k)), 0.0,
               "shift " + std::to_string(k));
}

TEST(DriftToolkit, TwoDimensionalConvolutionsEqualScipy) {
  for (const std::string tag : {"a", "b", "c"}) {
    const RealMatrix& a = reference("conv_a_" + tag);
    const RealMatrix& b = reference("conv_b_" + tag);
    expectNear(conv2D(a, b), reference("conv_full_" + tag), 1e-12, "conv2D " + tag);
    const TArray ta(a), tb(b);
    for (const std::string mode : {"full", "same", "valid"}) {
      const RealMatrix& want = reference("conv_" + mode + "_" + tag);
      expectNear(conv2(a, b, mode), want, 1e-12, "conv2 " + mode + " " + tag);
      expectNear(asMatrix(conv2(ta, tb, mode)), want, 1e-5, "TArray conv2 " + mode + " " + tag);
    }
    expectNear(asMatrix(conv2D(ta, tb)), reference("conv_full_" + tag), 1e-5, "TArray conv2D " + tag);
  }
  const RealMatrix a = reference("conv_a_a");
  expectNear(conv2(a, {{2.5}}, "same"), multiplyScalar(a, 2.5), 0.0, "1 x 1 kernel");
  EXPECT_TRUE(conv2(a, createMatrix(7, 2, 1.0), "valid").empty());
  EXPECT_TRUE(conv2(a, createMatrix(2, 8, 1.0), "valid").empty());
  EXPECT_EQ(conv2(a, createMatrix(3, 3, 1.0), "Same").size(), a.size() + 2);  // not a mode: the full result
  // convn reads "same" from floor(m/2), conv2 from floor((m - 1)/2).
  const RealMatrix m = {{1, 2, 3}, {4, 5, 6}};
  expectNear(convn(m, {0, 1}, "same"), m, 0.0, "convn same");
  expectNear(conv2(m, {{0, 1}}, "same"), {{0, 1, 2}, {0, 4, 5}}, 0.0, "conv2 same");
}

TEST(DriftToolkit, FourierConvolutionMatchesTheDirectOne) {
  // The centred Fourier convolution is the direct one for odd kernels.
  const RealMatrix& a = reference("conv_a_b");
  const RealMatrix& b = reference("conv_b_b");
  expectNear(conv2FFT(a, b, "full"), reference("conv_full_b"), 1e-5, "full");
  expectNear(conv2FFT(a, b, "same"), reference("conv_same_b"), 1e-5, "same");
  EXPECT_EQ(conv2FFT(a, b, "circular").size(), a.size());
}

TEST(DriftToolkit, OneDimensionalConvolutionsEqualNumpySlices) {
  for (const std::string tag : {"odd", "even", "long"}) {
    const std::vector<double> a = refVector("c1_a_" + tag), k = refVector("c1_k_" + tag);
    expectNear({conv1(a, k)}, {refVector("conv1_" + tag)}, 1e-14, "conv1 " + tag);
    expectNear({conv11(a, k)}, {refVector("conv11_" + tag)}, 1e-14, "conv11 " + tag);
    expectNear({convn1DPerRow(a, k)}, {refVector("perrow_" + tag)}, 1e-14, "convn1DPerRow " + tag);
  }
  for (const std::string mode : {"full", "same", "valid"})
    expectNear(convn(reference("convn_in"), refVector("convn_k"), mode), reference("convn_" + mode), 1e-14, "convn " + mode);
  EXPECT_TRUE(convn(reference("convn_in"), std::vector<double>(7, 1.0), "valid").empty());
  expectNear({conv1({1, 2, 3}, {1, 1})}, {{3, 5, 3}}, 0.0, "conv1");
  expectNear({conv11({1, 2, 3}, {1, 1})}, {{1, 3, 5}}, 0.0, "conv11");
  expectNear({convn1DPerRow({1, 2, 3}, {1, 0, 0})}, {{0, 1, 2}}, 0.0, "convn1DPerRow");
  expectNear({conv1({1, 2, 3}, {1, 0, 0})}, {{2, 3, 0}}, 0.0, "conv1 delta");
  EXPECT_TRUE(conv1(std::vector<double>{}, std::vector<double>{1.0}).empty());

  // Down the columns of every image, and the normalisation built on it.
  const RealMatrix3D stack = referenceStack();
  const std::vector<double> k = {0.25, 0.5, 0.25};
  const RealMatrix3D c = convn1D(stack, k, "same");
  const TArray3D cv = convn1D(TArray3D(stack), k, "same");
  for (size_t z = 0; z < stack.size(); ++z)
    for (size_t j = 0; j < stack[0][0].size(); ++j) {
      std::vector<double> column;
      for (const auto& row : stack[z]) column.push_back(row[j]);
      const std::vector<double> want = conv1(column, k);
      for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(c[z][i][j], want[i], 1e-15);
        EXPECT_NEAR(cv.data[j + 5 * (i + 4 * z)], want[i], 1e-6);
      }
    }
  RealMatrix3D norm;
  computeKDEnorm(sMerge{create3DMatrix(2, 4, 3, 7.0)}, k, norm);
  TArray3D volume(3, 4, 2, RealArraySpace), normVolume(3, 4, 2, RealArraySpace);
  computeKDEnorm(aMerge{volume}, k, normVolume);
  for (size_t z = 0; z < 2; ++z)
    for (size_t i = 0; i < 4; ++i)
      for (size_t j = 0; j < 3; ++j) {
        const double want = (i == 0 || i == 3) ? 1 / 0.75 : 1.0;
        EXPECT_NEAR(norm[z][i][j], want, 1e-15);
        EXPECT_NEAR(normVolume.data[j + 3 * (i + 4 * z)], want, 1e-6);
      }
  computeKDEnorm(sMerge{create3DMatrix(1, 3, 2, 0.0)}, {1.0}, norm);
  expectNear(norm[0], createMatrix(3, 2, 1.0), 0.0, "kernel (1)");
}

TEST(DriftToolkit, RepmatEqualsNumpyTile) {
  for (int k : {1, 3}) expectNear(repmat(reference("tile_in"), k), reference("tile_" + std::to_string(k)), 0.0, "repmat");
  EXPECT_TRUE(repmat(reference("tile_in"), 0).empty());
  const RealMatrix3D r = repmat3D({{1, 2}}, 3);
  ASSERT_EQ(r.size(), 1u);
  expectNear(r[0], {{1, 1, 1}, {2, 2, 2}}, 0.0, "repmat3D");
}

TEST(DriftToolkit, DistanceMapsEqualScipyAndTheClosedForm) {
  const BoolMatrix mask = asMask(reference("dist_mask"));
  expectNear(asMatrix(bwdistChessboard(mask)), reference("dist_chessboard"), 0.0, "chessboard");
  expectNear(asMatrix(bwdistCityblock(mask)), reference("dist_cityblock"), 0.0, "city block");
  expectNear(bwdistQuasiEuclidean(mask), reference("dist_quasi"), 1e-12, "quasi-Euclidean");
  expectNear(asMatrix(bwdist(TArray(reference("dist_mask")))), reference("dist_quasi"), 1e-5, "TArray");
  RealMatrix roots = reference("dist_cityblock");
  for (auto& row : roots)
    for (double& v : row) v = std::sqrt(v);
  expectNear(bwdistEuclidian(mask), roots, 1e-15, "square root of the city block");

  // The centre of 5 x 5: corners, and the element one row and two columns away.
  BoolMatrix centre(5, std::vector<bool>(5, false));
  centre[2][2] = true;
  EXPECT_EQ(bwdistChessboard(centre)[0][0], 2);
  EXPECT_EQ(bwdistCityblock(centre)[0][0], 4);
  EXPECT_NEAR(bwdistQuasiEuclidean(centre)[0][0], 2 * std::sqrt(2.0), 1e-15);
  EXPECT_EQ(bwdistEuclidian(centre)[0][0], 2.0);
  EXPECT_EQ(bwdistChessboard(centre)[1][0], 2);
  EXPECT_EQ(bwdistCityblock(centre)[1][0], 3);
  EXPECT_NEAR(bwdistQuasiEuclidean(centre)[1][0], 1 + std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(bwdistEuclidian(centre)[1][0], std::sqrt(3.0), 1e-15);

  // No source anywhere.
  const BoolMatrix none(2, std::vector<bool>(3, false));
  EXPECT_EQ(bwdistCityblock(none)[1][2], INT_MAX);
  EXPECT_EQ(bwdistChessboard(none)[0][0], INT_MAX);
  EXPECT_EQ(bwdistQuasiEuclidean(none)[1][1], std::numeric_limits<double>::max());
  EXPECT_EQ(bwdistEuclidian(none)[0][1], std::sqrt(std::numeric_limits<double>::max()));
  EXPECT_EQ(asMatrix(bwdist(TArray(createMatrix(2, 3, 0.0))))[1][2], 1e9f);
  // Any non-zero element is a source, a negative one and a NaN included.
  for (double source : {-1.0, std::nan("")}) {
    RealMatrix m = createMatrix(3, 3, 0.0);
    m[0][0] = source;
    const RealMatrix d = asMatrix(bwdist(TArray(m)));
    EXPECT_EQ(d[0][0], 0.0);
    EXPECT_NEAR(d[2][2], 2 * std::sqrt(2.0), 1e-6);
  }

  BoolMatrix corner(3, std::vector<bool>(4, false));
  corner[0][3] = true;
  const BoolMatrix grown = bwmorphDilate(corner);
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 4; ++j) EXPECT_EQ(grown[i][j], i < 2 && j >= 2) << i << " " << j;
  EXPECT_EQ(bwmorphDilate(IntVector{0, 2, 0, 1, 0}), (IntVector{0, 2, 1, 1, 1}));
  EXPECT_EQ(bwmorphDilate(IntVector{1}), (IntVector{1}));
  EXPECT_EQ(bwmorphDilate(IntVector{1, 0, 0}), (IntVector{1, 1, 0}));  // a written 1 does not spread
}

TEST(DriftToolkit, FitsEqualNumpyPolyfit) {
  const std::vector<double> x = refVector("fit_x"), y = refVector("fit_y");
  RealMatrix design;
  for (double v : x) design.push_back({1.0, v});
  const std::vector<double> poly = refVector("fit_poly");
  const std::vector<double> fit = solveLinearFit(design, y);
  EXPECT_NEAR(fit[0], poly[1], 1e-12);
  EXPECT_NEAR(fit[1], poly[0], 1e-12);
  const std::vector<double> arrayFit = solveLinearFit(TArray(design), y);
  EXPECT_NEAR(arrayFit[0], poly[1], 1e-5);
  EXPECT_NEAR(arrayFit[1], poly[0], 1e-5);

  // Both columns of X against column 1 of Y.
  const RealMatrix& cols = reference("fit_cols");
  const RealMatrix& colsPoly = reference("fit_cols_poly");
  const RealMatrix b = solveLinearFit(cols, design);
  for (size_t q = 0; q < 2; ++q) {
    EXPECT_NEAR(b[0][q], colsPoly[q][1], 1e-10) << q;
    EXPECT_NEAR(b[1][q], colsPoly[q][0], 1e-10) << q;
  }

  // The fitted lines of every image, and zeros where no line can be fitted.
  RealMatrix3D out(2, createMatrix(int(x.size()), 2, -1.0));
  computeLinearFit(out, {cols, cols}, design);
  for (size_t k = 0; k < x.size(); ++k)
    for (size_t q = 0; q < 2; ++q) EXPECT_NEAR(out[1][k][q], colsPoly[q][1] + colsPoly[q][0] * x[k], 1e-10);
  TArray3D volume(RealMatrix3D{cols}), fitted(2, int(x.size()), 1, RealArraySpace);
  computeLinearFit(fitted, volume, TArray(design));
  for (size_t k = 0; k < x.size(); ++k) EXPECT_NEAR(fitted.data[2 * k + 1], colsPoly[1][1] + colsPoly[1][0] * x[k], 1e-4);
  computeLinearFit(out, {cols}, createMatrix(int(x.size()), 2, 1.0));
  expectNear(out[0], createMatrix(int(x.size()), 2, 0.0), 0.0, "equal abscissae");

  const RealMatrix three = {{1, 0}, {1, 1}, {1, 2}};
  const std::vector<double> line = solveLinearFit(three, {1, 3, 5});
  EXPECT_NEAR(line[0], 1.0, 1e-15);
  EXPECT_NEAR(line[1], 2.0, 1e-15);
  struct Refusal {
    std::function<void()> call;
    std::string message;
  };
  const Refusal refusals[] = {
      {[] { solveLinearFit(RealMatrix{{1, 2}, {1, 2}}, {1, 2}); }, "Cannot fit a vertical line using this method."},
      {[] { solveLinearFit(RealMatrix{{1, 2}}, std::vector<double>{1}); }, "Cannot fit a vertical line using this method."},
      {[&] { solveLinearFit(three, {1, 2}); }, "Matrix dimensions do not match."},
      {[] { solveLinearFit(RealMatrix{{1, 0}, {2, 0}}, RealMatrix{{0, 3}, {0, 3}}); },
       "Singular matrix encountered in solveLinearFit."},
      {[] { solveLinearSystem({{1, 2}, {2, 4}, {3, 6}}, {1, 2, 3}); }, "Matrix is singular or nearly singular."},
      {[] { solveLinearSystem({{1, 2, 3}, {2, 4, 5}}, {1, 2}); }, "Matrix A must have exactly 2 columns."},
  };
  for (const Refusal& r : refusals) {
    try {
      r.call();
      ADD_FAILURE() << "no error: " << r.message;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), r.message);
    }
  }
  EXPECT_THROW(solveLinearFit(RealMatrix{{1, 0}, {2, 0}}, RealMatrix{{0, 3}, {0, 3}}), std::logic_error);

  EXPECT_EQ(solveLinearSystem(three, {7, 8, 9}), (std::vector<double>{1, 0}));
  EXPECT_EQ(solveLinearSystem({{0, 1}, {1, 1}, {2, 1}}, {7, 8, 9}), (std::vector<double>{0, 7}));
  EXPECT_EQ(solveLinearSystem({{1, 1}, {1, 1}}, {7, 8}), (std::vector<double>{0, 0}));
  EXPECT_EQ(solveLinearSystem({{1, 1}}, {7}), (std::vector<double>{0, 0}));
  const std::vector<double> general = solveLinearSystem({{1, 0}, {0, 1}, {1, 1}}, {1, 2, 3});
  EXPECT_NEAR(general[0], 1.0, 1e-14);
  EXPECT_NEAR(general[1], 2.0, 1e-14);
  RealMatrix3D reproduced(1);
  calculateScanOrLinear({{1, 0}, {0, 1}}, {{{3, 4}, {5, 6}}}, reproduced);
  expectNear(reproduced[0], {{3, 4}, {5, 6}}, 1e-14, "calculateScanOrLinear");
}

TEST(DriftToolkit, DensityMasksEqualNumpy) {
  const RealMatrix& in = reference("density_in");
  const RealMatrix& want = reference("density_mask");
  expectNear(calculateDensityMask(in, 0.1, 2.5), want, 1e-12, "calculateDensityMask");
  expectNear(computeDensityMask(in, 0.1, 2.5), want, 1e-12, "computeDensityMask");
  expectNear(asMatrix(calculateDensityMask(TArray(in), 0.1, 2.5)), want, 1e-6, "TArray calculateDensityMask");
  expectNear(asMatrix(computeDensityMask(TArray(in), 0.1, 2.5)), want, 1e-6, "TArray computeDensityMask");
  expectNear(applyDensityMask(reference("density_image"), want, 0.25), reference("density_applied"), 1e-12, "applyDensityMask");
  expectNear(asMatrix(applyDensityMask(TArray(reference("density_image")), TArray(want), 0.25)), reference("density_applied"), 1e-6,
             "TArray applyDensityMask");

  expectNear(calculateDensityMask(RealMatrix{{0, 9, 9, 9, 9}}, 1, 2), {{0, 0.5, 1, 1, 1}}, 1e-15, "one row");
  expectNear(calculateDensityMask(createMatrix(2, 2, 5.0), 1, 2), createMatrix(2, 2, 1.0), 0.0, "nothing below t");
  const RealMatrix image = {{1, 2, 3}, {4, 5, 6}};
  expectNear(applyDensityMask(image, createMatrix(2, 3, 1.0), 9), image, 0.0, "ones");
  expectNear(applyDensityMask(image, createMatrix(2, 3, 0.0), 9), createMatrix(2, 3, 9.0), 0.0, "zeros");
  for (const RealMatrix& mask : {createMatrix(3, 2, 1.0), createMatrix(2, 4, 1.0)}) {
    try {
      applyDensityMask(image, mask, 0);
      ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Image and densityMask dimensions must match.");
    }
  }
}

TEST(DriftToolkit, StackStatisticsEqualNumpy) {
  const RealMatrix3D stack = referenceStack();
  const TArray3D volume(stack);
  expectNear(calculateImageDifference(stack), reference("stack_difference"), 1e-14, "calculateImageDifference");
  expectNear(asMatrix(calculateImageDifference(volume)), reference("stack_difference"), 1e-6, "TArray3D");
  expectNear(meanOverThirdDimension(stack), reference("stack_mean"), 1e-15, "mean");
  expectNear(meanOverImageDimension(stack), reference("stack_mean"), 1e-15, "mean over images");
  expectNear(prodOverThirdDimension(stack), reference("stack_prod"), 1e-14, "product");
  expectNear(prodOverThirdDimension({stack[1]}), stack[1], 0.0, "product of one");
  EXPECT_NEAR(computeMedian(stack), refVector("stack_median")[0], 1e-15);
  EXPECT_NEAR(computeMedian(RealMatrix3D{stack[0], stack[1]}), refVector("stack_median_even")[0], 1e-15);
  EXPECT_NEAR(computeMedian(volume), refVector("stack_median")[0], 1e-6);
  EXPECT_EQ(computeMedian(RealMatrix3D{{{3, 1, 2}}}), 2.0);
  EXPECT_EQ(computeMedian(RealMatrix3D{{{4, 1}, {3, 2}}}), 2.5);
  EXPECT_EQ(computeMedian(RealMatrix3D{}), 0.0);
  EXPECT_EQ(computeMedian(TArray3D(0, 0, 0, RealArraySpace)), 0.0);

  expectNear(calculateImageDifference({{{0}}, {{2}}}), {{1}}, 0.0, "two images");
  EXPECT_THROW(calculateImageDifference(RealMatrix3D{}), std::invalid_argument);
  EXPECT_THROW(calculateImageDifference(RealMatrix3D{RealMatrix{{}}}), std::invalid_argument);

  // Strictly above the smallest value; NaN values are passed over.
  const double nan = std::nan("");
  const RealMatrix3D density = {{{0.5, 0.9, nan}}, {{0.7, 0.4, 0.8}}};
  const BoolMatrix above = minOverImageDimension(density, 0.5);
  EXPECT_EQ(above[0], (std::vector<bool>{false, false, true}));
  EXPECT_EQ(minOverImageDimension(TArray3D(density), 0.5)[0], (std::vector<bool>{false, false, true}));
  EXPECT_EQ(computeSub({{{1, 2}}, {{3, 1}}})[0], (std::vector<bool>{true, true}));
  EXPECT_EQ(computeSub({{{1.5}}, {{2}}})[0], (std::vector<bool>{false}));
  EXPECT_EQ(computeSub(TArray3D(RealMatrix3D{{{1, 2}}, {{3, 1}}}))[0], (std::vector<bool>{true, true}));
  const RealMatrix e = {{2, 4, 6}};
  EXPECT_EQ(meanMasked(e, {{false, false, false}}), 0.0);
  EXPECT_EQ(meanMasked(e, {{true, false, true}}), 4.0);
  EXPECT_EQ(meanMasked(TArray(e), {{true, true, false}}), 3.0);
  // (mean of e where every density exceeds 0.5) / mean |scans|.
  const RealMatrix3D scans = {{{-1, 3}}, {{1, 3}}};
  EXPECT_DOUBLE_EQ(calculateMeanAbsoluteDifference(density, e, scans, 0.5), 6.0 / 2.0);
  EXPECT_NEAR(calculateMeanAbsoluteDifference(TArray3D(density), TArray(e), TArray3D(scans), 0.5), 3.0, 1e-6);
}

TEST(DriftToolkit, BuildingAndElementWiseEdgeCases) {
  EXPECT_TRUE(createMatrix(0, 3, 1.0).empty());
  EXPECT_EQ(fft2(createMatrix(2, 0, 1.0)).size(), 2u);
  EXPECT_EQ(createMatrix(2, 0, 1.0), (RealMatrix{{}, {}}));
  expectNear(reshape({1, 2, 3, 4, 5, 6}, 2, 3), {{1, 2, 3}, {4, 5, 6}}, 0.0, "reshape");
  const RealMatrix m = {{1, 2, 3}, {4, 5, 6}};
  expectNear(padArray(m, 1, 2), {{1, 2}}, 0.0, "crop");
  expectNear(padArray(m, 3, 4), {{1, 2, 3, 0}, {4, 5, 6, 0}, {0, 0, 0, 0}}, 0.0, "pad");
  expectNear(padarray(m, {0, 0}, 7, "symmetric"), m, 0.0, "padarray none");
  expectNear(padarray(m, {1, 1}, 7, "both"), {{1, 2, 3, 7}, {4, 5, 6, 7}, {7, 7, 7, 7}}, 0.0, "padarray");
  expectNear(circshift(m, {-1, 0}), {{4, 5, 6}, {1, 2, 3}}, 0.0, "up");
  expectNear(accumulateArray2({2, 2, -1, 5}, {1, 2, 3, 4}, 4), {{0, 0, 3, 0}}, 0.0, "accumulateArray2");

  const double nan = std::nan("");
  const RealMatrix withNan = {{nan, 1.0}};
  EXPECT_TRUE(std::isnan(minElementWise(withNan, 0.0)[0][0]));
  EXPECT_EQ(minElementWise(withNan, 0.0)[0][1], 0.0);
  EXPECT_EQ(maxElementWise(withNan, 2.0)[0][1], 2.0);
  EXPECT_EQ(minElementWise(m, nan)[1][2], 6.0);
  EXPECT_EQ(maxElementWise(m, nan)[0][0], 1.0);
  expectNear(subtractScalar(10, m), {{9, 8, 7}, {6, 5, 4}}, 0.0, "scalar first");
  expectNear(subtractScalar(m, 1), {{0, 1, 2}, {3, 4, 5}}, 0.0, "scalar second");
  expectNear(divideElementWise(m, createMatrix(3, 4, 2.0)), multiplyScalar(m, 0.5), 0.0, "larger second operand");
  expectNear(powerElementWise(m, 2), squareMatrix(m), 0.0, "powers");
  expectNear(greaterThan({{1, nan, 3}}, 2), {{0, 0, 1}}, 0.0, "greaterThan");
  EXPECT_EQ(lessThan({{1, nan, 3}}, 2)[0], (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(std::signbit(elementWiseNegative({{0.0}})[0][0]));
  expectNear(elementWiseNegative({{1}, {2, 3}}), {{-1}, {-2, -3}}, 0.0, "ragged rows keep their lengths");
  const RealMatrix3D inverse = elementWiseInverse({{{2, 0}, {nan, -4}}});
  EXPECT_EQ(inverse[0][0], (std::vector<double>{0.5, 0.0}));
  EXPECT_TRUE(std::isnan(inverse[0][1][0]));

  const RealMatrix angles = angleMatrix({{{0, 0}, {-1, 0}, {0, 1}}});
  EXPECT_EQ(angles[0][0], 0.0);
  EXPECT_DOUBLE_EQ(angles[0][1], M_PI);
  EXPECT_DOUBLE_EQ(angles[0][2], M_PI / 2);
  EXPECT_DOUBLE_EQ(absMatrix(ComplexMatrix{{{3, 4}}})[0][0], 5.0);

  EXPECT_TRUE(multiplyMatrices(m, m).empty());
  expectNear(multiplyMatrices(m, {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}), {{1, 2, 3, 6}, {4, 5, 6, 15}}, 0.0, "product");
  EXPECT_TRUE(std::isnan(mean(std::vector<double>{})));
  EXPECT_EQ(mean(RealMatrix{{}, {}}), 0.0);
  EXPECT_EQ(mean(RealMatrix{{1}, {2, 3, 6}}), 3.0);
  EXPECT_EQ(flatten(m), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(flatten3D({m, m}).size(), 12u);
  int first = 0, second = 0;
  ind2sub(7, 3, first, second);
  EXPECT_EQ(std::make_pair(first, second), std::make_pair(1, 2));
  ind2sub(-7, 3, first, second);
  EXPECT_EQ(std::make_pair(first, second), std::make_pair(-1, -2));

  EXPECT_EQ(dilateVector({false, true, false, false, true}), (std::vector<bool>{true, true, true, true, true}));
  EXPECT_EQ(dilateVector({true, false, false, false}), (std::vector<bool>{true, true, false, false}));
  EXPECT_EQ(dilateVector({false, false, true, false, false, false}, 2),
            (std::vector<bool>{true, true, true, true, true, false}));
}

TEST(DriftToolkit, InterpolationScores) {
  const RealMatrix m = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  // Row 0, column 1 (and the reverse for the two-dimensional calcScore).
  const IntVector u = {0}, w = {1};
  EXPECT_EQ(calcScore00(m, u, w, {0}, {0}, {0}), 2.0);
  EXPECT_EQ(calcScore00(m, u, w, {1}, {0}, {0}), 5.0);
  EXPECT_EQ(calcScoreCXX(m, u, w, {0}, {0}, {0}), 2.0);
  EXPECT_EQ(calcScore(TArray(m), u, w, {0}, {0}, {0}), 2.0);
  EXPECT_EQ(calcScore(m, u, w, {0}, {0}, {0}), 4.0);
  // A half step in both directions, and the measured value subtracted.
  EXPECT_DOUBLE_EQ(calcScore00(m, {1}, {1}, {0.5}, {0.5}, {1.0}), 6.0);
  // At the last row: 0 for calcScore, the row repeated for calcScoreCXX.
  EXPECT_EQ(calcScore(m, {0}, {2}, {0.5}, {0}, {1.5}), 1.5);
  EXPECT_EQ(calcScoreCXX(m, {2}, {0}, {0.7}, {0}, {0}), 7.0);
  EXPECT_EQ(calcScore(TArray(m), {-1}, {0}, {0}, {0}, {2}), 2.0);
  EXPECT_EQ(calcScore00(m, {}, {}, {}, {}, {}), 0.0);
  // Samples add in order.
  EXPECT_DOUBLE_EQ(calcScore00(m, {0, 1}, {0, 1}, {0, 0}, {0, 0}, {0, 0}), 6.0);
}

TEST(DriftToolkit, KernelsAndFilters) {
  EXPECT_EQ(fractionIsideDisk(0.5, 0, 0), 0.8125);
  EXPECT_EQ(fractionIsideDisk(1.0, 0, 0), 1.0);
  EXPECT_EQ(fractionIsideDisk(0.04, 0, 0), 0.0);
  EXPECT_EQ(fractionIsideDisk(0.5, 1, 0), 0.0);
  EXPECT_EQ(fspecialDisk(0), (RealMatrix{{1.0}}));
  const RealMatrix disk = fspecial("disk", 2);
  ASSERT_EQ(disk.size(), 5u);
  EXPECT_NEAR(mean(disk) * 25, 1.0, 1e-15);
  EXPECT_EQ(fspecial("gaussian", 1), (RealMatrix{{1.0}}));
  const RealMatrix g = fspecial("gaussian", 4, 1.5);
  const std::vector<double> values = flatten(g);
  EXPECT_EQ(g[2][2], *std::max_element(values.begin(), values.end()));
  EXPECT_NEAR(g[2][1] / g[2][2], std::exp(-1 / (2 * 1.5 * 1.5)), 1e-12);
  EXPECT_EQ(fspecial("average", 3), (RealMatrix{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}));
  EXPECT_TRUE(fspecial("gaussian", 0).empty());
  EXPECT_EQ(computeKernel({0}, {0}, 2.0), (RealMatrix{{1.0}}));
  EXPECT_NEAR(computeKernel({1, 2}, {3}, 1.0)[1][0], std::exp(-2.0) * std::exp(-4.5), 1e-15);

  const RealMatrix image = spots(8, 6);
  RealMatrix flat = image;
  lowPassFilter(flat, 0.0);
  expectNear(flat, createMatrix(8, 6, mean(image)), 1e-5, "only the mean");
  RealMatrix kept = image;
  lowPassFilter(kept, 0.75);
  expectNear(kept, image, 1e-5, "every coefficient");
}

TEST(DriftToolkit, DisplacementEstimates) {
  const RealMatrix a = spots(64, 64);
  const RealMatrix b = rolled(a, -2, 3);  // moved 3 columns right and 2 rows up
  const TArray ta(a), tb(b);
  using Pair = std::pair<double, double>;
  EXPECT_EQ(phaseCorrelationShift(ta, tb, 1.0), Pair(-3, 2));
  EXPECT_EQ(phaseCorrelationShift(ta, tb, 0.3), Pair(-3, 2));
  EXPECT_EQ(crossCorrelationShift(ta, tb, 1.0), Pair(-3, 2));
  EXPECT_EQ(crossCorrelationShift(ta, tb, 0.3), Pair(-3, 2));
  EXPECT_EQ(phaseCorrelationShift(a, b), (std::vector<double>{-3, 2}));
  EXPECT_EQ(phaseCorrelationShiftArray(a, b), (std::vector<double>{-3, 2}));
  EXPECT_EQ(crossCorrelationShift(a, b), (std::vector<double>{-3, 2}));
  EXPECT_EQ(phaseCorrelationShift(ta, ta, 1.0), Pair(0, 0));
  EXPECT_EQ(crossCorrelationShift(a, a), (std::vector<double>{0, 0}));

  // Odd extents have their zero at the integer centre.
  for (const auto& [rows, cols] : {std::pair{64, 63}, std::pair{63, 64}, std::pair{31, 33}}) {
    const RealMatrix odd = spots(rows, cols);
    const RealMatrix moved = rolled(odd, 1, -2);
    const TArray to(odd), tm(moved);
    EXPECT_EQ(phaseCorrelationShift(to, to, 1.0), Pair(0, 0)) << rows << " x " << cols;
    EXPECT_EQ(crossCorrelationShift(to, to, 1.0), Pair(0, 0)) << rows << " x " << cols;
    EXPECT_EQ(phaseCorrelationShift(to, tm, 1.0), Pair(2, -1)) << rows << " x " << cols;
    EXPECT_EQ(crossCorrelationShift(to, tm, 1.0), Pair(2, -1)) << rows << " x " << cols;
    EXPECT_EQ(phaseCorrelationShiftArray(odd, moved), (std::vector<double>{2, -1})) << rows << " x " << cols;
    EXPECT_EQ(crossCorrelationShift(odd, moved), (std::vector<double>{2, -1})) << rows << " x " << cols;
  }

  // The correlation surfaces peak at the displacement.
  const RealMatrix cross = crossCorrelate(a, b);
  const RealMatrix phase = phaseCorrelate(a, b);
  const std::vector<double> flatCross = flatten(cross), flatPhase = flatten(phase);
  const size_t expected = size_t(2 * 64 + 64 - 3);  // row 2, column −3 (A moved by −s onto B)
  EXPECT_EQ(size_t(std::max_element(flatCross.begin(), flatCross.end()) - flatCross.begin()), expected);
  // The matrix form's low-pass leaves about 87 % of the coefficients at
  // rounding noise, whose phases it keeps at full weight: its peak, about
  // three pixels wide, stands out of that noise, but which of the pixels
  // next to the displacement is highest depends on the last bits of the
  // transforms (the plans FFTW chose). It lies within a pixel of it.
  const size_t phasePeak = size_t(std::max_element(flatPhase.begin(), flatPhase.end()) - flatPhase.begin());
  const auto circularDistance = [](int a, int b, int n) { return std::min((a - b + n) % n, (b - a + n) % n); };
  EXPECT_LE(circularDistance(int(phasePeak / 64), int(expected / 64), 64), 1) << phasePeak;
  EXPECT_LE(circularDistance(int(phasePeak % 64), int(expected % 64), 64), 1) << phasePeak;
  EXPECT_GT(flatPhase[expected], 0.7 * flatPhase[phasePeak]);
  const double phaseMean = std::accumulate(flatPhase.begin(), flatPhase.end(), 0.0) / double(flatPhase.size());
  EXPECT_GT(flatPhase[phasePeak], 4.0 * phaseMean);
  TArray pc = phaseCorrelate(ta, tb), cc = crossCorrelate(ta, tb);
  EXPECT_TRUE(pc.IsComplex());
  pc.Modulus(false);
  cc.Modulus(false);
  int x = 0, y = 0;
  pc.Max(&x, &y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(64 - 3, 2));
  cc.Max(&x, &y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(64 - 3, 2));
}

TEST(DriftToolkit, SizeRefusals) {
  const RealMatrix m = {{1, 2, 3}, {4, 5, 6}};
  const RealMatrix ragged = {{1, 2, 3}, {4}};
  const RealMatrix small = {{1, 2}};
  const RealMatrix none;
  RealMatrix3D out3(1, createMatrix(2, 2, 0.0));
  TArray3D volume(2, 2, 1, RealArraySpace);
  struct Case {
    const char* function;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"addElementWise", [&] { addElementWise(m, small); }},
      {"subtractElementWise", [&] { subtractElementWise(ragged, m); }},
      {"multiplyElementWise", [&] { multiplyElementWise(m, RealMatrix{{1, 2, 3}, {1, 2}}); }},
      {"elementWiseDivide", [&] { elementWiseDivide(m, small); }},
      {"elementWiseMultiply", [&] { elementWiseMultiply(ComplexMatrix{{1, 2}}, ComplexMatrix{{1}}); }},
      {"sinElementWise", [&] { sinElementWise(ragged); }},
      {"fft2", [&] { fft2(none); }},
      {"ifft2", [&] { ifft2(ComplexMatrix{{1, 2}, {3}}); }},
      {"circshift", [&] { circshift(m, {1}); }},
      {"reshape", [&] { reshape({1, 2, 3}, 2, 2); }},
      {"padarray", [&] { padarray(m, {1}, 0, "post"); }},
      {"accumulateArray2", [&] { accumulateArray2({0, 1, 2}, {1, 2}, 3); }},
      {"repmat", [&] { repmat(m, -1); }},
      {"padArray", [&] { padArray(m, -1, 2); }},
      {"create3DMatrix", [&] { create3DMatrix(1, 2, -3, 0.0); }},
      {"multiplyMatrices", [&] { multiplyMatrices(none, m); }},
      {"meanOverThirdDimension", [&] { meanOverThirdDimension({m, small}); }},
      {"prodOverThirdDimension", [&] { prodOverThirdDimension({}); }},
      {"calcScore00", [&] { calcScore00(m, {0, 0}, {0}, {0, 0}, {0, 0}, {0, 0}); }},
      {"calcScore00", [&] { calcScore00(m, {1}, {0}, {0}, {0}, {0}); }},
      {"calcScore", [&] { calcScore(m, {0}, {0}, {0}, {}, {0}); }},
      {"calcScore", [&] { calcScore(TArray(m), {0}, {0}, {0}, {0}, {0, 1}); }},
      {"calcScoreCXX", [&] { calcScoreCXX(m, {5}, {0}, {0}, {0}, {0}); }},
      {"conv1", [&] { conv1({1, 2}, {}); }},
      {"conv11", [&] { conv11({1, 2}, {}); }},
      {"convn1DPerRow", [&] { convn1DPerRow({1, 2}, {}); }},
      {"convn", [&] { convn(m, {}, "same"); }},
      {"convn1D", [&] { convn1D(RealMatrix3D{m}, {}, "same"); }},
      {"computeKDEnorm", [&] { computeKDEnorm(sMerge{}, {1.0}, out3); }},
      {"solveLinearFit", [&] { solveLinearFit(m, small); }},
      {"computeLinearFit", [&] { computeLinearFit(out3, {m}, RealMatrix{{1, 0}, {1, 1}, {1, 2}}); }},
      {"computeLinearFit", [&] { computeLinearFit(volume, TArray3D(3, 2, 1, RealArraySpace), TArray(m)); }},
      {"calculateScanOrLinear", [&] { calculateScanOrLinear({{1, 0}}, {m}, out3); }},
      {"meanMasked", [&] { meanMasked(m, {{true, true, true}}); }},
      {"minOverImageDimension", [&] { minOverImageDimension(RealMatrix3D{}, 0); }},
      {"computeSub", [&] { computeSub(TArray3D(2, 2, 0, RealArraySpace)); }},
      {"conv2D", [&] { conv2D(m, none); }},
      {"conv2", [&] { conv2(ragged, m, "same"); }},
      {"conv2FFT", [&] { conv2FFT(m, RealMatrix{{}}, "same"); }},
      {"phaseCorrelate", [&] { phaseCorrelate(m, small); }},
      {"crossCorrelate", [&] { crossCorrelate(TArray(m), TArray(small)); }},
      {"phaseCorrelationShift", [&] { phaseCorrelationShift(TArray(m), TArray(small), 1.0); }},
      {"phaseCorrelationShiftArray", [&] { phaseCorrelationShiftArray(m, small); }},
      {"crossCorrelationShift", [&] { crossCorrelationShift(m, small); }},
      {"lowPassFilter", [&] { RealMatrix r = ragged; lowPassFilter(r, 0.5); }},
      {"fspecialDisk", [&] { fspecialDisk(-1); }},
      {"bwdistCityblock", [&] { bwdistCityblock(BoolMatrix{}); }},
      {"bwdistEuclidian", [&] { bwdistEuclidian(BoolMatrix{{true}, {true, false}}); }},
      {"bwmorphDilate", [&] { bwmorphDilate(BoolMatrix{}); }},
      {"ind2sub", [&] { int a, b; ind2sub(3, 0, a, b); }},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.function << ": no refusal";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()).rfind(std::string(c.function) + ": ", 0), 0u) << e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.function << ": " << e.what();
    }
  }
}
