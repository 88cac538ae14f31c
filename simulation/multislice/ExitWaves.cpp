// The multislice runs of a simulation: exit waves of every output thickness
// into ".mout" with their report, the final exit wave alone, incident waves
// from files, and the wave after every slice of a thickness.
//
// The unit cell's slice potentials are read from ".pout" once per run and
// turned into phase gratings once each (on the part threads when the simulation
// calculates concurrently); the slices then cycle through them. Each slice
// is one step of MultisliceRun over fWaveFunction and fPropagator.

#include "simulation/multislice/ExitWaves.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/MultisliceRun.h"
#include "simulation/multislice/PhaseGrating.h"
#include "simulation/multislice/PotentialTasks.h"
#include "simulation/multislice/ResultFileHeader.h"
#include "simulation/multislice/TSimulation.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/PrintFile.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

IncidentWaveFileChooser& incidentWaveChooser() {
  static IncidentWaveFileChooser chooser;
  return chooser;
}

TArray* newComplexArray(int nx, int ny) {
  try {
    return new TArray(nx, ny, ComplexArraySpace);
  } catch (...) {
    return nullptr;
  }
}

QString firstFour(const char* label, const TArray& a) {
  return QString::asprintf("\n%s: %f %f %f %f", label, double(a.data[0]), double(a.data[1]), double(a.data[2]),
                           double(a.data[3]));
}

// Mean |ψ|² summed in double: a float sum over a large wave would lose the
// digits the report shows.
double meanIntensity(const TArray& wave) {
  double sum = 0.0;
  const int64_t floats = wave.FloatCount();
  for (int64_t i = 0; i < floats; ++i) sum += double(wave.data[i]) * double(wave.data[i]);
  return wave.Count() > 0 ? sum / double(wave.Count()) : 0.0;
}

// Records the stored beams of every slice while the wave is in reciprocal space.
class StoredBeamRecorder : public ReciprocalWaveObserver {
public:
  explicit StoredBeamRecorder(TSimulation& simulation) : mSimulation(simulation) {}
  void ObserveSlice(int slice, const TArray&) override {
    mSimulation.fCurrentSlice = slice;
    mSimulation.StoreAmplitudesAndPhases();
  }

private:
  TSimulation& mSimulation;
};

constexpr const char* kExitWaveProgressTitle = "Calculating Exit Wave(s)";

// A run whose exit wave keeps less than this much of the incident beam
// inside the calculation aperture (per cent) has made no usable image.
constexpr double kLeastUsableIntensity = 1.0;

// Says so when the wave has lost (nearly) all of its intensity, or holds no
// number: the images of such a wave are empty, though the run went through.
void ReportLostIntensity(double percent) {
  if (!std::isfinite(percent))
    PutMessage("The exit wave holds no number: the potential of the specimen could not be used. Check the "
               "Debye-Waller factors and occupancies of its atoms.");
  else if (percent < kLeastUsableIntensity)
    PutMessage(QString::asprintf("The exit wave has lost its intensity: %.4f %% of the incident beam is left "
                                 "inside the calculation aperture, so its images are empty. Check the "
                                 "Debye-Waller factors and occupancies of the specimen's atoms.",
                                 percent));
}

} // namespace

IncidentWaveFileChooser SetIncidentWaveFileChooser(IncidentWaveFileChooser chooser) {
  IncidentWaveFileChooser previous = std::move(incidentWaveChooser());
  incidentWaveChooser() = std::move(chooser);
  return previous;
}

// ---- arrays and the unit cell --------------------------------------------------------------------

bool TSimulation::allocateRunArrays() {
  freeRunArrays();
  if (fNx <= 0 || fNy <= 0) return false;
  fPotential = newComplexArray(fNx, fNy);
  fPropagator = newComplexArray(fNx, fNy);
  fWaveFunction = newComplexArray(fNx, fNy);
  fPhaseGrating = fPotential;
  if (!TArray::AssertArray(&fPotential) || !TArray::AssertArray(&fPropagator) || !TArray::AssertArray(&fWaveFunction)) {
    freeRunArrays();
    return false;
  }
  return true;
}

