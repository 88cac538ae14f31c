#pragma once
// One complex aberration coefficient and the 7 × 7 tables of them. Entry
// [n][m] of a table is C_nm = x + i·y: n = 0 … 6 the radial index, m = 0 … 6
// the fold; it multiplies (λ·k)^N with N = 2n + m and has m-fold symmetry
// (C10 defocus, C02 two-fold astigmatism, C11 axial coma, C03 three-fold
// astigmatism, …). The two labels name the entry's place; each table says in
// which order it fills them.

#include <array>
#include <cstdint>

struct AberrationTerm {
  int32_t first = 0;
  int32_t second = 0;
  float x = 0.0f;  // real part
  float y = 0.0f;  // imaginary part
};

using AberrationTable = std::array<std::array<AberrationTerm, 7>, 7>;

// Every entry zero; labels (n, m) when radialFirst, else (m, n).
inline void ResetAberrationTable(AberrationTable& table, bool radialFirst) {
  for (int n = 0; n < 7; ++n)
    for (int m = 0; m < 7; ++m)
      table[size_t(n)][size_t(m)] = radialFirst ? AberrationTerm{n, m, 0.0f, 0.0f} : AberrationTerm{m, n, 0.0f, 0.0f};
}

inline AberrationTable MakeAberrationTable(bool radialFirst) {
  AberrationTable table;
  ResetAberrationTable(table, radialFirst);
  return table;
}

// Clears the values and keeps the labels.
inline void ZeroAberrationValues(AberrationTable& table) {
  for (auto& row : table)
    for (AberrationTerm& t : row) t.x = t.y = 0.0f;
}
