#pragma once
// Atom records and element data of the crystal model.
//
// TAtom is the one atom record of the system: crystals, specimens and the
// structure files pass it around by value (arrays come from new[] and are
// copied element by element). SAtom is an atom of a view, placed on screen.
// The element tables are indexed by Z - 1; LoadAtomData replaces the built-in
// radii and colours by those of the element data file of the resources.
//
// Interface thread only (the tables are written at start-up).

#include <QList>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/numeric/SortDirection.h"
#include "core/progress/ParallelParts.h"
#include "crystal/DepthOrder.h"

class TCoordinationShape;
class TCrystalObject;
class TBondList;

// How an atom is drawn. 1 and 2 mark the atoms picked by a measurement.
enum DrawingState : int32_t {
  kDrawNormal = 0,
  kDrawPicked = 1,
  kDrawPicked2 = 2,
  kDrawMarked = 3,
  kDrawOutlineOnly = 4,
  kDrawHidden = 5
};

// Colour of an atom and of the element tables: 16-bit channels (0..65535),
// a pad word and the opacity 1.0. Drawing divides the channels by 65535.
struct AtomColor {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
  uint16_t pad = 0;
  float alpha = 1.0f;
};

constexpr int kNumNeighborSlots = 12;
constexpr int kNumElementSymbols = 98;  // H .. Cf
constexpr int kNumTabulatedElements = 92;  // H .. U: radii, colours, look-ups

struct TAtom {
  // Large arrays of atoms (the atoms of a structure file of 10^5 sites and
  // more) are advised to be backed by huge pages: filling fresh memory of a
  // few hundred megabytes otherwise takes one fault per 4 KB, each slow.
  static void* operator new[](size_t bytes);
  static void operator delete[](void* block) noexcept;
  TAtom();
  // Copies every field but the coordination shape, which stays with its owner.
  explicit TAtom(const TAtom* other);
  TAtom(const TAtom& other);
  TAtom& operator=(const TAtom& other);
  ~TAtom();

  const char* symbol;  // entry of chemsymb or null: same pointer, same element
  char tag[5];         // label suffix (1 of Fe1, 2+ of O2+)
  int16_t atomicNumber;
  int32_t type;        // 1-based atom-type index
  double x, y, z;      // fractional coordinates
  double debyeWaller;  // B in A^2 (B = 8 pi^2 <u^2>)
  double occupancy;
  double radius;       // drawing radius in A
  TCoordinationShape* coordinationShape;  // owned
  AtomColor color;
  int32_t drawingState;
  float opacity;       // 0: not drawn
  int32_t basisIndex;  // unit-cell atom: the basis atom it came from
  int32_t siteIndex;   // carried to the screen atom for inquiries
  int32_t neighbors[kNumNeighborSlots];
  uint8_t displayFlags;
  // The structure refinement's choice: -1 not chosen, 0 chosen alone, 1 and
  // up a group; the flags say what is refined (1 x, 2 y, 4 z, 8 B, 16
  // occupancy).
  int32_t refinementGroup;
  uint8_t refinementFlags;
};

// An atom of a view: a copy of the crystal atom placed in a cell of the
// viewed block (its x, y, z are block coordinates), with its projection.
struct SAtom {
  static void* operator new[](size_t bytes);
  static void operator delete[](void* block) noexcept;
  SAtom() = default;
  SAtom(const SAtom& other) { *this = other; }
  // Copies every field but link.
  SAtom& operator=(const SAtom& other);
  // Sets the state here, in the embedded atom and in the owner's unit-cell
  // atom, so that a selection made on screen survives the next view.
  void SetDrawingState(DrawingState state);

  SAtom* link = nullptr;
  TAtom atom;
  double screenX = 0.0, screenY = 0.0, screenDepth = 0.0;
  double viewX = 0.0, viewY = 0.0, viewZ = 0.0;
  float scale = 1.0f;
  int32_t screenRadius = 0;
  int32_t siteIndex = -1;
  int32_t atomIndex = 0;
  TCrystalObject* owner = nullptr;
  int32_t drawingState = 0;
  int32_t refinementGroup = -1;  // of the refinement choice on a projected view
};

