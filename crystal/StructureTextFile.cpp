#include "crystal/StructureTextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TextLines.h"
#include "core/progress/ParallelParts.h"
#include "crystal/StructureFileUtilities.h"
#include "crystal/SymmetryOperators.h"
#include "crystal/TCrystal.h"
#include "crystal/TQuorixDataRec.h"

namespace {

constexpr int kLineSize = 256;  // 255 characters and the terminator

// ---- reading ----

// The lines of a text in memory: empty lines and leading blanks are skipped,
// as the file's readers always did.
class LineSource {
public:
  explicit LineSource(const char* text) : mCursor(const_cast<char*>(text ? text : "")) {}
  bool next(char* line, int size = kLineSize) { return ReadLine(line, size, &mCursor); }
  char* cursor() const { return mCursor; }
  // The lines left, counted without moving; counts are checked against it.
  long remaining() const {
    char* cursor = mCursor;
    char line[kLineSize];
    long n = 0;
    while (ReadLine(line, kLineSize, &cursor)) ++n;
    return n;
  }

private:
  char* mCursor;
};

// One failure: the message box and an invalid record.
bool Fail(TQuorixDataRec& record, const char* text) {
  StructureFileReadError(text);
  record.valid = false;
  return false;
}

bool FailFormat(TQuorixDataRec& record, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return Fail(record, text);
}

bool Finite(double v) { return std::isfinite(v); }

// Channel of an atom colour from a fraction written with six decimals:
// rounded to the nearest step, so that writing and reading give the same
// channel again, and cut to 16 bits.
uint16_t ColourChannel(float fraction) {
  const double v = double(fraction) * 65535.0;
  if (!std::isfinite(v)) return 0;
  const long long steps = std::llround(std::clamp(v, -1.0e9, 1.0e9));
  return uint16_t(steps & 0xFFFF);
}

// The label token of an atom line (after the type number): its length, so
// that a label longer than its field is refused instead of being split.
size_t LabelLength(const char* line) {
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  while (*p && *p != ' ' && *p != '\t') ++p;  // the type number
  while (*p == ' ' || *p == '\t') ++p;
  size_t n = 0;
  while (p[n] && p[n] != ' ' && p[n] != '\t') ++n;
  return n;
}

// "%f,%f,%f" with a comma, else "%f" standing for v, v, 0.
void ReadRange(const char* line, float range[3]) {
  if (std::strchr(line, ',')) {
    std::sscanf(line, "%f,%f,%f", &range[0], &range[1], &range[2]);
  } else {
    std::sscanf(line, "%f", &range[0]);
    range[1] = range[0];
    range[2] = 0.0f;
  }
}

bool ReadSpaceGroup(LineSource& lines, TQuorixDataRec& r) {
  char line[kLineSize];
  if (!lines.next(line)) return Fail(r, "Error reading the space group number");
  // The number may be followed by "-h" (hexagonal axes), "-2" (second
  // origin) or both, as in 166-h or 194-h-2.
  r.hexagonal = r.secondOrigin = false;
  if (char* dash = std::strchr(line, '-')) {
    for (char* p = dash; (p = std::strchr(p, '-')) != nullptr; ++p) {
      if (p[1] == '2') r.secondOrigin = true;
      if (p[1] == 'h' || p[1] == 'H') r.hexagonal = true;
    }
    *dash = '\0';
  }
  long number = std::strtol(line, nullptr, 10);
  if (number == 0) number = 1;
  if (number < 1 || number > 230) return Fail(r, "Error interpreting the spacegroup number");
  r.spaceGroup = int16_t(number);
  return true;
}

bool ReadCell(LineSource& lines, TQuorixDataRec& r) {
  char line[kLineSize];
  if (!lines.next(line)) return Fail(r, "Error reading a,b,c,alpha,beta,gamma");
  std::sscanf(line, "%f %f %f %f %f %f", &r.a, &r.b, &r.c, &r.alpha, &r.beta, &r.gamma);
  // A cell without volume would divide by zero everywhere after this.
  const double cell[6] = {r.a, r.b, r.c, r.alpha, r.beta, r.gamma};
  if (RefusedCellEntry(cell) >= 0)
    return Fail(r, "Error reading a,b,c,alpha,beta,gamma");
  return true;
}

bool ReadZone(LineSource& lines, TQuorixDataRec& r) {
  char line[kLineSize];
  if (!lines.next(line)) return Fail(r, "Error reading g-max");
  int flag = 0;
  std::sscanf(line, "%f %d", &r.gMax, &flag);
  r.reciprocalZone = flag == 1;
  if (!lines.next(line)) return Fail(r, "Error reading the zone axis. EOF found");
  double u = 0, v = 0, w = 0, t = 0;
  if (r.hexagonal) {
    if (std::sscanf(line, "%lf %lf %lf %lf", &u, &v, &w, &t) != 4) return Fail(r, "Error reading the zone axis");
    r.zoneDirection = TVector{2 * u + v, 2 * v + u, w, 0.0};
    r.zoneDirection.SetIntegerDirection();
  } else {
    if (std::sscanf(line, "%lf %lf %lf", &u, &v, &w) != 3) return Fail(r, "Error reading the zone axis");
    r.zoneDirection = TVector{u, v, w, 0.0};
  }
  if (!Finite(u) || !Finite(v) || !Finite(w) || !Finite(t)) return Fail(r, "Error reading the zone axis");
  r.zoneValues[0] = u, r.zoneValues[1] = v, r.zoneValues[2] = w, r.zoneValues[3] = t;
  if (r.zoneDirection.x == 0 && r.zoneDirection.y == 0 && r.zoneDirection.z == 0) {
    r.zoneDirection = TVector{0.0, 0.0, 1.0, 0.0};
    r.zoneValues[2] = 1.0;
  }
  return true;
}

bool ReadSlicing(LineSource& lines, TQuorixDataRec& r) {
  char line[kLineSize];
  if (!lines.next(line)) return Fail(r, "Error reading the File. EOF found");
  int v[5] = {0, 0, 0, 0, 0};
  const int n = std::sscanf(line, "%d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4]);
  if (n < 2) return Fail(r, "Error reading number of symmetry operators and number of slices");
  // More operators than the table holds, or counts that do not fit their
  // fields, are refused rather than cut.
  if (v[0] < 0 || v[0] > kMaxRecordSymops || v[1] < 1 || v[1] > SHRT_MAX)
    return Fail(r, "Error reading number of symmetry operators and number of slices");
  for (int k = 2; k < 5; ++k)
    if (v[k] < SHRT_MIN || v[k] > SHRT_MAX)
      return Fail(r, "Error reading number of symmetry operators and number of slices");
  r.numSymops = int16_t(v[0]);
  r.numSlices = int16_t(v[1]);
  r.full3DUnitCell = n >= 3 ? int16_t(v[2]) : 0;
  if (n >= 4) r.slicingCounts[0] = int16_t(v[3]);
  if (n >= 5) r.slicingCounts[1] = int16_t(v[4]);
  return true;
}

bool ReadAtoms(LineSource& lines, TQuorixDataRec& r, StructureTextReader reader) {
  char line[kLineSize];
  if (!lines.next(line)) return Fail(r, "Error reading the File. EOF found");
  long count = 0;
  int types = 0;
  if (std::sscanf(line, "%ld %d", &count, &types) < 2)
    return Fail(r, "Error reading the number of atoms in the basis or different type of atoms");
  if (count == 0) return Fail(r, "The file contains no atoms");
  if (count < 0 || types < 0)
    return Fail(r, "Error reading the number of atoms in the basis or different type of atoms");
  // Every atom needs a line of its own: a count beyond the lines left is a
  // damaged file, refused before anything is allocated.
  if (count > lines.remaining()) return Fail(r, "The file does not contain sufficient number of atams");
  r.numAtomTypes = types;

  std::vector<TAtom> stored;
  stored.reserve(size_t(count));
  TAtom atom;  // kept across lines: a short line takes B and occupancy from the one before
  float red = 0, green = 0, blue = 0, radius = 0;
  const char* numberSign = reader == StructureTextReader::Record ? "# " : "#";
  for (long i = 0; i < count; ++i) {
    const long number = long(stored.size()) + 1;
    if (!lines.next(line)) return Fail(r, "The file does not contain sufficient number of atams");
    char label[8] = {0};
    if (LabelLength(line) > 7) return FailFormat(r, "Error reading atom coordinates for atom %s%ld", numberSign, number);
    int type = atom.type;
    const int n = std::sscanf(line, "%d %7s %lf %lf %lf %lf %lf %f %f %f %f", &type, label, &atom.x, &atom.y,
                              &atom.z, &atom.debyeWaller, &atom.occupancy, &red, &green, &blue, &radius);
    atom.type = type;
    const bool finite = Finite(atom.x) && Finite(atom.y) && Finite(atom.z) && Finite(atom.debyeWaller) &&
                        Finite(atom.occupancy) && (n < 11 || Finite(radius));
    if (n < 5 || !finite) return FailFormat(r, "Error reading atom coordinates for atom %s%ld", numberSign, number);
    // A coordinate counts in lengths of its cell edge, as in a CIF.
    const double coordinates[3] = {atom.x, atom.y, atom.z};
    const double edges[3] = {r.a, r.b, r.c};
    const int far = FarSiteAxis(coordinates, edges);
    if (far >= 0 || (n == 11 && !AtomRadiusAllowed(radius))) {
      const QString why = far >= 0 ? "the atom " + FarSiteText(coordinates, edges, far) : AtomRadiusRefusal(radius);
      return FailFormat(r, "Error reading atom coordinates for atom %s%ld: %s", numberSign, number,
                        why.toUtf8().constData());
    }
    if (atom.occupancy < 0.0) continue;  // a negative occupancy drops the atom
    TAtom kept(atom);
    char element[3] = {0}, tag[5] = {0};
    DecodeAtomName(label, element, sizeof element, tag, sizeof tag);
    const int z = atomno(element);
    if (z < 1 || z > kNumTabulatedElements)
      return FailFormat(r, "Unsupported atomic element number: %ld from atomic symbol %s for atom number %ld",
                        long(z), label, number);
    kept.atomicNumber = int16_t(z);
    kept.symbol = chemsymb[z - 1];
    std::memcpy(kept.tag, tag, sizeof kept.tag);
    kept.siteIndex = int32_t(i);
    if (n <= 7) {
      SetCovalentRadiusAndColor(&kept);
    } else {
      kept.color.red = ColourChannel(red);
      kept.color.green = ColourChannel(green);
      kept.color.blue = ColourChannel(blue);
      if (n == 11) kept.radius = radius;
    }
    stored.push_back(kept);
  }

  if (reader == StructureTextReader::Record) {
    // Repeated atoms on the base plane of the cell and empty sites go.
    for (size_t k = 0; k < stored.size(); ++k) {
      if (stored[k].z != 0.0) continue;
      for (size_t j = k + 1; j < stored.size(); ++j)
        if (stored[j].z == 0.0 && stored[j].x == stored[k].x && stored[j].y == stored[k].y &&
            stored[j].atomicNumber == stored[k].atomicNumber)
          stored[j].occupancy = 0.0;
    }
    stored.erase(std::remove_if(stored.begin(), stored.end(), [](const TAtom& a) { return !(a.occupancy > 0.0); }),
                 stored.end());
  }
  if (stored.empty()) return Fail(r, "The file contains no atoms");
  r.AllocateAtoms(int32_t(stored.size()));
  for (size_t k = 0; k < stored.size(); ++k) r.atoms[k] = stored[k];
  return true;
}

// The microscope name, in double quotes when it holds blanks; the text
// after it is left in *rest. False when the name does not fit its field.
bool ReadMicroscopeName(const char* line, char* name, const char** rest) {
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  const char* begin = p;
  const char* end;
  const bool quoted = *p == '"';
  if (quoted) {
    begin = p + 1;
    end = std::strchr(begin, '"');
    if (!end) return false;
    *rest = end + 1;
  } else {
    end = begin;
    while (*end && *end != ' ' && *end != '\t') ++end;
    *rest = end;
  }
  const size_t length = size_t(end - begin);
  if ((length == 0 && !quoted) || length >= size_t(kMicroscopeNameSize)) return false;
  std::memcpy(name, begin, length);
  name[length] = '\0';
  return true;
}

bool ReadMicroscope(LineSource& lines, TQuorixDataRec& r) {
  char line[kLineSize];
  r.phasePlateActive = 0;
  if (!lines.next(line)) return Fail(r, "Error reading the microscope information");
  char name[kMicroscopeNameSize] = {0};
  const char* rest = nullptr;
  if (!ReadMicroscopeName(line, name, &rest)) return Fail(r, "Error reading the microscope information");
  const int n = 1 + std::sscanf(rest, "%f %f %f %f %f %f %f %f %f %f %f %f %f %hd %f %f %hd %f %f %f %f %f %hd",
                                &r.cs, &r.spreadOfFocus, &r.divergence, &r.astig2, &r.astig2Angle, &r.astig3,
                                &r.astig3Angle, &r.coma, &r.comaAngle, &r.furtherAberration,
                                &r.furtherAberrationAngle, &r.phasePlateShift, &r.phasePlateInnerRadius,
                                &r.strongCentralBeam, &r.cs5, &r.phasePlateOuterRadius, &r.phasePlateArms,
                                &r.armWidth, &r.armAngles[0], &r.armAngles[1], &r.armAngles[2], &r.armAngles[3],
                                &r.phasePlateActive);
  if (n < 4) return Fail(r, "Error reading the microscope information");
  std::memcpy(r.microscopeName, name, sizeof r.microscopeName);
  return true;
}

bool ReadOptics(LineSource& lines, TQuorixDataRec& r, StructureTextReader reader) {
  char line[kLineSize];
  const bool record = reader == StructureTextReader::Record;
  if (!lines.next(line))
    return Fail(r, record ? "The file does not contain enough data" : "Error reading the voltage");
  if (std::sscanf(line, "%f", &r.voltage) != 1 || !(r.voltage > 0.0f) || !std::isfinite(r.voltage))
    return Fail(r, "Error reading the voltage");
  if (!lines.next(line))
    return Fail(r, record ? "The file does not contain enough data" : "Error reading the Cent of Laue circle");
  if (std::sscanf(line, "%f %f", &r.laueCentre[0], &r.laueCentre[1]) != 2)
    return Fail(r, "Error reading the Cent of Laue circle");
  if (!lines.next(line)) return Fail(r, "Error reading the File. EOF found. Expected thickness information");
  ReadRange(line, r.thickness);
  // Earlier builds wrote series whose end had rounded below the begin: such
  // a file opens with the series ending at its begin.
  if (std::isfinite(r.thickness[0]) && r.thickness[0] >= 0.0f && std::isfinite(r.thickness[1]) &&
      r.thickness[1] < r.thickness[0]) {
    ReportOnItsOwnLine(QString::fromUtf8("The thickness series ends at %1 Å, below its begin of %2 Å: it ends at its begin")
                   .arg(QString::number(double(r.thickness[1]), 'g', 6),
                        QString::number(double(r.thickness[0]), 'g', 6)) +
                       '\n');
    r.thickness[1] = r.thickness[0];
  }
  if (const QString refusal = ThicknessSeriesRefusal(r.thickness); !refusal.isEmpty())
    return FailFormat(r, "Error reading the thickness information: %s", refusal.toUtf8().constData());
  if (!lines.next(line)) return Fail(r, "Error reading the File. EOF found. Expected pendellosung flag information");
  r.pendellosung = line[0] == 'Y' || line[0] == 'y';
  if (r.pendellosung) {
    if (!lines.next(line)) return Fail(r, "Error reading the Pendellosung Option Indices");
    long n = 0;
    if (std::sscanf(line, "%ld", &n) != 1 || n < 0 || n > SHRT_MAX || n > lines.remaining())
      return Fail(r, "Error reading the Pendellosung Option Indices");
    r.AllocatePendellosung(int16_t(n));
    for (long i = 0; i < n; ++i) {
      if (!lines.next(line) || std::sscanf(line, "%hd %hd %hd", &r.pendellosungH[i], &r.pendellosungK[i],
                                           &r.pendellosungL[i]) != 3)
        return Fail(r, "Error reading the Pendellosung Option Indices");
    }
  }
  if (!lines.next(line)) return Fail(r, "Error reading the defocus information");
  ReadRange(line, r.defocus);
  if (!lines.next(line) || std::sscanf(line, "%f %f", &r.outerAperture, &r.innerAperture) < 1)
    return Fail(r, "Error reading microscope objective lens aperture");
  if (!lines.next(line)) return Fail(r, "Error reading microscope information");
  if (std::sscanf(line, "%f %f %f %f", &r.apertureCentre[0], &r.apertureCentre[1], &r.opticAxisCentre[0],
                  &r.opticAxisCentre[1]) != 4)
    return Fail(r, "Error reading the center of the Laue circle and optic axis parameters");
  return true;
}

bool ReadOperators(LineSource& lines, TQuorixDataRec& r, StructureTextReader reader) {
  char line[kLineSize];
  std::memset(r.symopTexts, 0, sizeof r.symopTexts);
  for (int k = 0; k < r.numSymops; ++k) {
    const bool got = lines.next(line);
    size_t length = 0;
    char text[kLineSize];
    for (const char* p = line; got && *p; ++p)
      if (*p != ' ' && *p != '\t') text[length++] = *p;
    text[std::min(length, size_t(kLineSize - 1))] = '\0';
    TMatrix decoded;
    // A text that is no operator would expand the atoms to nonsense.
    if (!got || length == 0 || length >= size_t(kSymopTextSize) || !DecodeGeneralSymop(text, &decoded)) {
      return reader == StructureTextReader::Record ? FailFormat(r, "Error reading symmetry operator # %d", k + 1)
                                                   : FailFormat(r, "Error reading symmetry operator #%ld", long(k + 1));
    }
    std::memcpy(r.symopTexts[k], text, length);
  }
  r.absorptionMode = 1;
  r.absorptionOn = false;
  return true;
}

// L18 to L22: each line may be missing, and then the file ends there.
bool ReadOptionalLines(LineSource& lines, TQuorixDataRec& r) {
  char line[kLineSize];
  if (!lines.next(line)) return true;
  short state = r.calculationState;
  if (std::sscanf(line, "%hd", &state) == 1) r.calculationState = state == 15 ? 31 : state;

  char shortLine[80];
  if (!lines.next(shortLine, sizeof shortLine)) return true;
  const int nv = std::sscanf(shortLine, "%f %f %f", &r.vibration[0], &r.vibration[1], &r.vibration[2]);
  if (nv == 1) {
    r.vibration[1] = r.vibration[0];
    r.vibration[2] = 0.0f;
  }

  if (!lines.next(line)) return true;
  int mode = 1;
  if (std::sscanf(line, "%d", &mode) == 1) {
    if (mode < 1 || mode > 3) return Fail(r, "Error reading the absorption parameters");
    r.absorptionMode = mode;
    int flag = 0;
    if (mode == 3)
      std::sscanf(line, "%d %f %f %f %d", &mode, &r.absorptionParameters[0], &r.absorptionParameters[1],
                  &r.absorptionParameters[2], &flag);
    else if (mode == 2)
      std::sscanf(line, "%d %f %d", &mode, &r.absorptionParameter, &flag);
    r.absorptionOn = flag != 0;
  }

  if (!lines.next(line)) return true;
  int mono = 0, defined = 0;
  double m[9];
  float dims[5] = {r.monoLayerDimensions[0], r.monoLayerDimensions[1], r.monoLayerDimensions[2],
                   r.monoLayerDimensions[3], r.monoLayerDimensions[4]};
  const int nm = std::sscanf(line, "%d %lf %lf %lf %lf %lf %lf %lf %lf %lf %d %f %f %f %f %f", &mono, &m[0], &m[1],
                             &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &defined, &dims[0], &dims[1],
                             &dims[2], &dims[3], &dims[4]);
  if (nm >= 1 && mono != 0) r.monoLayer = 1;
  if (nm >= 11 && defined != 0) r.boundsDefined = true;
  if (nm >= 10) {
    r.monoLayerBounds = TMatrix(1.0);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) r.monoLayerBounds(row, col) = m[3 * row + col];
  }
  for (int k = 0; k < 5 && 11 + k < nm; ++k) r.monoLayerDimensions[k] = dims[k];

  if (!lines.next(line)) return true;
  float intensity = 8.0f;
  r.minLensIntensity = 8.0f;
  if (std::sscanf(line, "%f", &intensity) == 1)
    r.minLensIntensity = (intensity >= 1.0f && intensity <= 16.0f) ? intensity : 8.0f;
  return true;
}

}  // namespace

