// The annealing run: refined back to a known structure (the target image
// made by the engine's calculation chain from a committed cell), the order
// of its reports and window calls, its log file and movie, the ways it ends,
// a stop, and its lifetime with a progress window.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/ImageMatching.h"
#include "analysis/refinement/RefinementRun.h"
#include "analysis/refinement/TRefinementSimulation.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "crystal/StructureTextFile.h"
#include "crystal/TQuorixDataRec.h"
#include "image/TImage.h"
#include "image/formats/ImageImport.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/progress/EngineHooks.h"
#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "simulation/ui/specimen/RefinementCrystalView.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace refinement_run_test {

// ---- the synthetic truth ----

struct Position {
  double x, y;
};

// The cell's three heavy atoms (Ba, Sr, Zr) and where the start puts them:
// 0.2 to 0.3 A off in x and y (the cell is 8 A square).
const Position kTruth[3] = {{0.25, 0.25}, {0.75, 0.30}, {0.30, 0.75}};
const Position kStartShift[3] = {{0.20 / 8, -0.25 / 8}, {-0.30 / 8, 0.20 / 8}, {0.25 / 8, 0.22 / 8}};

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The committed cell in a folder of its own, the target image the engine's
// calculation chain makes of it (written as a file calibrated in A), and the
// start: the cell with its three heavy atoms displaced.
struct SyntheticTruth {
  QTemporaryDir dir;
  QString truthPath, startPath, targetPath, sigmaPath;
  std::unique_ptr<TImage> target;

  SyntheticTruth() {
    EnsureCrystalResources();
    gAbort = false;
    truthPath = dir.filePath("truth.at");
    startPath = dir.filePath("start.at");
    targetPath = dir.filePath("target.mrc");
    sigmaPath = dir.filePath("sigma.mrc");
    const QByteArray cell = ReadAll(SourceTreePath("tests/analysis/refinement/fixtures/three_columns.at"));
    EXPECT_TRUE(WriteAll(truthPath, cell));
    QByteArray start = cell;
    const char* names[3] = {"1 Ba", "2 Sr", "3 Zr"};
    for (int a = 0; a < 3; ++a) {
      const QByteArray line = QString::asprintf("%s %.6f %.6f", names[a], kTruth[a].x, kTruth[a].y).toLatin1();
      const QByteArray moved = QString::asprintf("%s %.6f %.6f", names[a], kTruth[a].x + kStartShift[a].x,
                                                 kTruth[a].y + kStartShift[a].y)
                                   .toLatin1();
      EXPECT_TRUE(start.contains(line)) << line.constData();
      start.replace(line, moved);
    }
    EXPECT_TRUE(WriteAll(startPath, start));
    makeTarget();
  }

  void makeTarget() {
    CapturingMessageSink quiet;
    TQuorixDataObject document(truthPath);
    TSimulation& s = *document.mSimulation;
    bool handled = false;
    s.DoCommand(MessageId("calc"), &handled);
    std::unique_ptr<TArray> image(s.ImageLoadImage(0, kRealSpace));
    ASSERT_NE(image, nullptr) << quiet.log().toStdString();
    target = std::make_unique<TImage>(image->Width(), image->Height(), FloatData, image->data, 90.0f);
    // Drawn the right way up, as the refinement puts its images.
    target->FlipVertical();
    calibrate(*target);
    ASSERT_TRUE(target->SaveAsMRCFile(targetPath));
  }

  static void calibrate(TImage& image) {
    image.mPhysicalWidth = 8.0f, image.mPhysicalHeight = 8.0f;
    image.mCalibrationX = 8.0f / float(image.Width()), image.mCalibrationY = 8.0f / float(image.Height());
    image.mCalibrationUnit = kAngstrom;
    image.UpdateCalibrationUnitString();
  }

  // The target with Gaussian noise of sigma times its standard deviation,
  // and the sigma image, both written; the noisy target replaces the file.
  void addNoise(double fraction, uint64_t seed) {
    Random::seedThisThread(seed);
    TArray& a = *target->GetArray();
    const double sigma = fraction * a.Stdv();
    TImage noisy(*target), deviation(*target);
    for (int64_t i = 0; i < a.count; ++i) {
      noisy.GetArray()->data[i] = float(a.data[i] + Random::normal(0.0, sigma));
      deviation.GetArray()->data[i] = float(sigma);
    }
    noisy.GetArray()->InvalidateStatistics();
    deviation.GetArray()->InvalidateStatistics();
    calibrate(noisy), calibrate(deviation);
    ASSERT_TRUE(noisy.SaveAsMRCFile(targetPath));
    ASSERT_TRUE(deviation.SaveAsMRCFile(sigmaPath));
  }
};

// The atoms of a structure text file.
std::vector<TAtom> AtomsOf(const QString& path) {
  const QByteArray text = ReadAll(path);
  TQuorixDataRec record;
  if (text.isEmpty() || !ReadStructureText(text.constData(), record, StructureTextReader::Document)) return {};
  return std::vector<TAtom>(record.atoms, record.atoms + record.numAtoms);
}

// The distance in A across the 8 A square cell, the shorter way round.
double Miss(const TAtom& atom, const Position& truth) {
  auto wrap = [](double d) { return d - std::round(d); };
  return 8.0 * std::hypot(wrap(atom.x - truth.x), wrap(atom.y - truth.y));
}

// A run driven as a script drives it: the refinement from the start file,
// the target read as the experimental image, an area around each displaced
// atom, the settings, run and save.
struct ScriptedRun {
  std::unique_ptr<TStructureRefinement> r;
  ScriptedRun(const SyntheticTruth& truth, const char* method) {
    InstallRefinementCrystalView();
    r = std::make_unique<TStructureRefinement>(truth.startPath);
    EXPECT_TRUE(r->openImage(truth.targetPath, 0));
    r->setRefinementParameters("11000");
    for (int a = 0; a < 3; ++a) {
      const double x = kTruth[a].x + kStartShift[a].x, y = kTruth[a].y + kStartShift[a].y;
      r->setRefinementArea(float(x - 0.02), float(y - 0.02), float(x + 0.02), float(y + 0.02));
    }
    EXPECT_EQ(r->setRefinementList(), 3);
    r->setComparisonMethod(method);
    r->setComparisonObject("image");
    r->setStartTemp(0.1f);
    r->setEndTemp(0.0001f);
    r->setDeltaTemp(0.8f);
    r->setMaxDisplacement(0.4f);
    r->mCutoffImageMatchingEnergy = 0.0;
    r->keepAtLeastOneBond = false;
  }
};

TEST(RefinementRun, Explore) {
  SyntheticTruth truth;
  CapturingMessageSink sink;
  Random::seedThisThread(11);
  ScriptedRun run(truth, "chi-square");
  run.r->mRefineAllAtoms = false;
  ASSERT_TRUE(run.r->execute(false, false)) << sink.messages().join("\n").toStdString();
  ASSERT_TRUE(run.r->save("refined"));
  const std::vector<TAtom> atoms = AtomsOf(truth.dir.filePath("refined.at"));
  ASSERT_EQ(atoms.size(), 4u);
  for (int a = 0; a < 4; ++a) std::printf("atom %d %s %.4f %.4f\n", a, atoms[size_t(a)].symbol, atoms[size_t(a)].x, atoms[size_t(a)].y);
  const QString log = sink.log();
  std::printf("%s\n", log.right(3000).toLatin1().constData());
}

}  // namespace refinement_run_test
