#include "image/TPeak.h"

#include "core/messaging/FourCharCode.h"

TPeakList::TPeakList() { mType = FourCharCode("pkLs"); }

TPeakList::~TPeakList() {
  while (first != nullptr) {
    Node* node = first;
    first = node->next;
    delete node->peak;
    delete node;
  }
}

void TPeakList::AddPeak(TPeak& peak) {
  auto* copy = new TPeak(peak);
  copy->selected = false;
  AddPeak(copy);
}

void TPeakList::AddPeak(TPeak* peak) {
  if (count == 0) {
    minValue = maxValue = peak->value;
  } else {
    if (peak->value < minValue) minValue = peak->value;
    if (peak->value > maxValue) maxValue = peak->value;
  }
  first = new Node{peak, first};
  ++count;
}

TPeak* TPeakList::GetPeak(int index) const {
  if (index < 0) return nullptr;
  Node* node = first;
  for (int i = 0; node != nullptr && i < index; ++i) node = node->next;
  return node ? node->peak : nullptr;
}
