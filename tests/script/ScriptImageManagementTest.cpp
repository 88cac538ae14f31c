// ExprSize and ExprSize3, Warp, Get2DSize, the look-ups without windows,
// and SaveImage and ExportImage, whose files tifffile, mrcfile and
// numpy.fromfile read back (check_saved_images.py).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "image/ImageOwner.h"
#include "image/TImage.h"
#include "image/formats/ImageImport.h"
#include "core/files/ScriptFolder.h"
#include "script/interpreter/ScriptErrors.h"
#include "tests/script/ScriptHarness.h"
#include "tests/script/ScriptTaggedImages.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UnprivilegedUser.h"

namespace scriptImageManagementTest {

TEST(ScriptExprSize, SizesNamesExpressionsAndArgumentLists) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image a = ExprSize(256, 128); image b = ExprSize(\"columns\", 256, 128, icol);\n"
      "image c = ExprSize(64, 64, 5); image3d v = ExprSize3(8, 8, 4); number depth = idepth;\n"
      "image d = ExprSize(300, 200, Warp(c, 3, 7));\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(r["a"].width, 256);
  EXPECT_EQ(r["a"].height, 128);
  EXPECT_EQ(r["a"].pixels, std::vector<float>(256 * 128, 0.0f));
  EXPECT_EQ(r["b"].imageName, "columns");
  ASSERT_EQ(r["b"].width, 256);
  for (int x : {0, 1, 200, 255}) EXPECT_EQ(r["b"].pixels[size_t(127 * 256 + x)], float(x));
  EXPECT_EQ(r["c"].pixels, std::vector<float>(64 * 64, 5.0f));
  EXPECT_EQ(r["v"].depth, 4);
  EXPECT_EQ(r["v"].width, 8);
  // Warp in an ExprSize takes that size: every pixel of c lands on (3, 7).
  EXPECT_EQ(r["d"].width, 300);
  EXPECT_EQ(r["d"].height, 200);
  EXPECT_EQ(r["d"].pixels[7 * 300 + 3], 5.0f);

  std::string seventeen = "image a = ExprSize(4, 4";
  for (int i = 0; i < 15; ++i) seventeen += ", 1";
  seventeen += ");";
  const struct {
    std::string script;
    std::string expected;
  } failures[] = {
      {"image a = ExprSize(256 128);", std::string("!") + SyntaxErrorText(0)},
      {seventeen, std::string("!") + SyntaxErrorText(12)},
      {"image s = ExprSize(32, 32); image a = ExprSize(64, 64, s);",
       "!Error: Assigning Image to another Image of different size"},
      {"image a = ExprSize(0, 64);", "!Error: The width, height and depth of ExprSize must be at least 1"},
      {"image3d v = ExprSize3(8, 8, -1);", "!Error: The width, height and depth of ExprSize must be at least 1"},
  };
  for (const auto& f : failures) ExpectScriptOutcome(f.script.c_str(), f.script.c_str(), f.expected.c_str());
}

// An image variable assigned a computed image takes its pixels (they are
// not copied): the variable keeps its name, a variable stays apart from the
// one it was assigned from, and another size is refused as before.
TEST(ScriptImageAssignment, ComputedImagesMoveIntoTheVariableAsACopyWould) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image a = ExprSize(8, 4, icol + 10 * irow);\n"
      "image f = ExprSize(\"kept\", 8, 4); f = a * 2;\n"
      "image g = ExprSize(8, 4); g = a; g = g + 1;\n"
      "image t = fft(a); t = fft(a * 2);\n"
      "image e; e = a * 3; e = e + 1;\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  ASSERT_EQ(r["a"].pixels.size(), 32u);
  ASSERT_EQ(r["f"].pixels.size(), 32u);
  ASSERT_EQ(r["g"].pixels.size(), 32u);
  EXPECT_EQ(r["f"].imageName, "kept");
  for (size_t i = 0; i < 32; ++i) {
    const float x = float(i % 8 + 10 * (i / 8));
    EXPECT_EQ(r["a"].pixels[i], x) << i;
    EXPECT_EQ(r["f"].pixels[i], 2 * x) << i;
    EXPECT_EQ(r["g"].pixels[i], x + 1) << i;
  }
  // t holds the transform of 2a: twice the sum at zero frequency.
  ASSERT_TRUE(r["t"].complex);
  ASSERT_EQ(r["t"].pixels.size(), 64u);
  float sum = 0.0f;
  for (float v : r["a"].pixels) sum += v;
  EXPECT_NEAR(r["t"].pixels[0], 2 * sum, 1e-3f);
  // A variable with no image yet takes the computed one, apart from a.
  ASSERT_EQ(r["e"].pixels.size(), 32u);
  for (size_t i = 0; i < 32; ++i) EXPECT_EQ(r["e"].pixels[i], 3 * r["a"].pixels[i] + 1) << i;
  ExpectScriptOutcome("another size", "image a = ExprSize(8, 4, 1); image s = ExprSize(4, 4); s = a * 2;",
                      "!Error: Assigning Image to another Image of different size");
}

