// A Full Calculation repeats to the bit: the same document calculated again,
// on one thread or on many, at any state of the heap, writes the same
// potentials and exit waves. The
// plans of the Fourier transforms are the same for every run of a test
// (estimated, not measured); what could still make two runs differ is an
// order of sums that follows the threads, or a race.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gui/QuorinGlobals.h"
#include "simulation/multislice/ResultFileHeader.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/ui/scripting/ScriptSimulations.h"
#include "tests/script/ScriptHarness.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

// The records of a result file, without the header (which holds the run's
// identity).
QByteArray Records(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().mid(kResultHeaderBytes);
}

}  // namespace

TEST(RepeatedCalculation, SiliconAlong110GivesTheSameBitsOnOneAndOnManyThreads) {
  EnsureStructureDisplayInstalled();
  InstallScriptSimulations();
  QTemporaryDir folder;
  const QString path = folder.filePath("si.cif");
  ASSERT_TRUE(QFile::copy(SourceTreePath("tests/crystal/fixtures/cif/si_gemmi.cif"), path));
  TDisplayWindow* window = OpenInDisplayWindow(path);
  ASSERT_NE(window, nullptr);
  ScriptHarness harness;
  const qint32 threads = gIdealThreadCount;
  QByteArray potentials, waves;
  // 512 x 256 points, 65 slices; the first run on one thread, the others
  // on several, the last two alike, and the last at another state of the
  // heap (a large block in use, as an open stack's, and many small odd
  // ones), where new arrays lie elsewhere.
  std::vector<std::unique_ptr<char[]>> held;
  const int counts[] = {1, 4, 8, 8, 8};
  for (int k = 0; k < 5; ++k) {
    const int count = counts[k];
    SCOPED_TRACE(k);
    gIdealThreadCount = count;
    if (k == 4) {
      held.emplace_back(new char[size_t(256) << 20]);
      std::memset(held.back().get(), 1, size_t(256) << 20);
      for (int j = 0; j < 2000; ++j) held.emplace_back(new char[size_t(24 + 8 * (j % 97))]);
    }
    const ScriptRunResult run = harness.Run(
        "simulation s = GetSimulation(\"si\"); s.setzoneaxis(1, 1, 0); s.setgmax(16); s.setthickness(500);"
        " number ok = s.calculateall();");
    ASSERT_TRUE(run.ok) << run.messages.join("\n").toStdString();
    const QByteArray p = Records(folder.filePath("si.pout")), w = Records(folder.filePath("si.mout"));
    ASSERT_FALSE(p.isEmpty());
    ASSERT_FALSE(w.isEmpty());
    if (potentials.isEmpty()) {
      potentials = p, waves = w;
      continue;
    }
    EXPECT_TRUE(p == potentials) << "the potentials differ";
    EXPECT_TRUE(w == waves) << "the exit waves differ";
  }
  gIdealThreadCount = threads;
  CloseAllDisplayWindows();
}
