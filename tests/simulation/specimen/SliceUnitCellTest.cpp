// Slab structure files: the slice-count proposal, the slab files read back
// by the structure text reader (atoms by the shared slab rule, an atom just
// below the top face in slab 0), failures, the potential hook and the 'slic'
// command through the specimen's hooks.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <memory>
#include <vector>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "crystal/StructureTextFile.h"
#include "crystal/TQuorixDataRec.h"
#include "simulation/specimen/SliceUnitCell.h"
#include "simulation/specimen/SpecimenHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/RecordingProgressIndicator.h"

namespace {

struct Specimen {
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
  TSpecimen* operator->() { return specimen.get(); }
};

// A P 1 crystal seen along the zone, as the document builds it.
Specimen CellSpecimenAlong(double a, double b, double c, const std::vector<BasisSite>& atoms,
                           TVector zone = {0, 0, 1, 0}) {
  Specimen s;
  s.crystal.reset(MakeCrystal(a, b, c, 90, 90, 90, 1, false, atoms));
  s.specimen = std::make_unique<TSpecimen>(s.crystal.get());
  s.specimen->CreateSpecimenUnitCell(zone);
  s.specimen->CreateAtomSites();
  return s;
}

// Empties the specimen hooks while it lives and puts them back after.
struct ClearedHooksScope {
  SpecimenHooks saved = GetSpecimenHooks();
  ClearedHooksScope() { SetSpecimenHooks(SpecimenHooks{}); }
  ~ClearedHooksScope() { SetSpecimenHooks(saved); }
};

// The slab file read back by the document reader; invalid when unreadable.
std::unique_ptr<TQuorixDataRec> ReadSlab(const QString& path) {
  auto record = std::make_unique<TQuorixDataRec>();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    record->valid = false;
    return record;
  }
  const QByteArray text = file.readAll();
  CapturingMessageSink sink;
  ReadStructureText(text.constData(), *record, StructureTextReader::Document);
  return record;
}

TEST(SliceUnitCell, ProposalIsTheCellOverTheLargestGap) {
  EnsureCrystalResources();
  const struct {
    const char* what;
    std::vector<BasisSite> atoms;
    int proposed;
  } cases[] = {
      {"four equal gaps", {{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.25}, {"Cu", 0, 0.5, 0.5}, {"O", 0.5, 0, 0.75}}, 4},
      {"the largest gap decides", {{"Cu", 0, 0, 0.1}, {"O", 0.5, 0.5, 0.2}, {"Cu", 0, 0.5, 0.6}}, 2},
      {"one atom", {{"Cu", 0, 0, 0.3}}, 1},
      {"all at one height", {{"Cu", 0, 0, 0.5}, {"O", 0.5, 0.5, 0.5}, {"Cu", 0.5, 0, 0.5}}, 1},
  };
  for (const auto& c : cases) {
    Specimen s = CellSpecimenAlong(4, 4, 8, c.atoms);
    EXPECT_EQ(s->ProposeSliceCount(), c.proposed) << c.what;
  }
}

TEST(SliceUnitCell, WritesOneReadableFilePerSlabWithItsAtoms) {
  EnsureCrystalResources();
  ClearedHooksScope hooks;
  Specimen s =
      CellSpecimenAlong(4, 4, 8, {{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.25}, {"Fe", 0, 0.5, 0.5}, {"Si", 0.5, 0, 0.75}});
  ASSERT_EQ(s->ProposeSliceCount(), 4);
  QTemporaryDir dir;
  CapturingMessageSink sink;
  ASSERT_TRUE(s->SliceUnitCell({TVector{0, 0, 1, 0}, 4, false}, dir.filePath("cell")));
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
  const char* elements[] = {"Cu", "O", "Fe", "Si"};
  const double positions[][2] = {{0, 0}, {0.5, 0.5}, {0, 0.5}, {0.5, 0}};
  for (int j = 0; j < 4; ++j) {
    SCOPED_TRACE(j);
    auto record = ReadSlab(dir.filePath(QString("cell_%1.at").arg(j)));
    ASSERT_TRUE(record->valid);
    EXPECT_FLOAT_EQ(record->a, 4.0f);
    EXPECT_FLOAT_EQ(record->c, 2.0f);
    EXPECT_EQ(record->zoneDirection, (TVector{0, 0, 1, 0}));
    ASSERT_EQ(record->numAtoms, 1);
    EXPECT_STREQ(record->atoms[0].symbol, elements[j]);
    EXPECT_NEAR(record->atoms[0].x, positions[j][0], 1e-6);
    EXPECT_NEAR(record->atoms[0].y, positions[j][1], 1e-6);
    EXPECT_NEAR(record->atoms[0].z, 0.0, 1e-6);
  }
  EXPECT_FALSE(QFile::exists(dir.filePath("cell_4.at")));
  // No potentials were asked for: nothing but the slab files.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);
}

