// The simulation's potential driver: its route table (records, progress
// displays, print file), the agreement of the routes (read back by numpy
// through compare_pout.py), the list form, the grid along c,
// and its failures (unwritable file, a stop inside each route, an array too
// large) that must end with false and leave the earlier ".pout" as it was.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "simulation/multislice/PotentialDriver.h"
#include "simulation/multislice/PotentialTasks.h"
#include "simulation/multislice/TSimulation.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/TProgressIndicator.h"
#include "simulation/specimen/PrintFile.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/RecordingProgressIndicator.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kHeaderBytes = 80;

// A simulation of an 8 x 8 x 4 Å cell on a 32 x 32 (x 16) grid, writing into
// its own temporary folder.
struct Driver {
  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
  std::unique_ptr<TSimulation> simulation;

  explicit Driver(const std::vector<BasisSite>& atoms) {
    EnsureCrystalResources();
    crystal.reset(MakeCrystal(8, 8, 4, 90, 90, 90, 1, false, atoms));
    specimen = std::make_unique<TSpecimen>(crystal.get());
    specimen->mGMax = 1.0f;
    simulation = std::make_unique<TSimulation>(specimen.get());
    simulation->SetFilePath(dir.filePath("cell.at"));
  }
  TSimulation* operator->() { return simulation.get(); }

  // 2-D whole cell (slices 0), 2-D sub-slices, or 3-D with that many slices.
  void slices(int n, bool threeD) {
    specimen->mNumSlices = std::max(n, 1);
    specimen->mFull3DUnitCell = !threeD && n > 1;
    specimen->mUse3DPotential = threeD;
    simulation->fUse3DPotential = threeD;
    simulation->fSlicesPerCell = threeD || n > 1 ? std::max(n, 1) : 1;
  }
  QString pout() const { return simulation->ResultFilePath(".pout"); }
  qint64 recordBytes() const { return qint64(simulation->fNx) * simulation->fNy * 8; }
  int records() const { return int((QFileInfo(pout()).size() - kHeaderBytes) / recordBytes()); }
  // The records of ".pout" as complex floats.
  std::vector<std::vector<float>> read() const {
    QFile file(pout());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    std::vector<std::vector<float>> out;
    const qint64 size = recordBytes();
    for (qint64 at = kHeaderBytes; at + size <= bytes.size(); at += size) {
      std::vector<float> record(size_t(size / 4));
      std::memcpy(record.data(), bytes.constData() + at, size_t(size));
      out.push_back(std::move(record));
    }
    return out;
  }
};

const std::vector<BasisSite> kDriverAtoms = {{"Sr", 0.1, 0.2, 0.05, 1, 0.5}, {"Ti", 0.6, 0.3, 0.3, 1, 0.4},
                                             {"O", 0.3, 0.8, 0.55, 1, 0.6},  {"O", 0.8, 0.6, 0.8, 0.7, 0.6},
                                             {"O", 0.45, 0.05, 0.99999, 1, 0.6}};

// A grid of n atoms of one kind (the progress thresholds count atoms).
std::vector<BasisSite> ManyAtoms(int n) {
  std::vector<BasisSite> atoms;
  for (int i = 0; i < n; ++i) atoms.push_back({"C", (i % 17) / 17.0, (i / 17 % 17) / 17.0, (i % 5) / 5.0, 1, 0.5});
  return atoms;
}

// The switch, the Shift key, event passes and the titles of the progress
// displays the driver opens; restores everything at the end.
class Environment {
public:
  explicit Environment(bool concurrent, bool shift = false, bool option = false)
      : previousSwitch(TSimulation::useConcurrentCalculation) {
    TSimulation::useConcurrentCalculation = concurrent;
    TSpecimen::useConcurrentCalculation = concurrent;
    EngineHooks hooks;
    hooks.shiftKeyDown = [shift] { return shift; };
    hooks.optionKeyDown = [option] { return option; };
    hooks.handleEvents = [this] {
      ++passes;
      if (stopAtPass > 0 && passes >= stopAtPass) gAbort = true;
    };
    previousHooks = SetEngineHooks(hooks);
    previousMaker = SetProgressDisplayMaker([this](const QString& title, const QString&, QWidget*) -> TProgressIndicator* {
      titles << title;
      if (makeDisplay) return makeDisplay();
      return new RecordingProgressIndicator;
    });
    gAbort = false;
  }
  ~Environment() {
    CloseProgressDialog();
    SetEngineHooks(previousHooks);
    SetProgressDisplayMaker(previousMaker);
    TSimulation::useConcurrentCalculation = previousSwitch;
    TSpecimen::useConcurrentCalculation = previousSwitch;
    gAbort = false;
  }
  QStringList titles;
  int passes = 0;
  int stopAtPass = 0;  // the user presses Stop at this event pass
  std::function<TProgressIndicator*()> makeDisplay;  // a RecordingProgressIndicator when empty

private:
  bool previousSwitch;
  EngineHooks previousHooks;
  ProgressDisplayMaker previousMaker;
};

