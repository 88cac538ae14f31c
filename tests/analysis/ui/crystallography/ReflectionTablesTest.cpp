// The reflection and residual tables: which reflections are listed, their
// d* under each lattice class, the order of symmetry-related reflections,
// the cell texts and the saved text.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <random>

#include <cmath>
#include <memory>

#include "analysis/crystallography/TDiffractionPeaks.h"
#include "analysis/ui/crystallography/ReflectionTables.h"
#include "analysis/ui/crystallography/TAmplitudeResidualTable.h"
#include "core/numeric/TArray.h"
#include "image/peaks/TLattice.h"
#include "image/TPeakArray.h"
#include "tests/analysis/ui/crystallography/LatticeTestImages.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace reflection_tables_test {

// An empty 128 x 128 reflection store with the reciprocal cell given.
class PeakSet {
public:
  PeakSet(float aStar, float bStar, float gammaStar) {
    lattice.origin = FPoint{64.0, 64.0};
    lattice.u = FPoint{8.0, 0.0};
    lattice.v = FPoint{0.0, 8.0};
    lattice.calibration = 1.0;
    lattice.calibrationUnit = kInverseAngstrom;
    TPeakArray none(0);
    peaks = std::make_unique<TDiffractionPeaks>(&none, &lattice, 1.0f, kPixels, false);
    peaks->recipA = aStar, peaks->recipB = bStar, peaks->gammaStar = gammaStar;
  }
  void put(int h, int k, float real, float imag = 0.0f) {
    *peaks->reflections->GetRealHK(h, k) = real;
    *peaks->reflections->GetImagHK(h, k) = imag;
  }
  TLattice lattice;
  std::unique_ptr<TDiffractionPeaks> peaks;
};

double DStar(int h, int k, double a, double b, double gammaDegrees) {
  const double c = std::cos(gammaDegrees * M_PI / 180.0);
  return std::sqrt(h * h * a * a + k * k * b * b + 2.0 * h * k * a * b * c);
}

