// The steps of building a large crystal that share their work out to
// several threads or fold two passes into one give what the plain steps
// give: typing and sorting, the atoms of the sites and the unit-cell atoms.

#include <gtest/gtest.h>

#include <QFile>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/numeric/NumericHelpers.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/ParallelParts.h"
#include "tests/support/ProcessStatus.h"
#include "crystal/CoordinationShape.h"
#include "crystal/CrystalStructureRecords.h"
#include "crystal/SymmetryOperators.h"
#include "crystal/TCrystal.h"
#include "crystal/TCrystalStructureData.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/ExchangingShellSort.h"

namespace {

uint32_t Next(uint32_t* state) { return (*state = *state * 1664525u + 1013904223u) >> 8; }

// n sites of five elements, B from a few values (0 and -0 among them, a
// NaN now and then), in a random order.
std::vector<BasisSite> MixedSites(int n) {
  static const char* const kElements[5] = {"O", "Fe", "C", "N", "Si"};
  const double kB[5] = {0.5, 0.3, 0.0, -0.0, 1.25};
  std::vector<BasisSite> sites;
  uint32_t state = 77u + uint32_t(n);
  for (int i = 0; i < n; ++i) {
    const double b = Next(&state) % 97 == 0 ? std::nan("") : kB[Next(&state) % 5];
    sites.push_back({kElements[Next(&state) % 5], (Next(&state) % 100000) / 1e5, (Next(&state) % 100000) / 1e5,
                     (Next(&state) % 100000) / 1e5, 1.0, b});
  }
  return sites;
}

// The crystal's basis made of the sites, each atom marked with its site and
// every seventh given a shape of its own.
std::unique_ptr<TCrystal> CrystalOfSites(const std::vector<BasisSite>& sites) {
  EnsureCrystalResources();
  auto crystal = std::make_unique<TCrystal>();
  SetBasis(*crystal, sites);
  for (int i = 0; i < crystal->mNumBasisAtoms; ++i) {
    crystal->mBasisAtoms[i].siteIndex = i;
    if (i % 7 == 0) crystal->mBasisAtoms[i].coordinationShape = new TCoordinationShape(static_cast<TCrystalObject*>(nullptr));
  }
  return crystal;
}

// The basis in the order a Shell sort exchanging its atoms by element (the
// gaps halved from n / 2, equal elements never exchanged) leaves it in.
void ExchangeSortByElement(TCrystal& crystal) {
  std::vector<int16_t> elements(size_t(crystal.mNumBasisAtoms));
  for (size_t i = 0; i < elements.size(); ++i) elements[i] = crystal.mBasisAtoms[i].atomicNumber;
  PermuteAtoms(crystal.mBasisAtoms, ExchangingShellSortPlaces(elements));
}

}  // namespace

// Sorting by element and typing in one move leaves the atoms, their shapes
// and the type tables as the Shell sort by element and the typing one after
// the other do (70 000 atoms in parts on several threads where the machine
// has them).
TEST(LargeCrystal, ElementSortAndTypesInOneMoveEqualTheTwoSteps) {
  for (int n : {1, 2, 9, 1000, 70000}) {
    const std::vector<BasisSite> sites = MixedSites(n);
    auto twoSteps = CrystalOfSites(sites), oneMove = CrystalOfSites(sites);
    std::vector<TCoordinationShape*> shapes(size_t(n), nullptr);
    for (int i = 0; i < n; ++i) shapes[size_t(i)] = oneMove->mBasisAtoms[i].coordinationShape;
    ExchangeSortByElement(*twoSteps);
    twoSteps->SetAtomTypes();
    oneMove->SortAtomsByElementAndSetTypes();
    ASSERT_EQ(oneMove->mNumAtomTypes, twoSteps->mNumAtomTypes) << n;
    for (int t = 0; t < twoSteps->mNumAtomTypes; ++t) {
      EXPECT_EQ(oneMove->mTypeZ[t], twoSteps->mTypeZ[t]) << n << " type " << t;
      EXPECT_STREQ(oneMove->mTypeNames[t], twoSteps->mTypeNames[t]) << n << " type " << t;
    }
    ASSERT_EQ(oneMove->mAtomTypes->count, twoSteps->mAtomTypes->count) << n;
    for (int k = 0; k < twoSteps->mAtomTypes->count; ++k)
      EXPECT_EQ(oneMove->mAtomTypes->atoms[k].siteIndex, twoSteps->mAtomTypes->atoms[k].siteIndex) << n;
    for (int i = 0; i < n; ++i) {
      const TAtom &a = oneMove->mBasisAtoms[i], &b = twoSteps->mBasisAtoms[i];
      ASSERT_EQ(a.siteIndex, b.siteIndex) << n << " place " << i;
      EXPECT_EQ(a.type, b.type) << n << " place " << i;
      EXPECT_EQ(a.coordinationShape, shapes[size_t(a.siteIndex)]) << n << " place " << i;
    }
  }
}

// The types of many keys (read in runs on several threads) are numbered by
// the first place of their kind in the element order: one kind per symbol
// and B (-0 and 0 one B, each NaN a kind of its own); a key without a symbol
// keeps its own type.
TEST(LargeCrystal, TypesOfManyKeysAreNumberedByTheFirstPlaceOfTheirKind) {
  EnsureCrystalResources();
  for (int n : {5, 40000, 200000}) {
    const std::vector<BasisSite> sites = MixedSites(n);
    std::vector<AtomTypeKey> keys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const int z = atomno(sites[size_t(i)].element);
      keys[size_t(i)] = {i % 101 == 50 ? nullptr : chemsymb[z - 1], sites[size_t(i)].debyeWaller, int16_t(z), 7};
    }
    std::vector<int32_t> types;
    int numTypes = 0;
    const std::vector<int64_t> order = ElementAndTypeOrder(keys, &types, &numTypes);
    const std::vector<int64_t> byElement = ShellSortOrder<int16_t>(
        n, [&](int64_t i) { return keys[size_t(i)].z; }, [](int16_t a, int16_t b) { return a > b; });
    std::map<std::pair<const char*, double>, int> typeOfKind;
    int expectedTypes = 0;
    std::vector<int> expected(static_cast<size_t>(n), 0);
    for (int64_t place : byElement) {
      const AtomTypeKey& key = keys[size_t(place)];
      if (!key.symbol) {
        expected[size_t(place)] = key.type;
      } else if (std::isnan(key.b)) {
        expected[size_t(place)] = ++expectedTypes;
      } else {
        const auto [entry, added] = typeOfKind.try_emplace({key.symbol, key.b == 0.0 ? 0.0 : key.b}, expectedTypes + 1);
        if (added) ++expectedTypes;
        expected[size_t(place)] = entry->second;
      }
    }
    ASSERT_EQ(numTypes, expectedTypes) << n;
    for (int i = 0; i < n; ++i) ASSERT_EQ(types[size_t(i)], expected[size_t(i)]) << n << " key " << i;
    ASSERT_EQ(order.size(), size_t(n));
  }
}

