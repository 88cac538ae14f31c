#include "simulation/ui/scripting/ScriptSimulations.h"

#include <QFileInfo>
#include <QSettings>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/progress/RunningCalculations.h"
#include "gui/TWindow.h"
#include "image/TArray3D.h"
#include "image/TImage3D.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptSimulations.h"
#include "script/values/TVariable.h"
#include "simulation/multislice/IncoherentImages.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/ui/scripting/SimulationMembers.h"

namespace scriptSimulations {

// Simulations read by scripts that no window shows; they live until they
// are shown or closed, or the program ends.
std::vector<std::unique_ptr<TSimulation>>& OpenedSimulations() {
  static std::vector<std::unique_ptr<TSimulation>> opened;
  return opened;
}

void* FindSimulation(const QString& name) {
  const QString title = QStringLiteral("Simulation: ") + name;
  for (TWindow* w : qWindowList) {
    if (!w || w->GetWindowType() != FourCharCode("dspl")) continue;
    if (w->windowTitle().compare(title, Qt::CaseInsensitive) != 0) continue;
    return static_cast<TDisplayWindow*>(w)->GetSimulation();
  }
  return nullptr;
}

void* OpenSimulation(const QString& path) {
  std::unique_ptr<TSimulation> simulation;
  try {
    simulation = std::make_unique<TSimulation>(path);
  } catch (...) {
    PutMessage("Error Reading the input file");
    return nullptr;
  }
  simulation->setFilePath(path);
  QSettings().setValue(QStringLiteral("simulation/opendirectory"), QFileInfo(path).absolutePath());
  gCurrentSimulation = simulation.get();
  OpenedSimulations().push_back(std::move(simulation));
  return gCurrentSimulation;
}

TImage3D* Propagate(float thickness) {
  if (!gCurrentSimulation) return nullptr;
  scriptSimulationObject::RefuseWhileBeingCalculated(*gCurrentSimulation);
  // A run of the document, as the member's is: what would change what it
  // uses waits for its end.
  std::optional<CalculationScope> calculating;
  if (gCurrentSimulation->fDataObject) calculating.emplace(gCurrentSimulation->fDataObject);
  TArray3D* wave = gCurrentSimulation->PropagateExitWaveFunction(thickness);
  if (!wave) return nullptr;
  auto* volume = new TImage3D(wave);
  delete wave;
  return volume;
}

void HandOverToWindow(TSimulation* simulation) {
  auto& opened = OpenedSimulations();
  for (auto it = opened.begin(); it != opened.end(); ++it)
    if (it->get() == simulation) {
      // The document frees the simulation, the window the document.
      simulation->mOwnedDocument.release();
      it->release();
      opened.erase(it);
      return;
    }
}

void CloseOpened(TSimulation* simulation) {
  auto& opened = OpenedSimulations();
  for (auto it = opened.begin(); it != opened.end(); ++it)
    if (it->get() == simulation) {
      if (gCurrentSimulation == simulation) gCurrentSimulation = nullptr;
      opened.erase(it);
      return;
    }
}

}  // namespace scriptSimulations

void InstallScriptSimulations() {
  TScriptSimulationHooks& hooks = GetScriptSimulationHooks();
  hooks.current = []() -> void* { return gCurrentSimulation; };
  hooks.find = scriptSimulations::FindSimulation;
  hooks.open = scriptSimulations::OpenSimulation;
  hooks.propagate = scriptSimulations::Propagate;
  // A simulation that goes (its structure window closed, say) is no longer
  // reached through the script values that named it.
  SetSimulationDestroyedHook([](const TSimulation* simulation) { ForgetSimulationValues(simulation); });
  hooks.grid = [](void* object, int& nx, float& dx, int& ny, float& dy) {
    auto* simulation = static_cast<TSimulation*>(object);
    if (!simulation->fSpecimen || simulation->fNx < 1 || simulation->fNy < 1) return false;
    const SimulationCell cell = SimulationCellOf(*simulation);
    nx = simulation->fNx, ny = simulation->fNy;
    dx = cell.width / float(nx), dy = cell.height / float(ny);
    return true;
  };
  InstallSimulationMemberFunctions();
}
