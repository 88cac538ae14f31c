#pragma once
// Five-Gaussian X-ray form factors of free atoms and ions,
//   f(s) = a1 exp(-b1 s^2) + ... + a5 exp(-b5 s^2) + c,  s = sin(theta)/lambda,
// with a and c in electrons and b in A^2. The constant c makes f(0) the
// number of electrons exactly. Keys are element symbols (H .. Cf), ions
// (Fe3+, O2-) and six special entries (Cval, SiVA, SiVF, SiVO, MgIN, OOIN);
// H is the spherical free-atom fit.

// Looks the symbol up by its first four characters, letter case ignored, and
// writes a1..a5, b1..b5 and c when a key matches; an unknown symbol leaves
// them as they were. Always true. Reads only constant data: any thread.
bool Load5PameterScatteringFactors(float* a, float* b, float& c, const char* symbol);

// Number of entries and the key of entry i (0-based), for tables that list them.
int NumberOf5ParameterScatteringFactors();
const char* Get5ParameterScatteringFactorKey(int i);