QByteArray Saved(TTable& table) {
  const QString path = QDir(TestTemporaryFolder()).filePath(QStringLiteral("reflections.txt"));
  EXPECT_TRUE(table.SaveContent(path));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

QList<QByteArray> Lines(const QByteArray& text) {
  QList<QByteArray> lines = text.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

TEST(CrystalDiffractionDataTable, ListsTheHalfPlaneWithTheMetricOfTheGroupsLattice) {
  PeakSet set(0.10f, 0.13f, 75.0f);
  const int listed[][2] = {{1, 0}, {2, 0}, {-1, 1}, {0, 1}, {3, 2}, {-4, 3}, {5, -1}};
  for (auto [h, k] : listed) set.put(h, k, 1.0f + 0.1f * h, 0.5f);
  set.put(0, 0, 9.0f);    // the direct beam is not in the half plane
  set.put(-1, 0, 2.0f);   // nor are the negative h of row 0
  set.put(63, 1, 2.0f);   // the column h = W - 1 is past the scan
  const struct {
    short group;
    double a, b, gamma;
  } cases[] = {{1, 0.10, 0.13, 75.0}, {2, 0.10, 0.13, 75.0}, {4, 0.10, 0.13, 90.0},
               {10, 0.115, 0.115, 90.0}, {13, 0.115, 0.115, 60.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    TCrystalDiffractionDataTable table("Image Fourier components [p1]", set.peaks.get(), c.group);
    ASSERT_EQ(table.NumberOfRows(), 6) << "(5, -1) lies below row 0";
    for (const TableReflection& e : table.Reflections()) {
      EXPECT_NEAR(e.dStar, DStar(e.h, e.k, c.a, c.b, c.gamma), 1e-5) << e.h << "," << e.k;
      EXPECT_NEAR(e.phase, 0.5 * 180.0 / M_PI, 1e-4);
    }
    for (size_t r = 1; r < table.Reflections().size(); ++r)
      EXPECT_LE(table.Reflections()[r - 1].dStar, table.Reflections()[r].dStar + 0.0001f);
  }
  TCrystalDiffractionDataTable oblique("t", set.peaks.get(), 1);
  EXPECT_EQ(oblique.text(0, 0), QStringLiteral("[  1,  0]"));
  EXPECT_EQ(oblique.text(0, 1), QStringLiteral("0.100"));
  EXPECT_EQ(oblique.text(0, 2), QStringLiteral("10.000"));
  EXPECT_EQ(oblique.text(0, 3), QStringLiteral("1.10"));
  EXPECT_EQ(oblique.text(0, 4), QStringLiteral("28.65"));
  const QList<QByteArray> lines = Lines(Saved(oblique));
  ASSERT_EQ(lines.size(), 7);
  EXPECT_EQ(lines[0], QByteArray("col/row\t[h,k]\td-star\td\tAmplitude\tPhase"));
  EXPECT_EQ(lines[1], QByteArray("1\t[  1,  0]\t0.100\t10.000\t1.10\t28.65"));
}

TEST(CrystalDiffractionDataTable, KeepsSymmetryRelatedReflectionsTogether) {
  // Square p4m: (2, 1) and (1, 2) lie in one shell but are not related by
  // the group's numbering, so the stronger goes first; (1, 0) and (0, 1)
  // are one group and keep the order of the d* sort whatever their strength.
  PeakSet set(0.1f, 0.1f, 90.0f);
  set.put(1, 0, 1.0f), set.put(0, 1, 5.0f);
  set.put(2, 1, 2.0f), set.put(1, 2, 7.0f);
  TCrystalDiffractionDataTable table("t", set.peaks.get(), 11);
  const TableReflections& rows = table.Reflections();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(std::make_pair(rows[0].h, rows[0].k), std::make_pair(int16_t(1), int16_t(0)));
  EXPECT_EQ(std::make_pair(rows[1].h, rows[1].k), std::make_pair(int16_t(0), int16_t(1)));
  EXPECT_EQ(std::make_pair(rows[2].h, rows[2].k), std::make_pair(int16_t(1), int16_t(2))) << "stronger first";
  EXPECT_EQ(std::make_pair(rows[3].h, rows[3].k), std::make_pair(int16_t(2), int16_t(1)));
  EXPECT_EQ(rows[0].symmetryGroup, rows[1].symmetryGroup);
  EXPECT_NE(rows[2].symmetryGroup, rows[3].symmetryGroup);
}

TEST(CrystalDiffractionDataTable, ShortOrEmptyStoreGivesTheHeaderAlone) {
  PeakSet set(0.1f, 0.1f, 90.0f);
  TCrystalDiffractionDataTable empty("t", set.peaks.get(), 1);
  EXPECT_EQ(empty.NumberOfRows(), 0);
  EXPECT_EQ(Saved(empty), QByteArray("col/row\t[h,k]\td-star\td\tAmplitude\tPhase\n"));
  delete set.peaks->reflections;
  set.peaks->reflections = new TArray(8, 3, ComplexArraySpace);
  set.put(1, 0, 1.0f);
  TCrystalDiffractionDataTable shallow("t", set.peaks.get(), 1);
  EXPECT_EQ(shallow.NumberOfRows(), 0) << "fewer than 4 rows";
}

TEST(DiffractionDataTable, ScansTheFullPlaneOnlyForTheGroupsWithoutFriedelPairs) {
  PeakSet set(0.1f, 0.1f, 90.0f);
  for (int h = -2; h <= 2; ++h)
    for (int k = -2; k <= 2; ++k)
      if (h != 0 || k != 0) set.put(h, k, 4.0f);
  const struct {
    short setting;
    bool friedel;
    int rows;
  } cases[] = {{1, false, 24}, {1, true, 12}, {2, false, 12}, {2, true, 12}, {15, false, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "setting " << c.setting << " friedel " << c.friedel);
    TDiffractionDataTable table("t", set.peaks.get(), c.setting, c.friedel);
    EXPECT_EQ(table.NumberOfRows(), c.rows);
  }
  TDiffractionDataTable table("Symmetrized reflections [p1] for x", set.peaks.get(), 1, false);
  const TableReflections& rows = table.Reflections();
  for (size_t r = 1; r < rows.size(); ++r) EXPECT_NE(rows[r].symmetryGroup, rows[r - 1].symmetryGroup);
  EXPECT_EQ(table.text(0, 2), QStringLiteral("2.00")) << "the square root of the spot value";
  EXPECT_EQ(table.text(0, 3), QStringLiteral("-"));
  EXPECT_EQ(table.text(0, 4), QStringLiteral("/"));
  EXPECT_EQ(table.text(0, 5), QStringLiteral("-"));
  const QList<QByteArray> lines = Lines(Saved(table));
  ASSERT_EQ(lines.size(), 25);
  EXPECT_EQ(lines[0], QByteArray("h\tk\tu\t     Amp\tPhase\tInclude\tUse Phase"));
  for (int r = 1; r < lines.size(); ++r) EXPECT_TRUE(lines[r].endsWith("\t  0\t  Yes\t   No")) << lines[r].constData();
  EXPECT_EQ(lines[1].split('\t')[3], QByteArray("         2"));
}

TEST(DiffractionDataTable, EmptyPatternSavesTheHeaderLineAlone) {
  PeakSet set(0.1f, 0.1f, 90.0f);
  TDiffractionDataTable table("t", set.peaks.get(), 3, true);
  EXPECT_EQ(Saved(table), QByteArray("h\tk\tu\t     Amp\tPhase\tInclude\tUse Phase\n"));
}

TEST(ReflectionTables, SavedTablesReadBackWithPandasAndTheirDStarWithNumpy) {
  // Random amplitudes over an oblique cell, read as an oblique, a
  // rectangular and a hexagonal group and as two pattern settings.
  PeakSet set(0.11f, 0.17f, 71.0f);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(0.2f, 9.0f);
  int halfPlane = 0;
  for (int k = -6; k <= 6; ++k)
    for (int h = -6; h <= 6; ++h)
      if (h != 0 || k != 0) {
        set.put(h, k, value(random), 0.3f);
        halfPlane += k > 0 || (k == 0 && h > 0);
      }
  const QString folder = TestTemporaryFolder();
  QStringList arguments{SourceTreePath("tests/analysis/ui/crystallography/reflection_tables_check.py")};
  const struct {
    short group;
    const char* cell;
  } crystals[] = {{1, "0.11,0.17,71"}, {4, "0.11,0.17,90"}, {13, "0.14,0.14,60"}};
  for (const auto& c : crystals) {
    TCrystalDiffractionDataTable table("t", set.peaks.get(), c.group);
    const QString path = QDir(folder).filePath(QStringLiteral("crystal%1.txt").arg(c.group));
    ASSERT_TRUE(table.SaveContent(path));
    arguments << QStringLiteral("%1,crystal,%2,%3").arg(path, c.cell).arg(halfPlane);
  }
  const struct {
    short setting;
    bool friedel;
    const char* cell;
    int rows;
  } patterns[] = {{1, false, "0.11,0.17,71", 2 * halfPlane}, {16, true, "0.14,0.14,90", halfPlane}};
  for (const auto& c : patterns) {
    TDiffractionDataTable table("t", set.peaks.get(), c.setting, c.friedel);
    const QString path = QDir(folder).filePath(QStringLiteral("pattern%1.txt").arg(c.setting));
    ASSERT_TRUE(table.SaveContent(path));
    arguments << QStringLiteral("%1,pattern,%2,%3").arg(path, c.cell).arg(c.rows);
  }
  RunCheckScript(arguments);
}

TEST(AmplitudeResidualTable, ShowsUncomputedResidualsAsHyphensAndSavesThemAsNumbers) {
  TArray residuals(1, 22, RealArraySpace);
  for (int r = 0; r < 22; ++r) residuals.data[r] = r == 0 ? 0.25f : -1.0f;
  TAmplitudeResidualTable table(&residuals);
  EXPECT_EQ(table.Title(), QStringLiteral("R-val"));
  EXPECT_EQ(table.text(0, 0), QStringLiteral("0.250000"));
  EXPECT_EQ(table.text(5, 0), QStringLiteral("-"));
  const QList<QByteArray> lines = Lines(Saved(table));
  ASSERT_EQ(lines.size(), 23);
  EXPECT_EQ(lines[0], QByteArray("col/row\tAmp Error"));
  EXPECT_EQ(lines[1].split('\t')[0], QByteArray("p1  "));
  EXPECT_EQ(lines[22].split('\t')[0], QByteArray("p6mm"));
  EXPECT_EQ(lines[6].split('\t')[1].toDouble(), -1.0);
}

TEST(ReflectionTables, AFailedSaveIsReported) {
  PeakSet set(0.1f, 0.1f, 90.0f);
  set.put(1, 0, 1.0f);
  TCrystalDiffractionDataTable crystal("t", set.peaks.get(), 1);
  TDiffractionDataTable pattern("t", set.peaks.get(), 1, true);
  const QString path = QDir(TestTemporaryFolder()).filePath(QStringLiteral("no such folder/table.txt"));
  for (TTable* table : {static_cast<TTable*>(&crystal), static_cast<TTable*>(&pattern)}) {
    CapturingMessageSink sink;
    EXPECT_FALSE(table->SaveContent(path));
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_EQ(sink.messages()[0], QStringLiteral("Error writing ") + path);
  }
}

}  // namespace reflection_tables_test