// A counted array of atoms.
class TAtomList {
public:
  TAtomList() = default;
  explicit TAtomList(int64_t n);
  ~TAtomList();
  TAtomList(const TAtomList&) = delete;
  TAtomList& operator=(const TAtomList&) = delete;

  int64_t count = 0;
  TAtom* atoms = nullptr;
};

// One line of the element data file.
struct AtomDataRecord {
  char symbol[8] = {0};
  float radius = 0.0f;
  AtomColor color;
};

extern const char* const chemsymb[kNumElementSymbols];
extern float gCovRad[kNumTabulatedElements];
extern AtomColor gColors[kNumTabulatedElements];
extern const char* const gSpaceGroupSymbol[230];
// Records of the element data file in file order; lives for the whole run.
extern QList<AtomDataRecord*> gAtomDataList;

// A copper atom of type 1 at the origin, the element data's radius and
// colour. Inline: arrays of hundreds of thousands of atoms are made at once.
inline TAtom::TAtom()
    : symbol(chemsymb[28]),
      atomicNumber(29),
      type(1),
      x(0.0),
      y(0.0),
      z(0.0),
      debyeWaller(0.5),
      occupancy(1.0),
      radius(gCovRad[28]),
      coordinationShape(nullptr),
      color(gColors[28]),
      drawingState(kDrawNormal),
      opacity(1.0f),
      basisIndex(-1),
      siteIndex(-1),
      displayFlags(7),
      refinementGroup(-1),
      refinementFlags(7) {
  tag[0] = '\0';
  std::fill(std::begin(neighbors), std::end(neighbors), -1);
}

// Reads ":/Datafiles/CovalentRadii.txt" into gAtomDataList, gCovRad and
// gColors. A second call replaces the list read before.
void LoadAtomData();
// Reads element data from the text of a file (the form of LoadAtomData);
// the records replace gAtomDataList. Returns the number of lines read.
int LoadAtomDataFromText(const QByteArray& text);
// Restores the built-in radii and colours and empties gAtomDataList (tests).
void ResetAtomDataToBuiltIn();

// What an atom record of a structure file may hold; the readers refuse
// the rest, and the editors of atoms refuse it too, so that a structure
// the program writes always opens in it again.
//
// The drawing radius (Å), of either sign (0 or less draws the element's
// covalent radius), far beyond any atom's: the views draw a ball of
// radius x scale x size factor pixels in 32 bits, which a radius this size
// keeps within range up to two million pixels per Å.
constexpr double kMaxAtomRadius = 1000.0;
inline bool AtomRadiusAllowed(double radius) { return std::fabs(radius) <= kMaxAtomRadius; }
// The words of a refused radius: "radius = 5000 Å is outside -1000 to 1000 Å".
QString AtomRadiusRefusal(double radius);
// The farthest a site may lie from the origin along an axis (Å): the box
// around the atoms stays a cell that single precision and the expansion
// can hold.
constexpr double kFarthestSite = 1.0e6;
// The axis (0, 1, 2) along which a position lies beyond kFarthestSite or at
// no finite place, -1 when it lies within. lengths are the cell's edges for
// fractional coordinates (a coordinate counts in lengths of its edge), 1 for
// Cartesian ones.
int FarSiteAxis(const double coordinates[3], const double lengths[3]);
// The words of a site found far along axis: "lies farther than 1e+06 Å from
// the origin (x = 2e+06 Å)", the coordinate as given when its distance is
// no number ("(x = 1e+300 of the cell's edge)").
QString FarSiteText(const double coordinates[3], const double lengths[3], int axis);

// Atomic number (1..92) of the element a label starts with, or -1: the label
// cut to two characters, then to one, compared ignoring case.
int atomno(const char* label);
// Radius and colour of the atom's element from the element data, when listed.
void SetCovalentRadiusAndColor(TAtom* atom);
// Radius of the element from the element data; 1.0 when not listed.
float atomicRadius(const char* symbol);
float atomicRadius(int atomicNumber);
// Sets symbol, atomic number and tag from a site label (Fe12, O1, Si4+);
// false, with the atom unchanged, when the label starts with no symbol.
bool setChemicalSymbolAndTag(TAtom* atom, const char* label);
bool setChemicalSymbolAndTag(TAtom* atom, const QString& label);
// Numbers the atom types (same symbol pointer and exactly the same B: one
// type), sorts by type and returns the number of types.
int SetAtomTypes(TAtom* atoms, int n);

