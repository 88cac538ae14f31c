// The builtins that hand scripts a simulation (the current one, one of an
// open structure document by name, one read from a structure file), that
// propagate the current simulation's wave slice by slice, and that start
// the application's potential, exit-wave and image calculations.

#include <QFileInfo>
#include <QString>

#include "core/messaging/FourCharCode.h"
#include "core/progress/TProgressIndicator.h"
#include "image/TImage3D.h"
#include "core/files/ScriptFolder.h"
#include "script/builtins/ApplicationCommands.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptSimulations.h"
#include "core/drawing/TString.h"
#include "script/values/TVariable.h"

TScriptSimulationHooks& GetScriptSimulationHooks() {
  static TScriptSimulationHooks hooks;
  return hooks;
}

void ForgetSimulationValues(const void* simulation) {
  if (!simulation || !IsInterfaceThread() || !gScript) return;
  // Each value on its own (a reference's link may lead to a value the end
  // of the run has freed already; the value it leads to is listed itself).
  auto forget = [simulation](TVariable* v) {
    if (v && v->type == SIMULATION && v->object == simulation) v->object = nullptr;
  };
  for (long k = 0; k < gScript->lvartos && k < long(gScript->local_var_stack.size()); ++k)
    forget(gScript->local_var_stack[size_t(k)]);
  for (TVariable* v : gScript->global_vars) forget(v);
  forget(&ret_value);
}

namespace scriptSimulationBuiltins {

// The simulation as the call's value: a reference, never owned.
int ReturnSimulation(void* simulation) {
  ret_value.DeAllocate();
  if (!simulation) return 1;
  ret_value.type = SIMULATION;
  ret_value.object = simulation;
  ret_value.borrowed = 1;
  return 1;
}

void* CurrentSimulation() {
  const auto& current = GetScriptSimulationHooks().current;
  return current ? current() : nullptr;
}

// The text of a string value with text, else an empty text.
QString TextOf(const TVariable& v) {
  const TString* text = v.type == STRING ? v.String() : nullptr;
  return text && text->Text() ? QString::fromLatin1(text->Text()) : QString();
}

// The structure-file suffixes a simulation is read from.
bool IsStructureSuffix(const QString& suffix) {
  static const char* const kSuffixes[] = {"at", "lay", "cif", "xyz", "pdb"};
  for (const char* s : kSuffixes)
    if (suffix.compare(QLatin1String(s), Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace scriptSimulationBuiltins

int call_GetCurrentSimulation() {
  namespace sb = scriptSimulationBuiltins;
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0) {
    void* current = sb::CurrentSimulation();
    if (!current) {
      ret_value.DeAllocate();
      return 0;
    }
    return sb::ReturnSimulation(current);
  }
  const QString name = sb::TextOf(args[0]);
  if (name.isEmpty()) return sb::ReturnSimulation(nullptr);
  const auto& find = GetScriptSimulationHooks().find;
  return sb::ReturnSimulation(find ? find(name) : nullptr);
}

int call_OpenSimulation() {
  namespace sb = scriptSimulationBuiltins;
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n != 1) ScriptExecutionError("opensimulation must be called with nothing or a filename");
  QString path = sb::TextOf(args[0]).left(255);
  if (path.isEmpty()) ScriptExecutionError("opensimulation must be called with a filename");
  if (!path.contains('/')) path = gTheScriptFilePath + "/" + path;
  const QString fileName = QFileInfo(path).fileName();
  const bool hasSuffix = fileName.contains('.');
  if (!hasSuffix) path += ".at";
  const bool accepted = !hasSuffix || sb::IsStructureSuffix(QFileInfo(path).suffix());
  if (!QFileInfo(path).isFile()) {
    const QByteArray text = QString("The file '%1' was not found").arg(path).toLocal8Bit();
    ScriptExecutionError(text.constData());
  }
  if (!accepted) ScriptExecutionError("Quorin only open structure files with extension '.at' and '.lay");
  const auto& open = GetScriptSimulationHooks().open;
  void* simulation = open ? open(path) : nullptr;
  if (!simulation) {
    ret_value.DeAllocate();
    return sb::CurrentSimulation() ? 1 : 0;
  }
  return sb::ReturnSimulation(simulation);
}

int call_PropagateWave() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  const float thickness = n == 1 ? args[0].GetNumber() : 100.0f;
  ret_value.DeAllocate();
  if (!scriptSimulationBuiltins::CurrentSimulation()) return 0;
  const auto& propagate = GetScriptSimulationHooks().propagate;
  TImage3D* volume = propagate ? propagate(thickness) : nullptr;
  if (!volume) return 0;
  ret_value.SetImage3D(volume);  // takes a copy
  delete volume;
  return 1;
}

int call_CalculatePotential() { return HandleApplicationCommand(FourCharCode("clpp")); }
int call_CalculateExitWave() { return HandleApplicationCommand(FourCharCode("clxw")); }
int call_CalculateImage() { return HandleApplicationCommand(FourCharCode("clim")); }
