// Scattering amplitudes and structure factors of crystals, the scattering
// factor tables and the five-Gaussian X-ray fits, against the resource rows,
// python3-gemmi, python3-cctbx and textbook cases.

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "crystal/scattering/XRayFormFactors.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

const double kMottBethe = 1.0 / (8.0 * M_PI * M_PI * 0.529177210903);

enum class Branch { Electron, CromerMann, FiveGaussian };

void Choose(TCrystal& crystal, Branch branch) {
  crystal.mUseElectronScatteringParameters = branch == Branch::Electron;
  crystal.mUse5ParameterXRayFit = branch == Branch::FiveGaussian;
  crystal.updateScatteringFactors();
}

// The numbers of a resource line after its first `skip` fields.
std::vector<double> NumbersOfLine(const char* line, int skip) {
  const QStringList fields = QString(line).split(' ', Qt::SkipEmptyParts);
  std::vector<double> values;
  for (int i = skip; i < fields.size(); ++i) values.push_back(fields[i].toDouble());
  return values;
}

// Electron amplitude of an X-ray fit by Mott-Bethe with the fit's own f(0).
double MottBethe(const std::vector<double>& a, const std::vector<double>& b, double s2) {
  double f = 0.0;
  for (size_t i = 0; i < a.size(); ++i) f += s2 == 0.0 ? a[i] * b[i] : a[i] * (1.0 - std::exp(-b[i] * s2)) / s2;
  return kMottBethe * f;
}

struct Structure {
  QString name;
  int group = 1;
  double cell[6];
  std::vector<BasisSite> basis;
  std::vector<std::array<double, 5>> reflections;  // h k l |F| Cromer-Mann, |F| five-Gaussian
};

std::vector<Structure> ReadStructureFactorReferences() {
  std::vector<Structure> structures;
  const QStringList lines = FixtureLines("structure_factors.txt");
  static std::vector<QByteArray> symbols;  // BasisSite keeps a pointer to its element text
  symbols.reserve(64);
  for (int i = 0; i < lines.size();) {
    QStringList f = lines[i++].split(' ', Qt::SkipEmptyParts);
    Structure s;
    s.name = f[1];
    s.group = f[3].toInt();
    for (int k = 0; k < 6; ++k) s.cell[k] = f[4 + k].toDouble();
    const int n = lines[i++].split(' ', Qt::SkipEmptyParts)[1].toInt();
    for (int k = 0; k < n; ++k) {
      f = lines[i++].split(' ', Qt::SkipEmptyParts);
      symbols.push_back(f[0].toLatin1());
      s.basis.push_back({symbols.back().constData(), f[1].toDouble(), f[2].toDouble(), f[3].toDouble(), 1.0,
                         f[4].toDouble()});
    }
    const int m = lines[i++].split(' ', Qt::SkipEmptyParts)[1].toInt();
    for (int k = 0; k < m; ++k) {
      f = lines[i++].split(' ', Qt::SkipEmptyParts);
      s.reflections.push_back({f[0].toDouble(), f[1].toDouble(), f[2].toDouble(), f[3].toDouble(), f[4].toDouble()});
    }
    structures.push_back(s);
  }
  return structures;
}

std::unique_ptr<TCrystal> Build(const Structure& s) {
  return std::unique_ptr<TCrystal>(
      MakeCrystal(s.cell[0], s.cell[1], s.cell[2], s.cell[3], s.cell[4], s.cell[5], s.group, false, s.basis));
}

}  // namespace

TEST(ScatteringFactorTables, ResourceFilesFillTheTables) {
  EnsureCrystalResources();
  EXPECT_STREQ(gElectronScatteringFactorsInfo[0],
               " 1 H    0.2022  30.8679   0.2437   8.5444   0.0825   1.2726   0.0000   0.0000" + 1);
  EXPECT_EQ(NumbersOfLine(gElectronScatteringFactorsInfo[91], 2),
            (std::vector<double>{6.7668, 85.9510, 6.7287, 15.6415, 4.0135, 2.9364, 1.5607, 0.3348}));
  EXPECT_STREQ(gXRayScatteringFactorsInfo[0],
               "1(H) .489918 20.6593 .262003 7.74039 .196767 49.5519 .049879 2.20159 .001305");
  EXPECT_TRUE(QByteArray(gXRayScatteringFactorsInfo[9]).startsWith("10(NE) "));
  for (int z = 93; z <= 98; ++z) EXPECT_EQ(gElectronScatteringFactorsInfo[z - 1][0], '\0') << z;

  // Blank lines between the elements take no table line; lines past the end
  // of the text keep what they held.
  static char table[4][kScatteringTableLineLength];
  std::strcpy(table[3], "kept");
  EXPECT_EQ(LoadScatteringFactorTableFromText("1 H 1 2\n\n\r\n   2 He 3 4\r\n\n3 Li 5 6\n\n", table, 4), 3);
  EXPECT_STREQ(table[0], "1 H 1 2");
  EXPECT_STREQ(table[1], "2 He 3 4");
  EXPECT_STREQ(table[2], "3 Li 5 6");
  EXPECT_STREQ(table[3], "kept");
}

