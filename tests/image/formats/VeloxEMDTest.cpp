// EMD files in the Velox layout (velox.emd, velox_dpc.emd and
// refused_velox_fft.emd from make_velox_fixtures.py): image sets read as
// rows x columns with the JSON metadata's pixel size, spectrum streams and
// complex image sets refused by name with the reason, the readable sets of
// the same file kept, and Text results passed over without a word.

#include <gtest/gtest.h>

#include <cstdio>

#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/hdf5/VeloxEMD.h"
#include "tests/image/formats/BoundedChild.h"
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
  EXPECT_EQ(f.refused, QStringList({QStringLiteral("the spectrum stream %1 is not read").arg(kStream)}));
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

const QString kComplexRefusal = QStringLiteral(
    "the image set %1 is not read: its values are complex (a Fourier transform or a phase image), and complex image "
    "sets are not read");

TEST(VeloxEMD, AComplexImageSetIsRefusedAloneAndTheRealSetsAreKept) {
  const VeloxDecodedFile f = DecodeVeloxEMDFile(FixturePath("velox_dpc.emd"));
  ASSERT_TRUE(f.ok) << f.error.toStdString();
  // Both detector sets, after the complex one between them (by name), each its own result.
  ASSERT_EQ(f.images.size(), 2u);
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    const DecodedImage& im = f.images[size_t(s)];
    EXPECT_EQ(im.record, s);
    ASSERT_EQ(im.width, 6);
    ASSERT_EQ(im.height, 8);
    EXPECT_FLOAT_EQ(im.samplingX, 1.0f);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 6; ++x) ASSERT_EQ(im.Real(x, y), float(100 * s + x + 10 * y)) << x << "," << y;
  }
  // The complex set is named with the reason; the Text result is not named.
  EXPECT_EQ(f.refused, QStringList({kComplexRefusal.arg("/Data/Image/5c2d8e4f6a1b4c3d8e9f0a1b2c3d4e5f")}));

  CapturingMessageSink sink;
  std::vector<TImage*> images = ReadImagesFromFile(FixturePath("velox_dpc.emd"));
  ASSERT_EQ(images.size(), 2u);  // single frames: plain images
  EXPECT_EQ(images[0]->GetArray()->data[6 * 7 + 5], 5.0f + 70);
  EXPECT_EQ(images[1]->GetArray()->data[6 * 7 + 5], 100.0f + 5 + 70);
  for (TImage* image : images) {
    EXPECT_EQ(image->mImageStack, nullptr);
    delete image;
  }
  EXPECT_EQ(sink.messages(),
            QStringList({QStringLiteral("Error reading EMD file velox_dpc.emd: ") +
                         kComplexRefusal.arg("/Data/Image/5c2d8e4f6a1b4c3d8e9f0a1b2c3d4e5f")}));
}

TEST(VeloxEMD, EachDetectorsImageIsTitledByItsDetector) {
  // velox_dpc_detectors.emd: the nine sets of a DPC acquisition, detector k
  // holding x + 10 y + 100 k; the complex DPC set is refused, the eight real
  // ones are titled as the metadata name their detectors.
  CapturingMessageSink sink;
  std::vector<TImage*> images = ReadImagesFromFile(FixturePath("velox_dpc_detectors.emd"));
  const struct {
    const char* title;
    int k;
  } expected[] = {{"B-D", 0},   {"iDPC", 2},  {"DF4-A", 3}, {"DF4-B", 4},
                  {"DF4-C", 5}, {"DF4-D", 6}, {"A-C", 7},   {"Filtered iDPC", 8}};
  ASSERT_EQ(images.size(), std::size(expected));
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(expected[i].title);
    EXPECT_EQ(images[i]->GetName().toStdString(), expected[i].title);
    EXPECT_EQ(images[i]->mFileInfo.fileName(), QStringLiteral("velox_dpc_detectors.emd"));
    EXPECT_EQ(images[i]->GetArray()->data[3 * 3 + 2], float(2 + 30 + 100 * expected[i].k));
    delete images[i];
  }
  EXPECT_EQ(sink.messages().size(), 1);
}

TEST(VeloxEMD, AFileOfAComplexTransformAloneSaysWhyItIsRefused) {
  CapturingMessageSink sink;
  EXPECT_TRUE(ReadImagesFromFile(FixturePath("refused_velox_fft.emd")).empty());
  EXPECT_EQ(sink.messages(), QStringList({QStringLiteral("Error reading EMD file refused_velox_fft.emd: ") +
                                          kComplexRefusal.arg("/Data/Image/c0ffee0123456789abcdef0123456789")}));
}

TEST(VeloxEMD, ASetOfElementsNoReaderTakesIsRefusedAloneWithoutBeingRead) {
  // hostile_velox_huge_element.emd (make_hostile_fixtures.py): four floats
  // whose type says 1,962,934,280 bytes an element, beside a readable 2 x 3
  // set. The library converts through a buffer of one element at least, so
  // the set is refused by its type before any read. The child has no memory
  // bound, so that such a read shows in its resident peak.
  const QString path = FixturePath("hostile_velox_huge_element.emd");
  ASSERT_TRUE(QFileInfo::exists(path));
  const QString expected = QStringLiteral(
      "Error reading EMD file hostile_velox_huge_element.emd: the image set "
      "/Data/Image/00000000000000000000000000000000 is not read: its elements are 1962934280 bytes long");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(20);
        const long before = ResidentPeakKB();
        CapturingMessageSink sink;
        std::vector<TImage*> images = ReadImagesFromFile(path);
        const long grown = ResidentPeakKB() - before;
        const bool kept = images.size() == 1 && images[0]->mWidth == 3 && images[0]->mHeight == 2 &&
                          images[0]->GetArray()->data[3 + 2] == 12.0f;
        std::fprintf(stderr, "%zu images, messages \"%s\", resident peak grew by %ld KB\n", images.size(),
                     qPrintable(sink.messages().join(QLatin1Char('\n'))), grown);
        std::fflush(stderr);
        _exit(kept && sink.messages() == QStringList({expected}) && grown < 64 * 1024 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
