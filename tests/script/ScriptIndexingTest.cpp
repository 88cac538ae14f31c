// The bracket forms of images, 3-D images and window tags: elements read
// and changed in place, sub-images and sub-volumes, and every index outside
// the data ending the run cleanly.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/TSectionImage.h"
#include "script/values/TVariable.h"
#include "script/interpreter/ScriptWindows.h"
#include "tests/script/ScriptHarness.h"

namespace scriptIndexingTest {

struct IndexCase {
  const char* what;
  const char* script;
  // "name=text;..." or "!start of the one message".
  const char* expected;
};

void CheckIndexCase(const IndexCase& c) { ExpectScriptOutcome(c.what, c.script, c.expected); }

const IndexCase kIndexCases[] = {
    {"indices round halves away from zero",
     "image img(10, 10); img[3, 3] = 7; img[2, 1] = 5; number a = img[2.5, 3.49]; number b = img[1.5, 0.5];",
     "a=7;b=5"},
    {"a pixel in a longer expression", "image img(4, 4); img[1, 2] = 3; number x = 1; number a = img[x, x + 1] * 2 + 1;",
     "a=7"},
    {"compound operators on a real pixel",
     "image img(4, 4); img[1, 2] = 2; img[1, 2] += 3; img[1, 2] *= 2; img[1, 2] -= 1; img[1, 2] /= 3; img[1, 2]++; "
     "number a = img[1, 2];",
     "a=4"},
    {"three indices on a 2-D image do nothing", "image img(4, 4); img[1, 2, 3]; number a = 1;", "a=1"},
    {"a voxel read and changed", "image3d v(4, 3, 2); v[1, 2, 1] = 7; v[1, 2, 1] += 1; number a = v[1, 2, 1];", "a=8"},
    {"an array index truncates", "number v[4]; v[2] = 7; number a = v[2.9];", "a=7"},
    {"a pixel read outside", "image img(4, 4); number a = img[4, 0];", "!Error: Outside Image bounds"},
    {"a negative pixel index", "image img(4, 4); number a = img[0, -0.6];", "!Error: Outside Image bounds"},
    {"a huge pixel index", "image img(4, 4); number a = img[1e30, 0];", "!Error: Outside Image bounds"},
    {"a pixel read outside in a loop", "image img(4, 4); number x; number s = 0; for (x = 0; x < 5; x++) s = s + img[x, 0];",
     "!Error: Outside Image bounds"},
    {"a compound operator outside", "image img(4, 4); img[9, 9] += 1;", "!Error: Outside Image bounds"},
    {"an increment outside", "image img(4, 4); img[-1, 0]++;", "!Error: Outside Image bounds"},
    {"a region whose end lies before its start", "image img(10, 10); image s = img[5, 5, 2, 2];",
     "!Error: Outside Image bounds"},
    {"a region beside the image", "image img(10, 10); image s = img[20:30, 20:30];", "!Error: Outside Image bounds"},
    {"a voxel outside", "image3d v(4, 3, 2); number a = v[0, 0, 2];", "!Error: Outside Volume bounds"},
    {"a voxel compound outside", "image3d v(4, 3, 2); v[0, 3, 0] *= 2;", "!Error: Outside Volume bounds"},
    {"a box whose end lies before its start", "image3d v(4, 4, 4); image3d b = v[3:1, 0:2, 0:2];",
     "!Error: Outside Volume bounds"},
    {"a complex value into a real pixel", "image img(4, 4); cmplx z = 2; img[1, 1] += z;",
     "!Error: The Image img is not Complex"},
    {"a complex value into a real voxel", "image3d v(2, 2, 2); cmplx z = 2; v[1, 1, 1] *= z;",
     "!Error: The Image v is not Complex"},
    {"a missing comma", "image img(4, 4); number a = img[1 2];", "!comma expected in line 1"},
    // Brackets after an image or volume that does not exist name the missing
    // object, as arithmetic and members do, not the brackets.
    {"a pixel of an image that does not exist", "image none; number q = none[0, 0];",
     "!Error: The Image none does not exist in line 1"},
    {"a complex pixel of an image that does not exist", "compleximage none; cmplx q = none[1, 1] * 2;",
     "!Error: The Image none does not exist in line 1"},
    {"a region of an image that does not exist", "image none; image s = none[0, 0, 2, 2];",
     "!Error: The Image none does not exist in line 1"},
    {"a voxel of a volume that does not exist", "image3d none; number q = none[0, 0, 0];",
     "!Error: The Image3D none does not exist in line 1"},
    {"a box of a complex volume that does not exist", "compleximage3d none; compleximage3d b = none[0:1, 0:1, 0:1];",
     "!Error: The Image3D none does not exist in line 1"},
    // Writing into them is refused the same way, not dropped.
    {"a pixel written into an image that does not exist", "image none; none[0, 0] = 4; number goesOn = 1;",
     "!Error: The Image none does not exist in line 1"},
    {"a region filled in an image that does not exist", "compleximage none; none[0:1, 0:1] = 2;",
     "!Error: The Image none does not exist in line 1"},
    {"a pixel changed in an image that does not exist", "image none; none[1, 1] += 2;",
     "!Error: The Image none does not exist in line 1"},
    {"a voxel written into a volume that does not exist", "image3d none; none[0, 0, 0] = 4; number goesOn = 1;",
     "!Error: The Image3D none does not exist in line 1"},
};

TEST(ScriptIndexing, ElementsAndBounds) {
  for (const IndexCase& c : kIndexCases) CheckIndexCase(c);
}

float PixelOf(const ScriptValueRecord& r, int x, int y) { return r.pixels[size_t(y) * size_t(r.width) + size_t(x)]; }

TEST(ScriptIndexing, SubImagesAndSubVolumes) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image img(10, 10); number x; number y;\n"
      "for (y = 0; y < 10; y++) for (x = 0; x < 10; x++) img[x, y] = x + 10 * y;\n"
      "image s1 = img[0, 0, 5, 5]; image s2 = img[0:5, 0:5]; image p = img[2, 3, 2, 3]; image w = img[0, 0, 20, 20];\n"
      "image r = img[1, 2, 4, 8];\n"
      "image3d v(4, 4, 4); number z;\n"
      "for (z = 0; z < 4; z++) for (y = 0; y < 4; y++) for (x = 0; x < 4; x++) v[x, y, z] = x + 10 * y + 100 * z;\n"
      "image3d b1 = v[0:2, 0:2, 0:2]; image3d b2 = v[0, 0, 0, 2, 2, 2]; image3d b3 = v[1:2, 2:4, 3:3];\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  for (const char* name : {"s1", "s2"}) {
    const ScriptValueRecord& s = r[name];
    ASSERT_EQ(s.width, 5) << name;
    ASSERT_EQ(s.height, 5) << name;
    EXPECT_EQ(PixelOf(s, 4, 3), 34.0f) << name;
  }
  // [top, left, bottom, right]: column 3 of row 2.
  ASSERT_EQ(r["p"].width, 1);
  ASSERT_EQ(r["p"].height, 1);
  EXPECT_EQ(r["p"].pixels[0], 23.0f);
  EXPECT_EQ(r["w"].width, 10);
  EXPECT_EQ(r["w"].height, 10);
  // Rows 1 to 3, columns 2 to 7.
  ASSERT_EQ(r["r"].width, 6);
  ASSERT_EQ(r["r"].height, 3);
  EXPECT_EQ(PixelOf(r["r"], 0, 0), 12.0f);
  EXPECT_EQ(PixelOf(r["r"], 5, 2), 37.0f);
  for (const char* name : {"b1", "b2"}) {
    const ScriptValueRecord& b = r[name];
    ASSERT_EQ(b.width, 2) << name;
    ASSERT_EQ(b.height, 2) << name;
    ASSERT_EQ(b.depth, 2) << name;
    EXPECT_EQ(b.pixels[(1 * 2 + 1) * 2 + 0], 110.0f) << name;
  }
  const ScriptValueRecord& b3 = r["b3"];
  ASSERT_EQ(b3.width, 1);
  ASSERT_EQ(b3.height, 2);
  ASSERT_EQ(b3.depth, 1);
  EXPECT_EQ(b3.pixels[1], 331.0f);
}

