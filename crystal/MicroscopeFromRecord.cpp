// The microscope of a structure record (declared in TMicroscope.h). The
// record keeps the values in the units of the structure text file (Cs in mm,
// divergence in mrad). Defined beside the record, in the crystal library,
// which sits above the microscope model: the crystal built from a record and
// the structure document take their microscope from it.
#include "crystal/TQuorixDataRec.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"

TMicroscope::TMicroscope(const TQuorixDataRec* record) {
  name = QString::fromLatin1(record->microscopeName, qstrnlen(record->microscopeName, kMicroscopeNameSize));
  voltage = record->voltage;
  cs = record->cs * 1.0e7f;
  cs5 = record->cs5 * 1.0e7f;
  divergence = record->divergence * 0.001f;
  delta = record->spreadOfFocus;
  astig2 = record->astig2, astig2Angle = record->astig2Angle;
  astig3 = record->astig3, astig3Angle = record->astig3Angle;
  astig5 = record->furtherAberration, astig5Angle = record->furtherAberrationAngle;
  coma = record->coma, comaAngle = record->comaAngle;
  innerAperture = record->innerAperture;
  outerAperture = record->outerAperture;
  vibrationX = record->vibration[0];
  vibrationY = record->vibration[1];
  vibrationAngle = record->vibration[2];
  apertureH = record->apertureCentre[0], apertureK = record->apertureCentre[1];
  apertureCentreH = apertureH, apertureCentreK = apertureK;
  opticAxisH = record->opticAxisCentre[0], opticAxisK = record->opticAxisCentre[1];
  opticAxisCentreH = opticAxisH, opticAxisCentreK = opticAxisK;
  phaseShift = record->phasePlateShift;
  phasePlateRadius1 = record->phasePlateInnerRadius;
  phasePlateRadius2 = record->phasePlateOuterRadius;
  focus = record->defocus[0];
  focusEnd = record->defocus[1];
  focusStep = record->defocus[2];
  minIntensityExponent = record->minLensIntensity;
  phasePlate = PhasePlateFromStoredValues(record->phasePlateShift, record->phasePlateInnerRadius,
                                          record->phasePlateOuterRadius, record->phasePlateArms, record->armWidth,
                                          record->armAngles, record->phasePlateActive != 0);
  Update();
}