TEST(SliceUnitCell, AtomsNearSlabFacesLandInTheSlabAbove) {
  EnsureCrystalResources();
  ClearedHooksScope hooks;
  // c = 10 A in two slabs of 5 A: an atom 5e-5 A below the middle face is in
  // slab 1, one 5e-5 A below the top face in slab 0, both just below the
  // slab's lower face; one 2e-4 A below the middle face stays in slab 0.
  const double c = 10.0;
  Specimen s = CellSpecimenAlong(4, 4, c, {{"Cu", 0, 0, (5.0 - 5e-5) / c}, {"O", 0.5, 0.5, (c - 5e-5) / c},
                                           {"Fe", 0.5, 0, (5.0 - 2e-4) / c}, {"Si", 0, 0.5, 0.7}});
  QTemporaryDir dir;
  CapturingMessageSink sink;
  ASSERT_TRUE(s->SliceUnitCell({TVector{0, 0, 1, 0}, 2, false}, dir.filePath("faces.at")));
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
  auto lower = ReadSlab(dir.filePath("faces_0.at"));
  auto upper = ReadSlab(dir.filePath("faces_1.at"));
  ASSERT_TRUE(lower->valid && upper->valid);
  auto heights = [](const TQuorixDataRec& r) {
    std::map<std::string, double> z;
    for (int i = 0; i < r.numAtoms; ++i) z[r.atoms[i].symbol] = r.atoms[i].z * r.c;
    return z;
  };
  // Heights within the slab (the file keeps six decimals of z).
  const std::map<std::string, double> expectedLower{{"O", -5e-5}, {"Fe", 5.0 - 2e-4}};
  const std::map<std::string, double> expectedUpper{{"Cu", -5e-5}, {"Si", 2.0}};
  for (const auto* pair : {&expectedLower, &expectedUpper}) {
    const auto read = heights(pair == &expectedLower ? *lower : *upper);
    ASSERT_EQ(read.size(), pair->size());
    for (const auto& [element, z] : *pair) {
      ASSERT_TRUE(read.count(element)) << element;
      EXPECT_NEAR(read.at(element), z, 5e-6 * 5.0) << element;
    }
  }
}

TEST(SliceUnitCell, EveryAtomOfAnObliqueZoneCellIsInExactlyOneSlab) {
  EnsureCrystalResources();
  ClearedHooksScope hooks;
  Specimen s =
      CellSpecimenAlong(4, 4, 4, {{"Cu", 0, 0, 0}, {"Cu", 0.5, 0.5, 0}, {"Cu", 0.5, 0, 0.5}, {"Cu", 0, 0.5, 0.5}});
  TVector zone{1, 1, 0, 0};
  TSpecimen along(s.crystal.get(), zone, false);
  const int slabs = 3;
  QTemporaryDir dir;
  ASSERT_TRUE(s->SliceUnitCell({zone, slabs, false}, dir.filePath("fcc")));
  std::vector<std::array<double, 3>> read;
  for (int j = 0; j < slabs; ++j) {
    auto record = ReadSlab(dir.filePath(QString("fcc_%1.at").arg(j)));
    ASSERT_TRUE(record->valid) << j;
    EXPECT_NEAR(record->c, along.mC / slabs, 1e-5);
    for (int i = 0; i < record->numAtoms; ++i)
      read.push_back({record->atoms[i].x, record->atoms[i].y, (j + record->atoms[i].z) / slabs});
  }
  ASSERT_EQ(int(read.size()), along.mNumAtoms);
  for (int i = 0; i < along.mNumAtoms; ++i) {
    const TAtom& atom = along.mAtoms[i];
    const auto same = std::count_if(read.begin(), read.end(), [&](const std::array<double, 3>& p) {
      auto close = [](double u, double v) { return std::fabs(std::remainder(u - v, 1.0)) < 1e-5; };
      return close(p[0], atom.x) && close(p[1], atom.y) && close(p[2], atom.z);
    });
    EXPECT_EQ(same, 1) << i;
  }
}

