// Motif extraction: the template and unit-cell averages of a noisy periodic
// image against its noiseless motif (numpy), the sample counts, the cell
// orientation, the lattice-point test, the border rules of template mode,
// the rectangular tiling, what is made when few or no peaks contribute, and
// the fitted-peak images.

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <cmath>
#include <memory>
#include <vector>

#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/peaks/MotifExtraction.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

struct MotifSetup {
  MotifLattice lattice;
  std::vector<float> x, y;
  std::unique_ptr<TImage> image;
};

MotifSetup readMotifSetup() {
  MotifSetup s;
  QFile text(SourceTreePath("tests/image/peaks/motifs/motif_setup.txt"));
  QFile data(SourceTreePath("tests/image/peaks/motifs/motif_image.f32"));
  if (!text.open(QIODevice::ReadOnly) || !data.open(QIODevice::ReadOnly)) return s;
  QTextStream in(&text);
  in >> s.lattice.ox >> s.lattice.oy >> s.lattice.ux >> s.lattice.uy >> s.lattice.vx >> s.lattice.vy;
  while (!in.atEnd()) {
    double x = 0, y = 0;
    in >> x >> y;
    if (in.status() != QTextStream::Ok) break;
    s.x.push_back(float(x));
    s.y.push_back(float(y));
  }
  const QByteArray bytes = data.readAll();
  if (bytes.size() != 200 * 180 * 4) return s;
  s.image = std::make_unique<TImage>(200, 180, bytes.constData(), 90.0f, FloatData);
  return s;
}