// The view of many atoms equals the one of the same crystal whose one atom
// has a coordination shape (which its screen atom copies), ties of depth
// included.
TEST(LargeCrystal, ScreenAtomsOfACrystalWithAShapeEqualThoseWithout) {
  std::vector<BasisSite> sites = MixedSites(40000);
  for (size_t i = 0; i < sites.size(); ++i) sites[i].z = double(i % 50) / 50.0;  // many equal depths
  auto inParts = CrystalOfSites(sites), oneByOne = CrystalOfSites(sites);
  for (auto* crystal : {inParts.get(), oneByOne.get()})
    for (int i = 0; i < crystal->mNumBasisAtoms; ++i) {
      delete crystal->mBasisAtoms[i].coordinationShape;
      crystal->mBasisAtoms[i].coordinationShape = nullptr;
    }
  oneByOne->mBasisAtoms[7].coordinationShape = new TCoordinationShape(static_cast<TCrystalObject*>(nullptr));
  inParts->Update();
  oneByOne->Update();
  ASSERT_GT(inParts->mNumScreenAtoms, 40000);
  ASSERT_EQ(inParts->mNumScreenAtoms, oneByOne->mNumScreenAtoms);
  for (int i = 0; i < inParts->mNumScreenAtoms; ++i) {
    const SAtom &a = inParts->mScreenAtoms[i], &b = oneByOne->mScreenAtoms[i];
    ASSERT_EQ(a.atomIndex, b.atomIndex) << i;
    EXPECT_EQ(a.atom.x, b.atom.x) << i;
    EXPECT_EQ(a.screenX, b.screenX) << i;
    EXPECT_EQ(a.screenY, b.screenY) << i;
    EXPECT_EQ(a.screenDepth, b.screenDepth) << i;
    EXPECT_EQ(a.screenRadius, b.screenRadius) << i;
    EXPECT_EQ(a.siteIndex, b.siteIndex) << i;
    EXPECT_EQ(a.owner, inParts.get()) << i;
    EXPECT_EQ(a.atom.coordinationShape, nullptr) << i;
  }
}

// The atoms of many sites are made in parts: each as the site alone gives
// it (also when made in the order a crystal sorts them into), and the first
// site of no known element is the one named, also when a later part has one
// too.
TEST(LargeCrystal, AtomsOfManySitesAndTheFirstUnknownElement) {
  EnsureCrystalResources();
  const std::vector<BasisSite> basis = MixedSites(70000);
  QList<AtomSite> sites;
  for (const BasisSite& b : basis) {
    AtomSite site;
    site.label = QString::fromLatin1(b.element);
    site.typeSymbol = QString::fromLatin1(b.element);
    site.x = b.x, site.y = b.y, site.z = b.z, site.debyeWaller = b.debyeWaller;
    sites.append(site);
  }
  for (bool withSiteIndex : {false, true}) {
    qsizetype failed = -1;
    std::unique_ptr<TAtom[]> atoms(AtomsOfSites(sites, withSiteIndex, &failed));
    ASSERT_TRUE(atoms);
    for (qsizetype i = 0; i < sites.size(); i += 7) {
      TAtom alone;
      ASSERT_TRUE(AtomOfSite(sites[i], int(i), &alone));
      const TAtom& a = atoms[size_t(i)];
      EXPECT_EQ(a.atomicNumber, alone.atomicNumber) << i;
      EXPECT_EQ(a.symbol, alone.symbol) << i;
      EXPECT_EQ(a.x, alone.x) << i;
      EXPECT_TRUE(a.debyeWaller == alone.debyeWaller || (std::isnan(a.debyeWaller) && std::isnan(alone.debyeWaller)));
      EXPECT_EQ(a.radius, alone.radius) << i;
      EXPECT_EQ(std::memcmp(&a.color, &alone.color, sizeof a.color), 0) << i;
      EXPECT_EQ(a.siteIndex, withSiteIndex ? int(i) : -1) << i;
    }
  }
  // Made at once in the order a crystal sorts and types them into: the
  // atoms the crystal's sort leaves, with their types.
  {
    qsizetype failed = -1;
    TCrystal sorted;
    delete[] sorted.mBasisAtoms;
    sorted.mBasisAtoms = AtomsOfSites(sites, false, &failed);
    sorted.mNumBasisAtoms = int(sites.size());
    sorted.SortAtomsByElementAndSetTypes();
    int numTypes = 0;
    SortedBasisPlaces places;
    std::unique_ptr<TAtom[]> atOnce(AtomsOfSitesSortedByElementAndType(sites, &failed, &numTypes, &places));
    ASSERT_TRUE(atOnce);
    EXPECT_EQ(numTypes, sorted.mNumAtomTypes);
    for (int k = 0; k < sorted.mNumBasisAtoms; ++k) {
      const TAtom &a = atOnce[size_t(k)], &b = sorted.mBasisAtoms[k];
      ASSERT_EQ(a.x, b.x) << k;
      EXPECT_EQ(a.symbol, b.symbol) << k;
      EXPECT_EQ(a.type, b.type) << k;
      EXPECT_EQ(a.siteIndex, -1) << k;
      EXPECT_TRUE(a.debyeWaller == b.debyeWaller || (std::isnan(a.debyeWaller) && std::isnan(b.debyeWaller))) << k;
    }
    // A crystal that adopts them finishes their types at once: the type
    // tables of the sorted crystal, the atoms where they are.
    TCrystal adopted;
    const TAtom* given = atOnce.get();
    adopted.AdoptSortedAndTypedBasis(atOnce.release(), sorted.mNumBasisAtoms, numTypes);
    EXPECT_EQ(adopted.mBasisAtoms, given);
    ASSERT_EQ(adopted.mNumAtomTypes, sorted.mNumAtomTypes);
    ASSERT_EQ(adopted.mAtomTypes->count, sorted.mAtomTypes->count);
    for (int t = 0; t < sorted.mNumAtomTypes; ++t) {
      EXPECT_EQ(adopted.mTypeZ[t], sorted.mTypeZ[t]) << t;
      EXPECT_EQ(std::memcmp(adopted.mTypeNames[t], sorted.mTypeNames[t], 8), 0) << t;
    }
    for (int k = 0; k < sorted.mNumBasisAtoms; ++k) ASSERT_EQ(adopted.mBasisAtoms[k].type, sorted.mBasisAtoms[k].type) << k;
    // So does one given the places of the elements and types the sort made.
    TCrystal placed;
    placed.AdoptSortedAndTypedBasis(AtomsOfSitesSortedByElementAndType(sites, &failed, &numTypes), sorted.mNumBasisAtoms,
                                    numTypes, &places);
    ASSERT_EQ(placed.mNumAtomTypes, sorted.mNumAtomTypes);
    ASSERT_EQ(placed.mAtomTypes->count, sorted.mAtomTypes->count);
    for (int t = 0; t < sorted.mNumAtomTypes; ++t) {
      EXPECT_EQ(placed.mTypeZ[t], sorted.mTypeZ[t]) << t;
      EXPECT_EQ(std::memcmp(placed.mTypeNames[t], sorted.mTypeNames[t], 8), 0) << t;
    }
    for (int64_t k = 0; k < sorted.mAtomTypes->count; ++k) {
      EXPECT_EQ(placed.mAtomTypes->atoms[k].atomicNumber, sorted.mAtomTypes->atoms[k].atomicNumber) << k;
      EXPECT_EQ(placed.mAtomTypes->atoms[k].type, sorted.mAtomTypes->atoms[k].type) << k;
      EXPECT_EQ(placed.mAtomTypes->atoms[k].x, sorted.mAtomTypes->atoms[k].x) << k;
    }
  }
  sites[60000].typeSymbol = "Qq";
  sites[50000].typeSymbol = "Xx";
  sites[12].typeSymbol = sites[10].typeSymbol;  // known symbols still read
  qsizetype failed = -1;
  EXPECT_EQ(AtomsOfSites(sites, false, &failed), nullptr);
  EXPECT_EQ(failed, 50000);
  failed = -1;
  int numTypes = 0;
  EXPECT_EQ(AtomsOfSitesSortedByElementAndType(sites, &failed, &numTypes), nullptr);
  EXPECT_EQ(failed, 50000);
}

