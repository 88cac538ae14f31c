// Slab files of a specimen with a simulation, through the hooks the
// simulation installs: the microscope, thickness and file name come from
// the simulation, and with potentials asked for every slab has its ".pout",
// whose slab potentials average to the potential of the whole cell.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "crystal/StructureTextFile.h"
#include "crystal/TQuorixDataRec.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/ResultFileHeader.h"
#include "simulation/multislice/SpecimenSimulationHooks.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/SliceUnitCell.h"
#include "simulation/specimen/SpecimenHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// The first record of a ".pout" as complex pairs; empty when unreadable.
std::vector<float> FirstPotential(const QString& path, int* nx, int* ny) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  ResultFileHeader header;
  if (!DecodeResultHeader(file.read(kResultHeaderBytes), header) || header.kind != ResultFileHeader::kCurrent)
    return {};
  *nx = header.nx;
  *ny = header.ny;
  const QByteArray record = file.read(header.recordBytes());
  if (record.size() != header.recordBytes() || !header.complex) return {};
  std::vector<float> values(size_t(record.size()) / sizeof(float));
  std::memcpy(values.data(), record.constData(), size_t(record.size()));
  return values;
}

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

TEST(SlabFilesFromSimulation, PotentialsOfTheSlabsAverageToTheCellsPotential) {
  EnsureCrystalResources();
  HookScope scope;
  SetSpecimenHooks(SpecimenHooks{});
  InstallSpecimenSimulationHooks();
  std::unique_ptr<TCrystal> crystal(MakeCrystal(
      5, 5, 6, 90, 90, 90, 1, false,
      {{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.2}, {"Fe", 0.25, 0.5, 0.5}, {"Si", 0.5, 0.25, 0.8}, {"O", 0.1, 0.1, 0.9999995}}));
  TSpecimen specimen(crystal.get());
  TVector zone{0, 0, 1, 0};
  specimen.CreateSpecimenUnitCell(zone);
  specimen.CreateAtomSites();
  specimen.mGMax = 2.0f;

  QTemporaryDir dir;
  CapturingMessageSink sink;
  ASSERT_TRUE(specimen.SliceUnitCell({zone, 3, true}, dir.filePath("slab")))
      << sink.messages().join('\n').toStdString();
  TSimulation whole(&specimen);
  whole.SetFilePath(dir.filePath("whole.at"));
  ASSERT_TRUE(whole.CalculatePotential(false)) << sink.messages().join('\n').toStdString();

  int nx = 0, ny = 0;
  const std::vector<float> cell = FirstPotential(dir.filePath("whole.pout"), &nx, &ny);
  ASSERT_FALSE(cell.empty());
  std::vector<double> mean(cell.size(), 0.0);
  for (int j = 0; j < 3; ++j) {
    int sx = 0, sy = 0;
    const std::vector<float> slab = FirstPotential(dir.filePath(QString("slab_%1.pout").arg(j)), &sx, &sy);
    ASSERT_EQ(slab.size(), cell.size()) << j;
    ASSERT_EQ(sx, nx);
    for (size_t i = 0; i < slab.size(); ++i) mean[i] += slab[i] / 3.0;
  }
  double largest = 0.0, worst = 0.0;
  for (size_t i = 0; i < cell.size(); ++i) {
    largest = std::max(largest, double(std::fabs(cell[i])));
    worst = std::max(worst, std::fabs(mean[i] - cell[i]));
  }
  EXPECT_GT(largest, 1.0);
  EXPECT_LT(worst, 1e-4 * largest);
}

}  // namespace