std::vector<double> readReference(const char* name) {
  QFile file(SourceTreePath(QStringLiteral("tests/image/peaks/motifs/") + name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  std::vector<double> v(size_t(bytes.size()) / sizeof(double));
  std::memcpy(v.data(), bytes.constData(), v.size() * sizeof(double));
  return v;
}

double rmsDifference(const TImage& image, const std::vector<double>& reference) {
  const TArray& a = *image.GetArray();
  double sum = 0.0;
  for (size_t k = 0; k < reference.size(); ++k) sum += (a.data[k] - reference[k]) * (a.data[k] - reference[k]);
  return std::sqrt(sum / double(reference.size()));
}

float at(const TImage& image, int x, int y) { return image.GetArray()->data[size_t(y) * image.Width() + x]; }

std::unique_ptr<TImage> ramp(int w, int h) {
  std::vector<float> v(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) v[size_t(y) * w + x] = float(x + 1000 * y);
  return std::make_unique<TImage>(w, h, v.data(), 90.0f, FloatData);
}

} // namespace

TEST(MotifExtractionTest, TemplateAndUnitCellAveragesReproduceTheMotif) {
  MotifSetup s = readMotifSetup();
  ASSERT_TRUE(s.image);
  ASSERT_GT(s.x.size(), 50u);
  const std::vector<double> templ = readReference("motif_template.f64"), cell = readReference("motif_cell.f64");
  ASSERT_EQ(templ.size(), 24u * 20u);
  ASSERT_EQ(cell.size(), 22u * 20u);

  MotifSettings t;
  t.templateWidth = 24;
  t.templateHeight = 20;
  t.sigma = true;
  MotifResult r = ComputeMotif(*s.image, s.x, s.y, &s.lattice, t);
  ASSERT_TRUE(r.average && r.sigma);
  EXPECT_EQ(r.average->GetName(), "Average Template");
  EXPECT_EQ(r.sigma->GetName(), "Standard Deviation of Template");
  EXPECT_GT(r.contributions, 40);
  // Noise 0.1 over some fifty peaks, and the bilinear samples of columns of
  // width 2.2 pixels.
  EXPECT_LT(rmsDifference(*r.average, templ), 0.03);
  // The spread of the samples is about the noise (plus interpolation).
  const TArray& sigma = *r.sigma->GetArray();
  double mean = 0.0;
  for (int k = 0; k < sigma.count; ++k) mean += sigma.data[k] / sigma.count;
  EXPECT_NEAR(mean, 0.1, 0.04);

  MotifSettings c;
  c.unitCells = true;
  c.resampleWidth = 22; // the sample counts: the cell buffer itself
  c.resampleHeight = 20;
  r = ComputeMotif(*s.image, s.x, s.y, &s.lattice, c);
  ASSERT_TRUE(r.average);
  EXPECT_EQ(r.average->GetName(), "Resampled Average Unit Cell");
  EXPECT_EQ(r.sigma, nullptr);
  EXPECT_LT(rmsDifference(*r.average, cell), 0.03);
  // The axis angle is the angle between u and v.
  const double gamma = std::acos((21.4 * -4.2 + 3.1 * 18.6) / (std::hypot(21.4, 3.1) * std::hypot(4.2, 18.6)));
  EXPECT_NEAR(r.average->mGamma, gamma * 180.0 / M_PI, 1e-3);

  // The same lattice with its vectors reversed gives the same cell.
  MotifLattice flipped = s.lattice;
  flipped.ux = -flipped.ux;
  flipped.uy = -flipped.uy;
  flipped.vx = -flipped.vx;
  flipped.vy = -flipped.vy;
  MotifResult f = ComputeMotif(*s.image, s.x, s.y, &flipped, c);
  ASSERT_TRUE(f.average);
  EXPECT_EQ(f.contributions, r.contributions);
  for (int k = 0; k < 22 * 20; ++k) ASSERT_FLOAT_EQ(f.average->GetArray()->data[k], r.average->GetArray()->data[k]);
}

TEST(MotifExtractionTest, SampleCountsLatticePointsAndTemplateBorders) {
  struct Length {
    double length;
    int samples;
  };
  for (const Length l : {Length{20.0, 20}, Length{20.3, 21}, Length{10.0, 10}, Length{10.2, 11}})
    EXPECT_EQ(MotifSamplesAlong(l.length), l.samples) << l.length;

  // Lattice coordinates within 0.05 of whole numbers pass.
  MotifLattice square{5.0, 7.0, 10.0, 0.0, 0.0, 10.0};
  EXPECT_TRUE(MotifPeakAtLatticePoint(square, 5.0 + 20.4, 7.0 + 30.0));  // 0.04 off
  EXPECT_FALSE(MotifPeakAtLatticePoint(square, 5.0 + 20.6, 7.0 + 30.0)); // 0.06 off
  EXPECT_FALSE(MotifPeakAtLatticePoint(square, 5.0 + 20.0, 7.0 - 0.6));
  MotifLattice leftHanded{0.0, 0.0, -12.0, 3.0, 2.0, -15.0};
  EXPECT_TRUE(MotifPeakAtLatticePoint(leftHanded, -12.0 + 2.0, 3.0 - 15.0));

  // W = 36 on a 100-wide image: x = 18 and 17.5 are used, nx - 18 not.
  auto image = ramp(100, 60);
  MotifSettings t;
  t.templateWidth = 36;
  t.templateHeight = 4;
  struct Border {
    float x;
    bool used;
  };
  for (const Border b : {Border{18.0f, true}, Border{17.5f, true}, Border{82.0f, false}, Border{81.0f, true}}) {
    SCOPED_TRACE(b.x);
    CapturingMessageSink sink;
    MotifResult r = ComputeMotif(*image, {b.x}, {30.0f}, nullptr, t);
    EXPECT_EQ(r.contributions, b.used ? 1 : 0);
    if (b.used) EXPECT_FLOAT_EQ(at(*r.average, 0, 0), float(b.x - 18.0f + 1000 * 28));
  }
}

TEST(MotifExtractionTest, RectangularTilingRepeatsTheCell) {
  // A cell of 10 x 8 pixels around peaks at (15 + 10 i, 14 + 8 j): the tiled
  // image of 1 x 1 cells is the cell itself, 3 x 2 cells repeat it.
  std::vector<float> v(64 * 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) v[size_t(y) * 64 + x] = float((x - 10) % 10 + 10 * ((y - 10) % 8));
  TImage image(64, 48, v.data(), 90.0f, FloatData);
  std::vector<float> px, py;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) {
      px.push_back(15.0f + 10 * i);
      py.push_back(14.0f + 8 * j);
    }
  MotifLattice lattice{15.0, 14.0, 10.0, 0.0, 0.0, 8.0};
  MotifSettings s;
  s.unitCells = true;
  s.resample = false;
  MotifResult one = ComputeMotif(image, px, py, &lattice, s);
  ASSERT_TRUE(one.average);
  EXPECT_EQ(one.average->GetName(), "1 by 1 Average Unit Cells");
  EXPECT_EQ(one.average->Width(), 10);
  EXPECT_EQ(one.average->Height(), 8);
  // The cell starts at the peak less half a cell: image pixel (10, 10).
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_FLOAT_EQ(at(*one.average, x, y), v[size_t(10 + y) * 64 + 10 + x]);
  s.cellsAcross = 3;
  s.cellsDown = 2;
  MotifResult many = ComputeMotif(image, px, py, &lattice, s);
  ASSERT_TRUE(many.average);
  EXPECT_EQ(many.average->GetName(), "3 by 2 Average Unit Cells");
  EXPECT_EQ(many.average->Width(), 30);
  EXPECT_EQ(many.average->Height(), 16);
  EXPECT_FLOAT_EQ(at(*many.average, 23, 11), at(*one.average, 3, 3));
}