TEST(ScriptIndexing, SubStacksAndArrayElements) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image3d v(4, 4, 3); number x; number y; number z;\n"
      "for (z = 0; z < 3; z++) for (y = 0; y < 4; y++) for (x = 0; x < 4; x++) v[x, y, z] = x + 10 * y + 100 * z;\n"
      "imagestack s = v; imagestack a = s[0:2, 1:3, 1:3]; imagestack b = s[1, 0, 1, 3, 2, 3];\n"
      "imagestack c = s[0:64, 0:64, 0:1]; imagestack one = s[1:1, 2:2, 2:2];\n"
      "image im(10, 10); for (y = 0; y < 10; y++) for (x = 0; x < 10; x++) im[x, y] = x + 10 * y;\n"
      "image arr[2]; arr[1] = im; number p = arr[1][3, 2]; image whole = arr[1][0, 0, 9, 9];\n"
      "image part = arr[1][0:4, 0:4]; arr[1][3, 2] += 5; number p2 = arr[1][3, 2];\n"
      "image3d vs[1]; vs[0] = v; number w = vs[0][1, 2, 2]; image3d box = vs[0][0:2, 0:2, 0:2];\n"
      "imagestack ss[1]; ss[0] = s; imagestack d = ss[0][0:1, 0:1, 0:3];\n"
      "cmplx zs[2]; zs[1].set(3, 4); number m = zs[1].modulus(); cmplx zero = zs[0];\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  // x 0 to 1, y 1 to 2, images 1 and 2, in both orders of the indices.
  for (const char* name : {"a", "b"}) {
    const ScriptValueRecord& k = r[name];
    EXPECT_EQ(k.type, IMAGESTACK) << name;
    ASSERT_EQ(k.width, 2) << name;
    ASSERT_EQ(k.height, 2) << name;
    ASSERT_EQ(k.depth, 2) << name;
    EXPECT_EQ(k.pixels[0], 110.0f) << name;
    EXPECT_EQ(k.pixels[7], 221.0f) << name;
  }
  EXPECT_EQ(r["c"].width, 4);
  EXPECT_EQ(r["c"].depth, 1);
  ASSERT_EQ(r["one"].pixels.size(), 1u);
  EXPECT_EQ(r["one"].pixels[0], 221.0f);
  EXPECT_EQ(ScriptValueText(r["p"]), "23");
  EXPECT_EQ(ScriptValueText(r["p2"]), "28");
  // The element's own image changed; the image assigned to it did not.
  EXPECT_EQ(PixelOf(r["im"], 3, 2), 23.0f);
  EXPECT_EQ(r["whole"].width, 10);
  EXPECT_EQ(r["whole"].height, 10);
  EXPECT_EQ(r["part"].width, 4);
  EXPECT_EQ(r["part"].height, 4);
  EXPECT_EQ(ScriptValueText(r["w"]), "221");
  EXPECT_EQ(r["box"].depth, 2);
  EXPECT_EQ(r["d"].depth, 3);
  EXPECT_EQ(r["d"].pixels[2], 200.0f);
  EXPECT_EQ(ScriptValueText(r["m"]), "5");
  EXPECT_EQ(ScriptValueText(r["zero"]), "0, 0");
  EXPECT_EQ(r["zs"].elements, (std::vector<std::string>{"0, 0", "3, 4"}));
}