// What a progress display showed of a run: at each update the fraction
// counted and the records then in the ".pout" being written.
struct ShownProgress {
  double fraction;
  int records;
};

class RunProgressDisplay final : public TProgressIndicator {
public:
  RunProgressDisplay(Driver& d, std::vector<ShownProgress>& shown) : d(d), shown(shown) {}

protected:
  void displayTitle(const QString&) override {}
  void displayStatus(const QString&) override {}
  void displayPercent(int) override {
    const int total = totalCycles();
    const QFile* file = d->fPotentialFile;
    const int records = file ? int((file->size() - kHeaderBytes) / d.recordBytes()) : -1;
    shown.push_back({total > 0 ? double(cyclesCompleted()) / total : 0.0, records});
  }

private:
  Driver& d;
  std::vector<ShownProgress>& shown;
};

double RelativeRecordDifference(const std::vector<float>& a, const std::vector<float>& b) {
  double diff = 0, scale = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    diff = std::max(diff, double(std::fabs(a[i] - b[i])));
    scale = std::max(scale, double(std::fabs(a[i])));
  }
  return diff / scale;
}

// Runs the driver and returns the records it wrote; a copy of ".pout" is
// kept under the name given.
std::vector<std::vector<float>> RunDriver(Driver& d, bool concurrent, bool shift = false, const char* copy = nullptr) {
  Environment environment(concurrent, shift);
  EXPECT_TRUE(d->CalculatePotential(false));
  if (copy) {
    QFile::remove(d.dir.filePath(copy));
    EXPECT_TRUE(QFile::copy(d.pout(), d.dir.filePath(copy)));
  }
  return d.read();
}

// numpy reads the copies (header by struct, records as complex64): in each
// group every file has the group's records and agrees with the group's
// first to 1e-5 of its largest value.
void ExpectNumpyAgreement(const Driver& d, const std::vector<std::pair<QStringList, int>>& groups) {
  QStringList arguments{SourceTreePath("tests/simulation/multislice/compare_pout.py")};
  int files = 0;
  for (const auto& [names, records] : groups) {
    if (files) arguments << "--";
    for (const QString& name : names) arguments << d.dir.filePath(name);
    files += int(names.size());
  }
  QProcess python;
  python.start("/usr/bin/python3", arguments);
  ASSERT_TRUE(python.waitForFinished(60000));
  if (python.exitCode() == 77) return;  // numpy missing
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), files);
  for (const QString& line : lines) {
    const QStringList f = line.split(' ');
    EXPECT_EQ(f[2].toInt(), groups[size_t(f[0].toInt())].second) << line.toStdString();
    if (f[3] != "-") EXPECT_LT(f[3].toDouble(), 1e-5) << line.toStdString();
  }
}

}  // namespace

TEST(PotentialDriver, PlanesAlongCAreAMultipleOfTheSlices) {
  struct Case {
    int nz, slices, expected;
  } cases[] = {{16, 3, 15}, {2, 3, 3}, {16, 4, 16}, {16, 1, 16}, {5, 0, 5}};
  for (const Case& c : cases) {
    TSimulation s;
    s.fNz = c.nz;
    s.fSlicesPerCell = c.slices;
    s.FitPlanesToSlices();
    EXPECT_EQ(s.fNz, c.expected) << c.nz << " planes, " << c.slices << " slices";
  }
}

