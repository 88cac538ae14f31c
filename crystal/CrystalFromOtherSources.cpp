// Crystals made from other sources than a structure record: an array of
// atoms with Cartesian positions (a P 1 box around them) and the two
// structure-data records of CIF text and of the database search. The crystal
// made from a specimen is built in the specimen's library
// (CrystalFromSpecimen.cpp), the one made from a projected view beside the
// view (simulation/ui/specimen/).
//
// A source the crystal cannot be made of is refused with a const char* text
// that names the fault (an element that is not one, no atoms, a cell
// without volume, an operator that cannot be read); the text stays valid
// until the next refusal.
#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/numeric/NumericHelpers.h"
#include "core/progress/ParallelParts.h"
#include "crystal/CrystalStructureData.h"
#include "crystal/CrystalStructureRecords.h"
#include "crystal/TCrystal.h"
#include "crystal/TCrystalStructureData.h"
#include <vector>

void RefuseCrystalSource(const QString& text) {
  static QByteArray refusal;
  refusal = text.toLatin1();
  throw static_cast<const char*>(refusal.constData());
}

void CheckCrystalSourceCell(double a, double b, double c, double alpha, double beta, double gamma) {
  for (double v : {a, b, c})
    if (!(v > 0.0) || !std::isfinite(v)) RefuseCrystalSource("The cell has an edge that is not a positive length");
  const double ca = std::cos(alpha), cb = std::cos(beta), cg = std::cos(gamma);
  for (double angle : {alpha, beta, gamma})
    if (!(angle > 0.0 && angle < M_PI)) RefuseCrystalSource("The cell has an angle outside 0 to 180 degrees");
  if (1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg <= 1e-12)
    RefuseCrystalSource("The cell angles close no cell");
}

// The steps every constructor ends with: cosines, volume, reciprocal cell,
// orthogonalisation and metric, the unit-cell atoms (expand: by the
// operators), a view of one cell in the display rectangle, and the
// scattering factors of the atom types.
void TCrystal::CompleteFromSource(const QRect& display, bool keepTrigonometry, bool expand) {
  if (!keepTrigonometry) {
    mCosAlpha = std::cos(mAlpha), mCosBeta = std::cos(mBeta), mCosGamma = std::cos(mGamma);
    mSinAlpha = std::sin(mAlpha), mSinBeta = std::sin(mBeta), mSinGamma = std::sin(mGamma);
  }
  mVolume = mA * mB * mC *
            std::sqrt(std::max(0.0, 1.0 - mCosAlpha * mCosAlpha - mCosBeta * mCosBeta - mCosGamma * mCosGamma +
                                        2.0 * mCosAlpha * mCosBeta * mCosGamma));
  mDisplayRotation = 1.0;
  mCrossSectionDirection = TVector{0.0, 0.0, 1.0, 0.0};
  mZoneAxis = TVector{0.0, 0.0, 1.0, 0.0};
  mViewDirection = TVector{0.0, 0.0, 1.0, 0.0};
  mNumCellsA = mNumCellsB = mNumCellsC = 1;
  mAtomSizeFactor = 0.5f;
  mWindowFraction = 0.85f;
  mDisplayDimensions[0] = float(mA), mDisplayDimensions[1] = float(mB), mDisplayDimensions[2] = float(mC);
  SetReciprocalSpace();
  SetTMatrix();
  SetSMatrix();
  if (expand) {
    ReallocateCellAtoms();
    if (mNumBasisAtoms > 0 && mNumSymops > 0)
      ApplySymmops();
    else
      mNumAtoms = mNumCellAtoms = mNumCellAtoms2 = 0;
  }
  CreateView(1, 1, 1);
  mDisplayRect = display;
  mDisplayWidth = int16_t(display.width());
  mDisplayHeight = int16_t(display.height());
  mMagnification = 1.0f;
  SetTransformationMatrix(mZoneAxis);
  CreateUnitCellViewAtoms();
  updateScatteringFactors();
}