// A stack built image by image in the script cuts like a stack read from a
// file: its first image gives it its size.
TEST(ScriptIndexing, SubStacksOfAStackBuiltInTheScript) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "imagestack st; for (number k = 0; k < 4; k++) { image im(16, 16, k + 0 * icol); st.AddImage(im); }\n"
      "imagestack whole = st[0:16, 0:16, 0:4]; imagestack part = st[0:8, 0:8, 1:3];\n"
      "imagestack comma = st[0, 0, 0, 8, 8, 2]; imagestack beyond = st[0:64, 0:64, 0:1];\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  const struct {
    const char* name;
    int width, height, depth;
    float first;  // the value of the first image (k)
  } boxes[] = {{"whole", 16, 16, 4, 0.0f}, {"part", 8, 8, 2, 1.0f}, {"comma", 8, 8, 2, 0.0f}, {"beyond", 16, 16, 1, 0.0f}};
  for (const auto& b : boxes) {
    const ScriptValueRecord& k = r[b.name];
    ASSERT_EQ(k.width, b.width) << b.name;
    ASSERT_EQ(k.height, b.height) << b.name;
    ASSERT_EQ(k.depth, b.depth) << b.name;
    const size_t plane = size_t(b.width) * size_t(b.height);
    for (int z = 0; z < b.depth; ++z)
      for (size_t i = 0; i < plane; ++i) ASSERT_EQ(k.pixels[size_t(z) * plane + i], b.first + float(z)) << b.name << " " << z;
  }
  ExpectScriptOutcome("a box beyond the built stack's images",
                      "imagestack st; image im(4, 4, 1); st.AddImage(im); imagestack t = st[0:4, 0:4, 1:2];",
                      "!Error: Outside Volume bounds");
}

// A complex value into one pixel is stored as a rectangle fill of it is: both
// parts into a complex image, the real part into a real one.
TEST(ScriptIndexing, AComplexValueIntoOnePixel) {
  ExpectScriptOutcome("two indices into a complex image",
                      "compleximage c(4, 4); cmplx z(1, -2); c[1, 2] = z; cmplx g = GetPixel(c, 1, 2);\n"
                      "c[3, 0] = 5; cmplx n = GetPixel(c, 3, 0); compleximage d(4, 4); d[1, 2, 1, 2] = z;\n"
                      "cmplx e = GetPixel(d, 2, 1);",
                      "g=1, -2;n=5, 0;e=1, -2");
  ExpectScriptOutcome("two indices into a real image", "image r(4, 4); cmplx z(3, 4); r[1, 1] = z; number p = r[1, 1];",
                      "p=3");
  ExpectScriptOutcome("a complex value outside the image", "compleximage c(4, 4); cmplx z(1, 1); c[4, 0] = z;",
                      "!Error: Outside Image bounds");
}

