#include "simulation/cbed/AtomScatteringFactor.h"

#include <QFile>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

#include "crystal/Atoms.h"

const double kElasticTableS[27] = {0,   0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4, 0.45, 0.5, 0.6, 0.7, 0.8,
                                   0.9, 1.0,  1.2, 1.4,  1.6, 1.8,  2.0, 2.5,  3.0, 3.5,  4.0, 5.0, 6.0};
const double kAbsorptiveTableBS2[10] = {0, 0.005, 0.025, 0.07, 0.2, 0.5, 1.2, 2.0, 3.5, 6.0};
const double kAbsorptiveTableB[6] = {0.05, 0.15, 0.3, 0.7, 1.3, 2.0};

namespace {

constexpr int kElements = 98;

struct ScatteringTables {
  bool loaded = false;
  int elastic[kElements][27] = {};
  int c1[kElements] = {};
  int c2[kElements] = {};
  int stored[kElements][10][6] = {};
};

// Each table line: "Z symbol" and the integers; lines starting with '#' are comments.
void ReadTable(const char* path, int numbers, const std::function<void(int Z, const long* values)>& take) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine().trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() != numbers + 2) continue;
    bool ok = true;
    const int Z = fields[0].toInt(&ok);
    if (!ok || Z < 1 || Z > kElements) continue;
    std::vector<long> values(static_cast<size_t>(numbers));
    for (int i = 0; i < numbers && ok; ++i) values[size_t(i)] = fields[i + 2].toLong(&ok);
    if (ok) take(Z, values.data());
  }
}

const ScatteringTables& Tables() {
  static ScatteringTables tables;
  static std::once_flag once;
  std::call_once(once, [] {
    ReadTable(":/Datafiles/ElectronElasticFactors27.txt", 27, [](int Z, const long* v) {
      for (int k = 0; k < 27; ++k) tables.elastic[Z - 1][k] = int(v[k]);
    });
    ReadTable(":/Datafiles/ElectronAbsorptiveFactors.txt", 62, [](int Z, const long* v) {
      tables.c1[Z - 1] = int(v[0]);
      tables.c2[Z - 1] = int(v[1]);
      for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 6; ++j) tables.stored[Z - 1][i][j] = int(v[2 + 6 * i + j]);
    });
    tables.loaded = tables.c1[0] != 0 && tables.elastic[0][0] != 0;
  });
  return tables;
}

double Lagrange4(const double* xg, double x, const double* f) {
  double result = 0.0;
  for (int i = 0; i < 4; ++i) {
    double w = 1.0;
    for (int j = 0; j < 4; ++j)
      if (j != i) w *= (x - xg[j]) / (xg[i] - xg[j]);
    result += w * f[i];
  }
  return result;
}

double Lagrange3Weight(const double* xg, double x, int i) {
  double w = 1.0;
  for (int j = 0; j < 3; ++j)
    if (j != i) w *= (x - xg[j]) / (xg[i] - xg[j]);
  return w;
}

double DecodedRatio(const ScatteringTables& t, int z, int i, int j) {
  if (t.c1[z] == 0) return 0.0;
  return (double(t.stored[z][i][j]) * 10.0 / double(t.c1[z]) - double(t.c2[z]) * 1e-6) *
         std::exp(kAbsorptiveTableBS2[i]);
}

// The absorptive ratio R at (B s^2, B) on the stored grid.
double AbsorptiveRatio(const ScatteringTables& t, int z, double bs2, double B) {
  int j = 0;
  while (j < 4 && B >= kAbsorptiveTableB[j + 1]) ++j;  // columns j, j + 1 bracket B (j = 4 from 1.3)
  if (bs2 < 2.0) {
    int i = 0;
    if (bs2 >= kAbsorptiveTableBS2[1]) {
      int next = 1;
      while (next < 9 && kAbsorptiveTableBS2[next] <= bs2) ++next;
      i = next - 1;
    }
    // 3 x 3 windows around (i, j) that lie inside the table, averaged.
    double total = 0.0;
    int windows = 0;
    for (int rowStart : {i - 1, i}) {
      if (rowStart < 0 || rowStart + 2 > 9) continue;
      for (int colStart : {j - 1, j}) {
        if (colStart < 0 || colStart + 2 > 5) continue;
        float block[12] = {};
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c) block[4 * r + c] = float(DecodedRatio(t, z, rowStart + r, colStart + c));
        double xg[3], yg[3];
        for (int n = 0; n < 3; ++n) {
          xg[n] = kAbsorptiveTableB[colStart + n];
          yg[n] = kAbsorptiveTableBS2[rowStart + n];
        }
        total += biqint(B, bs2, xg, yg, block);
        ++windows;
      }
    }
    return windows ? total / windows : 0.0;
  }
  const int J = B >= 1.3 ? 2 : std::max(0, j - 1);
  double rows[4];
  for (int r = 0; r < 4; ++r) {
    double values[4];
    for (int c = 0; c < 4; ++c) values[c] = DecodedRatio(t, z, 6 + r, J + c);
    rows[r] = Lagrange4(&kAbsorptiveTableB[J], B, values);
  }
  return Lagrange4(&kAbsorptiveTableBS2[6], bs2, rows);
}


}  // namespace