TEST(ScriptWarp, ScattersByModeAndDropsWhatFallsOutside) {
  // Two source pixels per target column: (0, 1) -> 0, (2, 3) -> 1.
  const float columns[] = {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1};
  TImage pairs(4, 3, columns, 90.0f, FloatData);
  ScriptTaggedImages tagged;
  tagged.Add(&pairs);
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image src = ExprSize(4, 3, icol - irow);\n"
      "image x = ExprSize(4, 3, icol); image y = ExprSize(4, 3, irow);\n"
      "image max0 = ExprSize(4, 3, Warp(src, x, y)); image mean1 = ExprSize(4, 3, Warp(src, x, y, 1));\n"
      "image half = A1;\n"
      "image pairMax = ExprSize(4, 3, Warp(src, half, y)); image pairMean = ExprSize(4, 3, Warp(src, half, y, 1));\n"
      "image shifted = ExprSize(4, 3, Warp(src, x - 0.5, y, 1)); image kept = ExprSize(4, 3, Warp(src, x - 0.4, y, 1));\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  const std::vector<float>& src = r["src"].pixels;
  ASSERT_EQ(src.size(), 12u);
  for (const char* name : {"max0", "mean1", "pairmax", "pairmean", "shifted", "kept"})
    ASSERT_EQ(r[name].pixels.size(), 12u) << name;
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(r["mean1"].pixels[i], src[i]) << i;
    EXPECT_EQ(r["max0"].pixels[i], std::max(src[i], 0.0f)) << i;
  }
  for (int row = 0; row < 3; ++row) {
    auto at = [&](int column) { return src[size_t(row * 4 + column)]; };
    EXPECT_EQ(r["pairmax"].pixels[size_t(row * 4)], std::max({at(0), at(1), 0.0f}));
    EXPECT_EQ(r["pairmean"].pixels[size_t(row * 4 + 1)], 0.5f * (at(2) + at(3)));
    // -0.5 rounds to -1 and is dropped (0.5 rounds to 1); -0.4 rounds to 0
    // and lands.
    EXPECT_EQ(r["shifted"].pixels[size_t(row * 4)], 0.0f);
    EXPECT_EQ(r["shifted"].pixels[size_t(row * 4 + 1)], at(1));
    EXPECT_EQ(r["kept"].pixels[size_t(row * 4)], at(0));
  }
  ExpectScriptOutcome("a coordinate image of another size",
                      "image s = ExprSize(4, 3, 1); image x = ExprSize(2, 2, 0); image t = ExprSize(4, 3, Warp(s, x, 0));",
                      "!Error: Argument x to Warp must be a number or a real image of the source's size");
  ExpectScriptOutcome("no size set", "image s = ExprSize(4, 3, 1); image t; t = Warp(s, 0, 0); number n = 1;",
                      "n=1");
}

TEST(ScriptImageLookUps, SizesAndLookUpsWithoutWindows) {
  auto sample = std::make_unique<TImage>(5, 7, nullptr, 90.0f, FloatData);
  sample->SetName("Sample");
  ScriptTaggedImages tagged;
  tagged.Add(sample.get());
  ExpectScriptOutcome("sizes", "number w; number h; Get2DSize(A1, w, h);", "w=5;h=7");
  ExpectScriptOutcome("exists", "number yes = DoesImageExist(\"sample\"); number no = DoesImageExist(\"other\");",
                      "yes=1;no=0");
  ExpectScriptOutcome("no front image", "image f; f = GetFrontImage(); number n = 1;", "n=1");
  ExpectScriptOutcome("not a string", "number x = 3; number e = DoesImageExist(x);",
                      "!Error: Argument x to DoesImageExist is not a string");
  ExpectScriptOutcome("no table", "image t = GetFrontTable();", "!Error: No (or undefined) front table window");
  ExpectScriptOutcome("print without window", "number p = PrintImage(A1);",
                      "!The image a1 is not shown in a window: only a shown image prints");
}

class ScriptSaving : public ::testing::Test {
protected:

  // The files read back by the independent readers; skipped without them.
  void CheckWithPython(const QJsonArray& checks) { CheckSavedImagesWithPython(folder.filePath("checks.json"), checks); }

