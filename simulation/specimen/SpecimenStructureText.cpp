#include "simulation/specimen/SpecimenStructureText.h"

#include "crystal/SlabStructureText.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/specimen/SpecimenHooks.h"
#include "simulation/specimen/TSpecimen.h"

#include <QString>
#include <QTextStream>

namespace {

QString Fixed(double value) { return QString::asprintf("%f", value); }

}  // namespace

SpecimenFileSettings SimulationFileSettings(TSpecimen& specimen) {
  const SpecimenHooks& hooks = GetSpecimenHooks();
  SpecimenFileSettings settings;
  settings.microscope = &gMicroscope;
  if (TSimulation* simulation = specimen.mSimulation) {
    if (hooks.simulationMicroscope)
      if (const TMicroscope* own = hooks.simulationMicroscope(simulation)) settings.microscope = own;
    if (hooks.simulationLinearImaging) settings.linearImaging = hooks.simulationLinearImaging(simulation);
  }
  settings.thickness = specimen.mC;
  return settings;
}

QByteArray SpecimenStructureText(const TSpecimen& specimen, const SpecimenFileSettings& settings) {
  const TMicroscope& m = settings.microscope ? *settings.microscope : gMicroscope;
  const TSpecimen& s = specimen;
  constexpr double kDegree = 180.0 / 3.14159265358979323846;

  QString text;
  QTextStream out(&text);
  out << "Quorin Structure File\n1\n";
  out << QString::asprintf("%f %f %f %f %f %f\n", s.mA, s.mB, s.mC, s.mAlpha * kDegree, s.mBeta * kDegree,
                           s.mGamma * kDegree);
  out << Fixed(s.mGMax) << "\n0 0 1\n1 1\n";
  out << s.mNumAtoms << ' ' << s.mNumAtomTypes << '\n';
  for (int i = 0; i < s.mNumAtoms; ++i) {
    const TAtom& atom = s.mAtoms[i];
    out << QString::asprintf("%d %s %f %f %f %f %f\n", int(atom.type), atom.symbol ? atom.symbol : "X", atom.x,
                             atom.y, atom.z, atom.debyeWaller, atom.occupancy);
  }
  out << StructureTextMicroscopeLines(m, settings.linearImaging, settings.thickness);
  out << "x,y,z\n1\n";
  out << QString::asprintf("%f %f %f\n", m.vibrationX, m.vibrationY, m.vibrationAngle);
  const AbsorptionControl& absorption = s.mAbsorption;
  out << absorption.model;
  if (absorption.model == 3)
    out << QString::asprintf(" %f %f %f %d", absorption.parameters[0], absorption.parameters[1],
                             absorption.parameters[2], int(absorption.flag));
  else if (absorption.model == 2)
    out << QString::asprintf(" %f %d", absorption.percentage, int(absorption.flag));
  out << '\n';
  if (settings.monoLayerBox)
    // A mono layer whose box is the written cell, already turned: read back,
    // it keeps its box and its atoms instead of doubling the box again.
    out << "1 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 1 "
        << QString::asprintf("%f %f %f 0.000000 0.000000\n", s.mA, s.mB, s.mC);
  else
    out << "0\n";
  out << Fixed(m.minIntensityExponent) << '\n';
  out.flush();
  return text.toUtf8();
}
