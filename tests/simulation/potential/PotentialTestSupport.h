#pragma once
// A crystal kept together with the specimen made of it, for the potential
// tests.

#include <memory>

#include "crystal/TCrystal.h"
#include "simulation/specimen/TSpecimen.h"

namespace potential_test {

struct Specimen {
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
  TSpecimen* operator->() { return specimen.get(); }
};

}  // namespace potential_test