namespace shell_sort_detail {

// The gaps' passes over the elements: each element moves down its gap's
// chain while the one before it is out of order with it, as by exchanges;
// the places it passes are shifted up. keyOf gives an element's key.
// Mostly an element is in order with the one a gap before it and stays:
// with gaps of at least a block, a block of elements is first compared
// with the elements a gap before, without a branch per element, and moved
// only when one is out of order. No element of a block moves into the
// places the block compares with, so the comparison sees what the element
// by element passes would. Where most blocks hold an element that moves
// (keys of many kinds in no order, say), the comparison of a block is
// work lost: a stretch of a pass is then passed element by element, until
// few of its elements move. Either way each element is passed in turn as
// by the element by element passes, so the arrangement is theirs.
template <class Element, class KeyOfElement, class OutOfOrder>
void SortByGaps(std::vector<Element>& keyed, KeyOfElement keyOf, OutOfOrder outOfOrder,
                const std::vector<int64_t>* runStarts = nullptr) {
  const int64_t n = int64_t(keyed.size());
  Element* e = keyed.data();
  // Whether the element moved; it moves no lower than place lo.
  const auto insert = [&](int64_t i, int64_t gap, int64_t lo) {
    const Element moving = e[i];
    const auto movingKey = keyOf(moving);
    if (!outOfOrder(keyOf(e[i - gap]), movingKey)) return false;
    int64_t j = i;
    do {
      e[j] = e[j - gap];
      j -= gap;
    } while (j - gap >= lo && outOfOrder(keyOf(e[j - gap]), movingKey));
    e[j] = moving;
    return true;
  };
  constexpr int64_t kBlock = 8;
  // Blocks are taken, and elements one by one, in stretches of this many
  // blocks' elements; a stretch of blocks of which three in four or more
  // moved is followed by one of elements, one of elements of which fewer
  // than one in eight moved by one of blocks.
  constexpr int64_t kStretch = 32;
  // The elements of places [i, end) passed in turn with the gap's chains,
  // none moved below place lo.
  const auto passRange = [&](int64_t i, const int64_t end, const int64_t gap, bool& byBlocks, const int64_t lo) {
    while (i + kBlock <= end && gap >= kBlock) {
      if (byBlocks) {
        int64_t moved = 0;
        for (int64_t b = 0; b < kStretch && i + kBlock <= end; ++b, i += kBlock) {
          bool moves = false;
          for (int64_t k = 0; k < kBlock; ++k) moves |= outOfOrder(keyOf(e[i + k - gap]), keyOf(e[i + k]));
          if (!moves) continue;
          ++moved;
          for (int64_t k = 0; k < kBlock; ++k) insert(i + k, gap, lo);
        }
        byBlocks = 4 * moved < 3 * kStretch;
      } else {
        const int64_t stop = std::min(end, i + kStretch * kBlock);
        int64_t moved = 0;
        for (; i < stop; ++i) moved += insert(i, gap, lo) ? 1 : 0;
        byBlocks = 8 * moved < kStretch * kBlock;
      }
    }
    for (; i < end; ++i) insert(i, gap, lo);
  };
  // Every gap's passes over the places [lo, hi).
  const auto sortRange = [&](const int64_t lo, const int64_t hi) {
    // A pass starts as the one before it ended.
    bool byBlocks = true;
    for (int64_t gap = n / 2; gap > 0; gap /= 2)
      if (hi - lo > gap) passRange(lo + gap, hi, gap, byBlocks, lo);
  };
  // Runs of places whose keys are none out of order with any key of a
  // later run: an element of a run, out of order with none before it,
  // never leaves its run's places, and no other element enters them. The
  // runs are sorted apart, each on a thread of its own; the keys are sorted
  // as one when the runs given are not such runs (a NaN key is taken for
  // none).
  constexpr int64_t kRunsSortedApartFrom = 16384;
  std::vector<int64_t> runs;
  if (runStarts && n >= kRunsSortedApartFrom && EngineThreadCount() > 1 && runStarts->size() > 1 &&
      runStarts->front() == 0) {
    runs = *runStarts;
    runs.push_back(n);
    using Key = std::decay_t<decltype(keyOf(e[0]))>;
    bool apart = true;
    Key greatestBefore{};
    for (size_t r = 0; apart && r + 1 < runs.size(); ++r) {
      if (runs[r] >= runs[r + 1]) {
        apart = false;
        break;
      }
      Key greatest = keyOf(e[runs[r]]), least = greatest;
      for (int64_t i = runs[r]; i < runs[r + 1]; ++i) {
        const Key key = keyOf(e[i]);
        if constexpr (std::is_floating_point_v<Key>) {
          if (std::isnan(key)) apart = false;
        }
        if (outOfOrder(key, greatest)) greatest = key;
        if (outOfOrder(least, key)) least = key;
      }
      if (r > 0 && outOfOrder(greatestBefore, least)) apart = false;
      greatestBefore = greatest;
    }
    if (!apart) runs.clear();
  }
  if (runs.size() > 2) {
    RunParts(int(runs.size() - 1), [&](int r) { sortRange(runs[size_t(r)], runs[size_t(r) + 1]); });
    return;
  }
  sortRange(0, n);
}

// The order of keyed elements: element kinds give each element's key and
// place. For small integer keys an element is one word, the key (made
// unsigned) above the place, so the passes move half as many bytes.
template <class Key>
struct PackedElement {
  static constexpr bool kUsable = std::is_integral_v<Key> && sizeof(Key) <= 4;
  static constexpr int64_t kLeast = int64_t(std::numeric_limits<Key>::min());
  static uint64_t Make(Key key, int64_t place) {
    return (uint64_t(uint32_t(int64_t(key) - kLeast)) << 32) | uint64_t(uint32_t(place));
  }
  static Key KeyOf(uint64_t e) { return Key(int64_t(e >> 32) + kLeast); }
  static int64_t PlaceOf(uint64_t e) { return int64_t(e & 0xffffffffu); }
};

}  // namespace shell_sort_detail

