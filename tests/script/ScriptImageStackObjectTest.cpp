// The ImageStack class: members over every image, the single images of the
// stack, the argument checks and saving; stacks built in the script from
// ramps and blobs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <cmath>
#include <string>

#include "tests/script/ScriptHarness.h"

namespace {

// A stack of three 32 x 32 ramps a, a + 1, a + 2 with a = icol + 32 * irow.
const char* kRamps =
    "imagestack s; image a = ExprSize(32, 32, icol + 32 * irow);\n"
    "s.addimage(a); s.addimage(a + 1); s.addimage(a + 2);\n";

std::string Ramps(const char* more) { return std::string(kRamps) + more; }

struct StackCase {
  const char* what;
  std::string script;
  const char* expected;
};

TEST(ScriptImageStackObject, MembersCheckTheirArguments) {
  const StackCase cases[] = {
      {"addimage grows the count", Ramps("number n = s.getnumberofimages(); s.addimage(a); number m = s.getnumberofimages();"),
       "n=3;m=4"},
      {"getimage returns a copy of that image", Ramps("image b = s.getimage(2); number v = b[5, 1]; b[5, 1] = 0;"
                                                      " image c = s.getimage(2); number w = c[5, 1];"),
       "v=39;w=39"},
      {"the new image is the last position", Ramps("image z = a * 0; s.addimage(z); image l = s.getimage(3);"
                                                   " number m = max(abs(l));"),
       "m=0"},
      {"getimage(n) is outside", Ramps("image b = s.getimage(3);"), "!Error: Invalid number for the image to retrieve"},
      {"getimage(-1) is outside", Ramps("image b = s.getimage(-1);"), "!Error: Invalid number for the image to retrieve"},
      {"setimage beyond the last image", "imagestack s; image a(8, 8); s.addimage(a); s.addimage(a); s.setimage(a, 2);",
       "!Error: Image Position outside the range of images in the stack"},
      {"setimage with a number does nothing", Ramps("s.setimage(3, 0); image b = s.getimage(0); number v = b[5, 1];"),
       "v=37"},
      {"setimage replaces the pixels", Ramps("s.setimage(a * 2, 1); image b = s.getimage(1); number v = b[5, 1];"),
       "v=74"},
      {"a complex image is not added", "imagestack s; compleximage z(8, 8); s.addimage(z);",
       "!Error: ImageStack function AddImage must be called with an existing image"},
      {"deleteimage by position", Ramps("s.deleteimage(0); number n = s.getnumberofimages(); image b = s.getimage(0);"
                                        " number v = b[5, 1];"),
       "n=2;v=38"},
      {"deleteimage of no image", Ramps("s.deleteimage(7);"),
       "!Error: ImageStack function DeleteImage must be called with an existing image or a number for an existing image"},
      {"save of an empty stack", "imagestack s; s.save(\"x.mrc\");", "!Error: The Image Stack contains no Images"},
      {"save needs a string", Ramps("s.save(3);"), "!Error: Argument to Save must be a string"},
      {"save takes one file", Ramps("s.save(\"a.mrc\", \"b.mrc\");"), "!Error: Argument to Save is either none or a filename"},
      {"images of other sizes are not saved together", Ramps("image b(16, 16); s.addimage(b); s.save(\"x.mrc\");"),
       "!Error: Not all Images in The Image Stack have the same dimensions"},
      {"rotate needs its angle", Ramps("s.rotate();"),
       "!Error: Wrong number of arguments to 'Rotate(number degrees [clockwise])'"},
      {"scale with no factor", Ramps("s.scale();"),
       "!Error: Wrong number of arguments to 'Scale(number percX, number percY)'"},
      {"scale with three factors", Ramps("s.scale(50, 50, 50);"),
       "!Error: Wrong number of arguments to 'Scale(number percX, number percY)'"},
      {"pow needs its power", Ramps("s.pow();"), "!Error: Wrong number of arguments to 'pow(number power)'"},
      {"clip needs both limits", Ramps("s.clip(1);"),
       "!Error: Wrong number of arguments to 'clip(number min, number max)'"},
      {"fft of a position outside", Ramps("s.fft(3);"),
       "!Error: ImageStack function FFT must be called with a number for an existing image"},
      {"ifft of a text", Ramps("s.ifft(\"one\");"),
       "!Error: ImageStack function IFFT must be called with a number for an existing image"},
      {"wf of a position outside", Ramps("s.wf(-1);"),
       "!Error: ImageStack function WF must be called with a number for an existing image"},
      {"a low-pass filter needs its cut-off", Ramps("s.annularlowpassfilter();"),
       "!Error: ImageStack function AnnularLowpassFilter(number frequencyCutoff [,number edgeWidth = 0]) must have at "
       "least one argument"},
      {"an annular mask needs both cut-offs", Ramps("s.applyannularmask(0.1);"),
       "!Error: ImageStack function ApplyAnnularMask(number minFrquencyCutoff ,number maxFrquencyCutoff [ ,bool "
       "keepMean=1]) must have at least two arguments"},
      {"setname needs a string", Ramps("s.setname(4);"), "!Error: ImageStack function SetName must be called with one string"},
      {"members without a handler do nothing",
       Ramps("s.gaussianlowpassfilter(); s.sort(); s.conjugate(); image b = s.getimage(1); number v = b[5, 1];"),
       "v=38"},
      {"ThresholdFilter is found whatever its case", Ramps("s.thresholdfilter(); number n = s.getnumberofimages();"),
       "n=3"},
      {"unknown member", Ramps("s.nosuch();"), "!Error: nosuch is not a member function of class ImageStack"},
      {"an empty stack value", "imagestack s; number n = s.getnumberofimages();", "n=0"},
      {"pixel-wise members change every image",
       Ramps("s.sq(); image b = s.getimage(2); number v = b[5, 1]; s.exp1(); image c = s.getimage(0);"
             " number z = c[0, 0]; s.log1(); image d = s.getimage(1); number u = d[0, 0];"),
       "v=1521;z=0;u=1.000000"},
      {"pad and repeat give the new size",
       Ramps("s.padwithzero(40, 36); image b = s.getimage(0); number w = b.width(); number h = b.height();"
             " s.repeat(2, 1); image c = s.getimage(2); number w2 = c.width();"),
       "w=40;h=36;w2=80"},
      {"average of the ramps", Ramps("image m = s.average(); number v = m[5, 1];"), "v=38"},
  };
  for (const StackCase& c : cases) ExpectScriptOutcome(c.what, c.script.c_str(), c.expected);
}

// The intensity-weighted centre of image k of a stack record.
std::pair<double, double> Centroid(const ScriptValueRecord& stack, int k) {
  double sum = 0.0, x = 0.0, y = 0.0;
  const long plane = long(stack.width) * stack.height;
  for (int row = 0; row < stack.height; ++row)
    for (int col = 0; col < stack.width; ++col) {
      const double v = stack.pixels[size_t(k * plane + long(row) * stack.width + col)];
      sum += v, x += v * col, y += v * row;
    }
  return {x / sum, y / sum};
}

// A 64 x 64 stack of two images, each a Gaussian blob 16 pixels right of
// the centre (32, 32).
const char* kBlobs =
    "imagestack s; image a = ExprSize(64, 64, exp(-((icol - 48) ** 2 + (irow - 32) ** 2) / 8));\n"
    "s.addimage(a); s.addimage(a);\n";

TEST(ScriptImageStackObject, GeometryActsOnEveryImage) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(std::string(kBlobs) +
                                        "imagestack r = s; r.rotate(30);\n"
                                        "imagestack p = s; p.scale(50, 200);\n"
                                        "imagestack q = s; q.scale(50);\n");
  ASSERT_TRUE(r.ok) << r.messages.join("\n").toStdString();
  // 30 degrees anticlockwise as shown (rows downwards) about the centre
  // pixel (31, 31), onto a canvas that holds the whole turned image
  // (64 cos 30 + 64 sin 30 = 87 pixels, centre pixel 43).
  const double angle = 30.0 * M_PI / 180.0;
  ASSERT_EQ(r["r"].width, 87);
  ASSERT_EQ(r["r"].height, 87);
  const double dx = 48 - 31, dy = 32 - 31;
  for (int k = 0; k < 2; ++k) {
    const auto [x, y] = Centroid(r["r"], k);
    EXPECT_NEAR(x, 43.0 + dx * std::cos(angle) + dy * std::sin(angle), 0.2) << k;
    EXPECT_NEAR(y, 43.0 - dx * std::sin(angle) + dy * std::cos(angle), 0.2) << k;
  }
  EXPECT_EQ(r["r"].depth, 2);
  EXPECT_EQ(r["p"].width, 32);
  EXPECT_EQ(r["p"].height, 128);
  EXPECT_EQ(r["p"].depth, 2);
  EXPECT_EQ(r["q"].width, 32);
  EXPECT_EQ(r["q"].height, 32);
}

