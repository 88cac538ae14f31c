// The structure-file helpers: range tests (a NaN is refused), the tilt
// conversions and their inverse in hexagonal and oblique cells,
// the atom types (B compared as floats), the stream line reader, the colour
// conversion and the type sort.

#include <gtest/gtest.h>

#include <QTextStream>

#include <cmath>
#include <limits>

#include "crystal/StructureFileUtilities.h"
#include "tests/crystal/CrystalTestSupport.h"

TEST(StructureFileUtilities, RangeTests) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float value, min, max;
    bool inside;
  } cases[] = {{5, 0, 10, true}, {0, 0, 10, true}, {10, 0, 10, true}, {10.5f, 0, 10, false}, {-1e-6f, 0, 10, false},
               {nan, 0, 10, false}};
  for (const Case& c : cases) EXPECT_EQ(TestFloatValue(c.value, c.min, c.max), c.inside) << c.value;
  EXPECT_TRUE(TestIntValue(3, 3, 3));
  EXPECT_FALSE(TestIntValue(4, 0, 3));
  EXPECT_FALSE(TestIntValue(-1, 0, 3));
}

TEST(StructureFileUtilities, TiltPositionInvertsTiltAndAzimuth) {
  EnsureCrystalResources();
  const float wavelength = 0.0196875f;  // 300 kV
  struct Cell {
    double a, b, c, alpha, beta, gamma;
  } cells[] = {{3.21, 3.21, 5.21, 90, 90, 120}, {5.1, 7.3, 4.2, 90, 90, 104}, {4.0, 5.0, 6.0, 90, 90, 76}};
  for (const Cell& cell : cells) {
    TCrystal* crystal = MakeCrystal(cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma, 1, false, {{"Cu", 0, 0, 0}});
    for (auto [h, k] : {std::pair{1.0f, 0.0f}, {0.0f, 2.0f}, {-1.5f, 0.5f}, {0.25f, -3.0f}, {-2.0f, -1.0f}, {0.0f, -1.0f}}) {
      const float tilt = CalculateTiltAngle(h, k, wavelength, crystal);
      const float azimuth = CalculatePositionAngle(h, k, crystal);
      EXPECT_GE(azimuth, -90.0f);
      EXPECT_LT(azimuth, 270.0f);
      float h2 = 0, k2 = 0;
      CalculateTiltPosition(tilt * 1000.0f, azimuth, wavelength, crystal, &h2, &k2);
      EXPECT_NEAR(h2, h, 2e-4) << cell.gamma << " " << h << " " << k;
      EXPECT_NEAR(k2, k, 2e-4) << cell.gamma << " " << h << " " << k;
    }
    EXPECT_EQ(CalculateTiltAngle(0, 0, wavelength, crystal), 0.0f);
    EXPECT_EQ(CalculatePositionAngle(0, 0, crystal), 0.0f);
    delete crystal;
  }
  // In a rectangular cell the azimuth is the plain angle of (h/a, k/b).
  TCrystal* square = MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}});
  EXPECT_FLOAT_EQ(CalculatePositionAngle(0, 1, square), 90.0f);
  EXPECT_FLOAT_EQ(CalculatePositionAngle(0, -1, square), -90.0f);
  EXPECT_FLOAT_EQ(CalculatePositionAngle(-1, 0, square), 180.0f);
  EXPECT_NEAR(CalculateTiltAngle(1, 1, wavelength, square), std::asin(wavelength * std::sqrt(2.0) / 4.0), 1e-7);
  delete square;
}

TEST(StructureFileUtilities, AtomTypesSortAndColours) {
  EnsureCrystalResources();
  TAtom atoms[5];
  const char* elements[5] = {"Fe", "O", "Fe", "O", "O"};
  const double b[5] = {0.5, 0.5, 0.5, 0.3, 0.3};
  for (int i = 0; i < 5; ++i) {
    atoms[i].atomicNumber = int16_t(atomno(elements[i]));
    atoms[i].symbol = chemsymb[atoms[i].atomicNumber - 1];
    atoms[i].debyeWaller = b[i];
  }
  EXPECT_EQ(types(atoms, 5), 3);
  const int expected[5] = {1, 2, 1, 3, 3};  // two atoms with B 0.3 share a type
  for (int i = 0; i < 5; ++i) EXPECT_EQ(atoms[i].type, expected[i]) << i;

  TAtom sorted[3];
  const int typeNumbers[3] = {3, 1, 2};
  for (int i = 0; i < 3; ++i) {
    sorted[i].type = typeNumbers[i];
    sorted[i].x = typeNumbers[i] / 10.0;
  }
  SortAtoms(sorted, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sorted[i].type, i + 1);
    EXPECT_DOUBLE_EQ(sorted[i].x, (i + 1) / 10.0);  // whole records move
  }

  const CRGBColor colour = crgbColor(TRGBColor{1.0f, 0.5f, 0.0f, 1.0f});
  EXPECT_EQ(colour.red, 65535);
  EXPECT_EQ(colour.green, 32767);
  EXPECT_EQ(colour.blue, 0);
}

TEST(StructureFileUtilities, StreamLinesKeepEmptyOnes) {
  QString text = "first line\n\nthird line that is long\n";
  QTextStream stream(&text);
  char buffer[12];
  EXPECT_STREQ(ReadLine(buffer, sizeof buffer, stream), "first line");
  EXPECT_STREQ(ReadLine(buffer, sizeof buffer, stream), "");
  EXPECT_STREQ(ReadLine(buffer, sizeof buffer, stream), "third line ");
  EXPECT_STREQ(ReadLine(buffer, sizeof buffer, stream), "that is lon");
}
