// The 3-D peak search through its functions (blobs in a volume, progress
// lines, complex volumes, selections), the 3-D peak record and the 3-D peak
// tools (selection edges, motif bounds and scores, motif extraction, sort).
#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/numeric/Rectangles.h"
#include "image/Peak3DTools.h"
#include "image/PeakMaxima3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TPeak3D.h"
#include "image/TSectionImage.h"
#include "image/TSelection.h"
#include "image/peaks/PeakSearchEntry.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

struct Blob {
  double x, y, z;
};

// Gaussian blobs of height 100 and width 1.5 voxels in a real volume; the
// sign turns them into troughs.
std::unique_ptr<TImage3D> BlobVolume(int nx, int ny, int nz, const std::vector<Blob>& blobs, float sign = 1.0f) {
  auto volume = std::make_unique<TImage3D>(nx, ny, nz, RealArraySpace, 90.0f);
  float* v = volume->array->data;
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        double sum = 0.0;
        for (const Blob& b : blobs)
          sum += 100.0 * std::exp(-((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y) + (z - b.z) * (z - b.z)) / (2 * 2.25));
        v[x + nx * (y + ny * int64_t(z))] = sign * float(sum);
      }
  return volume;
}

std::vector<TPeak3D> PeaksOf(TListArray<TPeak3D>* list) {
  std::vector<TPeak3D> peaks;
  if (!list) return peaks;
  for (int i = 0; i < list->count; ++i) peaks.push_back(*list->GetObject(i));
  return peaks;
}

// Each blob found once, within tolerance voxels.
void ExpectBlobsFound(const std::vector<TPeak3D>& peaks, const std::vector<Blob>& blobs, double tolerance) {
  ASSERT_EQ(peaks.size(), blobs.size());
  for (const Blob& b : blobs) {
    int near = 0;
    for (const TPeak3D& p : peaks)
      if (std::hypot(p.x - b.x, p.y - b.y, p.z - b.z) < tolerance) ++near;
    EXPECT_EQ(near, 1) << b.x << " " << b.y << " " << b.z;
  }
}

// At x = 25.5 two voxels hold exactly the same value: one peak all the same.
const std::vector<Blob> kBlobs = {{12.3, 14.6, 8.2}, {40.7, 20.1, 15.6}, {25.5, 45.2, 22.4}, {50.2, 50.8, 10.9}};

}  // namespace

TEST(PeakSearch3DTest, FindsGaussianBlobsWithinHalfAVoxel) {
  CapturingMessageSink sink;
  auto volume = BlobVolume(64, 64, 32, kBlobs);
  std::unique_ptr<TListArray<TPeak3D>> peaks(FindPeaks(volume.get(), 30.0f, 110.0f, nullptr));
  ASSERT_TRUE(peaks);
  ExpectBlobsFound(PeaksOf(peaks.get()), kBlobs, 0.5);
  // Values are the voxels' own; the list is in raster order.
  const std::vector<TPeak3D> list = PeaksOf(peaks.get());
  for (size_t i = 1; i < list.size(); ++i) EXPECT_LT(std::lround(list[i - 1].z), std::lround(list[i].z) + 1);
  // Exchanged thresholds search troughs.
  auto troughs = BlobVolume(64, 64, 32, kBlobs, -1.0f);
  std::unique_ptr<TListArray<TPeak3D>> minima(ExperimentalFindMaxima(troughs.get(), -30.0f, -110.0f, 0.0f));
  ASSERT_TRUE(minima);
  ExpectBlobsFound(PeaksOf(minima.get()), kBlobs, 0.5);
}

