#pragma once
// Pieces the options dialogs of diffraction patterns share: the rows of
// their forms, the record of what each field showed when the dialog was
// filled (a field the user did not edit keeps the pattern's value), the
// colour comparison, the number texts, and the beam-tilt conversions of the
// kinematical CBED dialog.

#include <QHash>
#include <QString>

#include "core/drawing/Colors.h"
#include "core/numeric/Vectors.h"

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QWidget;
class TColorButton;
class TRecipLattice;

// A label and a line edit named name in a row of the grid; right-aligned
// and at most maxWidth wide when maxWidth > 0.
QLineEdit* AddFieldRow(QGridLayout* grid, int row, const QString& label, const char* name, int maxWidth = 80,
                       int column = 0);
// A check box named name with the text.
QCheckBox* MakeCheckBox(QWidget* parent, const QString& text, const char* name);
// A colour button named name with its label in a row of the grid.
TColorButton* AddColorRow(QGridLayout* grid, int row, const QString& label, const char* name, int column = 0);

// Six significant digits in the shortest form ("0.025", "150").
QString GeneralNumber(double value);
// A colour whose red, green or blue differs (a NaN counts as different).
bool ColorDiffers(const TRGBColor& a, const TRGBColor& b);
// The electron wavelength (A) of the microscope model for a voltage in kV.
float PatternWavelength(float kiloVolts);

// What initialize wrote into each field. Reading a field that the user did
// not change (its number equals that of the written text) gives the
// pattern's value back, so OK alone never rounds a value to its shown
// precision. A text that is no number reads as 0.
class WrittenFields {
public:
  void Write(QLineEdit* field, const QString& text);
  bool Edited(QLineEdit* field) const;
  float Read(QLineEdit* field, float current) const;
  double Read(QLineEdit* field, double current) const;

private:
  QHash<const QLineEdit*, QString> mWritten;
};

// The beam tilt of a kinematical CBED pattern described three ways: a tilt
// vector t in the zero-order plane (h, k, l in 1/A), polar angles theta off
// the zone and phi from the x-axis reflection X towards Y = Z x X, or
// rotations about screen X and Y. All use the sine convention
// |t| = sin(angle) / lambda, so each pair of conversions is inverse: a
// rotation about X > 0 tilts towards phi = 90, about Y > 0 towards phi = 180.
struct BeamTiltFrame {
  TRecipLattice* lattice = nullptr;
  TVector zone, xAxis;
  double lambda = 0.0;
  // Angles in degrees.
  void ThetaPhi(TVector& t, double& theta, double& phi) const;
  TVector FromThetaPhi(double theta, double phi) const;
  void Rotations(TVector& t, double& rotX, double& rotY) const;
  TVector FromRotations(double rotX, double rotY) const;

private:
  // The reciprocal-space unit vectors along X and perpendicular to it in the
  // zone (index components), and the Cartesian components of t along them.
  bool Axes(TVector& e1, TVector& e2) const;
  bool Components(TVector& t, double& c1, double& c2) const;
};
