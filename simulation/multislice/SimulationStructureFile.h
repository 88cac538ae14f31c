#pragma once
// The question the simulation asks when it must write its structure file and
// has no path: the application installs a save dialog; without one (headless)
// nothing is written.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

struct TAtom;
class TSimulation;

// Returns the chosen path, or an empty text when the user cancels.
using StructureFileChooser = std::function<QString(const QString& prompt, const QString& proposedPath)>;
// Installs the chooser; returns the previous one.
StructureFileChooser SetSaveStructureFileChooser(StructureFileChooser chooser);

// What a structure refinement writes in place of the P 1 cell when it refines
// under symmetry: the specimen's space group (with "-h" in the hexagonal
// setting), its basis atoms and the operator texts that expand them.
struct StructureTextSymmetry {
  int spaceGroup = 1;
  bool hexagonalSetting = false;
  const TAtom* atoms = nullptr;
  int numAtoms = 0;
  QStringList operators;
};

// The structure text of the simulation's specimen (P 1 with every atom,
// zone [001], or the symmetry given) with its microscope, the thickness and
// focus given; the bytes TSimulation::save writes.
QByteArray SimulationStructureText(const TSimulation& simulation, float thickness, float focus,
                                   const StructureTextSymmetry* symmetry = nullptr);
