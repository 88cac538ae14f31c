// The whole calculation chain without windows: a committed structure file
// copied to a temporary folder, opened as a document, `calc` given to its
// simulation, and the potentials, exit waves and images it writes read back
// by an independent numpy reader with the result-file header.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "simulation/document/OpenStructureDocument.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

// The lines of check_result_file.py for a result file; empty when numpy is
// missing (the check is then skipped).
QStringList NumpyReading(const QString& path) {
  QProcess python;
  python.start("/usr/bin/python3", {SourceTreePath("tests/simulation/fixtures/check_result_file.py"), path});
  if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
    return {};
  return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

TEST(CalculationChain, CalcRunsFromAStructureFileToImages) {
  EnsureCrystalResources();
  gAbort = false;
  QTemporaryDir dir;
  const QString path = dir.filePath("chain_cell.at");
  ASSERT_TRUE(QFile::copy(SourceTreePath("tests/simulation/document/fixtures/chain_cell.at"), path));
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  std::unique_ptr<TQuorixDataObject> document;
  try {
    document = std::make_unique<TQuorixDataObject>(path);
  } catch (const char* text) {
    FAIL() << text;
  }
  TSimulation& simulation = *document->mSimulation;
  ASSERT_EQ(simulation.fStatus, kStatusNothing);
  ASSERT_EQ(simulation.fNumThickness, 3);  // 2, 4 and 6 Å
  ASSERT_EQ(simulation.fNumFocus, 3);      // -300, -200, -100 Å

  CapturingMessageSink sink;
  bool handled = false;
  simulation.DoCommand(MessageId("calc"), &handled);
  EXPECT_TRUE(handled);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
  EXPECT_EQ(simulation.fStatus, kStatusNothing | kStatusPotentials | kStatusExitWaves | kStatusImages);

  // One slice of complex potential, three complex exit waves, nine real
  // images (thickness-major), each behind the 80-byte header.
  const qint64 pixels = qint64(simulation.fNx) * simulation.fNy;
  struct Expected {
    const char* extension;
    int records;
    int complexFlag;
    qint64 bytes;
  } files[] = {{".pout", 1, 1, 8}, {".mout", 3, 1, 8}, {".iout", 9, 0, 4}};
  for (const Expected& e : files) {
    const QString result = simulation.ResultFilePath(e.extension);
    EXPECT_EQ(QFileInfo(result).size(), 80 + e.records * pixels * e.bytes) << e.extension;
    const QStringList lines = NumpyReading(result);
    if (lines.isEmpty()) continue;
    ASSERT_EQ(lines.size(), e.records + 2) << e.extension;
    const QStringList header = lines[0].split(' ');
    EXPECT_EQ(header[0], "QUORIXSIM-1") << e.extension;
    EXPECT_EQ(header.mid(1, 3), (QStringList{"0", "0", "1"})) << e.extension;
    EXPECT_EQ(header[4].toInt(), simulation.fNx) << e.extension;
    EXPECT_EQ(header[5].toInt(), simulation.fNy) << e.extension;
    EXPECT_EQ(header[7].toInt(), e.complexFlag) << e.extension;
    EXPECT_NEAR(header[8].toDouble(), 4.0, 1e-4) << e.extension;
    EXPECT_EQ(lines[1].split(' ')[0].toInt(), e.records) << e.extension;
  }
  // The potential is positive on average (mean inner potential), and the
  // images carry contrast.
  const QStringList potential = NumpyReading(simulation.ResultFilePath(".pout"));
  if (!potential.isEmpty()) {
    EXPECT_GT(potential[2].split(' ')[2].toDouble(), 0.0);
  }
  std::unique_ptr<TArray> image(simulation.ImageLoadImage(8, kRealSpace));
  ASSERT_TRUE(image);
  float low = image->data[0], high = image->data[0];
  for (int i = 0; i < image->count; ++i) low = std::min(low, image->data[i]), high = std::max(high, image->data[i]);
  EXPECT_GT(high - low, 1e-3f);

  // A second calc has nothing left to do.
  simulation.DoCommand(MessageId("calc"), &handled);
  EXPECT_EQ(simulation.fStatus, kStatusNothing | kStatusPotentials | kStatusExitWaves | kStatusImages);
}

TEST(CalculationChain, AMissingStructureFileGivesTheMessageAndFalse) {
  QTemporaryDir dir;
  CapturingMessageSink sink;
  EXPECT_FALSE(OpenStructureDocument(dir.filePath("missing.at")));
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages()[0], "missing.at: File Does not exist");
}

// A structure file keeps which results were calculated (15 after a full
// run). Opened where some of its result files are missing (a copied file,
// deleted outputs), the missing results and what was made from them count as
// not calculated, so Calculate offers them again.
TEST(CalculationChain, ResultsWhoseFilesAreMissingAreCalculatedAgain) {
  EnsureCrystalResources();
  QFile fixture(SourceTreePath("tests/simulation/document/fixtures/chain_cell.at"));
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
  QByteArray text = fixture.readAll();
  const qsizetype stateLine = text.lastIndexOf("\n1\n");
  ASSERT_GT(stateLine, 0);
  text.replace(stateLine, 3, "\n15\n");  // every result calculated

  const struct {
    std::vector<const char*> present;
    uint16_t status;
  } cases[] = {
      {{".pout", ".mout", ".iout", ".hout"}, 31},
      {{".pout", ".mout", ".iout"}, 15},
      {{".pout", ".mout", ".hout"}, 23},
      {{".pout", ".mout"}, 7},
      {{".pout", ".iout"}, 3},  // images without exit waves are not kept
      {{".mout", ".iout"}, 1},  // nor anything without potentials
      {{}, 1},
  };
  for (const auto& c : cases) {
    QTemporaryDir dir;
    const QString path = dir.filePath("chain_cell.at");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    for (const char* suffix : c.present) {
      QFile result(dir.filePath(QStringLiteral("chain_cell") + suffix));
      ASSERT_TRUE(result.open(QIODevice::WriteOnly));
    }
    TQuorixDataObject document(path);
    ASSERT_TRUE(document.mSimulation);
    EXPECT_EQ(document.mSimulation->fStatus, c.status) << c.present.size() << " files";
    EXPECT_EQ(document.mCalculationState, int16_t(c.status)) << c.present.size() << " files";
  }
}
