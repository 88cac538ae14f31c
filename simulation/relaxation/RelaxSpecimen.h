#pragma once
// Relaxing the specimen of a simulation and writing it as the simulation's
// structure file: the entry the script binding of simulations calls, and
// tests without a window.

#include <QString>

class TSimulation;

enum class RelaxationKind { LennardJones, Tersoff, LennardJonesTersoff };

// The restraint's force constant (eV/A^2) when a script gives none.
constexpr double kDefaultRestraintConstant = 10.0;

enum class RelaxationOutcome {
  Saved,      // relaxed to the end and written
  Stopped,    // the stop flag ended it: the specimen keeps the positions reached, nothing is written
  Refused,    // no specimen, or a layout the relaxation is not defined for
  SaveFailed  // relaxed, but the file could not be written (said by a message)
};

// Relaxes the simulation's specimen (the force constant is used by the
// Tersoff and combined relaxations) and writes it with TSimulation::save to
// the path, which must not be the document's own structure file. gAbort is
// left as the relaxation found it; the caller clears it.
RelaxationOutcome RelaxSpecimenAndSave(TSimulation& simulation, RelaxationKind kind, double forceConstant,
                                       const QString& path);