TEST(PotentialDriver, RouteTableRecordsDisplaysAndPrintFile) {
  struct Case {
    int slices;
    bool threeD, concurrent, shift;
    int route, records;
  } cases[] = {
      {4, true, false, true, 1, 4},   {4, true, true, false, 2, 4},    {16, true, false, false, 3, 16},
      {4, true, false, false, 4, 4},  {3, false, true, false, 5, 3},   {0, false, true, false, 6, 1},
      {3, false, false, false, 7, 3}, {0, false, false, false, 8, 1},  {0, false, false, true, 8, 1},
  };
  const char* title3DSerial = "Calculating 3D Potential(s)";
  const QStringList dialogs[] = {{}, {title3DSerial}, {"Calculating 3D Potential"}, {title3DSerial}, {}, {}, {}, {}, {}};
  for (const Case& c : cases) {
    const std::string label = "route " + std::to_string(c.route);
    Driver d(kDriverAtoms);
    d.slices(c.slices, c.threeD);
    for (bool report : {true, false}) {
      QFile::remove(d->ResultFilePath(".p_prnt"));
      Environment environment(c.concurrent, c.shift);
      CapturingMessageSink sink;
      EXPECT_EQ(d->PotentialRoute(), c.route) << label;
      ASSERT_TRUE(d->CalculatePotential(report)) << label;
      // Without a display progress is not written to the log.
      EXPECT_FALSE(sink.log().contains("percent Completed")) << label;
      EXPECT_EQ(d.records(), c.records) << label;
      EXPECT_EQ((QFileInfo(d.pout()).size() - kHeaderBytes) % d.recordBytes(), 0) << label;
      // Five atoms: only the 3-D routes open a display, and only with report.
      EXPECT_EQ(environment.titles, report ? dialogs[c.route] : QStringList()) << label;
      EXPECT_EQ(gProgressDialog, nullptr) << label;
      // The serial 2-D routes always write their report.
      const bool printFile = report || c.route == 7 || c.route == 8;
      EXPECT_EQ(QFileInfo::exists(d->ResultFilePath(".p_prnt")), printFile) << label << " report " << report;
      EXPECT_EQ(gPrintFile, nullptr) << label;
      EXPECT_EQ(d->fPotential, nullptr) << label;
    }
  }
}

TEST(PotentialDriver, ProgressFrom201AtomsOnTheSingleSliceAnd501OnSubSlices) {
  struct Case {
    int atoms, slices;
    bool concurrent;
    QStringList titles;
  } cases[] = {
      {200, 0, false, {}},
      {201, 0, false, {"Calculating Potential(s)"}},
      {201, 3, false, {}},
      {500, 3, false, {}},
      {501, 3, false, {"Calculating Potential(s)"}},
      {500, 0, true, {}},
      {501, 0, true, {"Calculating Potential(s)"}},
      {501, 3, true, {"Calculating Potential(s)"}},
  };
  for (const Case& c : cases) {
    Driver d(ManyAtoms(c.atoms));
    d.slices(c.slices, false);
    Environment environment(c.concurrent);
    ASSERT_TRUE(d->CalculatePotential(true));
    EXPECT_EQ(environment.titles, c.titles) << c.atoms << " atoms, " << c.slices << " slices";
  }
}

TEST(PotentialDriver, ProgressCountsTheWholeRunAndIsFullOnlyWhenTheRecordsAreWritten) {
  struct Case {
    int route, atoms, slices;
    bool threeD, concurrent, shift;
  } cases[] = {
      {1, 5, 4, true, false, true},    {2, 5, 4, true, true, false},    {3, 5, 16, true, false, false},
      {5, 501, 3, false, true, false}, {6, 501, 0, false, true, false}, {7, 501, 3, false, false, false},
      {8, 201, 0, false, false, false},
  };
  for (const Case& c : cases) {
    const std::string label = "route " + std::to_string(c.route);
    Driver d(c.atoms == 5 ? kDriverAtoms : ManyAtoms(c.atoms));
    d.slices(c.slices, c.threeD);
    Environment environment(c.concurrent, c.shift);
    std::vector<ShownProgress> shown;
    environment.makeDisplay = [&] { return new RunProgressDisplay(d, shown); };
    ASSERT_EQ(d->PotentialRoute(), c.route) << label;
    ASSERT_TRUE(d->CalculatePotential(true)) << label;
    const int records = d.records();
    ASSERT_FALSE(shown.empty()) << label;
    for (size_t i = 0; i < shown.size(); ++i) {
      const ShownProgress& p = shown[i];
      if (i > 0) EXPECT_GE(p.fraction, shown[i - 1].fraction) << label << " update " << i;
      // The kernel's rows alone are not the run: the transforms, the slab
      // means and the records still follow them.
      if (p.records == 0) EXPECT_LT(p.fraction, 0.99) << label << " update " << i;
      if (p.records < records) EXPECT_LT(p.fraction, 1.0) << label << " update " << i;
    }
    EXPECT_DOUBLE_EQ(shown.back().fraction, 1.0) << label;
    EXPECT_EQ(shown.back().records, records) << label;
  }
}

