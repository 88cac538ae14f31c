#pragma once
// The structure file both refinement benchmarks start from: a 16 x 16 A cell
// of Sr, Ti and O atoms at scattered (seeded) positions, B = 0.5 A^2. Flat,
// it is one slice of depth c; as a volume it is 4 A deep in 8 slab slices.
// The imaging block asks for one focus of -300 A at the given thickness.

#include <QByteArray>
#include <QString>

#include <cstdint>

inline QByteArray RefinementBenchCellText(const char* title, int atoms, bool volume, double flatDepth,
                                          double thickness) {
  QByteArray t = QByteArray(title) + "\n1\n";
  t += volume ? QByteArray("16.000000 16.000000 4.000000 90.000000 90.000000 90.000000\n1.875000 0\n0 0 1\n1 8 1 0 0\n")
              : QString::asprintf("16.000000 16.000000 %f 90.000000 90.000000 90.000000\n3.750000 0\n0 0 1\n1 1 0 0 0\n",
                                  flatDepth)
                    .toLatin1();
  t += QByteArray::number(atoms) + " 3\n";
  const char* symbols[3] = {"Sr", "Ti", "O"};
  uint32_t state = 12345u;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 24);
  };
  for (int i = 0; i < atoms; ++i) {
    const int type = i % 5 == 0 ? 0 : (i % 5 == 1 ? 1 : 2);
    t += QString::asprintf("%d %s %f %f %f 0.500000 1.000000\n", type + 1, symbols[type], next(), next(), next())
             .toLatin1();
  }
  t += "CM200 1.2000 20.00 0.2000\n200.000000\n0.000000 0.000000\n";
  t += QString::asprintf("%f,%f,0.000000\n", thickness, thickness).toLatin1();
  t += "no\n-300.000000,-300.000000,0.000000\n3.000000\n 0.000000 0.000000 0.000000 0.000000\nx,y,z\n1\n";
  return t;
}
