// The calculator's elements and stack: functions of numbers and images,
// two-level operations, the moves between levels and the size check, with
// the image results compared with numpy's on the same pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/ui/calculator/CalculatorGlobals.h"
#include "image/ui/calculator/TImageCalculatorStack.h"
#include "image/ui/calculator/TImageCalculatorStackElement.h"
#include "tests/image/ui/calculator/CalculatorTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

using Element = TImageCalculatorStackElement;
using Op = std::function<void(Element&)>;

struct AngleModeScope {
  explicit AngleModeScope(int mode) : saved(gAngleMode) { gAngleMode = mode; }
  ~AngleModeScope() { gAngleMode = saved; }
  int saved;
};

struct NumberCase {
  const char* name;
  Op op;
  int angleMode;
  double input;
  double expected; // NaN: the element must be left unchanged
  const char* text; // expected text, or null
};

constexpr double kUnchanged = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(CalculatorElement, FunctionsOfNumbersFollowTheirDomains) {
  const double inf = std::numeric_limits<double>::infinity();
  const NumberCase cases[] = {
      {"sin 90 in degrees", [](Element& e) { e.sin(); }, 0, 90.0, 1.0, "1.000000"},
      {"sin 90 in radians", [](Element& e) { e.sin(); }, 1, 90.0, std::sin(90.0), nullptr},
      {"asin 2", [](Element& e) { e.asin(); }, 0, 2.0, kUnchanged, nullptr},
      {"asin 1 in degrees", [](Element& e) { e.asin(); }, 0, 1.0, 90.0, "90.000000"},
      {"acos -1.5", [](Element& e) { e.acos(); }, 1, -1.5, kUnchanged, nullptr},
      {"atan 1 in radians", [](Element& e) { e.atan(); }, 1, 1.0, std::atan(1.0), nullptr},
      {"percent 50", [](Element& e) { e.percent(); }, 1, 50.0, 0.5, "0.500000"},
      {"percent 150", [](Element& e) { e.percent(); }, 1, 150.0, kUnchanged, nullptr},
      {"percent -5", [](Element& e) { e.percent(); }, 1, -5.0, kUnchanged, nullptr},
      {"log -1", [](Element& e) { e.log(); }, 1, -1.0, kUnchanged, nullptr},
      {"log 0", [](Element& e) { e.log(); }, 1, 0.0, -inf, "-inf"},
      {"log2 8", [](Element& e) { e.log2(); }, 1, 8.0, 3.0, "3.000000"},
      {"sqrt -4", [](Element& e) { e.sqrt(); }, 1, -4.0, kUnchanged, nullptr},
      {"factorial 3.9", [](Element& e) { e.factorial(); }, 1, 3.9, 6.0, "6.000000"},
      {"factorial 20 (beyond 32 bits)", [](Element& e) { e.factorial(); }, 1, 20.0, 2432902008176640000.0, nullptr},
      {"round 2.5", [](Element& e) { e.round(); }, 1, 2.5, 3.0, nullptr},
      {"round -2.5", [](Element& e) { e.round(); }, 1, -2.5, -3.0, nullptr},
      {"cube root 27", [](Element& e) { e.x_root_3(); }, 1, 27.0, 3.0, nullptr},
      {"10^x of -9", [](Element& e) { e.pow10_x(); }, 1, -9.0, 1e-9, "1.0000000000e-09"},
      {"1/x of 3", [](Element& e) { e.inverse(); }, 1, 3.0, 1.0 / 3.0, "0.333333"},
      {"x^3 of -2", [](Element& e) { e.x_pow_3(); }, 1, -2.0, -8.0, "-8.000000"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    AngleModeScope mode(c.angleMode);
    Element e(c.input, "typed");
    c.op(e);
    EXPECT_EQ(e.mKind, kNumberElement);
    if (std::isnan(c.expected)) {
      EXPECT_EQ(e.mValue, c.input);
      EXPECT_STREQ(e.mText, "typed");
      continue;
    }
    if (std::isinf(c.expected)) {
      EXPECT_EQ(e.mValue, c.expected);
    } else {
      EXPECT_NEAR(e.mValue, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected)));
    }
    if (c.text) {
      EXPECT_STREQ(e.mText, c.text);
    }
  }
  // The cube root of a negative number is not a real power: NaN.
  Element negative(-8.0, "-8");
  negative.x_root_3();
  EXPECT_TRUE(std::isnan(negative.mValue));
}