const IndexCase kStackAndElementErrors[] = {
    {"a stack box beyond the last image", "image3d v(2, 2, 2); imagestack s = v; imagestack t = s[0:2, 0:2, 5:9];",
     "!Error: Outside Volume bounds"},
    {"a stack box ending before its start", "image3d v(2, 2, 2); imagestack s = v; imagestack t = s[0:2, 0:2, 2:1];",
     "!Error: Outside Volume bounds"},
    {"a stack box with a colon in the wrong place", "image3d v(2, 2, 2); imagestack s = v; imagestack t = s[0:2: 0, 2, 0, 1];",
     "!comma expected"},
    {"a stack box cut short", "image3d v(2, 2, 2); imagestack s = v; imagestack t = s[0, 0, 0, 1, 1]; number a = 1;",
     "a=1"},
    {"a pixel of an array element outside", "image im(4, 4); image arr[1]; arr[0] = im; number a = arr[0][4, 0];",
     "!Error: Outside Image bounds"},
    {"a voxel of an array element outside", "image3d v(2, 2, 2); image3d arr[1]; arr[0] = v; arr[0][0, 0, 2] += 1;",
     "!Error: Outside Volume bounds"},
    {"an array element without an image gives no value: a keeps its own", "image arr[1]; number a = 1; a = arr[0]; ", "a=1"},
};

TEST(ScriptIndexing, StackAndElementErrors) {
  for (const IndexCase& c : kStackAndElementErrors) CheckIndexCase(c);
}

// Window tags served by the test: A1 a real 10 x 10 image, A2 a complex
// 4 x 4 image, A3 the section of a 4 x 4 x 3 volume.
class ScriptWindowTagTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::vector<float> real(100);
    for (int i = 0; i < 100; ++i) real[size_t(i)] = float(i);
    image = new TImage(10, 10, FloatData, real.data(), 1.0f);
    std::vector<float> complex(32);
    for (int i = 0; i < 16; ++i) {
      complex[size_t(2 * i)] = float(i);
      complex[size_t(2 * i + 1)] = 1.0f;
    }
    complexImage = new TImage(4, 4, ComplexFloatData, complex.data(), 1.0f);
    std::vector<float> voxels(48);
    for (int i = 0; i < 48; ++i) voxels[size_t(i)] = float(i);
    volume = new TImage3D(4, 4, 3, voxels.data(), FloatData, 90.0f, false);
    ScriptWindowHooks hooks;
    hooks.findImageWithWindowTag = [this](const char* tag) -> TImage* {
      if (qstricmp(tag, "A1") == 0) return image;
      if (qstricmp(tag, "A2") == 0) return complexImage;
      if (qstricmp(tag, "A3") == 0) return volume->currentImage;
      if (qstricmp(tag, "A4") == 0) return stack->mCurrentImage;
      if (qstricmp(tag, "A5") == 0) return transform;
      if (qstricmp(tag, "A6") == 0) return volumeTransform->currentImage;
      return nullptr;
    };
    hooks.setImageWindowTitle = [this](TImage* titled, const char* text) {
      titles.push_back({titled, text});
    };
    previous = SetScriptWindowHooks(hooks);
    stack = new TImageStack(volume);
    std::vector<float> spectrum(32);
    for (int i = 0; i < 16; ++i) {
      spectrum[size_t(2 * i)] = float(i + 1);
      spectrum[size_t(2 * i + 1)] = -1.0f;
    }
    transform = new TImage(4, 4, ComplexFloatData, spectrum.data(), 1.0f);
    transform->mRealSpace = false;
    transform->GetArray()->storageMode = ReciprocalSpaceStorage;
    std::vector<float> voxelSpectrum(16);
    for (int i = 0; i < 8; ++i) {
      voxelSpectrum[size_t(2 * i)] = float(i + 1);
      voxelSpectrum[size_t(2 * i + 1)] = 0.5f;
    }
    volumeTransform = new TImage3D(2, 2, 2, voxelSpectrum.data(), ComplexFloatData, 90.0f, false);
    volumeTransform->realSpace = 0;
    volumeTransform->array->storageMode = ReciprocalSpaceStorage;
  }
  void TearDown() override {
    SetScriptWindowHooks(previous);
    delete image;
    delete complexImage;
    // Deleting the volume takes its section.
    delete volume;
    delete stack;
    delete transform;
    delete volumeTransform;
  }
  TImage* image = nullptr;
  TImage* complexImage = nullptr;
  TImage3D* volume = nullptr;
  // A4: a stack of the volume's three sections.
  TImageStack* stack = nullptr;
  // A5: a 4 x 4 transform in FFT order, element i holding (i + 1, -1).
  TImage* transform = nullptr;
  // A6: the section of a 2 x 2 x 2 transform, voxel i holding (i + 1, 0.5).
  TImage3D* volumeTransform = nullptr;
  std::vector<std::pair<TImage*, std::string>> titles;
  ScriptWindowHooks previous;
};

