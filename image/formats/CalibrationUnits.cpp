#include "image/formats/CalibrationUnits.h"

#include "image/TImage.h"

namespace {

struct PrefixedUnit {
  const char16_t* text;
  int32_t code;
  double factor;
};

// The micro sign (U+00B5), the Greek mu (U+03BC) and "u" all mean micro; the
// Angstrom sign (U+212B) and the letter (U+00C5) both mean Angstrom.
const PrefixedUnit kUnits[] = {
    {u"pixel", kPixels, 1},
    {u"pixels", kPixels, 1},
    {u"pm", kAngstrom, 0.01},
    {u"\u00C5", kAngstrom, 1},
    {u"\u212B", kAngstrom, 1},
    {u"nm", kNanometer, 1},
    {u"\u00B5m", kNanometer, 1e3},
    {u"\u03BCm", kNanometer, 1e3},
    {u"um", kNanometer, 1e3},
    {u"mm", kNanometer, 1e6},
    {u"m", kNanometer, 1e9},
    {u"1/pm", kInverseAngstrom, 100},
    {u"1/\u00C5", kInverseAngstrom, 1},
    {u"1/\u212B", kInverseAngstrom, 1},
    {u"1/nm", kInverseNanometer, 1},
    {u"1/\u00B5m", kInverseNanometer, 1e-3},
    {u"1/\u03BCm", kInverseNanometer, 1e-3},
    {u"1/um", kInverseNanometer, 1e-3},
    {u"1/mm", kInverseNanometer, 1e-6},
    {u"1/m", kInverseNanometer, 1e-9},
    {u"meV", kElectronVolt, 1e-3},
    {u"eV", kElectronVolt, 1},
    {u"keV", kElectronVolt, 1e3},
    {u"KeV", kElectronVolt, 1e3},
    {u"MeV", kElectronVolt, 1e6},
};

} // namespace

bool ConvertCalibrationUnit(const QString& text, CalibrationUnitConversion& out) {
  const QString t = text.trimmed();
  for (const PrefixedUnit& u : kUnits)
    if (t == QStringView(u.text)) {
      out.unitCode = u.code;
      out.factor = u.factor;
      return true;
    }
  return false;
}

double AngstromPerUnit(int32_t unitCode) {
  switch (unitCode) {
  case kAngstrom: return 1.0;
  case kNanometer: return 10.0;
  default: return 0.0;
  }
}
