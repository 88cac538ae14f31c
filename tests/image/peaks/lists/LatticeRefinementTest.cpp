// The lattice fits against peaks: the plain fit (exact blocks, convergence,
// residual and rms, tolerance edges, single rows, graph calibration,
// failures), the weighted and fixed-origin fits, the quadratic and cubic
// distortions, the biweight fit against numpy (make_lattice_fit_references.py,
// run with /usr/bin/python3); the equivalent unit cells; the small solvers.

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <cmath>
#include <memory>
#include <vector>

#include "core/numeric/Vectors.h"
#include "image/GraphOverlays.h"
#include "image/TImage.h"
#include "image/TPeakArray.h"
#include "image/peaks/SmallSolvers.h"
#include "image/peaks/TLattice.h"
#include "tests/image/peaks/lists/PeakTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

struct FitSpot {
  double x, y;
  float value = 1.0f;
};

TPeakArray SpotArray(const std::vector<FitSpot>& spots) {
  TPeakArray array(int(spots.size()));
  for (size_t i = 0; i < spots.size(); ++i) {
    array.x[i] = float(spots[i].x);
    array.y[i] = float(spots[i].y);
    array.value[i] = spots[i].value;
  }
  return array;
}

std::unique_ptr<TLattice> StartLattice(FPoint o, FPoint a, FPoint b, int nU = 1, int nV = 1) {
  auto lattice = std::make_unique<TLattice>(o, a, b);
  lattice->numLatticeVectorsU = int16_t(nU);
  lattice->numLatticeVectorsV = int16_t(nV);
  return lattice;
}

// SpotArray at 100 + 10H, 100 + 10K for H, K = -2..2.
std::vector<FitSpot> SpotBlock() {
  std::vector<FitSpot> spots;
  for (int h = -2; h <= 2; ++h)
    for (int k = -2; k <= 2; ++k) spots.push_back({100.0 + 10 * h, 100.0 + 10 * k});
  return spots;
}

std::vector<std::vector<double>> ReadReferenceRows(const char* name) {
  QFile file(SourceTreePath(QString("tests/image/peaks/lists/") + name));
  std::vector<std::vector<double>> rows;
  if (!file.open(QIODevice::ReadOnly)) return rows;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QStringList parts = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (parts.isEmpty()) continue;
    std::vector<double> row;
    for (const QString& p : parts) row.push_back(p.toDouble());
    rows.push_back(row);
  }
  return rows;
}

class LatticeRefinementTest : public ::testing::Test {
protected:
  void SetUp() override { EnsurePeakTestApplication(); }
  CapturingMessageSink sink;
};

} // namespace

// ---- plain fit -------------------------------------------------------------------------------

TEST_F(LatticeRefinementTest, AnExactBlockStaysAndAStretchedStartConverges) {
  TPeakArray peaks = SpotArray(SpotBlock());
  auto lattice = StartLattice({100, 100}, {10, 0}, {0, 10});
  EXPECT_EQ(lattice->Refine(&peaks, 0.1f), 0.0f);
  EXPECT_NEAR(lattice->u.x, 10, 1e-9);
  EXPECT_NEAR(lattice->origin.y, 100, 1e-9);
  EXPECT_EQ(lattice->lastAcceptedPeaks, 25);

  lattice = StartLattice({100, 100}, {10.2, 0}, {0, 10}, 2, 1);
  const float first = lattice->Refine(&peaks, 0.1f);
  // Measured against the starting lattice: the residual of u = 10.2.
  double sum = 0;
  for (int h = -2; h <= 2; ++h) sum += 5 * (0.2 * h) * (0.2 * h);
  EXPECT_NEAR(first, std::sqrt(sum) / 25, 1e-6);
  EXPECT_NEAR(lattice->lastRmsDeviation, std::sqrt(sum / 25), 1e-9);
  EXPECT_NEAR(lattice->u.x, 10, 1e-9);
  EXPECT_NEAR(lattice->handleU.x, 20, 1e-9);
  EXPECT_NEAR(lattice->handleOrigin.x, 100, 1e-9);
  EXPECT_EQ(lattice->Refine(&peaks, 0.1f), 0.0f);
  EXPECT_TRUE(sink.messages().isEmpty());
}

