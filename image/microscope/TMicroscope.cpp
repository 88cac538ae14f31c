#include "image/microscope/TMicroscope.h"

#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TPhasePlate.h"
#include "image/microscope/TUserMicroscope.h"

TMicroscope gMicroscope;
TMicroscope gGlobalMicroscope;
TMicroscope gPreferenceMicroscope;

namespace {
constexpr float kMillimetresToAngstrom = 1.0e7f;
}

TMicroscope::TMicroscope() { Update(); }

TMicroscope::TMicroscope(const TUserMicroscope* stored) {
  name = stored->mName;
  voltage = stored->mVoltage;
  cs = stored->mCs * kMillimetresToAngstrom;
  cs5 = stored->mCs5 * kMillimetresToAngstrom;
  delta = stored->mDelta;
  divergence = stored->mTheta * 0.001f;
  outerAperture = stored->mAperture;
  Update();
}

TMicroscope::TMicroscope(const TMicroscope* source) : TMicroscope(*source) {}

TMicroscope::TMicroscope(const TMicroscope& source) : TListener() { copyFieldsFrom(source); }

TMicroscope& TMicroscope::operator=(const TMicroscope& source) {
  // The new plate is copied before the old one goes, so self-assignment
  // keeps the plate.
  TPhasePlate* old = phasePlate;
  copyFieldsFrom(source);
  delete old;
  return *this;
}

TMicroscope::~TMicroscope() { delete phasePlate; }

void TMicroscope::copyFieldsFrom(const TMicroscope& s) {
  name = s.name;
  voltage = s.voltage;
  wavelength = s.wavelength;
  delta = s.delta;
  astig2 = s.astig2, astig2Angle = s.astig2Angle;
  coma = s.coma, comaAngle = s.comaAngle;
  astig3 = s.astig3, astig3Angle = s.astig3Angle;
  cs = s.cs;
  star3 = s.star3, star3Angle = s.star3Angle;
  astig4 = s.astig4, astig4Angle = s.astig4Angle;
  coma4 = s.coma4, coma4Angle = s.coma4Angle;
  threeLobe = s.threeLobe, threeLobeAngle = s.threeLobeAngle;
  astig5 = s.astig5, astig5Angle = s.astig5Angle;
  cs5 = s.cs5;
  star5 = s.star5, star5Angle = s.star5Angle;
  rosette = s.rosette, rosetteAngle = s.rosetteAngle;
  astig6 = s.astig6, astig6Angle = s.astig6Angle;
  divergence = s.divergence;
  innerAperture = s.innerAperture;
  outerAperture = s.outerAperture;
  vibrationX = s.vibrationX, vibrationY = s.vibrationY, vibrationAngle = s.vibrationAngle;
  apertureH = s.apertureH, apertureK = s.apertureK;
  opticAxisH = s.opticAxisH, opticAxisK = s.opticAxisK;
  phaseShift = s.phaseShift;
  phasePlateRadius1 = s.phasePlateRadius1;
  phasePlateRadius2 = s.phasePlateRadius2;
  phasePlate = s.phasePlate ? new TPhasePlate(*s.phasePlate) : nullptr;
  minIntensityExponent = s.minIntensityExponent;
  sigma = s.sigma;
  focus = s.focus, focusEnd = s.focusEnd, focusStep = s.focusStep;
  apertureCentreH = s.apertureCentreH, apertureCentreK = s.apertureCentreK;
  apertureTilt = s.apertureTilt, apertureAzimuth = s.apertureAzimuth;
  opticAxisCentreH = s.opticAxisCentreH, opticAxisCentreK = s.opticAxisCentreK;
  beamTilt = s.beamTilt, beamTiltAzimuth = s.beamTiltAzimuth;
  aberrations = s.aberrations;
}

void TMicroscope::SetVoltage(float kiloVolts) {
  voltage = kiloVolts;
  Update();
}

void TMicroscope::Update() {
  wavelength = float(ElectronWavelength(voltage));
  sigma = float(InteractionConstant(voltage));
}
