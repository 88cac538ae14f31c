#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ImageTestSupport.h"
#include "core/drawing/TPicture.h"
#include "image/ImagePicture.h"
#include "image/RotatedCrop.h"
#include "image/TImage.h"

namespace {

std::unique_ptr<TImage> UniformImage(int w, int h, float value) {
  std::vector<float> pixels(size_t(w) * h, value);
  return std::make_unique<TImage>(w, h, pixels.data(), 90.0f, ImageDataType(7));
}

} // namespace

// The crop is chosen by where the rotation keeps the source's pixels, not by
// the pixel values: a dark image gets the same crop as a bright one, and the
// crop holds no pixel of the empty corners.
TEST(RotatedCrop, CropHoldsOnlySourcePixelsWhateverTheBrightness) {
  for (float angle : {30.0f, -17.0f, 45.0f, 150.0f}) {
    SCOPED_TRACE(angle);
    std::unique_ptr<TImage> dark = UniformImage(60, 40, 0.1f), bright = UniformImage(60, 40, 5.0f);
    std::unique_ptr<TImage> darkCrop(RotatedCroppedCopy(*dark, angle));
    std::unique_ptr<TImage> brightCrop(RotatedCroppedCopy(*bright, angle));
    ASSERT_NE(darkCrop, nullptr);
    ASSERT_NE(brightCrop, nullptr);
    EXPECT_EQ(darkCrop->Width(), brightCrop->Width());
    EXPECT_EQ(darkCrop->Height(), brightCrop->Height());
    EXPECT_GT(darkCrop->Width() * darkCrop->Height(), 200);
    for (int y = 0; y < darkCrop->Height(); ++y)
      for (int x = 0; x < darkCrop->Width(); ++x) ASSERT_GE(Pixel(*darkCrop, x, y), 0.09f) << x << "," << y;
  }
}

TEST(RotatedCrop, QuarterTurnAndNoTurnKeepTheWholeImage) {
  auto image = RealImage(3, 2, {1, 2, 3, 4, 5, 6});
  std::unique_ptr<TImage> same(RotatedCroppedCopy(*image, 0.0f));
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->Width(), 3);
  EXPECT_EQ(same->Height(), 2);
  EXPECT_EQ(Pixel(*same, 2, 1), 6.0f);

  std::unique_ptr<TImage> turned(RotatedCroppedCopy(*image, 90.0f));
  ASSERT_NE(turned, nullptr);
  EXPECT_EQ(turned->Width(), 2);
  EXPECT_EQ(turned->Height(), 3);
  EXPECT_EQ(Pixel(*turned, 0, 0), 4.0f);  // as RotateRight
}

// Pasting an image as a picture: its display bitmap when rendered, else the
// image drawn into a bitmap whose sides are truncated down to even sizes.
TEST(ImagePicture, SizesFollowTheImage) {
  EnsureGuiApplication();
  std::unique_ptr<TImage> odd = UniformImage(101, 51, 0.5f);
  std::unique_ptr<TPicture> picture(MakePictureOfImage(odd.get(), nullptr));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->mImage->width(), 100);
  EXPECT_EQ(picture->mImage->height(), 50);
  EXPECT_EQ(picture->mRect, QRect(QPoint(0, 0), QPoint(100, 50)));
  EXPECT_FLOAT_EQ(picture->mAspect, 101.0f / 51.0f);
  // Drawn from the image, not blank.
  EXPECT_NE(picture->mImage->pixel(50, 25), qRgb(255, 255, 255));
}
