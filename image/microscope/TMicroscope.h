#pragma once

#include "core/messaging/Commander.h"
#include "image/microscope/AberrationTerm.h"

#include <QString>

class TPhasePlate;
struct TQuorixDataRec;
struct TUserMicroscope;

// The parameter record of the transmission electron microscope: voltage with
// the derived relativistic wavelength and interaction constant, the axial
// aberrations up to fifth order with their azimuths, partial coherence,
// objective aperture, beam tilt, focus or focal series and an optional phase
// plate. All lengths in Å (Cs and C5 too, 1 mm = 1e7 Å), angles of
// aberrations in degrees, divergence in rad, frequencies and aperture radii
// in 1/Å, aperture and optic-axis centres in reciprocal pixels from the grid
// centre, phase shifts in units of π. A negative focus is an underfocus.
// The transfer function itself is evaluated by TransferFunction.h.
class TMicroscope : public TListener {
public:
  TMicroscope();
  explicit TMicroscope(const TUserMicroscope* stored);
  // From a structure record (defined with the record, in
  // crystal/MicroscopeFromRecord.cpp): Cs, C5 in mm and the divergence in
  // mrad there; the record's further aberration pair is A4.
  explicit TMicroscope(const TQuorixDataRec* record);
  explicit TMicroscope(const TMicroscope* source);
  TMicroscope(const TMicroscope& source);
  // Copies every field and takes its own copy of the source's phase plate.
  TMicroscope& operator=(const TMicroscope& source);
  ~TMicroscope() override;

  // Sets the voltage (kV) and recomputes wavelength and sigma.
  virtual void SetVoltage(float kiloVolts);
  virtual void Edit() {}
  // Recomputes wavelength and sigma after a direct write of voltage.
  void Update();

  QString name = "CM300";
  float voltage = 300.0f;     // kV
  float wavelength = 0.0f;    // Å, from voltage
  float delta = 20.0f;        // spread of focus, Å, half width at half maximum
  float astig2 = 0.0f, astig2Angle = 0.0f;       // A1
  float coma = 0.0f, comaAngle = 0.0f;           // B2
  float astig3 = 0.0f, astig3Angle = 0.0f;       // A2
  float cs = 6.0e6f;                             // C3
  float star3 = 0.0f, star3Angle = 0.0f;         // S3
  float astig4 = 0.0f, astig4Angle = 0.0f;       // A3
  float coma4 = 0.0f, coma4Angle = 0.0f;         // B4
  float threeLobe = 0.0f, threeLobeAngle = 0.0f; // D4
  float astig5 = 0.0f, astig5Angle = 0.0f;       // A4
  float cs5 = 0.0f;                              // C5
  float star5 = 0.0f, star5Angle = 0.0f;         // S5
  float rosette = 0.0f, rosetteAngle = 0.0f;     // R5
  float astig6 = 0.0f, astig6Angle = 0.0f;       // A5
  float divergence = 0.00015f;  // rad, half width at half maximum
  float innerAperture = 0.0f;   // 1/Å; above 0 the aperture is annular
  float outerAperture = 1.5f;   // 1/Å
  float vibrationX = 0.0f, vibrationY = 0.0f;  // Å, standard deviations
  float vibrationAngle = 0.0f;                 // degrees
  float apertureH = 0.0f, apertureK = 0.0f;    // reciprocal pixels
  float opticAxisH = 0.0f, opticAxisK = 0.0f;  // reciprocal pixels; non-zero is a beam tilt
  float phaseShift = 0.0f;            // units of π, given to the central beam
  float phasePlateRadius1 = 0.001f;   // 1/Å
  float phasePlateRadius2 = 0.001f;   // 1/Å
  TPhasePlate* phasePlate = nullptr;  // owned
  float minIntensityExponent = 8.0f;  // neglect threshold 10^-n of the image sums
  float sigma = 0.0f;                 // rad/(V·Å), from voltage
  float focus = -600.0f;              // Å; first focus of a focal series
  float focusEnd = -600.0f;
  float focusStep = 0.0f;             // 0 for a single image
  double apertureCentreH = 0.0, apertureCentreK = 0.0;
  double apertureTilt = 0.0;          // rad
  double apertureAzimuth = 0.0;       // degrees
  double opticAxisCentreH = 0.0, opticAxisCentreK = 0.0;
  double beamTilt = 0.0;              // rad
  double beamTiltAzimuth = 0.0;       // degrees
  // The complex coefficients C_nm of the aberration analysis, zero until a
  // fit fills them (labels (n, m)).
  AberrationTable aberrations = MakeAberrationTable(true);

private:
  void copyFieldsFrom(const TMicroscope& source);
};

// Shown and read by the microscope dialogs of later windows; nothing here.
inline void DisplayMicroscope(TMicroscope&) {}
inline void ReadMicroscope(TMicroscope&) {}

// The program's default microscope (the stored default microscope at
// start-up), and two more default microscopes the crystal code uses.
extern TMicroscope gMicroscope;
extern TMicroscope gGlobalMicroscope;
extern TMicroscope gPreferenceMicroscope;