// A crystal updated over an adopted basis (UpdateWithSortedBasis) equals
// one whose update sorts and types the same atoms; a basis adopted and then
// changed is sorted and typed again by the next Update() like any other.
TEST(LargeCrystal, AnAdoptedBasisIsSortedAgainOnceChanged) {
  EnsureCrystalResources();
  QList<AtomSite> sites;
  const char* elements[] = {"O", "Si", "O", "Ti", "Si", "O"};
  for (int i = 0; i < 6; ++i) {
    AtomSite site;
    site.label = site.typeSymbol = QString::fromLatin1(elements[i]);
    site.x = 0.1 * i, site.y = 0.05 * i, site.z = 0.13 * i, site.debyeWaller = 0.5;
    sites.append(site);
  }
  auto adopting = [&](std::unique_ptr<TCrystal>* crystal) {
    crystal->reset(MakeCrystal(5, 6, 7, 90, 100, 90, 1, false, {{"C", 0.5, 0.5, 0.5}}));
    qsizetype failed = -1;
    int numTypes = 0;
    TAtom* atoms = AtomsOfSitesSortedByElementAndType(sites, &failed, &numTypes);
    ASSERT_TRUE(atoms);
    (*crystal)->AdoptSortedAndTypedBasis(atoms, int(sites.size()), numTypes);
  };
  // The same atoms left for the update to sort and type.
  auto sorting = [&](const TCrystal& from) {
    std::unique_ptr<TCrystal> crystal(MakeCrystal(5, 6, 7, 90, 100, 90, 1, false, {{"C", 0.5, 0.5, 0.5}}));
    delete[] crystal->mBasisAtoms;
    crystal->mBasisAtoms = new TAtom[size_t(from.mNumBasisAtoms)];
    for (int k = 0; k < from.mNumBasisAtoms; ++k) crystal->mBasisAtoms[k] = from.mBasisAtoms[k];
    crystal->mNumBasisAtoms = from.mNumBasisAtoms;
    crystal->Update();
    return crystal;
  };
  auto expectSame = [](const TCrystal& a, const TCrystal& b, const char* what) {
    ASSERT_EQ(a.mNumBasisAtoms, b.mNumBasisAtoms) << what;
    ASSERT_EQ(a.mNumAtomTypes, b.mNumAtomTypes) << what;
    for (int t = 0; t < a.mNumAtomTypes; ++t) EXPECT_EQ(a.mTypeZ[t], b.mTypeZ[t]) << what << ", type " << t;
    for (int k = 0; k < a.mNumBasisAtoms; ++k) {
      EXPECT_EQ(a.mBasisAtoms[k].atomicNumber, b.mBasisAtoms[k].atomicNumber) << what << ", atom " << k;
      EXPECT_EQ(a.mBasisAtoms[k].x, b.mBasisAtoms[k].x) << what << ", atom " << k;
      EXPECT_EQ(a.mBasisAtoms[k].debyeWaller, b.mBasisAtoms[k].debyeWaller) << what << ", atom " << k;
      EXPECT_EQ(a.mBasisAtoms[k].type, b.mBasisAtoms[k].type) << what << ", atom " << k;
    }
    ASSERT_EQ(a.mNumAtoms, b.mNumAtoms) << what;
    for (int k = 0; k < a.mNumAtoms; ++k) {
      EXPECT_EQ(a.mAtoms[k].x, b.mAtoms[k].x) << what << ", cell atom " << k;
      EXPECT_EQ(a.mAtoms[k].type, b.mAtoms[k].type) << what << ", cell atom " << k;
    }
  };
  std::unique_ptr<TCrystal> adopted;
  adopting(&adopted);
  ASSERT_TRUE(adopted);
  adopted->UpdateWithSortedBasis();
  expectSame(*adopted, *sorting(*adopted), "adopted and updated with its order");
  // Changed after adopting: the last oxygen gets a B of its own and the
  // first atom becomes titanium, so order and types change.
  std::unique_ptr<TCrystal> changed;
  adopting(&changed);
  ASSERT_TRUE(changed);
  changed->mBasisAtoms[changed->mNumBasisAtoms - 1].debyeWaller = 2.5;
  TAtom& first = changed->mBasisAtoms[0];
  first.atomicNumber = 22;
  first.symbol = chemsymb[21];
  std::unique_ptr<TCrystal> reference = sorting(*changed);
  changed->Update();
  expectSame(*changed, *reference, "adopted, changed and updated");
}

