#include "image/peaks/TLattice.h"

#include "core/messaging/FourCharCode.h"

TLattice::TLattice(TVector& o, TVector& a, TVector& b) {
  mType = FourCharCode("latt");
  SetInfo("latt");
  mDragPart = 0;
  mSelected = false;
  origin = FPoint{o.x, o.y};
  handleOrigin = origin;
  u = FPoint{a.x, a.y};
  v = FPoint{b.x, b.y};
  handleU.x = a.x;
  handleU.y = a.y;
  handleV.x = b.x;
  handleV.y = b.y;
}
