#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include "analysis/drift/ScanMergeDriver.h"
#include "analysis/drift/ScanMergeFinalImage.h"
#include "analysis/drift/ScanMergeHelperFunctions.h"
#include "analysis/drift/ScanMergeStages.h"
#include "analysis/drift/STEMdriftCorrectionRecord.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/RunningCalculations.h"
#include "tests/analysis/SyntheticScans.h"

namespace {

// A merge state of scans on an ideal raster: image 0 scans along the grid's
// columns, image 1 along its rows, each covering pixels × lines cells of a
// 32 × 32 grid from (offset, offset).
void fillRasterState(NSMergeStruct& m, int u, const std::function<double(uint64_t, uint64_t, uint64_t)>& value,
                     uint64_t pixels = 24, uint64_t lines = 24, int images = 2, double offset = 4.0) {
  m.numImages = images;
  m.imageSize[0] = m.imageSize[1] = 32;
  m.upsamplefactor = u;
  m.sigmaDensity = 2.0;
  m.scanLines = std::make_unique<NArray3D<double>>(pixels, lines, uint64_t(images));
  m.scanOrigins = std::make_unique<NArray3D<double>>(2, lines, uint64_t(images));
  m.scanDirections = std::make_unique<NArray2D<double>>(2, uint64_t(images));
  for (int k = 0; k < images; ++k) {
    const bool alongColumns = k % 2 == 0;
    (*m.scanDirections)(0, uint64_t(k)) = alongColumns ? 0.0 : 1.0;
    (*m.scanDirections)(1, uint64_t(k)) = alongColumns ? 1.0 : 0.0;
    for (uint64_t l = 0; l < lines; ++l) {
      (*m.scanOrigins)(0, l, uint64_t(k)) = alongColumns ? offset + double(l) : offset;
      (*m.scanOrigins)(1, l, uint64_t(k)) = alongColumns ? offset : offset + double(l);
      for (uint64_t t = 0; t < pixels; ++t) (*m.scanLines)(t, l, uint64_t(k)) = value(t, l, uint64_t(k));
    }
  }
}

double maxRelativeError(const NArrayData<double>& a, double expected) {
  double worst = 0;
  for (uint64_t p = 0; p < a.numel; ++p) worst = std::max(worst, std::abs(a.data[p] - expected) / expected);
  return worst;
}

// Records messages and log lines.
class RecordingSink : public MessageSink {
public:
  RecordingSink() { previous = SetMessageSink(this); }
  ~RecordingSink() override { SetMessageSink(previous); }
  void putMessage(const QString& text) override { messages.push_back(text.toStdString()); }
  void report(const QString& text) override { logs.push_back(text.toStdString()); }
  bool logged(const std::string& text) const { return std::find(logs.begin(), logs.end(), text) != logs.end(); }
  std::vector<std::string> messages, logs;

private:
  MessageSink* previous = nullptr;
};

// Keeps what a run shows, by name.
class RecordingDisplay : public DriftCorrectionDisplay {
public:
  void showStack(TImageStack* stack) override {
    names.push_back(stack->GetImage(0)->GetName().toStdString());
    stacks.emplace_back(stack);
  }
  void showVolume(TImage3D* volume) override {
    names.push_back(volume->name.toStdString());
    volumes.emplace_back(volume);
  }
  void showImage(TImage* image) override {
    names.push_back(image->GetName().toStdString());
    images.emplace_back(image);
  }
  TImage* image(const std::string& name) const {
    for (const auto& i : images)
      if (i->GetName().toStdString() == name) return i.get();
    return nullptr;
  }
  std::vector<std::string> names;
  std::vector<std::unique_ptr<TImageStack>> stacks;
  std::vector<std::unique_ptr<TImage3D>> volumes;
  std::vector<std::unique_ptr<TImage>> images;
};


TImageStack* stackOf(const NArray3D<double>& scans) { return makeImageStackFromArray(scans); }

// The record of a short run on in-memory scans.
void shortRunSettings(STEMdriftCorrectionRecord& r) {
  r.numInitialGlobalIterations = 2;
  r.numRefinementCycles = 8;
  r.reportProgress = false;
}

}  // namespace

