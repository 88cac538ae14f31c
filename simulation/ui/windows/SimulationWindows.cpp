#include "simulation/ui/windows/SimulationWindows.h"

#include <algorithm>
#include <cmath>

#include <QFileInfo>

#include "simulation/ui/windows/THKLTable.h"
#include "core/numeric/SaveFileChooser.h"
#include "gui/TWindowApplication.h"
#include "image/ImageWindowHooks.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/setup/CurrentSimulationHooks.h"
#include "simulation/ui/transfer/LiveControlLink.h"
#include "simulation/ui/setup/SetupDialogHooks.h"
#include "simulation/ui/output/TSImage.h"
#include "simulation/multislice/StoredAmplitudes.h"
#include "simulation/ui/windows/FocusSearchCommands.h"
#include "simulation/ui/dialogs/LayeredSimulationDialogs.h"
#include "simulation/ui/dialogs/SimulationDocumentDialogs.h"
#include "simulation/ui/windows/ScatteringFactorTables.h"
#include "simulation/ui/windows/TAmplitudeWindow.h"
#include "simulation/ui/windows/TCTF2DWindow.h"
#include "simulation/ui/windows/TLiveMicroscopeControlWindow.h"
#include "simulation/ui/windows/TNonLinearImagingWindow.h"
#include "simulation/ui/windows/TSTEMOutputWindow.h"
#include "simulation/ui/windows/TSTEMTomographyInputDialog.h"
#include "simulation/multislice/CalculationHooks.h"

namespace {

// The zone table indexes reflections in the crystal's reciprocal basis; the
// specimen's atoms sit in its zone cell, whose edges are the rows of
// mCellVectors in crystal lattice coordinates, so the same reflection has
// the zone-cell indices h' = mCellVectors · h (g · a'_i = Σ_j C_ij h_j).
TVector ZoneCellIndices(const TSpecimen& specimen, const TVector& hkl) {
  TMatrix cell = specimen.mCellVectors;
  const double h[3] = {hkl.x, hkl.y, hkl.z};
  double out[3];
  for (int r = 0; r < 3; ++r) out[r] = cell(r, 0) * h[0] + cell(r, 1) * h[1] + cell(r, 2) * h[2];
  return TVector{out[0], out[1], out[2], 0.0};
}

// The zone-reflection table of the current simulation's specimen and the
// structure factor of each reflection in table order, up to the first one at
// 2 1/Å or beyond; entries after it are 0 (too weak to be marked).
bool CurrentZoneStructureFactors(float* factors, int capacity) {
  TSpecimen* specimen = gCurrentSimulation ? gCurrentSimulation->fSpecimen : nullptr;
  if (!specimen || !factors || capacity <= 0) return false;
  std::fill(factors, factors + capacity, 0.0f);
  const int count = std::min(SetZoneReflections(specimen), capacity);
  for (int i = 0; i < count; ++i) {
    const float g = std::sqrt(gVectorsSquared[i]);
    TVector hkl = ZoneCellIndices(*specimen, gHKL[i]);
    factors[i] = specimen->Structurefactor(g, &hkl);
    if (g >= 2.0f) break;
  }
  return true;
}

} // namespace

TCTF2DWindow* OpenCTF2DWindow() {
  const CurrentSimulationHooks& hooks = GetCurrentSimulationHooks();
  const TMicroscope* current = hooks.microscope ? hooks.microscope() : nullptr;
  const TMicroscope fallback;
  auto* window = new TCTF2DWindow(current ? current : &fallback, nullptr);
  window->show();
  return window;
}

void InstallSimulationWindows() {
  // Structure files are saved by default beside the current simulation's file.
  SetSaveFileStructureFolder([]() -> QString {
    return gCurrentSimulation && !gCurrentSimulation->fFilePath.isEmpty()
               ? QFileInfo(gCurrentSimulation->fFilePath).absolutePath()
               : QString();
  });
  InstallSimulationSetupDialogs();
  // Main Simulation Parameters of structure documents.
  InstallSimulationDocumentDialogs();
  // Layers and stacking sequence of layered simulations.
  InstallLayeredSimulationDialogs();
  // A diffraction pattern's Create Table opens the reflection table.
  InstallReflectionTables();
  SetCTF2DWindowOpener([] { OpenCTF2DWindow(); });
  // Show Scattering Factors... without a document: the element tables.
  SetScatteringFactorTablesOpener([] { ShowAllScatteringFactorTables(); });
  InstallFocusSearch();
  // "STEM Setup" of the tilt-series dialog, which turns on "STEM Image".
  InstallSTEMTomographyInputDialog();
  // Draw Pendellossung Plots... shows the stored beams in the amplitude window.
  SetAmplitudeWindowHook([](const TAmplitudeDataRecord& record, const QString& title) {
    OpenAmplitudeWindow(record, title);
  });
  // A simulated image opens the live microscope control window through this.
  SetLiveControlWindowMaker([](TSImage* image) -> LiveControlWindowLink* {
    return new TLiveMicroscopeControlWindow(image, nullptr);
  });
  // The context-menu entry of a simulated image.
  ImageInteractionHooks interaction = GetImageInteractionHooks();
  interaction.liveControl = [](TImage* image) {
    if (auto* simulated = dynamic_cast<TSImage*>(image)) simulated->ActivateLiveControlWindow();
  };
  interaction.atomOverlay = [](TImage* image) {
    auto* simulated = dynamic_cast<TSImage*>(image);
    return simulated && simulated->mOverlayAtoms;
  };
  interaction.toggleAtomOverlay = [](TImage* image) {
    if (auto* simulated = dynamic_cast<TSImage*>(image)) simulated->mOverlayAtoms = !simulated->mOverlayAtoms;
  };
  SetImageInteractionHooks(interaction);
  // The current simulation, its microscope (a simulation of a bare specimen
  // has none), its zone reflections' structure factors and the non-linear
  // imaging window of Non-linear Analysis.
  CurrentSimulationHooks hooks = GetCurrentSimulationHooks();
  hooks.exists = [] { return gCurrentSimulation != nullptr; };
  hooks.microscope = []() -> const TMicroscope* { return gCurrentSimulation ? gCurrentSimulation->fMicroscope : nullptr; };
  hooks.zoneStructureFactors = &CurrentZoneStructureFactors;
  hooks.openNonLinearImaging = [] { OpenNonLinearImagingWindow(gCurrentSimulation); };
  SetCurrentSimulationHooks(hooks);
  // A ring-resolved STEM run shows its volumes in the STEM output window.
  SimulationOutputHooks outputs = SetSimulationOutputHooks({});
  outputs.showSTEMRings = [](TSimulation& simulation, std::vector<TImage3D*> volumes, STEMScanHeld held) {
    OpenSTEMOutputWindow(simulation, std::move(volumes), std::move(held));
  };
  SetSimulationOutputHooks(outputs);
}