// The unit-cell atoms of a large basis under two operators, made in parts,
// equal those made on one thread.
TEST(LargeCrystal, UnitCellAtomsInPartsEqualThoseOfOneThread) {
  std::vector<BasisSite> basis = MixedSites(40000);
  for (BasisSite& site : basis) site.debyeWaller = 0.5;
  auto made = [&](bool serial) {
    std::unique_ptr<SerialEngineScope> scope(serial ? new SerialEngineScope : nullptr);
    return std::unique_ptr<TCrystal>(MakeCrystal(60, 60, 60, 90, 90, 90, 2, false, basis));
  };
  const auto parts = made(false), one = made(true);
  ASSERT_EQ(parts->mNumAtoms, one->mNumAtoms);
  ASSERT_GT(parts->mNumAtoms, 40000);
  EXPECT_EQ(parts->mShortestDistance, one->mShortestDistance);
  for (int i = 0; i < one->mNumAtoms; ++i) {
    const TAtom &a = parts->mAtoms[i], &b = one->mAtoms[i];
    ASSERT_EQ(a.basisIndex, b.basisIndex) << i;
    EXPECT_EQ(a.x, b.x) << i;
    EXPECT_EQ(a.y, b.y) << i;
    EXPECT_EQ(a.z, b.z) << i;
    EXPECT_EQ(a.type, b.type) << i;
  }
}

// The unit-cell atoms of a large basis under its one operator are the basis
// atoms at the operator's images, folded into the cell bit for bit: x,y,z
// (P 1) and another operator, coordinates of every kind (zeros of both
// signs, whole numbers, a hair below 1, tiny, large and negative ones, and
// a few that are not finite).
TEST(LargeCrystal, UnitCellAtomsOfOneOperatorAreTheFoldedImages) {
  const double kValues[] = {0.0, -0.0, 0.25, -0.25, 1.0, -1.0, 0.9999999999, 1.0 - 1e-16, 1e-12, -1e-12, 1.5,
                            -3.75, 12345.678, 0.1, 0.7, 2.0 / 3.0, -7.0 / 3.0, 5e-10, -5e-10};
  constexpr int kCount = int(std::size(kValues));
  std::vector<BasisSite> basis;
  for (int i = 0; i < 1500; ++i)
    basis.push_back({i % 2 ? "O" : "Si", kValues[i % kCount], kValues[(i / kCount) % kCount],
                     kValues[(i / (kCount * kCount) + i) % kCount], 1.0, 0.5});
  basis[700].y = std::numeric_limits<double>::infinity();
  basis[701].z = std::nan("");
  std::unique_ptr<TCrystal> crystal(MakeCrystal(20, 30, 40, 90, 90, 90, 1, false, basis));
  for (const char* op : {"x,y,z", "x+1/2,-y,z"}) {
    SCOPED_TRACE(op);
    crystal->mNumSymops = 1;
    std::strcpy(crystal->mSymopText[0], op);
    ASSERT_TRUE(DecodeGeneralSymop(crystal->mSymopText[0], &crystal->mSymops[0]));
    crystal->ApplySymmops();
    ASSERT_EQ(crystal->mNumAtoms, crystal->mNumBasisAtoms);
    const TMatrix& m = crystal->mSymops[0];
    for (int i = 0; i < crystal->mNumAtoms; ++i) {
      const TAtom& atom = crystal->mAtoms[i];
      ASSERT_EQ(atom.basisIndex, i);
      const TAtom& source = crystal->mBasisAtoms[i];
      const double got[3] = {atom.x, atom.y, atom.z};
      for (int row = 0; row < 3; ++row) {
        const double image = one(m(row, 0) * source.x + m(row, 1) * source.y + m(row, 2) * source.z + m(row, 3));
        if (std::isnan(image)) {
          EXPECT_TRUE(std::isnan(got[row])) << i << " row " << row;
          continue;
        }
        EXPECT_EQ(std::memcmp(&got[row], &image, sizeof image), 0)
            << i << " row " << row << ": " << got[row] << " against " << image << " of " << source.x << " "
            << source.y << " " << source.z;
      }
      EXPECT_EQ(atom.atomicNumber, source.atomicNumber);
    }
  }
}

namespace {

// Gives the crystal the operators x,y,z and -x,-y,-z and expands its basis.
void ExpandWithInversion(TCrystal& crystal) {
  crystal.mNumSymops = 2;
  std::strcpy(crystal.mSymopText[1], "-x,-y,-z");
  ASSERT_TRUE(DecodeGeneralSymop(crystal.mSymopText[1], &crystal.mSymops[1]));
  crystal.ApplySymmops();
}

}  // namespace

// A copy keeps room for twice its unit-cell atoms, as it always did, but
// holds records only for the atoms copied: the records of the reserve are
// made when an update first needs them, and the atoms kept keep their
// coordination shapes through it. The expansion into the reserve equals
// the source's, which reallocates.
TEST(LargeCrystal, ACopyMakesTheRecordsOfItsReserveWhenAnUpdateNeedsThem) {
  std::vector<BasisSite> basis = MixedSites(3000);
  for (BasisSite& site : basis) site.debyeWaller = 0.5;
  std::unique_ptr<TCrystal> source(MakeCrystal(60, 60, 60, 90, 90, 90, 1, false, basis));
  const int n = source->mNumAtoms;
  ASSERT_EQ(n, 3000);
  for (int i = 0; i < n; i += 7) source->mAtoms[i].coordinationShape = new TCoordinationShape(source.get());
  auto copy = std::make_unique<TCrystal>(source.get());
  EXPECT_EQ(copy->mCellAtomCapacity, 2 * n);
  EXPECT_EQ(copy->mAtomRecords, n);
  ASSERT_EQ(copy->mNumAtoms, n);
  std::vector<TCoordinationShape*> shapes(static_cast<size_t>(n), nullptr);
  for (int i = 0; i < n; ++i) {
    shapes[size_t(i)] = copy->mAtoms[i].coordinationShape;
    EXPECT_EQ(shapes[size_t(i)] != nullptr, i % 7 == 0) << i;
  }

  ExpandWithInversion(*copy);
  ExpandWithInversion(*source);
  EXPECT_EQ(copy->mCellAtomCapacity, 2 * n);
  ASSERT_EQ(copy->mNumAtoms, source->mNumAtoms);
  ASSERT_GT(copy->mNumAtoms, n);
  EXPECT_GE(copy->mAtomRecords, copy->mNumAtoms);
  EXPECT_EQ(copy->mShortestDistance, source->mShortestDistance);
  for (int i = 0; i < copy->mNumAtoms; ++i) {
    const TAtom &a = copy->mAtoms[i], &b = source->mAtoms[i];
    ASSERT_EQ(a.basisIndex, b.basisIndex) << i;
    EXPECT_EQ(a.x, b.x) << i;
    EXPECT_EQ(a.y, b.y) << i;
    EXPECT_EQ(a.z, b.z) << i;
    EXPECT_EQ(a.type, b.type) << i;
    EXPECT_EQ(a.coordinationShape, i < n ? shapes[size_t(i)] : nullptr) << i;
  }
}

