// The alignment of a focal series across focus over many noise draws: a
// random exit wave imaged at ten foci (512², 0.5 Å pixels, 300 kV, Cs
// 0.6 mm, focus spread 30 Å, divergence 0.2 mrad, −300 … −840 Å), registered
// or drifted by known shifts, recorded at 100 and 1000 counts per pixel, as
// it lies and transposed. The shifts found are compared with the truth, and
// the Schiske filter's potential of a noisy series with that of the
// noiseless one.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/ImageAlignment.h"
#include "analysis/TIERecord.h"
#include "analysis/reconstruction/FocalSeriesPlanes.h"
#include "analysis/reconstruction/SchiskeFilter.h"
#include "image/TImage.h"
#include "tests/analysis/AcrossFocusSeries.h"
#include "tests/analysis/ShownImages.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

constexpr int kDraws = 20;
constexpr int kImages = 10;

std::vector<double> seriesFoci() {
  std::vector<double> foci;
  for (int k = 0; k < kImages; ++k) foci.push_back(-300.0 - 60.0 * k);
  return foci;
}

// A drift of up to 4.8 pixels along x and 2.6 against y, in fractions of a
// pixel that differ from image to image.
std::vector<std::pair<double, double>> drift() {
  std::vector<std::pair<double, double>> d;
  for (int k = 0; k < kImages; ++k) d.push_back({0.53 * k, -0.29 * k});
  return d;
}

double correlation(const std::vector<float>& a, const std::vector<double>& b) {
  double sa = 0.0, sb = 0.0, saa = 0.0, sbb = 0.0, sab = 0.0;
  for (size_t p = 0; p < a.size(); ++p) {
    sa += a[p], sb += b[p], saa += double(a[p]) * a[p], sbb += b[p] * b[p], sab += a[p] * b[p];
  }
  const double n = double(a.size());
  return (sab - sa * sb / n) / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
}

struct DrawsCase {
  const char* name;
  bool strong, drifted;
  double counts, tolerance;
};

// Aligns every draw of the case's series, as recorded and transposed, and
// compares each image's shift with its drift from the first image (each
// image is laid onto its aligned predecessor).
void alignEveryDraw(const DrawsCase& c) {
  for (bool transposed : {false, true}) {
    SCOPED_TRACE(testing::Message() << c.name << " at " << c.counts << (transposed ? ", transposed" : ""));
    AcrossFocusSeriesSpec spec;
    spec.foci = seriesFoci();
    spec.strong = c.strong;
    if (c.strong) spec.phaseRms = 0.8, spec.amplitudeRms = 0.1;
    if (c.drifted) spec.shifts = drift();
    spec.transposed = transposed;
    const AcrossFocusSeries series = MakeAcrossFocusSeries(spec);
    double worst = 0.0;
    for (int draw = 1; draw <= kDraws; ++draw) {
      auto recorded = RecordAcrossFocusSeries(series, c.counts, unsigned(draw));
      std::vector<TImage*> images;
      for (auto& image : recorded) images.push_back(image.get());
      CapturingMessageSink sink;
      const std::vector<ImageShift> shifts =
          AlignImages(images.data(), kImages, 1, 2.0f / 3.0f, -60.0f, 0.0f, nullptr, false);
      ASSERT_EQ(shifts.size(), size_t(kImages));
      for (int k = 1; k < kImages; ++k) {
        double tx = 0.0, ty = 0.0;
        if (c.drifted) tx = spec.shifts[size_t(k)].first, ty = spec.shifts[size_t(k)].second;
        const double ex = shifts[size_t(k)].x - tx, ey = shifts[size_t(k)].y - ty;
        worst = std::max({worst, std::fabs(ex), std::fabs(ey)});
        EXPECT_LT(std::max(std::fabs(ex), std::fabs(ey)), c.tolerance)
            << "draw " << draw << " image " << k + 1 << ": (" << shifts[size_t(k)].x << ", " << shifts[size_t(k)].y
            << ") for (" << tx << ", " << ty << ")";
      }
    }
    std::printf("%s at %.0f%s: largest error %.3f px\n", c.name, c.counts, transposed ? ", transposed" : "", worst);
  }
}

} // namespace

