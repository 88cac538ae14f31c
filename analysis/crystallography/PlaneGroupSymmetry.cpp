// The symmetry relations of the plane groups on reflections (h, k).

#include "analysis/crystallography/PlaneGroupSymmetry.h"

#include <cmath>
#include <cstring>

const char* const gPlaneGroupSymbols[22] = {"p1  ", "p2  ", "pm  ", "p11m", "p1g1", "p11g", "c1m1", "c11m",
                                            "p2mm", "p2mg", "p2gm", "p2gg", "c2mm", "p4  ", "p4mm", "p4mg",
                                            "p4gm", "p3  ", "p3m1", "p31m", "p6  ", "p6mm"};
const char* const gAlternatePlaneGroup[22] = {
    "p1",         "p2 (p211)",  "pm (p1m1)",  "p11m",       "pg (p1g1)", "p11g", "cm( c1m1)", "c11m",
    "pmm (p2mm)", "pmg (p2mg)", "p2gm",       "pgg (p2gg)", "cmm (c2mm)", "p4",   "p4m (p4mm)", "p4g (p4gm)",
    "p4mg",       "p3",         "p3m1",       "p31m",       "p6",         "p6m (p6mm)"};
const char* const gPlaneGroupS[17] = {"p1  ", "p2  ", "pm  ", "pg  ", "c1m1", "p2mm", "p2mg", "p2gg", "c2mm",
                                      "p4  ", "p4mm", "p4mg", "p3  ", "p3m1", "p31m", "p6  ", "p6mm"};
const char* const gOldPlaneGroupSymbols[17] = {"P1  ", "P2  ", "Pm  ", "Pg  ", "Cm  ", "P2mm", "P2mg", "P2gg", "C2mm",
                                               "P4  ", "P4mm", "P4gm", "P3  ", "P3m1", "P31m", "P6  ", "P6mm"};

namespace {

bool isOdd(int i) { return i % 2 != 0; }

bool symbolIs(const char* symbol, const char* name) { return std::strncmp(symbol, name, 4) == 0; }

// Builds a class in the caller's arrays.
struct ClassWriter {
  int* hs;
  int* ks;
  int* codes;
  int& n;
  void add(int h, int k, int code) {
    hs[n] = h;
    ks[n] = k;
    codes[n] = code;
    ++n;
  }
  void setAll(int code) {
    for (int i = 0; i < n; ++i) codes[i] = code;
  }
};

// Keeps of repeated entries only the last occurrence, the survivors moved
// to the front in their order.
void removeRepeats(int* hs, int* ks, int* codes, int& n) {
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    bool later = false;
    for (int j = i + 1; j < n && !later; ++j) later = hs[j] == hs[i] && ks[j] == ks[i];
    if (later) continue;
    hs[kept] = hs[i];
    ks[kept] = ks[i];
    codes[kept] = codes[i];
    ++kept;
  }
  n = kept;
}

// The six members (h, k), (k, −h−k), (−h−k, h), (−h, −k), (−k, h+k), (h+k, −h).
void hexagonalStar(ClassWriter& w, int h, int k, const int codes[6]) {
  w.add(h, k, codes[0]);
  w.add(k, -h - k, codes[1]);
  w.add(-h - k, h, codes[2]);
  w.add(-h, -k, codes[3]);
  w.add(-k, h + k, codes[4]);
  w.add(h + k, -h, codes[5]);
}

}  // namespace

void ms(int* hs, int* ks, int* codes, int h, int k, int& n, const char* symbol) {
  ClassWriter w{hs, ks, codes, n};
  n = 0;
  if (k == 0) {
    w.add(h, 0, 3);
    w.add(-h, 0, 3);
  } else if (h == 0) {
    w.add(0, k, 1);
    w.add(0, -k, -1);
  } else {
    w.add(h, k, 1);
    w.add(-h, -k, -1);
    w.add(-h, k, 1);
    w.add(h, -k, -1);
  }
  if (symbolIs(symbol, "c1m1") && isOdd(h + k)) w.setAll(0);
}

void p2symm(int* hs, int* ks, int* codes, int h, int k, int& n, const char* symbol) {
  ClassWriter w{hs, ks, codes, n};
  n = 0;
  w.add(h, k, 3);
  w.add(-h, -k, 3);
  if (symbolIs(symbol, "p2  ")) return;
  if (h != 0 && k != 0) {
    w.add(-h, k, 3);
    w.add(h, -k, 3);
  }
  if (symbolIs(symbol, "c2mm") && isOdd(h + k)) w.setAll(0);
}

