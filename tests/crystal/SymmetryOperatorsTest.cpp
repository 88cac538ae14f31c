// Generator codes, the change of setting and the operator texts.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// Rows (3 x 4) of an operator.
using Rows = std::array<std::array<double, 4>, 3>;

void ExpectRows(const TMatrix& m, const Rows& rows, const std::string& what) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m(r, c), rows[size_t(r)][size_t(c)], 1e-12) << what << " (" << r << "," << c << ")";
  EXPECT_EQ(m(3, 3), 1.0) << what;
}

}  // namespace

TEST(SymmetryOperators, GeneratorCodes) {
  struct Case {
    int rotation, translation;
    Rows rows;
  };
  const Case cases[] = {
      {040201, 0, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}},
      {0442201, 0, {{{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}}}},
      {054723, 0, {{{1, 0, 1, 0}, {-1, 1, 1, 0}, {0, -1, 1, 0}}}},
      {040201, 0x121200, {{{1, 0, 0, 0.5}, {0, 1, 0, 0.5}, {0, 0, 1, 0}}}},
      {040201, 0x141414, {{{1, 0, 0, 0.25}, {0, 1, 0, 0.25}, {0, 0, 1, 0.25}}}},
      {040201, 0x989898, {{{1, 0, 0, -0.125}, {0, 1, 0, -0.125}, {0, 0, 1, -0.125}}}},
      {040201, 0xb8b8b8, {{{1, 0, 0, -0.375}, {0, 1, 0, -0.375}, {0, 0, 1, -0.375}}}},
      {040201, 0x941400, {{{1, 0, 0, -0.25}, {0, 1, 0, 0.25}, {0, 0, 1, 0}}}},
      {040201, 0x231313, {{{1, 0, 0, 2.0 / 3}, {0, 1, 0, 1.0 / 3}, {0, 0, 1, 1.0 / 3}}}},
      {040201, 0x100000, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}},  // no denominator
  };
  for (const Case& c : cases) {
    TMatrix m;
    DecodeGeneratorCodes(c.rotation, c.translation, &m);
    ExpectRows(m, c.rows, std::to_string(c.rotation) + "/" + std::to_string(c.translation));
  }
  EXPECT_EQ(generators[0], 040201);
  EXPECT_EQ(generators[63], 0444601);
}

TEST(SymmetryOperators, InverseOfTheChangeOfSetting) {
  for (auto [rotation, translation] : {std::pair{054723, 0}, std::pair{040201, 0x141414}, std::pair{040201, 0x941494}}) {
    TMatrix p, q;
    DecodeGeneratorCodes(rotation, translation, &p);
    GetInverse(&p, &q);
    const TMatrix product = p * q;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(product(r, c), r == c ? 1.0 : 0.0, 1e-7) << rotation;
  }
  // In the second setting of a pure origin shift, the identity stays itself.
  EnsureCrystalResources();
  TCrystal crystal;
  crystal.mSecondSetting = true;
  crystal.mHasAlternativeSetting = true;
  DecodeGeneratorCodes(040201, 0x141414, &crystal.mPMatrix);
  GetInverse(&crystal.mPMatrix, &crystal.mQMatrix);
  TMatrix identity;
  crystal.DecodeGenerator(040201, 0, &identity);
  EXPECT_TRUE(crystal.IsIdentity(&identity));
}

TEST(SymmetryOperators, ReadingOperatorTexts) {
  struct Case {
    const char* text;
    Rows rows;
  };
  const Case cases[] = {
      {"X, Y, Z", {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}},
      {"y-x,-x,z+5/6", {{{-1, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 5.0 / 6}}}},
      {"-x , y+1/2 , -z+3/4", {{{-1, 0, 0, 0}, {0, 1, 0, 0.5}, {0, 0, -1, 0.75}}}},
      {"-1/4+y,x,z", {{{0, 1, 0, -0.25}, {1, 0, 0, 0}, {0, 0, 1, 0}}}},
      {"x+5/7,y+0.5,z+1", {{{1, 0, 0, 5.0 / 7}, {0, 1, 0, 0.5}, {0, 0, 1, 1}}}},
      {"x+11/12,2y,-z-0.125", {{{1, 0, 0, 11.0 / 12}, {0, 2, 0, 0}, {0, 0, -1, -0.125}}}},
      {"1/2-X,Y+1/2,-Z", {{{-1, 0, 0, 0.5}, {0, 1, 0, 0.5}, {0, 0, -1, 0}}}},
  };
  for (const Case& c : cases) {
    for (bool fixedForm : {false, true}) {
      TMatrix m;
      ASSERT_TRUE(fixedForm ? DecodeSymop(c.text, &m) : DecodeGeneralSymop(c.text, &m)) << c.text;
      ExpectRows(m, c.rows, c.text);
    }
  }
}

