// The Image class of scripts, run headless: dispatch and naming, values and
// pixels, processing, display settings and saving.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/formats/ImageFileData.h"
#include "image/formats/ImageImport.h"
#include "tests/script/ScriptHarness.h"
#include "tests/script/ScriptTaggedImages.h"
#include "tests/support/TestPaths.h"

namespace {

struct ImageMemberCase {
  const char* what;
  const char* script;
  // Variables ("name=text") or "!message".
  const char* expected;
};

const ImageMemberCase kDispatchCases[] = {
    {"any case reaches the member", "image a(4, 2, 3); a.SQRT(); a->Sq(); number p = a[1, 1];", "p=3"},
    {"a capitalised row is found in any case", "image a(8, 8, 1); a.thresholdfilter(); a.THRESHOLDFILTER(); number ok = 1;",
     "ok=1"},
    {"the first resize row runs", "image a(16, 8); a.resize(8, 4); number w = a.width(); number h = a.height();",
     "w=8;h=4"},
    {"objects members do nothing", "image a(4, 4); a.copyobjects(); a.pasteobjects(); a.selectallobjects(); number ok = 1;",
     "ok=1"},
    {"an unknown member", "image a(4, 4); a.Frobnicate();", "!Error: frobnicate is not a member function of class Image"},
    {"an image variable without an image", "image a; a.fft();", "!Error: The Image a does not exist"},
    {"the second shiftorigin row is never reached",
     "image a(4, 1); a[1, 0] = 5; a.shiftorigin(1, 0); number p = a[0, 0];", "p=5"},
};

const ImageMemberCase kValueCases[] = {
    {"exp1 and log1 are inverse", "image a(3, 3, 0.5); a.exp1(); a.log1(); number p = a[2, 2];", "p=0.500000"},
    {"pow needs one argument", "image a(2, 2); a.pow();", "!Error: Wrong number of arguments to 'pow(number power)'"},
    {"clip needs two", "image a(2, 2); a.clip(0);", "!Error: Wrong number of arguments to 'clip(number min,number max)'"},
    {"clip limits", "image a(2, 2, 5); a[0, 0] = -5; a.clip(-1, 2); number lo = a[0, 0]; number hi = a[1, 1];",
     "lo=-1;hi=2"},
    {"min gives its position on real data",
     "image a(5, 4, 2); a[3, 2] = -7; number x; number y; number m = a.min(x, y);", "m=-7;x=3;y=2"},
    {"max on complex data is complex and leaves the variables",
     "compleximage c(3, 3); cmplx z; z.set(4, 1); c.setpixel(1, 1, z); number x = -1; number y = -1; cmplx m = c.max(x, y);",
     "m=4, 1;x=-1;y=-1"},
    {"sum, mean and variance", "image a(4, 2, 3); a[0, 0] = 11; number s = a.sum(); number m = a.mean(); number v = a.variance();",
     "s=32;m=4;v=7"},
    {"calibration: every getcalibration name gives x",
     "image a(4, 4); a.setcalibration(0.5, 2); number y = a.getcalibrationy(); number gx; number gy;"
     " number c = a.getcalibration(gx, gy); string u = a.getcalibrationunit();",
     "y=0.500000;c=0.500000;gx=0.500000;gy=0.500000;u=nm per Pixel"},
    {"size into two variables", "image a(7, 3); number w; number h; a.getsize(w, h);", "w=7;h=3"},
    {"getsize needs variables", "image a(7, 3); a.getsize(1, 2);", "!Error: Argument arg to getsize must be a variable"},
    {"getpixel interpolates", "image a(4, 1); a[1, 0] = 2; a[2, 0] = 4; number p = a.getpixel(1.25, 0);", "p=2.5000"},
    {"getpixel left of the image names the rounded position", "image a(4, 4); number p = a.getpixel(-0.6, 0);",
     "!Error: Pixel [-1,0] is not within image"},
    {"getpixel reads no column beyond the last", "image a(4, 4); number p = a.getpixel(3.3, 0);",
     "!Error: Pixel [3,0] is not within image"},
    {"getpixel on the last column", "image a(4, 4); a[3, 2] = 9; number p = a.getpixel(3, 2);", "p=9"},
    {"setpixel on complex data stores a real part", "compleximage c(4, 4); c.setpixel(2, 2, 5); cmplx z = c[2, 2];",
     "z=5, 0"},
    {"setpixel truncates", "image a(4, 4); a.setpixel(2.9, 1.9, 5); number p = a[2, 1];", "p=5"},
    {"polar of a one-row image throws", "compleximage c(4, 1); number r = 0; try { c.polar(); r = 2; } catch { r = 1; }", "r=1"},
    {"polar of a one-row image outside try", "compleximage c(4, 1); c.polar();", "!Operation not allowed on 1-D Images"},
    {"cmsq keeps complex data with zero imaginary parts",
     "compleximage c(2, 2); cmplx z; z.set(3, 4); c.setpixel(1, 0, z); c.cmsq(); cmplx p = c[1, 0]; number k = c.iscomplex();",
     "p=25, 0;k=1"},
    {"intensity gives real data", "compleximage c(2, 2); cmplx z; z.set(3, 4); c.setpixel(1, 0, z); c.intensity(); number k = c.iscomplex();"
     " number p = c[1, 0];",
     "k=0;p=25"},
    {"names", "image a(2, 2); a.setname(\"Lattice\"); string n = a.getname();", "n=Lattice"},
};

// Every row of the listing, typed in capitals on a small image without
// arguments, reaches its member: no name is unknown to the class and none
// says it is not available.
TEST(ScriptImageMembers, EveryListedNameReachesItsMember) {
  ScriptHarness harness;
  const ScriptRunResult listing = harness.Run("help image");
  std::vector<std::string> names;
  for (const QString& line : listing.log.split('\n')) {
    if (!line.startsWith('\t') || line.startsWith("\t\t")) continue;
    const QString name = line.section('\t', 1, 1);
    if (!name.isEmpty()) names.push_back(name.toStdString());
  }
  ASSERT_EQ(names.size(), 163u) << listing.log.toStdString();
  for (const std::string& name : names) {
    const std::string upper = QString::fromStdString(name).toUpper().toStdString();
    ScriptHarness each;
    const ScriptRunResult r = each.Run("image a(8, 8, 1); a[3, 2] = 4; a." + upper + "();");
    const QString messages = r.messages.join(" | ");
    EXPECT_FALSE(messages.contains("is not a member function")) << name << ": " << messages.toStdString();
    EXPECT_FALSE(messages.contains("not available")) << name << ": " << messages.toStdString();
  }
}

TEST(ScriptImageMembers, DispatchValuesAndPixels) {
  for (const ImageMemberCase& c : kDispatchCases) ExpectScriptOutcome(c.what, c.script, c.expected);
  for (const ImageMemberCase& c : kValueCases) ExpectScriptOutcome(c.what, c.script, c.expected);
}

const ImageMemberCase kProcessingCases[] = {
    {"fft in place, ifft back to real",
     "image a(8, 8, 1); a[2, 3] = 5; a.fft(); number c = a.iscomplex(); a.ifft(); number r = a.iscomplex();"
     " number p = a[2, 3];",
     "c=1;r=0;p=5"},
    {"ifft of complex data stays complex",
     "compleximage c(8, 8); c.setpixel(1, 1, 2); c.fft(); c.ifft(); number k = c.iscomplex();", "k=1"},
    // Points at (1, 1) and (3, 4): zero shift at (w/2, h/2), the shift (2, 3)
    // at (6, 8) and (2, 2), nothing at the mirrored (6, 2).
    {"autocorrelation in place, the right way up",
     "image a(8, 10); a[1, 1] = 1; a[3, 4] = 1; a.autocorrelate();"
     " number c = a[4, 5]; number s = a[6, 8]; number o = a[2, 2]; number m = a[6, 2];",
     "c=1;s=0.500000;o=0.500000;m=0"},
    {"resize by a percentage", "image a(512, 256); a.resize(50); number w = a.width(); number h = a.height();",
     "w=256;h=128"},
    {"shift and shiftorigin by half the size",
     "image a(6, 4); a[0, 0] = 1; image b = a; a.shift(); b.shiftorigin(); number p = a[3, 2]; number q = b[3, 2];",
     "p=1;q=1"},
    {"shift by an offset moves the content", "image a(6, 1); a[4, 0] = 1; a.shift(1, 0); number p = a[5, 0];", "p=1"},
    {"shift takes two or none", "image a(6, 4); a.shift(1);", "!Error: Wrong number of arguments to 'Shift(number x,number y)'"},
    {"pad needs both sizes", "image a(4, 4); a.pad(3);",
     "!Error: PadWithZero must be called with Width and Height as parameters"},
    {"padwithmean needs both sizes", "image a(4, 4); a.padwithmean(3);",
     "!Error: PadWithMean must be called with Width and Height as parameters"},
    {"padwithmean fills with the mean",
     "image a(2, 2, 4); a[0, 0] = 0; a.padwithmean(4, 4); number w = a.width(); number p = a[0, 0];", "w=4;p=3"},
    {"repeat tiles", "image a(2, 2); a[1, 1] = 7; a.repeat(3, 2); number w = a.width(); number p = a[5, 3];",
     "w=6;p=7"},
    {"mask 0 is a disc of half the smaller side",
     "image a(512, 300, 1); a[0, 0] = 0; a.mask(0); number in = a[256 + 148, 150]; number out = a[256 + 152, 150];",
     "in=1;out=0"},
    {"mask 3 is an annulus with a sharp edge",
     "image a(256, 256, 1); a[0, 0] = 0; a.mask(3, 20, 60); number hole = a[128 + 15, 128]; number ring = a[128 + 21, 128];"
     " number ring2 = a[128 + 59, 128]; number outside = a[128 + 65, 128];",
     "hole=0;ring=1;ring2=1;outside=0"},
    {"applycircularmask takes at most two", "image a(8, 8); a.applycircularmask(1, 2, 3);",
     "!Error: Wrong number of arguments to ApplyCircularMask("},
    {"hanning takes no arguments", "image a(8, 8); a.applyhanningmask(1);", "!Error: ApplyHanningMask takes no arguments"},
    {"annular mask needs its radii", "image a(8, 8); a.applyannularmask(1);",
     "!Error: ApplyAnnularMask must be called with inner and outer radius as parameters"},
    {"rotate needs its angle", "image a(8, 8); a.rotate();",
     "!Error: Wrong number of arguments to 'Rotate(number degrees [clockwise])'"},
    {"2-D only members refuse a row", "image a(8, 1); number r = 0; try { a.lowpass(0.1); } catch { r = 1; }", "r=1"},
    {"the filters count their arguments", "image a(8, 8); a.gaussianlowpassfilter();",
     "!Error: Wrong number of arguments to 'GaussianLowPassFilter(number x)'"},
    {"setimagespace", "image a(4, 4); a.setimagespace(\"Reciprocal space\"); image b(4, 4); b.setimagespace(2);"
     " image c(4, 4); c.setimagespace(2); c.setimagespace(0);",
     "a=;b=;c="},
    {"noisespectrum gives a new image", "image a(16, 16, 1); image n = a.noisespectrum(2); number w = a.width();",
     "w=16"},
    {"setclut takes a real image of 3 rows", "image a(4, 4); image t(8, 2); a.setclut(t);",
     "!Error: SetCLUT must be called with a real image of 3 rows"},
    {"save takes a string", "image a(4, 4); a.save(3);", "!Error: Argument to Save must be a string"},
    {"applyfocusplate needs its focus map", "compleximage a(4, 4); a.applyfocusplate();",
     "!Error: Wrong number of arguments to 'ApplyfocusPlate(image focusplate [, number voltage] [,number sampling])'"},
    {"shiftwavefocus needs its focus", "compleximage a(4, 4); a.shiftwavefocus();",
     "!Error: Wrong number of arguments to 'ShiftWaveFocus(number focus [, number voltage][ ,number sampling])'"},
    {"the wave members are 2-D only", "compleximage a(4, 1); number r = 0; try { a.shiftwavefocus(10); } catch { r = 1; }",
     "r=1"},
};

// Sizes beyond what an array counts or the memory holds are refused before
// anything is allocated, and the image is left as it was.
TEST(ScriptImageMembers, SizesRefusedBeforeAnyWork) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run("image a(8, 8); a.resize(8, 1e9); number w = a.width(); number h = a.height();");