// Every table line is its row of the published tables (copied into the
// fixtures from the data the resource generator reads), except the lines the
// program's file format quotes; the X-ray table holds all 98 elements.
TEST(ScatteringFactorTables, LinesAreTheirSourceRows) {
  EnsureCrystalResources();
  auto sourceRows = [](const char* name) {
    QStringList rows;
    for (const QString& line : FixtureLines(name))
      if (!line.startsWith('#')) rows << line;
    return rows;
  };
  const QStringList electron = sourceRows("source_electron_4gauss.txt");
  const QStringList xray = sourceRows("source_xray_cromer_mann.txt");
  ASSERT_EQ(electron.size(), 98);
  ASSERT_EQ(xray.size(), 98);

  for (int z = 1; z <= 92; ++z) {
    const QStringList source = electron[z - 1].split(' ', Qt::SkipEmptyParts);
    const QStringList line = QString(gElectronScatteringFactorsInfo[z - 1]).split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(line.size(), 10) << z;
    EXPECT_EQ(line[0].toInt(), z);
    EXPECT_EQ(line[1], source[1]) << z;
    if (z == 1 || z == 92) continue;  // quoted below
    for (int k = 2; k < 10; ++k) EXPECT_EQ(line[k].toDouble(), source[k].toDouble()) << z << " field " << k;
  }
  for (int z = 93; z <= 98; ++z) EXPECT_EQ(gElectronScatteringFactorsInfo[z - 1][0], '\0') << z;
  EXPECT_STREQ(gElectronScatteringFactorsInfo[91],
               "92 U    6.7668  85.9510   6.7287  15.6415   4.0135   2.9364   1.5607   0.3348");
  // The four amplitudes of hydrogen add up to f(0), the Bohr radius.
  const std::vector<double> h = NumbersOfLine(gElectronScatteringFactorsInfo[0], 2);
  EXPECT_NEAR(h[0] + h[2] + h[4] + h[6], 0.529177, 0.002);

  for (int z = 1; z <= 98; ++z) {
    const QStringList source = xray[z - 1].split(' ', Qt::SkipEmptyParts);
    const QString line = gXRayScatteringFactorsInfo[z - 1];
    const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(fields.size(), 10) << z;
    EXPECT_EQ(fields[0], QString("%1(%2)").arg(z).arg(source[1].toUpper()));
    const std::vector<double> v = NumbersOfLine(line.toLatin1().constData(), 1);
    if (z > 1)
      for (int k = 0; k < 9; ++k) EXPECT_EQ(v[size_t(k)], source[k + 2].toDouble()) << z << " field " << k;
    // f(0) = a1 + a2 + a3 + a4 + c counts the electrons of the neutral atom.
    EXPECT_NEAR(v[0] + v[2] + v[4] + v[6] + v[8], z, 0.1) << z;
  }
}

TEST(ScatteringFactorTables, ElectronRowsFollowTheFiveGaussianFactors) {
  EnsureCrystalResources();
  const QStringList lines = FixtureLines("electron_5gauss.txt");
  ASSERT_EQ(lines.size(), 92);
  for (const QString& line : lines) {
    const QStringList f = line.split(' ', Qt::SkipEmptyParts);
    const int z = f[0].toInt();
    if (z == 1 || z == 92) continue;  // the file's own H and U rows
    const double stated = f[2].toDouble();
    const std::vector<double> row = NumbersOfLine(gElectronScatteringFactorsInfo[z - 1], 2);
    ASSERT_EQ(row.size(), 8u) << z;
    double worst = 0.0;
    for (int i = 0; i <= 200; ++i) {
      const double s2 = (0.01 * i) * (0.01 * i);
      double four = 0.0, five = 0.0;
      for (int k = 0; k < 4; ++k) four += row[size_t(2 * k)] * std::exp(-row[size_t(2 * k + 1)] * s2);
      for (int k = 0; k < 5; ++k) five += f[3 + k].toDouble() * std::exp(-f[8 + k].toDouble() * s2);
      worst = std::max(worst, std::fabs(four - five) / five);
    }
    // The stated deviation is rounded to four decimals.
    EXPECT_LE(worst, stated + 1e-4) << f[1].toStdString();
  }
}