void TSimulation::freeRunArrays() {
  delete fPotential;
  delete fPropagator;
  delete fWaveFunction;
  fPotential = fPropagator = fWaveFunction = nullptr;
  fPhaseGrating = nullptr;
}

bool TSimulation::loadCellGratings(CellSlices& cell, bool handleEvents) {
  cell.Clear();
  if (!OpenPotentialFile(kReadFile)) return false;
  const int n = fSlicesPerCell > 0 ? fSlicesPerCell : 1;
  TArray* scratch = fPotential;
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) {
    if (handleEvents) ProcessEngineEvents();
    std::unique_ptr<TArray> slice(newComplexArray(fNx, fNy));
    fPotential = slice.get();
    ok = slice && LoadPotential(i);
    if (ok) {
      // A potential file of real values loads as a real array.
      slice->MakeComplex();
      TPotentialTaskRecord record;
      record.simulation = this;
      record.specimen = fSpecimen;
      record.index = i;
      record.count = n;
      record.cellC = fSpecimen ? float(fSpecimen->mC) : 0.0f;
      record.sliceThickness = fSliceThickness;
      cell.Append(std::move(slice), record);
    }
  }
  fPotential = scratch;
  fPhaseGrating = scratch;
  ClosePotentialFile();
  if (!ok) {
    cell.Clear();
    return false;
  }
  // The gratings take the absorption of the specimen their records name; a
  // simulation without a specimen uses its own.
  const double sigma = RunInteractionConstant();
  const std::vector<TArray*> slices = cell.Arrays();
  if (!fSpecimen) {
    for (TArray* s : slices) ApplyPhaseGrating(*s, sigma, fSliceThickness, &fAbsorption);
  } else if (useConcurrentCalculation) {
    CalculatePhasegratings(slices, sigma, fSliceThickness);
  } else {
    for (TArray* s : slices) CalculatePhasegrating(s, sigma, fSliceThickness);
  }
  return true;
}

// ---- the report ----------------------------------------------------------------------------------

void TSimulation::writeRunReport(bool startForm) {
  if (!gPrintFile) return;
  const double voltage = fMicroscope ? double(fMicroscope->voltage) : 0.0;
  WritePrintText(QString::asprintf("\nThis is output from the multislice calculation for %s", fNameC));
  WritePrintText("\n\n Unit cell parameters : ");
  WritePrintText(QString::asprintf("\n A-axis = %f A", fSpecimen ? fSpecimen->mA : 0.0));
  WritePrintText(QString::asprintf("\n B-axis = %f A", fSpecimen ? fSpecimen->mB : 0.0));
  WritePrintText(QString::asprintf("\n Slice thickness is : %f A", double(fSliceThickness)));
  WritePrintText("\n\n Electron Energy Parameters :");
  WritePrintText(QString::asprintf("\n            Electron Energy %.2f KeV ", voltage));
  WritePrintText(QString::asprintf("\n            Wavelength      %f A", fMicroscope ? ElectronWavelength(voltage) : 0.0));
  WritePrintText(QString::asprintf("\n            Sigma           %f (A*volt)-1", RunInteractionConstant()));
  WritePrintText("\n\n The incoming electron beam is oriented as follows:");
  WritePrintText(QString::asprintf("\n Gx = %f, Gy = %f", fCrystalTilt.x, fCrystalTilt.y));
  WritePrintText(QString::asprintf("\n\n Crystal thickness : %f", double(fThicknessEnd)));
  WritePrintText(QString::asprintf("\n The A-Axis is divided into %d intervals", fNx));
  WritePrintText(QString::asprintf("\n The B-Axis is divided into %d intervals", fNy));
  if (fStoreAmplitudes) {
    WritePrintText("\n\n Following reflections has been stored:\n ");
    for (int b = 0; b < fNumStoredBeams && fStoredBeamIndices; ++b) {
      const TStoredBeam& beam = fStoredBeamIndices[b];
      WritePrintText(QString::asprintf(" [%d,%d,%d]\n", inear(float(beam.h)), inear(float(beam.k)), inear(float(beam.l))));
    }
  }
  if (fNumThickness < 2)
    WritePrintText(QString::asprintf(startForm ? "\n Single Thickness output at T = %.2f Angstrom\u0081"
                                               : "\n Single Thickness output at T = %.2f Angstrom",
                                     double(fThicknessEnd)));
  else
    WritePrintText(QString::asprintf("\n Through Thickness series : t1,t2,dt = (%.2f,%.2f,%.2f)", double(fThicknessStart),
                                     double(fThicknessEnd), double(fThicknessStep)));
  WritePrintText(QString::asprintf("\n There is a total of %d slices \n", fTotalSlices));
}