TEST(DriftFinalImage, FourierCoordinatesAndTransforms) {
  struct Case {
    int n;
    double d;
    std::vector<double> expected;
  };
  std::vector<double> fftfreq16;  // numpy.fft.fftfreq(16, 1/8)
  for (int k = 0; k < 16; ++k) fftfreq16.push_back((k < 8 ? k : k - 16) / 2.0);
  const std::vector<Case> cases = {{16, 1.0 / 8, fftfreq16},
                                   {5, 1.0, {0.125, 0.375, 0.625, -0.375, -0.125}},
                                   {0, 1.0, {}}};
  for (const Case& c : cases) {
    const std::vector<double> q = makeFourierCoords(c.n, c.d);
    ASSERT_EQ(q.size(), c.expected.size()) << c.n;
    for (size_t i = 0; i < q.size(); ++i) EXPECT_NEAR(q[i], c.expected[i], 1e-15) << c.n << " at " << i;
  }

  // A 2 × 3 matrix against the textbook sum; the inverse gives it back.
  const RealMatrix a = {{1, 2, 3}, {4, 5, 7}};
  ComplexMatrix f;
  fft2d(a, f);
  ASSERT_EQ(f.size(), 2u);
  for (int u = 0; u < 2; ++u)
    for (int v = 0; v < 3; ++v) {
      std::complex<double> sum;
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) sum += a[i][j] * std::polar(1.0, -2 * M_PI * (u * i / 2.0 + v * j / 3.0));
      EXPECT_NEAR(std::abs(f[u][v] - sum), 0.0, 1e-12) << u << "," << v;
    }
  RealMatrix back;
  ifft2d(f, back);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(back[i][j], a[i][j], 1e-12);

  const RealMatrix d = bwdist(BoolMatrix{{false, false, false}, {false, true, false}, {false, false, false}});
  const double s2 = 1.4142135623730951;
  const RealMatrix expected = {{s2, 1, s2}, {1, 0, 1}, {s2, 1, s2}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(d[i][j], expected[i][j], 1e-15);
  EXPECT_EQ(bwdist(BoolMatrix{{false, false}})[0][1], 2147483647.0);
}

// Constant scans keep their value in the final image, whatever the upsampling,
// the downsampling and the combination; the density maps stay edge weights.
TEST(DriftFinalImage, ConstantScansKeepTheirIntensity) {
  for (int u : {1, 2, 3})
    for (bool down : {true, false})
      for (bool fourier : {true, false}) {
        NSMergeStruct m;
        fillRasterState(m, u, [](uint64_t, uint64_t, uint64_t) { return 100.0; });
        m.flagDownsampleOutput = down;
        m.flagFourierWeighting = fourier;
        const auto final = merge003(m);
        const uint64_t size = u >= 2 && down ? 32 : 32 * uint64_t(u);
        SCOPED_TRACE(testing::Message() << "u " << u << " down " << down << " fourier " << fourier);
        EXPECT_EQ(final->nx, size);
        EXPECT_EQ(final->ny, size);
        EXPECT_LT(maxRelativeError(*final, 100.0), 1e-9);
        ASSERT_TRUE(m.imageDensity);
        EXPECT_EQ(m.imageDensity->nx, size);
        EXPECT_EQ(m.imageDensity->ny, size);
        EXPECT_EQ(m.imageDensity->nz, 2u);
        double lo = 1e9, hi = -1e9;
        for (uint64_t p = 0; p < m.imageDensity->numel; ++p) {
          lo = std::min(lo, m.imageDensity->data[p]);
          hi = std::max(hi, m.imageDensity->data[p]);
        }
        EXPECT_GT(lo, -0.05);
        EXPECT_NEAR(hi, 1.0, 0.05);
        // The middle of the scanned square is fully weighted, the grid's
        // corner not at all.
        const uint64_t mid = size / 2;
        EXPECT_NEAR((*m.imageDensity)(mid, mid, 0), 1.0, 0.05);
        EXPECT_NEAR((*m.imageDensity)(0, 0, 1), 0.0, 0.05);

        if (down) {  // the alternative stage always returns the output size
          NSmergeReturnData r;
          r.finalImage = std::make_unique<NArray2D<double>>(3, 3);
          merge03(m, r);
          EXPECT_EQ(r.finalImage->nx, 32u);
          EXPECT_EQ(r.images->nx, 32u * uint64_t(u));
          EXPECT_EQ(r.densities->nz, 2u);
          EXPECT_LT(maxRelativeError(*r.finalImage, 100.0), 1e-9);
        }
      }
}