TEST(PotentialDriver, RoutesAgreeAndNumpyReadsTheirRecords) {
  // 3-D: four slabs by the Shift route, the concurrent volume and the slab
  // kernel; sixteen by one plane per slice and the concurrent volume.
  Driver d(kDriverAtoms);
  d.slices(4, true);
  const auto slabs = RunDriver(d, false, false, "route4.pout"), shift = RunDriver(d, false, true, "route1.pout"),
             concurrent = RunDriver(d, true, false, "route2.pout");
  ASSERT_EQ(slabs.size(), 4u);
  ASSERT_EQ(concurrent.size(), 4u);
  ASSERT_EQ(shift.size(), 4u);
  for (int s = 0; s < 4; ++s) {
    EXPECT_LT(RelativeRecordDifference(slabs[size_t(s)], shift[size_t(s)]), 1e-5) << s;
    EXPECT_LT(RelativeRecordDifference(slabs[size_t(s)], concurrent[size_t(s)]), 1e-5) << s;
  }
  d.slices(16, true);
  const auto volume = RunDriver(d, true, false, "route2-16.pout"), planes = RunDriver(d, false, false, "route3.pout");
  ASSERT_EQ(planes.size(), 16u);
  for (int s = 0; s < 16; ++s) EXPECT_LT(RelativeRecordDifference(volume[size_t(s)], planes[size_t(s)]), 1e-5) << s;

  // 2-D with absorption: shares equal the serial whole cell, tasks per slab
  // the sub-slice sequence, and the slabs average to the whole cell.
  d.specimen->mAbsorption.model = 2;
  d.specimen->mAbsorption.percentage = 10.0f;
  d.slices(0, false);
  const auto whole = RunDriver(d, false, false, "route8.pout"), shares = RunDriver(d, true, false, "route6.pout");
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_LT(RelativeRecordDifference(whole[0], shares[0]), 1e-5);
  d.slices(3, false);
  const auto sequence = RunDriver(d, false, false, "route7.pout"), tasks = RunDriver(d, true, false, "route5.pout");
  ASSERT_EQ(sequence.size(), 3u);
  std::vector<float> mean(whole[0].size(), 0.0f);
  for (int s = 0; s < 3; ++s) {
    EXPECT_LT(RelativeRecordDifference(sequence[size_t(s)], tasks[size_t(s)]), 1e-5) << s;
    for (size_t i = 0; i < mean.size(); ++i) mean[i] += sequence[size_t(s)][i] / 3.0f;
  }
  EXPECT_LT(RelativeRecordDifference(whole[0], mean), 1e-5);
  ExpectNumpyAgreement(d, {{{"route4.pout", "route1.pout", "route2.pout"}, 4},
                           {{"route2-16.pout", "route3.pout"}, 16},
                           {{"route8.pout", "route6.pout"}, 1},
                           {{"route7.pout", "route5.pout"}, 3}});
  // The atoms and the volume are the specimen's own again.
  EXPECT_EQ(d.specimen->mNumAtoms, 5);
  EXPECT_DOUBLE_EQ(d.specimen->mVolume, 256.0);
}

TEST(PotentialDriver, ListOfSlicesMatchesTheRecords) {
  struct Case {
    int slices;
    bool threeD;
    int arrays;
  } cases[] = {{4, true, 4}, {3, false, 3}, {0, false, 1}};
  for (const Case& c : cases) {
    Driver d(kDriverAtoms);
    d.slices(c.slices, c.threeD);
    const auto records = RunDriver(d, true);
    Environment environment(true);
    QList<TArray*> list;
    ASSERT_TRUE(d->CalculatePotentials(list));
    ASSERT_EQ(int(list.size()), c.arrays) << c.slices;
    for (int s = 0; s < c.arrays; ++s) {
      auto* record = static_cast<TPotentialTaskRecord*>(list[s]->info);
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->index, s);
      EXPECT_EQ(record->count, c.arrays);
      const std::vector<float> values(list[s]->data, list[s]->data + list[s]->FloatCount());
      EXPECT_LT(RelativeRecordDifference(records[size_t(s)], values), 1e-5) << c.slices << " slice " << s;
      delete record;
      list[s]->info = nullptr;
      delete list[s];
    }
  }
}

