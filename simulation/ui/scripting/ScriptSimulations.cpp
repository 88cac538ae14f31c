#include "simulation/ui/scripting/ScriptSimulations.h"

#include <QFileInfo>
#include <QSettings>
#include <exception>
#include <memory>
#include <vector>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "gui/TWindow.h"
#include "image/TArray3D.h"
#include "image/TImage3D.h"
#include "script/interpreter/ScriptSimulations.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/ui/display/TDisplayWindow.h"

namespace scriptSimulations {

// Simulations read by scripts that no document owns; they live until the
// program ends, since values and gCurrentSimulation may refer to them.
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
  TArray3D* wave = gCurrentSimulation->PropagateExitWaveFunction(thickness);
  if (!wave) return nullptr;
  auto* volume = new TImage3D(wave);
  delete wave;
  return volume;
}

}  // namespace scriptSimulations

void InstallScriptSimulations() {
  TScriptSimulationHooks& hooks = GetScriptSimulationHooks();
  hooks.current = []() -> void* { return gCurrentSimulation; };
  hooks.find = scriptSimulations::FindSimulation;
  hooks.open = scriptSimulations::OpenSimulation;
  hooks.propagate = scriptSimulations::Propagate;
  InstallSimulationMemberFunctions();
}
