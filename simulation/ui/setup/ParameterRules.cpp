#include "simulation/ui/setup/ParameterRules.h"

#include "simulation/ui/setup/TDialogResponder.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

#include "core/numeric/NumericHelpers.h"
#include "core/numeric/Vectors.h"
#include "crystal/StructureFileUtilities.h"
#include "crystal/TCrystal.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TUserMicroscope.h"

std::vector<NumberFieldName> LensNumberFields(const char* csLabel, const char* cs5Label) {
  const char* focus = "Defocus (beg,inc,end) [\u00C5]";
  const char* aperture = "Center of Obj. Lens Aperture";
  const char* opticAxis = "Center of the Optic Axis";
  const char* apertureRadius = "Obj. apert. rad. [\u00C5-1]";
  return {{20, "Voltage [kV]", nullptr},
          {21, csLabel, nullptr},
          {79, cs5Label, nullptr},
          {22, "Spread of defocus [\u00C5]", nullptr},
          {23, "Convergence angle [mrad]", nullptr},
          {58, apertureRadius, "Inner"},
          {34, apertureRadius, "Outer"},
          {35, focus, "beg"},
          {37, focus, "inc"},
          {36, focus, "end"},
          {40, aperture, "h"},
          {41, aperture, "k"},
          {67, aperture, "Mag.", false, EquivalentTiltRange()},
          {68, aperture, "Angle\u00B0", false, AzimuthRange()},
          {42, opticAxis, "h"},
          {43, opticAxis, "k"},
          {69, opticAxis, "Mag.", false, EquivalentTiltRange()},
          {70, opticAxis, "Angle\u00B0", false, AzimuthRange()},
          {60, "Minimum Intensity to be included in the Lens", nullptr},
          {50, "Two Fold", "Magnitude"},
          {51, "Two Fold", "Angle"},
          {52, "Three Fold", "Magnitude"},
          {53, "Three Fold", "Angle"},
          {56, "Coma", "Magnitude"},
          {57, "Coma", "Angle"},
          {44, "Sigma along (a,b)", "a"},
          {45, "Sigma along (a,b)", "b"},
          {46, "Angle with x-axis [\u00B0]", nullptr}};
}

QString NegativeApertureRefusal(float inner, float outer) {
  if (inner < 0.0f) return QStringLiteral("Use Positive Value for Inner Lens Aperture");
  if (outer < 0.0f) return QStringLiteral("Use Positive Value for Aperture Size");
  return QString();
}

QString OutOfEwaldReach(const char* message) {
  return QString::fromUtf8(message) + QStringLiteral(" (allowed: -1000 to 1000, within reach of the Ewald sphere)");
}

CentreRefusal RefuseCentre(const char* message, double h, double k, double wavelength, const TCrystal& cell) {
  const FieldRange range = LaueCentreRange();
  if (!range.contains(h) || !range.contains(k))
    return {QString::fromUtf8(message) + AllowedRange(range.low, range.high), range.contains(h) ? 1 : 0};
  if (!std::isfinite(TiltOfLaueCentre(h, k, wavelength, cell).tiltMrad)) return {OutOfEwaldReach(message), 0};
  return {};
}

QString ThicknessRefusal(const char* what, double value, double low, double high) {
  // A value beyond the single-precision range reads as the largest one,
  // written short.
  const char* format = std::fabs(value) < 1e15 ? "Improper Value - %.2f - for %s" : "Improper Value - %g - for %s";
  return QString::asprintf(format, value, what) + AllowedRange(low, high);
}

bool DerivedValueChanged(double stored, double derived) {
  const double scale = std::max(std::fabs(stored), std::fabs(derived));
  return std::fabs(stored - derived) > 1e-5 * scale;
}

QString ZoneIndexText(double value) {
  const bool whole = std::fabs(value - std::round(value)) < 0.01;
  return FormatValue(whole ? "%.0f" : "%.2f", value);
}

float RepeatDistance(TCrystal& crystal, const TVector& zone, bool planeNormal) {
  TVector z{zone.x, zone.y, zone.z, 0.0};
  if (z.x == 0.0 && z.y == 0.0 && z.z == 0.0) return 0.0f;
  if (planeNormal) return float(1.0 / crystal.LengthOfRecipVector(z));
  return float(crystal.LengthOfRealVector(z));
}

