// The simulation's structure file: the specimen in its own cell (space group
// P 1 with every atom listed, zone [001]) with the microscope and the first
// thickness and focus, as a structure text file ".at".

#include "simulation/multislice/SimulationStructureFile.h"

#include <QFileInfo>

#include "core/numeric/Messages.h"
#include "crystal/StructureTextFile.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

StructureFileChooser& chooser() {
  static StructureFileChooser installed;
  return installed;
}

// The microscope name as one field: in double quotes when it holds blanks.
QByteArray NameField(const QString& name) {
  const QByteArray text = name.toLatin1();
  if (text.isEmpty() || text.contains(' ') || text.contains('\t')) return '"' + text + '"';
  return text;
}

QByteArray line(const char* format, auto... values) {
  QByteArray text = QString::asprintf(format, values...).toLatin1();
  text.append('\n');
  return text;
}

} // namespace

StructureFileChooser SetSaveStructureFileChooser(StructureFileChooser newChooser) {
  StructureFileChooser previous = chooser();
  chooser() = std::move(newChooser);
  return previous;
}

QByteArray SimulationStructureText(const TSimulation& simulation, float thickness, float focus,
                                   const StructureTextSymmetry* symmetry) {
  const TSpecimen& s = *simulation.fSpecimen;
  const TMicroscope defaults;
  const TMicroscope& m = simulation.fMicroscope ? *simulation.fMicroscope : defaults;
  const float degrees = float(180.0 / 3.14159265358979323846);
  QByteArray text;
  text += line("Quorin Structure File");
  if (symmetry)
    text += line("%d%s", symmetry->spaceGroup, symmetry->hexagonalSetting ? "-h" : "");
  else
    text += line("1");
  text += line("%f %f %f %f %f %f", s.mA, s.mB, s.mC, double(float(s.mAlpha) * degrees), double(float(s.mBeta) * degrees),
               double(float(s.mGamma) * degrees));
  text += line("%f 0", double(s.mGMax));
  text += s.mHexagonalZone ? line("%d %d %d %d", 0, 0, 1, 0) : line("%d %d %d", 0, 0, 1);
  const int operators = symmetry ? int(symmetry->operators.size()) : 1;
  if (s.mNumSlices == 1)
    text += line("%d %d %d", operators, 1, int(s.mSliceOption));
  else
    text += line("%d %d %d %d %d", operators, s.mNumSlices, s.mUse3DPotential ? 1 : 0, s.mFull3DUnitCell ? 1 : 0,
                 int(s.mSliceOption));
  const TAtom* atoms = symmetry ? symmetry->atoms : s.mAtoms;
  const int count = symmetry ? symmetry->numAtoms : s.mNumAtoms;
  text += line("%d %d", count, int(s.mNumAtomTypes));
  for (int i = 0; i < count; ++i) {
    const TAtom& atom = atoms[i];
    text += line("%d %s %f %f %f %f %f", int(atom.type), atom.symbol ? atom.symbol : "X", atom.x, atom.y, atom.z,
                 atom.debyeWaller, atom.occupancy);
  }
  text += line("%s %f %f %f %f %f %f %f", NameField(m.name).constData(), double(m.cs * 1e-7f), double(m.delta),
               double(m.divergence * 1000.0f), double(m.astig2), double(m.astig2Angle), double(m.astig3),
               double(m.astig3Angle));
  text += line("%f", double(m.voltage));
  text += line("%f %f", s.mCrystalTilt.x, s.mCrystalTilt.y);
  text += line("%f", double(thickness));
  text += line("NO");
  text += line("%f", double(focus));
  text += QString::asprintf("%f %f\n %f %f %f %f\n", double(m.outerAperture), double(m.innerAperture), double(m.apertureH),
                            double(m.apertureK), double(m.opticAxisH), double(m.opticAxisK))
              .toLatin1();
  if (symmetry)
    for (const QString& op : symmetry->operators) text += line("%s", op.toLatin1().constData());
  else
    text += line("x,y,z");
  text += line("%d", 1);
  text += line("%f %f %f", double(m.vibrationX), double(m.vibrationY), double(m.vibrationAngle));
  const AbsorptionControl& absorption = s.mAbsorption;
  if (absorption.model == kPercentageAbsorption)
    text += line("%d %f %d", int(absorption.model), double(absorption.percentage), int(absorption.flag));
  else if (absorption.model == kCalculatedAbsorption)
    text += line("%d %f %f %f %d", int(absorption.model), double(absorption.parameters[0]),
                 double(absorption.parameters[1]), double(absorption.parameters[2]), int(absorption.flag));
  else
    text += line("%d", int(absorption.model));
  text += line("0");
  text += line("%f", double(m.minIntensityExponent));

  return text;
}

bool TSimulation::save(const char* name) {
  if (!fSpecimen) return false;
  QString path;
  if (name && *name) {
    const QString given = QString::fromUtf8(name);
    path = given.contains('/') ? given : QFileInfo(fFilePath).path() + "/" + given;
  } else {
    // Without a name the user chooses a new file: the document's own
    // structure file holds the crystal, which the specimen's P 1 cell must
    // not replace.
    const QString proposed = QFileInfo(fFilePath).path() + QString::asprintf("/%s.at", fNameC);
    if (!chooser()) {
      PutMessage("The structure file of the simulation needs a file name");
      return false;
    }
    path = chooser()("Save structure file as:", proposed);
    if (path.isEmpty()) return false;
  }
  path = StructureTextFilePath(path);
  if (!fPath.isEmpty() && QFileInfo(path).absoluteFilePath() == QFileInfo(fPath).absoluteFilePath()) {
    PutMessage("The structure file of the simulation may not replace the document's own file " + path);
    return false;
  }

  const QByteArray text = SimulationStructureText(*this, fThicknessStart, fFocusStart);
  // The old file stays until the new one is complete; a failure is shown.
  if (!WriteStructureBytes(path, text)) return false;
  // The stored results no longer match a saved structure.
  fStatus = kStatusNothing;
  return true;
}
