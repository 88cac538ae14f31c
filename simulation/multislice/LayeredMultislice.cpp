// Multislice through the stacking sequence of a layered simulation: the
// exit waves with their report, the final exit wave alone, the thickness
// increments of the stored amplitudes and the integrated diffraction pattern
// by intensities (see TLayeredSimulation.h).
//
// Every sequence entry is one slice. A layer's potential is read from its
// ".pout" and turned into a grating only when the entry's layer differs
// from the previous entry's; the propagator is rebuilt when the slice
// thickness changes. Each slice is one step of MultisliceRun over
// fWaveFunction and fPropagator.

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/DiffractionPatternRecord.h"
#include "simulation/multislice/IntegratedDiffractionPattern.h"
#include "simulation/multislice/MultisliceRun.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/PrintFile.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

// Per slice, with the wave in reciprocal space: the stored beams and the
// intensity of the central beam in the print file.
class LayeredSliceObserver : public ReciprocalWaveObserver {
public:
  explicit LayeredSliceObserver(TSimulation& s) : s(s) {}
  void ObserveSlice(int slice, const TArray& wave) override {
    if (s.fStoreAmplitudes) {
      s.fCurrentSlice = slice;
      s.StoreAmplitudesAndPhases();
    }
    const Cmplx& c = wave.ComplexData()[0];
    WritePrintFileOnly(QString::asprintf("\nTotal Intensity inside Aperture given by Gmax : %7.4f Perc.",
                                100.0 * (double(c.re) * c.re + double(c.im) * c.im)));
  }

private:
  TSimulation& s;
};

} // namespace

bool TLayeredSimulation::LoadPotential(const QString& path) {
  fInputComplex = true;
  if (!OpenPotentialFile(path)) return false;
  const bool read = TSimulation::LoadPotential(0);
  ClosePotentialFile();
  if (read) fPotential->storageMode = RealSpaceStorage;
  return read;
}

bool TLayeredSimulation::ReadLayerSliceSequence(LayerSliceSequence& sequence) {
  sequence = LayerSliceSequence{};
  if (!fStackingInfo || fStackingInfo->sequence.isEmpty()) {
    PutMessage("The layered specimen has no stacking sequence");
    return false;
  }
  TLayeredSimulation reader(this);
  std::vector<int> indexOfLayer(size_t(fStackingInfo->NumberOfLayers()), -1);
  for (int s = 0; s < fStackingInfo->sequence.size(); ++s) {
    const TLayerRecord* layer = fStackingInfo->LayerOfSlice(s);
    if (!layer) {
      PutMessage(QString::asprintf("The stacking sequence names layer %d, but %d layers are defined",
                                   fStackingInfo->sequence[s], fStackingInfo->NumberOfLayers()));
      sequence = LayerSliceSequence{};
      return false;
    }
    int& index = indexOfLayer[size_t(fStackingInfo->sequence[s] - 1)];
    if (index < 0) {
      if (!reader.LoadPotential(layer->path) || !reader.fPotential) {
        PutMessage(QString("Error reading the potential of layer %1 (%2)")
                       .arg(fStackingInfo->sequence[s])
                       .arg(QFileInfo(layer->path).fileName()));
        sequence = LayerSliceSequence{};
        return false;
      }
      sequence.potentials.push_back(std::make_unique<TArray>(*reader.fPotential));
      sequence.thicknesses.push_back(layer->thickness);
      index = int(sequence.potentials.size()) - 1;
    }
    sequence.slices.push_back(index);
  }
  return true;
}

std::vector<float> TLayeredSimulation::StoredAmplitudeIncrements() const {
  std::vector<float> increments;
  if (!fStackingInfo) return increments;
  for (int s = 0; s < fStackingInfo->sequence.size(); ++s) {
    const TLayerRecord* layer = fStackingInfo->LayerOfSlice(s);
    increments.push_back(layer ? layer->thickness : 0.0f);
  }
  return increments;
}

bool TLayeredSimulation::propagateSequence(float propagatorTolerance, bool verbose,
                                           const std::function<bool(int entry, float t)>& after) {
  std::unique_ptr<FFTWFloatPlanPair> plans;
  try {
    plans = std::make_unique<FFTWFloatPlanPair>(fNx, fNy);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!plans->isValid()) return false;
  MultisliceRun run(*plans, *fWaveFunction, *fPropagator);
  LayeredSliceObserver observer(*this);
  const int count = int(fStackingInfo->sequence.size());
  float lastPropagator = -1.0f;
  int lastLayer = 0;
  float t = 0.0f;
  fCurrentSlice = 0;
  for (int s = 0; s < count; ++s) {
    if (verbose && LogsSliceLine(s, count))
        WriteStatus(QString::asprintf("MSLICE: slice #%d of %d", s + 1, count).toLatin1().constData());
    const int layer = fStackingInfo->sequence[s];
    if (layer != lastLayer) {
      const TLayerRecord* record = fStackingInfo->LayerOfSlice(s);
      if (!record) {
        PutMessage(QString::asprintf("The stacking sequence names layer %d, but %d layers are defined", layer,
                                     fStackingInfo->NumberOfLayers()));
        return false;
      }
      if (!LoadPotential(record->path)) return false;
      fSliceThickness = record->thickness;
      fPhaseGrating = fPotential;
      CalculatePhaseGrating();
      if (lastPropagator < 0.0f || std::fabs(lastPropagator - fSliceThickness) > propagatorTolerance) {
        CalculatePropagator();
        lastPropagator = fSliceThickness;
      }
      lastLayer = layer;
    }
    ProcessEngineEvents();
    if (gAbort) return false;
    t += fSliceThickness;
    run.Step(*fPotential, gPrintFile || fStoreAmplitudes ? &observer : nullptr, s);
    if (gAbort) return false;
    if (after && !after(s, t)) return false;
    fCurrentSlice = s + 1;
  }
  return true;
}

