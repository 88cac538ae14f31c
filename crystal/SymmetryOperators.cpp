#include "crystal/SymmetryOperators.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TextLines.h"
#include "crystal/Atoms.h"
#include "crystal/TCrystal.h"

const int generators[64] = {
    040201,  0442201, 0440211, 042211,  010402,  0114402, 014422,  0110422, 020104,  0220144, 0221104,
    021144,  020411,  012204,  0440102, 0224411, 0112244, 0441122, 0220401, 010244,  041102,  024401,
    0110204, 040122,  0442211, 040211,  042201,  0440201, 0114422, 010422,  0110402, 014402,  0221144,
    021104,  020144,  0220104, 0224401, 0110244, 041122,  020401,  010204,  040102,  024411,  0112204,
    0440122, 0220411, 012244,  0441102, 0222601, 0464401, 0260401, 024601,  0262211, 0444611, 0460211,
    042611,  024611,  0260411, 0464411, 0222611, 0460201, 042601,  0262201, 0444601};

namespace {

struct Fraction {
  double value;
  const char* text;
};

const Fraction kFractions[] = {{1.0 / 2, "1/2"}, {1.0 / 3, "1/3"}, {2.0 / 3, "2/3"}, {1.0 / 4, "1/4"},
                               {3.0 / 4, "3/4"}, {1.0 / 6, "1/6"}, {5.0 / 6, "5/6"}, {1.0 / 8, "1/8"},
                               {3.0 / 8, "3/8"}, {5.0 / 8, "5/8"}, {7.0 / 8, "7/8"}};

int LetterIndex(char c) {
  switch (std::tolower(static_cast<unsigned char>(c))) {
    case 'x': return 0;
    case 'y': return 1;
    case 'z': return 2;
    default: return -1;
  }
}

// Reads an unsigned decimal number at *p (digits with an optional point);
// false when there is none.
bool ReadNumber(const char*& p, double* value) {
  const char* start = p;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  if (*p == '.') {
    ++p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  }
  if (p == start || (p == start + 1 && *start == '.')) {
    p = start;
    return false;
  }
  *value = std::strtod(std::string(start, p).c_str(), nullptr);
  return true;
}

// A number with an optional denominator: 3, 0.25, 5/7.
bool ReadValue(const char*& p, double* value) {
  double numerator = 0.0;
  if (!ReadNumber(p, &numerator)) return false;
  if (*p != '/') {
    *value = numerator;
    return true;
  }
  ++p;
  double denominator = 0.0;
  if (!ReadNumber(p, &denominator) || denominator == 0.0) return false;
  *value = numerator / denominator;
  return true;
}

// Translation folded into [0, 1), values within 0.0005 of 1 becoming 0.
double FoldTranslation(double t) {
  t = one(t);
  return t > 0.9995 ? 0.0 : t;
}

const Fraction* MatchFraction(double t, bool singlePrecision) {
  for (const Fraction& f : kFractions) {
    const double difference = singlePrecision ? double(std::fabs(float(t) - float(f.value))) : std::fabs(t - f.value);
    if (difference < 0.001) return &f;
  }
  return nullptr;
}

// Appends the translation of a row (already folded) and snaps it.
void AppendTranslation(std::string& out, double& t, bool singlePrecision, bool leadingSign) {
  if (t == 0.0) return;
  if (const Fraction* f = MatchFraction(t, singlePrecision)) {
    if (leadingSign) out += '+';
    out += f->text;
    t = f->value;
    return;
  }
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), leadingSign ? "+%.3f" : "%.3f", t);
  out += buffer;
}

// Splits an operator text without blanks into its three expressions.
bool SplitOperator(const char* text, std::string parts[3]) {
  std::string compact;
  for (const char* p = text; p && *p; ++p)
    if (!std::isspace(static_cast<unsigned char>(*p))) compact += *p;
  int part = 0;
  for (char c : compact) {
    if (c == ',') {
      if (++part > 2) return false;
    } else {
      parts[part] += c;
    }
  }
  return part == 2;
}