void p2mgs(int* hs, int* ks, int* codes, int h, int k, int& n, const char* symbol) {
  ClassWriter w{hs, ks, codes, n};
  n = 0;
  const bool alongH = symbolIs(symbol, "p2mg");  // glide across the first axis
  w.add(h, k, 3);
  w.add(-h, -k, 3);
  if (h == 0 || k == 0) {
    if (alongH ? (k == 0 && isOdd(h)) : (h == 0 && isOdd(k))) w.setAll(0);
    return;
  }
  if (alongH) {
    const int q = isOdd(h) ? 1000 : 3;
    w.add(h, -k, q);
    w.add(-h, k, q);
  } else {
    const int q = isOdd(k) ? 1000 : 3;
    w.add(-h, k, q);
    w.add(h, -k, q);
  }
}

void p2ggs(int* hs, int* ks, int* codes, int h, int k, int& n, const char*) {
  ClassWriter w{hs, ks, codes, n};
  n = 0;
  w.add(h, k, 3);
  w.add(-h, -k, 3);
  if (h == 0 || k == 0) {
    if ((k == 0 && isOdd(h)) || (h == 0 && isOdd(k))) w.setAll(0);
    return;
  }
  const int q = isOdd(h + k) ? 1000 : 3;
  w.add(h, -k, q);
  w.add(-h, k, q);
}

void p4symm(int* hs, int* ks, int* codes, int h, int k, int& n, const char* symbol) {
  ClassWriter w{hs, ks, codes, n};
  n = 0;
  if (symbolIs(symbol, "p4  ")) {
    w.add(h, k, 3);
    w.add(-k, h, 3);
    w.add(-h, -k, 3);
    w.add(k, -h, 3);
    return;
  }
  w.add(h, k, 3);
  w.add(-h, -k, 3);
  w.add(-h, k, 3);
  w.add(h, -k, 3);
  w.add(k, h, 3);
  w.add(-k, -h, 3);
  w.add(-k, h, 3);
  w.add(k, -h, 3);
  removeRepeats(hs, ks, codes, n);
}

void p4mg(int* hs, int* ks, int* codes, int h, int k, int& n) {
  ClassWriter w{hs, ks, codes, n};
  n = 0;
  const int q = isOdd(h + k) ? 1000 : 3;
  w.add(h, k, 3);
  w.add(k, h, q);
  w.add(-k, h, 3);
  w.add(-h, k, q);
  w.add(-h, -k, 3);
  w.add(-k, -h, q);
  w.add(k, -h, 3);
  w.add(h, -k, q);
  if ((h == 0 || k == 0) && isOdd(h + k)) w.setAll(0);
  removeRepeats(hs, ks, codes, n);
}

void p3symm(int* hs, int* ks, int* codes, int h, int k, int& n, const char* symbol) {
  ClassWriter w{hs, ks, codes, n};
  n = 0;
  const bool p6mm = symbolIs(symbol, "p6mm");
  static constexpr int kThreeFold[6] = {1, 1, 1, -1, -1, -1};
  static constexpr int kCentric[6] = {3, 3, 3, 3, 3, 3};
  hexagonalStar(w, h, k, p6mm ? kCentric : kThreeFold);
  if (symbolIs(symbol, "p3  ")) return;
  bool equal = false, zero = false;
  for (int i = 0; i < 6; ++i) {
    equal = equal || hs[i] == ks[i];
    zero = zero || hs[i] == 0 || ks[i] == 0;
  }
  // The mirror image of member i: (h + k, −k) for p3m1 and p6mm, (k, h) for p31m.
  const bool p31m = symbolIs(symbol, "p31m");
  const bool onMirror = p31m ? zero : equal;
  const bool onOtherMirror = p31m ? equal : zero;
  if (onMirror) {
    w.setAll(3);
    return;
  }
  if (onOtherMirror) return;
  for (int i = 0; i < 6; ++i) {
    if (p31m)
      w.add(ks[i], hs[i], codes[i]);
    else
      w.add(hs[i] + ks[i], -ks[i], codes[i]);
  }
}

void p6symm(int* hs, int* ks, int* codes, int h, int k, int& n, const char*) {
  ClassWriter w{hs, ks, codes, n};
  n = 0;
  static constexpr int kCentric[6] = {3, 3, 3, 3, 3, 3};
  hexagonalStar(w, h, k, kCentric);
}

