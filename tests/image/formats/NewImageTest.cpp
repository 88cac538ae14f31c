// New synthetic images, the folder remembered after reading, and the path
// functions.

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <cmath>

#include "image/TImage.h"
#include "image/formats/ImageDispatch.h"
#include "image/formats/ImageImport.h"
#include "tests/image/ImageTestSupport.h"
#include "tests/image/formats/ImageFixtures.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

std::unique_ptr<TImage> make(CreateNewImageRec rec) { return std::unique_ptr<TImage>(createNewImage(&rec)); }

TEST(CreateNewImage, GaussianPeakAndCutOff) {
  CreateNewImageRec rec;
  rec.width = rec.height = 5;
  rec.content = 2;
  rec.sigmaGaussian = 1.0f;
  rec.heightGaussian = 2.0f;
  auto g = make(rec);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetName(), QStringLiteral("Gaussian"));
  EXPECT_FALSE(g->IsComplex());
  EXPECT_FLOAT_EQ(Pixel(*g, 2, 2), 2.0f);
  EXPECT_FLOAT_EQ(Pixel(*g, 3, 2), 2.0f * std::exp(-1.0f));
  EXPECT_FLOAT_EQ(Pixel(*g, 0, 0), 2.0f * std::exp(-8.0f)); // r^2 = 8 <= 25
  rec.sigmaGaussian = 0.1f;
  g = make(rec);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Pixel(*g, x, y), (x == 2 && y == 2) ? 2.0f : 0.0f);
}

TEST(CreateNewImage, GridConstantRandomAndZero) {
  CreateNewImageRec rec;
  rec.width = 8;
  rec.height = 4;
  rec.content = 3;
  rec.gridSpacingX = 4;
  rec.gridSpacingY = 2;
  auto grid = make(rec);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->GetName(), QStringLiteral("Grid"));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel(*grid, x, y), (x % 4 == 0 && y % 2 == 0) ? 1.0f : 0.0f);

  rec.content = 1;
  rec.complexData = 1;
  rec.realValue = 1.5f;
  rec.imaginaryValue = -2.0f;
  auto constant = make(rec);
  ASSERT_TRUE(constant->IsComplex());
  EXPECT_EQ(constant->GetName(), QStringLiteral("Constant"));
  EXPECT_EQ(constant->GetArray()->data[2 * 9], 1.5f);
  EXPECT_EQ(constant->GetArray()->data[2 * 9 + 1], -2.0f);

  rec.content = 4;
  auto random = make(rec);
  EXPECT_EQ(random->GetName(), QStringLiteral("Random"));
  const TArray& a = *random->GetArray();
  float lo = 1, hi = 0;
  for (int64_t i = 0; i < a.FloatCount(); ++i) lo = std::min(lo, a.data[i]), hi = std::max(hi, a.data[i]);
  EXPECT_GE(lo, 0.0f);
  EXPECT_LT(hi, 1.0f);
  EXPECT_NE(a.data[0], a.data[1]); // real and imaginary parts draw apart

  rec.content = 9;
  auto zero = make(rec);
  EXPECT_TRUE(zero->GetName().isEmpty());
  EXPECT_EQ(zero->GetArray()->data[5], 0.0f);
}

TEST(CreateNewImage, RefusesWhatCannotBeBuilt) {
  CapturingMessageSink sink;
  CreateNewImageRec rec;
  rec.width = 8;
  rec.height = 4;
  rec.content = 3;
  rec.gridSpacingX = 0;
  EXPECT_EQ(createNewImage(&rec), nullptr);
  rec.gridSpacingX = 2;
  rec.gridSpacingY = -1;
  EXPECT_EQ(createNewImage(&rec), nullptr);
  rec.content = 1;
  rec.width = 0;
  EXPECT_EQ(createNewImage(&rec), nullptr);
  EXPECT_EQ(sink.messages().size(), 3);
  EXPECT_TRUE(sink.messages().first().contains(QStringLiteral("grid spacing")));
}

TEST(ImageDispatch, ReadingRemembersTheFolder) {
  EnsureGuiApplication();
  // Settings of this process only: ctest runs the cases side by side.
  QTemporaryDir settingsDir;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("a.tif"));
  ASSERT_TRUE(QFile::copy(FixturePath("tiff_u8_le.tif"), file));
  QString told;
  SetImageFolderHook([&](const QString& folder) { told = folder; });
  QSettings().remove(kImageOpenDirectoryKey);
  std::unique_ptr<TImage> image(ReadImageFromFile(file));
  ASSERT_NE(image, nullptr);
  EXPECT_FALSE(image->mModified);
  EXPECT_EQ(told, dir.path());
  EXPECT_EQ(QSettings().value(kImageOpenDirectoryKey).toString(), dir.path());

  // A failed read changes neither.
  CapturingMessageSink sink;
  told.clear();
  EXPECT_EQ(ReadImageFromFile(dir.filePath(QStringLiteral("noextension"))), nullptr);
  EXPECT_TRUE(told.isEmpty());
  SetImageFolderHook({});
}

TEST(ImageDispatch, PathFunctions) {
  struct Case {
    const char* path;
    const char* name;
    const char* base;
    const char* folder;
  };
  const Case cases[] = {{"/a/b/img.tif", "img.tif", "img", "/a/b"},
                        {"/a.b/img", "img", "a", "/a.b"},
                        {"plain", "plain", "plain", "plain"}};
  for (const Case& c : cases) {
    char out[512];
    FileName(c.path, out);
    EXPECT_STREQ(out, c.name);
    FileBaseName(c.path, out);
    EXPECT_STREQ(out, c.base);
    FileBasePath(c.path, out);
    EXPECT_STREQ(out, c.folder);
  }
  const std::string longPath = "/" + std::string(600, 'x');
  char out[512];
  FileName(longPath.c_str(), out);
  EXPECT_EQ(std::strlen(out), 510u); // 511 characters taken, the slash dropped
}

} // namespace
