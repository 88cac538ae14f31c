// The rotational average, histogram and entropy builtins with the image
// analysis installed; the histogram and entropy references come from
// make_statistics_reference.py (numpy), the chi-square ones from
// make_chi_square_reference.py.

#include <gtest/gtest.h>

#include <QFile>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "display/ui/TGraphWindow.h"
#include "image/TImage.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptRunObserver.h"
#include "script/values/TVariable.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

// a(x, y) = (7x + 3y) mod 11 + 1 on 16 x 8 pixels.
const char* kModuloImage =
    "image a(16, 8);\n"
    "for (number y = 0; y < 8; y++) for (number x = 0; x < 16; x++) {\n"
    "  number v = 7 * x + 3 * y; while (v >= 11) v = v - 11;\n  a[x, y] = v + 1;\n}\n";

class ScriptStatisticsTest : public GraphWindowTest {
protected:
  struct Values {
    std::map<std::string, float> numbers;
    std::map<std::string, std::vector<float>> images;  // pixels (pairs for complex data)
  };
  Values Run(const std::string& text) {
    Values values;
    SetScriptRunObserver([&values](const std::vector<const TVariable*>& variables) {
      for (const TVariable* v : variables) {
        if (v->IsNumber()) values.numbers[v->name] = v->GetNumber();
        if (v->IsImageKind() && v->Image() && v->Image()->GetArray()) {
          const TArray* a = v->Image()->GetArray();
          values.images[v->name].assign(a->data, a->data + a->FloatCount());
        }
      }
    });
    ExecuteScript(text.data(), long(text.size()));
    SetScriptRunObserver(nullptr);
    return values;
  }
  CapturingMessageSink mSink;
};

TEST_F(ScriptStatisticsTest, RadialAverageSizesAndWhatItChanges) {
  Values v = Run("image sq(256, 256, 1); image wide(256, 128, 1);\n"
                 "image p = RadialAverage(sq); image q = RadialAverage(wide);\n"
                 "image r(32, 32); r = iradius; image r0 = r; image flat = RadialAverage(r, 2);\n"
                 "number changed = max(abs(r - r0));\n"
                 "compleximage c = complex(r0, r0); compleximage c0 = c; compleximage cflat = RadialAverage(c, 2);\n"
                 "number cchanged = max(abs(c - c0));\n"
                 "compleximage f = fft(r0); compleximage f0 = f; image fp = RadialAverage(f);\n"
                 "number fchanged = max(abs(f - f0));\n"
                 "image none = RadialAverage(r0, 3);\n");
  ASSERT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join("|").toStdString();
  ASSERT_EQ(v.images["p"].size(), 128u);
  ASSERT_EQ(v.images["q"].size(), 128u);
  EXPECT_FLOAT_EQ(v.images["p"][127], 1.0f);
  EXPECT_FLOAT_EQ(v.images["q"][63], 1.0f);
  EXPECT_FLOAT_EQ(v.images["q"][64], 0.0f);
  EXPECT_FLOAT_EQ(v.images["q"][127], 0.0f);
  // The real image is written back, the complex one and a profile of a
  // Fourier transform leave the caller's data alone.
  EXPECT_GT(v.numbers["changed"], 0.0f);
  EXPECT_EQ(v.numbers["cchanged"], 0.0f);
  EXPECT_EQ(v.numbers["fchanged"], 0.0f);
  EXPECT_EQ(v.images["fp"].size(), 2u * 16);  // a complex profile
  EXPECT_EQ(v.images.count("none"), 0u);
}