bool TLayeredSimulation::CalculateExitWaveFunctions(bool verbose) {
  if (!fStackingInfo) return false;
  fTotalSlices = int32_t(std::min<qsizetype>(fStackingInfo->sequence.size(), kMaxTotalSlices + qsizetype(1)));
  // Refused before the report or any result file is touched.
  if (!CheckSliceCount() || !allocateRunArrays()) return false;
  *fWaveFunction = Cmplx{1.0f, 0.0f};
  fWaveFunction->storageMode = RealSpaceStorage;
  // With the Option key held the incident wave comes from a file.
  if (EngineOptionKeyDown() && !LoadExternalWaveFunction()) {
    freeRunArrays();
    return false;
  }
  if (verbose) OpenMultiSlicePrintFile();

  // The report, to the print file only.
  const double voltage = fMicroscope ? double(fMicroscope->voltage) : 0.0;
  WritePrintFileOnly(QString::asprintf("\nThis is output from the multislice calculation for %s", fNameC));
  WritePrintFileOnly("\n\n Unit cell parameters : ");
  WritePrintFileOnly(QString::asprintf("\n A-axis = %f A", fSpecimen ? fSpecimen->mA : 0.0));
  WritePrintFileOnly(QString::asprintf("\n B-axis = %f A", fSpecimen ? fSpecimen->mB : 0.0));
  QString thicknesses = "\n Slice thicknesses are : ";
  for (const float increment : StoredAmplitudeIncrements()) thicknesses += QString::asprintf(" %f A ", double(increment));
  WritePrintFileOnly(thicknesses);
  WritePrintFileOnly("\n\n Electron Energy Parameters :");
  WritePrintFileOnly(QString::asprintf("\n            Electron Energy %.2f KeV ", voltage));
  WritePrintFileOnly(QString::asprintf("\n            Wavelength      %f A", fMicroscope ? ElectronWavelength(voltage) : 0.0));
  WritePrintFileOnly(QString::asprintf("\n            Sigma           %f (A*volt)-1", RunInteractionConstant()));
  WritePrintFileOnly("\n\n The incoming electron beam is oriented as follows:");
  WritePrintFileOnly(QString::asprintf("\n Gx = %f, Gy = %f", fCrystalTilt.x, fCrystalTilt.y));
  WritePrintFileOnly(QString::asprintf("\n\n Crystal thickness : %f", double(fThicknessEnd)));
  WritePrintFileOnly(QString::asprintf("\n The A-Axis is divided into %d intervals", fNx));
  WritePrintFileOnly(QString::asprintf("\n The B-Axis is divided into %d intervals", fNy));
  if (fStoreAmplitudes) {
    QString beams = "\n\n Following reflections has been stored: ";
    for (int b = 0; b < fNumStoredBeams && fStoredBeamIndices; ++b)
      beams += QString::asprintf(" [%.0f,%.0f,%.0f]", fStoredBeamIndices[b].h, fStoredBeamIndices[b].k,
                                 fStoredBeamIndices[b].l);
    WritePrintFileOnly(beams);
  }
  const int count = int(fStackingInfo->sequence.size());
  if (fNumThickness < 2) {
    WritePrintFileOnly(QString::asprintf("\n Single Thickness output at T = %.2f Angstrom\u0081", double(fThicknessEnd)));
  } else {
    WritePrintFileOnly(QString::asprintf("\n Through Thickness series : t1,t2,dt = (%.2f,%.2f,%.2f)", double(fThicknessStart),
                                double(fThicknessEnd), double(fThicknessStep)));
    WritePrintFileOnly(QString::asprintf("\n There is a total of %d slices ", count));
  }

  if (!OpenExitWaveFunctionFile(kWriteFile)) {
    if (fStoreAmplitudes) WriteStoredAmplitudes();
    ClosePrintFile();
    if (verbose) WriteStatus("IDLE");
    freeRunArrays();
    return false;
  }
  fTotalSlices = count;
  const bool completed = propagateSequence(0.001f, verbose, [&](int s, float t) {
    if (OutputThisThickness(t) || s == count - 1) return StoreExitWaveFunction();
    return true;
  }) && FinishExitWaveFunctionFile();
  CloseExitWaveFunctionFile();
  if (!completed) {
    // Stopped, a layer that could not be read or an append that failed: the
    // earlier ".mout" stays as it was; no stored amplitudes.
    ClosePrintFile();
    if (verbose) WriteStatus("IDLE");
    freeRunArrays();
    return false;
  }
  if (fStoreAmplitudes) WriteStoredAmplitudes();
  ClosePrintFile();
  if (verbose) WriteStatus("IDLE");
  freeRunArrays();
  return true;
}