// A maximum one voxel wide (only the voxel itself lies above the threshold)
// is found in just its own XY, XZ and YZ planes: still a peak, inside the
// volume and on its faces.
TEST(PeakSearch3DTest, ASharpMaximumIsAPeak) {
  for (const Blob& at : {Blob{5, 9, 3}, Blob{5, 9, 0}, Blob{0, 9, 3}}) {
    auto volume = std::make_unique<TImage3D>(16, 16, 8, RealArraySpace, 90.0f);
    float* v = volume->array->data;
    for (int z = 0; z < 8; ++z)
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
          v[x + 16 * (y + 16 * z)] =
              float(std::exp(-((x - at.x) * (x - at.x) + (y - at.y) * (y - at.y) + (z - at.z) * (z - at.z)) / 2));
    CapturingMessageSink sink;
    std::unique_ptr<TListArray<TPeak3D>> peaks(ExperimentalFindMaxima(volume.get(), 0.8f, 1.0f, 0.0f));
    ASSERT_TRUE(peaks);
    const std::vector<TPeak3D> found = PeaksOf(peaks.get());
    ASSERT_EQ(found.size(), 1u) << at.x << " " << at.y << " " << at.z;
    // The voxel of value 1; on a face the centroid of the clipped
    // neighbourhood leans inward by about half a voxel.
    EXPECT_EQ(found[0].value, 1.0f);
    EXPECT_NEAR(found[0].x, at.x, 0.6);
    EXPECT_NEAR(found[0].y, at.y, 0.6);
    EXPECT_NEAR(found[0].z, at.z, 0.6);
  }
}

TEST(PeakSearch3DTest, SinglePlaneVolumeAndProgressLinesInOrder) {
  CapturingMessageSink sink;
  const std::vector<Blob> blob = {{5.4, 3.2, 0.0}};
  auto volume = BlobVolume(8, 6, 1, blob);
  std::unique_ptr<TListArray<TPeak3D>> peaks(ExperimentalFindMaxima(volume.get(), 30.0f, 110.0f, 0.0f));
  ASSERT_TRUE(peaks);
  ExpectBlobsFound(PeaksOf(peaks.get()), blob, 0.5);
  QString expected = "Finding peaks in the XY planes...\nProcessing plane number 1 of 1...\n";
  expected += "Finding peaks in the XZ planes...\n";
  for (int j = 1; j <= 6; ++j) expected += QString("Processing plane number %1 of 6...\n").arg(j);
  expected += "Finding peaks in the YZ planes...\n";
  for (int i = 1; i <= 8; ++i) expected += QString("Processing plane number %1 of 8...\n").arg(i);
  expected += "Setting final peaks....\nFinished finding peaks\n";
  EXPECT_EQ(sink.log(), expected);
}

TEST(PeakSearch3DTest, ComplexVolumeShownAsPhaseIsSearchedInItsPhaseAndKept) {
  CapturingMessageSink sink;
  auto volume = std::make_unique<TImage3D>(24, 24, 12, ComplexArraySpace, 90.0f);
  // Modulus 1 everywhere; the phase has one bump.
  float* v = volume->array->data;
  for (int z = 0; z < 12; ++z)
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        const double phase = 2.5 * std::exp(-((x - 11.0) * (x - 11.0) + (y - 13.0) * (y - 13.0) + (z - 6.0) * (z - 6.0)) / 4.5);
        const int64_t k = x + 24 * (y + 24 * int64_t(z));
        v[2 * k] = float(std::cos(phase));
        v[2 * k + 1] = float(std::sin(phase));
      }
  volume->currentImage->mComplexDisplayMode = kPhase;
  const std::vector<float> before(v, v + 2 * 24 * 24 * 12);
  std::unique_ptr<TListArray<TPeak3D>> peaks(FindPeaks(volume.get(), 1.0f, 3.0f, nullptr));
  ASSERT_TRUE(peaks);
  ExpectBlobsFound(PeaksOf(peaks.get()), {{11, 13, 6}}, 0.5);
  EXPECT_NEAR(PeaksOf(peaks.get())[0].value, 2.5, 1e-4);
  EXPECT_TRUE(volume->isComplex);
  EXPECT_EQ(std::vector<float>(volume->array->data, volume->array->data + before.size()), before);
}

TEST(PeakSearch3DTest, SelectionTrimsTheResultAndMayLeaveItEmpty) {
  CapturingMessageSink sink;
  auto volume = BlobVolume(64, 64, 32, kBlobs);
  FRect r;
  r.left = 0;
  r.top = 0;
  r.right = 30;
  r.bottom = 30;
  TSelection corner(r);
  std::unique_ptr<TListArray<TPeak3D>> peaks(FindPeaks(volume.get(), 30.0f, 110.0f, &corner));
  ASSERT_TRUE(peaks);
  ExpectBlobsFound(PeaksOf(peaks.get()), {kBlobs[0]}, 0.5);
  r.left = 58;
  r.top = 2;
  r.right = 63;
  r.bottom = 8;
  TSelection empty(r);
  std::unique_ptr<TListArray<TPeak3D>> none(FindPeaks(volume.get(), 30.0f, 110.0f, &empty));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->count, 0);
  // Nothing in the value window: no list.
  EXPECT_EQ(FindPeaks(volume.get(), 200.0f, 300.0f, nullptr), nullptr);
}

