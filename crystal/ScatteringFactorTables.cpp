// The two scattering-factor text tables and their loaders.

#include <QFile>

#include <cstring>

#include "core/numeric/TextLines.h"
#include "crystal/ScatteringFactors.h"

char gElectronScatteringFactorsInfo[kNumElectronTableLines][kScatteringTableLineLength];
char gXRayScatteringFactorsInfo[kNumXRayTableLines][kScatteringTableLineLength];

namespace {

void LoadTable(const char* path, char (*table)[kScatteringTableLineLength], int numLines) {
  QFile file(path);
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return;
  const QByteArray text = QString::fromLatin1(file.readAll()).toLatin1();
  file.close();
  LoadScatteringFactorTableFromText(text, table, numLines);
}

}  // namespace

int LoadScatteringFactorTableFromText(const QByteArray& text, char (*table)[kScatteringTableLineLength],
                                      int numLines) {
  QByteArray buffer = text;
  buffer.append('\0');
  char* cursor = buffer.data();
  int read = 0;
  for (int i = 0; i < numLines; ++i) {
    char line[kScatteringTableLineLength];
    if (!ReadLine(line, kScatteringTableLineLength, &cursor)) break;
    std::memset(table[i], 0, kScatteringTableLineLength);
    std::strcpy(table[i], line);
    ++read;
  }
  return read;
}

void LoadElectronScatteringFactors() {
  LoadTable(":/Datafiles/ElectronScatteringFactors.txt", gElectronScatteringFactorsInfo, kNumElectronTableLines);
}

void LoadXRayScatteringFactors() {
  LoadTable(":/Datafiles/ScatteringFactors.txt", gXRayScatteringFactorsInfo, kNumXRayTableLines);
}
