#pragma once
// The rules the parameter dialogs of a structure document share (the
// specimen and microscope dialogs and the simulation parameters dialog), kept
// free of widgets except the microscope selector so that they are tested on
// their own:
//   - which fields count as changed: a typed field when its number differs
//     from the number of the text the dialog wrote into it on opening
//     (FieldEdited, gui/DialogFieldText.h); a value the dialog
//     derives itself (a snapped thickness) beyond a relative 1e-5;
//   - the repeat distance along a zone and the suggested slices per cell;
//   - thickness series snapped to whole repeat distances or slices;
//   - a tilt given as the Laue-circle centre (h, k) and as tilt and azimuth;
//   - the texts of zone indices;
//   - the stored-microscope selector over gUserMicroscopeList.
// Rounding to whole numbers is to the nearest, halves away from zero
// (inear). No state; interface thread.

#include <QString>

#include <vector>

#include "gui/DialogFieldText.h"

class QComboBox;
class TDialogResponder;
class TCrystal;
class TMicroscope;
struct TUserMicroscope;
struct TVector;

// ---- refusals ----

// The refusals of OK whose allowed range is more than two numbers; the
// others add AllowedRange (DialogFieldText.h) to their own words.
inline constexpr char kVoltageRefusal[] = "Improper Value for the Voltage (allowed: above 0 to 10000)";
inline constexpr char kDefocusIncrementRefusal[] =
    "Improper Value for Defocus Increment (allowed: 0, or a step towards the final defocus)";
// The fifth-order spherical aberration (mm) the lens dialogs take, and the
// refusal of one beyond it.
inline constexpr float kMostCs5Millimetres = 1000.0f;
inline constexpr char kCs5Refusal[] = "Improper Value for Cs5 (allowed: -1000 to 1000)";
// The refusal of an objective aperture radius below 0 (1/A), the same in
// every dialog that edits the lens; empty for radii of 0 or more.
QString NegativeApertureRefusal(float inner, float outer);
// The refusal of a centre (h, k) within its range whose tilt the Ewald
// sphere does not reach.
QString OutOfEwaldReach(const char* message);
// The one rule for a centre (h, k) in units of a*, b* of the specimen's
// cell (a Laue circle, the objective aperture, the optic axis), which every
// dialog that holds one and every script setter applies: each index within
// -1000 to 1000 (message with that range), then a centre some tilt reaches,
// |g| lambda at most 1 (OutOfEwaldReach). Empty when taken; refused tells
// which index is refused: 0 h, 1 k (h out of range first, then k; an
// unreachable centre names h).
struct CentreRefusal {
  QString message;
  int refused = 0;
  bool taken() const { return message.isEmpty(); }
};
CentreRefusal RefuseCentre(const char* message, double h, double k, double wavelength, const TCrystal& cell);
// The refusal of a thickness (Å) out of its range: "Improper Value - %.2f -
// for " what, with the value and the range.
QString ThicknessRefusal(const char* what, double value, double low, double high);

// The lens fields the microscope and the simulation parameters dialogs
// share, by their common item numbers (20 the voltage to 79 Cs(5)), as the
// refusals of OK name them; each form labels the two Cs in its own words.
// OK's own checks hold them to their ranges.
std::vector<NumberFieldName> LensNumberFields(const char* csLabel, const char* cs5Label);

// ---- changed values ----

// A value OK derived itself counts as changed when it differs from the
// stored one by more than 1e-5 of the larger magnitude (0 against 0 is
// unchanged). A relative 1 % would hide a one-cell change of a thick
// specimen.
bool DerivedValueChanged(double stored, double derived);

// ---- zone axis ----

// A zone index as the dialogs show it: "%.0f" within 0.01 of a whole number,
// "%.2f" otherwise.
QString ZoneIndexText(double value);

// The repeat distance (Å) along the zone of the crystal's cell, rounded to
// single precision: the length of u a + v b + w c for a direction, 1 / |g|
// of the reflection (h k l) for a plane normal; 0 for a zero zone.
float RepeatDistance(TCrystal& crystal, const TVector& zone, bool planeNormal);

// The slices per cell to suggest for a repeat distance L (Å) at the
// wavelength (Å) and g-max (1/Å): m + 1 with m = L 4 lambda g² truncated
// towards zero, so that a slice stays thin against the depth of field of
// the highest spatial frequency. A suggestion of 1 (m <= 0) means the cell
// need not be divided.
int SuggestedSlicesPerCell(float repeat, float wavelength, float gMax);