  ASSERT_TRUE(r.ended) << r.messages.join(" | ").toStdString();
  ASSERT_EQ(r.messages.size(), 1);
  EXPECT_TRUE(r.messages[0].startsWith("Cannot resize an image to 8 x ")) << r.messages[0].toStdString();
  EXPECT_TRUE(r.messages[0].contains("more than an array holds")) << r.messages[0].toStdString();
  EXPECT_EQ(ScriptValueText(r["w"]), "8");
  EXPECT_EQ(ScriptValueText(r["h"]), "8");

  // A billion bins take 16 GB (16 bytes each): refused where that is more
  // than half the memory; the most bins the count allows (34 GB) more so.
  const int64_t half = ImportMemoryLimitBytes() / 2;
  if (half < int64_t(1000000001) * 16)
    ExpectScriptOutcome("HistogramData of a billion bins", "image a(8, 8); a[1, 1] = 1; compleximage h = HistogramData(a, 1e9);",
                        "!Error: HistogramData cannot make 1000000000 bins: ");
  if (half >= (int64_t(2147483520) + 1) * 16) GTEST_SKIP() << "this machine could hold the histogram";
  ExpectScriptOutcome("HistogramData with more bins than memory",
                      "image a(8, 8); a[1, 1] = 1; compleximage h = HistogramData(a, 2147483520);",
                      "!Error: HistogramData cannot make 2147483520 bins: ");
  ExpectScriptOutcome("Histogram with more bins than memory", "image a(8, 8); a[1, 1] = 1; Histogram(a, 2147483520);",
                      "!Error: Histogram cannot make 2147483520 bins: ");
}

