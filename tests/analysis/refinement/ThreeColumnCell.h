#pragma once
// The committed cell of three heavy columns and an oxygen column (8 x 8 Å,
// one slice) and its simulated image, the experimental image of the short
// structure refinement runs.

#include <QFile>
#include <QString>

#include <memory>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/CellImageRows.h"
#include "simulation/multislice/TSimulation.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

// Writes the cell to cellPath and its simulated image, calibrated in Å and
// the right way up, as an MRC file to targetPath; false when either fails.
inline bool WriteThreeColumnCellAndImage(const QString& cellPath, QString targetPath) {
  QFile fixture(SourceTreePath("tests/analysis/refinement/fixtures/three_columns.at"));
  QFile out(cellPath);
  if (!fixture.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return false;
  if (out.write(fixture.readAll()) <= 0) return false;
  out.close();
  CapturingMessageSink quiet;
  TQuorixDataObject document(cellPath);
  bool handled = false;
  document.mSimulation->DoCommand(MessageId("calc"), &handled);
  std::unique_ptr<TArray> image(document.mSimulation->ImageLoadImage(0, kRealSpace));
  if (!image) return false;
  TImage target(image->Width(), image->Height(), FloatData, image->data, 90.0f);
  FlipCellRows(target);
  target.mCalibrationX = 8.0f / float(target.Width()), target.mCalibrationY = 8.0f / float(target.Height());
  target.mCalibrationUnit = kAngstrom;
  target.UpdateCalibrationUnitString();
  return target.SaveAsMRCFile(targetPath);
}
