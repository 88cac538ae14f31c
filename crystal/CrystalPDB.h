#pragma once
// A crystal as a PDB file: a CRYST1 record with the cell and space group
// "P 1", and one HETATM record per unit-cell atom (residue MOL, chain A,
// name = element and label, occupancy and B from the atom, orthogonal
// coordinates of the crystal's own conversion).

#include <QString>

#include "crystal/PDBStructure.h"

class TCrystal;

PDBStructure MakePDBStructure(TCrystal* crystal);
// Writes the crystal's PDB file; false (nothing written, a line in the log)
// for a crystal without unit-cell atoms or a failed save.
bool WriteCrystalAsPDB(TCrystal* crystal, const QString& path);