// Cells without data of any image end at the median of all samples: the
// upper middle value in the stage the run uses, the mean of the middle two in
// the alternative one.
TEST(DriftFinalImage, EmptyCellsTakeTheMedian) {
  struct Case {
    uint64_t samples;
    double median, alternativeMedian;
  };
  for (const Case& c : {Case{6, 4.0, 3.5}, Case{5, 3.0, 3.0}}) {
    NSMergeStruct m;
    fillRasterState(m, 1, [](uint64_t t, uint64_t, uint64_t) { return double(t + 1); }, c.samples, 1, 1);
    m.flagDownsampleOutput = false;
    m.flagFourierWeighting = false;
    const auto final = merge003(m);
    EXPECT_EQ((*final)(31, 31), c.median) << c.samples;
    EXPECT_EQ((*m.imageDensity)(31, 31, 0), 0.0);
    NSmergeReturnData r;
    merge03(m, r);
    EXPECT_NEAR((*r.finalImage)(31, 31), c.alternativeMedian, 1e-12) << c.samples;
  }
  NSMergeStruct bad;
  fillRasterState(bad, 0, [](uint64_t, uint64_t, uint64_t) { return 1.0; });
  EXPECT_THROW(merge003(bad), std::invalid_argument);
  bad.upsamplefactor = 1;
  bad.scanLines = std::make_unique<NArray3D<double>>();
  NSmergeReturnData r;
  EXPECT_THROW(merge03(bad, r), std::invalid_argument);
}

TEST(DriftFinalImage, AlternativeStageKernelsAndEdgeWeights) {
  NArray2D<double> row(5, 1);
  for (int i = 1; i < 5; ++i) row(uint64_t(i), 0) = 1.0;
  const NArray2D<double> w = processDensityArray(row, 2.0, 1.0);
  const double expected[5] = {0, 0.5, 1, 1, 1};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(w(uint64_t(i), 0), expected[i], 1e-15);
  NArray2D<double> high(4, 4);
  for (uint64_t p = 0; p < high.numel; ++p) high.data[p] = 0.2;
  const NArray2D<double> ones = processDensityArray(high, 8.0, 2.0);
  for (uint64_t p = 0; p < ones.numel; ++p) EXPECT_EQ(ones.data[p], 1.0);

  NArray2D<double> k(8, 8), kd(8, 8);
  computeKernelAndDensityEstimate(1, 0.5, 8.0, k, kd);
  k.ifft(false, true);
  int kept = 0;
  for (uint64_t i = 0; i < 8; ++i)
    for (uint64_t j = 0; j < 8; ++j) {
      const int di = int(i < 4 ? i : 8 - i), dj = int(j < 4 ? j : 8 - j);
      const double w2 = di * di + dj * dj;
      const double v = k(j, i);
      if (w2 < 4) {
        ++kept;
        EXPECT_NEAR(v, std::exp(-w2 / 0.5), 1e-12);
      } else {
        EXPECT_NEAR(v, 0.0, 1e-12);
      }
    }
  EXPECT_EQ(kept, 9);
}