int SuggestedSlicesPerCell(float repeat, float wavelength, float gMax) {
  const float m = repeat * 4.0f * wavelength * gMax * gMax;
  if (!std::isfinite(m) || m < 1.0f) return 1;
  if (m >= 2.0e9f) return 2000000000;
  return int(m) + 1;
}

namespace {

// k x unit with k = inear(value / unit), one unit when that gives 0.
double AtLeastOneUnit(double value, double unit) {
  int k = inear(value / unit);
  if (k == 0) k = 1;
  return k * unit;
}

}  // namespace

ThicknessSeries SnapThicknessPreview(const ThicknessSeries& typed, double step) {
  if (!(step > 0.0)) return typed;
  ThicknessSeries out;
  out.begin = AtLeastOneUnit(typed.begin, step);
  out.increment = inear(typed.increment / step) * step;
  out.end = out.increment > 0.0 ? out.begin + inear((typed.end - out.begin) / out.increment) * out.increment
                                 : out.begin;
  return out;
}

namespace {

// The increment moved onto whole units of the cell or slice.
double SnappedIncrement(double typed, double repeat, int slicesPerCell, bool completeCell) {
  const double unit = completeCell ? repeat : repeat / std::max(slicesPerCell, 1);
  return unit > 0.0 ? inear(typed / unit) * unit : 0.0;
}

}  // namespace

ThicknessRanges ThicknessSeriesRanges(const ThicknessSeries& typed, double repeat, int slicesPerCell,
                                      bool completeCell) {
  const double slice = repeat / std::max(slicesPerCell, 1);
  const double begin = AtLeastOneUnit(typed.begin, repeat);
  // With no increment the dialog shows the begin as the end before the end
  // is checked.
  const double end = SnappedIncrement(typed.increment, repeat, slicesPerCell, completeCell) == 0.0 ? begin : typed.end;
  return {FieldRange{0.9 * slice, 1e9}, FieldRange{0.0, end}, FieldRange{0.99 * begin, 1e9}};
}

ThicknessAcceptance AcceptThicknessSeries(const ThicknessSeries& typed, double repeat, int slicesPerCell,
                                          bool completeCell) {
  ThicknessAcceptance result;
  const ThicknessRanges ranges = ThicknessSeriesRanges(typed, repeat, slicesPerCell, completeCell);
  const double increment = SnappedIncrement(typed.increment, repeat, slicesPerCell, completeCell);
  if (!TestFloatValue(float(typed.begin), float(ranges.begin.low), float(ranges.begin.high))) {
    result.message = ThicknessRefusal("Beg. Thickness", typed.begin, ranges.begin.low, ranges.begin.high);
    return result;
  }
  const double begin = AtLeastOneUnit(typed.begin, repeat);
  const double typedEnd = ranges.increment.high;
  // The increment goes up to the end: an end out of its own range is
  // refused first, so that the increment's range is never one up to an end
  // below 0.
  const bool endInRange = TestFloatValue(float(typedEnd), float(ranges.end.low), float(ranges.end.high));
  if (!endInRange && increment != 0.0) {
    result.message = ThicknessRefusal("Final Thickness", typedEnd, ranges.end.low, ranges.end.high);
    result.refused = 2;
    return result;
  }
  if (!TestFloatValue(float(increment), 0.0f, float(typedEnd))) {
    result.message = ThicknessRefusal("Incremental Thickness", increment, 0.0, typedEnd);
    result.refused = 1;
    return result;
  }
  if (!endInRange) {
    result.message = ThicknessRefusal("Final Thickness", typedEnd, ranges.end.low, ranges.end.high);
    result.refused = 2;
    return result;
  }
  double end = begin;
  if (increment != 0.0) {
    const double nearestCell = inear(typedEnd / repeat) * repeat;
    end = begin + inear((nearestCell - begin) / increment) * increment;
  }
  // An end typed a little below the begin can round a step below it: no
  // run goes through such a series and no structure file holds it.
  if (end < begin) {
    result.message = QString::asprintf("Improper Value - %.2f - for Final Thickness: it rounds to %.2f \u00C5, below "
                                       "the Beg. Thickness of %.2f \u00C5",
                                       typedEnd, end, begin);
    result.refused = 2;
    return result;
  }
  result.series = ThicknessSeries{begin, end, increment};
  return result;
}

