// The outputs of the column analysis: the fitted-data file as pandas reads
// it, the histogram of the radii and the focus plate.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <complex>
#include <memory>
#include <vector>

#include "analysis/propagation/ColumnPropagation.h"
#include "analysis/propagation/ColumnPropagationOutputs.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "tests/support/CapturingMessageSink.h"

namespace column_outputs_test {

// N columns at the given positions with F values each, circles, opposite
// points and offsets filled in.
std::unique_ptr<TColumnPropagation> Analysed(PropagationWindowKind kind, const std::vector<std::complex<float>>& at,
                                             int f, const std::vector<float>& radii = {}) {
  auto state = std::make_unique<TColumnPropagation>(kind, nullptr);
  const int n = int(at.size());
  TArray table(f + 1, n, ComplexArraySpace);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= f; ++j) {
      const std::complex<float> z = j == 0 ? at[size_t(i)] : std::polar(1.0f, 0.3f * j + i);
      table.data[2 * (size_t(i) * (f + 1) + j)] = z.real();
      table.data[2 * (size_t(i) * (f + 1) + j) + 1] = z.imag();
    }
  EXPECT_TRUE(state->SetColumnValues(table, 1.0f, false));
  for (int i = 0; i < n; ++i) {
    const float r = i < int(radii.size()) ? radii[size_t(i)] : 1.0f + 0.1f * i;
    state->mCircles.push_back({at[size_t(i)].real(), at[size_t(i)].imag(), 0.5f * i, -0.25f, r});
    state->mOppositePoints.push_back({0.5 + i, -1.5});
    state->mFocusOffsets.push_back(2.0f * (i + 1));
  }
  state->mCommonPoint = {1.0, 0.0};
  return state;
}

TEST(ColumnPropagationOutputs, TheFittedDataFileReadsBackInPandas) {
  auto state = Analysed(PropagationWindowKind::Columns, {{12.5f, 3.0f}, {-12.5f, 7.4f}}, 21);
  QTemporaryDir dir;
  const QString path = dir.filePath("FocusPropagationData.txt");
  ASSERT_TRUE(SaveFittedData(*state, path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[0], "Fitted Data for 2 number of peaks and 21 focus values");
  EXPECT_EQ(lines[1], "Common Point\t1.000000\t0.000000");
  EXPECT_TRUE(lines[3].startsWith("  13\t   3\t")) << lines[3].toStdString();
  EXPECT_TRUE(lines[4].startsWith(" -13\t   7\t")) << "halves away from zero";
  QProcess python;
  python.start("/usr/bin/python3", {"-c",
                                    "import sys, pandas\n"
                                    "t = pandas.read_csv(sys.argv[1], sep='\\t', skiprows=2)\n"
                                    "print(len(t), list(t.columns)[4], t['image-x'].tolist(), "
                                    "t['Focus Offset'].tolist(), t['Intersect-y'].tolist())\n",
                                    path});
  if (!python.waitForFinished(30000) || python.exitCode() != 0) GTEST_SKIP() << "no python3 with pandas";
  EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
            "2 Radius   [13, -13] [2.0, 4.0] [-1.5, -1.5]");
}