bool DecodeOperatorText(const char* text, TMatrix* op) {
  std::string parts[3];
  double rows[3][4];
  bool ok = SplitOperator(text, parts);
  for (int row = 0; ok && row < 3; ++row) ok = ParseSymopExpression(parts[row].c_str(), rows[row], &rows[row][3]);
  if (!ok) {
    Report(QString("Unable to read the symmetry operator \"%1\"\n").arg(QString::fromLatin1(text ? text : "")));
    return false;
  }
  *op = 0.0;
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 4; ++column) (*op)(row, column) = rows[row][column];
  (*op)(3, 3) = 1.0;
  return true;
}

}  // namespace

bool ParseSymopExpression(const char* text, double coefficients[3], double* translation) {
  coefficients[0] = coefficients[1] = coefficients[2] = 0.0;
  *translation = 0.0;
  const char* p = text;
  if (!p || *p == '\0') return false;
  bool first = true;
  while (*p) {
    double sign = 1.0;
    if (*p == '+' || *p == '-') {
      sign = *p == '-' ? -1.0 : 1.0;
      ++p;
    } else if (!first) {
      return false;
    }
    first = false;
    double value = 1.0;
    const bool hasValue = ReadValue(p, &value);
    if (hasValue && *p == '*') ++p;
    const int letter = LetterIndex(*p);
    if (letter >= 0) {
      coefficients[letter] += sign * value;
      ++p;
    } else if (hasValue) {
      *translation += sign * value;
    } else {
      return false;
    }
  }
  return true;
}

void DecodeGeneratorCodes(int rotationCode, int translationCode, TMatrix* out) {
  TMatrix m(0.0);
  m(3, 3) = 1.0;
  for (int row = 0; row < 3; ++row) {
    const int group = (rotationCode >> (6 * (2 - row))) & 077;
    for (int column = 0; column < 3; ++column) {
      const int present = 4 >> column;  // 4 x, 2 y, 1 z
      if (group & present) m(row, column) = (group & (present << 3)) ? -1.0 : 1.0;
    }
  }
  for (int row = 0; row < 3; ++row) {
    const int shift = 8 * (2 - row);
    int numerator = (translationCode >> (shift + 4)) & 0xF;
    const int denominator = (translationCode >> shift) & 0xF;
    if (numerator > 8) numerator = 8 - numerator;
    if (denominator != 0) m(row, 3) = double(numerator) / double(denominator);
  }
  *out = m;
}

void ApplyGenerator(const TMatrix* a, const TMatrix* b, TMatrix* out) {
  TMatrix c = (*a) * (*b);
  for (int row = 0; row < 3; ++row) {
    double t = one(c(row, 3));
    if (t > 0.999 || t < 0.001) t = 0.0;
    c(row, 3) = t;
  }
  *out = c;
}

void GetInverse(const TMatrix* in, TMatrix* out) {
  const TMatrix& m = *in;
  double adjugate[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Cofactor of element (j, i).
      const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
      adjugate[i][j] = m(r0, c0) * m(r1, c1) - m(r0, c1) * m(r1, c0);
    }
  }
  const float determinant =
      float(m(0, 0) * adjugate[0][0] + m(0, 1) * adjugate[1][0] + m(0, 2) * adjugate[2][0]);
  TMatrix result(0.0);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) result(i, j) = adjugate[i][j] / double(determinant);
    result(i, 3) = -m(i, 3);
  }
  for (int j = 0; j < 4; ++j) result(3, j) = m(3, j);
  *out = result;
}

bool DecodeGeneralSymop(const char* text, TMatrix* op) { return DecodeOperatorText(text, op); }

bool DecodeSymop(const char* text, TMatrix* op) { return DecodeOperatorText(text, op); }