TEST_F(LatticeRefinementTest, ResidualIsRootSumOverCountAndRmsIsKeptBeside) {
  // Four peaks 5 pixels off their points, symmetric so the fit keeps the lattice.
  auto lattice = StartLattice({0, 0}, {100, 0}, {0, 100});
  TPeakArray peaks = SpotArray({{5, 0}, {-5, 100}, {100, 5}, {100, 95}});
  const float residual = lattice->Refine(&peaks, 0.1f);
  EXPECT_NEAR(residual, 2.5, 1e-6);
  EXPECT_NEAR(lattice->lastRmsDeviation, 5.0, 1e-9);
  EXPECT_EQ(lattice->lastAcceptedPeaks, 4);
}

TEST_F(LatticeRefinementTest, TheToleranceIsStrictAndHalvesRoundAway) {
  struct Case {
    double x;
    float tolerance;
    int accepted;
  };
  // A row of points along u = (10, 0) at 0, 10, 20 plus one probe peak.
  const Case cases[] = {{32.5, 0.25f, 3}, {32.5, 0.26f, 4}, {25.0, 0.5f, 3}, {25.0, 0.51f, 4}};
  for (const Case& c : cases) {
    auto lattice = StartLattice({0, 0}, {10, 0}, {0, 10}, 1, 0);
    TPeakArray peaks = SpotArray({{0, 0}, {10, 0}, {20, 0}, {c.x, 0}});
    lattice->Refine(&peaks, c.tolerance);
    EXPECT_EQ(lattice->lastAcceptedPeaks, c.accepted) << c.x << " " << c.tolerance;
  }
  // A row ignores peaks 3 pixels or more across it.
  auto row = StartLattice({0, 0}, {10, 0}, {0, 10}, 1, 0);
  TPeakArray across = SpotArray({{0, 0}, {10, 0}, {20, 0}, {30, 3.0}, {40, -3.5}});
  row->Refine(&across, 0.2f);
  EXPECT_EQ(row->lastAcceptedPeaks, 3);
  row = StartLattice({0, 0}, {10, 0}, {0, 10}, 1, 0);
  TPeakArray within = SpotArray({{0, 0}, {10, 0}, {20, 0}, {30, 2.9}});
  row->Refine(&within, 0.2f);
  EXPECT_EQ(row->lastAcceptedPeaks, 4);
}

TEST_F(LatticeRefinementTest, FailuresKeepTheLatticeAndSaySoWhenSingular) {
  struct Case {
    const char* name;
    FPoint u, v;
    int nU, nV;
    std::vector<FitSpot> spots;
    const char* message;
  };
  const Case cases[] = {
      {"two peaks in 2-D", {10, 0}, {0, 10}, 1, 1, {{0, 0}, {10, 10}}, "\nDeterminant = 0 in Solve3LinearEquation"},
      {"one index in a row", {10, 0}, {0, 10}, 1, 0, {{10, 0}, {10.5, 0}, {9.6, 0}},
       "\nDeteminant = 0 in Solve2LinearEquation"},
      {"one peak", {10, 0}, {0, 10}, 1, 1, {{0, 0}}, nullptr},
      {"parallel vectors", {10, 0}, {20, 0}, 1, 1, SpotBlock(), nullptr},
      {"zero row vector", {0, 0}, {0, 10}, 1, 0, SpotBlock(), nullptr},
      {"no peaks", {10, 0}, {0, 10}, 1, 1, {}, nullptr},
  };
  for (const Case& c : cases) {
    CapturingMessageSink messages;
    auto lattice = StartLattice({0, 0}, c.u, c.v, c.nU, c.nV);
    TPeakArray peaks = SpotArray(c.spots);
    EXPECT_EQ(lattice->Refine(&peaks, 0.1f), 0.0f) << c.name;
    EXPECT_EQ(lattice->u.x, c.u.x) << c.name;
    EXPECT_EQ(lattice->v.x, c.v.x) << c.name;
    EXPECT_EQ(lattice->origin.x, 0.0) << c.name;
    if (c.message) EXPECT_EQ(messages.messages(), QStringList{c.message}) << c.name;
    else EXPECT_TRUE(messages.messages().isEmpty()) << c.name;
  }
}