TEST(FiveGaussianXRayFits, LookUpBySymbol) {
  float a[5], b[5], c;
  auto lookUp = [&](const char* symbol) {
    for (int i = 0; i < 5; ++i) a[i] = b[i] = -1.0f;
    c = -1.0f;
    return Load5PameterScatteringFactors(a, b, c, symbol);
  };
  for (const char* symbol : {"Fe", "fe", "FE", "fE"}) {
    EXPECT_TRUE(lookUp(symbol));
    EXPECT_FLOAT_EQ(a[0], 12.311098f) << symbol;
    EXPECT_FLOAT_EQ(b[3], 82.767876f) << symbol;
    EXPECT_NEAR(c, -0.299534f, 1e-6) << symbol;
  }
  lookUp("Fe3+");
  EXPECT_FLOAT_EQ(a[1], 63.403847f);
  EXPECT_NEAR(c, -61.93f, 1e-4);
  lookUp("SIVAL");
  EXPECT_FLOAT_EQ(a[0], 2.879033f);
  EXPECT_FLOAT_EQ(c, 0.146945f);
  lookUp("H");  // the spherical free-atom fit
  EXPECT_FLOAT_EQ(a[0], 0.413048f);
  EXPECT_NEAR(c, 7.1e-05f, 1e-7);
  for (const char* unknown : {"D", "Fe+3", "Es", ""}) {
    EXPECT_TRUE(lookUp(unknown));
    EXPECT_EQ(a[0], -1.0f) << unknown;
    EXPECT_EQ(c, -1.0f) << unknown;
  }

  // f(0) is the electron count of every entry: Z for atoms, Z minus the
  // charge for ions, and the stated counts of the special entries.
  ASSERT_EQ(NumberOf5ParameterScatteringFactors(), 216);
  const QMap<QString, int> special{{"CVAL", 6}, {"SIVA", 14}, {"SIVF", 14}, {"SIVO", 14}, {"MGIN", 10}, {"OOIN", 10}};
  QMap<QString, int> atomicNumbers;  // the first 98 keys are the atoms H .. Cf
  for (int i = 0; i < 98; ++i) atomicNumbers[Get5ParameterScatteringFactorKey(i)] = i + 1;
  for (int i = 0; i < 216; ++i) {
    const QString key = Get5ParameterScatteringFactorKey(i);
    lookUp(key.toLatin1().constData());
    int electrons = atomicNumbers.value(key, 0);
    if (special.contains(key)) {
      electrons = special[key];
    } else if (key.endsWith('+') || key.endsWith('-')) {
      const int charge = key.mid(key.size() - 2, 1).toInt() * (key.endsWith('+') ? 1 : -1);
      ASSERT_TRUE(atomicNumbers.contains(key.left(key.size() - 2))) << key.toStdString();
      electrons = atomicNumbers[key.left(key.size() - 2)] - charge;
    }
    ASSERT_GT(electrons, 0) << key.toStdString();
    const double sum = double(a[0]) + a[1] + a[2] + a[3] + a[4] + c;
    EXPECT_NEAR(sum, electrons, 1e-5 * electrons) << key.toStdString();
  }
}