bool ReadStructureTextOptics(char** cursor, TQuorixDataRec& r) {
  r.valid = true;
  LineSource lines(*cursor);
  const bool read = ReadMicroscope(lines, r) && ReadOptics(lines, r, StructureTextReader::Document);
  *cursor = lines.cursor();
  return read;
}

bool ReadStructureText(const char* text, TQuorixDataRec& r, StructureTextReader reader) {
  r.valid = true;
  LineSource lines(text);
  char line[kLineSize];
  if (!lines.next(line)) return Fail(r, "Error reading the title line");
  std::memset(r.title, 0, sizeof r.title);
  std::strncpy(r.title, line, sizeof r.title - 1);
  return ReadSpaceGroup(lines, r) && ReadCell(lines, r) && ReadZone(lines, r) && ReadSlicing(lines, r) &&
         ReadAtoms(lines, r, reader) && ReadMicroscope(lines, r) && ReadOptics(lines, r, reader) &&
         ReadOperators(lines, r, reader) && ReadOptionalLines(lines, r);
}

void TQuorixDataRec::InitializeFromQuorixStructureFile(char* text) {
  Initialize(false);
  ReadStructureText(text, *this, StructureTextReader::Record);
}

// ---- writing ----

namespace {

class Writer {
public:
  void line(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    mBytes.append(text, std::clamp(n, 0, int(sizeof text) - 1));
    mBytes.append('\n');
  }
  QByteArray bytes() const { return mBytes; }

private:
  QByteArray mBytes;
};

float FloatDegrees(double radians) {
  float v = float(radians);
  RadToDegree(&v);
  return v;
}

void WriteRange(Writer& w, const float range[3]) {
  if (range[2] != 0.0f && range[1] != range[0])
    w.line("%f,%f,%f", range[0], range[1], range[2]);
  else
    w.line("%f", range[0]);
}

void WriteAtom(Writer& w, const TAtom& a) {
  // The label is read back as up to two leading letters of element and the
  // rest as tag: a tag that starts with a letter would change the element
  // (C with tag A reads as Ca), so such a tag is left out.
  const unsigned char first = static_cast<unsigned char>(a.tag[0]);
  const char* tag = (first >= 'A' && first <= 'z') ? "" : a.tag;
  w.line("%d %s%s %f %f %f %f %f %f %f %f %f", int(a.type), a.symbol ? a.symbol : "", tag, a.x, a.y, a.z,
         a.debyeWaller, a.occupancy, a.color.red / 65535.0f, a.color.green / 65535.0f, a.color.blue / 65535.0f,
         a.radius);
}

// One step of a hash over 64-bit words.
uint64_t HashIn(uint64_t hash, uint64_t word) {
  hash ^= word + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  return hash * 0xff51afd7ed558ccdULL;
}

uint64_t WordOf(double value) {
  uint64_t word;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

// Up to eight characters of a text as one word.
uint64_t WordOfText(const char* text, size_t most) {
  uint64_t word = 0;
  for (size_t i = 0; i < std::min<size_t>(most, 8) && text && text[i] != '\0'; ++i)
    word |= uint64_t(static_cast<unsigned char>(text[i])) << (8 * i);
  return word;
}

// The fields WriteAtom writes, and the atom's place in the written order.
uint64_t AtomHash(const TAtom& a) {
  uint64_t h = 0xcbf29ce484222325ULL;
  h = HashIn(h, (uint64_t(uint32_t(a.type)) << 32) | uint32_t(a.siteIndex));
  h = HashIn(h, WordOfText(a.symbol, 8));
  h = HashIn(h, WordOfText(a.tag, sizeof a.tag));
  for (const double value : {a.x, a.y, a.z, a.debyeWaller, a.occupancy, a.radius}) h = HashIn(h, WordOf(value));
  h = HashIn(h, (uint64_t(a.color.red) << 32) | (uint64_t(a.color.green) << 16) | a.color.blue);
  // Mixed again, so that the sum below does not let two atoms' changes cancel.
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// The atoms in the order they were read or made (ordinary form).
std::vector<TAtom> AtomsInReadOrder(const TAtom* atoms, int n) {
  std::vector<TAtom> sorted;
  if (!atoms || n <= 0) return sorted;
  sorted.assign(atoms, atoms + n);
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; ++i)
      for (int j = i - gap; j >= 0 && sorted[j].siteIndex > sorted[j + gap].siteIndex; j -= gap)
        std::swap(sorted[j], sorted[j + gap]);
  return sorted;
}

// The name as one token, or in double quotes when it holds blanks.
QByteArray MicroscopeNameField(const char* name, bool quoted) {
  const QByteArray text(name);
  if (quoted || text.isEmpty() || text.contains(' ') || text.contains('\t')) return '"' + text + '"';
  return text;
}

// The microscope line through the aperture and optic-axis centres.
void WriteOptics(Writer& w, const TQuorixDataRec& r, bool hasPhasePlate, bool quoteName) {
  const QByteArray name = MicroscopeNameField(r.microscopeName, quoteName);
  if (hasPhasePlate)
    w.line("%s %.4f %.2f %.4f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.4f %f %d %.2f %f %d %f %f %f %f %f %d",
           name.constData(), r.cs, r.spreadOfFocus, r.divergence, r.astig2, r.astig2Angle, r.astig3, r.astig3Angle,
           r.coma, r.comaAngle, r.furtherAberration, r.furtherAberrationAngle, r.phasePlateShift,
           r.phasePlateInnerRadius, int(r.strongCentralBeam), r.cs5, r.phasePlateOuterRadius,
           int(r.phasePlateArms), r.armWidth, r.armAngles[0], r.armAngles[1], r.armAngles[2], r.armAngles[3],
           int(r.phasePlateActive));
  else
    w.line("%s %.4f %.2f %.4f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.4f %f %d %.2f %f", name.constData(), r.cs,
           r.spreadOfFocus, r.divergence, r.astig2, r.astig2Angle, r.astig3, r.astig3Angle, r.coma, r.comaAngle,
           r.furtherAberration, r.furtherAberrationAngle, r.phasePlateShift, r.phasePlateInnerRadius,
           int(r.strongCentralBeam), r.cs5, r.phasePlateOuterRadius);
  w.line("%f", r.voltage);
  w.line("%f %f", r.laueCentre[0], r.laueCentre[1]);
  WriteRange(w, r.thickness);
  if (r.pendellosung) {
    w.line("YES");
    const int n = r.pendellosungH ? r.numPendellosung : 0;
    w.line("%d", n);
    for (int i = 0; i < n; ++i)
      w.line("%d %d %d", int(r.pendellosungH[i]), int(r.pendellosungK[i]), int(r.pendellosungL[i]));
  } else {
    w.line("NO");
  }
  WriteRange(w, r.defocus);
  w.line("%f %f\n %f %f %f %f", r.outerAperture, r.innerAperture, r.apertureCentre[0], r.apertureCentre[1],
         r.opticAxisCentre[0], r.opticAxisCentre[1]);
}

}  // namespace

uint64_t AtomLinesFingerprint(const TAtom* atoms, int n) {
  if (!atoms || n <= 0) return 0;
  std::atomic<uint64_t> sum{uint64_t(n)};
  RunInParts(size_t(n), 65536, [&](size_t first, size_t end) {
    uint64_t part = 0;
    for (size_t i = first; i < end; ++i) part += AtomHash(atoms[i]);
    sum += part;
  });
  return sum.load();
}

QByteArray FormatStructureTextOptics(const TQuorixDataRec& record, bool hasPhasePlate) {
  Writer w;
  WriteOptics(w, record, hasPhasePlate, true);
  return w.bytes();
}

bool RecordHasPhasePlate(const TQuorixDataRec& r) {
  return r.phasePlateInnerRadius != 0.0f &&
         (r.phasePlateShift != 0.0f || r.phasePlateInnerRadius != r.phasePlateOuterRadius);
}

QByteArray FormatStructureText(const StructureTextSource& source, bool expanded) {
  const TQuorixDataRec& r = *source.values;
  const TCrystal* crystal = source.crystal;
  Writer w;

  const int group = crystal ? crystal->mSpaceGroup : r.spaceGroup;
  const bool hexagonal = crystal ? crystal->mHexagonal : r.hexagonal;
  const bool second = crystal ? crystal->mSecondSetting : r.secondOrigin;
  if (expanded) {
    w.line("\"Quorin Structure File\"");
    w.line("1");
  } else {
    w.line("Quorin Structure File");
    w.line("%d%s%s", group, hexagonal ? "-h" : "", second ? "-2" : "");
  }
  if (crystal)
    w.line("%f %f %f %f %f %f", crystal->mA, crystal->mB, crystal->mC, FloatDegrees(crystal->mAlpha),
           FloatDegrees(crystal->mBeta), FloatDegrees(crystal->mGamma));
  else
    w.line("%f %f %f %f %f %f", r.a, r.b, r.c, r.alpha, r.beta, r.gamma);

  if (expanded) {
    w.line("%f", r.gMax);
    w.line("0 0 1");
    w.line("1 1 0 0 0");
  } else {
    w.line("%f %d", r.gMax, r.reciprocalZone ? 1 : 0);
    TVector zone{r.zoneValues[0], r.zoneValues[1], r.zoneValues[2], r.zoneValues[3]};
    zone.SetIntegerDirection();
    if (hexagonal)
      w.line("%f %f %f %f", zone.x, zone.y, zone.z, zone.t);
    else
      w.line("%.0f %.0f %.0f", zone.x, zone.y, zone.z);
    const int operators = crystal ? crystal->mNumSymops : r.numSymops;
    w.line("%d %d %d %d %d", operators, int(r.numSlices), int(r.full3DUnitCell), int(r.slicingCounts[0]),
           int(r.slicingCounts[1]));
  }

  const int types = crystal ? crystal->mNumAtomTypes : r.numAtomTypes;
  if (expanded && crystal) {
    // The atoms present in the cell: a site without occupancy is left out.
    int present = 0;
    for (int i = 0; i < crystal->mNumAtoms; ++i) present += crystal->mAtoms[i].occupancy > 0.0 ? 1 : 0;
    w.line("%d %d", present, types);
    for (int i = 0; i < crystal->mNumAtoms && source.atomLines; ++i)
      if (crystal->mAtoms[i].occupancy > 0.0) WriteAtom(w, crystal->mAtoms[i]);
  } else {
    const TAtom* atoms = crystal ? crystal->mBasisAtoms : r.atoms;
    const int n = crystal ? crystal->mNumBasisAtoms : r.numAtoms;
    w.line("%d %d", n, types);
    if (source.atomLines)
      for (const TAtom& atom : AtomsInReadOrder(atoms, n)) WriteAtom(w, atom);
  }

  WriteOptics(w, r, source.hasPhasePlate, expanded);

  if (expanded) {
    w.line("x,y,z");
    w.line("1");
  } else {
    const int operators = crystal ? crystal->mNumSymops : r.numSymops;
    for (int k = 0; k < operators && k < kMaxRecordSymops; ++k)
      w.line("%s", crystal ? crystal->mSymopText[k] : r.symopTexts[k]);
    w.line("%d", int(r.calculationState));
  }
  w.line("%f %f %f", r.vibration[0], r.vibration[1], r.vibration[2]);
  if (r.absorptionMode == 2)
    w.line("%d %f %d", 2, r.absorptionParameter, r.absorptionOn ? 1 : 0);
  else if (r.absorptionMode == 3)
    w.line("%d %f %f %f %d", 3, r.absorptionParameters[0], r.absorptionParameters[1], r.absorptionParameters[2],
           r.absorptionOn ? 1 : 0);
  else
    w.line("%d", 1);
  const TMatrix& m = r.monoLayerBounds;
  w.line("%d %f %f %f %f %f %f %f %f %f %d %f %f %f %f %f", int(r.monoLayer != 0), m(0, 0), m(0, 1), m(0, 2),
         m(1, 0), m(1, 1), m(1, 2), m(2, 0), m(2, 1), m(2, 2), r.boundsDefined ? 1 : 0, r.monoLayerDimensions[0],
         r.monoLayerDimensions[1], r.monoLayerDimensions[2], r.monoLayerDimensions[3], r.monoLayerDimensions[4]);
  w.line("%f", r.minLensIntensity);
  return w.bytes();
}

QString StructureTextFilePath(const QString& path) {
  const QFileInfo info(path);
  if (info.suffix().compare("at", Qt::CaseInsensitive) == 0) return path;
  return info.absolutePath() + "/" + info.completeBaseName() + ".at";
}

bool WriteStructureBytes(const QString& path, const QByteArray& bytes, const char* openFailure) {
  const QFileInfo info(path);
  if (info.exists() && !info.permission(QFile::WriteOwner)) {
    PutMessage(QString("You do not have the permission to modify existing file %1").arg(path));
    return false;
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    // The whole path: the folder is what is wrong more often than the name.
    PutMessage(QString("%1 %2").arg(QLatin1String(openFailure), QDir::toNativeSeparators(info.absoluteFilePath())));
    return false;
  }
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    file.cancelWriting();
    PutMessage(QString("Error writing the file %1").arg(QDir::toNativeSeparators(info.absoluteFilePath())));
    return false;
  }
  return true;
}
