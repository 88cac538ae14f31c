#pragma once
// One bond-valence parameter set of the structure refinement: the expected
// valence of an element and the bond-valence constants of its bonds
// (s = exp((R0 - r)/b) per bond). The refinement edits a list of them and
// copies it into its specimen. Header only: the specimen holds the list.

#include <cstdint>

struct BondStrengthRecord {
  bool set = false;
  bool active = false;
  int16_t firstAtomNdx = 0;   // element index, Z - 1
  int16_t secondAtomNdx = 0;  // element index of the bond partner
  float maxBondLength = 0.0f;  // A
  float minBondLength = 0.0f;  // A
  float valenceSum = 0.0f;     // expected valence V
  float valenceTolerance = 0.0f;
  float bondConstant = 0.0f;           // R0 (A)
  float bondValenceBParameter = 0.0f;  // b (A)
  float weight = 0.0f;
};