TEST(PeakSearch3DTest, TheSearchDeletesTheVolumesOwnPeakList) {
  CapturingMessageSink sink;
  auto volume = BlobVolume(16, 16, 8, {{8, 8, 4}});
  volume->SetPeakList(new TListArray<TPeak3D>());
  std::unique_ptr<TListArray<TPeak3D>> peaks(ExperimentalFindMaxima(volume.get(), 30.0f, 110.0f, 0.0f));
  EXPECT_EQ(volume->peaks, nullptr);
  std::unique_ptr<TListArray<TPeak3D>> second(FindMaxima(volume.get(), 30.0f, 110.0f, 3.0f));
  ASSERT_TRUE(second);
  ASSERT_EQ(second->count, 1);
  EXPECT_EQ(second->GetObject(0)->x, 8.0);
  EXPECT_EQ(second->GetObject(0)->z, 4.0);
}

TEST(Peak3DRecordTest, EqualityCopiesAndPrint) {
  struct Case {
    double dx;
    bool equal;
  };
  for (const Case c : {Case{0.0, true}, Case{1e-4, true}, Case{2e-4, false}, Case{-2e-4, false}}) {
    TPeak3D a(1.0f, 2.0f, 3.0f), b(FPoint3D(1.0 + c.dx, 2.0, 3.0));
    b.value = 99.0f;
    EXPECT_EQ(a == b, c.equal) << c.dx;
  }
  TPeak3D selected(1.0f, 2.0f, 3.0f);
  selected.selected = true;
  selected.value = 4.0f;
  selected.phase = 0.5f;
  const TPeak3D copy(selected);
  EXPECT_FALSE(copy.selected);
  EXPECT_EQ(copy.phase, 0.5f);
  TPeak3D target;
  target.selected = true;
  target = copy;
  EXPECT_TRUE(target.selected);
  EXPECT_EQ(target.value, 4.0f);
  CapturingMessageSink sink;
  selected.Print();
  EXPECT_EQ(sink.log(), "Peak at 1.00 2.00 3.00 value: 4.00 phase: 0.50\n");
}

namespace {

std::unique_ptr<TListArray<TPeak3D>> ListOf(const std::vector<TPeak3D>& peaks) {
  auto list = std::make_unique<TListArray<TPeak3D>>();
  for (const TPeak3D& p : peaks) list->AddObject(new TPeak3D(p));
  return list;
}

TPeak3D At(double x, double y, double z, float value = 0.0f) {
  TPeak3D p(FPoint3D(x, y, z));
  p.value = value;
  return p;
}

}  // namespace

TEST(Peak3DToolsTest, SelectionKeepsItsEdgesAndGivesUnselectedCopies) {
  auto list = ListOf({At(20, 20, 1), At(20.01, 15, 1), At(10, 10, 7), At(15, 9.99, 0)});
  list->GetObject(0)->selected = true;
  FRect r;
  r.left = 10;
  r.top = 10;
  r.right = 20;
  r.bottom = 20;
  TSelection selection(r);
  RemovePeaksOutsideSelection(list.get(), &selection);
  const std::vector<TPeak3D> kept = PeaksOf(list.get());
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], At(20, 20, 1));
  EXPECT_EQ(kept[1], At(10, 10, 7));
  EXPECT_FALSE(list->GetObject(0)->selected);
}