bool TLayeredSimulation::CalculateNewExitWaveFunction() {
  if (!fStackingInfo || fNx <= 0 || fNy <= 0) return false;
  try {
    if (!fWaveFunction || fWaveFunction->Width() != fNx || fWaveFunction->Height() != fNy) {
      delete fWaveFunction;
      fWaveFunction = new TArray(fNx, fNy, ComplexArraySpace);
    }
    if (!fPropagator || fPropagator->Width() != fNx || fPropagator->Height() != fNy) {
      delete fPropagator;
      fPropagator = new TArray(fNx, fNy, ComplexArraySpace);
    }
  } catch (...) {
    return false;
  }
  fWaveFunction->MakeComplex();
  fPropagator->MakeComplex();
  *fWaveFunction = Cmplx{1.0f, 0.0f};
  fWaveFunction->storageMode = RealSpaceStorage;
  // Every recomputation starts without a propagator, so a tilt set before
  // the call is always used.
  const bool ok = fStackingInfo->sequence.isEmpty() || propagateSequence(0.0f, false, {});
  if (!ok) return false;
  fWaveFunction->FFT();
  WriteStatus("IDLE");
  return true;
}

bool TLayeredSimulation::CalculateIntegratedDiffractionPattern() {
  if (!fSpecimen || !fMicroscope || !fStackingInfo || fNx <= 0 || fNy <= 0) return false;
  const TVector keptTilt = fCrystalTilt;
  const double lambda = ElectronWavelength(double(fMicroscope->voltage));
  DiffractionPatternRecord record;
  record.thickness = fThicknessEnd;
  record.gMax = fGMax;
  record.diskSize = fMicroscope->divergence * 1000.0f;
  record.wavelength = float(lambda);
  record.potentialGMax = fGMax;
  if (!EditDiffractionPatternRecord(record, QString())) return true;
  if (record.width < 2 || record.height < 2 || record.width > 16384 || record.height > 16384) {
    PutMessage("The pattern size must lie between 2 and 16384 pixels");
    return true;
  }
  const int32_t keptSlices = fTotalSlices;
  const float keptThickness = fSliceThickness;
  SetNumSlices();
  const auto restore = [&] {
    fCrystalTilt = keptTilt;
    fTotalSlices = keptSlices;
    fSliceThickness = keptThickness;
    freeRunArrays();
  };
  if (record.gMax > fGMax) {
    PutMessage("gmax is greater than gmax for the calculated potential. Set gmax in parameters to twice the value and "
               "rerun the potential calculation");
    restore();
    return true;
  }
  if (!allocateRunArrays()) {
    restore();
    return false;
  }
  std::unique_ptr<TArray> pattern;
  try {
    pattern = std::make_unique<TArray>(int(record.width), int(record.height), RealArraySpace);
  } catch (...) {
    restore();
    return false;
  }
  *pattern = 0.0f;
  const TSpecimen& sp = *fSpecimen;
  const int64_t width = record.width, height = record.height;
  const float p = 2.0f * record.gMax / float(width);
  const int radius = IntegratedPatternDiscRadius(width, record.diskSize, lambda, record.gMax);
  const std::vector<PatternTilt> tilts = IntegratedPatternTilts(radius);
  int number = 0;
  for (const PatternTilt& at : tilts) {
    const float x = float(at.column) * p, y = float(at.row) * p;
    fCrystalTilt.x = double(x / float(sp.mAStar * sp.mSinGammaStar) + float(keptTilt.x));
    fCrystalTilt.y = double((y - x * float(sp.mCosGammaStar / sp.mSinGammaStar)) / float(sp.mBStar) + float(keptTilt.y));
    WriteStatus(QString::asprintf("Calculating Tilt #%d of %d", ++number, int(tilts.size())).toLatin1().constData());
    if (!CalculateNewExitWaveFunction()) break;
    // Intensities of the beams at the pattern position of g - t: discs of
    // different beams add without interference.
    AddPatternBeams(*this, *fWaveFunction, record.gMax, at.column, at.row, *pattern, true);
  }
  restore();
  pattern->log();
  auto* image = new TImage(pattern.get(), 90.0f);
  CalibrateIntegratedPattern(*image, record.gMax);
  image->SetName(QString("Integrated Diffraction Pattern - ") + QString::fromLatin1(fNameC));
  ShowSimulationImage(*this, image);
  return true;
}