// A flat image of 100 with a hot pixel of 10000 at (10, 12) and a gentle
// ripple, so that the pixels spread.
TEST(ScriptImageStackObject, DefectRemovalUsesTenSigmaByDefault) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "imagestack s; image a = ExprSize(32, 32, 100 + sin(icol) + cos(irow)); a[10, 12] = 10000;\n"
      "s.addimage(a); s.addimage(a);\n"
      "imagestack d = s; d.ccd(); imagestack t = s; t.ccd(10); imagestack f = s; f.ccd(5, 1);\n"
      "imagestack l = s; l.removeccddefects(1000); image g = d.getimage(1); number hot = g[10, 12];\n"
      "image h = l.getimage(0); number kept = h[10, 12];\n");
  ASSERT_TRUE(r.ok) << r.messages.join("\n").toStdString();
  EXPECT_LT(r["hot"].re, 110.0f);
  EXPECT_GT(r["hot"].re, 90.0f);
  EXPECT_EQ(r["kept"].re, 10000.0f);
  EXPECT_EQ(r["d"].pixels, r["t"].pixels);
  EXPECT_EQ(r["d"].pixels, r["f"].pixels);
  EXPECT_NE(r["d"].pixels, r["s"].pixels);
}

TEST(ScriptImageStackObject, TransformsOfEveryImageOrOfOne) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(std::string(kBlobs) +
                                        "imagestack c = s; c.fft();\n"
                                        "imagestack n = s; n.sfft();\n"
                                        "imagestack one = s; one.fft(1);\n"
                                        "image f = a; f.fft();\n"
                                        "imagestack back = one; back.ifft(1);\n");
  ASSERT_TRUE(r.ok) << r.messages.join("\n").toStdString();
  EXPECT_TRUE(r.log.contains("Nano-seconds Concurrent : ")) << r.log.toStdString();
  EXPECT_TRUE(r.log.contains("Nano-seconds Non-concurrent : ")) << r.log.toStdString();
  const ScriptValueRecord &c = r["c"], &n = r["n"], &one = r["one"], &f = r["f"], &back = r["back"];
  ASSERT_TRUE(c.complex);
  ASSERT_TRUE(f.complex);
  ASSERT_EQ(c.pixels.size(), 2 * f.pixels.size());
  ASSERT_EQ(n.pixels.size(), c.pixels.size());
  double worst = 0.0;
  for (size_t i = 0; i < c.pixels.size(); ++i) {
    worst = std::max(worst, double(std::abs(c.pixels[i] - f.pixels[i % f.pixels.size()])));
    worst = std::max(worst, double(std::abs(n.pixels[i] - c.pixels[i])));
  }
  EXPECT_LT(worst, 1e-3);
  // fft(1) transforms image 1 alone; ifft(1) brings it back real.
  const ScriptValueRecord& s = r["s"];
  const size_t plane = s.pixels.size() / 2;
  ASSERT_FALSE(back.complex);
  double restored = 0.0;
  for (size_t i = 0; i < back.pixels.size(); ++i) restored = std::max(restored, double(std::abs(back.pixels[i] - s.pixels[i])));
  EXPECT_LT(restored, 1e-5);
  EXPECT_EQ(one.pixels.size(), 0u + plane * 3);
}