TEST(SliceUnitCell, FailuresStopTheSlicingAndSaySo) {
  EnsureCrystalResources();
  ClearedHooksScope hooks;
  Specimen s =
      CellSpecimenAlong(4, 4, 8, {{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.25}, {"Fe", 0, 0.5, 0.5}, {"Si", 0.5, 0, 0.75}});
  QTemporaryDir dir;
  {
    CapturingMessageSink sink;
    EXPECT_FALSE(s->SliceUnitCell({TVector{0, 0, 1, 0}, 4, false}, dir.filePath("missing/cell")));
    EXPECT_EQ(sink.messages(), (QStringList{"Unable to open the file cell_0.at !",
                                            "There were 4 atoms that were not included in the slicing"}));
  }
  {
    CapturingMessageSink sink;
    EXPECT_FALSE(s->SliceUnitCell({TVector{0, 0, 1, 0}, 1, false}, dir.filePath("one")));
    EXPECT_TRUE(sink.messages().isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("one_0.at")));
  }
  // Potentials: the hook gets each slab with its file; a failure on the
  // second slab stops after its file.
  std::vector<std::pair<QString, int>> asked;
  SpecimenHooks withPotentials;
  withPotentials.calculateSlabPotential = [&asked](TSpecimen* slab, const QString& path, TSimulation*) {
    asked.push_back({QFileInfo(path).fileName(), slab->mNumAtoms});
    EXPECT_NEAR(slab->mC, 2.0, 1e-9);
    return asked.size() < 2;
  };
  SetSpecimenHooks(withPotentials);
  CapturingMessageSink sink;
  EXPECT_FALSE(s->SliceUnitCell({TVector{0, 0, 1, 0}, 4, true}, dir.filePath("pot")));
  EXPECT_EQ(asked, (std::vector<std::pair<QString, int>>{{"pot_0.at", 1}, {"pot_1.at", 1}}));
  EXPECT_EQ(sink.messages(), (QStringList{"Unable to calulate the projected potential",
                                          "There were 2 atoms that were not included in the slicing"}));
  EXPECT_TRUE(QFile::exists(dir.filePath("pot_1.at")));
  EXPECT_FALSE(QFile::exists(dir.filePath("pot_2.at")));
  // Without a potential calculator the flag cannot be honoured.
  SetSpecimenHooks(SpecimenHooks{});
  CapturingMessageSink second;
  EXPECT_FALSE(s->SliceUnitCell({TVector{0, 0, 1, 0}, 4, true}, dir.filePath("none")));
  EXPECT_EQ(second.messages().value(0), "Unable to calulate the projected potential");

  // Stop while the cell along the zone is built: no file is written. The
  // display presses Stop at its first report; every search reports here.
  int opened = 0;
  const EngineHooks before = SetEngineHooks(EngineHooks{[] {
    if (gProgressDialog) gProgressDialog->terminate();
  }});
  const ProgressDisplayMaker maker = SetProgressDisplayMaker([&](const QString&, const QString&, QWidget*) {
    ++opened;
    return new RecordingProgressIndicator;
  });
  SetCellSearchQuietMillisecondsForTesting(0);
  CapturingMessageSink stopped;
  EXPECT_FALSE(s->SliceUnitCell({TVector{30, 0, 1, 0}, 4, false}, dir.filePath("stopped")));
  SetCellSearchQuietMillisecondsForTesting(333);
  SetProgressDisplayMaker(maker);
  SetEngineHooks(before);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(gProgressDialog, nullptr);
  EXPECT_EQ(stopped.messages(), QStringList{"Slicing stopped: no slice files were written"});
  EXPECT_FALSE(QFile::exists(dir.filePath("stopped_0.at")));
  // The Stop the display pressed belongs to this test: the tests after it
  // in the same process start without one.
  gAbort = false;
}

TEST(SliceUnitCell, SliceCommandRunsOnlyWithItsDialog) {
  EnsureCrystalResources();
  ClearedHooksScope hooks;
  Specimen s = CellSpecimenAlong(4, 4, 8, {{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.5}});
  const auto slic = FourCharCode("slic");
  bool enabled = false, marked = false, handled = false;
  EXPECT_FALSE(s->GetCommandStatus(slic, &enabled, &marked) && enabled);
  s->DoCommand(slic, &handled);
  EXPECT_FALSE(handled);

  QTemporaryDir dir;
  SpecimenHooks with;
  int proposed = 0;
  bool accept = true;
  with.editSliceUnitCellOptions = [&](TSpecimen*, SliceUnitCellOptions& options) {
    proposed = options.slices;
    EXPECT_FALSE(options.calculatePotentials);
    return accept;
  };
  QString prompt;
  with.chooseSaveStructureFile = [&](const QString& text, const QString&) {
    prompt = text;
    return dir.filePath("chosen.at");
  };
  SetSpecimenHooks(with);
  ASSERT_TRUE(s->GetCommandStatus(slic, &enabled, &marked));
  EXPECT_TRUE(enabled);
  s->DoCommand(slic, &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(proposed, 2);
  EXPECT_EQ(prompt, "Store files using the basename");
  EXPECT_TRUE(QFile::exists(dir.filePath("chosen_0.at")));
  EXPECT_TRUE(QFile::exists(dir.filePath("chosen_1.at")));

  QFile::remove(dir.filePath("chosen_0.at"));
  accept = false;
  s->DoCommand(slic, &handled);
  EXPECT_FALSE(QFile::exists(dir.filePath("chosen_0.at")));
}

}  // namespace
