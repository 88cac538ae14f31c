#pragma once
// The reflection table window: one row per reflection of a diffraction
// pattern (or of a complex reciprocal-space array of a simulation), with its
// crystal indices, |g| ("d-star", 1/Å), plane spacing ("d", Å), value and
// phase in degrees, in order of |g|. The value column holds |F| = |v|/N in
// structure-factor mode and |F|² otherwise (N the pixels of the unscaled
// transform), as the pattern's text export and status line do. The table
// keeps no reference to the pattern.
//
// Interface thread only.

#include <QString>

#include "gui/TTable.h"

class TArray;
class TDiffractionPattern;
class TSimulation;

class THKLTable : public TTable {
  Q_OBJECT
public:
  // The pattern's reflections whose value has a modulus above 1 (records
  // set to zero are left out); shown.
  THKLTable(const char* title, TDiffractionPattern* pattern, short kind);
  // The reflections of a complex reciprocal-space array (FFT order) read as
  // the simulation's diffraction pattern; the caller shows the table.
  THKLTable(const char* title, TArray* reflections, TSimulation* simulation, short kind);

private:
  void fill(const QString& title, TDiffractionPattern& pattern);
};

// Makes THKLTable the table diffraction patterns open (CreateTable).
void InstallReflectionTables();
