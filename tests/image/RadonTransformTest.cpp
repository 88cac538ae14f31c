#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ImageTestSupport.h"
#include "ProcessingTestImages.h"
#include "image/RadonTransform.h"
#include "image/TImage.h"
#include "tests/image/formats/ImageFixtures.h"
#include "tests/support/TestPaths.h"

namespace {

double ColumnSum(const TImage& sinogram, int column) {
  double sum = 0.0;
  for (int y = 0; y < sinogram.mHeight; ++y) sum += Pixel(sinogram, column, y);
  return sum;
}

// The two-disc phantom of fixtures/make_radon_reference.py.
std::unique_ptr<TImage> DiscPhantom() {
  const int n = 64;
  std::vector<float> v(size_t(n) * n, 0.0f);
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < n; ++k) {
      float value = 0.0f;
      if ((k - 31.5) * (k - 31.5) + (j - 31.5) * (j - 31.5) <= 16.0 * 16.0) value += 1.0f;
      if ((k - 48.0) * (k - 48.0) + (j - 16.0) * (j - 16.0) <= 6.0 * 6.0) value += 2.0f;
      v[size_t(j) * n + k] = value;
    }
  return std::make_unique<TImage>(n, n, v.data(), 90.0f, FloatData);
}

} // namespace

TEST(RadonTransform, SinogramSizeAndProjectionSums) {
  EXPECT_EQ(RadonProjectionLength(256, 256), 363);
  EXPECT_EQ(RadonProjectionLength(3, 4), 5);
  auto image = PatternImage(256, 256);
  image->SetName("pattern");
  double total = 0.0;
  for (int i = 0; i < image->mArray->count; ++i) total += image->mArray->data[i];

  std::unique_ptr<TImage> sinogram(image->RadonTransform(180, true));
  ASSERT_TRUE(sinogram);
  EXPECT_EQ(sinogram->mWidth, 180);
  EXPECT_EQ(sinogram->mHeight, 363);
  EXPECT_EQ(sinogram->GetName(), QStringLiteral("Radon Transform of pattern"));
  for (int i = 0; i < 180; ++i) ASSERT_NEAR(ColumnSum(*sinogram, i), total, 1e-5 * total) << "angle " << i;

  std::unique_ptr<TImage> transposed(image->RadonTransform(180, false));
  EXPECT_EQ(transposed->mWidth, 363);
  EXPECT_EQ(transposed->mHeight, 180);
  EXPECT_EQ(Pixel(*transposed, 100, 37), Pixel(*sinogram, 37, 100));
}

TEST(RadonTransform, ACentredPointAndRowSums) {
  // The pixel just below and right of the centre of an even image (offsets
  // 0.5, 0.5) projects to p = 0.5 (cos - sin), between -0.71 and 0.5: its
  // quarters land in bins P/2 - 1 ... P/2 + 1, centred on that p (bin P/2 is
  // p = 0).
  const int n = 32;
  std::vector<float> v(size_t(n) * n, 0.0f);
  v[size_t(n / 2) * n + n / 2] = 1.0f;
  TImage point(n, n, v.data(), 90.0f, FloatData);
  std::unique_ptr<TImage> sinogram(point.RadonTransform(24, true));
  const int P = sinogram->mHeight, c = P / 2;
  for (int i = 0; i < 24; ++i) {
    const double theta = i * 3.14159265358979323846 / 24;
    double sum = 0.0, centroid = 0.0;
    for (int b = 0; b < P; ++b) {
      sum += Pixel(*sinogram, i, b);
      centroid += (b - c) * double(Pixel(*sinogram, i, b));
      if (b < c - 1 || b > c + 1) {
        ASSERT_EQ(Pixel(*sinogram, i, b), 0.0f) << i << " " << b;
      }
    }
    EXPECT_FLOAT_EQ(sum, 1.0f) << i;
    EXPECT_NEAR(centroid, 0.5 * (std::cos(theta) - std::sin(theta)), 0.26) << i;
  }

  // The projection at 0 degrees holds the row sums: the quarter samples of
  // row j lie at p = j - h/2 + 0.25 and + 0.75, so bin Q/2 + m holds half of
  // row m + h/2 and half of the row before it.
  auto image = PatternImage(20, 12);
  image->SetName("rows");
  std::unique_ptr<TImage> projection(image->RadonTransform(0.0f));
  ASSERT_TRUE(projection);
  const int Q = RadonProjectionLength(20, 12);
  EXPECT_EQ(projection->mWidth, Q);
  EXPECT_EQ(projection->mHeight, 1);
  EXPECT_EQ(projection->GetName(), QStringLiteral("Radon Transform angle 0.00 of rows"));
  std::vector<double> rowSums(14, 0.0);  // rows -1 .. 12
  for (int j = 0; j < 12; ++j)
    for (int k = 0; k < 20; ++k) rowSums[size_t(j + 1)] += Pixel(*image, k, j);
  for (int m = -6; m <= 6; ++m)
    EXPECT_NEAR(Pixel(*projection, Q / 2 + m, 0), 0.5 * (rowSums[size_t(m + 7)] + rowSums[size_t(m + 6)]), 1e-4)
        << m;
  // A sample on a bin boundary is shared between the two bins: at 90 degrees
  // a pixel's quarter samples sit at p = -(u +- 0.25), never on a boundary,
  // but at 45 degrees some do; the total is kept either way.
  std::unique_ptr<TImage> diagonal(image->RadonTransform(45.0f));
  double total = 0.0, projected = 0.0;
  for (int i = 0; i < image->mArray->count; ++i) total += image->mArray->data[i];
  for (int b = 0; b < Q; ++b) projected += Pixel(*diagonal, b, 0);
  EXPECT_NEAR(projected, total, 1e-4 * total);
}

