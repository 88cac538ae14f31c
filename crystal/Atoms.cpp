#include "crystal/Atoms.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/Platform.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TextLines.h"
#include "core/progress/ParallelParts.h"
#include "crystal/Bonds.h"
#include "crystal/CoordinationShape.h"

const char* const chemsymb[kNumElementSymbols] = {
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",  "Cl",
    "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se",
    "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb",
    "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er",
    "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At",
    "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf"};

namespace {

const float kBuiltInCovRad[kNumTabulatedElements] = {
    0.32f, 0.93f, 1.23f, 0.90f, 0.82f, 0.77f, 0.75f, 0.73f, 0.72f, 0.71f, 1.54f, 1.36f, 1.18f, 1.11f, 1.06f,
    1.02f, 0.99f, 0.98f, 2.03f, 1.74f, 1.44f, 1.32f, 1.22f, 1.18f, 1.17f, 1.17f, 1.16f, 1.15f, 1.17f, 1.25f,
    1.26f, 1.22f, 1.20f, 1.16f, 1.14f, 1.12f, 2.16f, 1.91f, 1.62f, 1.45f, 1.34f, 1.30f, 1.27f, 1.25f, 1.25f,
    1.28f, 1.34f, 1.48f, 1.44f, 1.41f, 1.40f, 1.36f, 1.33f, 1.31f, 2.35f, 1.98f, 1.69f, 1.65f, 1.65f, 1.64f,
    1.63f, 1.62f, 1.85f, 1.61f, 1.59f, 1.59f, 1.58f, 1.57f, 1.56f, 1.56f, 1.56f, 1.44f, 1.34f, 1.30f, 1.28f,
    1.26f, 1.27f, 1.30f, 1.34f, 1.49f, 1.48f, 1.47f, 1.46f, 1.46f, 1.45f, 1.50f, 2.55f, 2.10f, 1.65f, 1.65f,
    1.50f, 1.48f};

// Entry k (1..64) of the built-in colour wheel: hue (k - 1) * 360 / 63 at
// full saturation and value; entries 65..92 repeat 1..28.
AtomColor WheelColor(int k) {
  double hue = double((k - 1) % 64) * 360.0 / 63.0;
  double sector = hue / 60.0;
  int i = int(std::floor(sector)) % 6;
  double f = sector - std::floor(sector);
  double r = 0, g = 0, b = 0;
  switch (i) {
    case 0: r = 1; g = f; b = 0; break;
    case 1: r = 1 - f; g = 1; b = 0; break;
    case 2: r = 0; g = 1; b = f; break;
    case 3: r = 0; g = 1 - f; b = 1; break;
    case 4: r = f; g = 0; b = 1; break;
    default: r = 1; g = 0; b = 1 - f; break;
  }
  AtomColor c;
  c.red = uint16_t(r * 65535.0 + 0.5);
  c.green = uint16_t(g * 65535.0 + 0.5);
  c.blue = uint16_t(b * 65535.0 + 0.5);
  return c;
}

AtomColor BuiltInColor(int z) {
  if (z == 13) return AtomColor{65535, 1, 37458, 0, 1.0f};
  if (z == 20) return AtomColor{65535, 1, 18732, 0, 1.0f};
  if (z == 83) return AtomColor{65535, 62411, 1, 0, 1.0f};
  return WheelColor(z <= 64 ? z : z - 64);
}

// Fills the tables with the built-in values at start and frees the records
// of the element data file at exit.
struct BuiltInTables {
  BuiltInTables() { ResetAtomDataToBuiltIn(); }
  ~BuiltInTables();
};

// Returns Z (1..92) of the element whose symbol equals text ignoring case.
int MatchSymbol(const char* text) {
  for (int z = 1; z <= kNumTabulatedElements; ++z)
    if (STRCMP(text, chemsymb[z - 1]) == 0) return z;
  return -1;
}

void CopyTag(char* tag, const char* from) {
  const size_t n = std::min<size_t>(std::strlen(from), 4);
  std::memcpy(tag, from, n);
  tag[n] = '\0';
}

void ClearAtomDataList() {
  qDeleteAll(gAtomDataList);
  gAtomDataList.clear();
}

// The Shell sort of the atom and bond arrays: gaps n/2, n/4, ..., 1; the
// pair at j and j + gap is exchanged while outOfOrder holds, stepping j down.
template <class Swap, class OutOfOrder>
void ShellSort(int64_t n, OutOfOrder outOfOrder, Swap swap) {
  for (int64_t gap = n / 2; gap > 0; gap /= 2)
    for (int64_t i = gap; i < n; ++i)
      for (int64_t j = i - gap; j >= 0 && outOfOrder(j, j + gap); j -= gap) swap(j, j + gap);
}

void SwapAtoms(TAtom* atoms, int64_t a, int64_t b) {
  // Exchanged by value; each atom keeps its own coordination shape.
  TAtom temporary(atoms[a]);
  TCoordinationShape* shapeA = atoms[a].coordinationShape;
  TCoordinationShape* shapeB = atoms[b].coordinationShape;
  atoms[a] = atoms[b];
  atoms[b] = temporary;
  atoms[a].coordinationShape = shapeB;
  atoms[b].coordinationShape = shapeA;
}

}  // namespace