// A copy of a large crystal holds its basis and its unit-cell atoms, not a
// further array of default atoms for its reserve.
TEST(LargeCrystal, ACopyOfALargeCrystalHoldsTwoArraysOfAtoms) {
#if defined(QUORIN_ADDRESS_SANITIZER) || defined(QUORIN_THREAD_SANITIZER)
  GTEST_SKIP() << "a sanitizer's allocator and shadow memory change what is resident";
#endif
  std::vector<BasisSite> basis = MixedSites(200000);
  for (BasisSite& site : basis) site.debyeWaller = 0.5;
  std::unique_ptr<TCrystal> source(MakeCrystal(200, 200, 200, 90, 90, 90, 1, false, basis));
  ASSERT_EQ(source->mNumAtoms, 200000);
  const double arrayKilobytes = 200000.0 * sizeof(TAtom) / 1024.0;
  const long before = StatusKilobytes("VmRSS:");
  ASSERT_GT(before, 0);
  TCrystal copy(source.get(), TCrystal::WithDeferredView::kTag);
  const long grown = StatusKilobytes("VmRSS:") - before;
  EXPECT_EQ(copy.mNumAtoms, 200000);
  EXPECT_EQ(copy.mCellAtomCapacity, 400000);
  EXPECT_LT(double(grown), 2.5 * arrayKilobytes) << "grown by " << grown << " kB, one array " << arrayKilobytes;
}

namespace {

// An atom of a typing case: element, B and the type it holds before.
struct TypedAtom {
  const char* element;  // null: an atom without a symbol
  double b;
  int32_t type;
};

// A crystal whose basis is the atoms, each marked with its place.
std::unique_ptr<TCrystal> CrystalOfTypedAtoms(const std::vector<TypedAtom>& atoms) {
  EnsureCrystalResources();
  auto crystal = std::make_unique<TCrystal>();
  delete[] crystal->mBasisAtoms;
  crystal->mBasisAtoms = new TAtom[atoms.size()];
  crystal->mNumBasisAtoms = int(atoms.size());
  for (size_t i = 0; i < atoms.size(); ++i) {
    TAtom& atom = crystal->mBasisAtoms[i];
    const int z = atoms[i].element ? atomno(atoms[i].element) : 0;
    atom.symbol = atoms[i].element ? chemsymb[z - 1] : nullptr;
    atom.atomicNumber = int16_t(z);
    atom.debyeWaller = atoms[i].b;
    atom.type = atoms[i].type;
    atom.siteIndex = int(i);
  }
  return crystal;
}

// The places (site numbers in order) and types a typing leaves.
struct Arrangement {
  std::vector<int> sites;
  std::vector<int32_t> types;
  int numTypes = 0;
};

Arrangement ArrangementOf(const TAtom* atoms, int n, int numTypes) {
  Arrangement a;
  for (int i = 0; i < n; ++i) a.sites.push_back(atoms[i].siteIndex), a.types.push_back(atoms[i].type);
  a.numTypes = numTypes;
  return a;
}

// What the element sort and the typing give from the atoms' keys alone.
Arrangement BySortingTheKeys(const TAtom* atoms, int n) {
  std::vector<AtomTypeKey> keys(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) keys[size_t(i)] = {atoms[i].symbol, atoms[i].debyeWaller, atoms[i].atomicNumber, atoms[i].type};
  std::vector<int32_t> types;
  int numTypes = 0;
  const std::vector<int64_t> order = ElementAndTypeOrder(keys, &types, &numTypes);
  Arrangement a;
  for (int64_t place : order) a.sites.push_back(atoms[place].siteIndex), a.types.push_back(types[size_t(place)]);
  a.numTypes = numTypes;
  return a;
}

// The crystal's type tables against its sorted atoms: each type's element
// and name from its first atom, one atom per run of an element.
void ExpectTypeTablesOfItsAtoms(const TCrystal& c, const std::string& label) {
  std::vector<int> first(size_t(std::max<int>(c.mNumAtomTypes, 0)), -1);
  std::vector<int> runStarts;
  for (int i = 0; i < c.mNumBasisAtoms; ++i) {
    const TAtom& atom = c.mBasisAtoms[i];
    if (i == 0 || atom.atomicNumber != c.mBasisAtoms[i - 1].atomicNumber) runStarts.push_back(i);
    if (atom.symbol && atom.type >= 1 && atom.type <= c.mNumAtomTypes && first[size_t(atom.type - 1)] < 0)
      first[size_t(atom.type - 1)] = i;
  }
  for (int t = 0; t < c.mNumAtomTypes; ++t) {
    const TAtom* atom = first[size_t(t)] >= 0 ? &c.mBasisAtoms[first[size_t(t)]] : nullptr;
    EXPECT_EQ(c.mTypeZ[t], atom ? atomno(atom->symbol) : 0) << label << " type " << t;
    EXPECT_STREQ(c.mTypeNames[t], atom ? atom->symbol : "") << label << " type " << t;
  }
  ASSERT_EQ(c.mAtomTypes->count, int64_t(runStarts.size())) << label;
  for (size_t k = 0; k < runStarts.size(); ++k)
    EXPECT_EQ(c.mAtomTypes->atoms[k].siteIndex, c.mBasisAtoms[runStarts[k]].siteIndex) << label << " run " << k;
}

void ExpectArrangement(const Arrangement& got, const Arrangement& want, const std::string& label) {
  ASSERT_EQ(got.numTypes, want.numTypes) << label;
  ASSERT_EQ(got.sites.size(), want.sites.size()) << label;
  for (size_t i = 0; i < want.sites.size(); ++i) {
    ASSERT_EQ(got.sites[i], want.sites[i]) << label << " place " << i;
    ASSERT_EQ(got.types[i], want.types[i]) << label << " place " << i;
  }
}

}  // namespace