namespace {

// One image of single-sample lines on a 16 × 16 grid: one line on every cell
// (values 10 .. 16) and a line of value 50 at each extra origin (row, column).
void fillPointState(NSMergeStruct& m, const std::vector<std::pair<double, double>>& extra) {
  const uint64_t side = 16, count = side * side + extra.size();
  m.numImages = 1;
  m.imageSize[0] = m.imageSize[1] = int(side);
  m.upsamplefactor = 1;
  m.sigmaDensity = 2.0;
  m.flagDownsampleOutput = false;
  m.flagFourierWeighting = false;
  m.scanLines = std::make_unique<NArray3D<double>>(1, count, 1);
  m.scanOrigins = std::make_unique<NArray3D<double>>(2, count, 1);
  m.scanDirections = std::make_unique<NArray2D<double>>(2, 1);
  (*m.scanDirections)(1, 0) = 1.0;
  for (uint64_t l = 0; l < count; ++l) {
    const bool grid = l < side * side;
    (*m.scanOrigins)(0, l, 0) = grid ? double(l / side) : extra[l - side * side].first;
    (*m.scanOrigins)(1, l, 0) = grid ? double(l % side) : extra[l - side * side].second;
    (*m.scanLines)(0, l, 0) = grid ? 10.0 + double(l % 7) : 50.0;
  }
}

}  // namespace

// A sample at (-0.25, 3.5) gives 0.375 of itself to cells (0, 3) and (0, 4)
// and nothing elsewhere: four of them merge exactly as three samples at
// (0, 3.5) (0.5 each) beside one wholly off the grid. Corners clamped onto
// row 0, or wrapped onto the last row, would tell the two apart.
TEST(DriftFinalImage, SampleCornersOffTheGridAreDropped) {
  NSMergeStruct above, inside, none;
  fillPointState(above, {{-0.25, 3.5}, {-0.25, 3.5}, {-0.25, 3.5}, {-0.25, 3.5}});
  fillPointState(inside, {{0.0, 3.5}, {0.0, 3.5}, {0.0, 3.5}, {-40.0, -40.0}});
  fillPointState(none, {{-40.0, -40.0}, {-40.0, -40.0}, {-40.0, -40.0}, {-40.0, -40.0}});
  const auto a = merge003(above), b = merge003(inside), c = merge003(none);
  double worst = 0;
  for (uint64_t p = 0; p < a->numel; ++p) worst = std::max(worst, std::abs(a->data[p] - b->data[p]));
  EXPECT_LT(worst, 1e-12);
  // The extra samples do count where they land.
  EXPECT_GT((*a)(3, 0) - (*c)(3, 0), 5.0);
  EXPECT_GT((*a)(4, 0) - (*c)(4, 0), 5.0);
}

// Scans that cover every cell leave no low density anywhere: every edge
// weight is exactly 1, in both final stages.
TEST(DriftFinalImage, FullCoverageKeepsEveryEdgeWeight) {
  for (int u : {1, 2})
    for (bool fourier : {false, true}) {
      SCOPED_TRACE(testing::Message() << "u " << u << " fourier " << fourier);
      NSMergeStruct m;
      fillRasterState(m, u, [](uint64_t t, uint64_t l, uint64_t) { return 10.0 + double((t + 3 * l) % 5); }, 32, 32,
                      2, 0.0);
      m.flagDownsampleOutput = false;
      m.flagFourierWeighting = fourier;
      merge003(m);
      ASSERT_EQ(m.imageDensity->numel, 32u * 32u * 2u * uint64_t(u * u));
      uint64_t below = 0;
      for (uint64_t p = 0; p < m.imageDensity->numel; ++p) below += m.imageDensity->data[p] != 1.0;
      EXPECT_EQ(below, 0u);
      NSmergeReturnData r;
      merge03(m, r);
      below = 0;
      for (uint64_t p = 0; p < r.densities->numel; ++p) below += r.densities->data[p] != 1.0;
      EXPECT_EQ(below, 0u);
    }
}