TEST_F(ScriptWindowTagTest, TagRegionsIncludeTheirEnds) {
  ScriptHarness harness;
  const ScriptRunResult small = harness.Run("image t = A1[0, 0, 4, 4];");
  ASSERT_TRUE(small.messages.isEmpty()) << small.messages.join(" | ").toStdString();
  EXPECT_EQ(small["t"].width, 5);
  EXPECT_EQ(small["t"].height, 5);
  const ScriptRunResult whole = harness.Run("image t = A1[0, 0, 9, 9];");
  EXPECT_EQ(whole["t"].width, 10);
  EXPECT_EQ(whole["t"].height, 10);
  const ScriptRunResult colon = harness.Run("image t = A1[0:4, 0:4];");
  ASSERT_EQ(colon.messages.size(), 1);
  EXPECT_TRUE(colon.messages[0].startsWith("comma expected in line 1")) << colon.messages[0].toStdString();
  const ScriptRunResult outside = harness.Run("number a = 1 + A1[10, 0];");
  ASSERT_EQ(outside.messages.size(), 1);
  EXPECT_TRUE(outside.messages[0].startsWith("Error: Outside Image bounds"));
}

TEST_F(ScriptWindowTagTest, ComplexPixelsThroughTagAndVariable) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "number a = A2[1, 2];\n"
      "compleximage c = A2; c[1, 2] += 3; cmplx p = c[1, 2]; c[1, 2] *= 2; cmplx q = c[1, 2];\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  // Pixel (1, 2) holds 9 + 1i: the tag reads the real part.
  EXPECT_EQ(ScriptValueText(r["a"]), "9");
  EXPECT_EQ(ScriptValueText(r["p"]), "12, 1");
  EXPECT_EQ(ScriptValueText(r["q"]), "24, 2");
  // The window's image is untouched by changes of the copy.
  EXPECT_EQ(complexImage->GetArray()->data[2 * 9], 9.0f);
}

TEST_F(ScriptWindowTagTest, SectionTagReadsItsVolume) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run("number a = A3[1, 2, 1]; image3d b = A3[0:2, 0:2, 1:3];");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(ScriptValueText(r["a"]), "25");
  EXPECT_EQ(r["b"].width, 2);
  EXPECT_EQ(r["b"].height, 2);
  EXPECT_EQ(r["b"].depth, 2);
  EXPECT_EQ(r["b"].pixels[0], 16.0f);
  const ScriptRunResult outside = harness.Run("number a = A3[0, 0, 3];");
  ASSERT_EQ(outside.messages.size(), 1);
  EXPECT_TRUE(outside.messages[0].startsWith("Error: Outside Volume bounds"));
}

// A stack's tag gives a copy of the whole stack; brackets apply from its
// second reference on, to the window's stack.
TEST_F(ScriptWindowTagTest, StackTags) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "imagestack whole = A4; imagestack box = A4[0:2, 1:3, 1:3]; box[0, 0, 0, 1, 1, 1];\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(r["whole"].type, IMAGESTACK);
  EXPECT_EQ(r["whole"].depth, 3);
  EXPECT_EQ(r["whole"].width, 4);
  ASSERT_EQ(r["box"].depth, 2);
  ASSERT_EQ(r["box"].width, 2);
  ASSERT_EQ(r["box"].height, 2);
  // Voxel (0, 1, 1) of the volume is 16 + 4.
  EXPECT_EQ(r["box"].pixels[0], 20.0f);
  EXPECT_EQ(stack->NumberOfImages(), 3);
  const ScriptRunResult first = harness.Run("imagestack box = A4[0:2, 1:3, 1:3];");
  ASSERT_EQ(first.messages.size(), 1);
  EXPECT_TRUE(first.messages[0].startsWith("semicolon expected in line 1")) << first.messages[0].toStdString();
}

// A centred mask selects from a transform around zero frequency: the
// condition's pixel (x, y) stands for the element (x - 2, y - 2) of the
// 4 x 4 transform, wrapped.
TEST_F(ScriptWindowTagTest, SelectionInFourierSpace) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image m(4, 4); m[2, 2] = 1; m[0, 0] = 1; m[3, 2] = 1; compleximage f = A5;\n"
      "compleximage t = tert(m, f, 0); compleximage c = m ? f : 0; image plain = tert(m, 7, 0);\n"
      "compleximage both = tert(m, f, f * 0 + 100);\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  for (const char* name : {"t", "c"}) {
    const ScriptValueRecord& v = r[name];
    ASSERT_TRUE(v.complex) << name;
    ASSERT_EQ(v.pixels.size(), 32u) << name;
    for (int i = 0; i < 16; ++i) {
      // (2, 2) -> element 0, (0, 0) -> element 10, (3, 2) -> element 1.
      const bool chosen = i == 0 || i == 10 || i == 1;
      EXPECT_EQ(v.pixels[size_t(2 * i)], chosen ? float(i + 1) : 0.0f) << name << " " << i;
      EXPECT_EQ(v.pixels[size_t(2 * i + 1)], chosen ? -1.0f : 0.0f) << name << " " << i;
    }
  }
  // A real operand leaves the result in real space, addressed plainly.
  EXPECT_EQ(r["plain"].pixels[2 * 4 + 2], 7.0f);
  EXPECT_EQ(r["plain"].pixels[0], 7.0f);
  EXPECT_EQ(r["plain"].pixels[1], 0.0f);
  // b is read at the same centred places as a.
  EXPECT_EQ(r["both"].pixels[2 * 5], 100.0f);
  EXPECT_EQ(r["both"].pixels[2 * 0], 1.0f);
  // Voxel (1, 0, 0) of the condition stands for element (0, 1, 1) = 6.
  const ScriptRunResult v = harness.Run(
      "image3d m(2, 2, 2); m[1, 0, 0] = 1; compleximage3d f = A6; compleximage3d t = tert(m, f, 0);");
  ASSERT_TRUE(v.messages.isEmpty()) << v.messages.join(" | ").toStdString();
  ASSERT_TRUE(v["t"].complex);
  ASSERT_EQ(v["t"].pixels.size(), 16u);
  for (int i = 0; i < 8; ++i) {
    const bool chosen = i == 6;
    EXPECT_EQ(v["t"].pixels[size_t(2 * i)], chosen ? float(i + 1) : 0.0f) << i;
    EXPECT_EQ(v["t"].pixels[size_t(2 * i + 1)], chosen ? 0.5f : 0.0f) << i;
  }
}

