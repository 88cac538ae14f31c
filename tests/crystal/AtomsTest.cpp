// Atom records, the element tables and data file, labels, typing and sorts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/progress/ParallelParts.h"
#include "crystal/Bonds.h"
#include "crystal/CoordinationShape.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/ExchangingShellSort.h"

TEST(Atoms, ElementDataFileReplacesTheBuiltInRadii) {
  ResetAtomDataToBuiltIn();
  EXPECT_FLOAT_EQ(gCovRad[28], 1.17f);
  EXPECT_DOUBLE_EQ(TAtom().radius, double(1.17f));
  EXPECT_EQ(gColors[12].blue, 37458);  // Al breaks the colour wheel
  EXPECT_EQ(gColors[0].red, 65535);    // H starts it at red
  EXPECT_FLOAT_EQ(atomicRadius("Cu"), 1.0f);  // nothing listed yet

  EnsureCrystalResources();
  LoadAtomData();
  EXPECT_EQ(gAtomDataList.size(), 94);
  struct Case {
    const char* symbol;
    float radius;
  };
  const Case cases[] = {{"Cu", 1.62f}, {"H", 0.33f}, {"C", 0.78f}, {"O", 0.78f}, {"Fe", 1.44f}, {"Si", 1.11f},
                        {"At", 1.45f}, {"Rn", 1.50f}, {"Fr", 2.55f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(gCovRad[atomno(c.symbol) - 1], c.radius) << c.symbol;
  EXPECT_FLOAT_EQ(atomicRadius("D"), 0.33f);
  EXPECT_FLOAT_EQ(atomicRadius("x"), 0.11f);
  EXPECT_FLOAT_EQ(atomicRadius(29), 1.62f);
  EXPECT_FLOAT_EQ(atomicRadius("Zz"), 1.0f);
  EXPECT_EQ(gColors[28].red, uint16_t(0.13390f * 65535.0f));
  EXPECT_DOUBLE_EQ(TAtom().radius, double(1.62f));

  TAtom iron;
  setChemicalSymbolAndTag(&iron, "Fe");
  SetCovalentRadiusAndColor(&iron);
  EXPECT_FLOAT_EQ(float(iron.radius), 1.44f);
}

TEST(Atoms, DataFileReadingStopsAtAMalformedLine) {
  EnsureCrystalResources();
  const int read = LoadAtomDataFromText("\r\n  Cu 1.5 0 0 1 * remark\nQq 0.1 0.2\nFe 2.0 1 1 1\n");
  EXPECT_EQ(read, 1);
  EXPECT_FLOAT_EQ(gCovRad[28], 1.5f);
  EXPECT_EQ(gColors[28].blue, 65535);
  LoadAtomData();
}

TEST(Atoms, DefaultAtomAndCopies) {
  EnsureCrystalResources();
  TAtom atom;
  EXPECT_STREQ(atom.symbol, "Cu");
  EXPECT_EQ(atom.symbol, chemsymb[28]);
  EXPECT_EQ(atom.atomicNumber, 29);
  EXPECT_EQ(atom.type, 1);
  EXPECT_EQ(atom.debyeWaller, 0.5);
  EXPECT_EQ(atom.occupancy, 1.0);
  EXPECT_EQ(atom.basisIndex, -1);
  EXPECT_EQ(atom.siteIndex, -1);
  EXPECT_EQ(atom.displayFlags, 7);
  for (int n : atom.neighbors) EXPECT_EQ(n, -1);

  atom.coordinationShape = new TCoordinationShape(static_cast<TCrystalObject*>(nullptr));
  std::strcpy(atom.tag, "1234");
  atom.x = 0.25;
  {
    TAtom copy(&atom);
    EXPECT_EQ(copy.coordinationShape, nullptr);
    EXPECT_EQ(copy.x, 0.25);
    EXPECT_STREQ(copy.tag, "1234");
    TAtom assigned;
    assigned = atom;
    EXPECT_EQ(assigned.coordinationShape, nullptr);
  }
  ASSERT_NE(atom.coordinationShape, nullptr);  // the copies took nothing away
  EXPECT_TRUE(setChemicalSymbolAndTag(&atom, "O123456"));
  EXPECT_STREQ(atom.tag, "1234");  // a tag is cut to 4 characters
}

// Atoms copied into a new array at once are the atoms copied one by one
// into new[]'s default ones, without the shapes (which stay with their
// atoms); each block of copies is handed on once, already made; the array
// is deleted as new[]'s are; no atoms give one default atom. Also with the
// parts done on the calling thread alone.
TEST(Atoms, CopiesMadeAtOnceAreTheAtomsCopiedIntoDefaultOnes) {
  EnsureCrystalResources();
  for (bool refused : {false, true}) {
    RefusePartThreadsForTesting(refused);
    for (size_t n : {size_t(0), size_t(1), size_t(7), size_t(70000)}) {
      const std::string label = std::to_string(n) + (refused ? " atoms, one thread" : " atoms");
      std::vector<TAtom> from(std::max<size_t>(n, 1));
      for (size_t i = 0; i < n; ++i) {
        TAtom& a = from[i];
        setChemicalSymbolAndTag(&a, i % 3 == 0 ? "Fe12" : i % 3 == 1 ? "O2-" : "Si");
        a.type = int32_t(i % 11 + 1);
        a.x = 0.001 * double(i % 997), a.y = -0.5 + 1e-6 * double(i), a.z = double(i) / 3.0;
        a.debyeWaller = i % 13 == 0 ? std::nan("") : 0.25 * double(i % 5);
        a.occupancy = 1.0 / double(i % 4 + 1);
        a.radius = 0.75 + double(i % 3);
        a.color = AtomColor{uint16_t(i), uint16_t(3 * i), uint16_t(7 * i), uint16_t(i % 5), 0.5f};
        a.drawingState = int32_t(i % 6);
        a.opacity = float(i % 10) / 10.0f;
        a.basisIndex = int32_t(i / 2);
        a.siteIndex = int32_t(n - i);
        for (int k = 0; k < kNumNeighborSlots; ++k) a.neighbors[k] = int32_t(i + size_t(k));
        a.displayFlags = uint8_t(i % 8);
        a.refinementGroup = int32_t(i % 4) - 1;
        a.refinementFlags = uint8_t(i % 32);
        if (i % 5 == 0) a.coordinationShape = new TCoordinationShape(static_cast<TCrystalObject*>(nullptr));
      }
      std::unique_ptr<TAtom[]> oneByOne(new TAtom[std::max<size_t>(n, 1)]);
      CopyAtoms(from.data(), oneByOne.get(), n);
      std::vector<int> handedOn(n, 0);
      bool madeWhenHandedOn = true;
      auto finish = [&](TAtom* atoms, size_t first, size_t end) {
        for (size_t i = first; i < end; ++i) {
          ++handedOn[i];
          madeWhenHandedOn = madeWhenHandedOn && atoms[i].z == from[i].z && atoms[i].siteIndex == from[i].siteIndex;
        }
      };
      std::unique_ptr<TAtom[]> atOnce(NewAtomCopies(from.data(), n, finish));
      ASSERT_TRUE(atOnce) << label;
      for (size_t i = 0; i < n; ++i) {
        ExpectSameAtomFields(atOnce[i], oneByOne[i], label + " atom " + std::to_string(i));
        ASSERT_EQ(atOnce[i].coordinationShape, nullptr) << label << " atom " << i;
        ASSERT_EQ(from[i].coordinationShape != nullptr, i % 5 == 0) << label << " atom " << i;
        ASSERT_EQ(handedOn[i], 1) << label << " atom " << i;
      }
      EXPECT_TRUE(madeWhenHandedOn) << label;
      if (n == 0) ExpectSameAtomFields(atOnce[0], TAtom(), label);
    }
  }
  RefusePartThreadsForTesting(false);
}

TEST(Atoms, AtomicNumbersOfLabels) {
  const std::pair<const char*, int> cases[] = {{"Ca", 20}, {"CA1", 20}, {"Fe2", 26}, {"Fe2+", 26}, {"O12", 8},
                                               {"OW", 8},  {"CO", 27},  {"D", -1},   {"", -1},     {"Xq", -1},
                                               {"u", 92},  {"Cf", 6}};
  for (const auto& [label, z] : cases) EXPECT_EQ(atomno(label), z) << label;
  EXPECT_EQ(atomno(nullptr), -1);
}

TEST(Atoms, SymbolsAndTagsOfSiteLabels) {
  struct Case {
    const char* label;
    bool ok;
    const char* symbol;
    const char* tag;
  };
  const Case cases[] = {{"Si4+", true, "Si", "4+"}, {"O12", true, "O", "12"},  {"O1", true, "O", "1"},
                        {"Fe12", true, "Fe", "12"}, {"fe", true, "Fe", "old"}, {"Xy1", false, "Cu", "old"},
                        {"N", true, "N", "old"},    {"", false, "Cu", "old"}};
  for (const Case& c : cases) {
    TAtom atom;
    std::strcpy(atom.tag, "old");
    EXPECT_EQ(setChemicalSymbolAndTag(&atom, c.label), c.ok) << c.label;
    EXPECT_STREQ(atom.symbol, c.symbol) << c.label;
    EXPECT_STREQ(atom.tag, c.tag) << c.label;
    if (c.ok) EXPECT_EQ(atom.atomicNumber, atomno(c.symbol));
  }
  TAtom atom;
  EXPECT_TRUE(setChemicalSymbolAndTag(&atom, QString("Mg2")));
  EXPECT_STREQ(atom.symbol, "Mg");
}

TEST(Atoms, TypingAndSorts) {
  TAtom atoms[3];
  setChemicalSymbolAndTag(&atoms[0], "Fe");
  setChemicalSymbolAndTag(&atoms[1], "O");
  setChemicalSymbolAndTag(&atoms[2], "Fe");
  atoms[2].debyeWaller = 0.4;
  EXPECT_EQ(SetAtomTypes(atoms, 3), 3);
  EXPECT_EQ(atoms[0].type, 1);
  EXPECT_EQ(atoms[1].type, 2);
  EXPECT_EQ(atoms[2].type, 3);
  EXPECT_EQ(SetAtomTypes(atoms, 0), 0);

  struct ZCase {
    SortDirection direction;
    std::vector<double> expected;
  };
  const ZCase zCases[] = {{kSortIncreasing, {0.1, 0.2, 0.5, 0.9}},
                          {kSortDecreasing, {0.9, 0.5, 0.2, 0.1}},
                          {SortDirection(7), {0.5, 0.1, 0.9, 0.2}}};
  for (const ZCase& c : zCases) {
    TAtom sorted[4];
    const double z[4] = {0.5, 0.1, 0.9, 0.2};
    for (int i = 0; i < 4; ++i) sorted[i].z = z[i];
    sorted[2].coordinationShape = new TCoordinationShape(static_cast<TCrystalObject*>(nullptr));
    TCoordinationShape* shape = sorted[2].coordinationShape;
    SortAtomsByZ(sorted, 4, c.direction);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(sorted[i].z, c.expected[size_t(i)]) << int(c.direction);
      // The shape travels with its atom.
      EXPECT_EQ(sorted[i].coordinationShape != nullptr, sorted[i].z == 0.9);
    }
    for (const TAtom& a : sorted)
      if (a.coordinationShape) EXPECT_EQ(a.coordinationShape, shape);
  }
}

namespace {
std::vector<int64_t> ExchangingShellSort(const std::vector<double>& keys, bool descending) {
  return ExchangingShellSortPlaces(keys, descending);
}
}  // namespace

// Sorting the places first and moving each atom once leaves the atoms as a
// Shell sort exchanging them does, ties included (the sort is not stable,
// and the order of atoms of one key shows in what is drawn on top); so do
// its short cuts for keys already in order and for distinct keys.
TEST(Atoms, SortOrderEqualsExchangingShellSort) {
  struct Keys {
    const char* name;
    double (*make)(int i, uint32_t random);
  };
  const Keys kinds[] = {
      {"16 keys, many ties", [](int, uint32_t r) { return double(r >> 28); }},
      {"negative and positive keys, ties", [](int, uint32_t r) { return double(int(r >> 26) - 32); }},
      {"fractional keys, ties", [](int, uint32_t r) { return double(r >> 25) / 7.0 - 9.5; }},
      {"distinct", [](int, uint32_t r) { return double(r) / 4096.0; }},
      {"zeros of both signs among others", [](int i, uint32_t r) { return i % 3 == 0 ? (r & 1 ? -0.0 : 0.0) : double(int(r >> 28) - 8) * 1e-300; }},
      {"one digit of the bits apart", [](int, uint32_t r) { return 1.0 + double(r >> 20) * 1e-12; }},
      {"in order, ties", [](int i, uint32_t) { return double(i / 3); }},
      {"reversed, distinct", [](int i, uint32_t) { return -double(i); }},
      {"distinct with a NaN", [](int i, uint32_t r) { return i == 5 ? std::nan("") : double(r); }},
      {"in order with a NaN", [](int i, uint32_t) { return i == 3 ? std::nan("") : double(i); }},
      // The passes go over stretches where most elements move and others
      // where few do, by blocks and element by element in turn.
      {"ordered stretches between shuffled ones",
       [](int i, uint32_t r) { return (i / 700) % 3 == 1 ? double(r >> 22) : double(i); }},
  };
  // 40 000 keys are sorted on several threads where the machine has them.
  for (const Keys& kind : kinds)
    for (int n : {0, 1, 2, 7, 64, 1000, 40000})
      for (bool descending : {false, true}) {
        std::vector<double> keys(static_cast<size_t>(n));
        uint32_t state = 12345u + uint32_t(n);
        for (int i = 0; i < n; ++i) keys[size_t(i)] = kind.make(i, state = state * 1664525u + 1013904223u);
        const std::vector<int64_t> expected = ExchangingShellSort(keys, descending);
        for (bool distinctKeysLikely : {false, true}) {
          const std::vector<int64_t> order = ShellSortOrder<double>(
              n, [&](int64_t i) { return keys[size_t(i)]; },
              [&](double a, double b) { return descending ? a < b : a > b; }, distinctKeysLikely);
          EXPECT_EQ(order, expected) << kind.name << ", n " << n << (descending ? ", descending" : "")
                                     << (distinctKeysLikely ? ", distinct keys likely" : "");
        }
        // The depths of a view, sorted by their bits first.
        if (!descending)
          EXPECT_EQ(IncreasingDepthOrder(n, [&](int64_t i) { return keys[size_t(i)]; }), expected)
              << kind.name << ", n " << n << ", depth order";
        // Whole keys of 32 and 16 bits are sorted packed with their places.
        bool whole = true, short16 = true;
        for (double k : keys) {
          whole = whole && k == std::floor(k) && std::fabs(k) < 2e9;
          short16 = short16 && std::fabs(k) < 32000;
        }
        if (!whole) continue;
        const auto order32 = ShellSortOrder<int32_t>(
            n, [&](int64_t i) { return int32_t(keys[size_t(i)]); },
            [&](int32_t a, int32_t b) { return descending ? a < b : a > b; });
        EXPECT_EQ(order32, expected) << kind.name << ", n " << n << ", 32-bit keys" << (descending ? ", descending" : "");
        if (!short16) continue;
        const auto order16 = ShellSortOrder<int16_t>(
            n, [&](int64_t i) { return int16_t(keys[size_t(i)]); },
            [&](int16_t a, int16_t b) { return descending ? a < b : a > b; });
        EXPECT_EQ(order16, expected) << kind.name << ", n " << n << ", 16-bit keys" << (descending ? ", descending" : "");
      }
}

// Keys in runs, none of a run out of order with a key of a later run (the
// types of a basis sorted by element): the runs sorted apart on several
// threads leave the arrangement of the one sort; runs given that are not
// such runs, or that do not cover the keys from 0, are sorted as one.
TEST(Atoms, SortOrderOfRunsSortedApartEqualsExchangingShellSort) {
  struct Runs {
    const char* name;
    std::vector<int64_t> (*starts)(int n);
  };
  // Keys 0-15 in the first third, 16-31 in the next, 32-47 in the rest,
  // shuffled within each.
  const Runs cases[] = {
      {"three runs apart", [](int n) { return std::vector<int64_t>{0, n / 3, 2 * n / 3}; }},
      {"one run", [](int) { return std::vector<int64_t>{0}; }},
      {"a run boundary off by one", [](int n) { return std::vector<int64_t>{0, n / 3 + 1, 2 * n / 3}; }},
      {"not from the first place", [](int n) { return std::vector<int64_t>{1, n / 3, 2 * n / 3}; }},
      {"falling starts", [](int n) { return std::vector<int64_t>{0, 2 * n / 3, n / 3}; }},
      {"an empty run", [](int n) { return std::vector<int64_t>{0, n / 3, n / 3, 2 * n / 3}; }},
  };
  for (const Runs& c : cases)
    for (int n : {9, 1000, 40000, 150001}) {
      std::vector<double> keys(static_cast<size_t>(n));
      uint32_t state = 777u + uint32_t(n);
      for (int i = 0; i < n; ++i)
        keys[size_t(i)] = double(16 * (3 * i / n) + int((state = state * 1664525u + 1013904223u) >> 28));
      // A NaN, which no key is out of order with, first in the first run
      // and a key of the last run's in it: no runs apart.
      std::vector<double> withNaN = keys;
      withNaN[0] = std::nan("");
      if (n > 3) withNaN[1] = 40.0;
      const std::vector<int64_t> starts = c.starts(n);
      EXPECT_EQ(ShellSortOrder<double>(
                    n, [&](int64_t i) { return withNaN[size_t(i)]; }, [](double a, double b) { return a > b; }, false,
                    &starts),
                ExchangingShellSort(withNaN, false))
          << c.name << ", n " << n << ", a NaN first";
      const std::vector<int64_t> expected = ExchangingShellSort(keys, false);
      const auto order32 = ShellSortOrder<int32_t>(
          n, [&](int64_t i) { return int32_t(keys[size_t(i)]); }, [](int32_t a, int32_t b) { return a > b; }, false,
          &starts);
      EXPECT_EQ(order32, expected) << c.name << ", n " << n << ", 32-bit keys";
      const auto orderOfPairs = ShellSortOrder<double>(
          n, [&](int64_t i) { return keys[size_t(i)]; }, [](double a, double b) { return a > b; }, false, &starts);
      EXPECT_EQ(orderOfPairs, expected) << c.name << ", n " << n << ", keys with their places";
    }
}

// Atoms sorted by type move as a whole, their shapes with them (70 000 of
// them in parts on several threads where the machine has them).
TEST(Atoms, SortingByTypeMovesTheAtomsWithTheirShapes) {
  for (int n : {0, 1, 2, 7, 64, 1000, 70000}) {
    std::vector<double> keys(static_cast<size_t>(n));
    uint32_t state = 12345u + uint32_t(n);
    for (double& k : keys) k = double((state = state * 1664525u + 1013904223u) >> 28);  // 16 keys: many ties
    const std::vector<int64_t> expected = ExchangingShellSort(keys, false);
    std::vector<TAtom> atoms(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      atoms[size_t(i)].type = int(keys[size_t(i)]);
      atoms[size_t(i)].siteIndex = i;
      if (i % 5 == 0) atoms[size_t(i)].coordinationShape = new TCoordinationShape(static_cast<TCrystalObject*>(nullptr));
    }
    std::vector<TCoordinationShape*> shapes;
    for (const TAtom& a : atoms) shapes.push_back(a.coordinationShape);
    SortAtomsByType(atoms.data(), n);
    for (int i = 0; i < n; ++i) {
      const int64_t from = expected[size_t(i)];
      EXPECT_EQ(atoms[size_t(i)].siteIndex, from);
      EXPECT_EQ(atoms[size_t(i)].coordinationShape, shapes[size_t(from)]);
    }
  }
}

TEST(Atoms, BondRulesSortByMaximumLength) {
  TBondList list;
  for (float length : {2.0f, 3.0f, 1.0f, 2.5f}) {
    auto* bond = new TBondData;
    bond->mMaxLength = length;
    list.AddBond(bond);
  }
  SortBondsByLength(&list, 0, 4, kSortIncreasing);
  EXPECT_EQ(list.GetBond(0)->mMaxLength, 3.0f);  // direction 0: decreasing
  EXPECT_EQ(list.GetBond(3)->mMaxLength, 1.0f);
  SortBondsByLength(&list, 1, 3, kSortDecreasing);  // any other value: increasing
  EXPECT_EQ(list.GetBond(0)->mMaxLength, 3.0f);
  EXPECT_EQ(list.GetBond(1)->mMaxLength, 1.0f);
  EXPECT_EQ(list.GetBond(3)->mMaxLength, 2.5f);
  SortBondsByLength(&list, 2, 5, kSortIncreasing);  // past the end: nothing
  EXPECT_EQ(list.GetBond(4), nullptr);
}

TEST(Atoms, DuplicatesOfTheBasisAndIrrationalNumbers) {
  TAtom source[4], target[4];
  for (TAtom& a : source) a.x = 0.25;
  source[1].x = 0.25 + 5e-8;
  source[2].atomicNumber = 26;
  source[3].x = 0.3;
  EXPECT_EQ(CopyAtomsToBasisAndCheckForDuplicates(source, target, 4), 3);

  EXPECT_EQ(CheckIrratNum(0.33334), 1.0 / 3.0);
  EXPECT_EQ(CheckIrratNum(0.3335), 0.3335);
  EXPECT_EQ(CheckIrratNum(0.83329), 5.0 / 6.0);
}

TEST(Atoms, SpaceGroupNumbersOfSymbols) {
  const std::pair<const char*, int> cases[] = {
      {"F m -3 m", 225},  {"Fm-3m", 225},      {"fm-3M", 225},   {"p 21/c", 14},   {"P 1 21/c 1", 14},
      {"P121/c1", 14},    {"C 1 2/c 1", 15},   {"P 1 2 1", 3},   {"P 1", 1},       {"P -1", 2},
      {"I a -3 d", 230},  {"P 63/m m c", 194}, {"R -3 c", 167},  {"nonsense", 1},  {"", 1}};
  for (const auto& [symbol, number] : cases) EXPECT_EQ(GetSpacegroupFromHMSymbol(symbol), number) << symbol;
  // Every symbol of the table finds its own number, with or without blanks.
  for (int n = 1; n <= 230; ++n) {
    EXPECT_EQ(GetSpacegroupFromHMSymbol(gSpaceGroupSymbol[n - 1]), n);
    QString compact = QString(gSpaceGroupSymbol[n - 1]).remove(' ');
    EXPECT_EQ(GetSpacegroupFromHMSymbol(compact.toLatin1().constData()), n) << gSpaceGroupSymbol[n - 1];
  }
}

TEST(Atoms, ReadErrorsOfStructureFilesAreShown) {
  CapturingMessageSink sink;
  StructureFileReadError("Error reading the zone axis");
  EXPECT_EQ(sink.messages(), QStringList{"Error reading the zone axis"});
}