// Every branch equals the Gaussian sums of its rows, and the thermal factor
// is exp(-B s^2) with s = |g| / 2.
TEST(ScatteringFactors, BranchesEqualTheirRowsAndDampByBsSquared) {
  const char* elements[] = {"H", "C", "Si", "Cu", "Au"};
  for (const char* element : elements) {
    std::unique_ptr<TCrystal> crystal(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{element, 0, 0, 0}}));
    const int z = atomno(element);
    for (Branch branch : {Branch::Electron, Branch::CromerMann, Branch::FiveGaussian}) {
      Choose(*crystal, branch);
      std::vector<double> a, b;
      if (branch == Branch::Electron) {
        const std::vector<double> row = NumbersOfLine(gElectronScatteringFactorsInfo[z - 1], 2);
        for (int k = 0; k < 4; ++k) {
          a.push_back(row[size_t(2 * k)]);
          b.push_back(row[size_t(2 * k + 1)]);
        }
      } else if (branch == Branch::CromerMann) {
        const std::vector<double> row = NumbersOfLine(gXRayScatteringFactorsInfo[z - 1], 1);
        for (int k = 0; k < 4; ++k) {
          a.push_back(row[size_t(2 * k)]);
          b.push_back(row[size_t(2 * k + 1)]);
        }
      } else {
        float fa[5], fb[5], fc = 0.0f;
        Load5PameterScatteringFactors(fa, fb, fc, element);
        a.assign(fa, fa + 5);
        b.assign(fb, fb + 5);
      }
      for (int i = 0; i <= 40; ++i) {
        const double s = 0.05 * i, s2 = s * s;
        const float g2 = float(4.0 * s2);
        double expected = 0.0;
        if (branch == Branch::Electron)
          for (size_t k = 0; k < a.size(); ++k) expected += a[k] * std::exp(-b[k] * s2);
        else
          expected = MottBethe(a, b, 0.25 * double(g2));
        const double f = crystal->ScatteringFactor(g2, 1, int16_t(z), 0.0f);
        EXPECT_NEAR(f, expected, 1e-6 * std::fabs(expected) + 1e-12) << element << " s " << s;
        const double damped = crystal->ScatteringFactor(g2, 1, int16_t(z), 0.8f);
        EXPECT_NEAR(damped / f, std::exp(-double(0.8f) * double(g2) / 4.0), 1e-12) << element << " s " << s;
      }
    }
  }
}

// The X-ray branches run continuously into their limit at g = 0: a fit
// that does not sum exactly to Z leaves no 1/s^2 tail.
TEST(ScatteringFactors, MottBetheIsContinuousAtTheOrigin) {
  for (const char* element : {"Si", "Cu", "Au"}) {
    std::unique_ptr<TCrystal> crystal(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{element, 0, 0, 0}}));
    for (Branch branch : {Branch::CromerMann, Branch::FiveGaussian}) {
      Choose(*crystal, branch);
      const double f0 = crystal->ScatteringFactor(0.0f, 1, 0, 0.5f);
      for (float g2 : {1e-12f, 1e-8f, 1e-5f}) {
        const double f = crystal->ScatteringFactor(g2, 1, 0, 0.5f);
        EXPECT_LT(std::fabs(f - f0) / f0, 2e-3) << element << " g2 " << g2;
        EXPECT_LE(f, f0) << element;
      }
    }
  }
}

TEST(StructureFactors, EqualGemmiAndCctbxReferences) {
  const auto structures = ReadStructureFactorReferences();
  ASSERT_EQ(structures.size(), 5u);
  for (const Structure& s : structures) {
    auto crystal = Build(s);
    for (Branch branch : {Branch::CromerMann, Branch::FiveGaussian}) {
      Choose(*crystal, branch);
      const int column = branch == Branch::CromerMann ? 3 : 4;
      double strongest = 0.0;
      for (const auto& r : s.reflections) strongest = std::max(strongest, r[size_t(column)]);
      int failures = 0;
      for (const auto& r : s.reflections) {
        const double F = crystal->StructureFactor(int(r[0]), int(r[1]), int(r[2]));
        const double expected = r[size_t(column)];
        const double bound = std::max(1e-3 * expected, 1e-3 * strongest);
        if (std::fabs(F - expected) > bound && ++failures <= 5)
          ADD_FAILURE() << s.name.toStdString() << " (" << r[0] << " " << r[1] << " " << r[2] << ") " << F
                        << " against " << expected;
      }
      EXPECT_EQ(failures, 0) << s.name.toStdString();
    }
  }
}

