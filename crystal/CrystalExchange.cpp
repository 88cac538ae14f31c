// The crystal's exchange with molecular formats: XYZ files of the shown
// atoms, the unit cell as a PDB file, and the basis atoms pushed into and
// rebuilt from a PDB structure.
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/numeric/Messages.h"
#include "crystal/CoordinationShape.h"
#include "crystal/CrystalFiles.h"
#include "crystal/CrystalPDB.h"
#include "crystal/CrystalStructureRecords.h"
#include "crystal/StructureTextFile.h"
#include "crystal/SymmetryOperators.h"
#include "crystal/TCrystal.h"
#include "crystal/XYZStructureFile.h"

namespace {

void AppendXYZLine(QByteArray& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendXYZLine(QByteArray& out, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  out.append(text, std::clamp(n, 0, int(sizeof text) - 1));
}

// The XYZ file of the shown atoms in `written` (all of them when empty),
// each written at the position `place` gives it.
template <typename Place>
QByteArray FormatXYZ(const TCrystal& c, std::span<const SAtom> shownAtoms, Place place,
                     const std::vector<int>& written = {}) {
  QByteArray out;
  QByteArray name(c.mName);
  name.replace('\n', ' ').replace('\r', ' ');
  const bool all = written.empty();
  AppendXYZLine(out, "%d\n", all ? int(shownAtoms.size()) : int(written.size()));
  out.append(name).append('\n');
  const int n = all ? int(shownAtoms.size()) : int(written.size());
  for (int i = 0; i < n; ++i) {
    const SAtom& shown = shownAtoms[size_t(all ? i : written[size_t(i)])];
    const TVector p = place(shown);
    AppendXYZLine(out, "%s %f %f %f\n", shown.atom.symbol ? shown.atom.symbol : "X", p.x, p.y, p.z);
  }
  return out;
}

// The shown atoms of the block of cells without the copies the view adds on
// its far faces, edges and corner so that the block looks closed: each is
// the periodic image of an atom on the opposite face, and a file of the
// block must hold every atom once.
std::vector<int> AtomsOfTheBlock(const TCrystal& c, std::span<const SAtom> shownAtoms) {
  const double extent[3] = {double(std::max<int>(c.mNumCellsA, 1)), double(std::max<int>(c.mNumCellsB, 1)),
                            double(std::max<int>(c.mNumCellsC, 1))};
  std::vector<int> kept;
  std::vector<std::array<int64_t, 4>> seen;
  for (int i = 0; i < int(shownAtoms.size()); ++i) {
    const SAtom& shown = shownAtoms[size_t(i)];
    const double p[3] = {shown.atom.x, shown.atom.y, shown.atom.z};
    std::array<int64_t, 4> key{shown.atomIndex, 0, 0, 0};
    for (int axis = 0; axis < 3; ++axis) {
      double folded = std::fmod(p[axis], extent[axis]);
      if (folded < 0.0) folded += extent[axis];
      int64_t step = std::llround(folded * 1e5);
      if (step >= std::llround(extent[axis] * 1e5)) step = 0;
      key[size_t(axis) + 1] = step;
    }
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);
    kept.push_back(i);
  }
  return kept;
}

// The read order of a basis atom (kept in its site index), else its place.
int ReadOrder(const TCrystal& c, int basis) {
  if (basis < 0 || basis >= c.mNumBasisAtoms || !c.mBasisAtoms) return basis;
  const int order = c.mBasisAtoms[basis].siteIndex;
  return order >= 0 ? order : basis;
}

}  // namespace

QString PDBElementText(const PDBAtomRecord& atom, bool* fromElementColumn) {
  if (fromElementColumn) *fromElementColumn = false;
  const QString element = atom.element.trimmed();
  if (!element.isEmpty()) {
    if (fromElementColumn) *fromElementColumn = true;
    return element;
  }
  const QString name = atom.name.trimmed();
  if (name.isEmpty()) return "C";
  if (atom.rawName.size() == 4 && atom.rawName.at(0).isSpace()) {
    const QString first = name.left(1).toUpper();
    if (IsElementSymbol(first)) return first;
  }
  QString letters;
  for (const QChar ch : name)
    if (ch.isLetter()) letters.append(ch);
  if (letters.isEmpty()) return "C";
  const QString first = letters.left(1).toUpper();
  if (letters.size() == 1) return IsElementSymbol(first) ? first : QString("C");
  const QString two = first + letters.mid(1, 1).toLower();
  if (IsElementSymbol(two)) return two;
  return IsElementSymbol(first) ? first : QString("C");
}