TEST_F(ScriptWindowTagTest, SetNameNamesStacksAndTitlesTheirWindows) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run("SetName(A4, \"series\"); SetName(A1, \"probe\"); imagestack s = A4;");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(stack->mName, "series");
  EXPECT_EQ(stack->mCurrentImage->GetName(), "series");
  EXPECT_EQ(image->GetName(), "probe");
  EXPECT_EQ(r["s"].imageName, "series");
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[0].first, stack->mCurrentImage);
  EXPECT_EQ(titles[0].second, "series");
  EXPECT_EQ(titles[1].first, image);
  const ScriptRunResult empty = harness.Run("imagestack e; SetName(e, \"x\");");
  ASSERT_EQ(empty.messages.size(), 1);
  EXPECT_EQ(empty.messages[0], "The Image e does not exist");
}

}  // namespace scriptIndexingTest

namespace scriptImplicitTest {

using scriptIndexingTest::PixelOf;

float VoxelOf(const ScriptValueRecord& r, int x, int y, int z) {
  return r.pixels[(size_t(z) * size_t(r.height) + size_t(y)) * size_t(r.width) + size_t(x)];
}

TEST(ScriptImplicitImages, CoordinateImagesFollowTheTarget) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image row(4, 4); row = irow; image col(4, 4); col = icol; image rad(4, 4); rad = IRadius;\n"
      "image r5(5, 5); r5 = iradius; image r6(6, 6); r6 = iradius; image t5(5, 5); t5 = itheta;\n"
      "image3d pl(4, 3, 8); pl = iplane; image3d pts(4, 3, 8); pts = ipoints + iplane * 0;\n"
      "image3d pts2(4, 3, 8); pts2 = ipoints + iplane * 0; image3d row3(4, 3, 8); row3 = irow;\n"
      "image again(4, 4); again = irow * 2; image w(2, 2); w = iwidth + iheight * 10;\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(PixelOf(r["row"], x, y), float(y));
      EXPECT_EQ(PixelOf(r["col"], x, y), float(x));
    }
  EXPECT_EQ(PixelOf(r["rad"], 2, 2), 0.0f);
  EXPECT_NEAR(PixelOf(r["rad"], 0, 0), std::sqrt(8.0), 1e-6);
  EXPECT_EQ(PixelOf(r["r5"], 2, 2), 0.0f);
  EXPECT_EQ(PixelOf(r["r6"], 3, 3), 0.0f);
  EXPECT_NEAR(PixelOf(r["r6"], 0, 3), 3.0, 1e-6);
  EXPECT_NEAR(PixelOf(r["t5"], 3, 2), 0.0, 1e-6);
  EXPECT_NEAR(PixelOf(r["t5"], 2, 3), M_PI / 2, 1e-6);
  EXPECT_NEAR(PixelOf(r["t5"], 1, 2), M_PI, 1e-6);
  ASSERT_EQ(r["pl"].depth, 8);
  EXPECT_EQ(VoxelOf(r["pl"], 3, 2, 5), 5.0f);
  // width x height x depth on every read.
  EXPECT_EQ(VoxelOf(r["pts"], 1, 1, 1), 96.0f);
  EXPECT_EQ(VoxelOf(r["pts2"], 1, 1, 1), 96.0f);
  // irow made 2-D above is rebuilt 3-D, then 2-D again.
  EXPECT_EQ(VoxelOf(r["row3"], 1, 2, 7), 2.0f);
  EXPECT_EQ(PixelOf(r["again"], 0, 3), 6.0f);
  EXPECT_EQ(PixelOf(r["w"], 1, 1), 22.0f);
}