TEST(CalculatorElement, NumberTextsShowSignificantDigits) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1.0 / 3.0, "0.333333"},          {-2.0, "-2.000000"},
      {1e-9, "1.0000000000e-09"},       {-1e-9, "-1.000000000e-09"},
      {1e20, "1.0000000000e+20"},       {123456789.125, "123456789.125000"},
      {0.0, "0.000000"},
  };
  for (const Case& c : cases) {
    char text[256];
    CalculatorNumberText(c.value, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.value;
    EXPECT_LE(std::strlen(text), 16u);
  }
}

TEST(CalculatorElement, StatisticsTurnAnImageIntoANumberAndFreeIt) {
  struct Case {
    const char* name;
    Op op;
    double expected;
  } cases[] = {
      {"Min", [](Element& e) { e.Min(); }, 1.0},
      {"Max", [](Element& e) { e.Max(); }, 4.0},
      {"Mean", [](Element& e) { e.Mean(); }, 2.5},
      {"Stdv", [](Element& e) { e.Stdv(); }, std::sqrt(1.25)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = TImage::numberOfAllocatedImages;
    Element e(ImageOf(2, 2, {1, 2, 3, 4}), "A", 0);
    c.op(e);
    EXPECT_EQ(e.mKind, kNumberElement);
    EXPECT_EQ(e.mImage, nullptr);
    EXPECT_NEAR(e.mValue, c.expected, 1e-6);
    EXPECT_EQ(TImage::numberOfAllocatedImages, before);
  }
  Element min(ImageOf(2, 2, {1, 2, 3, 4}), "A", 0);
  min.Min();
  EXPECT_STREQ(min.mText, "1.000000");
  // Statistics of a number do nothing.
  Element number(7.0, "7");
  number.Mean();
  EXPECT_EQ(number.mValue, 7.0);
}

TEST(CalculatorElement, FourierTransformAndBackRestoresARealImage) {
  const std::vector<float> pixels = {1, 5, -2, 3, 0.5f, 7, 8, -1};
  Element e(ImageOf(4, 2, pixels), "A", 0);
  e.fft();
  ASSERT_TRUE(e.mImage->IsComplex());
  EXPECT_EQ(e.mCount, 1);
  e.ifft();
  EXPECT_EQ(e.mCount, 2);
  ASSERT_FALSE(e.mImage->IsComplex());
  const std::vector<float> back = RealPixels(e.mImage);
  for (size_t i = 0; i < pixels.size(); ++i) EXPECT_NEAR(back[i], pixels[i], 1e-5f);

  // The transform of a complex image comes back complex.
  std::vector<float> wave = {1, 0, 0, 1, -1, 0, 0, -1};
  Element c(new TImage(2, 2, wave.data(), 90.0f, ComplexFloatData), "W", 0);
  c.fft();
  c.ifft();
  ASSERT_TRUE(c.mImage->IsComplex());
  const auto z = ComplexPixels(c.mImage);
  for (size_t i = 0; i < z.size(); ++i) {
    EXPECT_NEAR(z[i].real(), wave[2 * i], 1e-5f);
    EXPECT_NEAR(z[i].imag(), wave[2 * i + 1], 1e-5f);
  }
  // Transforms of a number do nothing.
  Element n(3.0, "3");
  n.fft();
  EXPECT_EQ(n.mKind, kNumberElement);
}

TEST(CalculatorElement, ImageFunctionsEqualNumpy) {
  struct Case {
    const char* reference;
    Op op;
  } cases[] = {
      {"sqrt_a", [](Element& e) { e.sqrt(); }},
      {"log_a", [](Element& e) { e.log(); }},
      {"fft_a", [](Element& e) { e.fft(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    Element e(ImageOfReference("a"), "A", 0);
    c.op(e);
    const CalculatorReference ref = LoadCalculatorReference(c.reference);
    const auto z = ComplexPixels(e.mImage);
    ASSERT_EQ(e.mImage->IsComplex(), ref.complex);
    ASSERT_EQ(z.size() * (ref.complex ? 2 : 1), ref.values.size());
    for (size_t i = 0; i < z.size(); ++i) {
      const double re = ref.complex ? ref.values[2 * i] : ref.values[i];
      const double im = ref.complex ? ref.values[2 * i + 1] : 0.0;
      EXPECT_NEAR(z[i].real(), re, 1e-5 * std::max(1.0, std::fabs(re))) << i;
      EXPECT_NEAR(z[i].imag(), im, 1e-5 * std::max(1.0, std::fabs(re))) << i;
    }
  }
}

TEST(CalculatorElement, DegreesScaleImagePixelsAroundTheFunction) {
  AngleModeScope degrees(0);
  Element e(ImageOf(2, 1, {90.0f, 30.0f}), "A", 0);
  e.sin();
  EXPECT_NEAR(RealPixels(e.mImage)[0], 1.0f, 1e-6f);
  EXPECT_NEAR(RealPixels(e.mImage)[1], 0.5f, 1e-6f);
  e.asin();
  EXPECT_NEAR(RealPixels(e.mImage)[0], 90.0f, 2e-2f);
  EXPECT_NEAR(RealPixels(e.mImage)[1], 30.0f, 1e-4f);
  EXPECT_EQ(e.mCount, 2);
}

TEST(CalculatorElement, CopiesOwnTheirImagesAndClearFreesThem) {
  const int before = TImage::numberOfAllocatedImages;
  {
    Element original(ImageOf(2, 1, {1, 2}), "A", 3);
    Element copy(&original);
    ASSERT_NE(copy.mImage, original.mImage);
    EXPECT_EQ(copy.mCount, 4);
    EXPECT_STREQ(copy.mName, "A");
    copy.sq();
    EXPECT_EQ(RealPixels(original.mImage)[1], 2.0f);
    EXPECT_EQ(RealPixels(copy.mImage)[1], 4.0f);
    copy.clear();
    EXPECT_EQ(copy.mKind, kNumberElement);
    EXPECT_STREQ(copy.mText, "0.");
    EXPECT_EQ(copy.mValue, 0.0);
    original = Element(5.0, "5");
    EXPECT_EQ(original.mImage, nullptr);
  }
  EXPECT_EQ(TImage::numberOfAllocatedImages, before);
}

// ---- the stack -------------------------------------------------------------------------------

namespace {

using StackOp = std::function<void(TImageCalculatorStack&)>;

} // namespace

TEST(CalculatorStack, TwoLevelOperationsOnNumbers) {
  struct Case {
    const char* name;
    StackOp op;
    double y, x, expected;
  } cases[] = {
      {"5 - 3", [](TImageCalculatorStack& s) { s.Subtract(); }, 5, 3, 2},
      {"5 / 3", [](TImageCalculatorStack& s) { s.Divide(); }, 5, 3, 5.0 / 3.0},
      {"5 + 3", [](TImageCalculatorStack& s) { s.Add(); }, 5, 3, 8},
      {"5 x 3", [](TImageCalculatorStack& s) { s.Multiply(); }, 5, 3, 15},
      {"x=2 to the y=3", [](TImageCalculatorStack& s) { s.x_pow_y(); }, 3, 2, 8},
      {"x=27 root y=3", [](TImageCalculatorStack& s) { s.x_root_y(); }, 3, 27, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImageCalculatorStack stack;
    FillStack(stack, {NumberElement(c.x), NumberElement(c.y), NumberElement(42)});
    c.op(stack);
    EXPECT_EQ(stack.Depth(), 2);
    EXPECT_NEAR(stack.Level(0)->mValue, c.expected, 1e-12);
    EXPECT_EQ(stack.Level(1)->mValue, 42.0);
  }
}

TEST(CalculatorStack, TwoLevelOperationsMixingNumbersAndImages) {
  struct Case {
    const char* name;
    StackOp op;
    bool yImage; // else x is the image
    double number;
    std::vector<float> pixels, expected;
  } cases[] = {
      {"10 - image", [](TImageCalculatorStack& s) { s.Subtract(); }, false, 10, {1, 2, 3, 4}, {9, 8, 7, 6}},
      {"10 / image", [](TImageCalculatorStack& s) { s.Divide(); }, false, 10, {1, 2, 3, 4}, {10, 5, 10.0f / 3, 2.5f}},
      {"image - 1", [](TImageCalculatorStack& s) { s.Subtract(); }, true, 1, {1, 2, 3, 4}, {0, 1, 2, 3}},
      {"2 to the image", [](TImageCalculatorStack& s) { s.x_pow_y(); }, true, 2, {0, 1, 2, 3}, {1, 2, 4, 8}},
      {"image to the 2", [](TImageCalculatorStack& s) { s.x_pow_y(); }, false, 2, {0, 1, 2, 3}, {0, 1, 4, 9}},
      {"ceiling 5", [](TImageCalculatorStack& s) { s.ceiling(); }, true, 5, {1, 6, 9, 5}, {1, 5, 5, 5}},
      {"floor 2", [](TImageCalculatorStack& s) { s.floor(); }, true, 2, {1, 6, -9, 5}, {2, 6, 2, 5}},
      {"image = 7", [](TImageCalculatorStack& s) { s.equalX(); }, true, 7, {1, 6, -9, 5}, {7, 7, 7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImageCalculatorStack stack;
    Element* image = ImageElement(ImageOf(2, 2, c.pixels));
    Element* number = NumberElement(c.number);
    FillStack(stack, c.yImage ? std::vector<Element*>{number, image} : std::vector<Element*>{image, number});
    c.op(stack);
    ASSERT_EQ(stack.Depth(), 1);
    ASSERT_TRUE(stack.Level(0)->IsImage());
    const std::vector<float> got = RealPixels(stack.Level(0)->mImage);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-5f) << i;
  }
  // ceiling with a number at y does nothing.
  TImageCalculatorStack stack;
  FillStack(stack, {NumberElement(5), NumberElement(9)});
  stack.ceiling();
  EXPECT_EQ(stack.Depth(), 2);
}

TEST(CalculatorStack, ImageArithmeticEqualsNumpy) {
  struct Case {
    const char* reference;
    StackOp op;
    bool xIsNumber;
  } cases[] = {
      {"a_plus_b", [](TImageCalculatorStack& s) { s.Add(); }, false},
      {"a_minus_b", [](TImageCalculatorStack& s) { s.Subtract(); }, false},
      {"a_times_3.5", [](TImageCalculatorStack& s) { s.Multiply(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    TImageCalculatorStack stack;
    Element* x = c.xIsNumber ? NumberElement(3.5) : ImageElement(ImageOfReference("b"), "B");
    FillStack(stack, {x, ImageElement(ImageOfReference("a"))});
    c.op(stack);
    const CalculatorReference ref = LoadCalculatorReference(c.reference);
    const std::vector<float> got = RealPixels(stack.Level(0)->mImage);
    ASSERT_EQ(got.size(), ref.values.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], float(ref.values[i])) << i;
    EXPECT_EQ(stack.Level(0)->mCount, 1);
  }
}

TEST(CalculatorStack, SizeMismatchLeavesTheStackAsItWas) {
  const StackOp ops[] = {
      [](TImageCalculatorStack& s) { s.Add(); },     [](TImageCalculatorStack& s) { s.Divide(); },
      [](TImageCalculatorStack& s) { s.x_pow_y(); }, [](TImageCalculatorStack& s) { s.x_root_y(); },
      [](TImageCalculatorStack& s) { s.equalX(); },  [](TImageCalculatorStack& s) { s.XiY(); },
      [](TImageCalculatorStack& s) { s.XexpIY(); },
  };
  for (const StackOp& op : ops) {
    CapturingMessageSink sink;
    TImageCalculatorStack stack;
    Element* x = ImageElement(ImageOf(2, 1, {1, 2}), "X");
    Element* y = ImageElement(ImageOf(1, 2, {4, 8}), "Y");
    FillStack(stack, {x, y});
    op(stack);
    ASSERT_EQ(sink.messages(), QStringList{"Images don't have the same dimensions"});
    EXPECT_EQ(stack.Level(0), x);
    EXPECT_EQ(stack.Level(1), y);
    EXPECT_EQ(RealPixels(y->mImage), (std::vector<float>{4, 8})); // not inverted by x_root_y
    EXPECT_EQ(y->mCount, 0);
  }
}

TEST(CalculatorStack, MovesBetweenLevels) {
  TImageCalculatorStack stack;
  Element *p = NumberElement(1), *q = NumberElement(2), *r = NumberElement(3);
  FillStack(stack, {p, q, r});
  stack.Roll();
  EXPECT_EQ(stack.Level(0), q);
  EXPECT_EQ(stack.Level(1), r);
  EXPECT_EQ(stack.Level(2), p);
  EXPECT_EQ(stack.Level(3), nullptr);

  FillStack(stack, {p = NumberElement(1)});
  stack.Roll();
  stack.Swap();
  EXPECT_EQ(stack.Level(0), p);
  EXPECT_EQ(stack.Depth(), 1);
  stack.Add(); // y empty: nothing
  EXPECT_EQ(stack.Level(0), p);

  FillStack(stack, {p = NumberElement(1), q = NumberElement(2)});
  stack.Swap();
  EXPECT_EQ(stack.Level(0), q);
  EXPECT_EQ(stack.Level(1), p);

  stack.Pop();
  stack.Pop();
  ASSERT_NE(stack.Level(0), nullptr);
  EXPECT_STREQ(stack.Level(0)->mText, "0.");
}

TEST(CalculatorStack, PushWithFiveLevelsFreesTheLastAndCopiesX) {
  const int before = TImage::numberOfAllocatedImages;
  {
    TImageCalculatorStack stack;
    FillStack(stack, {ImageElement(ImageOf(2, 1, {1, 2})), NumberElement(2), NumberElement(3), NumberElement(4),
                      ImageElement(ImageOf(1, 1, {9}))});
    stack.Push(true);
    EXPECT_EQ(stack.Depth(), 5);
    ASSERT_TRUE(stack.Level(0)->IsImage() && stack.Level(1)->IsImage());
    EXPECT_NE(stack.Level(0)->mImage, stack.Level(1)->mImage);
    EXPECT_EQ(RealPixels(stack.Level(0)->mImage), RealPixels(stack.Level(1)->mImage));
    EXPECT_EQ(stack.Level(4)->mValue, 4.0);
    EXPECT_EQ(TImage::numberOfAllocatedImages, before + 2);
    stack.clear();
    EXPECT_EQ(stack.Depth(), 1);
  }
  EXPECT_EQ(TImage::numberOfAllocatedImages, before);
}

TEST(CalculatorStack, ComplexCombinations) {
  // = x + iy with numbers: the image at level 2 becomes 1 + 2i everywhere and is x.
  TImageCalculatorStack stack;
  FillStack(stack, {NumberElement(1), NumberElement(2), ImageElement(ImageOf(2, 1, {5, 6}), "Z")});
  stack.equalXiY();
  ASSERT_EQ(stack.Depth(), 1);
  ASSERT_TRUE(stack.Level(0)->mImage->IsComplex());
  for (auto z : ComplexPixels(stack.Level(0)->mImage)) EXPECT_EQ(z, std::complex<float>(1, 2));
  EXPECT_EQ(stack.Level(0)->mCount, 1);

  // = x + iy needs an image at level 2.
  FillStack(stack, {NumberElement(1), NumberElement(2), NumberElement(3)});
  stack.equalXiY();
  EXPECT_EQ(stack.Depth(), 3);

  // x + iy and x e(iy) of two images.
  FillStack(stack, {ImageElement(ImageOf(2, 1, {3, -2})), ImageElement(ImageOf(2, 1, {4, 1}))});
  stack.XiY();
  ASSERT_EQ(stack.Depth(), 1);
  EXPECT_EQ(ComplexPixels(stack.Level(0)->mImage),
            (std::vector<std::complex<float>>{{3, 4}, {-2, 1}}));
  const float half = float(M_PI / 2);
  FillStack(stack, {ImageElement(ImageOf(2, 1, {2, -3})), ImageElement(ImageOf(2, 1, {0, half}))});
  stack.XexpIY();
  const auto z = ComplexPixels(stack.Level(0)->mImage);
  EXPECT_NEAR(z[0].real(), 2.0f, 1e-6f);
  EXPECT_NEAR(z[0].imag(), 0.0f, 1e-6f);
  EXPECT_NEAR(z[1].real(), 0.0f, 1e-6f);
  EXPECT_NEAR(z[1].imag(), -3.0f, 1e-6f); // a real amplitude keeps its sign

  // = x + iy with image x and number y: x made complex with iy added.
  FillStack(stack, {ImageElement(ImageOf(2, 1, {3, 4})), NumberElement(-1), ImageElement(ImageOf(2, 1, {0, 0}))});
  stack.equalXiY();
  EXPECT_EQ(ComplexPixels(stack.Level(0)->mImage), (std::vector<std::complex<float>>{{3, -1}, {4, -1}}));
}