// The crop of the run: the largest rectangle of mean weight at least 0.9
// across the images, the first of equal areas, columns and rows not swapped,
// with its last column and row outside (the crop's edges are exclusive).
TEST(DriftFinalImage, WellCoveredRectangleOfTheMeanWeights) {
  struct Case {
    const char* what;
    std::vector<std::vector<double>> first, second;  // rows of each image's weights
    TRect expected;                                   // left, top, right, bottom
  };
  const std::vector<Case> cases = {
      {"first of two areas of 4", {{1, 1, 0}, {1, 1, 1}, {0, 1, 1}}, {{0.9, 0.9, 0}, {0.9, 0.9, 0.9}, {0, 0.9, 0.9}},
       TRect(0, 0, 1, 1)},
      {"wider than high", {{1, 1, 1, 0}, {1, 1, 1, 1}}, {{1, 1, 1, 1}, {1, 1, 1, 0.7}}, TRect(0, 0, 2, 1)},
      {"nowhere covered", {{0.5, 1}}, {{1, 0.5}}, TRect(0, 0, -1, -1)},
  };
  for (const Case& c : cases) {
    const uint64_t rows = c.first.size(), cols = c.first[0].size();
    NArray3D<double> density(cols, rows, 2);
    for (uint64_t i = 0; i < rows; ++i)
      for (uint64_t j = 0; j < cols; ++j) {
        density(j, i, 0) = c.first[i][j];
        density(j, i, 1) = c.second[i][j];
      }
    const TRect r = WellCoveredRectangle(density);
    EXPECT_EQ(r.left, c.expected.left) << c.what;
    EXPECT_EQ(r.top, c.expected.top) << c.what;
    EXPECT_EQ(r.right, c.expected.right) << c.what;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.what;
  }
}

// Scans of 128 × 128 make a working grid of 320 × 320, over which the
// element-wise passes, the transforms and the distance maps take several
// blocks each.
TEST(DriftFinalImage, SameFinalImageOnAnyThreadCount) {
  const SyntheticScans s = MakeSyntheticScans(SyntheticScanOptions{128, 128, {0, 90, 180}});
  std::vector<double> first;
  for (int threads : {1, 3}) {
    const ThreadCount count(threads);
    NSMergeStruct m;
    m.numInitialGlobalIterations = 1;
    m.numRefinementCycles = 2;
    m.reportProgress = false;
    merge01(s.angles, s.scans, m);
    merge02(m);
    const auto final = merge003(m);
    std::vector<double> values(final->data, final->data + final->numel);
    values.insert(values.end(), m.imageDensity->data, m.imageDensity->data + m.imageDensity->numel);
    if (first.empty())
      first = values;
    else
      EXPECT_EQ(values, first);
  }
}

TEST(DriftFinalImage, RefusedInput) {
  const SyntheticScans s = MakeSyntheticScans(SyntheticScanOptions{32, 32, {0, 90, 180}});
  QTemporaryDir dir;
  struct Case {
    const char* what;
    std::function<void(STEMdriftCorrectionRecord&)> set;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"one file", [](auto& r) { r.scanFiles = {{"/nonexistent/a.tif", 0}}; },
       "A drift correction needs at least two images."},
      {"list of another length", [&](auto& r) {
         r.imageStack = stackOf(s.scans);
         r.scanFiles = {{"", 0}, {"", 90}};
       }, "The scan list has 2 entries for 3 images."},
      {"default angles for three", [&](auto& r) { r.imageStack = stackOf(s.scans); },
       "Without a scan list the scan angles are 0 and 90, for two images; there are 3."},
      {"increment 0", [](auto& r) {
         r.useFileSeries = true;
         r.increment = 0;
       }, "The increment of the file series must be at least 1 (it is 0)."},
      {"bad record value", [&](auto& r) {
         r.imageStack = stackOf(s.scans);
         r.scanFiles = {{"", 0}, {"", 90}, {"", 180}};
         r.KDEsigma = 0;
       }, CheckDriftCorrectionSettings([] {
         static STEMdriftCorrectionRecord z;
         z.KDEsigma = 0;
         return std::cref(z);
       }(), 32, 32)},
  };
  for (const Case& c : cases) {
    STEMdriftCorrectionRecord r;
    c.set(r);
    RecordingSink sink;
    RecordingDisplay display;
    EXPECT_FALSE(runSTEM_DriftCorrection(r, nullptr, &display)) << c.what;
    EXPECT_EQ(sink.messages, std::vector<std::string>{c.message}) << c.what;
    EXPECT_TRUE(display.names.empty()) << c.what;
  }

  // Files of a list, the second of another size: refused with both sizes.
  NArray3D<double> small(16, 8, 1), large(32, 32, 1);
  const QString a = dir.filePath("a.mrc"), b = dir.filePath("b.mrc");
  for (auto [path, array] : {std::pair{a, &large}, std::pair{b, &small}}) {
    QString name = path;
    ASSERT_TRUE(std::unique_ptr<TImage>(makeImageFromArray(array->plane(0)))->SaveAsMRCFile(name));
  }
  STEMdriftCorrectionRecord r;
  r.scanFiles = {{a.toStdString(), 0}, {b.toStdString(), 90}};
  RecordingSink sink;
  RecordingDisplay display;
  EXPECT_FALSE(runSTEM_DriftCorrection(r, nullptr, &display));
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0], "The image " + b.toStdString() + " is 16 x 8 pixels, the first one 32 x 32.");
  EXPECT_TRUE(display.names.empty());
}