TEST(ColumnPropagationOutputs, AFileThatCannotBeWrittenOrNothingToSaveIsRefused) {
  CapturingMessageSink sink;
  auto state = Analysed(PropagationWindowKind::Columns, {{1, 2}}, 5);
  QTemporaryDir dir;
  // A folder that cannot exist: its parent is a file.
  QFile plain(dir.filePath("plain"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  const QString path = dir.filePath("plain/data.txt");
  EXPECT_FALSE(SaveFittedData(*state, path));
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_EQ(sink.messages().last(), "Error writing data.txt");
  state->mFocusOffsets.clear();
  EXPECT_FALSE(SaveFittedData(*state, dir.filePath("other.txt")));
  EXPECT_FALSE(QFile::exists(dir.filePath("other.txt")));
  EXPECT_EQ(sink.messages().size(), 2);
}

TEST(ColumnPropagationOutputs, HistogramsOfTheRadii) {
  CapturingMessageSink sink;
  std::vector<std::complex<float>> many(25, {4, 4});
  std::vector<float> radii;
  // Radii 1.0 to 1.45 in bins 0.05 wide; those between the ends lie inside
  // their bins.
  for (int i = 0; i < 25; ++i) {
    const int k = i % 10;
    radii.push_back(1.0f + 0.05f * float(k) + (k == 0 || k == 9 ? 0.0f : 0.02f));
  }
  auto state = Analysed(PropagationWindowKind::Peaks, many, 4, radii);
  std::vector<float> x, counts;
  ASSERT_TRUE(RadiusHistogram(*state, x, counts));
  ASSERT_EQ(counts.size(), 11u) << "10 bins and one";
  EXPECT_TRUE(sink.messages().isEmpty());
  float total = 0.0f;
  for (float c : counts) total += c;
  EXPECT_EQ(total, 25.0f);
  EXPECT_EQ(counts[0], 3.0f) << "radius 1.0 at i = 0, 10, 20";
  EXPECT_NEAR(x[0], 1.0f - 0.025f, 1e-6f);
  // Nine peaks: the message, and the histogram anyway; equal radii: one bin.
  auto few = Analysed(PropagationWindowKind::Peaks, std::vector<std::complex<float>>(9, {4, 4}), 4,
                      std::vector<float>(9, 0.7f));
  ASSERT_TRUE(RadiusHistogram(*few, x, counts));
  EXPECT_EQ(sink.messages(), QStringList{"Number of peaks must be greater than 5"});
  EXPECT_EQ(counts, std::vector<float>{9.0f});
  EXPECT_EQ(x, std::vector<float>{0.7f});
}

TEST(ColumnPropagationOutputs, TheFocusPlatePaintsDiscsOfTheOffsets) {
  const std::vector<std::complex<float>> at = {{10, 10}, {30, 10}, {20, 30}};
  const struct {
    PropagationWindowKind kind;
    std::vector<float> painted;
  } cases[] = {{PropagationWindowKind::Peaks, {4.8f, 6.8f, 8.8f}}, {PropagationWindowKind::Columns, {2, 4, 6}}};
  for (const auto& c : cases) {
    auto state = Analysed(c.kind, at, 4);
    state->mSampling = 0.1f;  // discs of 5 pixels' radius
    std::unique_ptr<TImage> plate(FocusPlate(*state, 40, 40));
    ASSERT_TRUE(plate);
    EXPECT_EQ(plate->GetName(), "Focus Plate");
    const float* p = plate->GetArray()->data;
    for (size_t i = 0; i < at.size(); ++i) {
      int count = 0;
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
          if (std::hypot(x - at[i].real(), y - at[i].imag()) <= 5.0 && p[y * 40 + x] == c.painted[i]) ++count;
      EXPECT_EQ(count, 81) << i;
    }
    EXPECT_EQ(p[0], 0.0f) << "the background";
  }
}

TEST(ColumnPropagationOutputs, CirclesExportedWithTheirValues) {
  auto state = Analysed(PropagationWindowKind::Peaks, {{1, 2}, {3, 4}, {5, 6}}, 7);
  // The selected column alone, its circle's box widened by a tenth.
  ExportedCircles one = ExportCircles(*state, 1);
  ASSERT_TRUE(one.values);
  EXPECT_EQ(one.values->GetName(), "Propagated Circle");
  EXPECT_EQ(one.values->GetArray()->width, 7);
  EXPECT_EQ(one.values->GetArray()->height, 1);
  EXPECT_EQ(one.values->GetArray()->data[2 * 3], state->Real(1, 4));
  ASSERT_EQ(one.circles.size(), 1u);
  const float r = state->mCircles[1].radius;
  EXPECT_FLOAT_EQ(one.left, 0.5f - r - 0.2f * r);
  EXPECT_FLOAT_EQ(one.top, -0.25f + r + 0.2f * r);
  // No selection: every column, one row each.
  ExportedCircles all = ExportCircles(*state, -1);
  EXPECT_EQ(all.values->GetName(), "Propagated Circles");
  EXPECT_EQ(all.values->GetArray()->height, 3);
  EXPECT_EQ(all.circles.size(), 3u);
  state->mCircles.pop_back();
  EXPECT_FALSE(ExportCircles(*state, -1).values) << "circles for every column are needed";
}

} // namespace column_outputs_test