TEST_F(LatticeRefinementTest, ARowAlongVAndAGraphRowInCalibratedUnits) {
  auto lattice = StartLattice({5, 5}, {10, 0}, {1.1, 9.8}, 0, 2);
  TPeakArray peaks = SpotArray({{5, 5}, {6, 15}, {7, 25}, {8, 35}});
  lattice->Refine(&peaks, 0.2f);
  EXPECT_NEAR(lattice->v.x, 1, 1e-9);
  EXPECT_NEAR(lattice->v.y, 10, 1e-9);
  EXPECT_NEAR(lattice->handleV.y, 20, 1e-9);
  EXPECT_EQ(lattice->u.x, 10);

  // A graph whose data image has 0.5 units per pixel: the lattice keeps its
  // calibrated values whether the fit succeeds or takes no peak.
  auto data = PeakTestImage(100, 1, [](int, int) { return 0.0f; });
  data->mCalibrationX = 0.5f;
  PeakTestWindow graph(data.get(), 1.0f, {}, FourCharCode("igrf"));
  FPoint o{5, 0}, a{5, 0}, b{0, 0};
  auto* onGraph = new TLattice(o, a, b);
  onGraph->numLatticeVectorsV = 0;
  graph.Add(onGraph);
  TPeakArray exact = SpotArray({{10, 0}, {20, 0}, {30, 0}});
  onGraph->Refine(&exact, 0.1f);
  EXPECT_NEAR(onGraph->origin.x, 5, 1e-9);
  EXPECT_NEAR(onGraph->u.x, 5, 1e-9);
  TPeakArray none = SpotArray({{14, 0}, {27, 0}});
  EXPECT_EQ(onGraph->Refine(&none, 0.1f), 0.0f);
  EXPECT_EQ(onGraph->origin.x, 5);
  EXPECT_EQ(onGraph->u.x, 5);
}

TEST_F(LatticeRefinementTest, WeightedAndFixedOriginFits) {
  // Zero weights leave the lattice alone.
  std::vector<FitSpot> spots = SpotBlock();
  for (FitSpot& s : spots) s.value = 0.0f;
  TPeakArray zero = SpotArray(spots);
  auto lattice = StartLattice({100, 100}, {10.1, 0}, {0, 10});
  EXPECT_EQ(lattice->RefineUV(&zero, 0.1f), 0.0f);
  EXPECT_EQ(lattice->u.x, 10.1);

  TPeakArray block = SpotArray(SpotBlock());
  lattice->RefineUV(&block, 0.1f);
  EXPECT_NEAR(lattice->u.x, 10, 1e-4);
  // The fixed-origin fit from a shifted origin moves only the vectors.
  auto fixed = StartLattice({100.5, 100}, {10.2, 0}, {0, 9.9});
  const float residual = fixed->Refine2UV(&block, 0.1f);
  EXPECT_EQ(fixed->origin.x, 100.5);
  EXPECT_NEAR(fixed->u.x, 10, 1e-4);
  EXPECT_NEAR(fixed->v.y, 10, 1e-4);
  EXPECT_GT(residual, 0.0f);
  EXPECT_NEAR(fixed->lastRmsDeviation, 0.5, 1e-4);
}

// ---- distorted and robust fits ---------------------------------------------------------------