double gDirectMetric[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
double gReciprocalMetric[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

int invert(double* m, double* out) {
  const double c00 = m[4] * m[8] - m[5] * m[7], c01 = m[5] * m[6] - m[3] * m[8], c02 = m[3] * m[7] - m[4] * m[6];
  const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  if (std::fabs(det) < 1e-7) return -1;
  double r[9];
  r[0] = c00;
  r[1] = m[2] * m[7] - m[1] * m[8];
  r[2] = m[1] * m[5] - m[2] * m[4];
  r[3] = c01;
  r[4] = m[0] * m[8] - m[2] * m[6];
  r[5] = m[2] * m[3] - m[0] * m[5];
  r[6] = c02;
  r[7] = m[1] * m[6] - m[0] * m[7];
  r[8] = m[0] * m[4] - m[1] * m[3];
  for (int i = 0; i < 9; ++i) out[i] = r[i] / det;
  return 0;
}

int metrim(float* cell) {
  const double a = cell[0], b = cell[1], c = cell[2];
  double* G = gDirectMetric;
  G[0] = a * a;
  G[4] = b * b;
  G[8] = c * c;
  G[1] = G[3] = a * b * cell[5];
  G[2] = G[6] = a * c * cell[4];
  G[5] = G[7] = b * c * cell[3];
  return invert(G, gReciprocalMetric);
}

double sum(double* m, float* u, float* v) {
  double total = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) total += double(u[i]) * m[3 * j + i] * double(v[j]);
  return total;
}

double scale(int reciprocal, float* u) {
  return std::sqrt(std::max(0.0, sum(reciprocal ? gReciprocalMetric : gDirectMetric, u, u)));
}

double angle(int reciprocal, float* u, float* v) {
  const double lengths = scale(reciprocal, u) * scale(reciprocal, v);
  return lengths > 0.0 ? sum(reciprocal ? gReciprocalMetric : gDirectMetric, u, v) / lengths : 0.0;
}

void trans(double* m, float* u, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = float(u[0] * m[i] + u[1] * m[3 + i] + u[2] * m[6 + i]);
}

double biqint(double x, double y, double* xg, double* yg, float* f) {
  double result = 0.0;
  for (int r = 0; r < 3; ++r) {
    const double wy = Lagrange3Weight(yg, y, r);
    for (int c = 0; c < 3; ++c) result += wy * Lagrange3Weight(xg, x, c) * double(f[4 * r + c]);
  }
  return result;
}

double sumi(double* m, int* u, int* v) {
  float fu[3] = {float(u[0]), float(u[1]), float(u[2])}, fv[3] = {float(v[0]), float(v[1]), float(v[2])};
  return sum(m, fu, fv);
}

double scalei(int reciprocal, int* u) {
  float fu[3] = {float(u[0]), float(u[1]), float(u[2])};
  return scale(reciprocal, fu);
}

double anglei(int reciprocal, int* u, int* v) {
  float fu[3] = {float(u[0]), float(u[1]), float(u[2])}, fv[3] = {float(v[0]), float(v[1]), float(v[2])};
  return angle(reciprocal, fu, fv);
}

double cross(int reciprocal, float* u, float* v) {
  const double cosine = std::clamp(angle(reciprocal, u, v), -1.0, 1.0);
  return scale(reciprocal, u) * scale(reciprocal, v) * std::sqrt(1.0 - cosine * cosine);
}

double cint(double* xg, double x, float* f) {
  const double values[4] = {f[0], f[1], f[2], f[3]};
  return Lagrange4(xg, x, values);
}

double qqint(double* xg, double x, float* f) {
  double result = 0.0;
  for (int i = 0; i < 3; ++i) result += Lagrange3Weight(xg, x, i) * double(f[i]);
  return result;
}

int inv2(int stride, int n, DCmplx* a, DCmplx* b) {
  std::vector<int> pivotRow(static_cast<size_t>(n)), pivotColumn(static_cast<size_t>(n));
  std::vector<char> used(static_cast<size_t>(n), 0);
  (void)b;
  auto at = [&](int r, int c) -> DCmplx& { return a[size_t(r) * size_t(stride) + size_t(c)]; };
  auto modulus = [](const DCmplx& z) { return std::hypot(z.re, z.im); };
  for (int step = 0; step < n; ++step) {
    int pr = -1, pc = -1;
    double best = -1.0;
    for (int r = 0; r < n; ++r) {
      if (used[size_t(r)]) continue;
      for (int c = 0; c < n; ++c)
        if (!used[size_t(c)] && modulus(at(r, c)) > best) {
          best = modulus(at(r, c));
          pr = r;
          pc = c;
        }
    }
    if (best < 1e-8) return 0;
    used[size_t(pc)] = 1;
    if (pr != pc)
      for (int c = 0; c < n; ++c) std::swap(at(pr, c), at(pc, c));
    pivotRow[size_t(step)] = pr;
    pivotColumn[size_t(step)] = pc;
    const DCmplx p = at(pc, pc);
    const double d = p.re * p.re + p.im * p.im;
    const DCmplx inverse{p.re / d, -p.im / d};
    at(pc, pc) = DCmplx{1.0, 0.0};
    for (int c = 0; c < n; ++c) {
      const DCmplx v = at(pc, c);
      at(pc, c) = DCmplx{v.re * inverse.re - v.im * inverse.im, v.re * inverse.im + v.im * inverse.re};
    }
    for (int r = 0; r < n; ++r) {
      if (r == pc) continue;
      const DCmplx factor = at(r, pc);
      at(r, pc) = DCmplx{0.0, 0.0};
      for (int c = 0; c < n; ++c) {
        const DCmplx v = at(pc, c);
        at(r, c).re -= factor.re * v.re - factor.im * v.im;
        at(r, c).im -= factor.re * v.im + factor.im * v.re;
      }
    }
  }
  for (int step = n - 1; step >= 0; --step)
    if (pivotRow[size_t(step)] != pivotColumn[size_t(step)])
      for (int r = 0; r < n; ++r) std::swap(at(r, pivotRow[size_t(step)]), at(r, pivotColumn[size_t(step)]));
  return 1;
}

int atomScatteringFactor(const char* symbol, double B, double s, double kV, double& f, double& fAbs) {
  f = fAbs = 0.0;
  const int Z = symbol ? atomno(symbol) : 0;
  int status = 0;
  if (kV < 0.0 || kV > 10000.0)
    status = 4;
  else if (s < 0.0)
    status = 3;
  else if (B < 0.0 || B > 2.0)
    status = 2;
  else if (Z < 1)
    status = 1;
  if (status != 0) return status;
  const ScatteringTables& t = Tables();
  if (!t.loaded || Z > kElements) return 1;
  const double bs2 = B * s * s;
  if (bs2 > 6.0 || s > 6.0) return 0;
  const double beta = kV > 0.0 ? std::sqrt(1.0 - 261127.0 / ((1022.0 + kV) * kV + 261127.0)) : 1.0;

  int k = 2;
  while (k < 25 && kElasticTableS[k] < s) ++k;
  int first = k - 2;
  if (s <= 0.1) first = 0;
  if (s > 5.0) first = 23;
  double values[4];
  for (int n = 0; n < 4; ++n) values[n] = t.elastic[Z - 1][first + n];
  f = Lagrange4(&kElasticTableS[first], s, values) * std::exp(-bs2) / 1000.0;
  if (B < 0.05) return 0;
  fAbs = AbsorptiveRatio(t, Z - 1, bs2, B) * f / beta;
  return 0;
}

int ElasticTableValue(int Z, int k) {
  if (Z < 1 || Z > kElements || k < 0 || k >= 27) return 0;
  return Tables().elastic[Z - 1][k];
}

double AbsorptiveTableRatio(int Z, int i, int j) {
  if (Z < 1 || Z > kElements || i < 0 || i >= 10 || j < 0 || j >= 6) return 0.0;
  return DecodedRatio(Tables(), Z - 1, i, j);
}