// A volume one section deep has a plane for its coordinate images: the
// plane fills the one section, real or complex.
TEST(ScriptImplicitImages, AOneSectionVolumeTakesAPlane) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image3d c(2, 2, 1, icol + 20); image3d s(3, 2, 1); s = irow * 2;\n"
      "compleximage3d z(2, 2, 1, icol); image p(2, 2, 5); image3d f(2, 2, 1); f = p;\n"
      "compleximage q(2, 1); q[1, 0] = complex(3, 4); image3d k(2, 1, 1, 7); k = q;\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  ASSERT_EQ(r["c"].depth, 1);
  ASSERT_EQ(r["c"].width, 2);
  EXPECT_EQ(r["c"].pixels, (std::vector<float>{20, 21, 20, 21}));
  ASSERT_EQ(r["s"].width, 3);
  EXPECT_EQ(r["s"].pixels, (std::vector<float>{0, 0, 0, 2, 2, 2}));
  ASSERT_TRUE(r["z"].complex);
  EXPECT_EQ(r["z"].pixels, (std::vector<float>{0, 0, 1, 0, 0, 0, 1, 0}));
  EXPECT_EQ(r["f"].pixels, (std::vector<float>{5, 5, 5, 5}));
  ASSERT_TRUE(r["k"].complex);
  EXPECT_EQ(r["k"].pixels, (std::vector<float>{0, 0, 3, 4}));
  ExpectScriptOutcome("a plane of another size", "image3d c(3, 2, 1); image p(2, 2); c = p;",
                      "!Error: The Image3D c does not exist");
}

const scriptIndexingTest::IndexCase kImplicitCases[] = {
    {"a coordinate image for a number target", "number x; x = irow;", "!Error: unknown image dimensions"},
    {"iplane for a 2-D target", "image a(4, 4); a = iplane;", "!Error: unknown image dimensions"},
    {"a size name without a target", "number x; x = iwidth;", "!Error: unknown image dimensions"},
    {"idepth needs no target", "number x; x = idepth;", "x=0"},
    // A coordinate image is reused, with what the script wrote into it,
    // until a target of another size rebuilds it.
    {"reuse and rebuild by size",
     "image a(4, 4); a = irow; irow[1, 1] = 50; image b(4, 4); b = irow; number p = b[1, 1];\n"
     "image c(3, 3); c = irow; number q = c[1, 1];",
     "p=50;q=1"},
};

TEST(ScriptImplicitImages, Errors) {
  for (const auto& c : kImplicitCases) scriptIndexingTest::CheckIndexCase(c);
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run("image a(4, 4); a = iphi;");
  EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  // iphi outside an image expression gives no value: a keeps its image.
  EXPECT_TRUE(r["a"].hasObject);
  EXPECT_EQ(r["a"].width, 4);
}

}  // namespace scriptImplicitTest

