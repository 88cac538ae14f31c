// The Simulation class, its members on calculations and outputs: running the
// potential, exit-wave and image calculations; the results read back from
// the simulation's files as calibrated images (raw, loaded, adjusted or
// shown); the propagator, lens and transfer function; a 3-D potential; the
// wave through the slices; images resampled from other images, frequency
// images and reflection tables; the structure window, closing and saving.

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <memory>

#include "simulation/multislice/CellImageRows.h"
#include "simulation/ui/windows/THKLTable.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "gui/QuorinGlobals.h"
#include "image/TArray3D.h"
#include "image/TImage3D.h"
#include "image/TSectionImage.h"
#include "script/builtins/Arguments.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptApplication.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/objects/MemberTable.h"
#include "script/values/TScriptMicroscope.h"
#include "script/values/TVariable.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/IncoherentImages.h"
#include "simulation/multislice/TDPDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/diffraction/TDiffractionPattern.h"
#include "simulation/ui/display/StructureDisplay.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/ui/output/TSImage.h"
#include "script/interpreter/ScriptSimulations.h"
#include "simulation/ui/scripting/ScriptSimulations.h"
#include "simulation/ui/scripting/SimulationMembers.h"

namespace scriptSimulationObject {

using scriptMemberTable::Code;

namespace {

// ---- results read back as images ----

enum class Output { Image, Potential, ExitWave };
enum class Treatment { Raw, Load, LoadFlipOnly, Get, Display };

struct TOutputMember {
  uint32_t code;
  Output output;
  DisplayObjectType kind;  // of an exit wave
  Treatment treatment;
  const char* suffix;      // of a shown result's name
};

const TOutputMember kOutputMembers[] = {
    {Code("Imag"), Output::Image, kExitWaveComplex, Treatment::Raw, nullptr},
    {Code("Pote"), Output::Potential, kExitWaveComplex, Treatment::Raw, nullptr},
    {Code("Xwav"), Output::ExitWave, kExitWaveComplex, Treatment::Raw, nullptr},
    {Code("Phsg"), Output::Potential, kExitWaveComplex, Treatment::Raw, nullptr},
    {Code("gImg"), Output::Image, kExitWaveComplex, Treatment::Get, nullptr},
    {Code("gPot"), Output::Potential, kExitWaveComplex, Treatment::Get, nullptr},
    {Code("gXwf"), Output::ExitWave, kExitWaveComplex, Treatment::Get, nullptr},
    {Code("gXwM"), Output::ExitWave, kExitWaveAmplitude, Treatment::Get, nullptr},
    {Code("gXwP"), Output::ExitWave, kExitWavePhase, Treatment::Get, nullptr},
    {Code("lImg"), Output::Image, kExitWaveComplex, Treatment::Load, nullptr},
    {Code("lPot"), Output::Potential, kExitWaveComplex, Treatment::LoadFlipOnly, nullptr},
    {Code("lXwf"), Output::ExitWave, kExitWaveComplex, Treatment::Load, nullptr},
    {Code("lXwM"), Output::ExitWave, kExitWaveAmplitude, Treatment::Load, nullptr},
    {Code("lXwP"), Output::ExitWave, kExitWavePhase, Treatment::Load, nullptr},
    {Code("dImg"), Output::Image, kExitWaveComplex, Treatment::Display, "-Image %d"},
    {Code("dPot"), Output::Potential, kExitWaveComplex, Treatment::Display, "-Potential %d"},
    {Code("dXwf"), Output::ExitWave, kExitWaveComplex, Treatment::Display, "-Exit Wave %d"},
    {Code("dXwM"), Output::ExitWave, kExitWaveAmplitude, Treatment::Display, "-Exit Wave Modulus %d"},
    {Code("dXwP"), Output::ExitWave, kExitWavePhase, Treatment::Display, "-Exit Wave Phase %d"},
};

const char* MissingOutputMessage(Output output) {
  switch (output) {
    case Output::Image: return "The Image does not exist";
    case Output::Potential: return "The Potential does not exist";
    case Output::ExitWave: return "The Exit Wave does not exist";
  }
  return "";
}

// The bits of the steps up to and including a step, as the calculation
// commands keep them.
constexpr uint16_t kUpToPotentials = kStatusNothing | kStatusPotentials;
constexpr uint16_t kUpToExitWaves = kUpToPotentials | kStatusExitWaves;
constexpr uint16_t kUpToImages = kUpToExitWaves | kStatusImages;

// Whether the simulation counts the output as calculated. Exit waves and
// images are read from files named after the structure, which an earlier
// run (of other parameters, or one that failed) may have left: those the
// status does not count do not exist for a script.
bool Calculated(const TSimulation& s, Output output) {
  switch (output) {
    case Output::Image: return (s.fStatus & kStatusImages) != 0;
    case Output::ExitWave: return (s.fStatus & kStatusExitWaves) != 0;
    case Output::Potential: return true;  // the layered kind keeps its own
  }
  return false;
}

TArray* LoadOutput(TSimulation& s, Output output, int index, DisplayObjectType kind) {
  switch (output) {
    case Output::Image: return s.ImageLoadImage(index, kRealSpace);
    case Output::Potential: return s.ImageLoadPotential(index, kRealSpace);
    case Output::ExitWave: return s.ImageLoadExitWaveFunction(index, kind, kRealSpace);
  }
  return nullptr;
}

// The display arguments (which, nx, ny, zoom) of the output members.
struct TDisplayArguments {
  int index = 0;  // 0-based
  int nx = 1, ny = 1;
  float zoom = 1.0f;
};

TDisplayArguments ReadDisplayArguments(TSimulationCall& call, bool tilesFromThree) {
  TDisplayArguments d;
  const int n = call.count;
  // Whole numbers: one that is not finite or lies outside the int range
  // ends the run naming it.
  auto whole = [&](int i) { return CheckedScriptInt(Number(call, i), call.name); };
  if (n >= 1) whole(0);
  // trunc(which - 1): 0.5 is output 1.
  const int which = n >= 1 ? int(Number(call, 0) - 1.0f) : 0;
  if (which < 0) Fail("The Number Index starts at 1");
  d.index = which;
  const int nxFrom = tilesFromThree ? 3 : 2;
  if (n >= nxFrom) d.nx = std::max(1, whole(1));
  if (n >= 3) d.ny = std::max(1, whole(2));
  if (n >= 4) d.zoom = std::max(0.01f, Number(call, 3));
  return d;
}

// The repeats, shear and zoom of a member's image in the engine's row order.
void Prepare(TSImage& image, Treatment treatment, const TDisplayArguments& d) {
  switch (treatment) {
    case Treatment::Raw:
    case Treatment::LoadFlipOnly: break;
    case Treatment::Load:
      image.Repeat(d.nx, d.ny);
      image.AdjustZoom(d.zoom);
      break;
    case Treatment::Get:
    case Treatment::Display:
      image.Repeat(d.nx, d.ny);
      image.AdjustAngle();
      image.AdjustSampling();
      image.AdjustZoom(d.zoom);
      break;
  }
}

// Reciprocal-space calibration of an image on the simulation's grid.
void CalibrateReciprocal(TSimulation& s, TImage& image) {
  const SimulationCell cell = SimulationCellOf(s);
  image.mCalibrationX = 1.0f / cell.width;
  image.mCalibrationY = 1.0f / cell.height;
  image.mPhysicalWidth = image.mCalibrationX * float(image.Width());
  image.mPhysicalHeight = image.mCalibrationY * float(image.Height());
  image.mCalibrationUnit = kInverseAngstrom;
  image.UpdateCalibrationUnitString();
}

void PerformOutput(TSimulationCall& call, const TOutputMember& member) {
  TSimulation& s = *call.simulation;
  const TDisplayArguments d = ReadDisplayArguments(call, member.code == Code("dImg"));
  if (!Calculated(s, member.output)) Fail(MissingOutputMessage(member.output));
  TArray* array = LoadOutput(s, member.output, d.index, member.kind);
  if (!array && member.code == Code("Phsg")) {
    // The potentials are calculated first when there are none.
    if (const auto& handle = GetScriptApplicationHooks().handleCommand) handle(Code("clpp"));
    array = LoadOutput(s, member.output, d.index, member.kind);
  }
  if (!array) {
    // Files another simulation's run replaced, or made with other
    // settings, are no longer counted, and their box said so: the run
    // ends with it.
    if (!Calculated(s, member.output)) ExitScript();
    Fail(MissingOutputMessage(member.output));
  }
  if (member.code == Code("Phsg")) s.CalculatePhaseGrating(array);
  std::unique_ptr<TArray> loaded(array);
  const SimulationCell cell = SimulationCellOf(s);
  std::unique_ptr<TSImage> image;
  if (member.treatment == Treatment::Raw) {
    // The engine's array as it is, rows included.
    image = std::make_unique<TSImage>(loaded.get(), cell.gamma);
    CalibrateSimulationImage(*image, cell.width, cell.height);
  } else {
    image = ShownCellImage<TSImage>(*loaded, cell, [&](std::unique_ptr<TSImage>& shown) {
      Prepare(*shown, member.treatment, d);
      return true;
    });
  }
  loaded.reset();
  if (member.treatment != Treatment::Display) {
    ReturnImage(call, image.release());
    return;
  }
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, member.suffix, d.index + 1);
  image->SetName(s.fName + QString::fromLatin1(suffix));
  image.release()->Display(nullptr, nullptr);  // its new window owns it
}

// ---- calculations ----

bool Flag(TSimulationCall& call, int i) { return call.count > i && Number(call, i) != 0.0f; }

// The status after a step, as the commands move it: a step that succeeded
// counts with those before it (and outdates those after it); one that
// failed or was stopped counts only those before it, so that its results
// and what was made from them no longer exist for the output members.
bool Recorded(TSimulation& s, bool done, uint16_t before, uint16_t upToStep) {
  s.fStatus = done ? upToStep : uint16_t((s.fStatus & before) | kStatusNothing);
  return done;
}

bool Potentials(TSimulation& s, bool report) {
  return Recorded(s, s.CalculatePotential(report), 0, kUpToPotentials);
}

bool ExitWaves(TSimulation& s, bool done) { return Recorded(s, done, kUpToPotentials, kUpToExitWaves); }

// Exit waves are made from the potentials the status counts, never from the
// file of an earlier run or of atoms changed since.
bool PotentialsCounted(const TSimulation& s) {
  if (s.fStatus & kStatusPotentials) return true;
  PutMessage("The Potential needs to be Calculated");
  return false;
}

// Images are made from the exit waves the status counts, never from the
// file of an earlier run.
bool Images(TSimulation& s, bool report) {
  if (!(s.fStatus & kStatusExitWaves)) {
    PutMessage("The Exit Wave needs to be Calculated");
    return false;
  }
  return Recorded(s, s.CalculateImages(report), kUpToExitWaves, kUpToImages);
}

void PerformCalculation(TSimulationCall& call) {
  TSimulation& s = *call.simulation;
  bool done = false;
  switch (call.code) {
    case Code("cPot"): done = Potentials(s, Flag(call, 0)); break;
    case Code("cImg"): done = Images(s, Flag(call, 0)); break;
    case Code("cAll"): {
      const bool report = Flag(call, 0);
      done = Potentials(s, report) && ExitWaves(s, s.CalculateExitWaveFunctions(report)) && Images(s, report);
      break;
    }
    case Code("cXwf"): {
      TVariable* args = call.args;
      const int n = call.count;
      const bool taken = n == 0 || (n == 1 && args[0].IsNumber()) ||
                         (n <= 2 && args[0].IsImageKind() && (n == 1 || args[1].IsNumber()));
      if (!taken) return;  // argument kinds it does not take: no value
      if (!PotentialsCounted(s)) {
        done = ExitWaves(s, false);
      } else if (n == 0) {
        done = ExitWaves(s, s.CalculateExitWaveFunctions(false));
      } else if (n == 1 && args[0].IsNumber()) {
        done = ExitWaves(s, s.CalculateExitWaveFunctions(args[0].GetNumber() != 0.0f));
      } else {
        TVariable* start = find_image_var(args[0]);
        if (!start || !start->IsImageKind() || !start->Image())
          Failf("The image %s given to calculateexitwave does not exist", args[0].name);
        const bool report = n == 2 && args[1].GetNumber() != 0.0f;
        done = ExitWaves(s, s.CalculateExitWaveFunctions(start->Image()->GetArray(), report));
      }
      break;
    }
    default: return;
  }
  call.result->SetNumber(done ? 1.0f : 0.0f);
}

void Calculate3DPotential(TSimulationCall& call) {
  TSimulation& s = *call.simulation;
  TSpecimen& specimen = *call.specimen;
  TVariable* args = call.args;
  TVariable* target = nullptr;
  bool restoreGMax = false;
  const float gMax = s.fGMax;
  if (call.count == 1 && args[0].IsNumber()) {
    s.fGMax = specimen.mGMax = args[0].GetNumber();
    restoreGMax = true;
  } else if (call.count == 1 && args[0].IsImage3DKind()) {
    target = find_image_var(args[0]);
    if (!target || !target->IsImage3DKind()) Failf("calculate3dpotential: %s is not a 3-D image variable", args[0].name);
  } else if (call.count != 0) {
    return;
  }
  const bool switched = !s.fUse3DPotential;
  if (switched) {
    specimen.Set3DCalculation(true);
    s.Update();
  }
  auto* volume = new TImage3D(s.fNx, s.fNy, std::max(1, s.fNz), ComplexArraySpace, specimen.GetSpecimenGamma());
  volume->array->storageMode = ReciprocalSpaceStorage;
  volume->sizeX = float(s.GetA()), volume->sizeY = float(s.GetB()), volume->sizeZ = float(s.GetC());
  volume->samplingX = volume->sizeX / float(volume->width);
  volume->samplingY = volume->sizeY / float(volume->height);
  volume->samplingZ = volume->sizeZ / float(volume->depth);
  if (TImage* section = volume->currentImage) {
    section->mCalibrationX = volume->samplingX, section->mCalibrationY = volume->samplingY;
    section->mPhysicalWidth = volume->sizeX, section->mPhysicalHeight = volume->sizeY;
  }
  volume->SetName(QStringLiteral("3D Potential ") + s.fName);
  specimen.CalculateFull3DPotential(volume->array, true);
  volume->FlipVertical();
  if (switched) {
    specimen.Set3DCalculation(false);
    s.Update();
  }
  if (restoreGMax) s.fGMax = specimen.mGMax = gMax;
  if (target) {
    target->DeAllocate();
    target->type = IMAGE3D;
    target->object = volume;
    target->borrowed = 0;
    return;
  }
  ReturnVolume(call, volume);
}

// ---- grids in reciprocal space ----

void Propagator(TSimulationCall& call) {
  TSimulation& s = *call.simulation;
  TArray array(s.fNx, s.fNy, ComplexArraySpace);
  s.CalculatePropagator(&array);
  auto* image = new TSImage(&array, s.fSpecimen->GetSpecimenGamma());
  CalibrateReciprocal(s, *image);
  image->mRealSpace = false;
  image->GetArray()->storageMode = ReciprocalSpaceStorage;
  image->GetArray()->ConvertToRealSpaceStorage();
  image->mRealSpace = true;
  ReturnImage(call, image);
}

void LensOrTransferFunction(TSimulationCall& call) {
  TSimulation& s = *call.simulation;
  TScriptMicroscope microscope(s.fMicroscope);
  std::unique_ptr<TArray> ctf;
  const TArray* array = nullptr;
  if (call.code == Code("Lens")) {
    const SimulationCell cell = SimulationCellOf(s);
    microscope.CreateLensFunction(s.fNx, cell.width / float(s.fNx), s.fNy, cell.height / float(s.fNy));
    array = microscope.lensFunction;
  } else {
    ctf.reset(s.CalculateCTF());
    array = ctf.get();
  }
  if (!array) Fail("The Lens was not created");
  auto* image = new TSImage(const_cast<TArray*>(array), s.fSpecimen->GetSpecimenGamma());
  CalibrateReciprocal(s, *image);
  image->mComplexDisplayMode = kPhase;
  if (ctf) {
    // The simulation's transfer function is in FFT order: centred as the
    // lens function, the zero frequency at (nx/2, ny/2).
    image->GetArray()->storageMode = ReciprocalSpaceStorage;
    image->GetArray()->ConvertToRealSpaceStorage();
  }
  ReturnImage(call, image);
}

// ---- images made from other images ----

// The image an argument holds, or names: a variable of an image kind never
// given an image is one that does not exist.
TImage* ImageOfArgument(TSimulationCall& call, const char* function) {
  TVariable* held = call.count >= 1 ? find_image_var(call.args[0]) : nullptr;
  if (!held || !held->IsImageKind()) Failf("The function '%s' is not called with an image", function);
  if (!held->Image()) Failf("The function '%s' is  called with an image that does not exist", function);
  return held->Image();
}

void CreateImage(TSimulationCall& call) {
  // Without arguments there is nothing to make an image of: no value.
  if (call.count == 0) return;
  TSimulation& s = *call.simulation;
  TImage* source = ImageOfArgument(call, "CreateImage");
  if (!source->mRealSpace) Fail("The function 'CreateImage' must be called with an image in real space");
  const int size = call.count >= 2 ? CheckedScriptInt(Number(call, 1), "CreateImage") : 512;
  const float dx = call.count >= 3 ? Number(call, 2) : 0.1f;
  if (size < 1 || !(dx > 0.0f)) Fail("The function 'CreateImage' needs a size of at least 1 and a sampling above 0");
  const SimulationCell cell = SimulationCellOf(s);
  const float gamma = s.fSpecimen->GetSpecimenGamma();
  const float length = dx * float(size);
  const int cellsX = std::max(1, inear(length / cell.width));
  const int cellsY = std::max(1, inear(length / (cell.height * std::sin(gamma * float(M_PI) / 180.0f))));
  std::unique_ptr<TSImage> image =
      ShownCellImage<TSImage>(*source->GetArray(), cell, [&](std::unique_ptr<TSImage>& shown) {
        shown->AdjustNumberOfUnits(cellsX, cellsY);
        shown->AdjustAngle();
        return true;
      });
  const int w = image->Width(), h = image->Height();
  if (w != h) {
    const int side = std::min(w, h);
    TRect square{0, 0, side, side};
    if (cellsX == 1 && cellsY == 1) {
      if (w > h) square.left = w / 2 - h / 2;
      else square.top = h / 2 - w / 2;
    }
    square.right = square.left + side, square.bottom = square.top + side;
    image.reset(new TSImage(image.get(), &square));
  }
  image->ReSize(size, size);
  image->SetName("Image 1");
  ReturnImage(call, image.release());
}

TImage* ReciprocalComplexImage(TSimulationCall& call, const char* function) {
  TImage* image = ImageOfArgument(call, function);
  if (!image->IsComplex()) Failf("The function '%s' must be called with a complex image", function);
  if (image->mRealSpace) Failf("The function '%s' must be called with a complex image in reciprocal space", function);
  return image;
}

void CreateFrequencyImage(TSimulationCall& call) {
  TImage* image = ReciprocalComplexImage(call, "CreateFrequencyImage");
  const int n = call.count;
  TDiffractionPattern pattern(image->GetArray(), call.simulation, 1.0f);
  const int size = n >= 2 ? CheckedScriptInt(Number(call, 1), "CreateFrequencyImage") : 512;
  pattern.mOptions.mLimitGMax = true;
  if (n >= 3) pattern.mOptions.mDivergence = Number(call, 2);
  // The fourth argument is the g limit the call switches on.
  if (n >= 4) pattern.mOptions.mMaxG = Number(call, 3);
  if (n >= 5) pattern.mOptions.mMinIntensity = Number(call, 4);
  TVector direction;
  if (n >= 8) direction = TVector{Number(call, 5), Number(call, 6), Number(call, 7), 0.0};
  TImage* rendered = pattern.CreateImage(size, n >= 8 ? &direction : nullptr);
  if (!rendered) Fail("The function 'CreateFrequencyImage' could not render the pattern");
  ReturnImage(call, rendered);
}

void CreateHKLTable(TSimulationCall& call) {
  TImage* image = ReciprocalComplexImage(call, "CreateHKLTable");
  const QByteArray title = QStringLiteral("HKL Table of %1").arg(image->GetName()).toLatin1();
  auto* table = new THKLTable(title.constData(), image->GetArray(), call.simulation, 1);
  table->show();
}

void StoreImage(TSimulationCall& call) {
  TSimulation& s = *call.simulation;
  const bool wave = call.code == Code("uXwf");
  TVariable& argument = call.args[0];
  if (call.count != 1 || !argument.IsImageKind() || !argument.Image())
    Fail(wave ? "The function 'SetExitWave' is not called with an image"
              : "The function 'SetPotential' is not called with an image");
  TImage* image = argument.Image();
  if (wave && !image->IsComplex()) Fail("The image to be used as a wave function is not complex");
  if (image->Width() != s.fNx || image->Height() != s.fNy)
    Failf(wave ? "The Simulation Dimensions (%d by %d) are different from the exit wave to set (%d by %d)"
               : "The Simulation Dimensions (%d by %d) are different from the potential to set (%d by %d)",
          s.fNx, s.fNy, image->Width(), image->Height());
  FlipCellRows(*image);
  // What is stored is what the outputs and the next steps take: a new
  // potential outdates the exit waves, a new exit wave the images.
  if (wave) {
    if (s.StoreExitWaveFunction(image->GetArray()))
      s.fStatus = uint16_t((s.fStatus & kUpToPotentials) | kStatusExitWaves);
  } else if (s.StorePotential(image->GetArray())) {
    s.fStatus = kUpToPotentials;
  }
}

void PropagateWave(TSimulationCall& call) {
  TSimulation& s = *call.simulation;
  const float thickness = call.count >= 1 ? Number(call, 0) : s.fThicknessEnd;
  std::unique_ptr<TArray3D> wave(s.PropagateExitWaveFunction(thickness));
  if (!wave) Fail("Error computing the Wafunction as a function of thickness");
  ReturnVolume(call, new TImage3D(wave.get()));
}

// ---- the structure document ----

void Display(TSimulationCall& call) {
  TSimulation& s = *call.simulation;
  if (!call.document) Fail("The simulation has no structure document to display");
  if (call.window) {
    // One window per document: the window that shows it comes to the front.
    call.window->show();
    call.window->raise();
    call.window->activateWindow();
    gDisplayWindow = call.window;
    call.window->UpdateWindow();
    return;
  }
  // A simulation read by a script: its document goes to the new window,
  // which owns it (and the simulation with it) from now on.
  scriptSimulations::HandOverToWindow(&s);
  TDisplayWindow* window = ShowDocumentInNewDisplayWindow(call.document);
  if (!window) {
    // Memory ran out: the document went with the window, and the script's
    // values that named its simulation name none now.
    call.object->object = nullptr;
    ForgetSimulationValues(&s);
    return;
  }
  gDisplayWindow = window;
  window->UpdateWindow();
}

void Close(TSimulationCall& call) {
  TSimulation* s = call.simulation;
  call.object->object = nullptr;
  ForgetSimulationValues(s);
  if (call.window) call.window->close();
  else scriptSimulations::CloseOpened(s);
  gCurrentSimulation = nullptr;
}

void Save(TSimulationCall& call) {
  const char* name = call.count >= 1 && call.args[0].type == STRING ? call.args[0].GetText() : nullptr;
  call.simulation->save(name);
}

}  // namespace

bool PerformOutputMember(TSimulationCall& call) {
  for (const TOutputMember& member : kOutputMembers)
    if (member.code == call.code) {
      PerformOutput(call, member);
      return true;
    }
  switch (call.code) {
    case Code("cPot"):
    case Code("cXwf"):
    case Code("cImg"):
    case Code("cAll"): PerformCalculation(call); break;
    case Code("cP3D"): Calculate3DPotential(call); break;
    case Code("Prop"): Propagator(call); break;
    case Code("Lens"):
    case Code("cCTF"): LensOrTransferFunction(call); break;
    case Code("crIm"): CreateImage(call); break;
    case Code("crDP"): CreateFrequencyImage(call); break;
    case Code("HKTb"): CreateHKLTable(call); break;
    case Code("uPot"):
    case Code("uXwf"): StoreImage(call); break;
    case Code("PrpW"): PropagateWave(call); break;
    case Code("Dspl"): Display(call); break;
    case Code("clos"): Close(call); break;
    case Code("save"): Save(call); break;
    default: return false;
  }
  return true;
}

}  // namespace scriptSimulationObject