// Whether the n keys are in order already (none out of order with the one
// before it): the Shell sort then leaves every element where it is.
template <class KeyOf, class OutOfOrder>
bool KeysInOrder(int64_t n, KeyOf key, OutOfOrder outOfOrder) {
  for (int64_t i = 1; i < n; ++i)
    if (outOfOrder(key(i - 1), key(i))) return false;
  if constexpr (std::is_floating_point_v<decltype(key(0))>) {
    for (int64_t i = 0; i < n; ++i)
      if (std::isnan(key(i))) return false;
  }
  return true;
}

// The arrangement a Shell sort (gaps n/2, n/4, ..., 1) leaves n elements
// in, as the first place of the element at each place; outOfOrder(a, b)
// tells whether two elements are out of order (a strict weak order: a
// floating-point key that is NaN is not, and goes through the sort itself).
// Sorting the places and then moving each element once leaves the elements
// as exchanging them in the sort would, equal keys included.
// Elements already in order stay where they are, as the sort leaves them.
// With distinctKeysLikely (depths of a view, say), the keys are first sorted
// by a faster sort: when no two are equal the order is the only sorted one
// and so the Shell sort's; otherwise the Shell sort decides where equal keys
// go.
//
// runStarts, when given, are the first places of runs of the keys (0 first,
// rising) such that no key of a run is out of order with a key of a later
// run (the keys of a basis sorted by element, by type): each run is then
// sorted on a thread of its own, to the same arrangement.
template <class Key, class KeyOf, class OutOfOrder>
std::vector<int64_t> ShellSortOrder(int64_t n, KeyOf key, OutOfOrder outOfOrder, bool distinctKeysLikely = false,
                                    const std::vector<int64_t>* runStarts = nullptr) {
  using namespace shell_sort_detail;
  const size_t count = size_t(n > 0 ? n : 0);
  auto identity = [&] {
    std::vector<int64_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = int64_t(i);
    return order;
  };
  if (KeysInOrder(n, [&](int64_t i) { return Key(key(i)); }, outOfOrder)) return identity();
  if constexpr (PackedElement<Key>::kUsable) {
    if (n <= int64_t(UINT32_MAX)) {
      using Packed = PackedElement<Key>;
      std::vector<uint64_t> keyed(count);
      for (size_t i = 0; i < count; ++i) keyed[i] = Packed::Make(Key(key(int64_t(i))), int64_t(i));
      SortByGaps(keyed, [](uint64_t e) { return Packed::KeyOf(e); }, outOfOrder, runStarts);
      std::vector<int64_t> order(count);
      for (size_t i = 0; i < count; ++i) order[i] = Packed::PlaceOf(keyed[i]);
      return order;
    }
  }
  std::vector<std::pair<Key, int64_t>> keyed(count);
  bool comparable = true;
  for (size_t i = 0; i < count; ++i) {
    keyed[i] = {key(int64_t(i)), int64_t(i)};
    if constexpr (std::is_floating_point_v<Key>) comparable = comparable && !std::isnan(keyed[i].first);
  }
  auto places = [&] {
    std::vector<int64_t> order(keyed.size());
    for (size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].second;
    return order;
  };
  if (comparable && distinctKeysLikely) {
    std::vector<std::pair<Key, int64_t>> sorted(keyed);
    std::sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) { return outOfOrder(b.first, a.first); });
    bool distinct = true;
    for (size_t i = 1; i < sorted.size() && distinct; ++i) distinct = outOfOrder(sorted[i].first, sorted[i - 1].first);
    if (distinct) {
      keyed.swap(sorted);
      return places();
    }
    // With ties the Shell sort decides where equal keys go: it runs on each
    // key's rank among the distinct keys, which orders as the key does,
    // packed with its place (half the bytes a pass moves).
    if (n <= int64_t(UINT32_MAX)) {
      using Packed = PackedElement<uint32_t>;
      std::vector<uint64_t> ranked(count);
      uint32_t rank = 0;
      for (size_t i = 0; i < count; ++i) {
        if (i > 0 && outOfOrder(sorted[i].first, sorted[i - 1].first)) ++rank;
        ranked[size_t(sorted[i].second)] = Packed::Make(rank, sorted[i].second);
      }
      SortByGaps(ranked, [](uint64_t e) { return Packed::KeyOf(e); }, [](uint32_t a, uint32_t b) { return a > b; });
      std::vector<int64_t> order(count);
      for (size_t i = 0; i < count; ++i) order[i] = Packed::PlaceOf(ranked[i]);
      return order;
    }
  }
  SortByGaps(keyed, [](const std::pair<Key, int64_t>& e) { return e.first; }, outOfOrder, runStarts);
  return places();
}
// ShellSortOrder<double>(n, key, [](double a, double b) { return b < a; },
// true), the order of a view's depths, back to front: the same order, with
// the keys first sorted by their bits (DepthOrderOfKeys, crystal/DepthOrder.h)
// instead of by comparisons. Only whether keys are equal and their ranks are
// taken from that sort, so the order of equal keys is the Shell sort's as
// there. A large view's depths are taken in parts on the part threads (key
// is called from several threads at once).
template <class KeyOf>
std::vector<int64_t> IncreasingDepthOrder(int64_t n, KeyOf key) {
  const auto later = [](double a, double b) { return b < a; };
  const size_t count = size_t(n > 0 ? n : 0);
  if (n > int64_t(UINT32_MAX)) return ShellSortOrder<double>(n, key, later, true);
  if (KeysInOrder(n, [&](int64_t i) { return double(key(i)); }, later)) {
    std::vector<int64_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = int64_t(i);
    return order;
  }
  std::vector<KeyedDepth> keyed(count);
  const int parts = DepthOrderParts(n);
  std::vector<uint8_t> notANumber(size_t(parts), 0);
  const auto keysOfPart = [&](int part) {
    for (int64_t i = n * part / parts; i < n * (part + 1) / parts; ++i) {
      const double k = key(i);
      if (std::isnan(k)) notANumber[size_t(part)] = 1;
      keyed[size_t(i)] = {DepthBits(k), uint32_t(i)};
    }
  };
  if (parts > 1)
    RunParts(parts, keysOfPart);
  else
    keysOfPart(0);
  for (uint8_t nan : notANumber)
    if (nan) return ShellSortOrder<double>(n, key, later, true);
  return DepthOrderOfKeys(keyed);
}