// ---- exit waves of every output thickness ------------------------------------------------------------

bool TSimulation::CalculateExitWaveFunctions(bool verbose) { return runExitWaves(verbose, nullptr, QString()); }

bool TSimulation::CalculateExitWaveFunctions(bool verbose, const QString& incidentWavePath) {
  return runExitWaves(verbose, nullptr, incidentWavePath);
}

bool TSimulation::CalculateExitWaveFunctions(TArray* start, bool verbose) {
  if (!start || start->Width() != fNx || start->Height() != fNy) return false;
  return runExitWaves(verbose, start, QString());
}

bool TSimulation::runExitWaves(bool verbose, const TArray* start, const QString& incidentWavePath) {
  // Refused before the report or any result file is touched.
  if (!CheckSliceCount()) return false;
  if (!allocateRunArrays()) return false;
  CalculatePropagator();
  if (start) {
    *fWaveFunction = *start;
    fWaveFunction->MakeComplex();
  } else if (!incidentWavePath.isEmpty()) {
    if (!LoadExternalWaveFunction(incidentWavePath)) {
      freeRunArrays();
      return false;
    }
  } else {
    *fWaveFunction = Cmplx{1.0f, 0.0f};
  }
  fWaveFunction->storageMode = RealSpaceStorage;

  if (verbose) OpenMultiSlicePrintFile();
  writeRunReport(start != nullptr);

  CellSlices cell;
  if (!loadCellGratings(cell, start != nullptr)) {
    CloseExitWaveFunctionFile();
    ClosePrintFile();
    freeRunArrays();
    return false;
  }
  const std::vector<const TArray*> gratings = cell.Gratings();
  const int n = int(gratings.size());

  // Ends a run that was stopped or could not write: the waves written so far
  // are thrown away and the earlier ".mout" stays as it was; no stored
  // amplitudes, no "IDLE".
  const auto abandon = [&] {
    if (verbose) stopTimer();
    cell.Clear();
    freeRunArrays();
    ClosePrintFile();
    CloseExitWaveFunctionFile();
    return false;
  };

  if (fTotalSlices == 0 && start) fTotalSlices = 1;
  bool result = false;
  if (OpenExitWaveFunctionFile(kWriteFile)) {
    if (fTotalSlices == 0) fTotalSlices = 1;
    const int total = fTotalSlices;
    fCurrentSlice = 0;
    std::unique_ptr<FFTWFloatPlanPair> plans;
    try {
      plans = std::make_unique<FFTWFloatPlanPair>(fNx, fNy);
    } catch (const std::bad_alloc&) {
    }
    if (!plans || !plans->isValid()) return abandon();
    MultisliceRun run(*plans, *fWaveFunction, *fPropagator);
    StoredBeamRecorder recorder(*this);
    ReciprocalWaveObserver* observer = fStoreAmplitudes ? &recorder : nullptr;
    // The progress window with its Stop button, as for the potentials.
    if (verbose) {
      openProgressDialog(kExitWaveProgressTitle, "");
      startTimer(kExitWaveProgressTitle, total);
    }
    for (int m = 0; m < total; ++m) {
      ProcessEngineEvents();
      if (gAbort) return abandon();
      const TArray& grating = *gratings[size_t(m % n)];
      fPhaseGrating = const_cast<TArray*>(&grating);
      if (n == 1 && m == 0 && gPrintFile) {
        if (start) ProcessEngineEvents();
        WritePrintFileOnly(firstFour("Phasegrating", grating));
        WritePrintFileOnly(firstFour("Propagator", *fPropagator));
      }
      if (verbose && LogsSliceLine(m, total))
        WriteStatus(QString::asprintf("MSLICE: slice #%d of %d", m + 1, total).toLatin1().constData());
      const float thickness = float(m + 1) * fSliceThickness;
      fCurrentSlice = m;
      run.Step(grating, observer, m);
      if (verbose) addCyclesCompleted(1, true, QString::asprintf("Slice %d of %d", m + 1, total).toLatin1().constData());
      const bool output = OutputThisThickness(thickness);
      if (output || m == total - 1) {
        WritePrintFileOnly(QString::asprintf("\nWavefunction(Thick=%.2f\u0081): %f %f %f %f ", double(thickness),
                                    double(fWaveFunction->data[0]), double(fWaveFunction->data[1]),
                                    double(fWaveFunction->data[2]), double(fWaveFunction->data[3])));
        if (!StoreExitWaveFunction()) return abandon();
      }
    }
    fCurrentSlice = total;
    fPhaseGrating = fPotential;
    const double percent = 100.0 * meanIntensity(*fWaveFunction);
    WritePrintText(QString::asprintf(
        "\n\nTotal Intensity inside calculation aperture (%.2f 1A) at the end of the calculation : %7.4f Perc.",
        double(fGMax), percent));
    ReportLostIntensity(percent);
    result = FinishExitWaveFunctionFile();
    CloseExitWaveFunctionFile();
  }
  if (verbose) stopTimer();
  cell.Clear();
  ClosePrintFile();
  // The amplitudes go with the exit waves they were recorded with.
  if (fStoreAmplitudes && result) WriteStoredAmplitudes();
  if (verbose) WriteStatus("IDLE");
  freeRunArrays();
  return result;
}