void TCrystal::SetP1Operators() {
  for (TMatrix& m : mSymops) m = 1.0;
  std::memset(mSymopText, 0, sizeof mSymopText);
  std::strcpy(mSymopText[0], "x,y,z");
  DecodeGeneralSymop(mSymopText[0], &mSymops[0]);
  mNumSymops = 1;
  mSpaceGroup = 1;
  mSecondSetting = mHexagonal = false;
}

TCrystal::TCrystal(TAtom* atoms, int n) : TCrystal() {
  if (!atoms || n <= 0) RefuseCrystalSource("The crystal has no atoms");
  for (int i = 0; i < n; ++i)
    if (atoms[i].atomicNumber < 1 || atoms[i].atomicNumber > kNumTabulatedElements)
      RefuseCrystalSource(QString("Atom %1 has no known element (atomic number %2)").arg(i + 1).arg(atoms[i].atomicNumber));
  // The box around the atoms with 2 A on every side (single precision).
  float low[3] = {1e20f, 1e20f, 1e20f}, high[3] = {-1e20f, -1e20f, -1e20f};
  for (int i = 0; i < n; ++i) {
    const float p[3] = {float(atoms[i].x), float(atoms[i].y), float(atoms[i].z)};
    for (int k = 0; k < 3; ++k) {
      if (!std::isfinite(p[k])) RefuseCrystalSource(QString("Atom %1 has a position that is not a number").arg(i + 1));
      low[k] = std::min(low[k], p[k]), high[k] = std::max(high[k], p[k]);
    }
  }
  mA = (high[0] + 2.0f) - (low[0] - 2.0f);
  mB = (high[1] + 2.0f) - (low[1] - 2.0f);
  mC = (high[2] + 2.0f) - (low[2] - 2.0f);
  for (int i = 0; i < n; ++i) {
    TAtom& atom = atoms[i];
    atom.x = (atom.x - (low[0] - 2.0f)) / mA;
    atom.y = (atom.y - (low[1] - 2.0f)) / mB;
    atom.z = (atom.z - (low[2] - 2.0f)) / mC;
    atom.symbol = chemsymb[atom.atomicNumber - 1];
    atom.radius = gCovRad[atom.atomicNumber - 1];
    atom.color = gColors[atom.atomicNumber - 1];
    atom.siteIndex = i;
  }
  delete[] mBasisAtoms;
  mBasisAtoms = atoms;  // taken over
  mNumBasisAtoms = n;
  SetP1Operators();
  SortAtomsByElementAndSetTypes();
  mAlpha = mBeta = mGamma = M_PI / 2.0;
  mCosAlpha = mCosBeta = mCosGamma = 0.0;
  mSinAlpha = mSinBeta = mSinGamma = 1.0;
  CompleteFromSource(QRect(), true, true);
  mUpdatePending = mStructureChanged = true;
}

// Cell, sites and operators of a structure-data record.
void TCrystal::BuildFromSites(const UnitCell& cell, const QList<AtomSite>& sites,
                              const QList<SymmetryOperation>& operations, int spaceGroupNumber) {
  CheckCrystalSourceCell(cell.a, cell.b, cell.c, cell.alpha * M_PI / 180.0, cell.beta * M_PI / 180.0, cell.gamma * M_PI / 180.0);
  if (sites.isEmpty()) RefuseCrystalSource("The structure has no atom sites");
  if (operations.size() > kMaxSymops)
    RefuseCrystalSource(QString("The structure has %1 symmetry operators; a crystal holds at most %2")
               .arg(operations.size())
               .arg(kMaxSymops));
  if (int64_t(sites.size()) * operations.size() > std::numeric_limits<int32_t>::max())
    RefuseCrystalSource("The structure has more atoms than a crystal holds");

  qsizetype failed = -1;
  TAtom* basis = AtomsOfSites(sites, true, &failed);
  if (!basis)
    RefuseCrystalSource(
        QString("Site %1 names no known element (\"%2\")").arg(sites[failed].label, sites[failed].typeSymbol));

  for (TMatrix& m : mSymops) m = 1.0;
  std::memset(mSymopText, 0, sizeof mSymopText);
  for (qsizetype k = 0; k < operations.size(); ++k) {
    QString compact = operations[k].operation;
    compact.remove(' ');
    const QByteArray text = compact.toLatin1().left(63);
    if (!DecodeGeneralSymop(text.constData(), &mSymops[k])) {
      delete[] basis;
      RefuseCrystalSource(QString("The symmetry operator \"%1\" cannot be read").arg(operations[k].operation));
    }
    std::memcpy(mSymopText[k], text.constData(), size_t(text.size()));
  }
  mNumSymops = int32_t(operations.size());
  mSpaceGroup = int16_t(spaceGroupNumber >= 1 && spaceGroupNumber <= 230 ? spaceGroupNumber : 1);

  delete[] mBasisAtoms;
  mBasisAtoms = basis;
  mNumBasisAtoms = int32_t(sites.size());
  mA = cell.a, mB = cell.b, mC = cell.c;
  mAlpha = cell.alpha * M_PI / 180.0;
  mBeta = cell.beta * M_PI / 180.0;
  mGamma = cell.gamma * M_PI / 180.0;
  SetAtomTypes();
  CompleteFromSource(QRect(QPoint(0, 0), QPoint(749, 619)), false, true);
  mUpdatePending = mStructureChanged = true;
}