void equiv2(int* hs, int* ks, int* codes, int h, int k, int& n, const char* symbol) {
  ClassWriter w{hs, ks, codes, n};
  n = 0;
  if ((h == 0 && k == 0) || symbol == nullptr) {
    w.add(h, k, 1);
    return;
  }
  if (symbolIs(symbol, "p1  ")) {
    w.add(h, k, 1);
    w.add(-h, -k, -1);
  } else if (symbolIs(symbol, "pm  ") || symbolIs(symbol, "c1m1")) {
    ms(hs, ks, codes, h, k, n, symbol);
  } else if (symbolIs(symbol, "p11m") || symbolIs(symbol, "c11m")) {
    if (h == 0) {
      w.add(0, k, 3);
      w.add(0, -k, 3);
    } else if (k == 0) {
      w.add(h, 0, 1);
      w.add(-h, 0, -1);
    } else {
      w.add(h, k, 1);
      w.add(-h, -k, -1);
      w.add(h, -k, 1);
      w.add(-h, k, -1);
    }
    if (symbolIs(symbol, "c11m") && isOdd(h + k)) w.setAll(0);
  } else if (symbolIs(symbol, "p1g1") || symbolIs(symbol, "pg  ")) {
    if (h == 0) {
      w.add(0, k, 1);
      w.add(0, -k, -1);
      if (isOdd(k)) w.setAll(0);
    } else if (k == 0) {
      w.add(h, 0, 3);
      w.add(-h, 0, 3);
    } else {
      w.add(h, k, 1);
      w.add(-h, -k, -1);
      w.add(-h, k, isOdd(k) ? 200 : 1);
      w.add(h, -k, isOdd(k) ? 300 : -1);
    }
  } else if (symbolIs(symbol, "p11g")) {
    if (k == 0) {
      w.add(h, 0, 1);
      w.add(-h, 0, -1);
      if (isOdd(h)) w.setAll(0);
    } else if (h == 0) {
      w.add(0, k, 3);
      w.add(0, -k, 3);
    } else {
      w.add(h, k, 1);
      w.add(-h, -k, -1);
      w.add(h, -k, isOdd(h) ? 200 : 1);
      w.add(-h, k, isOdd(h) ? 300 : -1);
    }
  } else if (symbolIs(symbol, "p2  ") || symbolIs(symbol, "p2mm") || symbolIs(symbol, "c2mm")) {
    p2symm(hs, ks, codes, h, k, n, symbol);
  } else if (symbolIs(symbol, "p2mg") || symbolIs(symbol, "p2gm")) {
    p2mgs(hs, ks, codes, h, k, n, symbol);
  } else if (symbolIs(symbol, "p2gg")) {
    p2ggs(hs, ks, codes, h, k, n, symbol);
  } else if (symbolIs(symbol, "p4  ") || symbolIs(symbol, "p4mm")) {
    p4symm(hs, ks, codes, h, k, n, symbol);
  } else if (symbolIs(symbol, "p4mg") || symbolIs(symbol, "p4gm")) {
    p4mg(hs, ks, codes, h, k, n);
  } else if (symbolIs(symbol, "p3  ") || symbolIs(symbol, "p3m1") || symbolIs(symbol, "p31m") ||
             symbolIs(symbol, "p6mm")) {
    p3symm(hs, ks, codes, h, k, n, symbol);
  } else if (symbolIs(symbol, "p6  ")) {
    p6symm(hs, ks, codes, h, k, n, symbol);
  } else {
    w.add(h, k, 1);
  }
}

LatticeClass PlaneGroupLatticeClass(int number, int count) {
  if (count == 17) {
    if (number <= 2) return kObliqueLattice;
    if (number <= 9) return kRectangularLattice;
    if (number <= 12) return kSquareLattice;
    return kHexagonalLattice;
  }
  if (number <= 2) return kObliqueLattice;
  if (number <= 13) return kRectangularLattice;
  if (number <= 17) return kSquareLattice;
  return kHexagonalLattice;
}

const char* PlaneGroupSymbol(int number, int count) {
  if (count == 17) return number >= 1 && number <= 17 ? gPlaneGroupS[number - 1] : nullptr;
  return number >= 1 && number <= 22 ? gPlaneGroupSymbols[number - 1] : nullptr;
}

bool MetricFitsLatticeClass(LatticeClass lattice, float recipA, float recipB, float gammaStar) {
  const bool equalLengths = std::fabs(recipA - recipB) < 0.03f * recipA;
  switch (lattice) {
    case kObliqueLattice:
      return true;
    case kRectangularLattice:
      return std::fabs(gammaStar - 90.0f) < 5.0f;
    case kSquareLattice:
      return std::fabs(gammaStar - 90.0f) < 5.0f && equalLengths;
    case kHexagonalLattice:
      return std::fabs(gammaStar - 60.0f) < 5.0f && equalLengths;
  }
  return false;
}