// ---- the final exit wave alone -------------------------------------------------------------------

bool TSimulation::CalculateNewExitWaveFunction() {
  if (fNx <= 0 || fNy <= 0 || fTotalSlices > kMaxTotalSlices) return false;
  if (!fWaveFunction || fWaveFunction->Width() != fNx || fWaveFunction->Height() != fNy) {
    delete fWaveFunction;
    fWaveFunction = newComplexArray(fNx, fNy);
  }
  if (!fPropagator || fPropagator->Width() != fNx || fPropagator->Height() != fNy) {
    delete fPropagator;
    fPropagator = newComplexArray(fNx, fNy);
  }
  if (!TArray::AssertArray(&fWaveFunction) || !TArray::AssertArray(&fPropagator)) return false;
  fWaveFunction->MakeComplex();
  fPropagator->MakeComplex();
  *fWaveFunction = Cmplx{1.0f, 0.0f};
  fWaveFunction->storageMode = RealSpaceStorage;
  CalculatePropagator();

  CellSlices cell;
  if (!loadCellGratings(cell, false)) return false;
  const std::vector<const TArray*> gratings = cell.Gratings();
  std::unique_ptr<FFTWFloatPlanPair> plans;
  try {
    plans = std::make_unique<FFTWFloatPlanPair>(fNx, fNy);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!plans->isValid()) return false;
  MultisliceRun run(*plans, *fWaveFunction, *fPropagator);
  const int n = int(gratings.size());
  for (int m = 0; m < fTotalSlices; ++m) {
    fCurrentSlice = m;
    ProcessEngineEvents();
    if (gAbort) return false;
    run.Step(*gratings[size_t(m % n)]);
  }
  run.TransformWaveForward();
  return true;
}

// ---- incident waves from files ---------------------------------------------------------------------

bool TSimulation::LoadExternalWaveFunction() {
  const IncidentWaveFileChooser& chooser = incidentWaveChooser();
  if (!chooser) return false;
  const QString path = chooser();
  return !path.isEmpty() && LoadExternalWaveFunction(path);
}