TEST(MotifExtractionTest, FewOrNoContributionsAndFittedPeakImages) {
  auto image = ramp(80, 80);
  ExtractMotifRecord record;
  record.templateWidth = 10;
  record.templateHeight = 10;
  record.calculateSigmaTemplate = true;
  {
    // Without a peak list: a message, nothing made.
    CapturingMessageSink sink;
    const int images = TImage::numberOfAllocatedImages;
    ExtractMotif(image.get(), &record);
    EXPECT_EQ(TImage::numberOfAllocatedImages, images);
    EXPECT_FALSE(sink.messages().isEmpty());
  }
  MotifSettings t;
  t.templateWidth = 10;
  t.templateHeight = 10;
  t.sigma = true;
  // No peak inside: nothing; one: the average but no deviation.
  EXPECT_EQ(ComputeMotif(*image, {2.0f}, {2.0f}, nullptr, t).average, nullptr);
  MotifResult one = ComputeMotif(*image, {40.0f}, {40.0f}, nullptr, t);
  EXPECT_NE(one.average, nullptr);
  EXPECT_EQ(one.sigma, nullptr);

  // Fitted peaks: columns 2 x, 3 y, 4 amplitude, 5 sigma, 6 background, 7 chi^2/n.
  std::vector<float> row = {0, 0, 40.0f, 30.0f, 5.0f, 2.0f, 1.0f, 50.0f};
  TImage table(8, 1, row.data(), 90.0f, FloatData);
  std::unique_ptr<TImage> painted(CreateFittedPeaks(image.get(), &table, 1.0f));
  ASSERT_NE(painted, nullptr); // a single row is drawn whatever its chi^2
  EXPECT_FLOAT_EQ(at(*painted, 40, 30), 1.0f + 5.0f);
  EXPECT_NEAR(at(*painted, 42, 30), 1.0f + 5.0f * std::exp(-1.0f), 1e-5);
  EXPECT_FLOAT_EQ(at(*painted, 46, 30), 1.0f); // beyond 2 sigma
  std::vector<float> rows = {0, 0, 40.0f, 30.0f, 5.0f, 2.0f, 1.0f, 50.0f, 0, 0, 20.0f, 20.0f, 5.0f, 2.0f, 1.0f, 50.0f};
  TImage two(8, 2, rows.data(), 90.0f, FloatData);
  CapturingMessageSink sink;
  EXPECT_EQ(CreateFittedPeaks(image.get(), &two, 1.0f), nullptr);
  // The average fitted peak: 36 x 36 without a lattice; no row below chi^2 2: none.
  EXPECT_EQ(FindAverageFittedPeakMotif(image.get(), &two, nullptr), nullptr);
  rows[7] = 0.5f;
  TImage good(8, 2, rows.data(), 90.0f, FloatData);
  std::unique_ptr<TImage> average(FindAverageFittedPeakMotif(image.get(), &good, nullptr));
  ASSERT_NE(average, nullptr);
  EXPECT_EQ(average->Width(), 36);
  EXPECT_EQ(average->Height(), 36);
}
