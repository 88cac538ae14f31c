#pragma once
// A crystal as a PDB structure: a CRYST1 record with the cell, space group
// "P 1" and Z 1, and one HETATM record per unit-cell atom (residue MOL,
// chain A, name = element and tag, occupancy and B from the atom, Cartesian
// coordinates of the crystal's own conversion). Residue n is the n-th
// symmetry image of the basis: the n-th copy of every basis atom, in the
// order the basis atoms were read, so that names do not repeat within a
// residue. TCrystal::saveToPDBFIle writes it.

#include <QString>

#include "crystal/PDBStructure.h"

class TCrystal;

PDBStructure MakePDBStructure(TCrystal& crystal);

// The element of a PDB atom record: its element columns, else guessed from
// the atom name (a name in columns 13-16 that starts with a blank is a
// one-letter element: " CA " is carbon, "CA  " calcium), else "C".
// fromElementColumn tells which.
QString PDBElementText(const PDBAtomRecord& atom, bool* fromElementColumn = nullptr);