namespace {

void writeFloats(const QString& path, const NArray3D<double>& a, uint64_t k) {
  std::vector<float> v(a.nx * a.ny);
  for (uint64_t p = 0; p < v.size(); ++p) v[p] = float(a.data[k * v.size() + p]);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(reinterpret_cast<const char*>(v.data()), qint64(v.size() * sizeof(float)));
}

// Runs python3 with the script and arguments; false when it is not there or
// failed.
bool runPython(const QString& script, const QStringList& arguments) {
  QProcess python;
  python.start("/usr/bin/python3", QStringList{"-c", script} + arguments);
  return python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

// RMS of the image against the truth at grid (top + row + dx, left + column + dy),
// over the best translation (dx, dy) on a quarter-pixel lattice.
double rmsAfterTranslation(const TImage& image, int top, int left, const std::function<double(double, double)>& truth,
                           double* mean = nullptr, double* truthMean = nullptr) {
  double best = 1e300;
  for (double dx = -2; dx <= 2; dx += 0.25)
    for (double dy = -2; dy <= 2; dy += 0.25) {
      double sum = 0, a = 0, b = 0;
      const int w = image.Width(), h = image.Height();
      for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
          const double v = image.mData[j + w * i], t = truth(top + i + dx, left + j + dy);
          sum += (v - t) * (v - t);
          a += v;
          b += t;
        }
      const double rms = std::sqrt(sum / (w * h));
      if (rms < best) {
        best = rms;
        if (mean) *mean = a / (w * h);
        if (truthMean) *truthMean = b / (w * h);
      }
    }
  return best;
}

// The smaller RMS of the scans against the truth on their drift-free raster.
double uncorrectedRms(const SyntheticScans& s) {
  double smallest = 1e300;
  for (uint64_t k = 0; k < s.scans.nz; ++k) {
    const double theta = s.angles(k) * M_PI / 180;
    const double dx = std::cos(theta + M_PI / 2), dy = std::sin(theta + M_PI / 2);
    double sum = 0;
    for (uint64_t l = 0; l < s.scans.ny; ++l)
      for (uint64_t t = 0; t < s.scans.nx; ++t) {
        const double v = s.scans(t, l, k) -
                         s.truth(s.idealOrigins(0, l, k) + double(t) * dx, s.idealOrigins(1, l, k) + double(t) * dy);
        sum += v * v;
      }
    smallest = std::min(smallest, std::sqrt(sum / double(s.scans.nx * s.scans.ny)));
  }
  return smallest;
}

// Where the crop lies in the final image (the crop is a copy of its pixels).
std::pair<int, int> cropOrigin(const TImage& final, const TImage& crop) {
  for (int top = 0; top + crop.Height() <= final.Height(); ++top)
    for (int left = 0; left + crop.Width() <= final.Width(); ++left) {
      bool same = true;
      for (int j = 0; j < crop.Width() && same; ++j)
        same = final.mData[left + j + final.Width() * top] == crop.mData[j] &&
               final.mData[left + j + final.Width() * (top + 1)] == crop.mData[j + crop.Width()];
      if (same) return {top, left};
    }
  return {-1, -1};
}

void expectCloseToTruth(const RecordingDisplay& display, const SyntheticScans& s, const char* what) {
  SCOPED_TRACE(what);
  const std::vector<std::string> expected = {"Starting Images", "finalImage", "croppedFinalImage",
                                             "Wiener Filtered Square Area"};
  EXPECT_EQ(display.names, expected);
  const TImage* final = display.image("finalImage");
  const TImage* crop = display.image("croppedFinalImage");
  ASSERT_TRUE(final && crop);
  const auto [top, left] = cropOrigin(*final, *crop);
  ASSERT_GE(top, 0);
  double mean = 0, truthMean = 0;
  const double rms = rmsAfterTranslation(*crop, top, left, s.truth, &mean, &truthMean);
  EXPECT_LT(rms, 0.25 * uncorrectedRms(s));
  EXPECT_NEAR(mean / truthMean, 1.0, 0.005);
}

// A numbered series scan_001, scan_003, ... up to endingNumber in the folder.
void setSeries(STEMdriftCorrectionRecord& r, const QTemporaryDir& dir, int endingNumber, int fileType) {
  r.useFileSeries = true;
  r.imageDirectory = dir.path().toStdString();
  r.setBaseName("scan_");
  r.setFileExtension(".tif");
  r.numberFormat = 2;
  r.startingNumber = 1;
  r.endingNumber = endingNumber;
  r.increment = 2;
  r.imageFileType = fileType;
}

SyntheticScanOptions truthScans() {
  SyntheticScanOptions o{96, 96};
  o.linearDrift = 6;
  o.sinusoidDrift = 2;
  return o;
}

}  // namespace