  // normalised: compared after mapping both onto 0 .. 1 (the grey-level
  // kinds scale the values onto their range), within one 8-bit level.
  QJsonObject Check(const QString& name, const char* reader, const std::vector<double>& values, int w, int h,
                    const char* dtype = "", double tolerance = 0.0, bool normalised = false) {
    QJsonArray v;
    for (double x : values) v.append(x);
    return QJsonObject{{"path", folder.filePath(name)}, {"reader", reader}, {"width", w}, {"height", h},
                       {"values", v}, {"dtype", dtype}, {"tolerance", normalised ? 1.0 / 255.0 : tolerance},
                       {"normalised", normalised}};
  }

  TemporaryScriptFolder folder;
};

TEST_F(ScriptSaving, SavedKindsReadBackWithIndependentReaders) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image a = ExprSize(\"ramp\", 8, 4, icol * 10 + irow);\n"
      "number k5 = SaveImage(a, \"float.tif\", 5); number k7 = SaveImage(a, \"map.mrc\", 7);\n"
      "number again = SaveImage(a); number k4 = SaveImage(a, \"grey16.tif\");\n"
      // The 8-bit kind hands the grey levels it wrote to the image: last.
      "number k3 = SaveImage(a, \"grey8.tif\", 3);\n"
      "image3d v = ExprSize3(3, 2, 4, 7); number kv = SaveImage(v, \"volume.mrc\"); v = 9; number vAgain = SaveImage(v);\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  for (const char* name : {"k3", "k4", "k5", "k7", "again", "kv", "vagain"})
    EXPECT_EQ(ScriptValueText(r[name]), "1") << name;
  std::vector<double> ramp;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) ramp.push_back(10.0 * x + y);
  // The one-argument form wrote the MRC file again, where the image was
  // saved last.
  QJsonArray checks{Check("float.tif", "tiff", ramp, 8, 4), Check("map.mrc", "mrc", ramp, 8, 4),
                    Check("grey16.tif", "tiff", ramp, 8, 4, "", 0.0, true), Check("grey8.tif", "tiff", ramp, 8, 4, "", 0.0, true),
                    Check("volume.mrc", "mrc", std::vector<double>(24, 9.0), 3, 8)};
  CheckWithPython(checks);
}

