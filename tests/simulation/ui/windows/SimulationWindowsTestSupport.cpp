#include "tests/simulation/ui/windows/SimulationWindowsTestSupport.h"

#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/setup/CurrentSimulationHooks.h"
#include "tests/support/TestPaths.h"

std::multimap<std::string, std::vector<double>> CTFReference() {
  std::multimap<std::string, std::vector<double>> lines;
  QFile file(SourceTreePath("tests/simulation/fixtures/ctf_reference.txt"));
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "ctf_reference.txt missing";
    return lines;
  }
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QStringList fields = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (fields.size() < 2) continue;
    std::vector<double> values;
    for (int i = 1; i < fields.size(); ++i) values.push_back(fields[i].toDouble());
    lines.emplace(fields[0].toStdString(), values);
  }
  return lines;
}

namespace {
const TMicroscope* gTestMicroscope = nullptr;
CurrentSimulationHooks gSavedHooks;
}

int ScopedCurrentSimulation::nonLinearOpenings = 0;

ScopedCurrentSimulation::ScopedCurrentSimulation(const TMicroscope* microscope, bool withNonLinearWindow,
                                                 bool withZoneReflections) {
  gTestMicroscope = microscope;
  nonLinearOpenings = 0;
  gSavedHooks = GetCurrentSimulationHooks();
  CurrentSimulationHooks hooks;
  hooks.microscope = [] { return gTestMicroscope; };
  if (withNonLinearWindow) hooks.openNonLinearImaging = [] { ++nonLinearOpenings; };
  if (withZoneReflections) hooks.zoneStructureFactors = [](float*, int) { return gTestMicroscope != nullptr; };
  SetCurrentSimulationHooks(hooks);
}

ScopedCurrentSimulation::~ScopedCurrentSimulation() {
  SetCurrentSimulationHooks(gSavedHooks);
  gTestMicroscope = nullptr;
}

std::unique_ptr<TSimulation> MakeSTEMTestSimulation(TCrystal* crystal, const QString& path, float cs) {
  auto* specimen = new TSpecimen(crystal);
  TVector zone{0, 0, 1, 0};
  specimen->CreateSpecimenUnitCell(zone);
  auto sim = std::make_unique<TSimulation>();
  sim->fSpecimen = specimen;
  specimen->mSimulation = sim.get();
  sim->fMicroscope = new TMicroscope;
  sim->fMicroscope->SetVoltage(300.0f);
  sim->fMicroscope->cs = cs;
  sim->fThicknessStart = sim->fThicknessEnd = 3.0f;
  sim->fThicknessStep = 0.0f;
  sim->SetFilePath(path);
  sim->fSTEMRecord = new STEMRecord(sim.get());
  return sim;
}