// ---- thickness series (Å) ----

struct ThicknessSeries {
  double begin = 0.0;
  double end = 0.0;
  double increment = 0.0;
};

// The preview while the user types: begin to whole steps (at least one),
// the increment to whole steps (0 allowed), the end to begin plus whole
// increments, or the begin when the increment is not positive.
ThicknessSeries SnapThicknessPreview(const ThicknessSeries& typed, double step);

// OK's check and rounding of a typed series for a repeat distance cut into
// slicesPerCell slices. The increment goes to whole repeat distances when
// completeCell is set, else to whole slices; the begin to whole repeat
// distances (at least one); the end to the whole repeat distance nearest to
// it, moved onto begin plus whole increments (the begin for an increment of
// 0, whatever end was typed). Refused, with the message the dialogs show:
// a begin outside 0.9 slice thickness to 1e9 ("Improper Value - %.2f - for
// Beg. Thickness" with the typed begin), an increment outside 0 to the typed
// end ("... for Incremental Thickness" with the rounded increment), an end
// outside 0.99 x begin to 1e9 ("... for Final Thickness" with the typed end).
// An end out of its range is refused before a non-zero increment, whose
// range it bounds. Each message ends with the allowed range (AllowedRange).
// The ranges that check holds the typed series to, in its order: the begin,
// the increment (up to the end the dialog shows with it), the end.
struct ThicknessRanges {
  FieldRange begin, increment, end;
};
ThicknessRanges ThicknessSeriesRanges(const ThicknessSeries& typed, double repeat, int slicesPerCell,
                                      bool completeCell);
struct ThicknessAcceptance {
  ThicknessSeries series;
  QString message;  // empty when accepted
  int refused = 0;  // the field refused: 0 the begin, 1 the increment, 2 the end
  bool accepted() const { return message.isEmpty(); }
};
ThicknessAcceptance AcceptThicknessSeries(const ThicknessSeries& typed, double repeat, int slicesPerCell,
                                          bool completeCell);

// The series moved onto whole slices when the cell is cut into slices: with
// completeCell onto whole repeat distances, otherwise onto whole slice
// thicknesses (each count at least one; equal ends make the increment 0).
// *incomplete tells whether a slice count used is not a whole number of
// cells (never with completeCell).
ThicknessSeries RoundThicknessesToSlices(const ThicknessSeries& series, double repeat, int slicesPerCell,
                                         bool completeCell, bool* incomplete);

// ---- tilt as Laue-circle centre ----

// The tilt (mrad) and azimuth (degrees from a) of the Laue-circle centre
// (h, k) of the crystal's (the specimen's) cell at the wavelength (Å).
struct TiltAndAzimuth {
  double tiltMrad = 0.0;
  double azimuthDegrees = 0.0;
};
TiltAndAzimuth TiltOfLaueCentre(double h, double k, double wavelength, const TCrystal& cell);
// The inverse: (h, k) of a tilt (mrad) at an azimuth (degrees).
void LaueCentreOfTilt(double tiltMrad, double azimuthDegrees, double wavelength, const TCrystal& cell, float* h,
                      float* k);

// ---- stored microscopes ----

// Fills the selector: item 0 the name of the microscope being edited, item
// 1 a separator, then the names of gUserMicroscopeList in list order; item
// 0 is current and the box takes the focus only when clicked.
void FillMicroscopeSelector(QComboBox* selector, const QString& currentName);
// The values an entry of that selector stands for, in stored units (kV, mm,
// mm, Å, mrad, 1/Å): entry 0 the microscope being edited, entry n >= 2
// stored microscope n - 2. False, values untouched, for the separator and
// for an entry beyond the list.
bool MicroscopeOfSelectorEntry(int index, const TMicroscope& current, TUserMicroscope* values);
// The dialog items of the lens values a selector entry fills.
struct LensItems {
  int voltage, cs, cs5, spread, divergence, outerAperture;
};
// Writes the values of the entry into those items, each with up to six
// significant digits in fixed or exponent form, whichever is shorter;
// nothing for an entry that stands for no microscope.
void ShowMicroscopeOfSelectorEntry(TDialogResponder& dialog, const LensItems& items, int index,
                                   const TMicroscope& current);