TEST_F(ScriptStatisticsTest, HistogramsAndEntropiesMatchNumpy) {
  QFile file(SourceTreePath("tests/image/ui/window/statistics_reference.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  std::istringstream reference(file.readAll().toStdString());
  std::vector<float> counts(6);
  for (float& c : counts) reference >> c;
  double entropy = 0;
  reference >> entropy;

  Values v = Run(std::string(kModuloImage) +
                 "compleximage h = HistogramData(a, 6);\n"
                 "image five(8, 8, 5); compleximage one = HistogramData(five, 10);\n"
                 "number relative = RelativeEntropy(a, a); number cross = CrossEntropy(a, a);\n"
                 "image b = 2 * a + 3; number chi = ChiSquare(b, a);\n"
                 "Histogram(a, 6);\n");
  ASSERT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join("|").toStdString();
  const std::vector<float>& h = v.images["h"];
  ASSERT_EQ(h.size(), 2u * 7);
  for (int i = 0; i < 6; ++i) {
    // Labels half a bin below each lower edge: min 1, delta 2.
    EXPECT_FLOAT_EQ(h[2 * i], 2.0f * float(i)) << i;
    EXPECT_EQ(h[2 * i + 1], counts[size_t(i)]) << i;
  }
  EXPECT_EQ(h[13], 0.0f);
  // All 64 pixels equal: the range 4.5 to 5.5, one bin holds them all.
  const std::vector<float>& one = v.images["one"];
  ASSERT_EQ(one.size(), 2u * 11);
  int filled = 0;
  for (int i = 0; i < 11; ++i) filled += one[2 * i + 1] == 64.0f;
  EXPECT_EQ(filled, 1);
  EXPECT_NEAR(v.numbers["relative"], 0.0f, 1e-6f);
  EXPECT_NEAR(v.numbers["cross"], entropy, 1e-4);
  EXPECT_NEAR(v.numbers["chi"], 0.0f, 1e-6f);
  ASSERT_FALSE(TGraphWindow::qGraphWindowList.isEmpty());
  EXPECT_EQ(TGraphWindow::qGraphWindowList.last()->windowTitle().contains("Histogram of a"), true);
}

// The reference comes from make_chi_square_reference.py (numpy) over the
// same images.
TEST_F(ScriptStatisticsTest, ChiSquareMatchesNumpy) {
  QFile file(SourceTreePath("tests/image/ui/window/chi_square_reference.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  std::istringstream reference(file.readAll().toStdString());
  double plain = 0, withErrors = 0, swappedWithErrors = 0, complexSum = 0;
  reference >> plain >> withErrors >> swappedWithErrors >> complexSum;

  Values v = Run("image a(12, 10); a = sin(0.5 * icol) + 0.3 * irow;\n"
                 "image b(12, 10); b = a * a + 0.1 * cos(icol * irow);\n"
                 "image e(12, 10); e = 0.05 * icol;\n"
                 "number plain = ChiSquare(a, b); number errors = ChiSquare(a, b, e);\n"
                 "number swapped = ChiSquare(b, a, e);\n"
                 "compleximage p = complex(a, b); compleximage q = complex(b, a); number both = ChiSquare(p, q);\n");
  ASSERT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join("|").toStdString();
  EXPECT_NEAR(v.numbers["plain"], plain, 1e-4 * plain);
  EXPECT_NEAR(v.numbers["errors"], withErrors, 1e-4 * withErrors);
  EXPECT_NEAR(v.numbers["swapped"], swappedWithErrors, 1e-4 * swappedWithErrors);
  EXPECT_NEAR(v.numbers["both"], complexSum, 1e-4 * complexSum);
}

TEST_F(ScriptStatisticsTest, RefusedArguments) {
  ExpectOneScriptMessage({
      {"image a(8, 8); compleximage h = HistogramData(a, 1);", "Error: HistogramData needs at least 2 bins"},
      // Counts beyond the int range are no small counts.
      {"image a(8, 8); Histogram(a, 3e9);", "Error: Histogram takes at most 2147483520 bins"},
      {"image a(8, 8); compleximage h = HistogramData(a, 1e30);", "Error: HistogramData takes at most 2147483520 bins"},
      {"compleximage c(8, 8); Histogram(c, 4);", "Error: The Image c must be real"},
      {"image a(8, 8); image b(4, 8); number e = RelativeEntropy(a, b);", "Images need to have the same dimensions"},
      {"image a(8, 8); image b(4, 8); number e = CrossEntropy(a, b);", "Images need to have the same dimensions"},
      {"image a(8, 8); image b(4, 8); number e = ChiSquare(a, b);", "Images need to have the same dimensions"},
      {"vector v(3); image r = RadialAverage(v);", "Error: Argument v to RadilaAverage is not an image"},
  });
}

}  // namespace
