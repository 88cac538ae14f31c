#pragma once
// The resource data the benchmarks' crystals and specimens are made with
// (element table, electron and X-ray scattering factors), loaded once per
// program before the first measurement.

#include "crystal/Atoms.h"
#include "crystal/ScatteringFactors.h"

// Registers the compiled-in resources (the resource library's own
// initializer, declared by every program that links it).
int InitQuorinResources();

inline void LoadBenchResources() {
  static const bool loaded = [] {
    InitQuorinResources();
    LoadAtomData();
    LoadElectronScatteringFactors();
    LoadXRayScatteringFactors();
    return true;
  }();
  (void)loaded;
}
