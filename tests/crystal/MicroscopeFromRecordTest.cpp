#include "crystal/TQuorixDataRec.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"
#include "tests/support/CapturingMessageSink.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(MicroscopeFromRecord, TakesTheRecordsValuesInModelUnits) {
  TQuorixDataRec r;
  std::strcpy(r.microscopeName, "Titan 80-300");
  r.voltage = 200.0f;
  r.cs = 1.2f, r.cs5 = 4.0f;
  r.divergence = 0.3f;
  r.spreadOfFocus = 35.0f;
  r.astig2 = 10, r.astig2Angle = 20, r.astig3 = 30, r.astig3Angle = 40;
  r.furtherAberration = 50, r.furtherAberrationAngle = 60, r.coma = 70, r.comaAngle = 80;
  r.innerAperture = 0.1f, r.outerAperture = 0.9f;
  r.vibration[0] = 0.2f, r.vibration[1] = 0.3f, r.vibration[2] = 15.0f;
  r.apertureCentre[0] = 1, r.apertureCentre[1] = -2, r.opticAxisCentre[0] = 3, r.opticAxisCentre[1] = 4;
  r.defocus[0] = -500, r.defocus[1] = -100, r.defocus[2] = 50;
  r.minLensIntensity = 6.0f;
  const TMicroscope m(&r);
  EXPECT_EQ(m.name, "Titan 80-300");
  EXPECT_FLOAT_EQ(m.cs, 1.2e7f);
  EXPECT_FLOAT_EQ(m.cs5, 4.0e7f);
  EXPECT_FLOAT_EQ(m.divergence, 0.0003f);
  EXPECT_EQ(m.delta, 35.0f);
  EXPECT_EQ(m.astig5, 50.0f);
  EXPECT_EQ(m.comaAngle, 80.0f);
  EXPECT_EQ(m.apertureCentreK, -2.0);
  EXPECT_EQ(m.opticAxisH, 3.0f);
  EXPECT_EQ(m.opticAxisCentreK, 4.0);
  EXPECT_EQ(m.focusEnd, -100.0f);
  EXPECT_EQ(m.minIntensityExponent, 6.0f);
  EXPECT_FLOAT_EQ(m.wavelength, float(ElectronWavelength(200.0)));
  EXPECT_EQ(m.star3, 0.0f);
}

TEST(MicroscopeFromRecord, BuildsAPhasePlateOnlyWhenTheRecordDescribesOne) {
  struct Case {
    const char* name;
    float shift, inner, outer;
    bool plate;
  };
  const Case cases[] = {
      {"no inner radius", 0.5f, 0.0f, 0.02f, false},
      {"no shift, equal radii", 0.0f, 0.01f, 0.01f, false},
      {"annulus only", 0.0f, 0.01f, 0.02f, true},
      {"shift only", 0.5f, 0.01f, 0.01f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQuorixDataRec r;
    r.phasePlateShift = c.shift, r.phasePlateInnerRadius = c.inner, r.phasePlateOuterRadius = c.outer;
    const TMicroscope m(&r);
    EXPECT_EQ(m.phasePlate != nullptr, c.plate);
    // The values stay the microscope's own, plate or not.
    EXPECT_EQ(m.phaseShift, c.shift);
    EXPECT_EQ(m.phasePlateRadius1, c.inner);
  }
  TQuorixDataRec r;
  r.phasePlateShift = 0.5f, r.phasePlateInnerRadius = 0.01f, r.phasePlateOuterRadius = 0.03f;
  r.phasePlateArms = 3, r.armWidth = 0.005f;
  r.armAngles[0] = 15, r.armAngles[1] = 135, r.armAngles[2] = 255, r.armAngles[3] = 99;
  r.phasePlateActive = 1;
  const TMicroscope m(&r);
  ASSERT_NE(m.phasePlate, nullptr);
  EXPECT_EQ(m.phasePlate->numberArms, 3);
  EXPECT_EQ(m.phasePlate->arms[1].angle, 135.0f);
  EXPECT_EQ(m.phasePlate->arms[3].angle, 0.0f);  // the default of three arms' unused fourth
  EXPECT_EQ(m.phasePlate->arms[3].width, 0.005f);
  EXPECT_TRUE(m.phasePlate->active);
  EXPECT_FALSE(m.phasePlate->opaqueInnerDisk);

  // Assigned, as a document's microscope is to the global one, it keeps the
  // phase shift and gets a plate of its own.
  TMicroscope global;
  global = m;
  EXPECT_EQ(global.phaseShift, 0.5f);
  ASSERT_NE(global.phasePlate, nullptr);
  EXPECT_NE(global.phasePlate, m.phasePlate);

  CapturingMessageSink sink;
  r.phasePlateArms = 6;
  const TMicroscope clamped(&r);
  EXPECT_EQ(clamped.phasePlate->numberArms, 4);
  EXPECT_EQ(clamped.phasePlate->arms[3].angle, 99.0f);
}

}  // namespace
