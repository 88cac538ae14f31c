#pragma once

#include <QString>

// One stored microscope of the user's list, in the units of the settings
// store: Cs and Cs5 in mm, the divergence in mrad. The microscope model
// converts on construction (TMicroscope(const TUserMicroscope*)).
struct TUserMicroscope {
  QString mName = "CM300";
  float mVoltage = 300.0f;   // kV
  float mCs = 0.6f;          // mm
  float mCs5 = 0.0f;         // mm
  float mDelta = 20.0f;      // focus spread, Å (half width at half maximum)
  float mTheta = 0.15f;      // beam divergence, mrad (half width at half maximum)
  float mAperture = 1.5f;    // objective aperture radius, 1/Å
};
