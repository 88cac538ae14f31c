#pragma once
// A specimen written as a structure text file of space group P 1 along
// [0 0 1]: its cell, g-max, unit-cell atoms and absorption, with the
// microscope and imaging settings of its simulation (a mono layer and the
// slabs of a sliced cell are written so).

#include <QByteArray>

class TMicroscope;
class TSpecimen;

struct SpecimenFileSettings {
  const TMicroscope* microscope = nullptr;  // never null once made
  int linearImaging = 0;
  double thickness = 0.0;     // the output thickness line (Å)
  bool monoLayerBox = false;  // a mono layer whose box is the written cell; else "0"
};

// The microscope and linear-imaging flag of the specimen's simulation
// (through SpecimenHooks), or the program's default microscope and 0; the
// thickness is the specimen's cell edge c.
SpecimenFileSettings SimulationFileSettings(TSpecimen& specimen);

QByteArray SpecimenStructureText(const TSpecimen& specimen, const SpecimenFileSettings& settings);