float gCovRad[kNumTabulatedElements];
AtomColor gColors[kNumTabulatedElements];
QList<AtomDataRecord*> gAtomDataList;
static BuiltInTables sBuiltInTables;

BuiltInTables::~BuiltInTables() { ClearAtomDataList(); }

const char* const gSpaceGroupSymbol[230] = {
    "P 1", "P -1", "P 2", "P 21", "C 2", "P m", "P c", "C m", "C c", "P 2/m", "P 21/m", "C 2/m", "P 2/c",
    "P 21/c", "C 2/c", "P 2 2 2", "P 2 2 21", "P 21 21 2", "P 21 21 21", "C 2 2 21", "C 2 2 2", "F 2 2 2",
    "I 2 2 2", "I 21 21 21", "P m m 2", "P m c 21", "P c c 2", "P m a 2", "P c a 21", "P n c 2", "P m n 21",
    "P b a 2", "P n a 21", "P n n 2", "C m m 2", "C m c 21", "C c c 2", "A m m 2", "A b m 2", "A m a 2",
    "A b a 2", "F m m 2", "F d d 2", "I m m 2", "I b a 2", "I m a 2", "P m m m", "P n n n", "P c c m",
    "P b a n", "P m m a", "P n n a", "P m n a", "P c c a", "P b a m", "P c c n", "P b c m", "P n n m",
    "P m m n", "P b c n", "P b c a", "P n m a", "C m c m", "C m c a", "C m m m", "C c c m", "C m m a",
    "C c c a", "F m m m", "F d d d", "I m m m", "I b a m", "I b c a", "I m m a", "P 4", "P 41", "P 42",
    "P 43", "I 4", "I 41", "P -4", "I -4", "P 4/m", "P 42/m", "P 4/n", "P 42/n", "I 4/m", "I 41/a",
    "P 4 2 2", "P 4 21 2", "P 41 2 2", "P 41 21 2", "P 42 2 2", "P 42 21 2", "P 43 2 2", "P 43 21 2",
    "I 4 2 2", "I 41 2 2", "P 4 m m", "P 4 b m", "P 42 c m", "P 42 n m", "P 4 c c", "P 4 n c", "P 42 m c",
    "P 42 b c", "I 4 m m", "I 4 c m", "I 41 m d", "I 41 c d", "P -4 2 m", "P -4 2 c", "P -4 21 m",
    "P -4 21 c", "P -4 m 2", "P -4 c 2", "P -4 b 2", "P -4 n 2", "I -4 m 2", "I -4 c 2", "I -4 2 m",
    "I -4 2 d", "P 4/m m m", "P 4/m c c", "P 4/n b m", "P 4/n n c", "P 4/m b m", "P 4/m n c", "P 4/n m m",
    "P 4/n c c", "P 42/m m c", "P 42/m c m", "P 42/n b c", "P 42/n n m", "P 42/m b c", "P 42/m n m",
    "P 42/n m c", "P 42/n c m", "I 4/m m m", "I 4/m c m", "I 41/a m d", "I 41/a c d", "P 3", "P 31", "P 32",
    "R 3", "P -3", "R -3", "P 3 1 2", "P 3 2 1", "P 31 1 2", "P 31 2 1", "P 32 1 2", "P 32 2 1", "R 3 2",
    "P 3 m 1", "P 3 1 m", "P 3 c 1", "P 3 1 c", "R 3 m", "R 3 c", "P -3 1 m", "P -3 1 c", "P -3 m 1",
    "P -3 c 1", "R -3 m", "R -3 c", "P 6", "P 61", "P 65", "P 62", "P 64", "P 63", "P -6", "P 6/m",
    "P 63/m", "P 6 2 2", "P 61 2 2", "P 65 2 2", "P 62 2 2", "P 64 2 2", "P 63 2 2", "P 6 m m", "P 6 c c",
    "P 63 c m", "P 63 m c", "P -6 m 2", "P -6 c 2", "P -6 2 m", "P -6 2 c", "P 6/m m m", "P 6/m c c",
    "P 63/m c m", "P 63/m m c", "P 2 3", "F 2 3", "I 2 3", "P 21 3", "I 21 3", "P m -3", "P n -3", "F m -3",
    "F d -3", "I m -3", "P a -3", "I a -3", "P 4 3 2", "P 42 3 2", "F 4 3 2", "F 41 3 2", "I 4 3 2",
    "P 43 3 2", "P 41 3 2", "I 41 3 2", "P -4 3 m", "F -4 3 m", "I -4 3 m", "P -4 3 n", "F -4 3 c",
    "I -4 3 d", "P m -3 m", "P n -3 n", "P m -3 n", "P n -3 m", "F m -3 m", "F m -3 c", "F d -3 m",
    "F d -3 c", "I m -3 m", "I a -3 d"};