// A basis already in the order the element sort and the typing leave, with
// the types they give, is left as it is; every arrangement that differs in
// any way (types numbered otherwise or skipped, one kind in two runs, a
// NaN B shared, -0 and 0 as two types, a falling element, an atom without
// a symbol, a fault only at the border of two parts of a large basis) is
// sorted and typed as the keys alone give it. The typing without the
// element sort (SetAtomTypes) is held against the plain typing of the atoms.
TEST(LargeCrystal, ABasisAlreadySortedAndTypedIsLeftAsTheSortLeavesIt) {
  const double nan = std::nan("");
  struct Case {
    const char* name;
    std::vector<TypedAtom> atoms;
  };
  std::vector<Case> cases = {
      {"typed in order", {{"O", 0.5, 1}, {"O", 0.5, 1}, {"O", 0.3, 2}, {"Si", 0.5, 3}, {"Si", 0.5, 3}, {"Fe", 0.5, 4}}},
      {"types numbered otherwise", {{"O", 0.5, 2}, {"O", 0.5, 2}, {"O", 0.3, 1}, {"Si", 0.5, 3}}},
      {"a type skipped", {{"O", 0.5, 1}, {"Si", 0.5, 3}}},
      {"no type 1 first", {{"O", 0.5, 0}, {"Si", 0.5, 1}}},
      {"one kind in two runs", {{"O", 0.5, 1}, {"O", 0.3, 2}, {"O", 0.5, 3}, {"Si", 0.5, 4}}},
      {"one type of two kinds", {{"O", 0.5, 1}, {"O", 0.3, 1}, {"Si", 0.5, 2}}},
      {"a NaN B alone", {{"O", nan, 1}, {"O", 0.5, 2}, {"O", nan, 3}}},
      {"a NaN B shared", {{"O", 0.5, 1}, {"O", nan, 2}, {"O", nan, 2}, {"Si", 0.5, 3}}},
      {"-0 and 0 one type", {{"O", 0.0, 1}, {"O", -0.0, 1}, {"Si", 0.5, 2}}},
      {"-0 and 0 two types", {{"O", 0.0, 1}, {"O", -0.0, 2}, {"Si", 0.5, 3}}},
      {"a falling element", {{"Fe", 0.5, 1}, {"O", 0.5, 2}, {"Si", 0.5, 3}}},
      {"an atom without a symbol", {{"O", 0.5, 1}, {nullptr, 0.5, 2}, {"Si", 0.5, 3}}},
  };
  // Large bases: runs of many lengths across the parts the check takes
  // (32 768 atoms), one of them starting where the second part does, in
  // order and typed; then faults only the border of the two parts shows (a
  // type skipped there, an element falling there) and a last run of the
  // kind of an early one.
  {
    static const char* const kElements[] = {"H", "C", "O", "Si", "Fe", "U"};
    constexpr size_t kBorder = 32768;
    std::vector<TypedAtom> atoms;
    int32_t type = 0;
    for (int e = 0; e < 6; ++e)
      for (int k = 0; k < 5; ++k) {
        ++type;
        const size_t length = 1 + size_t(e * 7919 + k * 104729) % 9000;
        for (size_t i = 0; i < length; ++i) {
          atoms.push_back({kElements[e], 0.1 * (k + 1), type});
          if (atoms.size() == kBorder) break;  // the next run starts the second part
        }
      }
    ASSERT_GT(atoms.size(), 2 * kBorder);
    ASSERT_NE(atoms[kBorder].type, atoms[kBorder - 1].type);
    cases.push_back({"large, typed in order", atoms});
    std::vector<TypedAtom> skipped = atoms;
    for (size_t i = kBorder; i < skipped.size(); ++i) ++skipped[i].type;
    cases.push_back({"large, a type skipped where two parts meet", skipped});
    std::vector<TypedAtom> falling = atoms;
    for (size_t i = kBorder; i < falling.size() && falling[i].type == atoms[kBorder].type; ++i) falling[i].element = "Li";
    ASSERT_LT(atomno("Li"), atomno(falling[kBorder - 1].element));
    cases.push_back({"large, an element falling where two parts meet", falling});
    std::vector<TypedAtom> again = atoms;
    again.push_back({"U", 0.1, type + 1});  // the kind of the first run of U, far before
    cases.push_back({"large, a kind of an early run again at the end", again});
  }
  for (bool refused : {false, true}) {
    RefusePartThreadsForTesting(refused);
    for (const Case& c : cases) {
      const std::string label = std::string(c.name) + (refused ? ", one thread" : "");
      const int n = int(c.atoms.size());
      auto sorted = CrystalOfTypedAtoms(c.atoms);
      const Arrangement want = BySortingTheKeys(sorted->mBasisAtoms, n);
      sorted->SortAtomsByElementAndSetTypes();
      ExpectArrangement(ArrangementOf(sorted->mBasisAtoms, n, sorted->mNumAtomTypes), want, label + ", element sort");
      ExpectTypeTablesOfItsAtoms(*sorted, label + ", element sort");
      // The plain typing gives atoms without a symbol one type together.
      const bool allNamed = std::all_of(c.atoms.begin(), c.atoms.end(), [](const TypedAtom& a) { return a.element; });
      if (n > 1000 || !allNamed) continue;
      auto typed = CrystalOfTypedAtoms(c.atoms), plain = CrystalOfTypedAtoms(c.atoms);
      typed->SetAtomTypes();
      const int plainTypes = SetAtomTypes(plain->mBasisAtoms, n);
      ExpectArrangement(ArrangementOf(typed->mBasisAtoms, n, typed->mNumAtomTypes),
                        ArrangementOf(plain->mBasisAtoms, n, plainTypes), label + ", typing");
      ExpectTypeTablesOfItsAtoms(*typed, label + ", typing");
    }
  }
  RefusePartThreadsForTesting(false);
}

