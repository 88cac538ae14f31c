#pragma once
// One bond-valence parameter set of the structure refinement: the expected
// valence of an element and the bond-valence constants of its bonds
// (s = exp((R0 - r)/b) per bond). The refinement edits a list of them and
// copies it into its specimen. Header only: the specimen holds the list.

#include <cstdint>

struct BondStrengthRecord {
  bool set = false;
  bool active = false;
  int16_t firstAtomNdx = 1;   // atomic number Z of the element
  int16_t secondAtomNdx = 1;  // atomic number of the bond partner
  float maxBondLength = 3.0f;  // A
  float minBondLength = 1.0f;  // A
  float valenceSum = 4.0f;     // expected valence V
  float valenceTolerance = 0.5f;
  float bondConstant = 1.815f;         // R0 (A)
  float bondValenceBParameter = 1.815f;  // b (A)
  float weight = 1.0f;
};