// ---- TAtom ----

namespace {

// Large atom arrays are advised to be backed by huge pages: filling them
// otherwise takes one fault and one zeroed page every 4 KB.
void* AdvisedBlock(size_t bytes) {
  void* block = ::operator new[](bytes);
  AdviseHugePages(block, bytes);
  return block;
}

}  // namespace

void* TAtom::operator new[](size_t bytes) { return AdvisedBlock(bytes); }
void TAtom::operator delete[](void* block) noexcept { ::operator delete[](block); }
void* SAtom::operator new[](size_t bytes) { return AdvisedBlock(bytes); }
void SAtom::operator delete[](void* block) noexcept { ::operator delete[](block); }

TAtom::TAtom(const TAtom* other) : coordinationShape(nullptr) { *this = *other; }

TAtom::TAtom(const TAtom& other) : coordinationShape(nullptr) { *this = other; }

TAtom& TAtom::operator=(const TAtom& other) {
  if (this == &other) return *this;
  // An atom's own shape stays with it; the copy gets none.
  TCoordinationShape* ownShape = coordinationShape;
  symbol = other.symbol;
  std::memcpy(tag, other.tag, sizeof(tag));
  tag[4] = '\0';
  atomicNumber = other.atomicNumber;
  type = other.type;
  x = other.x;
  y = other.y;
  z = other.z;
  debyeWaller = other.debyeWaller;
  occupancy = other.occupancy;
  radius = other.radius;
  coordinationShape = ownShape;
  color = other.color;
  drawingState = other.drawingState;
  opacity = other.opacity;
  basisIndex = other.basisIndex;
  siteIndex = other.siteIndex;
  std::copy(std::begin(other.neighbors), std::end(other.neighbors), std::begin(neighbors));
  displayFlags = other.displayFlags;
  refinementGroup = other.refinementGroup;
  refinementFlags = other.refinementFlags;
  return *this;
}

TAtom::~TAtom() {
  delete coordinationShape;
  coordinationShape = nullptr;
}

// ---- SAtom, TAtomList ----

SAtom& SAtom::operator=(const SAtom& other) {
  if (this == &other) return *this;
  atom = other.atom;
  screenX = other.screenX;
  screenY = other.screenY;
  screenDepth = other.screenDepth;
  viewX = other.viewX;
  viewY = other.viewY;
  viewZ = other.viewZ;
  scale = other.scale;
  screenRadius = other.screenRadius;
  siteIndex = other.siteIndex;
  atomIndex = other.atomIndex;
  owner = other.owner;
  drawingState = other.drawingState;
  refinementGroup = other.refinementGroup;
  return *this;
}

TAtomList::TAtomList(int64_t n) : count(n), atoms(n > 0 ? new TAtom[size_t(n)] : nullptr) {}

TAtomList::~TAtomList() {
  delete[] atoms;
  atoms = nullptr;
  count = 0;
}

// ---- element data ----

void ResetAtomDataToBuiltIn() {
  for (int z = 1; z <= kNumTabulatedElements; ++z) {
    gCovRad[z - 1] = kBuiltInCovRad[z - 1];
    gColors[z - 1] = BuiltInColor(z);
  }
  ClearAtomDataList();
}