// A copy of a crystal (the window's copy of a specimen is one) holds atoms
// of its own: every field of each basis and unit-cell atom is the source's
// but the drawing state, which is normal; the atoms that had a coordination
// shape have one of their own, of the copy; the type tables are the
// source's. The source keeps its atoms, selections and shapes. Large
// crystals are copied in pieces by several threads, or by one when the
// part threads are refused, small ones on the calling thread; with its view
// made or deferred the same.
TEST(LargeCrystal, ACopyHoldsItsOwnAtomsEqualToTheSourcesInEveryField) {
  struct Case {
    int sites;
    bool refused;
    bool deferredView;
  };
  const Case cases[] = {{3000, false, false}, {100000, false, true}, {100000, true, true}, {100000, false, false}};
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.sites) + " sites" + (c.refused ? ", one thread" : "") +
                              (c.deferredView ? ", view deferred" : ", view made");
    std::vector<BasisSite> basis = MixedSites(c.sites);
    std::unique_ptr<TCrystal> source(MakeCrystal(200, 200, 200, 90, 90, 90, 1, false, basis));
    const int n = source->mNumAtoms;
    ASSERT_EQ(n, c.sites) << label;
    for (int i = 0; i < n; ++i) {
      TAtom& atom = source->mAtoms[i];
      atom.drawingState = int32_t(i % 3);
      atom.siteIndex = i;
      for (int k = 0; k < kNumNeighborSlots; ++k) atom.neighbors[k] = (i + 17 * k) % n;
      // Shapes in the first piece, across the pieces and on the last atom.
      if (i % 4099 == 1 || i == n - 1) atom.coordinationShape = new TCoordinationShape(source.get());
    }
    for (int i = 0; i < source->mNumBasisAtoms; ++i) source->mBasisAtoms[i].drawingState = int32_t(i % 3);
    std::vector<TAtom> basisBefore(source->mBasisAtoms, source->mBasisAtoms + source->mNumBasisAtoms);
    std::vector<TAtom> atomsBefore(source->mAtoms, source->mAtoms + n);

    RefusePartThreadsForTesting(c.refused);
    auto copy = c.deferredView ? std::make_unique<TCrystal>(source.get(), TCrystal::WithDeferredView::kTag)
                               : std::make_unique<TCrystal>(source.get());
    RefusePartThreadsForTesting(false);

    ASSERT_EQ(copy->mNumBasisAtoms, source->mNumBasisAtoms) << label;
    ASSERT_EQ(copy->mNumAtoms, n) << label;
    ASSERT_NE(copy->mBasisAtoms, source->mBasisAtoms) << label;
    ASSERT_NE(copy->mAtoms, source->mAtoms) << label;
    EXPECT_EQ(copy->mCellAtomCapacity, 2 * n) << label;
    EXPECT_EQ(copy->mShortestDistance, source->mShortestDistance) << label;
    for (int i = 0; i < copy->mNumBasisAtoms; ++i) {
      TAtom want(basisBefore[size_t(i)]);
      want.drawingState = kDrawNormal;
      ExpectSameAtomFields(copy->mBasisAtoms[i], want, label + " basis atom " + std::to_string(i));
      ASSERT_EQ(copy->mBasisAtoms[i].coordinationShape, nullptr) << label << " basis atom " << i;
      ASSERT_EQ(source->mBasisAtoms[i].drawingState, i % 3) << label << " basis atom " << i;
      if (::testing::Test::HasFailure()) return;
    }
    for (int i = 0; i < n; ++i) {
      TAtom want(atomsBefore[size_t(i)]);
      want.drawingState = kDrawNormal;
      const TAtom& got = copy->mAtoms[i];
      ExpectSameAtomFields(got, want, label + " atom " + std::to_string(i));
      ExpectSameAtomFields(source->mAtoms[i], atomsBefore[size_t(i)], label + " source atom " + std::to_string(i));
      const TCoordinationShape* own = source->mAtoms[i].coordinationShape;
      ASSERT_EQ(got.coordinationShape != nullptr, own != nullptr) << label << " atom " << i;
      if (own) {
        ASSERT_NE(got.coordinationShape, own) << label << " atom " << i;
        ASSERT_EQ(got.coordinationShape->mCrystal, copy.get()) << label << " atom " << i;
        ASSERT_EQ(own->mCrystal, source.get()) << label << " atom " << i;
      }
      if (::testing::Test::HasFailure()) return;
    }
    ExpectSameAtomTypes(*copy, *source, label);
  }
}

// A large view's depth order and screen atoms are made in parts on the
// part threads: at several viewing directions and after a rotation (which
// sorts the screen atoms again) the view holds the screen atoms a view made
// on one thread holds, in the same order (ties of depth included, which
// decide what is drawn on top), each atom with a shape given its own copy;
// so does a view placed in a window's rectangle, with its range of depths.
TEST(LargeCrystal, AViewMadeInPartsEqualsTheViewOfOneThread) {
  std::vector<BasisSite> sites = MixedSites(40000);
  for (size_t i = 0; i < sites.size(); ++i) {
    sites[i].z = double(i % 50) / 50.0;  // many equal depths
    sites[i].x = double((i / 50) % 40) / 40.0;
  }
  auto made = [&](bool serial) {
    std::unique_ptr<SerialEngineScope> scope(serial ? new SerialEngineScope : nullptr);
    auto crystal = CrystalOfSites(sites);
    crystal->Update();
    for (int i = 0; i < crystal->mNumAtoms; i += 997)
      if (!crystal->mAtoms[i].coordinationShape)
        crystal->mAtoms[i].coordinationShape = new TCoordinationShape(static_cast<TCrystalObject*>(nullptr));
    return crystal;
  };
  auto parts = made(false), one = made(true);
  const auto expectSameView = [&](const std::string& label) {
    ASSERT_GT(parts->mNumScreenAtoms, 40000) << label;
    ASSERT_EQ(parts->mNumScreenAtoms, one->mNumScreenAtoms) << label;
    EXPECT_EQ(parts->mDepthRange[0], one->mDepthRange[0]) << label;
    EXPECT_EQ(parts->mDepthRange[1], one->mDepthRange[1]) << label;
    int shapes = 0;
    for (int i = 0; i < one->mNumScreenAtoms; ++i) {
      const SAtom &a = parts->mScreenAtoms[i], &b = one->mScreenAtoms[i];
      const bool same = a.atomIndex == b.atomIndex && a.screenX == b.screenX && a.screenY == b.screenY &&
                        a.screenDepth == b.screenDepth && a.viewX == b.viewX && a.viewY == b.viewY &&
                        a.viewZ == b.viewZ && a.screenRadius == b.screenRadius && a.siteIndex == b.siteIndex &&
                        a.drawingState == b.drawingState && a.atom.x == b.atom.x && a.atom.y == b.atom.y &&
                        a.atom.z == b.atom.z && a.atom.type == b.atom.type && a.atom.radius == b.atom.radius &&
                        a.owner == parts.get() &&
                        (a.atom.coordinationShape != nullptr) == (b.atom.coordinationShape != nullptr);
      ASSERT_TRUE(same) << label << ", screen atom " << i;
      if (!a.atom.coordinationShape) continue;
      ++shapes;
      EXPECT_NE(a.atom.coordinationShape, parts->mAtoms[a.atomIndex].coordinationShape) << label << ", screen atom " << i;
    }
    EXPECT_GT(shapes, 0) << label;
  };
  for (TVector direction : {TVector{0, 0, 1, 0}, TVector{1, 1, 1, 0}, TVector{1, 2, 0, 0}}) {
    const std::string label = "view along " + std::to_string(int(direction.x)) + std::to_string(int(direction.y)) +
                              std::to_string(int(direction.z));
    parts->SetViewingDirection(direction);
    {
      const SerialEngineScope serial;
      one->SetViewingDirection(direction);
    }
    expectSameView(label);
    parts->Rotate(7, -3, false);
    {
      const SerialEngineScope serial;
      one->Rotate(7, -3, false);
    }
    expectSameView(label + ", rotated");
    QRect rect(0, 0, 640, 480);
    parts->UpdateDisplayRect(rect);
    {
      const SerialEngineScope serial;
      one->UpdateDisplayRect(rect);
    }
    expectSameView(label + ", placed in a window's rectangle");
  }
}