void TCrystal::SetSettingSymbol(const QString& symbol) {
  mSettingSymbol = symbol;
  mSettingGroup = mSpaceGroup;
  mSettingOperators = mNumSymops;
}

QString TCrystal::SettingSymbol() const {
  return mSettingGroup == mSpaceGroup && mSettingOperators == mNumSymops ? mSettingSymbol : QString();
}

TCrystal::TCrystal(CrystalStructureData const& data) : TCrystal() {
  BuildFromSites(data.unitCell, data.allAtoms, data.symmetryOperations, data.spaceGroupNumber);
}

TCrystal::TCrystal(TCrystalStructureData const& data) : TCrystal() {
  BuildFromSites(data.unitCell, data.allAtoms, data.symmetryOperations, data.spaceGroupNumber);
  mSecondSetting = data.secondSetting;
  SetSettingSymbol(data.settingSymbol);
}

namespace {

constexpr size_t kSitesPerPart = 32768;

// Each site's atomic number, each distinct type symbol of a part looked up
// once (sites mostly repeat a few); false, with *failedSite the first site
// of no known element, when there is one.
bool ElementsOfSites(const QList<AtomSite>& sites, std::vector<int16_t>* z, qsizetype* failedSite) {
  constexpr qsizetype kKnownTypes = 16;
  z->assign(size_t(sites.size()), 0);
  std::atomic<qsizetype> failed{std::numeric_limits<qsizetype>::max()};
  RunInParts(size_t(sites.size()), kSitesPerPart, [&](size_t firstSite, size_t endSite) {
    QList<QString> knownTypes;
    std::vector<int> knownZ;
    for (qsizetype i = qsizetype(firstSite); i < qsizetype(endSite); ++i) {
      const QString& symbol = sites[i].typeSymbol;
      const qsizetype known = knownTypes.indexOf(symbol);
      const int element = known >= 0 ? knownZ[size_t(known)] : ElementNumberOfSymbol(symbol);
      if (known < 0 && knownTypes.size() < kKnownTypes) {
        knownTypes.append(symbol);
        knownZ.push_back(element);
      }
      if (element < 1) {
        qsizetype before = failed.load();
        while (i < before && !failed.compare_exchange_weak(before, i)) {
        }
        return;
      }
      (*z)[size_t(i)] = int16_t(element);
    }
  });
  if (failed.load() == std::numeric_limits<qsizetype>::max()) return true;
  *failedSite = failed.load();
  return false;
}

// The atoms of the sites, atom k of site order[k] (null: of site k), in
// parts on several threads: element, position, occupancy, B, the type of
// its site when types are given, and radius and colour from the element
// data (looked up once per element; an atom of an element the data do not
// list keeps the default ones, as AtomOfSite leaves them).
TAtom* MakeAtomsOfSites(const QList<AtomSite>& sites, const std::vector<int16_t>& z, const std::vector<int64_t>* order,
                        bool withSiteIndex, const std::vector<int32_t>* types = nullptr) {
  std::vector<TAtom> ofElement(size_t(kNumElementSymbols) + 1);
  std::vector<bool> used(ofElement.size(), false);
  for (int16_t element : z) used[size_t(element)] = true;
  for (size_t element = 1; element < ofElement.size(); ++element) {
    if (!used[element]) continue;
    ofElement[element].atomicNumber = int16_t(element);
    ofElement[element].symbol = chemsymb[element - 1];
    SetCovalentRadiusAndColor(&ofElement[element]);
  }
  auto* atoms = new TAtom[size_t(std::max<qsizetype>(sites.size(), 1))];
  RunInParts(size_t(sites.size()), kSitesPerPart, [&](size_t first, size_t end) {
    constexpr size_t kAhead = 16;
    for (size_t k = first; k < end; ++k) {
      const size_t i = order ? size_t((*order)[k]) : k;
      // The sites are read in the order given, mostly far apart: the
      // processor is asked for a site some atoms ahead.
      if (order && k + kAhead < end) {
        const AtomSite& ahead = sites[qsizetype((*order)[k + kAhead])];
        __builtin_prefetch(&ahead.x);
        __builtin_prefetch(&ahead.debyeWaller);
      }
      const AtomSite& site = sites[qsizetype(i)];
      const TAtom& element = ofElement[size_t(z[i])];
      TAtom& atom = atoms[k];
      atom.atomicNumber = element.atomicNumber;
      atom.symbol = element.symbol;
      atom.x = site.x, atom.y = site.y, atom.z = site.z;
      atom.occupancy = site.occupancy;
      atom.debyeWaller = site.debyeWaller;
      atom.siteIndex = withSiteIndex ? int32_t(i) : -1;
      atom.radius = element.radius;
      atom.color = element.color;
      if (types) atom.type = (*types)[i];
    }
  });
  return atoms;
}

}  // namespace

