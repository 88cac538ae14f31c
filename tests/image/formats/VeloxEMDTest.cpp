// EMD files in the Velox layout (velox.emd from make_velox_fixtures.py):
// image sets read as rows x columns with the JSON metadata's pixel size,
// spectrum streams refused by name.

#include <gtest/gtest.h>

#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/hdf5/VeloxEMD.h"
#include "tests/image/formats/ImageFixtures.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

const QString kStream = QStringLiteral("/Data/SpectrumStream/a1a6e5b3d3bc4d1f9b0b0f5e9f0b4c2a");

TEST(VeloxEMD, TheLayoutIsToldFromBerkeleyEMD) {
  EXPECT_TRUE(IsVeloxEMDFile(FixturePath("velox.emd")));
  EXPECT_TRUE(IsVeloxEMDFile(FixturePath("refused_velox_stream.emd")));
  EXPECT_FALSE(IsVeloxEMDFile(FixturePath("emd_2d.emd")));
  EXPECT_FALSE(IsVeloxEMDFile(FixturePath("not_hdf5.h5")));
}

TEST(VeloxEMD, ImageSetsAreRowsByColumnsFramesWithTheMetadataPixelSize) {
  const VeloxDecodedFile f = DecodeVeloxEMDFile(FixturePath("velox.emd"));
  ASSERT_TRUE(f.ok) << f.error.toStdString();
  ASSERT_EQ(f.images.size(), 3u);
  EXPECT_TRUE(f.stack);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const DecodedImage& im = f.images[size_t(k)];
    EXPECT_EQ(im.record, 0);
    ASSERT_EQ(im.width, 50);
    ASSERT_EQ(im.height, 10);
    EXPECT_TRUE(im.calibrated);
    EXPECT_EQ(im.unitCode, 2);
    EXPECT_FLOAT_EQ(im.samplingX, 0.25f);
    EXPECT_FLOAT_EQ(im.samplingY, 0.25f);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 50; ++x) ASSERT_EQ(im.Real(x, y), float(x + 50 * y + 1000 * k)) << x << "," << y;
  }
  EXPECT_EQ(f.refused, QStringList({QStringLiteral("the spectrum stream ") + kStream}));
}

TEST(VeloxEMD, OpeningGivesTheImageStackAndNamesTheStream) {
  CapturingMessageSink sink;
  std::vector<TImage*> images = ReadImagesFromFile(FixturePath("velox.emd"));
  ASSERT_EQ(images.size(), 1u);
  TImageStack* stack = images[0]->mImageStack;
  ASSERT_NE(stack, nullptr);
  ASSERT_EQ(stack->NumberOfImages(), 3);
  for (int k = 0; k < 3; ++k) {
    const TImage* image = stack->GetImage(short(k));
    EXPECT_EQ(image->mWidth, 50);
    EXPECT_EQ(image->mHeight, 10);
    EXPECT_FLOAT_EQ(image->mCalibrationX, 0.25f);
    EXPECT_STREQ(image->mUnitStringX, "nm");
    EXPECT_EQ(image->GetArray()->data[50 * 9 + 49], float(49 + 450 + 1000 * k));
  }
  delete stack;
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages()[0],
            QStringLiteral("Error reading EMD file velox.emd: the spectrum stream %1 is not read").arg(kStream));

  CapturingMessageSink only;
  EXPECT_TRUE(ReadImagesFromFile(FixturePath("refused_velox_stream.emd")).empty());
  ASSERT_EQ(only.messages().size(), 1);
  EXPECT_EQ(only.messages()[0],
            QStringLiteral("Error reading EMD file refused_velox_stream.emd: the spectrum stream %1 is not read").arg(kStream));
}

} // namespace
