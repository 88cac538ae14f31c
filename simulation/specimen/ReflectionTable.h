#pragma once
// The strongest reflections of the last potential a specimen computed,
// sorted by the length of g (TSpecimen::SortStructureFactors).

#include <cstdint>

constexpr int kMaxReflectionTableRows = 400;

struct ReflectionTable {
  int16_t numRows = 0;
  int16_t hPrime[kMaxReflectionTableRows] = {};  // indices in the specimen's reciprocal cell
  int16_t kPrime[kMaxReflectionTableRows] = {};
  int16_t h[kMaxReflectionTableRows] = {};  // the same reflection in the crystal's reciprocal cell
  int16_t k[kMaxReflectionTableRows] = {};
  int16_t l[kMaxReflectionTableRows] = {};
  float u[kMaxReflectionTableRows] = {};         // |g| (1/A)
  float realPart[kMaxReflectionTableRows] = {};  // elastic coefficient (V)
  float imagPart[kMaxReflectionTableRows] = {};
  float elastic[kMaxReflectionTableRows] = {};    // |elastic| (V)
  float phonon[kMaxReflectionTableRows] = {};     // |absorptive| (V)
  float inelastic[kMaxReflectionTableRows] = {};  // |Lenz term| (V)
};
