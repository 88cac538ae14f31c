// Volumes read from and saved to MRC files, and built from stacks and raw
// buffers.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "tests/image/formats/ImageFixtures.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

TEST(TImage3DFile, MRCVolumeReadsInVoxelOrder) {
  TImage3D v(FixturePath("mrc_stack_f32.mrc"));
  EXPECT_EQ(v.width, kFixtureWidth);
  EXPECT_EQ(v.height, kFixtureHeight);
  EXPECT_EQ(v.depth, 3);
  EXPECT_EQ(v.name, QStringLiteral("mrc_stack_f32.mrc"));
  EXPECT_FLOAT_EQ(v.samplingX, 0.5f);
  EXPECT_FLOAT_EQ(v.samplingZ, 2.0f);
  EXPECT_EQ(v.array->data[4 + kFixtureWidth * (3 + kFixtureHeight * 2)], FixturePattern("f32", 4, 3, 2));
  TImage* section = v.GetImage(1);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->GetArray()->data[0], FixturePattern("f32", 0, 0, 1));
  delete section;
  EXPECT_THROW(TImage3D{FixturePath("missing.mrc")}, const char*);
}

TEST(TImage3DFile, SavedComplexVolumeReadsBackWithItsCalibration) {
  TImage3D v(6, 5, 3, ComplexArraySpace, 90.0f);
  for (int64_t i = 0; i < v.array->FloatCount(); ++i) v.array->data[i] = float(i % 17) - 8.0f;
  v.samplingX = v.samplingY = v.samplingZ = 0.2f;
  v.sizeX = 6 * 0.2f;
  v.sizeY = 5 * 0.2f;
  v.sizeZ = 3 * 0.2f;
  v.calibrationUnit = 2;
  QTemporaryDir dir;
  ASSERT_TRUE(v.Save(dir.filePath(QStringLiteral("vol.tif"))));
  TImage3D back(dir.filePath(QStringLiteral("vol.mrc")));
  EXPECT_TRUE(back.isComplex);
  EXPECT_EQ(back.calibrationUnit, 2u);
  EXPECT_STREQ(back.calibrationUnitString, "nm");
  EXPECT_FLOAT_EQ(back.samplingX, 0.2f);
  EXPECT_FLOAT_EQ(back.samplingZ, 0.2f);
  for (int64_t i = 0; i < v.array->FloatCount(); ++i) ASSERT_EQ(back.array->data[i], v.array->data[i]);
}

TEST(TImage3DFile, StacksAndTransposedBuffersBecomeVolumes) {
  TImageStack stack(FixturePath("mrc_stack_f32.mrc"));
  TImage3D v(&stack);
  EXPECT_EQ(v.depth, 3);
  EXPECT_EQ(v.array->data[5 + kFixtureWidth * (4 + kFixtureHeight * 1)], FixturePattern("f32", 5, 4, 1));
  TImageStack back(&v);
  ASSERT_EQ(back.NumberOfImages(), 3);
  EXPECT_EQ(back.GetImage(2)->GetArray()->data[3], FixturePattern("f32", 3, 0, 2));
  EXPECT_FLOAT_EQ(back.GetImage(2)->mCalibrationX, 0.5f);
  TImage* mean = v.GetZAverage();
  EXPECT_FLOAT_EQ(mean->GetArray()->data[0], FixturePattern("f32", 0, 0, 1));
  delete mean;

  const int16_t columns[6] = {1, 2, 3, 4, 5, 6}; // a 3 x 2 section stored by columns
  TImage3D t(3, 2, 1, columns, Int16Data, 90.0f, true);
  const float rows[6] = {1, 3, 5, 2, 4, 6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t.array->data[i], rows[i]);
  EXPECT_TRUE(t.name.isEmpty());
}

// A volume that cannot be read throws a text that names the file and says
// why (the decoder's reason); the caller reports it, the reader shows nothing.
TEST(TImage3DFile, UnreadableFilesThrowTheReason) {
  QTemporaryDir dir;
  const QString tiny = dir.filePath(QStringLiteral("tiny.mrc"));
  QFile f(tiny);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(100, '\0'));
  f.close();
  const QString missing = dir.filePath(QStringLiteral("missing.mrc"));
  for (const QString& path : {tiny, missing}) {
    SCOPED_TRACE(path.toStdString());
    CapturingMessageSink sink;
    QString thrown;
    try {
      TImage3D volume(path);
    } catch (const char* text) {
      thrown = QString::fromUtf8(text);
    }
    EXPECT_TRUE(sink.messages().isEmpty());
    const QString prefix = QStringLiteral("Error reading %1").arg(QFileInfo(path).fileName());
    EXPECT_TRUE(thrown.startsWith(prefix)) << thrown.toStdString();
    EXPECT_GT(thrown.size(), prefix.size() + 7) << thrown.toStdString();
  }
}

} // namespace
