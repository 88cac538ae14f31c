#include "simulation/multislice/TSimulation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cstring>

#include "core/numeric/TArray.h"
#include "crystal/CBEDRecord.h"
#include "crystal/TTiltSeriesRecord.h"
#include "image/TDisplaySettings.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/DocumentOfSimulation.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/multislice/TDPDataObject.h"
#include "simulation/potential/SpecimenPotentialSetup.h"
#include "simulation/specimen/TSpecimen.h"

TSimulation* gCurrentSimulation = nullptr;
bool gHaveWarnedAboutIncompleteCell = false;
float gExitWFResolution = 0.0f;
bool gExitWFResolutionLimited = false;
bool gExitWavePhaseScaleZeroToTwoPi = false;
bool TSimulation::useConcurrentCalculation = true;

namespace {

// What the specimen's potentials read of the simulation a specimen belongs
// to (simulation/potential/SpecimenPotentialSetup.h). Installed here, beside
// the simulation's virtual table: a program that makes a simulation links
// this file, so the answers are in place before any specimen has one.
const TMicroscope* MicroscopeOfSimulation(const TSimulation* simulation) { return simulation->fMicroscope; }
TProgressClient* ProgressOfSimulation(TSimulation* simulation) { return simulation; }

const bool kSimulationOfSpecimenInstalled = [] {
  SetSimulationOfSpecimen({MicroscopeOfSimulation, ProgressOfSimulation});
  return true;
}();

// Written once before main (simulation/document/SimulationFromDocument.cpp).
constinit DocumentOfSimulation gDocumentOfSimulation;

std::atomic<SimulationDestroyedHook> gSimulationDestroyed{nullptr};

}  // namespace

void SetDocumentOfSimulation(const DocumentOfSimulation& answers) { gDocumentOfSimulation = answers; }

const DocumentOfSimulation& GetDocumentOfSimulation() { return gDocumentOfSimulation; }

TSimulation::TSimulation() : TListener(nullptr) {}

void SetSimulationDestroyedHook(SimulationDestroyedHook hook) { gSimulationDestroyed = hook; }

TSimulation::~TSimulation() {
  if (gCurrentSimulation == this) gCurrentSimulation = nullptr;
  if (SimulationDestroyedHook destroyed = gSimulationDestroyed.load()) destroyed(this);
  // fPhaseGrating and fImagePlaneWave alias other arrays.
  delete fPotential;
  delete fPropagator;
  delete fWaveFunction;
  delete fImage;
  delete fImageBeams;
  delete fStoredAmplitudes;
  delete fPhasePlate;
  delete[] fImageBeamH;
  delete[] fImageBeamK;
  delete[] fStoredBeamIndices;
  delete fDisplaySettings;
  delete fDPDataObject;
  delete fTiltSeriesRecord;
  delete fSTEMRecord;
  delete fCBEDRecord;
  // The calculations close what they open; a file left open by an
  // interrupted one is closed here.
  for (QFile* file : {fExitWaveFile, fPotentialFile, fImageFile, fImagePlaneWaveFile}) delete file;
  // Without a document the simulation owns its microscope and, when it has
  // one, its specimen (a bare specimen's simulation has no microscope); a
  // copy owns its specimen in any case.
  if (!fDataObject && (fMicroscope || mOwnsSpecimen)) {
    if (fSpecimen && fSpecimen->mSimulation == this) fSpecimen->mSimulation = nullptr;
    delete fMicroscope;
    delete fSpecimen;
  } else if (fSpecimen && fSpecimen->mSimulation == this) {
    fSpecimen->mSimulation = nullptr;
  }
}

void TSimulation::makeDisplaySettings() {
  delete fDisplaySettings;
  fDisplaySettings = new TDisplaySettings;
  fDisplaySettings->montageTable.Allocate();
}

namespace {

void copyLatin1(char* target, const QString& text) {
  const QByteArray bytes = text.toLatin1().left(255);
  std::memcpy(target, bytes.constData(), size_t(bytes.size()));
  target[bytes.size()] = '\0';
}

} // namespace

void TSimulation::SetFilePath(const QString& path) {
  fPath = path;
  setFilePath(path);
}

void TSimulation::setFilePath(const QString& path) {
  fFilePath = path;
  copyLatin1(fFilePathC, path);
  fName = QFileInfo(path).completeBaseName();
  setLatin1Name();
}

void TSimulation::setLatin1Name() { copyLatin1(fNameC, fName); }

QString TSimulation::ResultFilePath(const char* extension) const {
  return QFileInfo(fFilePath).absolutePath() + "/" + fName + QLatin1String(extension);
}

void TSimulation::TakeSpecimenGrid() {
  if (!fSpecimen) return;
  const int nx = fNx, ny = fNy, nz = fNz;
  const float gMax = fGMax;
  fGMax = fSpecimen->mGMax;
  fSpecimen->SetCalculationSize(&fGMax, &fNx, &fNy, &fNz);
  if (fNx != nx || fNy != ny || fNz != nz || fGMax != gMax) fStatus = kStatusNothing;
}