int LoadAtomDataFromText(const QByteArray& text) {
  ClearAtomDataList();
  QByteArray buffer = text;
  char* cursor = buffer.data();
  char line[512];
  int read = 0;
  while (ReadLine(line, sizeof(line), &cursor)) {
    char symbol[8] = {0};
    float radius = 0, red = 0, green = 0, blue = 0;
    if (std::sscanf(line, "%7s %f %f %f %f", symbol, &radius, &red, &green, &blue) != 5) break;
    auto* record = new AtomDataRecord;
    std::memcpy(record->symbol, symbol, sizeof(symbol));
    record->radius = radius;
    auto channel = [](float v) { return uint16_t(std::clamp(v, 0.0f, 1.0f) * 65535.0f); };
    record->color = AtomColor{channel(red), channel(green), channel(blue), 0, 1.0f};
    int z = atomno(symbol);
    if (z >= 1 && z <= kNumTabulatedElements) {
      gColors[z - 1] = record->color;
      gCovRad[z - 1] = radius;
    }
    gAtomDataList.append(record);
    ++read;
  }
  return read;
}

void LoadAtomData() {
  const QString path = QStringLiteral(":/Datafiles") + "/CovalentRadii.txt";
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    PutMessage(QStringLiteral("Unable to open file\n") + path);
    return;
  }
  LoadAtomDataFromText(QString::fromUtf8(file.readAll()).toLatin1());
}

int atomno(const char* label) {
  if (!label || label[0] == '\0') return -1;
  char text[32];
  std::strncpy(text, label, sizeof(text) - 1);
  text[sizeof(text) - 1] = '\0';
  if (std::strlen(text) > 2) text[2] = '\0';
  int z = MatchSymbol(text);
  if (z > 0) return z;
  text[1] = '\0';
  return MatchSymbol(text);
}

QString AtomRadiusRefusal(double radius) {
  return QString("radius = %1 Å is outside %2 to %3 Å").arg(radius, 0, 'g').arg(-kMaxAtomRadius).arg(kMaxAtomRadius);
}

int FarSiteAxis(const double coordinates[3], const double lengths[3]) {
  for (int k = 0; k < 3; ++k) {
    const double distance = coordinates[k] * lengths[k];
    if (!std::isfinite(distance) || std::fabs(distance) > kFarthestSite) return k;
  }
  return -1;
}

QString FarSiteText(const double coordinates[3], const double lengths[3], int axis) {
  const double distance = coordinates[axis] * lengths[axis];
  const QString where = std::isfinite(distance) ? QString("%1 Å").arg(distance, 0, 'g')
                                                : QString("%1 of the cell's edge").arg(coordinates[axis], 0, 'g');
  return QString("lies farther than %1 Å from the origin (%2 = %3)")
      .arg(kFarthestSite, 0, 'g')
      .arg(QChar("xyz"[axis]))
      .arg(where);
}

void SetCovalentRadiusAndColor(TAtom* atom) {
  if (!atom || !atom->symbol) return;
  for (const AtomDataRecord* record : gAtomDataList) {
    if (STRCMP(atom->symbol, record->symbol) == 0) {
      atom->radius = record->radius;
      atom->color = record->color;
      return;
    }
  }
}

float atomicRadius(const char* symbol) {
  if (!symbol) return 1.0f;
  for (const AtomDataRecord* record : gAtomDataList)
    if (STRCMP(symbol, record->symbol) == 0) return record->radius;
  return 1.0f;
}

float atomicRadius(int atomicNumber) {
  if (atomicNumber < 1 || atomicNumber > kNumElementSymbols) return 1.0f;
  return atomicRadius(chemsymb[atomicNumber - 1]);
}

bool setChemicalSymbolAndTag(TAtom* atom, const char* label) {
  if (!atom || !label) return false;
  char text[33];
  std::strncpy(text, label, 32);
  text[32] = '\0';
  const size_t length = std::strlen(text);
  if (length == 0) return false;
  int z = -1;
  const char* tag = nullptr;
  char part[3] = {0, 0, 0};
  if (length == 1) {
    z = MatchSymbol(text);
  } else {
    part[0] = text[0];
    part[1] = text[1];
    z = MatchSymbol(part);
    if (z > 0) {
      if (length > 2) tag = text + 2;
    } else {
      part[1] = '\0';
      z = MatchSymbol(part);
      if (z > 0) tag = text + 1;
    }
  }
  if (z < 1) return false;
  atom->symbol = chemsymb[z - 1];
  atom->atomicNumber = int16_t(z);
  if (tag) CopyTag(atom->tag, tag);
  return true;
}

bool setChemicalSymbolAndTag(TAtom* atom, const QString& label) {
  return setChemicalSymbolAndTag(atom, label.toUtf8().constData());
}

