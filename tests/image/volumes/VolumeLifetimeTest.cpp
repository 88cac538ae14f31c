// What keeps a volume alive, and the checks of positions, regions and
// operands: the section's window and other holders, copies that outlive the
// volume, refused positions and boxes, the operators between volumes, the
// value functions.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "image/ImageOwner.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TSectionImage.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

TEST(VolumeLifetime, AHolderKeepsTheVolumeWhenItsSectionGoes) {
  const int64_t before = TImage::sizeOfAllocatedImages;
  auto* volume = new TImage3D(8, 8, 4, RealArraySpace, 90.0f);
  volume->array->data[5] = 3.0f;
  volume->Hold();  // a running search
  // The window closes: it lets go of its section.
  DeleteImageWithOwner(volume->currentImage);
  ASSERT_EQ(volume->currentImage, nullptr);
  EXPECT_EQ(volume->array->data[5], 3.0f);  // still valid (AddressSanitizer)
  volume->SetCurrentPosition(2);            // rebuilds a section of its own
  ASSERT_NE(volume->currentImage, nullptr);
  volume->LetGo();  // the last holder: the volume goes, section and all
  EXPECT_EQ(TImage::sizeOfAllocatedImages, before);

  // Without another holder the section takes the volume with it; a volume
  // that no window shows goes with its last holder.
  auto* lone = new TImage3D(4, 4, 2, RealArraySpace, 90.0f);
  DeleteImageWithOwner(lone->currentImage);
  EXPECT_EQ(TImage::sizeOfAllocatedImages, before);
  auto* held = new TImage3D(4, 4, 2, RealArraySpace, 90.0f);
  {
    VolumeHold first(held);
    VolumeHold second(held);
  }
  EXPECT_EQ(TImage::sizeOfAllocatedImages, before);
}

TEST(VolumeLifetime, CopiesOfTheSectionOutliveTheVolume) {
  auto* volume = new TImage3D(4, 3, 2, ComplexArraySpace, 90.0f);
  volume->array->data[24] = 6.0f;
  volume->SetCurrentPosition(1);
  std::unique_ptr<TImage> copy(static_cast<TImage*>(volume->currentImage->Copy()));
  std::unique_ptr<TImage> section(volume->GetImage(1));
  delete volume;
  ASSERT_TRUE(copy->IsComplex());
  EXPECT_EQ(copy->GetArray()->data[0], 6.0f);
  EXPECT_EQ(section->GetArray()->data[0], 6.0f);
  EXPECT_EQ(copy->mImage3D, nullptr);
}

TEST(VolumeLifetime, PositionsRegionsAndOperandsAreChecked) {
  TImage3D v(5, 4, 3, RealArraySpace, 90.0f);
  for (int64_t i = 0; i < v.array->count; ++i) v.array->data[i] = float(i);
  EXPECT_EQ(v.GetImage(-1), nullptr);
  EXPECT_EQ(v.GetImage(3), nullptr);
  v.SetCurrentPosition(3);
  EXPECT_EQ(v.currentPosition, 0);

  CapturingMessageSink sink;
  TImage other(5, 5, FloatData, nullptr, 90.0f);
  TImage complex(5, 4, ComplexFloatData, nullptr, 90.0f);
  EXPECT_EQ(v.SetImage(&other, 1), 1);
  EXPECT_EQ(v.SetImage(&complex, 1), 1);
  ASSERT_EQ(sink.messages().size(), 2);
  EXPECT_EQ(sink.messages()[0], "Images need to have the same dimensions");
  EXPECT_EQ(v.array->data[20], 20.0f);
  TImage fits(5, 4, FloatData, nullptr, 90.0f);
  fits.GetArray()->data[0] = -1.0f;
  EXPECT_EQ(v.SetImage(&fits, 3), 1);  // no section 3
  EXPECT_EQ(v.SetImage(&fits, 1), 0);
  EXPECT_EQ(v.array->data[20], -1.0f);

  for (int64_t i = 0; i < v.array->count; ++i) v.array->data[i] = float(i);
  // Boxes are clamped to the volume; one without voxels is refused.
  Volume box{-2, 1, 1, 9, 3, 7};
  TImage3D sub(&v, &box);
  EXPECT_EQ(box.xStart, 0);
  EXPECT_EQ(box.zEnd, 3);
  EXPECT_EQ(sub.width, 5);
  EXPECT_EQ(sub.height, 2);
  EXPECT_EQ(sub.depth, 2);
  EXPECT_EQ(sub.array->data[0], float(0 + 5 * 1 + 20 * 1));
  Volume empty{3, 0, 0, 3, 4, 3};
  EXPECT_THROW((TImage3D{&v, &empty}), const char*);
  EXPECT_THROW((TImage3D{&v, TRect(6, 0, 9, 4)}), const char*);
  TImage3D region(&v, TRect(1, 1, 3, 9));
  EXPECT_EQ(region.width, 2);
  EXPECT_EQ(region.height, 3);
  EXPECT_EQ(region.depth, 3);
  EXPECT_EQ(region.array->data[0], 6.0f);
}

