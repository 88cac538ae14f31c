// Slab files of a specimen with a simulation, through the hooks the
// simulation installs: the microscope, thickness and file name come from
// the simulation.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "crystal/StructureTextFile.h"
#include "crystal/TQuorixDataRec.h"
#include "simulation/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/potential/SpecimenSimulationHooks.h"
#include "simulation/specimen/SliceUnitCell.h"
#include "simulation/specimen/SpecimenHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

struct HookScope {
  SpecimenHooks saved = GetSpecimenHooks();
  ~HookScope() { SetSpecimenHooks(saved); }
};

TEST(SlabFilesFromSimulation, TakeTheSimulationsMicroscopeThicknessAndName) {
  EnsureCrystalResources();
  HookScope scope;
  SetSpecimenHooks(SpecimenHooks{});
  InstallSpecimenSimulationHooks();
  std::unique_ptr<TCrystal> crystal(
      MakeCrystal(4, 4, 6, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.5}}));
  TSpecimen specimen(crystal.get());
  TVector zone{0, 0, 1, 0};
  specimen.CreateSpecimenUnitCell(zone);
  specimen.CreateAtomSites();

  QTemporaryDir dir;
  auto simulation = std::make_unique<TSimulation>(&specimen);
  simulation->fMicroscope = new TMicroscope(&gMicroscope);
  simulation->fMicroscope->SetVoltage(200.0f);
  simulation->fThicknessEnd = 150.0f;
  simulation->SetFilePath(dir.filePath("document.at"));
  specimen.mSimulation = simulation.get();

  SpecimenHooks hooks = GetSpecimenHooks();
  QString proposed;
  hooks.editSliceUnitCellOptions = [](TSpecimen*, SliceUnitCellOptions&) { return true; };
  hooks.chooseSaveStructureFile = [&proposed](const QString&, const QString& proposal) {
    proposed = proposal;
    return proposal;
  };
  SetSpecimenHooks(hooks);
  CapturingMessageSink sink;
  specimen.SliceUnitCell();
  EXPECT_EQ(proposed, dir.filePath("document"));

  QFile file(dir.filePath("document_1.at"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  TQuorixDataRec record;
  ASSERT_TRUE(ReadStructureText(text.constData(), record, StructureTextReader::Document));
  EXPECT_FLOAT_EQ(record.voltage, 200.0f);
  EXPECT_FLOAT_EQ(record.thickness[1], 150.0f);
  EXPECT_FLOAT_EQ(record.c, 3.0f);
  ASSERT_EQ(record.numAtoms, 1);
  EXPECT_EQ(record.atoms[0].atomicNumber, 8);

  // The simulation owns its microscope; the specimen stays the test's.
  simulation->fSpecimen = nullptr;
  specimen.mSimulation = nullptr;
}

}  // namespace