int SetAtomTypes(TAtom* atoms, int n) {
  if (!atoms || n <= 0) return 0;
  int numTypes = 0;
  for (int i = 0; i < n; ++i) {
    int found = 0;
    for (int j = 0; j < i && !found; ++j)
      if (atoms[j].symbol == atoms[i].symbol && atoms[j].debyeWaller == atoms[i].debyeWaller) found = atoms[j].type;
    atoms[i].type = found ? found : ++numTypes;
  }
  SortAtomsByType(atoms, n);
  return numTypes;
}

namespace {

// Large atom arrays are copied and moved in parts of at least this many.
constexpr size_t kAtomsPerThread = 32768;

}  // namespace

void CopyAtoms(const TAtom* from, TAtom* to, size_t n) {
  RunInParts(n, kAtomsPerThread, [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) to[i] = from[i];
  });
}

void CopyAtomsInPieces(const TAtom* from, TAtom* atoms, size_t n, AtomCopiesFinish finish, void* context) {
  // Copies are finished in blocks small enough to stay in the cache.
  constexpr size_t kFinishedTogether = 256;
  // The copies are taken in pieces by whichever thread is free, so that a
  // thread slowed by other work beside it leaves its share to the others.
  constexpr size_t kPiece = 8192;
  const size_t pieces = (n + kPiece - 1) / kPiece;
  std::atomic<size_t> nextPiece{0};
  RunInParts(n, kAtomsPerThread, [&](size_t, size_t) {
    for (size_t piece = nextPiece++; piece < pieces; piece = nextPiece++) {
      const size_t end = std::min(n, (piece + 1) * kPiece);
      for (size_t b = piece * kPiece; b < end; b += kFinishedTogether) {
        const size_t e = std::min(end, b + kFinishedTogether);
        for (size_t i = b; i < e; ++i) atoms[i] = from[i];
        if (finish) finish(context, atoms, b, e);
      }
    }
  });
}

TAtom* NewAtomCopies(const TAtom* from, size_t n, AtomCopiesFinish finish, void* context) {
  std::unique_ptr<TAtom[]> atoms(new TAtom[std::max<size_t>(n, 1)]);
  CopyAtomsInPieces(from, atoms.get(), n, finish, context);
  return atoms.release();
}

TAtom* NewAtomsWhileRunning(size_t n, const std::function<void()>& work) {
  std::unique_ptr<TAtom[]> atoms;
  const auto make = [&] { atoms.reset(new TAtom[std::max<size_t>(n, 1)]); };
  // A small array is made after the work, on the calling thread.
  if (n < kAtomsPerThread || EngineThreadCount() < 2) {
    work();
    make();
  } else {
    RunParts(2, [&](int part) { part == 0 ? work() : make(); });
  }
  return atoms.release();
}

namespace {

// PermuteAtoms for many atoms: the atoms are copied in their new order to a
// block beside them and back, each part of the places on a thread of its
// own (the copies leave the shapes where they are).
void PermuteAtomsInParts(TAtom* atoms, const std::vector<int64_t>& order) {
  const size_t n = order.size();
  auto* moved = static_cast<TAtom*>(AdvisedBlock(n * sizeof(TAtom)));
  RunInParts(n, kAtomsPerThread, [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) new (moved + i) TAtom(atoms[size_t(order[i])]);
  });
  std::vector<TCoordinationShape*> shapes(n);
  for (size_t i = 0; i < n; ++i) shapes[i] = atoms[size_t(order[i])].coordinationShape;
  RunInParts(n, kAtomsPerThread, [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) {
      atoms[i] = moved[i];
      atoms[i].coordinationShape = shapes[i];
      moved[i].~TAtom();
    }
  });
  ::operator delete[](moved);
}

}  // namespace

void PermuteAtoms(TAtom* atoms, const std::vector<int64_t>& order) {
  const size_t n = order.size();
  if (n >= 2 * kAtomsPerThread && EngineThreadCount() > 1) {
    bool moves = false;
    for (size_t i = 0; i < n && !moves; ++i) moves = size_t(order[i]) != i;
    if (moves) PermuteAtomsInParts(atoms, order);
    return;
  }
  std::vector<TCoordinationShape*> shapes(n);
  for (size_t i = 0; i < n; ++i) shapes[i] = atoms[i].coordinationShape;
  // Cycle by cycle: the first atom of a cycle waits aside while the others
  // move up (copies leave the shapes where they are).
  std::vector<bool> placed(n, false);
  for (size_t start = 0; start < n; ++start) {
    if (placed[start] || size_t(order[start]) == start) continue;
    TAtom first(atoms[start]);
    size_t at = start;
    while (true) {
      placed[at] = true;
      const size_t from = size_t(order[at]);
      if (from == start) {
        atoms[at] = first;
        break;
      }
      atoms[at] = atoms[from];
      at = from;
    }
  }
  for (size_t i = 0; i < n; ++i) atoms[i].coordinationShape = shapes[size_t(order[i])];
}

