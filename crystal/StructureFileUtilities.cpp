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