bool TCrystal::SaveAsXYZFile(QString& path) {
  path = WithFileSuffix(path, "xyz");
  const std::span<SAtom> shown = ScreenAtoms();
  if (mType == FourCharCode("xsec")) {
    // A cross-section's atoms already stand in Angstrom, centred on the
    // section box; it holds no face copies.
    auto section = [](const SAtom& shown) { return TVector{shown.atom.x, shown.atom.y, shown.atom.z, 0.0}; };
    return WriteStructureBytes(path, FormatXYZ(*this, shown, section));
  }
  const TVector half{mNumCellsA / 2.0, mNumCellsB / 2.0, mNumCellsC / 2.0, 0.0};
  auto cartesian = [&](const SAtom& shown) {
    TVector p{shown.atom.x - half.x, shown.atom.y - half.y, shown.atom.z - half.z, 0.0};
    ConvertFromRelativeABCCoordinatesToXYZCoordinates(p);
    return p;
  };
  const std::vector<int> block = AtomsOfTheBlock(*this, shown);
  if (block.empty()) return WriteStructureBytes(path, FormatXYZ(*this, shown, cartesian));
  return WriteStructureBytes(path, FormatXYZ(*this, shown, cartesian, block));
}

bool TCrystal::SaveViewAsXYZFile(QString& path) {
  path = WithFileSuffix(path, "xyz");
  auto view = [](const SAtom& shown) { return TVector{shown.viewX, shown.viewY, shown.viewZ, 0.0}; };
  return WriteStructureBytes(path, FormatXYZ(*this, ScreenAtoms(), view));
}

PDBStructure MakePDBStructure(TCrystal& crystal) {
  PDBStructure pdb;
  pdb.cryst1.valid = true;
  pdb.cryst1.a = crystal.mA;
  pdb.cryst1.b = crystal.mB;
  pdb.cryst1.c = crystal.mC;
  pdb.cryst1.alpha = float(crystal.mAlpha * 180.0 / M_PI);
  pdb.cryst1.beta = float(crystal.mBeta * 180.0 / M_PI);
  pdb.cryst1.gamma = float(crystal.mGamma * 180.0 / M_PI);
  pdb.cryst1.spaceGroup = "P 1";
  pdb.cryst1.z = 1;
  pdb.cryst1.lineNumber = 0;
  pdb.hasCryst1 = true;

  // Residue n is the n-th symmetry image of the basis: it holds the n-th
  // copy of every basis atom, in the order the basis atoms were read
  // (residue 1 the atoms as read). An atom name then never repeats within a
  // residue, and every residue is one run of lines: readers drop or merge
  // atoms whose names repeat within a residue, and split residues.
  const int n = std::max(crystal.mNumAtoms, 0);
  std::vector<int> copyOf(static_cast<size_t>(n), 1), order(static_cast<size_t>(n));
  std::vector<int> copiesSoFar;
  for (int i = 0; i < n; ++i) {
    const int basis = std::max(ReadOrder(crystal, crystal.mAtoms[i].basisIndex), 0);
    if (size_t(basis) >= copiesSoFar.size()) copiesSoFar.resize(size_t(basis) + 1, 0);
    copyOf[size_t(i)] = ++copiesSoFar[size_t(basis)];
    order[size_t(i)] = i;
  }
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (copyOf[size_t(a)] != copyOf[size_t(b)]) return copyOf[size_t(a)] < copyOf[size_t(b)];
    return ReadOrder(crystal, crystal.mAtoms[a].basisIndex) < ReadOrder(crystal, crystal.mAtoms[b].basisIndex);
  });
  int serial = 0;
  for (int i : order) {
    const TAtom& atom = crystal.mAtoms[i];
    PDBAtomRecord record;
    record.recordName = "HETATM";
    record.serial = ++serial;
    const QString symbol = QString::fromLatin1(atom.symbol ? atom.symbol : "");
    record.name = symbol + QString::fromLatin1(atom.tag).trimmed();
    record.element = symbol;
    record.rawName = PDBStructure::formatAtomName(record);
    record.resName = "MOL";
    record.chainID = "A";
    record.resSeq = copyOf[size_t(i)];
    record.occupancy = atom.occupancy;
    record.tempFactor = atom.debyeWaller;
    TVector p{atom.x, atom.y, atom.z, 0.0};
    crystal.ConvertFromRelativeABCCoordinatesToXYZCoordinates(p);
    record.x = p.x, record.y = p.y, record.z = p.z;
    pdb.atoms.append(record);
  }
  pdb.updateCoordinateTransform();
  return pdb;
}