TEST(Peak3DToolsTest, MotifBoundsScoresAndRefusals) {
  CapturingMessageSink sink;
  const int a = 7;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  TImage motif(a, a, FloatData, nullptr, 90.0f);
  float* m = motif.GetArray()->data;
  double mean = 0.0;
  for (int i = 0; i < a * a; ++i) mean += (m[i] = uniform(random));
  mean /= a * a;
  auto volume = std::make_unique<TImage3D>(64, 64, 10, RealArraySpace, 90.0f);
  float* v = volume->array->data;
  for (int64_t i = 0; i < 64 * 64 * 10; ++i) v[i] = 3.0f + uniform(random);
  // Squares of the mean-free motif, its negative and it plus a constant.
  auto paint = [&](int cx, int cy, int z, float sign, float offset) {
    for (int j = 0; j < a; ++j)
      for (int i = 0; i < a; ++i)
        v[(cx - 3 + i) + 64 * ((cy - 3 + j) + 64 * int64_t(z))] = sign * float(m[j * a + i] - mean) + offset;
  };
  paint(20, 20, 2, 1.0f, 0.0f);
  paint(40, 20, 3, -1.0f, 0.0f);
  paint(20, 40, 4, 1.0f, 2.0f);
  const std::vector<TPeak3D> peaks = {At(20, 20, 2), At(40, 20, 3), At(20, 40, 4), At(56, 30, 5), At(60, 30, 5),
                                      At(30, 30, 12)};
  struct Case {
    float threshold;
    std::vector<TPeak3D> kept;
  };
  const Case cases[] = {
      {0.9999f, {At(20, 20, 2)}},
      {-0.9999f, {At(20, 20, 2), At(20, 40, 4), At(56, 30, 5)}},
      {-1.0001f, {At(20, 20, 2), At(40, 20, 3), At(20, 40, 4), At(56, 30, 5)}},  // x = 60 and z = 12 never
  };
  for (const Case& c : cases) {
    volume->SetPeakList(ListOf(peaks).release());
    ThresholdPeaksUsingPeakMotif(volume.get(), &motif, c.threshold);
    const std::vector<TPeak3D> kept = PeaksOf(volume->peaks);
    ASSERT_EQ(kept.size(), c.kept.size()) << c.threshold;
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], c.kept[i]) << c.threshold;
  }
  // A motif with fewer rows than columns is refused; the list stays.
  volume->SetPeakList(ListOf(peaks).release());
  TImage wide(7, 5, FloatData, nullptr, 90.0f);
  ThresholdPeaksUsingPeakMotif(volume.get(), &wide, -2.0f);
  EXPECT_EQ(volume->peaks->count, int(peaks.size()));
  EXPECT_EQ(sink.messages().size(), 1);
}

TEST(Peak3DToolsTest, MotifExtractionAndSort) {
  auto volume = std::make_unique<TImage3D>(32, 32, 4, RealArraySpace, 90.0f);
  float* v = volume->array->data;
  for (int64_t i = 0; i < 32 * 32 * 4; ++i) v[i] = float(i % 97);
  volume->samplingX = 0.1f;
  volume->calibrationUnit = 1;
  EXPECT_EQ(ExtractPeakMotif(volume.get(), 0.6f), nullptr);  // no peak list
  volume->SetPeakList(ListOf({At(10, 12, 1), At(20, 8, 3), At(29, 8, 3), At(10, 10, 9)}).release());
  // 0.6 / 0.1 rounds to 6: a 7 x 7 motif, half width 3; the last two peaks
  // do not fit (29 - 3 + 7 = 33, z = 9).
  std::unique_ptr<TImage> motif(ExtractPeakMotif(volume.get(), 0.6f));
  ASSERT_TRUE(motif);
  ASSERT_EQ(motif->Width(), 7);
  ASSERT_EQ(motif->Height(), 7);
  auto voxel = [&](int x, int y, int z) { return v[x + 32 * (y + 32 * z)]; };
  for (int j = 0; j < 7; ++j)
    for (int i = 0; i < 7; ++i)
      EXPECT_FLOAT_EQ(motif->GetArray()->data[j * 7 + i], (voxel(7 + i, 9 + j, 1) + voxel(17 + i, 5 + j, 3)) / 2.0f);
  auto list = ListOf({At(1, 1, 1, 2.0f), At(2, 2, 2, 5.0f), At(3, 3, 3, 2.0f), At(4, 4, 4, 9.0f)});
  SortPeaks(list.get());
  const std::vector<TPeak3D> sorted = PeaksOf(list.get());
  ASSERT_EQ(sorted.size(), 4u);
  EXPECT_EQ(sorted[0].value, 9.0f);
  EXPECT_EQ(sorted[1].value, 5.0f);
  EXPECT_EQ(sorted[2], At(1, 1, 1));
  EXPECT_EQ(sorted[3], At(3, 3, 3));
}
