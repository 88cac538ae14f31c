#pragma once
// Pieces the options dialogs of diffraction patterns share: the rows of
// their forms, the record of what each field showed when the dialog was
// filled (a field the user did not edit keeps the pattern's value), the
// d-spacing and Kikuchi-line choices, the colours, the number texts, the
// x axis proposed for a zone, and the beam-tilt conversions of the
// kinematical CBED dialog.

#include <QHash>
#include <QList>
#include <QString>

#include "core/drawing/Colors.h"
#include "gui/DialogFieldText.h"
#include "core/numeric/Vectors.h"

class QCheckBox;
class QColor;
class QDialog;
class QDialogButtonBox;
class QGridLayout;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;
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
// A label (named labelName when given) and three index fields named by
// names, at most maxWidth wide, in a row of the grid: a zone [uvw] or a
// reflection (hkl).
void AddIndexRow(QGridLayout* grid, int row, const QString& label, const char* labelName,
                 const char* const (&names)[3], int maxWidth, QLineEdit* (&fields)[3]);
// A widget indented below the one above it in the column.
void AddIndented(QVBoxLayout* column, QWidget* widget);
// The form of the spot-pattern dialogs: two columns of two groups each,
// the buttons below them; Tab goes through it in that order
// (TabOrderFollowsLayout).
void LayOutPatternForm(QDialog* dialog, QWidget* topLeft, QWidget* bottomLeft, QWidget* topRight,
                       QWidget* bottomRight, QDialogButtonBox* buttons, int rightStretch = 0);

// The d-spacing choice's toggle and unit buttons (real units checked), and
// the Kikuchi-line toggle with its higher-order-zone and indexing boxes,
// made with their names and texts.
void MakeDSpacingChoice(QWidget* parent, QCheckBox*& show, QRadioButton*& real, QRadioButton*& reciprocal);
void MakeKikuchiChoice(QWidget* parent, QCheckBox*& draw, QCheckBox*& higherOrderZones, QCheckBox*& index);

// The d-spacing choice: the toggle shows the pattern's flag and the unit
// buttons its unit, enabled with the toggle. The toggle acts on the pattern
// at once (DSpacingsToggled); OK stores both (StoreDSpacingChoice).
void ShowDSpacingChoice(const TRecipLattice& pattern, QCheckBox* show, QRadioButton* real,
                        QRadioButton* reciprocal);
void DSpacingsToggled(TRecipLattice& pattern, bool on, QRadioButton* real, QRadioButton* reciprocal);
void StoreDSpacingChoice(TRecipLattice& pattern, const QCheckBox* show, const QRadioButton* reciprocal);

// The Kikuchi-line choice: the higher-order-zone and indexing boxes are
// enabled with the toggle, which acts on the pattern at once
// (KikuchiLinesToggled); OK stores all three (StoreKikuchiChoice).
void ShowKikuchiChoice(const TRecipLattice& pattern, QCheckBox* draw, QCheckBox* higherOrderZones,
                       QCheckBox* index);
void KikuchiLinesToggled(TRecipLattice& pattern, bool on, QCheckBox* higherOrderZones, QCheckBox* index);
void StoreKikuchiChoice(TRecipLattice& pattern, const QCheckBox* draw, const QCheckBox* higherOrderZones,
                        const QCheckBox* index);

// A colour button's new colour becomes the dialog's working colour; the
// pattern's flag for that colour, when given, is set at once (Cancel keeps
// it).
void TakeWorkingColor(QColor color, TRGBColor* working, bool* changed = nullptr);
// A working colour that differs from the pattern's colour replaces it and
// sets its flag.
void StoreChangedColor(TRGBColor* color, bool* changed, const TRGBColor& working);
// With white on black chosen: the drawn colour (spots, or the rings' lines)
// and the text white, the window black, each with its flag set.
void ApplyWhiteOnBlack(TRecipLattice& pattern, TRGBColor* drawn, bool* drawnChanged);

// The x axis proposed for a zone: its shortest g, shown rounded in the
// three fields and returned.
TVector ShowShortestGInZone(TRecipLattice& pattern, const TVector& zone, QLineEdit* h, QLineEdit* k, QLineEdit* l);
// A spot pattern set to its zone axis, turned back to the x-axis reflection
// it had when that lies in the zone; the x axis it had is returned.
TVector SetZoneKeepingXAxis(TRecipLattice& pattern);
// A zone as the dialogs show it: "[ 1, 0, 0 ]".
QString ZoneText(const TVector& zone);

// Six significant digits in the shortest form ("0.025", "150").
QString GeneralNumber(double value);
// The nearest whole number, halves away from zero ("3", "-2").
QString IntText(double v);
// A colour whose red, green or blue differs (a NaN counts as different).
bool ColorDiffers(const TRGBColor& a, const TRGBColor& b);
// The electron wavelength (A) of the microscope model for a voltage in kV.
float PatternWavelength(float kiloVolts);

// What initialize wrote into each field. Reading a field that the user did
// not change (its number equals that of the written text) gives the
// pattern's value back, so OK alone never rounds a value to its shown
// precision. OK first asks NotANumber, so a changed text is a number.
class WrittenFields {
public:
  // range: the values the field's quantity can take; open by default.
  void Write(QLineEdit* field, const QString& text, const FieldRange& range = {});
  bool Edited(QLineEdit* field) const;
  float Read(QLineEdit* field, float current) const;
  double Read(QLineEdit* field, double current) const;
  // Three index fields (u, v, w or h, k, l) as whole numbers, and read back
  // into the vector's x, y, z. The written vector is a copy: a zone field's
  // signals may act on the pattern it came from.
  void WriteIndices(QLineEdit* const (&fields)[3], TVector v);
  void ReadIndices(QLineEdit* const (&fields)[3], TVector& v) const;
  // True when every field whose text the user changed holds a number its
  // range allows; else the refusal of the first (in the order written),
  // naming it by its label, goes to the user with the keyboard in that
  // field (RefuseField), and false keeps the dialog open. A number too
  // large for a float ("1e400") reads as the largest value of its sign,
  // which the field's range takes or refuses as any other number.
  // Disabled fields are passed over.
  bool FieldsHoldNumbers() const;

private:
  QHash<const QLineEdit*, QString> mWritten;
  QHash<const QLineEdit*, FieldRange> mRanges;
  QList<QLineEdit*> mOrder;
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
