#include "crystal/SpaceGroupOperatorList.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cmath>

#include "core/numeric/Messages.h"
#include "core/numeric/TextLines.h"
#include "crystal/CrystalSupport.h"
#include "crystal/SymmetryOperators.h"

namespace {

using crystal_support::kGroupOneLine;
using crystal_support::kMaxGeneratorPowers;

}  // namespace

QByteArray SpacegroupTableLine(int number) {
  QFile file(":/Datafiles/spacegroups.txt");
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    PutMessage("Unable to find resource file 'spacegroups.txt' Using Group # 1 !");
    return kGroupOneLine;
  }
  QByteArray text = QString::fromUtf8(file.readAll()).toLatin1();
  char* cursor = text.data();
  char line[256];
  bool found = number >= 1;
  for (int i = 0; found && i < number; ++i) found = ReadLine(line, sizeof(line), &cursor);
  if (!found) {
    PutMessage("Unable to read file 'spacegroups.txt' Using Group # 1 !");
    return kGroupOneLine;
  }
  return QByteArray(line);
}

QList<SymmetryOperation> AssembleSpacegroup(int number, bool secondSetting) {
  if (number < 1 || number > 230) return {};
  const QByteArray line = SpacegroupTableLine(number);
  return GenerateSpacegroup(line.constData(), line != kGroupOneLine && secondSetting);
}

void DecodeGenerator(int rotationCode, int translationCode, TMatrix* out) {
  DecodeGeneratorCodes(rotationCode, translationCode, out);
}

void DecodeSpcgrp(const char* line, DecodedSpaceGroupLine* out) {
  const QList<QByteArray> fields = QByteArray(line).simplified().split(' ');
  int position = 1;  // the group number is not used
  auto next = [&](int base) -> int {
    if (position >= fields.size()) return 0;
    bool ok = false;
    const int value = fields[position++].toInt(&ok, base);
    return ok ? value : 0;
  };
  out->centrosymmetric = next(10);
  out->numGenerators = std::clamp(next(10), 0, 20);
  int indices[20], translations[20];
  for (int i = 0; i < out->numGenerators; ++i) {
    indices[i] = next(10);
    translations[i] = next(16);
  }
  out->hasAlternativeSetting = next(10) != 0;
  out->p = 1.0;
  out->q = 1.0;
  if (out->hasAlternativeSetting) {
    const int rotation = next(8);
    const int translation = next(16);
    DecodeGenerator(rotation, translation, &out->p);
    GetInverse(&out->p, &out->q);
  }
  for (int i = 0; i < out->numGenerators; ++i) {
    const int code = indices[i] >= 1 && indices[i] <= 64 ? ::generators[indices[i] - 1] : 040201;
    DecodeGenerator(code, translations[i], &out->generators[i]);
  }
}

bool NewSymop(const TMatrix& m, const QList<TMatrix>& list) {
  for (const TMatrix& other : list) {
    bool same = true;
    for (int e = 0; e < 16 && same; ++e) same = std::fabs(other.m[e] - m.m[e]) < 0.001;
    if (same) return false;
  }
  return true;
}

bool IsIdentity(const TMatrix& m) {
  const TMatrix identity(1.0);
  for (int e = 0; e < 16; ++e)
    if (std::fabs(identity.m[e] - m.m[e]) > 1e-6) return false;
  return true;
}

SymmetryOperation SymmetryOperationFromMatrix(const TMatrix& m) {
  SymmetryOperation op;
  char text[128];
  TMatrix copy(m);
  EncodeGeneralSymop(text, &copy);
  op.operation = QString::fromLatin1(text);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) op.rotation[row][column] = m(row, column);
    op.translation[row] = float(m(row, 3));
  }
  return op;
}

QList<SymmetryOperation> GenerateSpacegroup(const char* line, bool secondSetting) {
  DecodedSpaceGroupLine decoded;
  DecodeSpcgrp(line, &decoded);
  if (secondSetting && decoded.hasAlternativeSetting) {
    // As the crystal does: each generator G becomes P G Q.
    for (int g = 0; g < decoded.numGenerators; ++g) {
      TMatrix product, turned;
      ApplyGenerator(&decoded.generators[g], &decoded.q, &product);
      ApplyGenerator(&decoded.p, &product, &turned);
      decoded.generators[g] = turned;
    }
  }
  QList<TMatrix> list{TMatrix(1.0)};
  for (int g = 0; g < decoded.numGenerators; ++g) {
    const TMatrix& generator = decoded.generators[g];
    const qsizetype existing = list.size();
    TMatrix power = generator;
    for (int step = 0; step < kMaxGeneratorPowers; ++step) {
      for (qsizetype s = 0; s < existing; ++s) {
        TMatrix product;
        ApplyGenerator(&power, &list[s], &product);
        if (NewSymop(product, list)) list.append(product);
      }
      TMatrix nextPower;
      ApplyGenerator(&generator, &power, &nextPower);
      if (IsIdentity(nextPower)) break;
      power = nextPower;
    }
  }
  if (decoded.centrosymmetric != 0) {
    TMatrix inversion(-1.0);
    inversion(3, 3) = 1.0;
    const qsizetype existing = list.size();
    for (qsizetype s = 0; s < existing; ++s) {
      TMatrix product;
      ApplyGenerator(&inversion, &list[s], &product);
      list.append(product);
    }
  }
  QList<SymmetryOperation> operations;
  operations.reserve(list.size());
  for (const TMatrix& m : list) operations.append(SymmetryOperationFromMatrix(m));
  return operations;
}

namespace {

bool SameOperation(const SymmetryOperation& a, const SymmetryOperation& b) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c)
      if (std::fabs(a.rotation[r][c] - b.rotation[r][c]) > 1e-6) return false;
    const double d = double(a.translation[r]) - double(b.translation[r]);
    if (std::fabs(d - std::nearbyint(d)) > 0.001) return false;
  }
  return true;
}

bool SameOperationSet(const QList<SymmetryOperation>& a, const QList<SymmetryOperation>& b) {
  if (a.size() != b.size()) return false;
  for (const SymmetryOperation& op : a)
    if (std::none_of(b.begin(), b.end(), [&](const SymmetryOperation& other) { return SameOperation(op, other); }))
      return false;
  return true;
}

// Group orders by number, to try only the groups of the right order.
const QList<int>& GroupOrders() {
  static const QList<int> orders = [] {
    QList<int> list{0};
    for (int n = 1; n <= 230; ++n) list.append(int(AssembleSpacegroup(n).size()));
    return list;
  }();
  return orders;
}

}  // namespace

int IdentifySpaceGroup(const QList<SymmetryOperation>& operations, bool* secondSetting) {
  *secondSetting = false;
  const QList<int>& orders = GroupOrders();
  for (int n = 1; n <= 230; ++n) {
    if (orders[n] != operations.size()) continue;
    for (bool second : {false, true}) {
      if (SameOperationSet(AssembleSpacegroup(n, second), operations)) {
        *secondSetting = second;
        return n;
      }
    }
  }
  return 0;
}
