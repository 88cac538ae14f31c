#include "simulation/relaxation/RelaxSpecimen.h"

#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"

RelaxationOutcome RelaxSpecimenAndSave(TSimulation& simulation, RelaxationKind kind, double forceConstant,
                                       const QString& path) {
  TSpecimen* specimen = simulation.fSpecimen;
  if (!specimen) {
    PutMessage("The simulation has no specimen to relax");
    return RelaxationOutcome::Refused;
  }
  bool finished = false;
  switch (kind) {
    case RelaxationKind::LennardJones: finished = specimen->minimizeLennardJonesBondingEnergies(); break;
    case RelaxationKind::Tersoff: finished = specimen->minimizeTersoffBondingEnergies(forceConstant); break;
    case RelaxationKind::LennardJonesTersoff:
      finished = specimen->minimizeLennardJonesTersoffBondingEnergies(forceConstant);
      break;
  }
  if (!finished) return gAbort.load() ? RelaxationOutcome::Stopped : RelaxationOutcome::Refused;
  const QByteArray name = path.toUtf8();
  return simulation.save(name.constData()) ? RelaxationOutcome::Saved : RelaxationOutcome::SaveFailed;
}
