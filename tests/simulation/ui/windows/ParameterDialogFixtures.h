#pragma once
// Structure documents for the parameter dialog tests, written as structure
// text files into the test's temporary folder: a 4 Å cubic copper cell, a
// 5.43 Å cell cut into two sub-divided slices, and magnesium on hexagonal
// axes seen along [2 -1 -1 0]. All at 300 kV.

#include <QFile>
#include <QString>
#include <QTextStream>

#include <memory>

#include "simulation/document/TQuorixDataObject.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/crystal/CrystalTestSupport.h"

namespace parameter_dialog_fixtures {

// The lines after the atoms: microscope, voltage, Laue centre, thickness
// series, stored reflections, focus series, apertures, aperture and
// optic-axis centres, operator, calculation state.
inline QString Optics(const char* thickness) {
  return QString("\"CM300\" 0.6000 20.00 0.1500\n300.0\n0.0 0.0\n%1\nno\n-600,-600,0\n1.5 0.0\n"
                 "0.0 0.0 0.0 0.0\nx,y,z\n31\n")
      .arg(thickness);
}

inline const QString kCubic = "Copper cube\n1\n4.0 4.0 4.0 90.0 90.0 90.0\n3.0\n0 0 1\n1 1\n1 1\n"
                              "1 Cu 0.0 0.0 0.0 0.5 1.0\n" +
                              Optics("4.0,40.0,4.0");
inline const QString kSlicedCell = "Sliced cell\n1\n5.43 5.43 5.43 90.0 90.0 90.0\n3.0\n0 0 1\n1 2 0 1 0\n2 1\n"
                                   "1 Si 0.0 0.0 0.0 0.5 1.0\n1 Si 0.25 0.25 0.5 0.5 1.0\n" +
                                   Optics("5.43,92.31,10.86");
inline const QString kHexagonal = "Magnesium\n194-h\n3.21 3.21 5.21 90.0 90.0 120.0\n2.0\n2 -1 0 -1\n1 1\n2 1\n"
                                  "1 Mg 0.333333 0.666667 0.25 0.5 1.0\n1 Mg 0.666667 0.333333 0.75 0.5 1.0\n" +
                                  Optics("5.21,52.1,5.21");

// The document of a fixture text, read from a file of that name.
inline std::unique_ptr<TQuorixDataObject> OpenDocument(const QString& name, const QString& text) {
  EnsureCrystalResources();
  const QString path = TestTemporaryFolder() + "/" + name + ".at";
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) return nullptr;
  QTextStream(&file) << text;
  file.close();
  try {
    return std::make_unique<TQuorixDataObject>(path);
  } catch (const char*) {
    return nullptr;
  }
}

}  // namespace parameter_dialog_fixtures
