#include "crystal/scattering/XRayFormFactors.h"

#include <cctype>
#include <cstring>

namespace {

struct FiveGaussianEntry {
  char key[5];
  float values[11];  // a1..a5, b1..b5, c
};

constexpr FiveGaussianEntry kEntries[] = {
#include "crystal/scattering/XRayFiveGaussianCoefficients.inc"
};

constexpr int kNumEntries = int(sizeof(kEntries) / sizeof(kEntries[0]));

// The first four characters in upper case, padded with blanks.
void PaddedKey(const char* text, char out[4]) {
  int i = 0;
  for (; i < 4 && text[i]; ++i) out[i] = char(std::toupper(static_cast<unsigned char>(text[i])));
  for (; i < 4; ++i) out[i] = ' ';
}

}  // namespace

bool Load5PameterScatteringFactors(float* a, float* b, float& c, const char* symbol) {
  if (!symbol) return true;
  char wanted[4];
  PaddedKey(symbol, wanted);
  for (const FiveGaussianEntry& entry : kEntries) {
    char key[4];
    PaddedKey(entry.key, key);
    if (std::memcmp(key, wanted, 4) != 0) continue;
    for (int i = 0; i < 5; ++i) {
      a[i] = entry.values[i];
      b[i] = entry.values[5 + i];
    }
    c = entry.values[10];
    break;
  }
  return true;
}

int NumberOf5ParameterScatteringFactors() { return kNumEntries; }

const char* Get5ParameterScatteringFactorKey(int i) { return i >= 0 && i < kNumEntries ? kEntries[i].key : ""; }