// A volume saved under the name of a one-image kind is written as an MRC
// file of its base name, which the log names, and the volume's file is that
// MRC file from then on.
TEST_F(ScriptSaving, AVolumeSavedUnderAnotherKindsNameSaysItsMRCFile) {
  for (const char* name : {"volume.tif", "volume.hdf", "volume.raw", "volume.mat"}) {
    SCOPED_TRACE(name);
    QFile::remove(folder.filePath("volume.mrc"));
    ScriptHarness harness;
    const ScriptRunResult r = harness.Run(std::string("image3d v = ExprSize3(3, 2, 4, 7); number k = SaveImage(v, \"") +
                                          name + "\"); v = 9; number again = SaveImage(v);\n");
    ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
    EXPECT_EQ(ScriptValueText(r["k"]), "1");
    EXPECT_EQ(ScriptValueText(r["again"]), "1");
    EXPECT_TRUE(r.log.contains(QStringLiteral("The volume is saved as an MRC file, volume.mrc, in place of %1")
                                   .arg(QLatin1String(name))))
        << r.log.toStdString();
    EXPECT_FALSE(QFile::exists(folder.filePath(name)));
    // The file holds the volume's sections: its first image belongs to the
    // stack read, which goes with it.
    TImage* back = ReadImageFromFile(folder.filePath("volume.mrc"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetArray()->data[0], 9.0f);
    DeleteImageWithOwner(back);
  }
}

TEST_F(ScriptSaving, TheEightBitKindLeavesTheImageHoldingExactlyTheWrittenGreyLevels) {
  // Values that do not fall on grey levels: the image must afterwards hold
  // the whole numbers of the file, not the scaled values before their cut.
  struct Case {
    const char* what;
    const char* expression;
  } cases[] = {{"ramp of fractions", "icol * 10.34 + irow * 0.7"},
               {"negative and fractional", "icol * irow * 0.37 - 3.3"},
               {"whole levels already", "icol * 20 + irow"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString file = folder.filePath("adopted.tif");
    QFile::remove(file);
    ScriptHarness harness;
    const ScriptRunResult r = harness.Run(std::string("image a = ExprSize(11, 5, ") + c.expression +
                                          ");\nnumber k3 = SaveImage(a, \"adopted.tif\", 3);\n"
                                          "number p = a[3, 1]; number mx = Max(a); number mn = Min(a);\n");
    ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
    ASSERT_EQ(ScriptValueText(r["k3"]), "1");
    std::unique_ptr<TImage> back(ReadImageFromFile(file));
    ASSERT_NE(back, nullptr);
    const std::vector<float> written(back->GetArray()->data, back->GetArray()->data + 11 * 5);
    // Every pixel, and what the script measures after the save.
    EXPECT_EQ(r["a"].pixels, written);
    EXPECT_EQ(r["p"].re, written[1 * 11 + 3]);
    EXPECT_EQ(ScriptValueText(r["mx"]), "255");
    EXPECT_EQ(ScriptValueText(r["mn"]), "0");
    // The log says that the image itself now holds the written levels.
    EXPECT_TRUE(r.log.contains("adopted.tif")) << r.log.toStdString();
    EXPECT_TRUE(r.log.contains("the image itself now holds")) << r.log.toStdString();
  }
}

TEST_F(ScriptSaving, ExportWritesEveryPixelTypeWithAndWithoutSwap) {
  // Values inside each type's range, and spread enough not to be rescaled.
  const struct {
    int type;
    const char* dtype;
    const char* expression;
    double scale;
  } types[] = {{1, "i1", "icol * 10 - 50", 10}, {2, "u1", "icol * 20", 20},       {3, "i2", "icol * 2000 - 10000", 2000},
               {4, "u2", "icol * 4000", 4000},   {5, "i4", "icol * 200 - 1000", 200}, {6, "u4", "icol * 200", 200},
               {7, "f4", "icol * 0.25 - 1", 0.25}, {8, "f8", "icol * 0.25 - 1", 0.25}};
  QJsonArray checks;
  std::string script;
  for (const auto& t : types) {
    const std::string n = std::to_string(t.type);
    script += "image t" + n + " = ExprSize(11, 2, " + t.expression + ");\n";
    script += "ExportImage(t" + n + ", \"plain" + n + ".raw\", " + n + ");\n";
    script += "ExportImage(t" + n + ", \"" + folder.filePath("swap" + QString::fromStdString(n)).toStdString() +
              ".raw\", " + n + ", 1);\n";
    std::vector<double> values;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 11; ++x) values.push_back(t.type == 1 ? 10 * x - 50 : t.type == 3 ? 2000 * x - 10000
                                                                : t.type == 5 ? 200 * x - 1000
                                                                : t.type >= 7 ? 0.25 * x - 1 : t.scale * x);
    checks.append(Check("plain" + QString::number(t.type) + ".raw", "raw", values, 11, 2,
                        (std::string("<") + t.dtype).c_str()));
    checks.append(Check("swap" + QString::number(t.type) + ".raw", "raw", values, 11, 2,
                        (std::string(">") + t.dtype).c_str()));
  }
  script += "ExportImage(A1, \"c9.raw\", 9); ExportImage(A1, \"c9s.raw\", 9, 1);\n";
  script += "ExportImage(A1, \"c10.raw\", 10); ExportImage(A1, \"c10s.raw\", 10, 1);\n";
  std::vector<float> complexPixels;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) complexPixels.insert(complexPixels.end(), {float(x), float(y)});
  TImage wave(3, 2, complexPixels.data(), 90.0f, ComplexFloatData);
  ScriptTaggedImages tagged;
  tagged.Add(&wave);
  const std::vector<double> pairs(complexPixels.begin(), complexPixels.end());
  checks.append(Check("c9.raw", "raw", pairs, 3, 2, "<c8"));
  checks.append(Check("c9s.raw", "raw", pairs, 3, 2, ">c8"));
  checks.append(Check("c10.raw", "raw", pairs, 3, 2, "<c16"));
  checks.append(Check("c10s.raw", "raw", pairs, 3, 2, ">c16"));
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(script);
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  CheckWithPython(checks);
}

TEST_F(ScriptSaving, AFailedWriteSaysSoAndGivesZero) {
  QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther);
  const QString locked = folder.filePath("locked");
  ASSERT_TRUE(QDir().mkdir(locked));
  QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther);
  ScriptRunResult r;
  const std::string script = "image a = ExprSize(4, 4, 1); number s = SaveImage(a, \"" + locked.toStdString() +
                             "/a.tif\", 5); number e = ExportImage(a, \"" + locked.toStdString() + "/a.raw\");";
  ASSERT_TRUE(AsUnprivilegedUser([&] {
    ScriptHarness harness;
    r = harness.Run(script);
  }));
  QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  ASSERT_EQ(r.messages.size(), 2) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(r.messages[0], "Error writing " + locked + "/a.tif");
  EXPECT_EQ(r.messages[1], "Error writing " + locked + "/a.raw");
  EXPECT_EQ(ScriptValueText(r["s"]), "0");
  EXPECT_EQ(ScriptValueText(r["e"]), "0");
  EXPECT_FALSE(QFileInfo::exists(locked + "/a.tif"));
}

}  // namespace scriptImageManagementTest