// A structure record's crystal made letting its sites go as it is made
// equals the crystal made from the record left as it is, in every field of
// its basis and unit-cell atoms, its type tables and its shortest distance;
// the record holds no sites afterwards. Large sites go while the unit-cell
// atoms' records are made on a part thread, small ones after their atoms;
// with the part threads refused everything is done on the calling thread.
// A record whose sites give no crystal keeps them.
TEST(LargeCrystal, ACrystalMadeLettingItsSitesGoEqualsOneMadeFromThem) {
  EnsureCrystalResources();
  struct Case {
    int sites;
    std::vector<const char*> operators;
    bool refused;
  };
  const Case cases[] = {{100000, {"x,y,z"}, false},
                        {100000, {"x,y,z"}, true},
                        {40000, {"x,y,z", "x+1/2,y+1/2,z"}, false},
                        {3000, {"x,y,z", "-x,y+1/2,-z"}, false}};
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.sites) + " sites, " + std::to_string(c.operators.size()) +
                              " operators" + (c.refused ? ", one thread" : "");
    TCrystalStructureData record;
    record.unitCell.a = 80, record.unitCell.b = 81, record.unitCell.c = 82;
    record.unitCell.alpha = 90, record.unitCell.beta = 95, record.unitCell.gamma = 90;
    for (const char* text : c.operators) {
      SymmetryOperation operation;
      operation.operation = QString::fromLatin1(text);
      record.symmetryOperations.append(operation);
    }
    for (const BasisSite& b : MixedSites(c.sites)) {
      AtomSite site;
      site.label = site.typeSymbol = QString::fromLatin1(b.element);
      site.x = b.x, site.y = b.y, site.z = b.z, site.debyeWaller = b.debyeWaller;
      record.basisAtoms.append(site);
    }
    record.allAtoms = record.basisAtoms;
    ASSERT_TRUE(record.isValid()) << label;
    std::unique_ptr<TCrystal> kept(record.createCrystal(true));
    RefusePartThreadsForTesting(c.refused);
    std::unique_ptr<TCrystal> made(record.createCrystalFreeingSites(true));
    RefusePartThreadsForTesting(false);
    ASSERT_TRUE(kept && made) << label;
    EXPECT_TRUE(record.allAtoms.isEmpty() && record.basisAtoms.isEmpty() && record.attachedAtoms.isEmpty()) << label;
    ASSERT_EQ(made->mNumBasisAtoms, kept->mNumBasisAtoms) << label;
    ASSERT_EQ(made->mNumAtoms, kept->mNumAtoms) << label;
    ASSERT_GE(made->mNumAtoms, c.sites) << label;
    EXPECT_EQ(made->mCellAtomCapacity, kept->mCellAtomCapacity) << label;
    EXPECT_EQ(made->mAtomRecords, kept->mAtomRecords) << label;
    EXPECT_EQ(made->mShortestDistance, kept->mShortestDistance) << label;
    EXPECT_EQ(made->mNumFaceAtoms, kept->mNumFaceAtoms) << label;
    ExpectSameAtomTypes(*made, *kept, label);
    for (int i = 0; i < kept->mNumBasisAtoms && !::testing::Test::HasFailure(); ++i)
      ExpectSameAtomFields(made->mBasisAtoms[i], kept->mBasisAtoms[i], label + " basis atom " + std::to_string(i));
    for (int i = 0; i < kept->mNumAtoms && !::testing::Test::HasFailure(); ++i)
      ExpectSameAtomFields(made->mAtoms[i], kept->mAtoms[i], label + " cell atom " + std::to_string(i));
    if (::testing::Test::HasFailure()) return;
  }
  // Sites of no known element: no crystal, and the sites stay for the
  // message that names the first of them.
  TCrystalStructureData refused;
  refused.unitCell.a = refused.unitCell.b = refused.unitCell.c = 10;
  refused.unitCell.alpha = refused.unitCell.beta = refused.unitCell.gamma = 90;
  SymmetryOperation identity;
  identity.operation = "x,y,z";
  refused.symmetryOperations.append(identity);
  for (int i = 0; i < 50000; ++i) {
    AtomSite site;
    site.label = site.typeSymbol = i == 40000 ? QStringLiteral("Qq") : QStringLiteral("Si");
    site.x = (i % 100) / 100.0, site.y = (i / 100 % 100) / 100.0, site.z = (i / 10000) / 10.0;
    refused.basisAtoms.append(site);
  }
  refused.allAtoms = refused.basisAtoms;
  EXPECT_EQ(refused.createCrystalFreeingSites(true), nullptr);
  EXPECT_EQ(refused.allAtoms.size(), 50000);
  EXPECT_EQ(refused.basisAtoms.size(), 50000);
}

// The array made beside other work: default atoms, as many as asked for
// (one for none), whether made on a part thread or after the work on the
// calling thread; an exception of the work comes back to the caller.
TEST(LargeCrystal, AtomsMadeBesideOtherWork) {
  EnsureCrystalResources();
  const TAtom standard;
  for (size_t n : {size_t(0), size_t(5), size_t(200000)})
    for (bool refused : {false, true}) {
      bool worked = false;
      RefusePartThreadsForTesting(refused);
      std::unique_ptr<TAtom[]> atoms(NewAtomsWhileRunning(n, [&] { worked = true; }));
      RefusePartThreadsForTesting(false);
      EXPECT_TRUE(worked) << n;
      ASSERT_TRUE(atoms) << n;
      for (size_t i = 0; i < std::max<size_t>(n, 1); i += 997)
        ExpectSameAtomFields(atoms[i], standard, std::to_string(n) + " atoms, atom " + std::to_string(i));
      ExpectSameAtomFields(atoms[std::max<size_t>(n, 1) - 1], standard, std::to_string(n) + " atoms, the last");
    }
  EXPECT_THROW(NewAtomsWhileRunning(200000, [] { throw std::runtime_error("work failed"); }), std::runtime_error);
  EXPECT_THROW(NewAtomsWhileRunning(5, [] { throw std::runtime_error("work failed"); }), std::runtime_error);
}