// Saving: the MRC file read back by mrcfile, the dialog form in the folder
// chosen, a raw series of one file per image, a folder that cannot be
// written reported with 0.
TEST(ScriptImageStackObject, SavedStacksReadBack) {
  TemporaryScriptFolder folder;
  ScriptHarness harness;
  harness.AnswerSaveFiles({folder.filePath("asked.mrc"), folder.filePath("frames.bin")});
  const ScriptRunResult r = harness.Run(
      "imagestack series; image a = ExprSize(8, 4, icol * 10 + irow);\n"
      "series.addimage(a); series.addimage(a + 100); series.addimage(a + 200);\n"
      "number k = series.save(\"stack.mrc\"); series.save(); series.saveasimageseries();\n"
      "number bad = series.save(\"/nonexistent-folder/x.mrc\");\n");
  ASSERT_TRUE(r.ended) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(ScriptValueText(r["k"]), "1");
  EXPECT_EQ(ScriptValueText(r["bad"]), "0");
  ASSERT_EQ(r.messages.size(), 1) << r.messages.join(" | ").toStdString();
  EXPECT_TRUE(r.messages[0].startsWith("Error writing")) << r.messages[0].toStdString();
  QJsonArray values;
  for (int z = 0; z < 3; ++z)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) values.append(100.0 * z + 10.0 * x + y);
  QJsonArray checks;
  for (const char* name : {"stack.mrc", "asked.mrc"})
    checks.append(QJsonObject{{"path", folder.filePath(name)}, {"reader", "mrc"}, {"width", 8}, {"height", 12},
                              {"values", values}, {"tolerance", 0.0}});
  for (int z = 0; z < 3; ++z) {
    QJsonArray frame;
    for (int i = 0; i < 32; ++i) frame.append(values[z * 32 + i]);
    checks.append(QJsonObject{{"path", folder.filePath(QStringLiteral("frames_%1.bin").arg(z + 1, 3, 10, QChar('0')))},
                              {"reader", "raw"}, {"width", 8}, {"height", 4}, {"values", frame}, {"dtype", "<f4"}});
  }
  CheckSavedImagesWithPython(folder.filePath("checks.json"), checks);
}

