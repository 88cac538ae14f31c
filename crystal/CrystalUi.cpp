#include "crystal/CrystalUi.h"

namespace {
CrystalUiFactory* sFactory = nullptr;
}

void SetCrystalUiFactory(CrystalUiFactory* factory) { sFactory = factory; }
CrystalUiFactory* GetCrystalUiFactory() { return sFactory; }
bool CrystalUiAvailable() { return sFactory != nullptr; }

bool CrystalUiOffers(bool (CrystalUiFactory::*operation)() const) {
  return sFactory != nullptr && (sFactory->*operation)();
}
