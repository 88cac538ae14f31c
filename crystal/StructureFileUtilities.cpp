#include "crystal/StructureFileUtilities.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/numeric/NumericHelpers.h"
#include "crystal/TCrystal.h"

char* ReadLine(char* buffer, int size, QTextStream& stream) {
  if (size <= 0) return buffer;
  buffer[0] = '\0';
  const QString line = stream.readLine(size - 1);
  if (line.isEmpty()) return buffer;
  QByteArray text = line.toLatin1();
  if (text.endsWith('\n')) text.chop(1);
  const qsizetype n = std::min<qsizetype>(text.size(), size - 1);
  std::memcpy(buffer, text.constData(), size_t(n));
  buffer[n] = '\0';
  return buffer;
}

bool TestFloatValue(float value, float min, float max) { return value >= min && value <= max; }

bool TestIntValue(int value, int min, int max) { return value >= min && value <= max; }

// What is wrong with a thickness series (start, end, step in Å), named as
// the simulation's dialog names its fields; empty for a series a
// calculation can run through.
QString ThicknessSeriesRefusal(const float series[3]) {
  const auto value = [](float v) { return QString::number(double(v), 'g', 6); };
  if (!std::isfinite(series[0]) || series[0] < 0.0f)
    return QString("Beg. Thickness = %1 Å is not 0 or more").arg(value(series[0]));
  if (!std::isfinite(series[1]) || series[1] < series[0])
    return QString("Final Thickness = %1 Å is below Beg. Thickness = %2 Å").arg(value(series[1]), value(series[0]));
  if (!std::isfinite(series[2]) || series[2] < 0.0f)
    return QString("Incremental Thickness = %1 Å is not 0 or more").arg(value(series[2]));
  return QString();
}

int RefusedCellEntry(const double cell[6]) {
  for (int i = 0; i < 3; ++i)
    if (!(cell[i] > 0.0) || !std::isfinite(cell[i])) return i;
  for (int i = 3; i < 6; ++i)
    if (!(cell[i] > 0.0 && cell[i] < 180.0)) return i;
  // The volume's factor 1 - cos²a - cos²b - cos²g + 2 cos a cos b cos g is
  // above 0 exactly when the three angles close a cell.
  const double ca = std::cos(cell[3] * M_PI / 180.0), cb = std::cos(cell[4] * M_PI / 180.0),
               cg = std::cos(cell[5] * M_PI / 180.0);
  if (1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg <= 1e-9) return kCellAnglesOpen;
  return -1;
}

QString CellRefusalText(const double cell[6], int entry) {
  static const char* const names[6] = {"A", "B", "C", "Alpha", "Beta", "Gamma"};
  const auto value = [&](int i) { return QString::number(cell[i], 'g', 6); };
  if (entry >= 0 && entry < 3)
    return QString::fromUtf8("%1 = %2 Å is no cell edge (allowed: above 0)").arg(names[entry], value(entry));
  if (entry >= 3 && entry < 6)
    return QString::fromUtf8("%1 = %2° is no cell angle (allowed: above 0 to below 180)")
        .arg(names[entry], value(entry));
  if (entry == kCellAnglesOpen)
    return QString::fromUtf8("Alpha = %1°, Beta = %2° and Gamma = %3° close no cell (each angle must be below the "
                             "sum of the other two, the three below 360°)")
        .arg(value(3), value(4), value(5));
  return QString();
}

float CalculateTiltAngle(float h, float k, float wavelength, const TCrystal* c) {
  const double g = std::sqrt(h * h * c->mAStar * c->mAStar + k * k * c->mBStar * c->mBStar +
                             2.0 * h * k * c->mAStar * c->mBStar * c->mCosGammaStar);
  return std::asin(float(g) * wavelength);
}

float CalculatePositionAngle(float h, float k, const TCrystal* c) {
  const float pi = 2.0f * std::asin(1.0f);
  const float x = float(h / c->mA);
  const float y = float(h * c->mAStar * c->mCosGammaStar + k * c->mBStar);
  float phi = 0.0f;
  if (x != 0.0f)
    phi = std::atan(y / x);
  else if (y != 0.0f)
    phi = y > 0.0f ? pi / 2.0f : -pi / 2.0f;  // straight along -b* is -90, so the tilt converts back to (0, -k)
  if (x < 0.0f) phi += pi;
  return phi * 180.0f / pi;
}

void CalculateTiltPosition(float tilt, float angle, float wavelength, const TCrystal* c, float* h, float* k) {
  const double t = std::sin(0.001 * tilt) / wavelength;
  double phi = angle;
  DegreeToRad(&phi);
  const double hh = t * std::cos(phi) * c->mA;
  // The component of g along b* (perpendicular to a) is h a* cos(gamma*) +
  // k b*; with c perpendicular to a and b, cos(gamma*) = -cos(gamma).
  *h = float(hh);
  *k = float((hh * c->mAStar * c->mCosGamma + t * std::sin(phi)) / c->mBStar);
}

int types(TAtom* atoms, long count) {
  if (!atoms || count <= 0) return 0;
  int numTypes = 0;
  for (long i = 0; i < count; ++i) {
    int found = 0;
    for (long j = 0; j < i && !found; ++j)
      if (atoms[j].symbol == atoms[i].symbol && float(atoms[j].debyeWaller) == float(atoms[i].debyeWaller))
        found = atoms[j].type;
    atoms[i].type = found ? found : ++numTypes;
  }
  return numTypes;
}

void SortAtoms(TAtom* atoms, long count) {
  if (!atoms) return;
  for (long gap = count / 2; gap > 0; gap /= 2)
    for (long i = gap; i < count; ++i)
      for (long j = i - gap; j >= 0 && atoms[j].type > atoms[j + gap].type; j -= gap) {
        TAtom lower(atoms[j]);
        TCoordinationShape* shapeLower = atoms[j].coordinationShape;
        atoms[j] = atoms[j + gap];
        atoms[j].coordinationShape = atoms[j + gap].coordinationShape;
        atoms[j + gap] = lower;
        atoms[j + gap].coordinationShape = shapeLower;
      }
}

CRGBColor crgbColor(const TRGBColor& color) {
  auto channel = [](float v) {
    const float scaled = v * 65535.0f;
    if (!std::isfinite(scaled) || std::fabs(scaled) > 2.0e9f) return uint16_t(0);
    return uint16_t(int64_t(scaled) & 0xFFFF);
  };
  CRGBColor out;
  out.red = channel(color.red);
  out.green = channel(color.green);
  out.blue = channel(color.blue);
  return out;
}
