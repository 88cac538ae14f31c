#pragma once

#include <QList>
#include <QString>

class TMicroscope;

// One stored microscope of the user's list, in the units of the settings
// store: Cs and Cs5 in mm, the divergence in mrad. The microscope model
// converts on construction (TMicroscope(const TUserMicroscope*)).
struct TUserMicroscope {
  TUserMicroscope() = default;
  // A microscope of that name with the default values.
  explicit TUserMicroscope(const QString& name) : mName(name) {}
  // The stored form of a microscope: Cs and Cs5 from Å to mm, the
  // divergence from rad to mrad; the rest as it is.
  explicit TUserMicroscope(const TMicroscope& microscope);
  TUserMicroscope(const QString& name, float voltage, float cs, float cs5, float delta, float theta, float aperture)
      : mName(name), mVoltage(voltage), mCs(cs), mCs5(cs5), mDelta(delta), mTheta(theta), mAperture(aperture) {}

  QString mName = "CM300";
  float mVoltage = 300.0f;   // kV
  float mCs = 0.6f;          // mm
  float mCs5 = 0.0f;         // mm
  float mDelta = 20.0f;      // focus spread, Å (half width at half maximum)
  float mTheta = 0.15f;      // beam divergence, mrad (half width at half maximum)
  float mAperture = 1.5f;    // objective aperture radius, 1/Å
};

// The user's stored microscopes in the order of the microscope browser. The
// application's start-up reads them from the settings and writes them back
// (app/UserMicroscopes.h); the parameter dialogs offer them as starting
// points. Empty before the start-up; interface thread only.
extern QList<TUserMicroscope> gUserMicroscopeList;