// Puts the atom at place order[i] at place i, for every i (order is a
// permutation); each atom keeps its coordination shape.
void PermuteAtoms(TAtom* atoms, const std::vector<int64_t>& order);
// to[i] = from[i] for the n atoms (each keeps its own coordination shape);
// many atoms are copied in parts on several threads.
void CopyAtoms(const TAtom* from, TAtom* to, size_t n);
// A new[] array of copies of the n atoms from (as CopyAtoms makes them into
// default atoms, none with a coordination shape); n = 0 gives one default
// atom. Many are copied in pieces by whichever part thread is free. finish,
// when given, is called with each block of copies made (atoms [first, end)
// of the new array) while they are fresh in the cache.
using AtomCopiesFinish = void (*)(void* context, TAtom* atoms, size_t first, size_t end);
TAtom* NewAtomCopies(const TAtom* from, size_t n, AtomCopiesFinish finish = nullptr, void* context = nullptr);
template <class Finish>
TAtom* NewAtomCopies(const TAtom* from, size_t n, Finish& finish) {
  return NewAtomCopies(
      from, n, [](void* context, TAtom* atoms, size_t first, size_t end) { (*static_cast<Finish*>(context))(atoms, first, end); },
      &finish);
}
// The copies NewAtomCopies makes, into the n atoms of to (each keeps its own
// coordination shape), in the same pieces and with the same finish.
void CopyAtomsInPieces(const TAtom* from, TAtom* to, size_t n, AtomCopiesFinish finish = nullptr,
                       void* context = nullptr);