namespace scriptComparisonTest {

using scriptIndexingTest::PixelOf;

// The operators themselves, by the kinds of their operands.
TEST(ScriptComparisonOperators, OperatorTable) {
  TVariable i3, i2, x25, x37, z, s1, s2;
  i3.SetInt(3);
  i2.SetInt(2);
  x25.SetNumber(2.5f);
  x37.SetNumber(3.7f);
  z.SetComplex(Cmplx{1.0f, 2.0f});
  s1.SetString("abc");
  s2.SetString("abd");
  struct Row {
    const char* what;
    TVariable* value;
    int type;
    float number;
  };
  const Row rows[] = {
      {"2 < 3", i2 < i3, INT, 1.0f},
      {"2.5 < 3", x25 < i3, NUMBER, 1.0f},
      {"3 < 2.5", i3 < x25, INT, 0.0f},
      {"3 == 3.7", i3 == x37, INT, 1.0f},
      {"3.7 == 3", x37 == i3, NUMBER, 1.0f},
      {"3.7 != 3", x37 != i3, NUMBER, 0.0f},
      {"3 != 3.7", i3 != x37, NUMBER, 0.0f},
      {"z == z", z == z, NUMBER, 1.0f},
      {"z != z", z != z, NUMBER, 0.0f},
      {"abc == abd", s1 == s2, NUMBER, 0.0f},
      {"abc != abd", s1 != s2, NUMBER, 1.0f},
      {"0.5 && 3", x25 && i3, NUMBER, 1.0f},
      {"3 || 2.5", i3 || x25, INT, 1.0f},
      {"z < 3", z < i3, UNTYPED, 0.0f},
      {"abc < abd", s1 < s2, UNTYPED, 0.0f},
  };
  for (const Row& r : rows) {
    ASSERT_NE(r.value, nullptr) << r.what;
    EXPECT_EQ(r.value->type, r.type) << r.what;
    if (r.type == INT || r.type == NUMBER) EXPECT_EQ(r.value->GetNumber(), r.number) << r.what;
    if (r.type == UNTYPED) EXPECT_EQ(r.value->object, nullptr) << r.what;
    delete r.value;
  }
}

const scriptIndexingTest::IndexCase kLevelCases[] = {
    // An INT divided by 2 truncates: d and e show the kind.
    {"levels give INT",
     "number a = 2.5 < 3; number b = 0.5 && 1; number c = 0.5 || 1; number d = (2.5 < 3) / 2; number e = (1 || 0) / 2;",
     "a=1;b=0;c=1;d=0;e=0"},
    {"the conditional without its image", "image m(2, 2, 1); image x; image r = m ? x : 0;",
     "!Error: Condition TRUE is trying to assign a nullptr image"},
    {"the conditional without a colon", "number a = 1 ? 2 3;", "!Error: : Expected"},
    {"strings compare", "string s = \"abc\"; string t = \"abd\"; number a = s == t; number b = s != t;", "a=0;b=1"},
    {"tert by a number", "number a = tert(1, 2, 3); number b = tert(0.4, 2, 3);", "a=2;b=3"},
    {"tert chooses a copy", "image m(2, 2, 7); image r = tert(1, m, 0); r[0, 0] = 1; number a = m[0, 0];", "a=7"},
    {"tert without an image", "image m(2, 2); image x; image r = tert(m, x, 0);",
     "!Error: Condition True yields a nullptr image"},
    {"tert missing a comma", "number a = tert(1, 2 3);", "!comma expected"},
    {"tert of different sizes", "image m(2, 2); image a(3, 3); image r = tert(m, a, 0);",
     "!Error: Images need to have the same dimensions"},
    {"comparison of different sizes", "image a(2, 2); image b(2, 3); image r = a < b;",
     "!Error: Images need to have the same dimensions"},
    {"logic of different sizes", "image a(2, 2); image b(3, 2); image r = a && b;",
     "!Error: Images need to have the same dimensions"},
    {"conditional of different sizes", "image m(2, 2); image a(3, 3); image r = m ? a : 0;",
     "!Error: Images need to have the same dimensions"},
    {"volumes of different sizes", "image3d a(2, 2, 2); image3d b(2, 2, 3); image3d r = a == b;",
     "!Error: Images need to have the same dimensions"},
};

TEST(ScriptComparisonOperators, InScripts) {
  for (const auto& c : kLevelCases) scriptIndexingTest::CheckIndexCase(c);
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image img(4, 4); img[1, 2] = 150; img[3, 3] = 101; img[0, 0] = 100;\n"
      "image m = img > 100; image e = img == 100; image n = img != 0;\n"
      "image sel = tert(m, 5, 0); image both = tert(m, img, 9);\n"
      "image3d v(2, 2, 2); v[1, 1, 1] = 3; image3d vm = v == 3;\n"
      "compleximage z(4, 4); cmplx w(0, 2); z[1, 2] += w; compleximage zc = tert(m, z, 9); image bc = tert(m, img, z);\n"
      "compleximage cc = m ? z : 9; image zm = z > 1; image zr = z == 0;\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  ASSERT_EQ(r["m"].width, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool big = (x == 1 && y == 2) || (x == 3 && y == 3);
      EXPECT_EQ(PixelOf(r["m"], x, y), big ? 1.0f : 0.0f);
      EXPECT_EQ(PixelOf(r["sel"], x, y), big ? 5.0f : 0.0f);
      EXPECT_EQ(PixelOf(r["both"], x, y), big ? (x == 1 ? 150.0f : 101.0f) : 9.0f);
      EXPECT_EQ(PixelOf(r["e"], x, y), x == 0 && y == 0 ? 1.0f : 0.0f);
    }
  EXPECT_EQ(PixelOf(r["n"], 1, 2), 1.0f);
  EXPECT_EQ(PixelOf(r["n"], 2, 2), 0.0f);
  // A complex a makes the result complex; a real image a keeps it real, and
  // a complex b then gives its real parts.
  for (const char* name : {"zc", "cc"}) {
    const ScriptValueRecord& zc = r[name];
    ASSERT_TRUE(zc.complex) << name;
    ASSERT_EQ(zc.pixels.size(), 32u) << name;
    EXPECT_EQ(zc.pixels[2 * 9], 0.0f) << name;
    EXPECT_EQ(zc.pixels[2 * 9 + 1], 2.0f) << name;
    EXPECT_EQ(zc.pixels[0], 9.0f) << name;
    EXPECT_EQ(zc.pixels[1], 0.0f) << name;
  }
  // Complex pixels compare by their real parts: (0, 2) is not above 1.
  EXPECT_EQ(PixelOf(r["zm"], 1, 2), 0.0f);
  EXPECT_EQ(PixelOf(r["zr"], 1, 2), 1.0f);
  EXPECT_FALSE(r["bc"].complex);
  EXPECT_EQ(PixelOf(r["bc"], 1, 2), 150.0f);
  EXPECT_EQ(PixelOf(r["bc"], 0, 0), 0.0f);
  ASSERT_EQ(r["vm"].depth, 2);
  EXPECT_EQ(r["vm"].pixels[7], 1.0f);
  EXPECT_EQ(r["vm"].pixels[0], 0.0f);
}

}  // namespace scriptComparisonTest
