// CalculateAtomicScatteringFactors: the elastic and absorptive electron
// scattering factors of one element over a range of u, written as a text
// table to a file the user names.

#include <QFile>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/SaveFileChooser.h"
#include "crystal/Atoms.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/values/TVariable.h"
#include "simulation/cbed/AtomScatteringFactor.h"

namespace scatteringTable {

void message(const char* format, double value) {
  char text[256];
  std::snprintf(text, sizeof text, format, value);
  PutMessage(text);
}

}  // namespace scatteringTable

int call_CalculateAtomicScatteringFactors() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  float parameters[5] = {29.0f, 0.5f, 300.0f, 4.0f, 0.1f};
  for (int i = 0; i < n && i < 5; ++i) parameters[i] = args[i].GetNumber();
  const int z = int16_t(CheckedScriptInt(parameters[0], "CalculateAtomicScatteringFactors"));
  const float debyeWaller = parameters[1], kiloVolts = parameters[2], maximum = parameters[3], step = parameters[4];
  if (z < 1 || z > 92) {
    char text[256];
    std::snprintf(text, sizeof text, "Atomic number %d out of range", z);
    PutMessage(text);
    return 1;
  }
  // A step of 0 or less gives no table.
  if (!(step > 0.0f)) {
    scatteringTable::message("Step of u %.3f must be larger than 0", step);
    return 1;
  }
  if (debyeWaller < 0.0f || debyeWaller > 2.0f)
    scatteringTable::message("Debye Waller factor %.3f out of range [0 - 2]", debyeWaller);
  if (kiloVolts < 0.0f || kiloVolts > 10000.0f) scatteringTable::message("Voltage %.1f out of range [0 - 10**4]", kiloVolts);
  if (maximum < 0.0f || maximum > 4.0f) scatteringTable::message("Max G-Value  %.3f out of range [ 0 - 4]", maximum);

  const int points = int16_t(CheckedScriptInt(maximum / step + 1.0f, "CalculateAtomicScatteringFactors"));

  char symbol[8];
  std::snprintf(symbol, sizeof symbol, "%s", chemsymb[z - 1]);
  for (char* c = symbol; *c; ++c) *c = char(std::toupper(static_cast<unsigned char>(*c)));
  std::vector<double> f(std::max(points, 0)), fAbs(std::max(points, 0));
  for (int j = 0; j < points; ++j) {
    const float s = float(j) * step * 0.5f;
    atomScatteringFactor(symbol, debyeWaller, double(s), kiloVolts, f[j], fAbs[j]);
  }

  QString path;
  if (!ChooseSaveFile("Save Scattering Factors as ", "AtomScattFact.txt", path, FourCharCode("TEXT"))) return 1;
  QFile file(path);
  QByteArray table("u[\xC3\x85-1]\tf(u)\tf'(u)\tf'(u)/f(u)\n");
  for (int j = 0; j < points; ++j) {
    char line[160];
    std::snprintf(line, sizeof line, "%6.4f\t%6.4f\t%6.4f\t%6.4f\n", double(float(j) * step), f[j], fAbs[j],
                  fAbs[j] / f[j]);
    table += line;
  }
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(table) != table.size() || !file.flush()) {
    PutMessage(QStringLiteral("Error writing ") + path);
    return 1;
  }
  return 1;
}
