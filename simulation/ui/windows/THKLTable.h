#pragma once
// The reflection table window: one row per reflection of a diffraction
// pattern (or of a complex reciprocal-space array of a simulation), with its
// crystal indices, d* (1/Å, from the pattern's a*, b* and γ* and its in-zone
// indices), plane spacing d (Å), value and phase in degrees (rounded halves
// away from zero). Rows are in order of d*; within a shell of equal d* the
// stronger symmetry class goes first, its members kept together (classes of
// the plane group given, in the seventeen-group numbering). The value column
// holds |F| = |v|/N in structure-factor mode and |F|² otherwise (N the
// pixels of the unscaled transform), as the pattern's text export and status
// line do. The table keeps no reference to the pattern and saves its own
// rows as tab-separated text.
//
// Interface thread only.

#include <QString>

#include "analysis/crystallography/TableReflections.h"
#include "gui/TTable.h"

class TArray;
class TDiffractionPattern;
class TSimulation;

class THKLTable : public TTable {
  Q_OBJECT
public:
  // The pattern's reflections whose value has a modulus above 1 (records
  // set to zero are left out); shown.
  THKLTable(const char* title, TDiffractionPattern* pattern, short planeGroup);
  // The reflections of a complex reciprocal-space array (FFT order) read as
  // the simulation's diffraction pattern; the caller shows the table.
  THKLTable(const char* title, TArray* reflections, TSimulation* simulation, short planeGroup);

  bool SaveContent(const QString& path) override;
  using TTable::SaveContent;
  const TableReflections& Reflections() const { return mList; }

private:
  void fill(const QString& title, TDiffractionPattern& pattern, int planeGroup);
  TableReflections mList;
};

// Makes THKLTable the table diffraction patterns open (CreateTable).
void InstallReflectionTables();