TEST_F(LatticeRefinementTest, AQuadraticDistortionIsFoundAndTheLinearLatticeKept) {
  struct Case {
    double ax, bk;
    std::vector<float> cx, cy;
  };
  const Case cases[] = {{0.01, 0.02, {100, 10, 0, 0.01f, 0, 0}, {100, 0, 10, 0, 0.02f, 0}},
                        {0, 0, {100, 10, 0, 0, 0, 0}, {100, 0, 10, 0, 0, 0}}};
  for (const Case& c : cases) {
    std::vector<FitSpot> spots;
    for (int h = -3; h <= 3; ++h)
      for (int k = -3; k <= 3; ++k) spots.push_back({100 + 10 * h + c.ax * h * h, 100 + 10 * k + c.bk * k * k});
    TPeakArray peaks = SpotArray(spots);
    auto lattice = StartLattice({100, 100}, {10, 0}, {0, 10});
    float cx[6], cy[6];
    lattice->RefineQuad(&peaks, 1.0f, cx, cy);
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(cx[i], c.cx[size_t(i)], 2e-4) << i;
      EXPECT_NEAR(cy[i], c.cy[size_t(i)], 2e-4) << i;
    }
    EXPECT_NEAR(lattice->origin.x, 100, 1e-3);
    EXPECT_NEAR(lattice->u.x, 10, 1e-4);
    EXPECT_TRUE(QuadraticDistortionHeld());
    EXPECT_FALSE(CubicDistortionHeld());
  }
  // A peak 0.6 pixels from its point is outside a tolerance of 0.25 pixels².
  float model[2][6] = {{100, 10, 0, 0, 0, 0}, {100, 0, 10, 0, 0, 0}};
  EXPECT_NEAR(RealHKValueQ(model[0], model[1], 120.6f, 130.0f), 0.36f, 1e-4);
  EXPECT_EQ(RealHKValueQ(model[0], model[1], 120.0f, 130.0f), 0.0f);
  EXPECT_EQ(LatticeIndexH(), 2);
  EXPECT_EQ(LatticeIndexK(), 3);
}

TEST_F(LatticeRefinementTest, ACubicDistortionIsPredictedAtEveryPeak) {
  const auto rows = ReadReferenceRows("cubic_peaks.txt");
  ASSERT_EQ(rows.size(), 83u);
  std::vector<FitSpot> spots;
  for (size_t i = 2; i < rows.size(); ++i) spots.push_back({rows[i][2], rows[i][3]});
  TPeakArray peaks = SpotArray(spots);
  auto lattice = StartLattice({200, 150}, {12, -0.4}, {0.5, 11});
  float cx[13], cy[13];
  int status = 0;
  lattice->RefineCubic(&peaks, 4.0f, cx, cy, status);
  ASSERT_EQ(status, 1);
  EXPECT_TRUE(CubicDistortionHeld());
  EXPECT_FALSE(QuadraticDistortionHeld());
  for (size_t i = 2; i < rows.size(); ++i) {
    const int h = int(rows[i][0]), k = int(rows[i][1]);
    EXPECT_NEAR(RealXYValueC(h, k, cx), rows[i][2], 0.01) << h << "," << k;
    EXPECT_NEAR(RealXYValueC(h, k, cy), rows[i][3], 0.01) << h << "," << k;
  }
}

TEST_F(LatticeRefinementTest, DistortedFitsNeedEnoughDistinctPoints) {
  // Five distinct points, one of them twice: too few for six terms.
  TPeakArray peaks = SpotArray({{100, 100}, {110, 100}, {100, 110}, {90, 100}, {100, 90}, {100.1, 100}});
  auto lattice = StartLattice({100, 100}, {10, 0}, {0, 10});
  float cx[13] = {}, cy[13] = {};
  UnsetQuadPars();
  UnsetCubePars();
  lattice->RefineQuad(&peaks, 1.0f, cx, cy);
  EXPECT_FALSE(QuadraticDistortionHeld());
  EXPECT_EQ(lattice->origin.x, 100);
  EXPECT_EQ(cx[1], 10.0f);
  int status = 0;
  std::vector<FitSpot> nine;
  for (int h = -1; h <= 1; ++h)
    for (int k = -1; k <= 1; ++k) nine.push_back({100.0 + 10 * h, 100.0 + 10 * k});
  TPeakArray block = SpotArray(nine);
  lattice->RefineCubic(&block, 1.0f, cx, cy, status);
  // Nine points for thirteen terms: the fit says so through its status.
  EXPECT_EQ(status, -1);
  EXPECT_FALSE(CubicDistortionHeld());
  EXPECT_EQ(lattice->u.x, 10);
}

