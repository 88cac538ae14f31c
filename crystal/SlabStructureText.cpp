#include "crystal/SlabStructureText.h"

#include "image/microscope/TMicroscope.h"

QString StructureTextMicroscopeLines(const TMicroscope& m, int linearImaging, double thickness) {
  // A name with blanks is quoted so that the readers take it whole.
  const QString name = m.name.contains(' ') || m.name.isEmpty() ? '"' + m.name + '"' : m.name;
  QString text = name;
  text += QString::asprintf(" %f %f %f %f %f %f %f %f %f %f %f %f %d\n", m.cs * 1e-7, m.delta, m.divergence * 1000.0,
                            m.astig2, m.astig2Angle, m.astig3, m.astig3Angle, m.coma, m.comaAngle, m.astig5,
                            m.astig5Angle, m.phaseShift, linearImaging);
  text += QString::asprintf("%f\n0.000000 0.000000\n%f\nNO\n", m.voltage, thickness);
  if (m.focusStep != 0.0f && m.focus != m.focusEnd)
    text += QString::asprintf("%f,%f,%f\n", m.focus, m.focusEnd, m.focusStep);
  else
    text += QString::asprintf("%f\n", m.focus);
  text += QString::asprintf("%f %f\n %f %f %f %f\n", m.outerAperture, m.innerAperture, m.apertureH, m.apertureK,
                            m.opticAxisH, m.opticAxisK);
  return text;
}