TEST(PotentialDriver, OptionKeyShowsTheMagneticDiagnosticFirst) {
  // The shipped parameter table has no elements: the diagnostic says so and
  // the potentials are calculated as usual.
  Driver d(kDriverAtoms);
  Environment environment(false, false, true);
  CapturingMessageSink sink;
  ASSERT_TRUE(d->CalculatePotential(false));
  EXPECT_TRUE(sink.log().contains("No magnetic vector potential parameters are available"));
  EXPECT_EQ(d.records(), 1);
}

TEST(PotentialDriver, AnAtomJustBelowTheTopFaceIsInTheFirstSlab) {
  // z c = c - 5e-5 A: on both sub-slice routes the atom is in slab 0 only.
  Driver d({{"Cu", 0.5, 0.5, 1.0 - 5e-5 / 4.0, 1, 0.5}});
  d.slices(4, false);
  for (bool concurrent : {true, false}) {
    const auto records = RunDriver(d, concurrent);
    ASSERT_EQ(records.size(), 4u);
    for (int s = 0; s < 4; ++s) {
      double peak = 0;
      for (float v : records[size_t(s)]) peak = std::max(peak, double(std::fabs(v)));
      if (s == 0)
        EXPECT_GT(peak, 10.0) << "concurrent " << concurrent;
      else
        EXPECT_EQ(peak, 0.0) << "slab " << s << " concurrent " << concurrent;
    }
  }
}

TEST(PotentialDriver, FailuresEndWithFalseAndOnlyWholeFinishedRecords) {
  // An unwritable ".pout": false, nothing left open.
  {
    Driver d(kDriverAtoms);
    QDir(d.dir.path()).mkdir("cell.pout");
    CapturingMessageSink sink;
    Environment environment(false);
    EXPECT_FALSE(d->CalculatePotential(true));
    EXPECT_FALSE(sink.messages().isEmpty());
    EXPECT_EQ(d->fPotential, nullptr);
    EXPECT_EQ(d->fPotentialFile, nullptr);
    EXPECT_EQ(gPrintFile, nullptr);
  }
  // Arrays too large for memory: the message, false, no file.
  for (bool threeD : {false, true}) {
    Driver d(kDriverAtoms);
    d.slices(threeD ? 2 : 0, threeD);
    d.specimen->mGMax = 1e4f;
    CapturingMessageSink sink;
    Environment environment(threeD);
    EXPECT_FALSE(d->CalculatePotential(true));
    // The box says the step and the size its array asked for.
    ASSERT_EQ(sink.messages().size(), 1);
    const QRegularExpressionMatch box =
        QRegularExpression("^Out of Memory while (making|calculating) the projected potentials?: ([0-9.]+) GB asked for$")
            .match(sink.messages().first());
    ASSERT_TRUE(box.hasMatch()) << sink.messages().first().toStdString();
    EXPECT_NEAR(box.captured(2).toDouble(), double(d->fNx) * d->fNy * 8.0 / (1 << 30), 0.01) << d->fNx;
    EXPECT_EQ(d->fPotential, nullptr);
    EXPECT_FALSE(QFileInfo::exists(d.pout()));
  }
  // A stop at the first event pass of each route: false, and the finished
  // run's ".pout" stays byte for byte, with no partial file beside it.
  struct Case {
    int slices;
    bool threeD, concurrent, shift;
  } routes[] = {{4, true, false, true}, {4, true, true, false}, {16, true, false, false}, {4, true, false, false},
                {3, false, true, false}, {0, false, true, false}, {3, false, false, false}, {0, false, false, false}};
  for (const Case& c : routes) {
    Driver d(ManyAtoms(40));
    d.slices(c.slices, c.threeD);
    ASSERT_FALSE(RunDriver(d, c.concurrent, c.shift).empty());
    const int route = [&] {
      Environment environment(c.concurrent, c.shift);
      return d->PotentialRoute();
    }();
    const QByteArray finishedBytes = [&] {
      QFile file(d.pout());
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(finishedBytes.isEmpty());
    bool stopped = false;
    for (int stopAt : {1, 2, 3}) {
      Environment environment(c.concurrent, c.shift);
      environment.stopAtPass = stopAt;
      CapturingMessageSink sink;
      if (d->CalculatePotential(true)) continue;  // finished before that pass
      stopped = true;
      EXPECT_EQ(gProgressDialog, nullptr);
      EXPECT_EQ(d->fPotential, nullptr);
      QFile file(d.pout());
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_TRUE(file.readAll() == finishedBytes) << "route " << route;
      EXPECT_EQ(QDir(d.dir.path()).entryList({"*.partial-*"}), QStringList()) << "route " << route;
    }
    EXPECT_TRUE(stopped) << "route " << route;
  }
}
