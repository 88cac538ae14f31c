#pragma once
// How absorption enters a simulation: the specimen holds one record and a
// simulation copies it. Stored in structure files field by field, in this
// order.

#include <cstdint>

enum AbsorptionModel : int32_t {
  kNoAbsorption = 1,
  kPercentageAbsorption = 2,  // imaginary potential = percentage × real / 100
  kCalculatedAbsorption = 3   // absorptive (inelastic) scattering factors
};

struct AbsorptionControl {
  int32_t model = kNoAbsorption;
  float percentage = 0.0f;
  float parameters[3] = {0.0f, 0.0f, 0.0f};  // belong to the calculated model
  uint8_t flag = 0;  // the Lenz model of inelastic scattering is in the potential
};