TEST(SymmetryOperators, TextsThatCannotBeReadAreRefusedAndNamed) {
  for (const char* text : {"x,y", "x,y,z,x", "a,b,c", "x+1/0,y,z", "x+,y,z", "x,,z", "x/2,y,z", "x+1/,y,z", ""}) {
    CapturingMessageSink sink;
    TMatrix m(2.0);
    EXPECT_FALSE(DecodeGeneralSymop(text, &m)) << text;
    EXPECT_FALSE(DecodeSymop(text, &m)) << text;
    EXPECT_EQ(m(0, 0), 2.0) << text;  // unchanged
    EXPECT_TRUE(sink.log().contains(QString("\"%1\"").arg(text))) << text;
  }
}

TEST(SymmetryOperators, WritingOperatorTexts) {
  struct Case {
    Rows rows;
    const char* general;
    const char* fixed;
    double foldedX;
  };
  const Case cases[] = {
      {{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}, "x,y,z", "x,y,z", 0},
      {{{{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}}}, "-x,-y,-z", "-x,-y,-z", 0},
      {{{{1, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 1.0 / 6}}}, "x-y,x,z+1/6", "x-y,x,z+1/6", 0},
      {{{{1, 0, 0, 0.75}, {0, 1, 0, 0.1}, {0, 0, 1, 0}}}, "x+3/4,y+0.100,z", "x+3/4,y+0.100,z", 0.75},
      {{{{1, 0, 0, -0.5}, {0, 1, 0, 0}, {0, 0, 1, 0}}}, "x+1/2,y,z", "x+1/2,y,z", 0.5},
      {{{{1, 0, 0, 0.3334}, {0, 1, 0, 1.25}, {0, 0, 1, -1}}}, "x+1/3,y+1/4,z", "x+1/3,y+1/4,z", 1.0 / 3},
      {{{{-1, 0, 0, 0}, {0, 1, 0, 0.5}, {0, 0, -1, 0}}}, "-x,y+1/2,-z", "-x,y+1/2,-z", 0},
      {{{{2, 0, 0, 0}, {0, 0.5, 0, 0}, {0, 0, 1, 0}}}, "2x,1/2y,z", "x,y,z", 0},
  };
  for (const Case& c : cases) {
    for (bool fixedForm : {false, true}) {
      TMatrix m;
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k) m(r, k) = c.rows[size_t(r)][size_t(k)];
      char text[128];
      if (fixedForm)
        EncodeSymop(text, &m);
      else
        EncodeGeneralSymop(text, &m);
      EXPECT_STREQ(text, fixedForm ? c.fixed : c.general);
      EXPECT_DOUBLE_EQ(m(0, 3), c.foldedX) << text;  // folded and snapped in the matrix too
      if (!fixedForm) {
        TMatrix back;
        ASSERT_TRUE(DecodeGeneralSymop(text, &back)) << text;
        for (int e = 0; e < 16; ++e) EXPECT_NEAR(back.m[e], m.m[e], 1e-9) << text;
      }
    }
  }
}

TEST(SymmetryOperators, ValueTexts) {
  const std::pair<double, const char*> encoded[] = {{1.0004, ""},      {2.0, "2"},  {0.3, "0.300000"},
                                                    {-0.5, "-0.500000"}, {0.5, "1/2"}, {0.8751, "7/8"},
                                                    {3.004, "3"}};
  for (const auto& [value, text] : encoded) {
    char out[64];
    EncodeValueText(value, out);
    EXPECT_STREQ(out, text) << value;
  }
  const std::pair<const char*, double> decoded[] = {
      {"x-1/2", -0.5}, {"y+0.25", 0.25}, {"+3/7", 3.0 / 7}, {"-2", -2.0}, {"z", 0.0}, {"X+5/12", 5.0 / 12}};
  for (const auto& [text, value] : decoded) {
    double v = 99;
    DecodeValueText(text, &v);
    EXPECT_DOUBLE_EQ(v, value) << text;
  }
}

TEST(SymmetryOperators, ElementSymbolsAndOrientationRelationships) {
  for (const char* symbol : {"Fe", "fe", "O", "U", "u"}) EXPECT_TRUE(IsElementSymbol(symbol)) << symbol;
  for (const char* symbol : {"", "Np", "Fee", "Xx", "D"}) EXPECT_FALSE(IsElementSymbol(symbol)) << symbol;

  std::unique_ptr<TCrystal> cubic(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}}));
  std::unique_ptr<TCrystal> hexagonal(MakeCrystal(3, 3, 5, 90, 90, 120, 1, false, {{"Cu", 0, 0, 0}}));
  // [100] and [010]: 90 degrees in the cubic cell, 120 in the hexagonal one;
  // [100] and [110]: 45 and 60.
  EXPECT_FALSE(PossibleOrientationRelationship(cubic.get(), {1, 0, 0, 0}, {0, 1, 0, 0}, hexagonal.get(), {1, 0, 0, 0},
                                               {0, 1, 0, 0}));
  EXPECT_TRUE(PossibleOrientationRelationship(cubic.get(), {1, 0, 0, 0}, {0, 1, 0, 0}, hexagonal.get(), {1, 0, 0, 0},
                                              {1, 2, 0, 0}));
}
