#include "crystal/XYZStructureFile.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TextLines.h"
#include "crystal/Atoms.h"
#include "crystal/StructureFileUtilities.h"
#include "crystal/TQuorixDataRec.h"

namespace {

constexpr int kXYZLineSize = 512;
constexpr long kMaxDocumentAtoms = 10000000;

bool FinitePosition(double x, double y, double z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

// The refusal of a finite position beyond kFarthestSite, naming the atom
// and the axis; empty when the position is usable.
QString FarPosition(double x, double y, double z, long number) {
  const double p[3] = {x, y, z};
  for (int k = 0; k < 3; ++k)
    if (std::fabs(p[k]) > kFarthestSite)
      return QString::asprintf("Error reading atom coordinates for atom # %ld: %c = %g Å is farther than %g Å "
                               "from the origin",
                               number, "xyz"[k], p[k], kFarthestSite);
  return QString();
}

// The element's symbol and table data; false when the label names none.
bool SetElement(TAtom& atom, int z) {
  if (z < 1 || z > kNumTabulatedElements) return false;
  atom.atomicNumber = int16_t(z);
  atom.symbol = chemsymb[z - 1];
  return true;
}

// P 1 in the box around the atoms (2 Å on every side), with the atoms at
// their fractional positions in it.
template <typename Real>
void PlaceInBox(TQuorixDataRec& r) {
  Real low[3] = {Real(1e20), Real(1e20), Real(1e20)}, high[3] = {Real(-1e20), Real(-1e20), Real(-1e20)};
  for (int i = 0; i < r.numAtoms; ++i) {
    const Real p[3] = {Real(r.atoms[i].x), Real(r.atoms[i].y), Real(r.atoms[i].z)};
    for (int k = 0; k < 3; ++k) low[k] = std::min(low[k], p[k]), high[k] = std::max(high[k], p[k]);
  }
  Real edge[3];
  for (int k = 0; k < 3; ++k) {
    low[k] -= Real(2);
    high[k] += Real(2);
    edge[k] = high[k] - low[k];
  }
  r.a = float(edge[0]), r.b = float(edge[1]), r.c = float(edge[2]);
  r.alpha = r.beta = r.gamma = 90.0f;
  for (int i = 0; i < r.numAtoms; ++i) {
    TAtom& atom = r.atoms[i];
    atom.x = (Real(atom.x) - low[0]) / edge[0];
    atom.y = (Real(atom.y) - low[1]) / edge[1];
    atom.z = (Real(atom.z) - low[2]) / edge[2];
  }
  r.monoLayerDimensions[0] = r.a, r.monoLayerDimensions[1] = r.b, r.monoLayerDimensions[2] = r.c;
}

bool FailXYZRead(TQuorixDataRec& r, const QString& text) {
  PutMessage(text);
  r.valid = false;
  return false;
}

void KeepAtoms(TQuorixDataRec& r, const std::vector<TAtom>& atoms) {
  r.AllocateAtoms(int32_t(atoms.size()));
  std::copy(atoms.begin(), atoms.end(), r.atoms);
}

}  // namespace

int XYZElementNumber(const char* symbol) {
  if (!symbol || !*symbol) return -1;
  if ((symbol[0] == 'D' || symbol[0] == 'T') && symbol[1] == '\0') return 1;
  const int z = atomno(symbol);
  return z >= 1 && z <= kNumTabulatedElements ? z : -1;
}

void TQuorixDataRec::InitializeFromXYZFile(char* text) {
  Initialize(false);
  TQuorixDataRec& r = *this;
  char* cursor = text ? text : const_cast<char*>("");
  char line[kXYZLineSize];
  long count = 0;
  if (!ReadLine(line, kXYZLineSize, &cursor) || std::sscanf(line, "%ld", &count) != 1) {
    FailXYZRead(r, "Error reading number of atoms");
    return;
  }
  char* beforeSecond = cursor;
  if (!ReadLine(line, kXYZLineSize, &cursor)) {
    FailXYZRead(r, "Error reading the File. EOF found");
    return;
  }
  char label[kXYZLineSize];
  double x, y, z;
  if (std::sscanf(line, "%7s %lf %lf %lf", label, &x, &y, &z) == 4) cursor = beforeSecond;  // no comment line
  if (count == 0) {
    FailXYZRead(r, "The file contains no atoms");
    return;
  }
  if (count < 0) {
    FailXYZRead(r, QString("Error reading number of atoms: %1").arg(count));
    return;
  }

  std::vector<TAtom> atoms;
  for (long j = 0; j < count; ++j) {
    if (!ReadLine(line, kXYZLineSize, &cursor)) break;
    char word[kXYZLineSize] = {0};
    const int n = std::sscanf(line, "%511s %lf %lf %lf", word, &x, &y, &z);
    if (n < 4 || std::strlen(word) > 7 || !FinitePosition(x, y, z)) {
      FailXYZRead(r, QString::asprintf("Error reading atom coordinates for atom # %ld", j + 1));
      return;
    }
    if (const QString far = FarPosition(x, y, z, j + 1); !far.isEmpty()) {
      FailXYZRead(r, far);
      return;
    }
    char element[3] = {0}, tag[5] = {0};
    DecodeAtomName(word, element, sizeof element, tag, sizeof tag);
    TAtom atom;
    if (!SetElement(atom, XYZElementNumber(element))) {
      FailXYZRead(r, QString::asprintf("Unknown element \"%s\" for atom # %ld", word, j + 1));
      return;
    }
    atom.type = 1;
    atom.debyeWaller = 0.5;
    atom.occupancy = 1.0;
    atom.x = x, atom.y = y, atom.z = z;
    atom.siteIndex = int32_t(j);
    std::memcpy(atom.tag, tag, sizeof atom.tag);
    atom.radius = gCovRad[atom.atomicNumber - 1];
    atom.color = gColors[atom.atomicNumber - 1];
    atoms.push_back(atom);
  }
  if (long(atoms.size()) < count) {
    if (atoms.empty()) {
      FailXYZRead(r, "The file contains no atoms");
      return;
    }
    PutMessage(QString::asprintf("Found only %d of %ld atoms", int(atoms.size()), count));
  }
  KeepAtoms(r, atoms);
  r.numAtomTypes = SetAtomTypes(r.atoms, r.numAtoms);
  PlaceInBox<double>(r);
  r.valid = true;
}

bool ReadXYZDocumentText(const QByteArray& text, TQuorixDataRec& r) {
  r.Initialize(false);
  QList<QByteArray> lines;
  for (const QByteArray& raw : text.split('\n')) {
    const QByteArray line = raw.trimmed();
    if (!line.isEmpty() && !line.startsWith('#')) lines << line;
  }
  long count = 0;
  if (lines.isEmpty() || std::sscanf(lines[0].constData(), "%ld", &count) != 1 || count < 1 ||
      count > kMaxDocumentAtoms)
    return FailXYZRead(r, "Error reading the number of atoms in the file");
  char label[256];
  float fx, fy, fz;
  const qsizetype first = lines.size() > 1 && std::sscanf(lines[1].constData(), "%255s %f %f %f", label, &fx, &fy,
                                                          &fz) == 4
                              ? 1
                              : 2;

  std::vector<TAtom> atoms;
  for (qsizetype i = first; i < lines.size() && long(atoms.size()) < count; ++i) {
    const long number = long(atoms.size()) + 1;
    if (lines[i].size() > 1000) return FailXYZRead(r, QString::asprintf("Error reading atom coordinates for atom # %ld", number));
    double x, y, z;
    float red = 0, green = 0, blue = 0;
    const int n = std::sscanf(lines[i].constData(), "%255s %lf %lf %lf %f %f %f", label, &x, &y, &z, &red, &green,
                              &blue);
    if (n < 4 || !FinitePosition(x, y, z))
      return FailXYZRead(r, QString::asprintf("Error reading atom coordinates for atom # %ld", number));
    if (const QString far = FarPosition(x, y, z, number); !far.isEmpty()) return FailXYZRead(r, far);
    TAtom atom;
    char element[3] = {0, 0, 0};
    std::strncpy(element, label, 2);
    const char initial[2] = {label[0], '\0'};
    if (!SetElement(atom, XYZElementNumber(element)) && !SetElement(atom, XYZElementNumber(initial)))
      return FailXYZRead(r, QString::asprintf("Unknown element \"%s\" for atom # %ld", label, number));
    atom.type = 1;
    atom.debyeWaller = 0.5;
    atom.occupancy = 1.0;
    atom.x = x, atom.y = y, atom.z = z;
    atom.siteIndex = int32_t(atoms.size());
    if (n == 7) {
      auto channel = [](float v) { return uint16_t(std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) * 65535.0f : 0.0f); };
      atom.color.red = channel(red), atom.color.green = channel(green), atom.color.blue = channel(blue);
    } else {
      SetCovalentRadiusAndColor(&atom);
    }
    atoms.push_back(atom);
  }
  if (atoms.empty()) return FailXYZRead(r, "The file contains no atoms");
  if (long(atoms.size()) < count)
    PutMessage(QString::asprintf("Found only %d of %ld atoms", int(atoms.size()), count));
  KeepAtoms(r, atoms);
  PlaceInBox<float>(r);
  r.numAtomTypes = types(r.atoms, r.numAtoms);
  SortAtoms(r.atoms, r.numAtoms);
  r.calculationState = 1;
  r.numSymops = 1;
  r.valid = true;
  return true;
}