// A stack read image by image from its file: fft(1) and wf(1) read image
// 1 from the file into the cached image and change it there, the file
// stays as it was; an in-memory stack's image 1 gives the same.
TEST(ScriptImageStackObject, SingleImagesOfAStackInItsFile) {
  TemporaryScriptFolder folder;
  ScriptHarness harness;
  const std::string path = folder.filePath("blobs.mrc").toStdString();
  const ScriptRunResult r = harness.Run(
      std::string(kBlobs) + "s.setimage(a * 3, 1); s.save(\"" + path + "\");\n"
      "imagestack f = OpenStack(\"" + path + "\"); f.fft(1);\n"
      "imagestack w = OpenStack(\"" + path + "\"); w.wf(1);\n"
      "imagestack m = s; m.fft(1); image mf = m.getimage(1);\n"
      "imagestack n = s; n.wf(1); image nw = n.getimage(1); image n0 = n.getimage(0);\n"
      "number all = w.getnumberofimages();\n");
  ASSERT_TRUE(r.ok) << r.messages.join(" | ").toStdString();
  ASSERT_TRUE(r["f"].fileBacked);
  EXPECT_EQ(r["all"].re, 2.0f);
  // The cached image holds the transform of image 1.
  const ScriptValueRecord &f = r["f"], &mf = r["mf"];
  ASSERT_TRUE(f.complex);
  ASSERT_TRUE(mf.complex);
  ASSERT_GE(f.pixels.size(), mf.pixels.size());
  double worst = 0.0;
  for (size_t i = 0; i < mf.pixels.size(); ++i) worst = std::max(worst, double(std::abs(f.pixels[i] - mf.pixels[i])));
  EXPECT_LT(worst, 1e-3);
  // wf(1) filters image 1 only, and the same in the file's cached image.
  const ScriptValueRecord &w = r["w"], &nw = r["nw"], &n0 = r["n0"], &s = r["s"];
  ASSERT_EQ(nw.pixels.size(), n0.pixels.size());
  double filtered = 0.0, same = 0.0, untouched = 0.0;
  for (size_t i = 0; i < nw.pixels.size(); ++i) {
    filtered = std::max(filtered, double(std::abs(nw.pixels[i] - 3.0f * n0.pixels[i])));
    same = std::max(same, double(std::abs(w.pixels[i] - nw.pixels[i])));
    untouched = std::max(untouched, double(std::abs(n0.pixels[i] - s.pixels[i])));
  }
  EXPECT_GT(filtered, 1e-3);
  EXPECT_LT(same, 1e-4);
  EXPECT_EQ(untouched, 0.0);
}

// saveasmovie: one MPEG-2 frame per image at the stack's size, as ffprobe
// reads the file; a folder that cannot be written gives "Error writing"
// and 0.
TEST(ScriptImageStackObject, MovieOfTheStackReadsBack) {
  TemporaryScriptFolder folder;
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "imagestack s; number k; for (k = 0; k < 5; k++) s.addimage(ExprSize(48, 32, sin((icol + 4 * k) / 5)));\n"
      "number ok = s.saveasmovie(\"clip\", 0.2); number bad = s.saveasmovie(\"/nonexistent-folder/clip\");\n");
  ASSERT_TRUE(r.ended) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(ScriptValueText(r["ok"]), "1");
  EXPECT_EQ(ScriptValueText(r["bad"]), "0");
  ASSERT_EQ(r.messages.size(), 1) << r.messages.join(" | ").toStdString();
  EXPECT_TRUE(r.messages[0].startsWith("Error writing /nonexistent-folder/clip.mpg")) << r.messages[0].toStdString();
  const QString movie = folder.filePath("clip.mpg");
  ASSERT_TRUE(QFileInfo::exists(movie));
  ExpectScriptOutcome("an empty stack makes no movie", "imagestack e; e.saveasmovie(\"x\");",
                      "!Error: The Image Stack contains no Images");
  QProcess probe;
  probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                          "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0", movie});
  if (!probe.waitForStarted(10000)) GTEST_SKIP() << "ffprobe missing: the movie is not read independently";
  ASSERT_TRUE(probe.waitForFinished(60000));
  // Codec, width, height and the frames read (ffprobe may add empty fields).
  const QStringList fields = QString::fromLatin1(probe.readAllStandardOutput()).trimmed().split(',');
  EXPECT_EQ(fields.mid(0, 4).join(',').toStdString(), "mpeg2video,48,32,5") << probe.readAllStandardError().toStdString();
}

}  // namespace