// Aligned as a focal series (a focus step given), every image of every draw
// lies where it was recorded, along x and y alike: registered images are not
// moved by 0.2 pixel, drifted ones are moved back by their drift to within
// 0.1 pixel. (The shift used to be read off a Gaussian fitted to the sharp
// maximum of the correlation, which pulled it towards whole pixels and off
// by up to 4 pixels: a registered series at 100 counts was moved by up to
// 4 pixels, drifted ones at 1000 counts lagged by up to 0.22 pixel for the
// weak object and 1.3 for the strong one.)
TEST(AlignmentAcrossFocusRegistered, NoDrawInEitherOrientationIsMoved) {
  for (const DrawsCase& c : {DrawsCase{"weak registered", false, false, 1000.0, 0.2},
                             DrawsCase{"weak registered", false, false, 100.0, 0.2}})
    alignEveryDraw(c);
}

TEST(AlignmentAcrossFocusDrifted, EveryDrawInBothOrientationsIsMovedBackByItsDrift) {
  for (const DrawsCase& c : {DrawsCase{"weak drifted", false, true, 1000.0, 0.1},
                             DrawsCase{"weak drifted", false, true, 100.0, 0.1},
                             DrawsCase{"strong drifted", true, true, 1000.0, 0.1},
                             DrawsCase{"strong drifted", true, true, 100.0, 0.1}})
    alignEveryDraw(c);
}

// The Schiske filter of the registered series at 1000 counts, its images
// aligned: over every draw and both orientations the potential correlates
// with the object's phase within 0.02 of the noiseless series' potential,
// and the check on the low-resolution views logs what it applies in image
// pixels, never more than one.
TEST(SchiskeAcrossNoiseDraws, PotentialOfEveryDrawIsThatOfTheNoiselessSeries) {
  const auto run = [](const AcrossFocusSeriesSpec& spec, const AcrossFocusSeries& series, double counts,
                      unsigned seed, QString* log) {
    QTemporaryDir folder;
    auto images = RecordAcrossFocusSeries(series, counts, seed);
    for (size_t k = 0; k < images.size(); ++k)
      if (!WriteFloatFile(folder.path() + QStringLiteral("/series%1.f32").arg(k), PixelsOf(*images[k]))) return -2.0;
    TIERecord record = AcrossFocusSeriesRecord(spec, folder.path(), QStringLiteral("series"));
    record.wienerConstant = 0.01f;
    record.normalize = false;
    record.preProcessing = false;
    record.imagesAreSimulated = false;
    record.alignImages = true;
    CapturingMessageSink sink;
    ShownImages shown;
    ApplyShiskeFilters(&record);
    if (log) *log = sink.log();
    TImage* result = shown.named(QStringLiteral("Reconstructed Potential"));
    return result ? correlation(PixelsOf(*result), series.phase) : -2.0;
  };
  const QRegularExpression applied(QStringLiteral("moved back by \\(([-0-9.]+) , ([-0-9.]+)\\) pixels"));
  for (bool transposed : {false, true}) {
    SCOPED_TRACE(transposed ? "transposed" : "as recorded");
    AcrossFocusSeriesSpec spec;
    spec.foci = seriesFoci();
    spec.transposed = transposed;
    const AcrossFocusSeries series = MakeAcrossFocusSeries(spec);
    const double noiseless = run(spec, series, 0.0, 0, nullptr);
    ASSERT_GT(noiseless, 0.5);
    double worst = 0.0;
    for (int draw = 1; draw <= kDraws; ++draw) {
      QString log;
      const double r = run(spec, series, 1000.0, unsigned(draw), &log);
      worst = std::max(worst, noiseless - r);
      EXPECT_GT(r, noiseless - 0.02) << "draw " << draw;
      for (auto m = applied.globalMatch(log); m.hasNext();) {
        const auto match = m.next();
        EXPECT_LE(std::max(std::fabs(match.captured(1).toDouble()), std::fabs(match.captured(2).toDouble())), 1.0)
            << match.captured(0).toStdString();
      }
    }
    std::printf("Schiske%s: noiseless %.3f, largest loss %.3f\n", transposed ? " transposed" : "", noiseless, worst);
  }
}
