// The specimen's commands, its hooks to the windows above it and the
// export of a mono layer as a structure text file.

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "simulation/microscope/TMicroscope.h"
#include "simulation/specimen/SpecimenHooks.h"
#include "simulation/specimen/TSpecimen.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>

namespace {
SpecimenHooks gSpecimenHooks;

QString Fixed(double value) { return QString::asprintf("%f", value); }

// A name with blanks is quoted so that the readers take it whole.
QString MicroscopeName(const QString& name) {
  return name.contains(' ') || name.isEmpty() ? '"' + name + '"' : name;
}
}  // namespace

void SetSpecimenHooks(const SpecimenHooks& hooks) { gSpecimenHooks = hooks; }
const SpecimenHooks& GetSpecimenHooks() { return gSpecimenHooks; }

void TSpecimen::DoCommand(unsigned long long id, bool* handled) {
  const SpecimenHooks& hooks = gSpecimenHooks;
  if (id == MessageId("mono")) {
    mMonoLayer = !mMonoLayer;
    Update(mCrystal);
    if (mSimulation && hooks.invalidateSimulation) hooks.invalidateSimulation(mSimulation);
    if (hooks.markFrontDocumentChanged) hooks.markFrontDocumentChanged();
    if (hooks.addDisplayObject) {
      auto* shown = new TSpecimen(this);
      shown->mWindowFraction = 0.7f;
      shown->ViewAlong(TVector{0.0, 0.0, 1.0, 0.0});
      shown->SetInfo("Specimen MonoLayer Cell [0,0,1]");
      hooks.addDisplayObject(shown);
    }
    *handled = true;
  } else if (id == MessageId("sCIF")) {
    // Taken only when the crystal's CIF writer is there to do it.
    if (hooks.createCifFile) {
      hooks.createCifFile(mCrystal);
      *handled = true;
    }
  } else {
    TCrystal::DoCommand(id, handled);
  }
}

bool TSpecimen::GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) {
  if (id == MessageId("mono")) {
    *enabled = true;
    *marked = mMonoLayer;
    return true;
  }
  return TCrystal::GetCommandStatus(id, enabled, marked);
}

bool TSpecimen::TrimSpecimenBoundingVolume() {
  const SpecimenHooks& hooks = gSpecimenHooks;
  return hooks.changeSpecimenBounds ? hooks.changeSpecimenBounds(this) : false;
}

bool TSpecimen::ExportMonoLayer() {
  const SpecimenHooks& hooks = gSpecimenHooks;
  if (!hooks.chooseSaveStructureFile) return false;
  const QString path = hooks.chooseSaveStructureFile("Save structure file as:", "untitled.at");
  if (path.isEmpty()) return false;
  return ExportMonoLayer(path);
}

bool TSpecimen::ExportMonoLayer(const QString& chosen) {
  QString path = chosen;
  if (QFileInfo(path).suffix().isEmpty()) path += ".at";
  const SpecimenHooks& hooks = gSpecimenHooks;
  const TMicroscope* microscope = &gMicroscope;
  if (mSimulation && hooks.simulationMicroscope)
    if (const TMicroscope* own = hooks.simulationMicroscope(mSimulation)) microscope = own;
  const int linearImaging =
      mSimulation && hooks.simulationLinearImaging ? hooks.simulationLinearImaging(mSimulation) : 0;
  const TMicroscope& m = *microscope;
  constexpr double kDegree = 180.0 / 3.14159265358979323846;

  QString text;
  QTextStream out(&text);
  out << "Quorin Structure File\n1\n";
  out << QString::asprintf("%f %f %f %f %f %f\n", mA, mB, mC, mAlpha * kDegree, mBeta * kDegree, mGamma * kDegree);
  out << Fixed(mGMax) << "\n0 0 1\n1 1\n";
  out << mNumAtoms << ' ' << mNumAtomTypes << '\n';
  for (int i = 0; i < mNumAtoms; ++i) {
    const TAtom& atom = mAtoms[i];
    out << QString::asprintf("%d %s %f %f %f %f %f\n", int(atom.type), atom.symbol ? atom.symbol : "X", atom.x,
                             atom.y, atom.z, atom.debyeWaller, atom.occupancy);
  }
  out << MicroscopeName(m.name)
      << QString::asprintf(" %f %f %f %f %f %f %f %f %f %f %f %f %d\n", m.cs * 1e-7, m.delta, m.divergence * 1000.0,
                           m.astig2, m.astig2Angle, m.astig3, m.astig3Angle, m.coma, m.comaAngle, m.astig5,
                           m.astig5Angle, m.phaseShift, linearImaging);
  out << Fixed(m.voltage) << "\n0.000000 0.000000\n" << Fixed(mC) << "\nNO\n";
  if (m.focusStep != 0.0f && m.focus != m.focusEnd)
    out << QString::asprintf("%f,%f,%f\n", m.focus, m.focusEnd, m.focusStep);
  else
    out << Fixed(m.focus) << '\n';
  out << QString::asprintf("%f %f\n %f %f %f %f\n", m.outerAperture, m.innerAperture, m.apertureH, m.apertureK,
                           m.opticAxisH, m.opticAxisK);
  out << "x,y,z\n1\n";
  out << QString::asprintf("%f %f %f\n", m.vibrationX, m.vibrationY, m.vibrationAngle);
  out << mAbsorption.model;
  if (mAbsorption.model == 3)
    out << QString::asprintf(" %f %f %f %d", mAbsorption.parameters[0], mAbsorption.parameters[1],
                             mAbsorption.parameters[2], int(mAbsorption.flag));
  else if (mAbsorption.model == 2)
    out << QString::asprintf(" %f %d", mAbsorption.percentage, int(mAbsorption.flag));
  out << '\n';
  // A mono layer whose box is the written cell, already turned: read back,
  // it keeps its box and its atoms instead of doubling the box again.
  out << "1 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 1 "
      << QString::asprintf("%f %f %f 0.000000 0.000000\n", mA, mB, mC);
  out << Fixed(m.minIntensityExponent) << '\n';
  out.flush();

  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(text.toUtf8()) != text.toUtf8().size() ||
      !file.commit()) {
    PutMessage(QString("Failed to write to the file %1").arg(path));
    return false;
  }
  return true;
}