TEST_F(LatticeRefinementTest, BiweightIgnoresOutliersAsNumpyDoes) {
  const auto rows = ReadReferenceRows("biweight_peaks.txt");
  const auto reference = ReadReferenceRows("biweight_reference.txt");
  ASSERT_EQ(rows.size(), 81u);
  ASSERT_EQ(reference.size(), 2u);
  std::vector<FitSpot> spots;
  for (const auto& r : rows) spots.push_back({r[0], r[1], float(r[2])});
  TPeakArray peaks = SpotArray(spots);
  const FPoint o{100.5, 80.25}, a{20, 1}, b{-1.5, 19};
  auto robust = StartLattice(o, a, b);
  const float scale = robust->RefineBiweight(&peaks, 0.25f);
  const double got[6] = {robust->origin.x, robust->origin.y, robust->u.x, robust->u.y, robust->v.x, robust->v.y};
  const double truth[6] = {100.5, 80.25, 20, 1, -1.5, 19};
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(got[i], reference[0][size_t(i)], 1e-6) << i;
    EXPECT_NEAR(got[i], truth[i], 0.01) << i;
  }
  EXPECT_NEAR(scale, reference[0][6], 1e-6);
  // The plain fit is pulled by the stray peaks.
  auto plain = StartLattice(o, a, b);
  plain->Refine(&peaks, 0.25f);
  EXPECT_GT(std::hypot(plain->origin.x - truth[0], plain->origin.y - truth[1]), 0.1);
  EXPECT_NEAR(plain->origin.x, reference[1][0], 1e-6);
  EXPECT_NEAR(plain->v.y, reference[1][5], 1e-6);

  // SpotArray exactly on the lattice: the scale reaches 0 and the fit stops
  // with the lattice of its last solve; an empty array changes nothing.
  TPeakArray exact = SpotArray(SpotBlock());
  auto onPoints = StartLattice({100.2, 100}, {10, 0}, {0, 10});
  EXPECT_EQ(onPoints->RefineBiweight(&exact, 0.1f), 0.0f);
  EXPECT_NEAR(onPoints->origin.x, 100, 1e-9);
  TPeakArray empty = SpotArray({});
  EXPECT_EQ(onPoints->RefineBiweight(&empty, 0.1f), 0.0f);
}

// ---- equivalent cells ------------------------------------------------------------------------