TEST(ScriptImageMembers, Processing) {
  for (const ImageMemberCase& c : kProcessingCases) {
    if (std::string(c.what) == "setimagespace") continue;
    ExpectScriptOutcome(c.what, c.script, c.expected);
  }
  const ImageMemberCase* space = nullptr;
  for (const ImageMemberCase& c : kProcessingCases)
    if (std::string(c.what) == "setimagespace") space = &c;
  ASSERT_NE(space, nullptr);
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(space->script);
  ASSERT_TRUE(r.ended) << r.messages.join(" | ").toStdString();
  EXPECT_FALSE(r["a"].realSpace);
  EXPECT_FALSE(r["b"].realSpace);
  EXPECT_TRUE(r["c"].realSpace);
}

// Filters of the members against the image operations they stand for: the
// Butterworth order 6, and a pixel-calibrated cut-off in cycles per pixel.
TEST(ScriptImageMembers, FilterArgumentsReachTheImageOperations) {
  auto ramp = std::make_unique<TImage>(512, 64, nullptr, 90.0f, FloatData);
  for (int i = 0; i < 512 * 64; ++i) ramp->GetArray()->data[i] = float((i * 37) % 101);
  ScriptTaggedImages tagged;
  tagged.Add(ramp.get());
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run("image b = A1; b.butterworth(0.2); image l = A1; l.lowpass(32);");
  ASSERT_TRUE(r.ended) << r.messages.join(" | ").toStdString();
  TImage butterworth(*ramp), lowpass(*ramp);
  butterworth.butterWorthFilter(0.2f, 6);
  lowpass.AnnularLowPassFilter(0.0625f, 0);
  const auto expectPixels = [](const ScriptValueRecord& value, const TImage& image, const char* what) {
    ASSERT_EQ(value.pixels.size(), size_t(512 * 64)) << what;
    double worst = 0.0;
    for (size_t i = 0; i < value.pixels.size(); ++i)
      worst = std::max(worst, double(std::fabs(value.pixels[i] - image.GetArray()->data[i])));
    EXPECT_LT(worst, 1e-4) << what;
  };
  expectPixels(r["b"], butterworth, "butterworth");
  expectPixels(r["l"], lowpass, "lowpass");
}

