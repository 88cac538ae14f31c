// The STEM tilt series: at every tilt the area scan of one cell of the
// turned layer, on the grid, gratings and detector of the STEM images,
// written through the tilt series' own section writer. Tilts run one after
// the other, each scan on every core, so the sections are written in tilt
// order and do not depend on the number of threads.

#include <QFileInfo>
#include <QString>

#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "core/progress/TProgressIndicator.h"
#include "crystal/TTiltSeriesRecord.h"
#include "image/TImage.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/multislice/TiltSeries.h"
#include "simulation/multislice/TiltSeriesOutput.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/stem/STEMRunState.h"
#include "simulation/stem/TSTEMSimulation.h"

namespace {

bool IsIntegerType(int32_t dataType) { return dataType >= Int8Data && dataType <= UInt32Data; }

// What a series changes of its simulation for its duration: the layer's
// atoms (turned per tilt) and the thickness series (one cell).
struct SeriesState {
  TSimulation& s;
  std::vector<TAtom> atoms;
  float start, end, step;
  int32_t count;
  explicit SeriesState(TSimulation& sim)
      : s(sim), atoms(sim.fSpecimen->mAtoms, sim.fSpecimen->mAtoms + sim.fSpecimen->mNumAtoms),
        start(sim.fThicknessStart), end(sim.fThicknessEnd), step(sim.fThicknessStep), count(sim.fNumThickness) {}
  ~SeriesState() {
    PutAtomsBack();
    s.fThicknessStart = start, s.fThicknessEnd = end, s.fThicknessStep = step;
    s.fNumThickness = count;
  }
  void PutAtomsBack() { std::copy(atoms.begin(), atoms.end(), s.fSpecimen->mAtoms); }
};

}  // namespace

bool TSTEMSimulation::CalculateSTEMTiltSeries() {
  if (!fSTEMRecord || !fSpecimen) return false;
  if (!fTiltSeriesRecord) {
    fTiltSeriesRecord = new TTiltSeriesRecord;
    fTiltSeriesRecord->Initialize(this);
  }
  const TTiltSeriesRecord& r = *fTiltSeriesRecord;
  const float increment = std::fabs(r.incrementAngle);
  if (!(increment > 0.0f)) {
    PutMessage("The tilt step is 0 degrees: no tilt series is calculated");
    return false;
  }
  const int tilts = TiltSeriesCount(r.startAngle, r.endAngle, r.incrementAngle);
  if (const QString refusal = TiltSeriesCountRefusal(r.startAngle, r.endAngle, r.incrementAngle);
      !refusal.isEmpty()) {
    PutMessage(refusal + ": no tilt series is calculated");
    return false;
  }
  const float step = r.startAngle < r.endAngle ? increment : -increment;
  const TypeRotAxis axis = r.rotateAboutX ? xAxis : yAxis;
  const QString prefix = QFileInfo(fFilePath).absolutePath() + "/" + QString::fromLatin1(r.baseName);
  TiltSeriesWriter writer(r, prefix, TiltSeriesMRCMode(kTiltSeriesSTEMImages, r.dataType), "STEM Tilt Series");
  if (!writer.Open()) return false;

  SeriesState state(*this);
  fNotesSaid.clear();
  TSpecimen& sp = *fSpecimen;
  const double c = sp.mC;
  fThicknessStart = fThicknessEnd = float(c);
  fThicknessStep = 0.0f;
  fNumThickness = 1;
  const bool integer = IsIntegerType(r.dataType);
  // One display for the whole series: the bar runs over the tilts, each
  // tilt's scan filling its share line by line.
  std::optional<ProgressParts> progress(std::in_place, QStringLiteral("Calculating Tilt Series"),
                                        QStringLiteral("Computing STEM Images..."), tilts, QStringLiteral("Tilt"));
  bool failed = false, outOfMemory = false;
  int done = 0;
  for (int t = 0; t < tilts && !gAbort; ++t) {
    // The layer turned by −θ, θ = start + t·step, as the TEM series turns it.
    state.PutAtomsBack();
    const float angle = r.startAngle + float(t) * step;
    TurnMonoLayerAtoms(sp.mAtoms, sp.mNumAtoms, sp.mA, sp.mB, sp.mC, -r.startAngle, axis);
    for (int k = 0; k < t; ++k) TurnMonoLayerAtoms(sp.mAtoms, sp.mNumAtoms, sp.mA, sp.mB, sp.mC, -step, axis);
    progress->begin(t);
    STEMScanCapture capture;
    if (!RunSTEMScan(STEMScanKind::Area, &capture) || !capture.image) {
      // The scan has put its box; past the first tilt (whose refusals are
      // the set-up's) it ran out of memory, and the tilts made are kept.
      if (t == 0) failed = true;
      else if (!gAbort) outOfMemory = true;
      break;
    }
    if (!capture.complete) break;  // stopped during this tilt
    std::unique_ptr<TImage> image = std::move(capture.image);
    image->SetName(QString::asprintf("STEM Image Tilt # %d", t + 1));
    if (integer) {
      // Intensities are fractions of the beam: integer files store k·I + b.
      TArray& values = *image->GetArray();
      if (r.kValue != 1.0f) values *= r.kValue;
      if (r.bValue != 0.0f) values += r.bValue;
      values.InvalidateStatistics();
    }
    bool written = false;
    try {
      written = writer.Write(image, ImageDataType(r.dataType));
    } catch (const std::bad_alloc&) {
      PutMessage("Unable to allocate sufficient memory");
      outOfMemory = true;
      break;
    }
    if (!written) {
      failed = true;
      break;
    }
    ++done;
    Report(QString::asprintf("STEM tilt %d of %d at %g degrees\n", t + 1, tilts, double(angle)));
  }
  progress.reset();
  if (failed || (outOfMemory && done == 0)) {
    writer.Cancel();
    return false;
  }
  // A series that ran out of memory keeps its tilts as a stop does.
  if (done < tilts)
    Report(QString::asprintf("%s: the STEM tilt series holds the %d completed tilt%s of %d\n",
                             outOfMemory ? "Out of memory" : "Stopped", done, done == 1 ? "" : "s", tilts));
  writer.Finish(float(c), tilts, outOfMemory);
  return done == tilts;
}

void InstallSTEMTiltSeries() {
  TiltSeriesHooks hooks = SetTiltSeriesHooks({});
  hooks.stemTiltSeries = [](TSimulation* simulation) {
    if (!simulation || !simulation->fSpecimen) return false;
    if (!simulation->fSTEMRecord) simulation->fSTEMRecord = new STEMRecord(simulation);
    TSTEMSimulation stem(simulation);
    return stem.CalculateSTEMTiltSeries();
  };
  SetTiltSeriesHooks(std::move(hooks));
}