TEST_F(LatticeRefinementTest, EquivalentCellsOfferWhatTheBasisLacks) {
  BasisPair found[kMaxCellCandidates];
  long count = -1;
  trace2D(10, 0, 10, 10, found, count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(found[0][0][0], 10.0f);
  EXPECT_EQ(found[0][1][0], 0.0f);
  EXPECT_EQ(found[0][0][1], 0.0f);
  EXPECT_EQ(found[0][1][1], 10.0f);
  trace2D(10, 0, 0, 10, found, count);
  EXPECT_EQ(count, 0);
  trace2D(10, 0, 5, 8.66f, found, count);
  EXPECT_EQ(count, 0);
  // A long oblique basis may offer more than eight; all are kept.
  trace2D(10, 0, 0.5f, 1, found, count);
  EXPECT_GT(count, 0);
  EXPECT_LE(count, kMaxCellCandidates);

  long right = 0, square = 0, hexagonal = 0;
  BasisPair hex = {{10, 5}, {0, 8.66f}};
  psymcheck(hex, right, square, hexagonal);
  EXPECT_EQ(right + square, 0);
  EXPECT_EQ(hexagonal, 1);

  // The dialog's choice replaces the basis; Cancel and row 0 change nothing.
  auto lattice = StartLattice({3, 4}, {10, 0}, {10, 10});
  int offered = 0;
  LatticeDialogs dialogs;
  int answer = 1;
  dialogs.select = [&](QList<TLattice*>& list, QWidget*) {
    offered = int(list.size());
    return answer;
  };
  const LatticeDialogs previous = SetLatticeDialogs(dialogs);
  answer = -1;
  FindEquivalentUnitCellChoices(lattice.get());
  EXPECT_EQ(lattice->v.x, 10);
  answer = 1;
  FindEquivalentUnitCellChoices(lattice.get());
  EXPECT_EQ(offered, 2);
  EXPECT_EQ(lattice->v.x, 0);
  EXPECT_EQ(lattice->v.y, 10);
  EXPECT_EQ(lattice->origin.x, 3);
  SetLatticeDialogs(previous);
}

// ---- solvers ---------------------------------------------------------------------------------

TEST_F(LatticeRefinementTest, SolversAreSingularOnlyRelativeToTheirScale) {
  TMatrix identity(1.0);
  TVector b, s;
  b.x = 1;
  b.y = 2;
  b.z = 3;
  ASSERT_TRUE(Solve3LinearEquation(&identity, &b, &s));
  EXPECT_EQ(s.x, 1);
  EXPECT_EQ(s.z, 3);

  TMatrix dependent(1.0);
  for (int c = 0; c < 3; ++c) {
    dependent(0, c) = c + 1;
    dependent(1, c) = 2 * (c + 1);
    dependent(2, c) = c * c;
  }
  TVector untouched;
  untouched.x = 7;
  {
    CapturingMessageSink messages;
    EXPECT_FALSE(Solve3LinearEquation(&dependent, &b, &untouched));
    EXPECT_EQ(untouched.x, 7);
    EXPECT_EQ(messages.messages(), QStringList{"\nDeterminant = 0 in Solve3LinearEquation"});
  }
  // A well-conditioned system of entries near 1e-5 (determinant ~1e-10).
  TMatrix small(0.0);
  small(0, 0) = 1e-5;
  small(0, 1) = 2e-6;
  small(1, 0) = -3e-6;
  small(1, 1) = 1.2e-5;
  TVector rhs, x;
  rhs.x = 1e-5 * 2 + 2e-6 * 3;
  rhs.y = -3e-6 * 2 + 1.2e-5 * 3;
  ASSERT_TRUE(Solve2LinearEquation(&small, &rhs, &x));
  EXPECT_NEAR(x.x, 2, 1e-9);
  EXPECT_NEAR(x.y, 3, 1e-9);
  // A nearly dependent pair is refused with the solver's message.
  TMatrix nearly(0.0);
  nearly(0, 0) = 1;
  nearly(0, 1) = 1;
  nearly(1, 0) = 1;
  nearly(1, 1) = 1 + 5e-11;
  {
    CapturingMessageSink messages;
    EXPECT_FALSE(Solve2LinearEquation(&nearly, &rhs, &x));
    EXPECT_EQ(messages.messages(), QStringList{"\nDeteminant = 0 in Solve2LinearEquation"});
  }

  // LU: a zero row and a dependent row fail and leave b; a tie takes the later row.
  float zeroRow[3][3] = {{1, 2, 3}, {0, 0, 0}, {4, 5, 6}};
  float dependentRows[3][3] = {{1, 2, 3}, {2, 4, 6}, {1, 0, 1}};
  for (auto* m : {zeroRow, dependentRows}) {
    float* rows[3] = {m[0], m[1], m[2]};
    float values[3] = {1, 2, 3};
    EXPECT_EQ(SolveLinearEquations(rows, 3, values), 0);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[2], 3.0f);
  }
  float tie[2][2] = {{1, 1}, {-1, 1}};
  float* tieRows[2] = {tie[0], tie[1]};
  int permutation[2] = {-1, -1};
  float parity = 0;
  ASSERT_EQ(LUDecompose(tieRows, 2, permutation, &parity), 1);
  EXPECT_EQ(permutation[0], 1);
  EXPECT_EQ(parity, -1.0f);
  float tieAgain[2][2] = {{1, 1}, {-1, 1}};
  float* solveRows[2] = {tieAgain[0], tieAgain[1]};
  float values[2] = {3, 1};
  ASSERT_EQ(SolveLinearEquations(solveRows, 2, values), 1);
  EXPECT_FLOAT_EQ(values[0], 1);
  EXPECT_FLOAT_EQ(values[1], 2);
}