// A numbered series is read with its increment; a file missing ends the run
// with its name before any stage.
TEST(DriftFinalImage, NumberedSeriesOfRawFiles) {
  const SyntheticScans s = MakeSyntheticScans(SyntheticScanOptions{32, 24, {0, 90, 180}});
  QTemporaryDir dir;
  for (int k = 0; k < 3; ++k) writeFloats(dir.filePath(QString("scan_%1.tif").arg(2 * k + 1, 3, 10, QChar('0'))), s.scans, uint64_t(k));
  STEMdriftCorrectionRecord r;
  shortRunSettings(r);
  setSeries(r, dir, 5, 0);
  r.imageWidth = 32;
  r.imageHeight = 24;
  r.rawDataType = FloatData;
  r.scanFiles = {{"", 0}, {"", 90}, {"", 180}};
  {
    RecordingSink sink;
    RecordingDisplay display;
    EXPECT_TRUE(runSTEM_DriftCorrection(r, nullptr, &display));
    EXPECT_TRUE(sink.messages.empty());
    ASSERT_EQ(display.stacks.size(), 1u);
    TImageStack& start = *display.stacks[0];
    ASSERT_EQ(start.NumberOfImages(), 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(start.GetImage(k)->mData[5 + 32 * 7], float(s.scans(5, 7, uint64_t(k))));
    EXPECT_NE(display.image("finalImage"), nullptr);
  }
  QFile::remove(dir.filePath("scan_003.tif"));
  RecordingSink sink;
  RecordingDisplay display;
  EXPECT_FALSE(runSTEM_DriftCorrection(r, nullptr, &display));
  ASSERT_FALSE(sink.messages.empty());  // the raw reader's own message first
  EXPECT_EQ(sink.messages.back(), "Unable to open 'scan_003.tif'. Aborting!");
  EXPECT_TRUE(sink.logged("Canceled. Could not open file scan_003.tif\n"));
  EXPECT_TRUE(sink.logged("---- Canceled ----\n"));
  EXPECT_TRUE(display.names.empty());
}

// Drifted synthetic scans, from an MRC stack and from a TIFF series written
// by python3, merge into an image close to the texture they sample.
TEST(DriftFinalImage, SyntheticTruthFromFiles) {
  const SyntheticScans s = MakeSyntheticScans(truthScans());
  QTemporaryDir dir;
  QStringList raws;
  for (int k = 0; k < 2; ++k) {
    raws << dir.filePath(QString("raw%1.f32").arg(k));
    writeFloats(raws.back(), s.scans, uint64_t(k));
  }
  const QString script =
      "import sys\nimport numpy as np\nimport mrcfile, tifffile\n"
      "d = sys.argv[1]\n"
      "a = [np.fromfile(p, dtype=np.float32).reshape(96, 96) for p in sys.argv[2:]]\n"
      "with mrcfile.new(d + '/scans.mrc', overwrite=True) as m:\n"
      "    m.set_data(np.stack(a))\n"
      "for i, x in enumerate(a):\n"
      "    tifffile.imwrite(d + '/scan_%03d.tif' % (2 * i + 1), x)\n";
  if (!runPython(script, QStringList{dir.path()} + raws)) GTEST_SKIP() << "python3 with mrcfile and tifffile is missing";

  {
    STEMdriftCorrectionRecord r;
    shortRunSettings(r);
    r.imageStack = new TImageStack(dir.filePath("scans.mrc"));
    r.useImageStack = true;
    r.scanFiles = {{"", 0}, {"", 90}};
    RecordingSink sink;
    RecordingDisplay display;
    ASSERT_TRUE(runSTEM_DriftCorrection(r, nullptr, &display));
    expectCloseToTruth(display, s, "MRC stack");
  }
  {
    STEMdriftCorrectionRecord r;
    shortRunSettings(r);
    setSeries(r, dir, 3, 1);
    RecordingSink sink;
    RecordingDisplay display;
    ASSERT_TRUE(runSTEM_DriftCorrection(r, nullptr, &display));
    expectCloseToTruth(display, s, "TIFF series");
  }
}

// The alternative final stage after the same refinement passes the same
// bounds; a stop during the refinement leaves only the starting images.
TEST(DriftFinalImage, AlternativeStageAndCancel) {
  const SyntheticScans s = MakeSyntheticScans(truthScans());
  NSMergeStruct m;
  m.numInitialGlobalIterations = 2;
  m.numRefinementCycles = 8;
  m.reportProgress = false;
  merge01(s.angles, s.scans, m);
  merge02(m);
  NSmergeReturnData r;
  merge03(m, r);
  // Its well-covered part: every image's weight at least 0.9 on the working grid.
  const uint64_t u = uint64_t(m.upsamplefactor);
  NArray2D<double> mean(r.finalImage->nx, r.finalImage->ny);
  for (uint64_t i = 0; i < mean.ny; ++i)
    for (uint64_t j = 0; j < mean.nx; ++j)
      mean(j, i) = ((*r.densities)(j * u, i * u, 0) + (*r.densities)(j * u, i * u, 1)) / 2;
  const PackedRectangle box = UnpackLargestRectangle(findLargestRectangle(stdVector(mean), 0.1));
  ASSERT_GT(box.right - box.left, 16);
  const TRect rect(box.left, box.top, box.right, box.bottom);
  std::unique_ptr<TImage> final(makeImageFromArray(*r.finalImage));
  TImage crop(final.get(), &rect);
  double a = 0, b = 0;
  EXPECT_LT(rmsAfterTranslation(crop, box.top, box.left, s.truth, &a, &b), 0.25 * uncorrectedRms(s));
  EXPECT_NEAR(a / b, 1.0, 0.005);

  // The stop is taken back when the correction (its dialog's work) is the
  // one work, and stays for the script whose step it is.
  for (const bool inScript : {false, true}) {
    SCOPED_TRACE(inScript ? "in a script" : "alone");
    std::optional<WorkScope> script;
    if (inScript) script.emplace(QStringLiteral("the script \"a\""));
    const WorkScope correction(QStringLiteral("the STEM drift correction"));
    STEMdriftCorrectionRecord record;
    record.imageStack = makeImageStackFromArray(s.scans);
    RecordingSink sink;
    RecordingDisplay display;
    class StopAtRefinement : public ScanMergeObserver {
      void refinementStarted() override { gAbort = true; }
    } stop;
    EXPECT_FALSE(runSTEM_DriftCorrection(record, &stop, &display));
    EXPECT_EQ(display.names, std::vector<std::string>{"Starting Images"});
    EXPECT_TRUE(sink.logged("---- Canceled ----\n"));
    EXPECT_EQ(gAbort.load(), inScript);
    gAbort = false;
  }
}