void EncodeGeneralSymop(char* text, TMatrix* op) {
  std::string out;
  for (int row = 0; row < 3; ++row) {
    if (row > 0) out += ',';
    bool written = false;
    for (int column = 0; column < 3; ++column) {
      const double c = (*op)(row, column);
      if (std::fabs(c) < 1e-6) continue;
      if (c < 0)
        out += '-';
      else if (written)
        out += '+';
      char value[64];
      EncodeValueText(std::fabs(c), value);
      out += value;
      out += "xyz"[column];
      written = true;
    }
    double t = FoldTranslation((*op)(row, 3));
    AppendTranslation(out, t, false, written);
    if (!written && t == 0.0) out += '0';
    (*op)(row, 3) = t;
  }
  std::strcpy(text, out.c_str());
}

void EncodeSymop(char* text, TMatrix* op) {
  std::string out;
  for (int row = 0; row < 3; ++row) {
    if (row > 0) out += ',';
    bool written = false;
    for (int column = 0; column < 3; ++column) {
      const float c = float((*op)(row, column));
      if (c == 0.0f) continue;
      if (c < 0)
        out += '-';
      else if (written)
        out += '+';
      out += "xyz"[column];
      written = true;
    }
    double t = FoldTranslation((*op)(row, 3));
    AppendTranslation(out, t, true, written);
    if (!written && t == 0.0) out += '0';
    (*op)(row, 3) = t;
  }
  std::strcpy(text, out.c_str());
}

void EncodeValueText(double value, char* text) {
  if (std::fabs(value - 1.0) < 0.001) {
    text[0] = '\0';
    return;
  }
  if (const Fraction* f = MatchFraction(value, false)) {
    std::strcpy(text, f->text);
    return;
  }
  if (IsInteger(value)) {
    std::snprintf(text, 64, "%d", inear(value));
    return;
  }
  std::snprintf(text, 64, "%f", value);
}

void DecodeValueText(const char* text, double* value) {
  *value = 0.0;
  if (!text) return;
  const char* start = text;
  for (const char* p = text; *p; ++p)
    if (LetterIndex(*p) >= 0) start = p + 1;
  double sign = 1.0;
  if (*start == '+' || *start == '-') {
    sign = *start == '-' ? -1.0 : 1.0;
    ++start;
  }
  double v = 0.0;
  const char* p = start;
  if (ReadValue(p, &v)) {
    *value = sign * v;
    return;
  }
  p = start;
  if (ReadNumber(p, &v)) *value = sign * v;
}

bool IsElementSymbol(const QString& text) {
  if (text.isEmpty() || text.size() > 2) return false;
  const QByteArray latin1 = text.toLatin1();
  for (int z = 1; z <= kNumTabulatedElements; ++z)
    if (STRCMP(latin1.constData(), chemsymb[z - 1]) == 0) return true;
  return false;
}

namespace {

double DirectionAngle(TCrystal* crystal, const TVector& u, const TVector& v) {
  auto dot = [crystal](const TVector& p, const TVector& q) {
    const double a = crystal->mA, b = crystal->mB, c = crystal->mC;
    return p.x * q.x * a * a + p.y * q.y * b * b + p.z * q.z * c * c +
           (p.x * q.y + p.y * q.x) * a * b * crystal->mCosGamma + (p.x * q.z + p.z * q.x) * a * c * crystal->mCosBeta +
           (p.y * q.z + p.z * q.y) * b * c * crystal->mCosAlpha;
  };
  double cosine = dot(u, v) / std::sqrt(dot(u, u) * dot(v, v));
  cosine = std::fmax(-1.0, std::fmin(1.0, cosine));
  return std::acos(cosine);
}

}  // namespace

bool PossibleOrientationRelationship(TCrystal* crystal1, TVector first1, TVector second1, TCrystal* crystal2,
                                     TVector first2, TVector second2) {
  const double angle1 = DirectionAngle(crystal1, first1, second1);
  const double angle2 = DirectionAngle(crystal2, first2, second2);
  return std::fabs(std::fabs(angle1) - std::fabs(angle2)) < 0.01;
}
