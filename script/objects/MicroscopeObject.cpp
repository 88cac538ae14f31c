// The microscope class: members that read and set the microscope's
// parameters in the script's units (mm for Cs, mrad for angles of the beam,
// 1/Å for apertures) and fetch χ, the CTF, the lens function and the phase
// plate on a reciprocal-space grid, as images or in windows.

#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "script/builtins/Arguments.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/MemberFunctions.h"
#include "script/interpreter/ScriptApplication.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptSimulations.h"
#include "script/objects/MemberTable.h"
#include "script/values/TScriptMicroscope.h"
#include "script/values/TVariable.h"
#include "image/microscope/TPhasePlate.h"

namespace scriptMicroscopeObject {

using scriptMemberTable::Code;
using scriptMemberTable::TMemberRow;

#define GRID "([number sizex=1024, [number dx=0.2], [number sizey=sizex], [number dy=dx])"

const TMemberRow gMicroscopeMemberFunctions[] = {
    {"chi", Code("gChi"), "\t\timage Chi" GRID " - returns the aberration function chi in radians"},
    {"ctf", Code("gCTF"),
     "\t\timage CTF([number sizex=1024, [number dx=0.2], [number sizey=sizex],\n\t\t\t\t\t\t\t[number dy = dx]) - "
     "returns sin(Chi) * damping \n\t\t\t\t\t\t\t(du = 1/(sizex*dx),dv = 1/(sizey*dy))"},
    {"displaychi", Code("dChi"), "\t\tvoid DisplayChi" GRID " - shows chi in a window"},
    {"displayctf", Code("dCTF"), "\t\tvoid DisplayCTF" GRID " - shows the CTF in a window"},
    {"displaylensfunction", Code("dLFn"), "\t\tvoid DisplayLensFunction" GRID " - shows the lens function in a window"},
    {"edit", Code("Edit"), "\t\tvoid Edit() - does nothing"},
    {"aperture", Code("gApA"), "\t\tnumber Aperture() - returns the outer aperture as a semi-angle in mrad"},
    {"apertureh", Code("gApH"), "\t\tvoid ApertureH(number h) - writes the aperture centre h (pixels) into h"},
    {"aperturek", Code("gApk"), "\t\tvoid ApertureK(number k) - writes the aperture centre k (pixels) into k"},
    {"cs", Code("gtCs"), "\t\tnumber Cs() - returns the spherical aberration in mm"},
    {"cs5", Code("gCs5"), "\t\tnumber Cs5() - returns the fifth-order spherical aberration in mm"},
    {"delta", Code("gDel"), "\t\tnumber Delta() - returns the spread of focus in A"},
    {"divergence", Code("gDiv"), "\t\tnumber Divergence() - returns the beam divergence in mrad"},
    {"focus", Code("gfoc"), "\t\tnumber Focus() - returns the focus in A"},
    {"focusspread", Code("gDel"), "\t\tnumber FocusSpread() - returns the spread of focus in A"},
    {"inneraperture", Code("gAp2"), "\t\tnumber InnerAperture() - returns the inner aperture radius in 1/A"},
    {"opticaxis", Code("gtOA"), "\t\tvoid OpticAxis(number tilt, number azimuth) - writes the beam tilt (mrad) and its direction (deg)"},
    {"opticaxishk", Code("gOAx"), "\t\tvoid OpticAxisHK(number h, number k) - writes the optic-axis centre in pixels"},
    {"outeraperture", Code("gAp1"), "\t\tnumber OuterAperture() - returns the outer aperture radius in 1/A"},
    {"phaseshift", Code("gPhs"), "\t\tnumber PhaseShift() - returns the phase plate's shift in units of Pi"},
    {"phaseplaterad1", Code("gPhR"), "\t\tnumber PhasePlateRad1() - returns the phase plate's inner radius in 1/A"},
    {"phaseplaterad2", Code("gPR2"), "\t\tnumber PhasePlateRad2() - returns the phase plate's outer radius in 1/A"},
    {"wavelength", Code("wavl"), "\t\tnumber Wavelength() - returns the electron wavelength in A"},
    {"voltage", Code("gVol"), "\t\tnumber Voltage() - returns the accelerating voltage in kV"},
    {"vibrationx", Code("gVbX"), "\t\tnumber VibrationX() - returns the vibration along x in A"},
    {"vibrationy", Code("gVbY"), "\t\tnumber VibrationY() - returns the vibration along y in A"},
    {"vibration", Code("gVib"), "\t\tvoid Vibration(number x, number y) - writes both vibration widths in A"},
    {"twofoldastigmatism", Code("g2As"), "\t\tvoid TwoFoldAstigmatism(number a, number angle) - writes the 2-fold astigmatism (A) and its angle (deg)"},
    {"threefoldastigmatism", Code("g3As"), "\t\tvoid ThreeFoldAstigmatism(number a, number angle) - writes the 3-fold astigmatism (A) and its angle (deg)"},
    {"getaperture", Code("gApA"), "\t\tnumber GetAperture() - returns the outer aperture as a semi-angle in mrad"},
    {"getapertureh", Code("gApH"), "\t\tvoid GetApertureH(number h) - writes the aperture centre h (pixels) into h"},
    {"getaperturek", Code("gApk"), "\t\tvoid GetApertureK(number k) - writes the aperture centre k (pixels) into k"},
    {"getaperturecenter", Code("gApC"), "\t\tvoid GetApertureCenter(number tilt, number azimuth) - writes the aperture centre as a tilt (mrad) and direction (deg)"},
    {"getaperturecenterhk", Code("gAhk"), "\t\tvoid GetApertureCenterHK(number h, number k) - writes the aperture centre in pixels"},
    {"getbeamtilt", Code("gtOA"), "\t\tvoid GetBeamTilt(number tilt, number azimuth) - writes the beam tilt (mrad) and its direction (deg)"},
    {"getcoma", Code("gCom"), "\t\tvoid GetComa(number coma, number angle) - writes the coma (A) and its angle (deg)"},
    {"getcs", Code("gtCs"), "\t\tnumber GetCs() - returns the spherical aberration in mm"},
    {"getcs5", Code("gCs5"), "\t\tnumber GetCs5() - returns the fifth-order spherical aberration in mm"},
    {"getdelta", Code("gDel"), "\t\tnumber GetDelta() - returns the spread of focus in A"},
    {"getdivergence", Code("gDiv"), "\t\tnumber GetDivergence() - returns the beam divergence in mrad"},
    {"getfocus", Code("gfoc"), "\t\tnumber GetFocus() - returns the focus in A"},
    {"getfocusspread", Code("gDel"), "\t\tnumber GetFocusSpread() - returns the spread of focus in A"},
    {"getinneraperture", Code("gAp2"), "\t\tnumber GetInnerAperture() - returns the inner aperture radius in 1/A"},
    {"getopticaxis", Code("gtOA"), "\t\tvoid GetOpticAxis(number tilt, number azimuth) - writes the beam tilt (mrad) and its direction (deg)"},
    {"getopticaxishk", Code("gOAx"), "\t\tvoid GetOpticAxisHK(number h, number k) - writes the optic-axis centre in pixels"},
    {"getouteraperture", Code("gAp1"), "\t\tnumber GetOuterAperture() - returns the outer aperture radius in 1/A"},
    {"getphaseshift", Code("gPhs"), "\t\tnumber GetPhaseShift() - returns the phase plate's shift in units of Pi"},
    {"getphaseplaterad1", Code("gPhR"), "\t\tnumber GetPhasePlateRad1() - returns the phase plate's inner radius in 1/A"},
    {"getphaseplaterad2", Code("gPR2"), "\t\tnumber GetPhasePlateRad2() - returns the phase plate's outer radius in 1/A"},
    {"getvoltage", Code("gVol"), "\t\tnumber GetVoltage() - returns the accelerating voltage in kV"},
    {"getvibrationx", Code("gVbX"), "\t\tnumber GetVibrationX() - returns the vibration along x in A"},
    {"getvibrationy", Code("gVbY"), "\t\tnumber GetVibrationY() - returns the vibration along y in A"},
    {"getvibration", Code("gVib"), "\t\tvoid GetVibration(number x, number y) - writes both vibration widths in A"},
    {"lensfunction", Code("gLFn"), "\t\timage LensFunction" GRID " - returns the complex lens function"},
    {"lensfunction", Code("gLFn"), "\t\timage LensFunction(image im | simulation s) - returns the lens function on the grid of im or of s"},
    {"phaseplate", Code("phsp"), "\t\timage PhasePlate" GRID " - returns the phase plate's transmission"},
    {"phaseplate", Code("phsp"), "\t\timage PhasePlate(image im | simulation s) - returns the phase plate on the grid of im or of s"},
    {"print", Code("PrnT"), "\t\tvoid Print() - writes the microscope's parameters to the log window"},
    {"set3foldastigmatism", Code("s3As"), "\t\tvoid Set3FoldAstigmatism(number a, number angle) - sets the 3-fold astigmatism (A) and its angle (deg)"},
    {"set2foldastigmatism", Code("s2As"), "\t\tvoid Set2FoldAstigmatism(number a, number angle) - sets the 2-fold astigmatism (A) and its angle (deg)"},
    {"setaperture", Code("sAp1"), "\t\tvoid SetAperture(number r) - sets the outer aperture radius in 1/A"},
    {"setapertureh", Code("sApH"), "\t\tvoid SetApertureH(number h) - sets the aperture centre h in pixels"},
    {"setaperturek", Code("sApk"), "\t\tvoid SetApertureK(number k) - sets the aperture centre k in pixels"},
    {"setaperturehk", Code("sAhk"), "\t\tvoid SetApertureHK(number h, number k) - sets the aperture centre in pixels"},
    {"setaperturecenter", Code("sApC"), "\t\tvoid SetApertureCenter(number tilt, number azimuth) - sets the aperture centre as a tilt (mrad) and direction (deg)"},
    {"setbeamtilt", Code("stOA"), "\t\tvoid SetBeamTilt(number tilt, number azimuth) - sets the beam tilt (mrad) and its direction (deg)"},
    {"setcoma", Code("sCom"), "\t\tvoid SetComa(number coma, number angle) - sets the coma (A) and its angle (deg)"},
    {"setcs", Code("stCs"), "\t\tvoid SetCs(number cs) - sets the spherical aberration in mm"},
    {"setcs5", Code("sCs5"), "\t\tvoid SetCs5(number cs5) - sets the fifth-order spherical aberration in mm"},
    {"setdelta", Code("sDel"), "\t\tvoid SetDelta(number delta) - sets the spread of focus in A"},
    {"setdivergence", Code("sDiv"), "\t\tvoid SetDivergence(number mrad) - sets the beam divergence in mrad"},
    {"setfocus", Code("sfoc"), "\t\tvoid SetFocus(number focus) - sets the focus in A"},
    {"setfocusspread", Code("sDel"), "\t\tvoid SetFocusSpread(number delta) - sets the spread of focus in A"},
    {"setinneraperture", Code("sAp2"), "\t\tvoid SetInnerAperture(number r) - sets the inner aperture radius in 1/A"},
    {"setimagesampling", Code("Smpl"), "\t\tvoid SetImageSampling([number dx], [number dy=dx]) - sets the real-space sampling in A"},
    {"setimagesize", Code("Size"), "\t\tvoid SetImageSize([number nx], [number ny=nx]) - sets the grid size in pixels"},
    {"setopticaxis", Code("stOA"), "\t\tvoid SetOpticAxis(number tilt, number azimuth) - sets the beam tilt (mrad) and its direction (deg)"},
    {"setopticaxishk", Code("sOAx"), "\t\tvoid SetOpticAxisHK(number h, number k) - sets the optic-axis centre in pixels"},
    {"setouteraperture", Code("sAp1"), "\t\tvoid SetOuterAperture(number r) - sets the outer aperture radius in 1/A"},
    {"setphaseshift", Code("sPhs"), "\t\tvoid SetPhaseShift(number shift) - sets the phase plate's shift in units of Pi"},
    {"setphaseplaterad1", Code("sPhR"), "\t\tvoid SetPhasePlateRad1(number r) - sets the phase plate's inner radius in 1/A"},
    {"setphaseplaterad2", Code("sPR2"), "\t\tvoid SetPhasePlateRad2(number r) - sets the phase plate's outer radius in 1/A"},
    {"setvibration", Code("sVib"), "\t\tvoid SetVibration(number x, number y) - sets both vibration widths in A"},
    {"setvibrationx", Code("sVbX"), "\t\tvoid SetVibrationX(number x) - sets the vibration along x in A"},
    {"setvibrationy", Code("sVbY"), "\t\tvoid SetVibrationY(number y) - sets the vibration along y in A"},
    {"setvoltage", Code("sVol"), "\t\tvoid SetVoltage(number kV) - sets the accelerating voltage in kV"},
    {nullptr, 0, nullptr},
};

#undef GRID

struct TGrid {
  int nx = 0;
  float dx = 0.0f;
  int ny = 0;
  float dy = 0.0f;
};

// (nx, dx, ny, dy): a missing nx is the working width, a missing dx the
// working dx, a missing ny nx, a missing dy dx.
TGrid NumericGrid(TVariable* args, int n, const TScriptMicroscope& m) {
  TGrid g;
  g.nx = n > 0 ? CheckedScriptInt(args[0].GetNumber(), "Microscope grid") : m.sizeX;
  g.dx = n > 1 ? args[1].GetNumber() : m.samplingX;
  g.ny = n > 2 ? CheckedScriptInt(args[2].GetNumber(), "Microscope grid") : g.nx;
  g.dy = n > 3 ? args[3].GetNumber() : g.dx;
  return g;
}

// The grid of an image argument (its size and calibration) or of a
// simulation argument (its image size and the sampling of its cell).
TGrid Grid(TVariable* args, int n, const TScriptMicroscope& m, bool imageForm) {
  if (imageForm && n > 0 && args[0].IsImageKind()) {
    const TImage* image = args[0].Image();
    if (!image) NamedArgumentError("The Image %s does not exist", args[0]);
    return {image->Width(), image->mCalibrationX, image->Height(), image->mCalibrationY};
  }
  if (imageForm && n > 0 && args[0].type == SIMULATION) {
    const auto& grid = GetScriptSimulationHooks().grid;
    TGrid g;
    if (!args[0].object || !grid || !grid(args[0].object, g.nx, g.dx, g.ny, g.dy))
      NamedArgumentError("The simulation %s does not exist", args[0]);
    return g;
  }
  return NumericGrid(args, n, m);
}

// A reciprocal-space image from a copy of the array on grid g.
TImage* ReciprocalImage(const TArray& array, const TGrid& g, int complexMode) {
  auto* image = new TImage(const_cast<TArray*>(&array), 90.0f);  // copies the array
  const float du = 1.0f / (float(array.Width()) * g.dx), dv = 1.0f / (float(array.Height()) * g.dy);
  image->mCalibrationX = du, image->mCalibrationY = dv;
  image->mPhysicalWidth = float(array.Width()) * du, image->mPhysicalHeight = float(array.Height()) * dv;
  image->mCalibrationUnit = kInverseAngstrom;
  image->UpdateCalibrationUnitString();
  if (complexMode) image->mComplexDisplayMode = complexMode;
  return image;
}

void Deliver(TImage* image, TVariable* result, const char* windowName) {
  if (!windowName) {
    result->SetImage(image);  // takes a copy
    delete image;
    return;
  }
  image->SetName(windowName);
  image->Display();
}

TArray* Ctf(const TArray& lens) {
  auto* ctf = new TArray(lens.Width(), lens.Height(), RealArraySpace);
  const Cmplx* z = lens.ComplexData();
  for (int i = 0; i < lens.Count(); ++i) ctf->data[i] = -z[i].im;
  ctf->InvalidateStatistics();
  return ctf;
}

void Out(TVariable& argument, double value, const char* member) {
  OutputVariable(argument, member)->SetNumber(float(value));
}

// The working du for the tilt conversions.
float TiltScale(const TScriptMicroscope& m) { return 1.0f / (float(m.sizeX) * m.samplingX); }

}  // namespace scriptMicroscopeObject

