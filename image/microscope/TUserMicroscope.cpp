#include "image/microscope/TUserMicroscope.h"

#include "image/microscope/TMicroscope.h"

QList<TUserMicroscope> gUserMicroscopeList;

TUserMicroscope::TUserMicroscope(const TMicroscope& microscope)
    : mName(microscope.name),
      mVoltage(microscope.voltage),
      mCs(microscope.cs * 1.0e-7f),
      mCs5(microscope.cs5 * 1.0e-7f),
      mDelta(microscope.delta),
      mTheta(microscope.divergence * 1000.0f),
      mAperture(microscope.outerAperture) {}