template <class Finish>
void CopyAtomsInPieces(const TAtom* from, TAtom* to, size_t n, Finish& finish) {
  CopyAtomsInPieces(
      from, to, n,
      [](void* context, TAtom* atoms, size_t first, size_t end) { (*static_cast<Finish*>(context))(atoms, first, end); },
      &finish);
}
// A new[] array of n default atoms (one for n = 0), made while work() runs,
// the two as two parts (RunParts), so on two threads where a part thread
// is free: filling the fresh memory of a large array with default atoms is
// one thread's work, which another step that needs no such array can do
// beside (a small array, or one of a process without part threads, is
// made after work(), on the calling thread). When either throws, the array
// is let go of and the first exception comes back.
TAtom* NewAtomsWhileRunning(size_t n, const std::function<void()>& work);
// Shell sorts; equal keys are never exchanged (the sort is not stable).
void SortAtomsByType(TAtom* atoms, int n);
// Direction 1: decreasing z; 0: increasing z; any other value: unchanged.
void SortAtomsByZ(TAtom* atoms, int64_t n, SortDirection direction);
// Sorts n rules from start by maximum length: direction 0 decreasing, any
// other value increasing.
void SortBondsByLength(TBondList* list, int start, int n, SortDirection direction);
// Copies the atoms that no copied atom of the same element shares a place
// with (within 1e-7 in x, y and z); returns the number copied.
int CopyAtomsToBasisAndCheckForDuplicates(const TAtom* source, TAtom* target, int n);
// Exactly 1/3, 2/3, 1/6 or 5/6 when within 1e-4 of it, else v.
double CheckIrratNum(double v);
// Shows an error of a structure-file reader.
void StructureFileReadError(const char* text);
// Space-group number of a Hermann-Mauguin symbol, blanks and case ignored;
// full monoclinic symbols with unique axis b (P 1 21/c 1) are read as the
// short ones. 1 when the symbol is unknown.
int16_t GetSpacegroupFromHMSymbol(const char* symbol);
