#include "simulation/ui/windows/CTF2DPicture.h"

#include <cmath>
#include <vector>

#include "core/numeric/TArray.h"
#include "core/progress/ParallelParts.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TransferFunction.h"

namespace {

float linearValue(const TransferFunction& transfer, const CTF2DSettings& s, double phasePlate, double gx, double gy) {
  const double et = s.displayMode == 2 && s.coherence == 2 ? 1.0 : transfer.TemporalEnvelope(gx, gy);
  const double es = s.displayMode == 2 && s.coherence == 1 ? 1.0 : transfer.SpatialEnvelope(gx, gy);
  double v = et * es;
  if (s.displayMode == 0) v *= std::cos(transfer.Chi(gx, gy) + phasePlate);
  if (s.displayMode == 1) v *= std::sin(transfer.Chi(gx, gy) + phasePlate);
  return float(s.modulusSquare ? v * v : v);
}

float pairValue(const TransferFunction& transfer, const CTF2DSettings& s, double g1, double g2) {
  const double angle = double(s.g1g2Angle) * Pi / 180.0;
  const double g2x = g2 * std::cos(angle), g2y = g2 * std::sin(angle);
  const double tt = s.coherence == 2 ? 1.0 : transfer.TemporalEnvelope(g1, 0.0, g2x, g2y);
  const double ts = s.coherence == 1 ? 1.0 : transfer.SpatialEnvelope(g1, 0.0, g2x, g2y);
  const double v = tt * ts;
  return float(s.modulusSquare ? v * v : v);
}

} // namespace

void ComputeCTFPicture(const TMicroscope& microscope, const CTF2DSettings& settings, int n, float* pixels) {
  const TransferFunction transfer(microscope);
  const double step = 2.0 * double(settings.gmax) / n;
  const int h = n / 2;
  const double phasePlate = double(microscope.phaseShift) * Pi;
  const bool pairs = settings.displayMode == 2 && !settings.linearDamping;
  // Rows are independent: each task writes its own row.
  RunForEachIndex(n, [&](int i) {
    float* row = pixels + size_t(i) * size_t(n);
    for (int j = 0; j < n; ++j) {
      row[j] = pairs ? pairValue(transfer, settings, (i - h) * step, (j - h) * step)
                     : linearValue(transfer, settings, phasePlate, (j - h) * step, (h - i) * step);
    }
  });
}

QString CTFPictureName(const CTF2DSettings& s) {
  QString name;
  if (s.displayMode == 0) {
    name = QStringLiteral("Cos[Chi]");
  } else if (s.displayMode == 1) {
    name = QStringLiteral("Sin[Chi]");
  } else {
    name = s.linearDamping ? QStringLiteral("Linear ") : QStringLiteral("Non-Linear ");
    if (s.coherence == 1)
      // The squared temporal names carry two blanks before "Damping".
      name += s.modulusSquare ? QStringLiteral("Temporal Coherence  ") : QStringLiteral("Temporal Coherence ");
    else if (s.coherence == 2)
      name += QStringLiteral("Spatial Coherence ");
    name += QStringLiteral("Damping Envelope");
  }
  return s.modulusSquare ? QStringLiteral("Modulus-square ") + name : name;
}