TEST(VolumeLifetime, OperatorsBetweenVolumesShareStorageAndKind) {
  TImage3D a(4, 4, 2, RealArraySpace, 90.0f), b(4, 4, 2, ComplexArraySpace, 90.0f);
  *a.array = 1.0f;
  b.array->data[1] = 2.0f;
  a += b;
  EXPECT_TRUE(a.isComplex);
  EXPECT_TRUE(a.currentImage->IsComplex());
  EXPECT_EQ(a.array->data[1], 2.0f);

  TImage3D real(4, 4, 2, RealArraySpace, 90.0f), spectrum(4, 4, 2, RealArraySpace, 90.0f);
  spectrum.realSpace = 0;
  spectrum.array->storageMode = ReciprocalSpaceStorage;
  real += spectrum;
  EXPECT_FALSE(real.realSpace);
  EXPECT_EQ(real.array->storageMode, ReciprocalSpaceStorage);
  EXPECT_FALSE(real.currentImage->mRealSpace);

  b.Negate();
  EXPECT_EQ(b.array->data[1], -2.0f);

  TImage3D copy(4, 4, 2, RealArraySpace, 75.0f);
  copy = b;
  EXPECT_TRUE(copy.isComplex);
  EXPECT_FLOAT_EQ(copy.cellAngle, 75.0f);
  EXPECT_EQ(copy.array->data[1], -2.0f);
}

TEST(VolumeLifetime, ValueFunctionsOfVolumes) {
  const float pairs[8] = {0.0f, 0.0f, 0.0f, 2.0f, 0.0f, -2.0f, -1.0f, 0.0f};
  TImage3D c(4, 1, 1, pairs, ComplexFloatData, 90.0f, false);
  std::unique_ptr<TImage3D> phase(Phase(&c));
  const float wanted[4] = {0.0f, float(M_PI / 2), float(-M_PI / 2), float(M_PI)};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(phase->array->data[i], wanted[i]) << i;
  EXPECT_FALSE(phase->isComplex);
  std::unique_ptr<TImage3D> modulus(Modulus(&c));
  EXPECT_FLOAT_EQ(modulus->array->data[1], 2.0f);

  // A real volume follows the rules of the real arrays.
  const float values[3] = {-3.0f, 0.5f, 2.0f};
  TImage3D r(3, 1, 1, values, FloatData, 90.0f, false);
  std::unique_ptr<TImage3D> rm(Modulus(&r)), rp(Phase(&r)), ri(Imaginary(&r)), rr(Real(&r)), rs(Intensity(&r));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rm->array->data[i], values[i]);
    EXPECT_EQ(rr->array->data[i], values[i]);
    EXPECT_EQ(rp->array->data[i], 0.0f);
    EXPECT_EQ(ri->array->data[i], 0.0f);
    EXPECT_EQ(rs->array->data[i], values[i] * values[i]);
  }

  // The members reduce the volume itself.
  const int64_t before = TImage::sizeOfAllocatedImages;
  c.Intensity();
  EXPECT_FALSE(c.isComplex);
  EXPECT_FALSE(c.currentImage->IsComplex());
  EXPECT_FLOAT_EQ(c.array->data[1], 4.0f);
  EXPECT_EQ(TImage::sizeOfAllocatedImages, before - 16);
}

} // namespace
