#pragma once
// Bond rules of a crystal: a rule names two elements and a range of lengths,
// and any two atoms of those elements at a distance in the range are drawn
// bonded. Bonds themselves are never stored. The rule generator and the
// neighbour search build on these records.

#include <cstdint>

#include "core/messaging/TListArray.h"

struct TBondData {
  TBondData();
  explicit TBondData(const TBondData* other) { *this = *other; }
  TBondData(const TBondData& other) = default;
  TBondData& operator=(const TBondData& other) = default;
  // Same element pair in either order, both lengths within 0.001 A.
  bool operator==(const TBondData& other) const;

  uint8_t mDraw = 1;
  float mColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float mThickness;
  int16_t mAtomicNumber1 = 0;
  int16_t mAtomicNumber2 = 0;
  float mMaxLength = 3.5f;
  float mMinLength = 0.5f;
};

// The rules of one crystal, oldest first; the list owns them.
class TBondList {
public:
  TBondList();
  ~TBondList();
  TBondList(const TBondList&) = delete;
  TBondList& operator=(const TBondList&) = delete;

  void AddBond(TBondData* bond);
  void DeleteBond(int index);
  void DeleteBond(TBondData* bond);
  void DeleteAllBonds();
  // Null when the index is outside the list.
  TBondData* GetBond(int index);
  int GetNumberOfBonds() const;

  TListArray<TBondData>* mList = nullptr;
};