TAtom* AtomsOfSites(const QList<AtomSite>& sites, bool withSiteIndex, qsizetype* failedSite) {
  std::vector<int16_t> z;
  if (!ElementsOfSites(sites, &z, failedSite)) return nullptr;
  return MakeAtomsOfSites(sites, z, nullptr, withSiteIndex);
}

TAtom* AtomsOfSitesSortedByElementAndType(const QList<AtomSite>& sites, qsizetype* failedSite, int* numTypes,
                                          SortedBasisPlaces* places) {
  std::vector<int16_t> z;
  if (!ElementsOfSites(sites, &z, failedSite)) return nullptr;
  std::vector<AtomTypeKey> keys(z.size());
  RunInParts(keys.size(), kSitesPerPart, [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) keys[i] = {chemsymb[z[i] - 1], sites[qsizetype(i)].debyeWaller, z[i], 1};
  });
  std::vector<int32_t> types;
  const std::vector<int64_t> order = ElementAndTypeOrder(keys, &types, numTypes);
  TAtom* atoms = MakeAtomsOfSites(sites, z, &order, false, &types);
  if (places) {
    // From the elements and types of the sites in their order.
    places->elementRunStarts.clear();
    places->firstOfType.assign(size_t(std::max(*numTypes, 0)), -1);
    for (size_t k = 0; k < order.size(); ++k) {
      const size_t i = size_t(order[k]);
      if (k == 0 || z[i] != z[size_t(order[k - 1])]) places->elementRunStarts.push_back(int(k));
      const int32_t t = types[i] - 1;
      if (t >= 0 && t < *numTypes && places->firstOfType[size_t(t)] < 0) places->firstOfType[size_t(t)] = int(k);
    }
  }
  return atoms;
}

bool AtomOfSite(const AtomSite& site, int index, TAtom* atom) {
  const int z = ElementNumberOfSymbol(site.typeSymbol);
  if (z < 1) return false;
  atom->atomicNumber = int16_t(z);
  atom->symbol = chemsymb[z - 1];
  atom->x = site.x, atom->y = site.y, atom->z = site.z;
  atom->occupancy = site.occupancy;
  atom->debyeWaller = site.debyeWaller;
  atom->siteIndex = int32_t(index);
  SetCovalentRadiusAndColor(atom);
  return true;
}
