#pragma once
// What the aberration correction hands back to the rest of the system: the
// correction added to the reconstruction record, the experimental image of
// the series nearest to a focus (for the side-by-side view), a focal series
// re-created from the wave as numbered raw files, and the parameter file
// "<name>_Aberrations.txt" that keeps the microscope and the correction.

#include <QString>

#include <optional>

#include "analysis/reconstruction/AberrationCorrection.h"
#include "core/numeric/Rectangles.h"

class TArray;
class TImageStack;
struct TIERecord;

// Adds an aberration of m-fold symmetry (m = 2 two-fold, 3 three-fold, 1
// coma) to (magnitude, angle) as vectors magnitude·e^{imφ} and turns the sum
// back into a magnitude ≥ 0 and an axis angle in degrees (−180/m … 180/m].
void AddAberrationVector(float& magnitude, float& angleDegrees, float addMagnitude, float addAngleDegrees, int m);

// Adds to the record what `now` corrects beyond `before` (what was applied
// to the record last): the focus shift to the microscope's focus and end
// focus (and, for a series, to its nominal and found focus lists), the
// astigmatisms and the coma as vectors of their symmetry.
void AddCorrectionToRecord(TIERecord& record, const AberrationCorrectionValues& now,
                           const AberrationCorrectionValues& before);

// Index of the series image whose nominal focus is nearest to f (the first
// of equal distances), or −1 without a focus list.
int NearestSeriesImage(const TIERecord& record, float focus);
// The reconstruction rectangle in pixels of a series image.
TRect SeriesCropRect(const TIERecord& record);
// The experimental image for the focus: the nearest series image (from the
// stack when given, else from its file), cut to the reconstruction
// rectangle, shifted by its image shift and normalised to mean 1 (or lifted
// by 1 when its mean is within 0.001 of 0), then cut to `selection` when
// given. Nothing when there is no such image or it cannot be read. With
// `unreadable`, a file named there is not tried again (its reader has said
// why once) and a file that fails is named there.
std::optional<TArray> ExperimentalSeriesImage(const TIERecord& record, const TImageStack* stack, float focus,
                                              const TRect* selection, QString* unreadable = nullptr);
// Replaces the right half of the calculated image by the experimental one
// (the columns half … 2·half − 1, with half = width / 2); where the
// experimental image has no pixel, or there is none, the calculated image's
// mean is taken.
void PlaceExperimentalHalf(TArray& calculated, const TArray* experimental);

// The name of series file i: base, i + firstIndex in the record's digit
// format, then the suffix.
QString NumberedSeriesName(const TIERecord& record, const QString& base, int i, const QString& suffix);
// Writes the images of the wave at the record's nominal focus values
// (linear or non-linear imaging; the microscope in the record's units) as
// raw 32-bit float files folder/base<number>.raw. Stops with "Error writing
// ..." at the first file that cannot be written; returns the number written.
int WriteRecreatedFocalSeries(const TArray& wave, const TIERecord& record, const QString& folder, const QString& base,
                              bool linear);

// The contents of a parameter file.
struct AberrationParameters {
  float sampling = 0.0f;  // Å per pixel
  float voltage = 0.0f, cs = 0.0f, cs5 = 0.0f, focusSpread = 0.0f, divergence = 0.0f, aperture = 0.0f;
  AberrationCorrectionValues values;
};
// The sampling (Å per pixel), the microscope (record units) and the values.
AberrationParameters AberrationParametersOf(float sampling, const TMicroscope& microscope,
                                            const AberrationCorrectionValues& values);
QString AberrationParameterText(const AberrationParameters& p);
// False after "Error writing <file>" when the file cannot be written; an
// existing file is replaced only by a complete one.
bool WriteAberrationParameterFile(const QString& path, const AberrationParameters& p);
// The eleven lines in their order (blank lines skipped, the labels' wording
// free up to their colons). Nothing when the file cannot be opened, is
// short, or a line lacks its colon or numbers: "Error reading <file>: line
// <n> ...".
std::optional<AberrationParameters> ReadAberrationParameterFile(const QString& path);
