#include "crystal/Bonds.h"

#include <cmath>

#include "crystal/TCrystalObject.h"

TBondData::TBondData() : mThickness(TCrystalObject::mBondThickness) {}

bool TBondData::operator==(const TBondData& other) const {
  const bool lengths =
      std::fabs(mMaxLength - other.mMaxLength) <= 0.001f && std::fabs(mMinLength - other.mMinLength) <= 0.001f;
  const bool pair = (mAtomicNumber1 == other.mAtomicNumber1 && mAtomicNumber2 == other.mAtomicNumber2) ||
                    (mAtomicNumber1 == other.mAtomicNumber2 && mAtomicNumber2 == other.mAtomicNumber1);
  return lengths && pair;
}

TBondList::TBondList() : mList(new TListArray<TBondData>) {}

TBondList::~TBondList() { delete mList; }

void TBondList::AddBond(TBondData* bond) {
  if (mList && bond) mList->AddObject(bond);
}

void TBondList::DeleteBond(int index) {
  if (mList && index >= 0 && index < GetNumberOfBonds()) mList->DeleteObjectAtIndex(index);
}

void TBondList::DeleteBond(TBondData* bond) {
  if (mList) mList->DeleteObject(bond);
}

void TBondList::DeleteAllBonds() {
  delete mList;
  mList = new TListArray<TBondData>;
}

TBondData* TBondList::GetBond(int index) {
  if (!mList || index < 0 || index >= GetNumberOfBonds()) return nullptr;
  return mList->GetObject(index);
}

int TBondList::GetNumberOfBonds() const { return mList ? int(mList->count) : 0; }
