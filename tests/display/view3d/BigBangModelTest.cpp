// The tomography model of a back-propagated wave: slices of a column around
// its peak, the fractional peaks and their text, the 2-D-peak form, the cell
// outline and the crystal of carbon atoms.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "crystal/TCrystal.h"
#include "display/view3d/TBigBangObject.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TPeak3D.h"
#include "tests/support/CapturingMessageSink.h"

namespace big_bang_model_test {

// 64 × 64 × 10, column (32, 16) holding the values given per section, 0 elsewhere.
std::unique_ptr<TImage3D> ColumnVolume(const std::vector<float>& column, int32_t unit) {
  const int nz = int(column.size());
  auto volume = std::make_unique<TImage3D>(64, 64, nz, RealArraySpace, 0.0f);
  for (int k = 0; k < nz; ++k) volume->array->data[32 + 64 * (16 + 64 * size_t(k))] = column[size_t(k)];
  volume->calibrationUnit = uint32_t(unit);
  return volume;
}

std::unique_ptr<TBigBangObject> Model(float value, int z) {
  TListArray<TPeak3D> peaks;
  auto* p = new TPeak3D(32, 16, float(z));
  p->value = value;
  peaks.AddObject(p);
  return std::make_unique<TBigBangObject>(&peaks, 20.0f, 10.0f, 5.0f);
}

TEST(BigBangModel, SlicesAroundThePeakStopAtALargerValue) {
  // Column minimum 0, peak 1 at section 5, f = 0.1: threshold 0.9.
  const std::vector<float> column = {0.95f, 1.2f, 0.92f, 0.9f, 0.95f, 1.0f, 1.0f, 0.5f, 0.98f, 0.0f};
  for (const int32_t unit : {kAngstrom, kPixels}) {
    auto volume = ColumnVolume(column, unit);
    auto model = Model(1.0f, 5);
    model->SetSlices(volume.get(), 0.1f, 0.2f);
    const float R = unit == kPixels ? 4.0f : 0.2f;
    // Own slice, then down: 4 (0.95), 3 (0.9, the threshold: radius 0), 2
    // (0.92); 1 is larger than the peak and stops the scan (0 is not seen);
    // up: 6 (1.0), 7 is below the threshold and skipped, 8 (0.98).
    ASSERT_EQ(model->sliceCount(0), 6);
    const float expectedZ[] = {5, 4, 3, 2, 6, 8};
    const float expectedRadius[] = {R, R * 0.5f, 0.0f, R * 0.2f, R, R * 0.8f};
    // The list is read oldest first.
    for (int j = 0; j < 6; ++j) {
      const TBigBangSlice* s = model->slice(0, j);
      EXPECT_EQ(s->z, expectedZ[j]) << j;
      EXPECT_NEAR(s->radius, expectedRadius[j], 1e-5 * R) << j;
      EXPECT_EQ(s->x, 32.0f);
      EXPECT_EQ(s->y, 64.0f - 16.0f);
    }
    EXPECT_EQ(model->slice(0, 6), nullptr);
    // The peak value is white-hot, darker below it.
    EXPECT_GT(model->slice(0, 0)->colour.blue, model->slice(0, 1)->colour.blue);
    const TPeak3D* p = model->peaks()->GetObject(0);
    EXPECT_DOUBLE_EQ(p->x, 0.5);
    EXPECT_DOUBLE_EQ(p->y, 0.25);
    EXPECT_DOUBLE_EQ(p->z, 0.5);
    // A second call rebuilds the same slices from the voxel peaks.
    model->SetSlices(volume.get(), 0.1f, 0.2f);
    EXPECT_EQ(model->sliceCount(0), 6);
    EXPECT_DOUBLE_EQ(model->peaks()->GetObject(0)->x, 0.5);
  }
}

TEST(BigBangModel, PrintAndCrystalGiveTheFractionalPeaks) {
  auto volume = ColumnVolume({0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, kAngstrom);
  auto model = Model(1.0f, 5);
  model->SetSlices(volume.get(), 0.1f, 0.2f);
  CapturingMessageSink sink;
  model->Print();
  EXPECT_EQ(sink.log(), "20.0000 10.0000 5.0000 90 90 90\n1 1\n1 C 0.5000 0.2500 0.5000 0.5 1.0\n");
  std::unique_ptr<TCrystal> crystal(model->CreateCrystal());
  ASSERT_NE(crystal, nullptr);
  EXPECT_NEAR(crystal->mA, 20.0, 1e-6);
  EXPECT_NEAR(crystal->mC, 5.0, 1e-6);
  ASSERT_EQ(crystal->mNumBasisAtoms, 1);
  EXPECT_NEAR(crystal->mBasisAtoms[0].x, 0.5, 1e-6);
  EXPECT_NEAR(crystal->mBasisAtoms[0].y, 0.75, 1e-6);
  EXPECT_NEAR(crystal->mBasisAtoms[0].z, 0.5, 1e-6);
}

TEST(BigBangModel, OutlineIsTheCellBoxAboutTheOrigin) {
  auto model = Model(1.0f, 5);
  const auto edges = model->UnitCellEdges();
  ASSERT_EQ(edges.size(), 12u);
  float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
  for (const auto& e : edges)
    for (const auto& corner : e)
      for (int k = 0; k < 3; ++k) low[k] = std::min(low[k], corner[k]), high[k] = std::max(high[k], corner[k]);
  EXPECT_EQ(low[0], -10.0f);
  EXPECT_EQ(high[0], 10.0f);
  EXPECT_EQ(low[1], -5.0f);
  EXPECT_EQ(high[1], 5.0f);
  EXPECT_EQ(low[2], -2.5f);
  EXPECT_EQ(high[2], 2.5f);
}

TEST(BigBangModel, TwoDimensionalPeakModelTakesItsCentroid) {
  // Two lists over 5 sections: values peaking at slice 2, and a flat list.
  TBigBangObject model(2, 64, 64, 5);
  const float values[] = {0.0f, 0.95f, 1.0f, 0.95f, 0.0f};
  for (int k = 0; k < 5; ++k) {
    Cmplx v{values[k], 0.0f}, flat{0.5f, 0.0f};
    model.AddSlice(0, 10.0f, 20.0f, v);
    model.AddSlice(1, 30.0f, 40.0f, flat);
  }
  auto volume = ColumnVolume({0, 0, 0, 0, 0}, kAngstrom);
  volume->samplingX = volume->samplingY = volume->samplingZ = 0.5f;
  model.SetColors(volume.get(), 0.1f, 0.2f);
  EXPECT_FLOAT_EQ(model.a, 32.0f);
  EXPECT_FLOAT_EQ(model.c, 2.5f);
  EXPECT_NEAR(model.slice(0, 2)->radius, 0.2f, 1e-6);
  EXPECT_NEAR(model.slice(0, 1)->radius, 0.1f, 1e-6);
  EXPECT_EQ(model.slice(0, 0)->radius, 0.0f);
  ASSERT_EQ(model.peaks()->count, 2);
  EXPECT_NEAR(model.peaks()->GetObject(0)->x, 10.0 / 64, 1e-6);
  EXPECT_NEAR(model.peaks()->GetObject(0)->z, 2.0 / 5, 1e-6);
  // Zero range: full radii, entry 0, the middle slice.
  EXPECT_NEAR(model.slice(1, 0)->radius, 0.2f, 1e-6);
  EXPECT_NEAR(model.peaks()->GetObject(1)->z, 2.0 / 5, 1e-6);
}

} // namespace big_bang_model_test