ThicknessSeries RoundThicknessesToSlices(const ThicknessSeries& series, double repeat, int slicesPerCell,
                                         bool completeCell, bool* incomplete) {
  ThicknessSeries out = series;
  bool partCell = false;
  const int n = std::max(slicesPerCell, 1);
  auto count = [](double value, double unit) {
    const int k = inear(value / unit);
    return k == 0 ? 1 : k;
  };
  if (completeCell) {
    out.end = count(out.end, repeat) * repeat;
    out.begin = count(out.begin, repeat) * repeat;
    if (out.end == out.begin) {
      out.increment = 0.0;
    } else if (out.increment != 0.0) {
      out.increment = count(out.increment, repeat) * repeat;
      out.end = out.begin + inear((out.end - out.begin) / out.increment) * out.increment;
    }
  } else {
    const double slice = repeat / n;
    const int d = count(out.begin, slice);
    out.begin = d * slice;
    partCell = d % n != 0;
    if (out.increment == 0.0) {
      out.end = out.begin;
    } else {
      const int k = count(out.increment, slice);
      const int m = count(out.end, slice);
      out.increment = k * slice;
      out.end = m * slice;
      if (out.end == out.begin) out.increment = 0.0;
      partCell = partCell || k % n != 0 || m % n != 0;
    }
  }
  if (incomplete) *incomplete = partCell;
  return out;
}

TiltAndAzimuth TiltOfLaueCentre(double h, double k, double wavelength, const TCrystal& cell) {
  TiltAndAzimuth out;
  out.tiltMrad = 1000.0 * double(CalculateTiltAngle(float(h), float(k), float(wavelength), &cell));
  out.azimuthDegrees = double(CalculatePositionAngle(float(h), float(k), &cell));
  return out;
}

void LaueCentreOfTilt(double tiltMrad, double azimuthDegrees, double wavelength, const TCrystal& cell, float* h,
                      float* k) {
  CalculateTiltPosition(float(tiltMrad), float(azimuthDegrees), float(wavelength), &cell, h, k);
}

void FillMicroscopeSelector(QComboBox* selector, const QString& currentName) {
  if (!selector) return;
  const QSignalBlocker quiet(selector);
  selector->clear();
  selector->addItem(currentName);
  selector->insertSeparator(1);
  for (const TUserMicroscope& stored : gUserMicroscopeList) selector->addItem(stored.mName);
  selector->setCurrentIndex(0);
  selector->setFocusPolicy(Qt::ClickFocus);
}

bool MicroscopeOfSelectorEntry(int index, const TMicroscope& current, TUserMicroscope* values) {
  if (!values) return false;
  if (index == 0) {
    *values = TUserMicroscope(current);
    return true;
  }
  const int stored = index - 2;
  if (index < 2 || stored >= gUserMicroscopeList.size()) return false;
  *values = gUserMicroscopeList.at(stored);
  return true;
}

void ShowMicroscopeOfSelectorEntry(TDialogResponder& dialog, const LensItems& items, int index,
                                   const TMicroscope& current) {
  TUserMicroscope values;
  if (!MicroscopeOfSelectorEntry(index, current, &values)) return;
  auto shortText = [](float value) { return QString::asprintf("%g", double(value)); };
  dialog.SetDialogItemText(items.voltage, shortText(values.mVoltage));
  dialog.SetDialogItemText(items.cs, shortText(values.mCs));
  dialog.SetDialogItemText(items.cs5, shortText(values.mCs5));
  dialog.SetDialogItemText(items.spread, shortText(values.mDelta));
  dialog.SetDialogItemText(items.divergence, shortText(values.mTheta));
  dialog.SetDialogItemText(items.outerAperture, shortText(values.mAperture));
}