TEST(StructureFactors, TextbookCases) {
  std::unique_ptr<TCrystal> si(MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 227, false, {{"Si", 0, 0, 0}}));
  EXPECT_NEAR(si->StructureFactor(2, 0, 0), 0.0, 1e-9);
  const double g2_220 = 8.0 / (5.431 * 5.431);
  EXPECT_NEAR(si->StructureFactor(2, 2, 0), 8.0 * si->ScatteringFactor(float(g2_220), 1, 14, 0.5f), 1e-6);

  std::unique_ptr<TCrystal> nacl(MakeCrystal(5.64, 5.64, 5.64, 90, 90, 90, 225, false,
                                             {{"Na", 0, 0, 0, 1.0, 0.6}, {"Cl", 0.5, 0.5, 0.5, 1.0, 0.8}}));
  const float g2 = float(3.0 / (5.64 * 5.64));
  auto f = [&](const char* element) {
    for (int t = 0; t < nacl->mNumAtomTypes; ++t)
      if (std::strcmp(nacl->mTypeNames[t], element) == 0)
        return nacl->ScatteringFactor(g2, int16_t(t + 1), nacl->mTypeZ[t], element[0] == 'N' ? 0.6f : 0.8f);
    return 0.0;
  };
  EXPECT_NEAR(nacl->StructureFactor(1, 1, 1), 4.0 * std::fabs(f("Na") - f("Cl")), 1e-6);

  // U(hkl) = gamma F / (pi V), gamma = 1 + E/m0c^2 (200 kV: 1 + 200/511).
  Cmplx U;
  nacl->StructureFactor(200.0f, 1, 1, 1, U);
  const double modulus = std::hypot(double(U.re), double(U.im));
  EXPECT_NEAR(modulus * M_PI * nacl->mVolume / nacl->StructureFactor(1, 1, 1), 1.0 + 200.0 / 511.0, 1e-5)
      << U.re << " " << U.im << " " << nacl->mVolume << " " << nacl->StructureFactor(1, 1, 1);

  // (000) sums o f(0) without phases; an empty cell gives 0.
  EXPECT_NEAR(si->StructureFactor(0, 0, 0), 8.0 * si->ScatteringFactor(0.0f, 1, 14, 0.0f), 1e-9);
  std::unique_ptr<TCrystal> empty(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {}));
  empty->StructureFactor(200.0f, 1, 0, 0, U);
  EXPECT_EQ(empty->StructureFactor(1, 0, 0), 0.0);
  EXPECT_EQ(U.re, 0.0f);
  EXPECT_EQ(U.im, 0.0f);
}

TEST(ScatteringFactors, TypesWithoutATableLineGetZerosAndALogLine) {
  std::unique_ptr<TCrystal> crystal(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.5}}));
  ASSERT_EQ(crystal->mNumAtomTypes, 2);
  // A type beyond the tables (or of a symbol no fit knows) in every branch.
  crystal->mTypeZ[1] = 99;
  std::strcpy(crystal->mTypeNames[1], "Xx");
  for (Branch branch : {Branch::Electron, Branch::CromerMann, Branch::FiveGaussian}) {
    CapturingMessageSink sink;
    Choose(*crystal, branch);
    EXPECT_TRUE(sink.log().contains("atom type 2 (Xx)")) << sink.log().toStdString();
    EXPECT_EQ(crystal->ScatteringFactor(0.5f, 2, 99, 0.0f), 0.0);
    EXPECT_EQ(crystal->ScatteringFactor(0.0f, 2, 99, 0.0f), 0.0);
    EXPECT_GT(crystal->ScatteringFactor(0.5f, 1, 29, 0.0f), 0.0);
    // Types outside the records read nothing.
    EXPECT_EQ(crystal->ScatteringFactor(0.5f, 0, 29, 0.0f), 0.0);
    EXPECT_EQ(crystal->ScatteringFactor(0.5f, 3, 29, 0.0f), 0.0);
  }
  // Loading again replaces the records (the sanitizer build sees no leak),
  // and a copy carries records of its own.
  crystal->LoadScatteringFactors();
  crystal->LoadScatteringFactors();
  std::unique_ptr<TCrystal> copy(static_cast<TCrystal*>(crystal->Copy()));
  EXPECT_NE(copy->mXRayFactors, crystal->mXRayFactors);
  EXPECT_EQ(copy->ScatteringFactor(0.5f, 1, 29, 0.3f), crystal->ScatteringFactor(0.5f, 1, 29, 0.3f));
}

// Sixteen threads reading at once see the single-thread values.
TEST(StructureFactors, ConcurrentReadersSeeTheSameValues) {
  const auto structures = ReadStructureFactorReferences();
  auto crystal = Build(structures[4]);  // the monoclinic cell, a B per site
  Choose(*crystal, Branch::FiveGaussian);
  std::vector<double> expected;
  for (const auto& r : structures[4].reflections) expected.push_back(crystal->StructureFactor(int(r[0]), int(r[1]), int(r[2])));
  std::vector<int> mismatches(16, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t)
    threads.emplace_back([&, t] {
      const auto& reflections = structures[4].reflections;
      for (size_t i = size_t(t); i < reflections.size(); i += 3) {
        const auto& r = reflections[i];
        if (crystal->StructureFactor(int(r[0]), int(r[1]), int(r[2])) != expected[i]) ++mismatches[size_t(t)];
        Cmplx U;
        crystal->StructureFactor(300.0f, int(r[0]), int(r[1]), int(r[2]), U);
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 16; ++t) EXPECT_EQ(mismatches[size_t(t)], 0) << t;
}