bool TSimulation::LoadExternalWaveFunction(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  if (fNx <= 0 || fNy <= 0) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    PutMessage("Failed to open the file " + name);
    return false;
  }
  ResultFileHeader header;
  if (!DecodeResultHeader(file.peek(kResultHeaderBytes), header)) {
    PutMessage("Error reading the header of the file " + name);
    return false;
  }
  qint64 offset = 0;
  if (header.kind != ResultFileHeader::kNone) {
    if (!fLayered) {
      // The header check of every result file: zone, size, cell and g-max.
      if (ReadHeaderInfo(&file) == kMismatchedResultHeader) return false;
    } else if (header.nx != int16_t(fNx) || header.ny != int16_t(fNy)) {
      // Layers may lie along other zones: only the size must match.
      PutMessage(QString::asprintf("The Size (%d by %d) of input file does not match current Settings (%d,%d) : ",
                                   header.nx, header.ny, fNx, fNy));
      return false;
    }
    if (!header.complex) {
      PutMessage("Error reading the file " + name + ": it holds no complex wave");
      return false;
    }
    offset = header.recordStart();
  }
  const qint64 bytes = qint64(fNx) * qint64(fNy) * 8;
  if (file.size() - offset < bytes) {
    PutMessage(QString::asprintf("Error reading the file %s: it holds fewer than %d x %d complex values",
                                 name.toUtf8().constData(), fNx, fNy));
    return false;
  }
  if (!fWaveFunction || fWaveFunction->Width() != fNx || fWaveFunction->Height() != fNy) {
    delete fWaveFunction;
    fWaveFunction = newComplexArray(fNx, fNy);
    if (!fWaveFunction) return false;
  }
  fWaveFunction->MakeComplex();
  if (!file.seek(offset) || file.read(reinterpret_cast<char*>(fWaveFunction->data), bytes) != bytes) {
    PutMessage("Failed to read the file " + name);
    return false;
  }
  fWaveFunction->storageMode = RealSpaceStorage;
  fWaveFunction->InvalidateStatistics();
  return true;
}

// ---- the wave after every slice ----------------------------------------------------------------------

TArray3D* TSimulation::PropagateExitWaveFunction(float thickness) {
  if (fSliceThickness <= 0.0f || fNx <= 0 || fNy <= 0) return nullptr;
  const int slices = inear(thickness / fSliceThickness);
  const bool sliced = fSpecimen && (fUse3DPotential || fSpecimen->mFull3DUnitCell);
  const int perCell = sliced && fSpecimen->mNumSlices > 0 ? fSpecimen->mNumSlices : 1;
  const int sections = slices - slices % perCell;
  if (sections <= 0) return nullptr;

  if (!allocateRunArrays()) return nullptr;
  CalculatePropagator();
  *fWaveFunction = Cmplx{1.0f, 0.0f};
  std::unique_ptr<TArray3D> result;
  try {
    result = std::make_unique<TArray3D>(fNx, fNy, sections, ComplexArraySpace);
  } catch (...) {
  }
  if (!result || !result->data) {
    freeRunArrays();
    return nullptr;
  }

  // The cell's gratings once each, by fAbsorption with the imaginary
  // potential absorbing, as CalculatePhaseGrating() makes them.
  std::vector<std::unique_ptr<TArray>> cell;
  if (!OpenPotentialFile(kReadFile)) {
    freeRunArrays();
    return nullptr;
  }
  const int n = fSlicesPerCell > 0 ? fSlicesPerCell : 1;
  for (int i = 0; i < n; ++i) {
    if (!LoadPotential(i)) {
      ClosePotentialFile();
      freeRunArrays();
      return nullptr;
    }
    fPotential->MakeComplex();
    fPhaseGrating = fPotential;
    CalculatePhaseGrating();
    cell.emplace_back(std::make_unique<TArray>(*fPotential));
  }
  ClosePotentialFile();

  std::unique_ptr<FFTWFloatPlanPair> plans = std::make_unique<FFTWFloatPlanPair>(fNx, fNy);
  if (!plans->isValid()) {
    freeRunArrays();
    return nullptr;
  }
  MultisliceRun run(*plans, *fWaveFunction, *fPropagator);
  const int64_t sectionFloats = 2 * int64_t(fNx) * fNy;
  for (int e = 0; e < sections; ++e) {
    fCurrentSlice = e;
    ProcessEngineEvents();
    if (gAbort) {
      freeRunArrays();
      return nullptr;
    }
    run.Step(*cell[size_t(e % n)]);
    std::copy(fWaveFunction->data, fWaveFunction->data + sectionFloats, result->data + e * sectionFloats);
  }
  freeRunArrays();
  return result.release();
}