void ReportMicroscopeMemberFunctions() {
  scriptMemberTable::ReportMemberRows("Available Microscope Member Functions:\n\n",
                                      scriptMicroscopeObject::gMicroscopeMemberFunctions);
}

void call_MicroscopeMemberFunction(TVariable* object, const char* member, TVariable* result) {
  namespace mo = scriptMicroscopeObject;
  using scriptMemberTable::Code;
  const std::string name = scriptMemberTable::LowerCased(member);
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  result->DeAllocate();
  static const std::unordered_map<std::string, int> map = scriptMemberTable::NameMap(mo::gMicroscopeMemberFunctions);
  const uint32_t code = scriptMemberTable::FindMemberRow(mo::gMicroscopeMemberFunctions, map, member, "Microscope").code;
  TScriptMicroscope& m = *object->Microscope();
  const char* what = name.c_str();
  auto lens = [&] { m.lensFunctionStale = true; };
  auto both = [&] { m.frequencyImagesStale = m.lensFunctionStale = true; };
  auto number = [&](int i) { return args[i].GetNumber(); };
  const double mrad = 1000.0;
  switch (code) {
    // Images.
    case Code("gChi"):
    case Code("dChi"): {
      const mo::TGrid g = mo::NumericGrid(args, n, m);
      m.CreateLensFunction(g.nx, g.dx, g.ny, g.dy);
      const bool shown = code == Code("dChi");
      if (!m.chiImage) ScriptExecutionError(shown ? "The Chi was not created" : "The Phase Chi was not created");
      mo::Deliver(mo::ReciprocalImage(*m.chiImage, g, 0), result, shown ? "Microscope Chi Function" : nullptr);
      break;
    }
    case Code("gCTF"):
    case Code("dCTF"): {
      const mo::TGrid g = mo::NumericGrid(args, n, m);
      m.CreateLensFunction(g.nx, g.dx, g.ny, g.dy);
      const bool shown = code == Code("dCTF");
      if (!m.lensFunction) ScriptExecutionError(shown ? "The CTF was not created" : "The Lens was not created");
      TArray* ctf = mo::Ctf(*m.lensFunction);
      TImage* image = mo::ReciprocalImage(*ctf, g, 0);
      delete ctf;
      mo::Deliver(image, result, shown ? "Microscope CTF Function" : nullptr);
      break;
    }
    case Code("gLFn"):
    case Code("dLFn"): {
      const bool shown = code == Code("dLFn");
      const mo::TGrid g = mo::Grid(args, n, m, !shown);
      m.CreateLensFunction(g.nx, g.dx, g.ny, g.dy);
      if (!m.lensFunction) ScriptExecutionError("The Lens was not created");
      mo::Deliver(mo::ReciprocalImage(*m.lensFunction, g, kPhase), result, shown ? "Microscope Lens Function" : nullptr);
      break;
    }
    case Code("phsp"): {
      const mo::TGrid g = mo::Grid(args, n, m, true);
      TArray* plate = m.GetPhasePlate(g.nx, g.dx, g.ny, g.dy);
      if (!plate) ScriptExecutionError("The Phase Plate was not created");
      mo::Deliver(mo::ReciprocalImage(*plate, g, kModulus), result, nullptr);
      break;
    }
    // Numbers.
    case Code("gVol"): result->SetNumber(m.voltage); break;
    case Code("wavl"): result->SetNumber(m.wavelength); break;
    case Code("gfoc"): result->SetNumber(m.focus); break;
    case Code("gDel"): result->SetNumber(m.delta); break;
    case Code("gDiv"): result->SetNumber(float(double(m.divergence) * mrad)); break;
    case Code("gtCs"): result->SetNumber(float(double(m.cs) * 1e-7)); break;
    case Code("gCs5"): result->SetNumber(m.cs5 * 1e-7f); break;
    case Code("gAp2"): result->SetNumber(m.innerAperture); break;
    case Code("gAp1"): result->SetNumber(m.outerAperture); break;
    case Code("gApA"): result->SetNumber(float(mrad * std::asin(double(m.wavelength) * m.outerAperture))); break;
    case Code("gVbX"): result->SetNumber(m.vibrationX); break;
    case Code("gVbY"): result->SetNumber(m.vibrationY); break;
    case Code("gPhs"): result->SetNumber(m.phasePlate ? m.phasePlate->phaseShift : 0.0f); break;
    case Code("gPhR"): result->SetNumber(m.phasePlate ? m.phasePlate->innerRadius : 0.0f); break;
    case Code("gPR2"): result->SetNumber(m.phasePlate ? m.phasePlate->outerRadius : 0.0f); break;
    // Out-arguments.
    case Code("g2As"): mo::Out(args[0], m.astig2, what), mo::Out(args[1], m.astig2Angle, what); break;
    case Code("g3As"): mo::Out(args[0], m.astig3, what), mo::Out(args[1], m.astig3Angle, what); break;
    case Code("gCom"): mo::Out(args[0], m.coma, what), mo::Out(args[1], m.comaAngle, what); break;
    case Code("gVib"): mo::Out(args[0], m.vibrationX, what), mo::Out(args[1], m.vibrationY, what); break;
    case Code("gAhk"): mo::Out(args[0], m.apertureH, what), mo::Out(args[1], m.apertureK, what); break;
    case Code("gOAx"): mo::Out(args[0], m.opticAxisH, what), mo::Out(args[1], m.opticAxisK, what); break;
    case Code("gtOA"):
    case Code("gApC"): {
      const bool axis = code == Code("gtOA");
      const float h = axis ? m.opticAxisH : m.apertureH, k = axis ? m.opticAxisK : m.apertureK;
      const float du = mo::TiltScale(m);
      mo::Out(args[0], mrad * CalculateTiltAngle(h, k, m.wavelength, du), what);
      mo::Out(args[1], CalculatePositionAngle(h, k, du), what);
      break;
    }
    case Code("gApH"): mo::Out(args[0], m.apertureH, what); break;
    case Code("gApk"): mo::Out(args[0], m.apertureK, what); break;
    // Setters.
    case Code("sVol"): m.SetVoltage(QuantityArgument(args[0], what, "voltage", QuantityRange::Positive)); break;
    case Code("sfoc"): m.focus = number(0), lens(); break;
    case Code("sDel"): m.delta = number(0), lens(); break;
    case Code("sDiv"): m.divergence = float(double(number(0)) * 0.001), lens(); break;
    case Code("stCs"): m.cs = float(double(number(0)) * 10000000.0), lens(); break;
    case Code("sCs5"): m.cs5 = float(double(number(0)) * 10000000.0), lens(); break;
    case Code("s2As"): m.astig2 = number(0), m.astig2Angle = number(1), lens(); break;
    case Code("s3As"): m.astig3 = number(0), m.astig3Angle = number(1), lens(); break;
    case Code("sCom"): m.coma = number(0), m.comaAngle = number(1), lens(); break;
    case Code("sVib"): m.vibrationX = number(0), m.vibrationY = number(1), lens(); break;
    case Code("sVbX"): m.vibrationX = number(0), lens(); break;
    case Code("sVbY"): m.vibrationY = number(0), lens(); break;
    case Code("sAp1"): m.outerAperture = number(0), both(); break;
    case Code("sAp2"): m.innerAperture = number(0), both(); break;
    case Code("sApH"): m.apertureH = number(0), both(); break;
    case Code("sApk"): m.apertureK = number(0), both(); break;
    case Code("sAhk"): m.apertureH = number(0), m.apertureK = number(1), both(); break;
    case Code("sOAx"): m.opticAxisH = number(0), m.opticAxisK = number(1), both(); break;
    case Code("sApC"):
    case Code("stOA"): {
      const bool axis = code == Code("stOA");
      const float tilt = number(0), azimuth = number(1);
      float h = 0.0f, k = 0.0f;
      CalculateTiltPosition(tilt, azimuth, m.wavelength, mo::TiltScale(m), &h, &k);
      if (axis) m.opticAxisH = h, m.opticAxisK = k;
      else m.apertureH = h, m.apertureK = k;
      both();
      break;
    }
    case Code("sPhs"):
    case Code("sPhR"):
    case Code("sPR2"): {
      if (!m.phasePlate) break;
      const float value = number(0);
      if (code == Code("sPhs")) m.phasePlate->phaseShift = value;
      else if (code == Code("sPhR")) m.phasePlate->innerRadius = value;
      else m.phasePlate->outerRadius = value;
      m.DiscardPhasePlate();
      both();
      break;
    }
    // Grid and others.
    case Code("Size"): {
      const int nx = n > 0 ? CheckedScriptInt(number(0), "Microscope SetImageSize") : m.sizeX;
      const int ny = n > 1 ? CheckedScriptInt(number(1), "Microscope SetImageSize") : nx;
      m.SetImageSize(nx, ny);
      break;
    }
    case Code("Smpl"): {
      const float dx = n > 0 ? number(0) : m.samplingX;
      m.SetImageSampling(dx, n > 1 ? number(1) : dx);
      break;
    }
    case Code("PrnT"):
      if (const auto& handle = GetScriptApplicationHooks().handleCommand) handle(Code("LogW"));
      m.Print();
      break;
    case Code("Edit"): m.Edit(); break;
    default: break;
  }
  ret_value.DeAllocate();
}