bool TCrystal::saveToPDBFIle(QString const& path) {
  if (mNumAtoms <= 0 || !mAtoms) return false;
  const QFileInfo info(path);
  if (info.exists() && !info.permission(QFile::WriteOwner)) {
    PutMessage(QString("You do not have the permission to modify existing file %1").arg(path));
    return false;
  }
  if (!MakePDBStructure(*this).save(path)) {
    PutMessage(QString("Error writing the file %1").arg(info.fileName()));
    return false;
  }
  return true;
}

void TCrystal::UpdatePDBStructure(PDBStructure* pdb) {
  if (!pdb || mNumBasisAtoms <= 0 || !mBasisAtoms) return;
  if (!pdb->transformValid) pdb->updateCoordinateTransform();
  const int records = int(pdb->atoms.size());
  if (records == 0) return;
  for (int i = 0; i < mNumBasisAtoms; ++i) {
    const TAtom& atom = mBasisAtoms[i];
    int target = atom.siteIndex;
    if (target < 0 || target >= records) {
      if (mNumBasisAtoms != records) continue;
      target = i;
    }
    PDBAtomRecord& record = pdb->atoms[target];
    pdb->fractionalToPDBCoordinates(atom.x, atom.y, atom.z, record.x, record.y, record.z);
    record.occupancy = atom.occupancy;
    record.tempFactor = atom.debyeWaller;
  }
}

void TCrystal::CheckPDBStructureFits(PDBStructure& pdb) const {
  // The cell the structure's coordinates refer to: its CRYST1 cell, or the
  // box around its atoms when it has none.
  pdb.updateCoordinateTransform();
  if (std::fabs(mA - pdb.cell[0]) > 0.1) throw "The axes A are not the same";
  if (std::fabs(mB - pdb.cell[1]) > 0.1) throw "The axes B are not the same";
  if (std::fabs(mC - pdb.cell[2]) > 0.1) throw "The axes C are not the same";
  if (mNumBasisAtoms != pdb.atoms.size()) throw "The number of atoms are not the same";
  for (const PDBAtomRecord& record : pdb.atoms) {
    bool fromColumn = false;
    const QString element = PDBElementText(record, &fromColumn);
    if (XYZElementNumber(element.toLatin1().constData()) < 1 && fromColumn) {
      static QByteArray refusal;
      refusal = QString("The element \"%1\" of atom %2 is not known").arg(element).arg(record.serial).toLatin1();
      throw refusal.constData();
    }
  }
}

void TCrystal::ModifyUsingPDBStructure(PDBStructure& pdb) {
  CheckPDBStructureFits(pdb);
  std::vector<TAtom> atoms(static_cast<size_t>(mNumBasisAtoms));
  for (int j = 0; j < mNumBasisAtoms; ++j) {
    const PDBAtomRecord& record = pdb.atoms[j];
    bool fromColumn = false;
    const QString element = PDBElementText(record, &fromColumn);
    int z = XYZElementNumber(element.toLatin1().constData());
    if (z < 1) z = 6;
    TAtom& atom = atoms[size_t(j)];
    atom.atomicNumber = int16_t(z);
    atom.symbol = chemsymb[z - 1];
    atom.type = 1;
    atom.occupancy = record.occupancy;
    atom.debyeWaller = record.tempFactor == 0.0 ? 0.5 : record.tempFactor;
    atom.basisIndex = j;
    atom.siteIndex = j;
    std::memset(atom.tag, 0, sizeof atom.tag);
    const QString name = record.name.trimmed();
    if (!fromColumn && name.startsWith(QLatin1String(atom.symbol), Qt::CaseInsensitive)) {
      const QByteArray rest = name.mid(int(std::strlen(atom.symbol))).toLatin1().left(4);
      std::memcpy(atom.tag, rest.constData(), size_t(rest.size()));
    }
    pdb.pdbToFractionalCoordinates(record.x, record.y, record.z, atom.x, atom.y, atom.z);
    atom.radius = gCovRad[z - 1];
    atom.color = gColors[z - 1];
    SetCovalentRadiusAndColor(&atom);
  }
  for (int j = 0; j < mNumBasisAtoms; ++j) {
    delete mBasisAtoms[j].coordinationShape;
    mBasisAtoms[j].coordinationShape = nullptr;
    mBasisAtoms[j] = atoms[size_t(j)];
  }
  // Atom types by element and B (every atom of type 1 would give all
  // elements one scattering factor).
  SetAtomTypes();
  ApplySymmops();
  CreateUnitCellViewAtoms();
  SetScreenPositions();
  UpdateViewAtoms();
  mAtomsEdited = true;
  mModified = true;
  mStructureChanged = true;
}