void SortAtomsByType(TAtom* atoms, int n) {
  if (!atoms) return;
  const auto type = [&](int64_t i) { return atoms[i].type; };
  const auto outOfOrder = [](int32_t a, int32_t b) { return a > b; };
  if (KeysInOrder(n, type, outOfOrder)) return;
  const auto order = ShellSortOrder<int32_t>(n, type, outOfOrder);
  PermuteAtoms(atoms, order);
}

void SortAtomsByZ(TAtom* atoms, int64_t n, SortDirection direction) {
  if (!atoms || (direction != kSortIncreasing && direction != kSortDecreasing)) return;
  const auto z = [&](int64_t i) { return atoms[i].z; };
  const auto outOfOrder = [&](double a, double b) { return direction == kSortDecreasing ? a < b : a > b; };
  if (KeysInOrder(n, z, outOfOrder)) return;
  PermuteAtoms(atoms, ShellSortOrder<double>(n, z, outOfOrder));
}

void SortBondsByLength(TBondList* list, int start, int n, SortDirection direction) {
  if (!list || start < 0 || n <= 0 || start + n > list->GetNumberOfBonds()) return;
  auto bond = [&](int64_t i) { return list->GetBond(int(start + i)); };
  ShellSort(
      n,
      [&](int64_t a, int64_t b) {
        return direction == kSortIncreasing ? bond(a)->mMaxLength < bond(b)->mMaxLength
                                            : bond(a)->mMaxLength > bond(b)->mMaxLength;
      },
      [&](int64_t a, int64_t b) {
        TBondData temporary(bond(a));
        *bond(a) = *bond(b);
        *bond(b) = temporary;
      });
}

int CopyAtomsToBasisAndCheckForDuplicates(const TAtom* source, TAtom* target, int n) {
  int copied = 0;
  for (int i = 0; i < n; ++i) {
    bool duplicate = false;
    for (int j = 0; j < copied && !duplicate; ++j)
      duplicate = target[j].atomicNumber == source[i].atomicNumber && std::fabs(target[j].x - source[i].x) < 1e-7 &&
                  std::fabs(target[j].y - source[i].y) < 1e-7 && std::fabs(target[j].z - source[i].z) < 1e-7;
    if (!duplicate) target[copied++] = source[i];
  }
  return copied;
}

double CheckIrratNum(double v) {
  for (double f : {1.0 / 3.0, 2.0 / 3.0, 1.0 / 6.0, 5.0 / 6.0})
    if (std::fabs(v - f) < 1e-4) return f;
  return v;
}

void StructureFileReadError(const char* text) { PutMessage(text); }

namespace {

QByteArray NormalisedSymbol(const char* symbol) {
  QByteArray out;
  for (const char* p = symbol; p && *p; ++p)
    if (!std::isspace(static_cast<unsigned char>(*p))) out.append(char(std::toupper(static_cast<unsigned char>(*p))));
  return out;
}

int FindNormalisedSymbol(const QByteArray& wanted, int first, int last) {
  for (int n = first; n <= last; ++n)
    if (NormalisedSymbol(gSpaceGroupSymbol[n - 1]) == wanted) return n;
  return 0;
}

}  // namespace

int16_t GetSpacegroupFromHMSymbol(const char* symbol) {
  const QByteArray wanted = NormalisedSymbol(symbol);
  if (wanted.isEmpty()) return 1;
  if (int n = FindNormalisedSymbol(wanted, 1, 230)) return int16_t(n);
  // A full monoclinic symbol with unique axis b: lattice letter, 1, the
  // b-axis part, 1 (P 1 21/c 1 is P 21/c).
  if (wanted.size() >= 4 && wanted[1] == '1' && wanted.endsWith('1')) {
    QByteArray shortForm = wanted.left(1) + wanted.mid(2, wanted.size() - 3);
    if (int n = FindNormalisedSymbol(shortForm, 3, 15)) return int16_t(n);
  }
  return 1;
}