// The single projection at an angle is the sinogram's column at that angle
// (the two used to lie half a bin apart), wherever no sample falls on a bin
// boundary (there the projection shares it, the sinogram rounds it away).
TEST(RadonTransform, TheSingleProjectionIsTheSinogramsColumn) {
  auto image = PatternImage(20, 12);
  std::unique_ptr<TImage> sinogram(image->RadonTransform(12, true));
  const int Q = sinogram->mHeight;
  for (int i : {0, 1, 2, 4, 5, 6, 7, 8, 10, 11}) {
    std::unique_ptr<TImage> projection(image->RadonTransform(float(i * 15)));
    ASSERT_EQ(projection->mWidth, Q);
    for (int b = 0; b < Q; ++b)
      EXPECT_NEAR(Pixel(*projection, b, 0), Pixel(*sinogram, i, b), 1e-3) << i * 15 << " degrees, bin " << b;
  }
}

TEST(RadonTransform, AgreesWithScikitImage) {
  // Reference from skimage.transform.radon (bilinear rotation of the image,
  // then column sums) resampled onto this transform's angles and bins by
  // fixtures/make_radon_reference.py. The two discretisations differ: here
  // each pixel is split into four quarter samples dropped into the nearest
  // bin, there the rotated image is interpolated. At oblique angles the
  // quarter samples fall onto the bins unevenly (two or three sample lines
  // per bin near 45 and 135 degrees), a moire of a few bins' period that the
  // interpolating reference does not have; bin by bin the two then differ by
  // up to about 12 of a peak of 32. The line integrals themselves agree:
  // every projection has the same total (scikit-image loses up to 0.3 % in
  // its rotation), the same centroid and the same width to within 0.02 bin,
  // and averaged over 5 bins, which removes most of the moire, the
  // projections differ by less than 0.7 except at 45 and 135 degrees (1.9
  // and 3.5, where the sample lines beat with the bins over more than 5
  // bins). The limits below (0.3 %, 0.05 bin, RMS 1.0 and 4 after averaging)
  // sit above those figures and far below what a geometric fault
  // gives: a shift of one bin raises the RMS to 2.4 and the averaged
  // difference to 12, a reversed angle or projection axis to 26 and more.
  QFile file(FixturePath("radon_disc_reference.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  QString line;
  do line = in.readLine();
  while (line.startsWith('#'));
  const QStringList size = line.split(' ');
  const int angles = size[0].toInt(), bins = size[1].toInt();
  ASSERT_EQ(angles, 36);
  std::vector<double> reference;
  while (!in.atEnd())
    for (const QString& value : in.readLine().split(' ', Qt::SkipEmptyParts)) reference.push_back(value.toDouble());
  ASSERT_EQ(reference.size(), size_t(angles) * bins);

  auto phantom = DiscPhantom();
  std::unique_ptr<TImage> sinogram(phantom->RadonTransform(angles, true));
  ASSERT_EQ(sinogram->mHeight, bins);
  auto ours = [&](int b, int i) { return double(Pixel(*sinogram, i, b)); };
  auto theirs = [&](int b, int i) { return reference[size_t(b) * angles + i]; };
  // Mean over bins b - 2 .. b + 2 (zero outside).
  auto averaged = [&](auto value, int b, int i) {
    double sum = 0.0;
    for (int t = std::max(b - 2, 0); t <= std::min(b + 2, bins - 1); ++t) sum += value(t, i);
    return sum / 5.0;
  };
  struct Moments {
    double total = 0.0, centroid = 0.0, width = 0.0;
  };
  auto moments = [&](auto value, int i) {
    Moments m;
    double first = 0.0, second = 0.0;
    for (int b = 0; b < bins; ++b) {
      m.total += value(b, i);
      first += b * value(b, i);
      second += double(b) * b * value(b, i);
    }
    m.centroid = first / m.total;
    m.width = std::sqrt(second / m.total - m.centroid * m.centroid);
    return m;
  };
  double squares = 0.0, worstAveraged = 0.0, peak = 0.0;
  for (int i = 0; i < angles; ++i) {
    const Moments a = moments(ours, i), b = moments(theirs, i);
    EXPECT_NEAR(a.total, b.total, 0.003 * b.total) << "angle " << i;
    EXPECT_NEAR(a.centroid, b.centroid, 0.05) << "angle " << i;
    EXPECT_NEAR(a.width, b.width, 0.05) << "angle " << i;
    for (int bin = 0; bin < bins; ++bin) {
      squares += (ours(bin, i) - theirs(bin, i)) * (ours(bin, i) - theirs(bin, i));
      worstAveraged = std::max(worstAveraged, std::fabs(averaged(ours, bin, i) - averaged(theirs, bin, i)));
      peak = std::max(peak, theirs(bin, i));
    }
  }
  const double rms = std::sqrt(squares / (double(angles) * bins));
  EXPECT_GT(peak, 30.0);
  EXPECT_LT(rms, 1.0);
  EXPECT_LT(worstAveraged, 4.0);
  RecordProperty("rms_difference", std::to_string(rms));
  RecordProperty("max_difference_over_5_bins", std::to_string(worstAveraged));
}

TEST(RadonTransform, BackProjection) {
  // A centred disc back-projects into a centred, blurred disc whose peak grows
  // with the number of angles (no normalisation).
  const int n = 32;
  std::vector<float> v(size_t(n) * n, 0.0f);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if ((x - 16) * (x - 16) + (y - 16) * (y - 16) <= 25) v[size_t(y) * n + x] = 1.0f;
  TImage disc(n, n, v.data(), 90.0f, FloatData);
  std::unique_ptr<TImage> few(disc.RadonTransform(30, true)), many(disc.RadonTransform(90, true));
  std::unique_ptr<TImage> a(few->InverseRadonTransform(n, 0, true)), b(many->InverseRadonTransform(n, 0, true));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->mWidth, n);
  EXPECT_EQ(a->mHeight, n);
  EXPECT_GT(Pixel(*b, 16, 16), 2.5 * Pixel(*a, 16, 16));
  EXPECT_GT(Pixel(*a, 16, 16), Pixel(*a, 16, 4));
  EXPECT_GT(Pixel(*a, 16, 16), Pixel(*a, 4, 16));
  // The transposed sinogram read with the other orientation gives the same image.
  std::unique_ptr<TImage> transposed(disc.RadonTransform(30, false));
  std::unique_ptr<TImage> c(transposed->InverseRadonTransform(n, n, false));
  EXPECT_EQ(MaxDifference(*a->mArray, *c->mArray), 0.0);
  // A different second size gives that many rows, centred on their own middle.
  std::unique_ptr<TImage> wide(few->InverseRadonTransform(n, n / 2, true));
  EXPECT_EQ(wide->mHeight, n / 2);
  EXPECT_FLOAT_EQ(Pixel(*wide, 16, 8), Pixel(*a, 16, 16));
}

TEST(RadonTransform, FillAddsAProfileAlongALine) {
  auto profile = RealImage(5, 1, {1, 2, 3, 4, 5});
  std::vector<float> zeros(81, 0.0f);
  TImage horizontal(9, 9, zeros.data(), 90.0f, FloatData);
  horizontal.Fill(profile.get(), 0.0f);
  for (int x = 0; x < 9; ++x) EXPECT_EQ(Pixel(horizontal, x, 4), x >= 2 && x <= 6 ? float(x - 1) : 0.0f) << x;
  TImage vertical(9, 9, zeros.data(), 90.0f, FloatData);
  vertical.Fill(profile.get(), 90.0f);
  for (int y = 0; y < 9; ++y) EXPECT_EQ(Pixel(vertical, 4, y), y >= 2 && y <= 6 ? float(y - 1) : 0.0f) << y;
  // Elements whose pixel falls outside are dropped.
  auto longProfile = RealImage(13, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  TImage small(5, 5, zeros.data(), 90.0f, FloatData);
  small.Fill(longProfile.get(), 0.0f);
  EXPECT_DOUBLE_EQ(MeanOf(small) * 25, 5.0);

  // A complex profile turns a real image complex first; into a transform it
  // fills the central line, its zero frequency into element (0, 0).
  auto line = ComplexImage(4, 1, {7, 1, 2, 0, 3, 0, 4, 0});
  line->mRealSpace = false;
  TImage spectrum(8, 8, zeros.data(), 90.0f, FloatData);
  const int64_t before = TImage::sizeOfAllocatedImages.load();
  spectrum.Fill(line.get(), 90.0f);
  EXPECT_TRUE(spectrum.mIsComplex);
  EXPECT_FALSE(spectrum.mRealSpace);
  EXPECT_EQ(TImage::sizeOfAllocatedImages.load() - before, 4 * 64);
  const TArray& a = *spectrum.mArray;
  EXPECT_EQ(a.GetRealHK(0, 0)[0], 7.0f);
  EXPECT_EQ(a.GetRealHK(0, 0)[1], 1.0f);
  EXPECT_EQ(a.GetRealHK(0, 1)[0], 2.0f);
  EXPECT_EQ(a.GetRealHK(0, 2)[0], 3.0f);
  EXPECT_EQ(a.GetRealHK(0, -1)[0], 4.0f);
}