// Untitled images take the variable's name; the palette and display-type
// names.
TEST(ScriptImageMembers, TagsNamesPalettesAndDisplayTypes) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image a(4, 4); a.setname(\"Untitled-3\"); a.sqrt(); string n = a.getname(); image l(4, 4);"
      " l.setname(\"Lattice\"); l.sqrt(); string m = l.getname();\n"
      "image p(4, 4); p.setpalette(\"Rainbow\"); image q(4, 4); q.setpalette(2); image g(4, 4); g.setpalette(2);"
      " g.setpalette(\"sepia\"); image k(4, 4); k.setpalette(2); k.setpalette(7);\n"
      "image d(4, 4); d.setdisplaytype(\"Complex Line Plot\"); image e(4, 4); e.setdisplaytype(\"RGB\");\n");
  ASSERT_TRUE(r.ended) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(r["n"].text, "a");
  EXPECT_EQ(r["m"].text, "Lattice");
  EXPECT_TRUE(r.log.contains("The mode RGB is currently unsupported")) << r.log.toStdString();
}

// Saving in each kind: read back by tifffile, mrcfile and numpy, and by the
// program's own readers; the dialog form saves where the user said.
TEST(ScriptImageMembers, SavedKindsReadBack) {
  TemporaryScriptFolder folder;
  ScriptHarness harness;
  harness.AnswerSaveFiles({folder.filePath("asked.mrc")});
  const ScriptRunResult r = harness.Run(
      "image a = ExprSize(8, 4, icol * 10 + irow); number k2 = a.save(\"raw.bin\", 2);"
      " number k5 = a.save(\"float.tif\", 5); number k7 = a.save(\"map.mrc\", 7); a.save();");
  ASSERT_TRUE(r.ended) << r.messages.join(" | ").toStdString();
  EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  for (const char* name : {"k2", "k5", "k7"}) EXPECT_EQ(ScriptValueText(r[name]), "1") << name;
  QJsonArray ramp;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) ramp.append(10.0 * x + y);
  QJsonArray checks;
  for (const auto& [name, reader] : {std::pair{"raw.bin", "raw"}, {"float.tif", "tiff"}, {"map.mrc", "mrc"}})
    checks.append(QJsonObject{{"path", folder.filePath(name)}, {"reader", reader}, {"width", 8}, {"height", 4},
                              {"values", ramp}, {"dtype", "<f4"}, {"tolerance", 0.0}, {"normalised", false}});
  for (const char* name : {"float.tif", "map.mrc", "asked.mrc"}) {
    const QString path = folder.filePath(name);
    std::unique_ptr<TImage> read(path.endsWith(".tif") ? ImportTiffFile(path) : ImportMRCFile(path));
    ASSERT_TRUE(read) << name;
    ASSERT_EQ(read->Width(), 8) << name;
    ASSERT_EQ(read->Height(), 4) << name;
    EXPECT_EQ(read->GetArray()->data[3 * 8 + 5], 53.0f) << name;
  }
  CheckSavedImagesWithPython(folder.filePath("checks.json"), checks);
  // A text file chosen in the dialog holds text.
  ScriptHarness text;
  text.AnswerSaveFiles({folder.filePath("asked.txt")});
  const ScriptRunResult t = text.Run("image b = ExprSize(3, 2, icol * 10 + irow); b.save();");
  EXPECT_TRUE(t.messages.isEmpty()) << t.messages.join(" | ").toStdString();
  QFile asked(folder.filePath("asked.txt"));
  ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
  const QByteArray written = asked.readAll();
  EXPECT_TRUE(written.contains("20") && written.contains("21")) << written.toStdString();
}

}  // namespace
