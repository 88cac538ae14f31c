// The Simulation class of the script language, its microscope members: the
// parameters of the simulation's own microscope in script units, the beam
// tilt and aperture centre as tilts on the specimen's reciprocal cell, and
// the microscope handed out as an independent copy or taken over by value.

#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "core/numeric/Messages.h"
#include "crystal/StructureFileUtilities.h"
#include "script/builtins/Arguments.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/MemberFunctions.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/objects/MemberTable.h"
#include "script/values/TScriptMicroscope.h"
#include "script/values/TVariable.h"
#include "simulation/microscope/TPhasePlate.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/scripting/ScriptSimulations.h"

namespace scriptSimulationObject {

using scriptMemberTable::Code;
using scriptMemberTable::TMemberRow;

const TMemberRow gSimulationMemberFunctions[] = {
    {"getaperture", Code("gAp2"), "\t\tnumber GetAperture() - returns the objective lens aperture (outer) in 1/A"},
    {"getapertureangle", Code("gApA"), "\t\tnumber GetApertureAngle() - returns the outer aperture as a semi-angle in mrad"},
    {"getaperturecenter", Code("gApC"), "\t\tvoid GetApertureCenter(number theta, number phi) - gets the aperture centre as a tilt [mrad] and azimuth [deg]"},
    {"getaperturecenterhk", Code("gAhk"), "\t\tvoid GetApertureCenterHK(number h, number k) - gets the aperture centre in reciprocal coordinates"},
    {"getbeamtilt", Code("gtOA"), "\t\tvoid GetBeamTilt(number theta, number phi) - gets the beam tilt [mrad] and its azimuth [deg]"},
    {"getbeamtilthk", Code("gOAx"), "\t\tvoid GetBeamTiltHK(number h, number k) - gets the beam tilt in reciprocal coordinates"},
    {"getcs", Code("gtCs"), "\t\tnumber GetCs() - returns the spherical aberration in mm"},
    {"getcs5", Code("gCs5"), "\t\tnumber GetCs5() - returns the fifth-order spherical aberration in mm"},
    {"getdelta", Code("gDel"), "\t\tnumber GetDelta() - returns the focus spread in A"},
    {"getdivergence", Code("gDiv"), "\t\tnumber GetDivergence() - returns the beam divergence in mrad"},
    {"getfocusspread", Code("gDel"), "\t\tnumber GetFocusSpread() - returns the focus spread in A"},
    {"getinneraperture", Code("gAp1"), "\t\tnumber GetInnerAperture() - returns the inner aperture radius in 1/A"},
    {"getinnerapertureangle", Code("gAA1"), "\t\tnumber GetInnerApertureAngle() - returns the inner aperture as a semi-angle in mrad"},
    {"getmicroscope", Code("gMic"), "\t\tmicroscope GetMicroscope() - returns a copy of the simulation's microscope"},
    {"getopticaxis", Code("gtOA"), "\t\tvoid GetOpticAxis(number theta, number phi) - gets the optic axis as a tilt [mrad] and azimuth [deg]"},
    {"getopticaxishk", Code("gOAx"), "\t\tvoid GetOpticAxisHK(number h, number k) - gets the optic axis in reciprocal coordinates"},
    {"getouteraperture", Code("gAp2"), "\t\tnumber GetOuterAperture() - returns the outer aperture radius in 1/A"},
    {"getouterapertureangle", Code("gAA2"), "\t\tnumber GetOuterApertureAngle() - returns the outer aperture as a semi-angle in mrad"},
    {"getphaseshift", Code("gPhs"), "\t\tnumber GetPhaseShift() - returns the phase plate's shift in units of Pi"},
    {"getphaseshiftrad1", Code("gPhR"), "\t\tnumber GetPhaseShiftRad1() - returns the phase plate's inner radius in 1/A"},
    {"getphaseshiftrad2", Code("gPR2"), "\t\tnumber GetPhaseShiftRad2() - returns the phase plate's outer radius in 1/A"},
    {"getvibration", Code("gVib"), "\t\tvoid GetVibration(number x, number y) - gets the specimen vibration in x and y [A]"},
    {"getvibrationx", Code("gVbX"), "\t\tnumber GetVibrationX() - returns the specimen vibration in x [A]"},
    {"getvibrationy", Code("gVbY"), "\t\tnumber GetVibrationY() - returns the specimen vibration in y [A]"},
    {"getvoltage", Code("gVol"), "\t\tnumber GetVoltage() - returns the accelerating voltage in kV"},
    {"setaperture", Code("sAp2"), "\t\tvoid SetAperture(number r) - sets the outer aperture radius in 1/A"},
    {"setaperturecenter", Code("sApC"), "\t\tvoid SetApertureCenter(number theta, number phi) - sets the aperture centre as a tilt [mrad] and azimuth [deg]"},
    {"setaperturecenterhk", Code("sAhk"), "\t\tvoid SetApertureCenterHK(number h, number k) - sets the aperture centre in reciprocal coordinates"},
    {"setbeamtilt", Code("stOA"), "\t\tvoid SetBeamTilt(number theta, number phi) - sets the beam tilt [mrad] and its azimuth [deg]"},
    {"setbeamtilthk", Code("sOAx"), "\t\tvoid SetBeamTiltHK(number h, number k) - sets the beam tilt in reciprocal coordinates"},
    {"setcs", Code("stCs"), "\t\tvoid SetCs(number cs) - sets the spherical aberration in mm"},
    {"setcs5", Code("sCs5"), "\t\tvoid SetCs5(number cs5) - sets the fifth-order spherical aberration in mm"},
    {"setdelta", Code("sDel"), "\t\tvoid SetDelta(number delta) - sets the focus spread in A"},
    {"setdivergence", Code("sDiv"), "\t\tvoid SetDivergence(number mrad) - sets the beam divergence in mrad"},
    {"setfocusspread", Code("sDel"), "\t\tvoid SetFocusSpread(number delta) - sets the focus spread in A"},
    {"setinneraperture", Code("sAp1"), "\t\tvoid SetInnerAperture(number r) - sets the inner aperture radius in 1/A"},
    {"setinnerapertureangle", Code("sAA1"), "\t\tvoid SetInnerApertureAngle(number mrad) - sets the inner aperture as a semi-angle"},
    {"setmicroscope", Code("sMic"), "\t\tvoid SetMicroscope(microscope m) - takes the parameters of the microscope m"},
    {"setopticaxishk", Code("sOAx"), "\t\tvoid SetOpticAxisHK(number h, number k) - sets the optic axis in reciprocal coordinates"},
    {"setopticaxis", Code("stOA"), "\t\tvoid SetOpticAxis(number theta, number phi) - Sets the coodinates of the center of the optic axis for the lens objective lens"},
    {"setouteraperture", Code("sAp2"), "\t\tvoid SetOuterAperture(number r) - sets the outer aperture radius in 1/A"},
    {"setouterapertureangle", Code("sAA2"), "\t\tvoid SetOuterApertureAngle(number mrad) - sets the outer aperture as a semi-angle"},
    {"setphaseshift", Code("sPhs"), "\t\tvoid SetPhaseShift(number shift) - sets the phase plate's shift in units of Pi"},
    {"setphaseshiftrad1", Code("sPhR"), "\t\tvoid SetPhaseShiftRad1(number r) - sets the phase plate's inner radius in 1/A"},
    {"setphaseshiftrad2", Code("sPR2"), "\t\tvoid SetPhaseShiftRad2(number r) - sets the phase plate's outer radius in 1/A"},
    {"setvibration", Code("sVib"), "\t\tvoid SetVibration(number x, number y) - sets the specimen vibration in x and y [A]"},
    {"setvibrationx", Code("sVbX"), "\t\tvoid SetVibrationX(number x) - sets the specimen vibration in x [A]"},
    {"setvibrationy", Code("sVbY"), "\t\tvoid SetVibrationY(number y) - sets the specimen vibration in y [A]"},
    {"setvoltage", Code("sVol"), "\t\tvoid SetVoltage(number kV) - sets the accelerating voltage in kV"},
    {nullptr, Code("    "), nullptr},
};

void Out(TVariable& argument, double value, const char* member) {
  OutputVariable(argument, member)->SetNumber(float(value));
}

[[noreturn]] void Fail(const char* message) {
  ret_value.DeAllocate();
  ScriptExecutionError(message);
}

}  // namespace scriptSimulationObject

void ReportSimulationMemberFunctions() {
  scriptMemberTable::ReportMemberRows("Available Simulation Member Functions:\n\n",
                                      scriptSimulationObject::gSimulationMemberFunctions);
}

void call_SimulationMemberFunction(TVariable* object, const char* member, TVariable* result) {
  namespace so = scriptSimulationObject;
  using scriptMemberTable::Code;
  const std::string name = scriptMemberTable::LowerCased(member);
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  auto* simulation = static_cast<TSimulation*>(object->object);
  TSpecimen* specimen = simulation->fSpecimen;
  if (!specimen) so::Fail("The Specimen Object is nullptr");
  result->DeAllocate();
  static const std::unordered_map<std::string, int> map = scriptMemberTable::NameMap(so::gSimulationMemberFunctions);
  const auto it = map.find(name);
  if (it == map.end()) {
    char message[512];
    std::snprintf(message, sizeof message, "%s is not a member function of class Simulation", name.c_str());
    so::Fail(message);
  }
  TMicroscope& m = *simulation->fMicroscope;
  const char* what = name.c_str();
  const double lambda = m.wavelength;
  auto number = [&](int i) { return args[i].GetNumber(); };
  auto angle = [&](float radius) { return std::asin(double(radius) * lambda) * 1000.0; };
  auto radius = [&](float mrad) { return float(std::sin(double(mrad) * 0.001) / lambda); };
  const uint32_t code = so::gSimulationMemberFunctions[it->second].code;
  switch (code) {
    case Code("gVol"): result->SetNumber(m.voltage); break;
    case Code("sVol"): m.SetVoltage(number(0)); break;
    case Code("gtCs"): result->SetNumber(float(double(m.cs) * 1e-7)); break;
    case Code("gCs5"): result->SetNumber(float(double(m.cs5) * 1e-7)); break;
    case Code("stCs"): m.cs = number(0) * 1e7f; break;
    case Code("sCs5"): m.cs5 = number(0) * 1e7f; break;
    case Code("gDel"): result->SetNumber(m.delta); break;
    case Code("sDel"): m.delta = number(0); break;
    case Code("gDiv"): result->SetNumber(float(double(m.divergence) * 1000.0)); break;
    case Code("sDiv"): m.divergence = float(double(number(0)) * 0.001); break;
    case Code("gAp1"): result->SetNumber(m.innerAperture); break;
    case Code("sAp1"): m.innerAperture = number(0); break;
    case Code("gAp2"): result->SetNumber(m.outerAperture); break;
    case Code("sAp2"): m.outerAperture = number(0); break;
    case Code("gAA1"): result->SetNumber(float(angle(m.innerAperture))); break;
    case Code("gApA"):
    case Code("gAA2"): result->SetNumber(float(angle(m.outerAperture))); break;
    case Code("sAA1"): m.innerAperture = radius(number(0)); break;
    case Code("sAA2"): m.outerAperture = radius(number(0)); break;
    case Code("gVbX"): result->SetNumber(m.vibrationX); break;
    case Code("gVbY"): result->SetNumber(m.vibrationY); break;
    case Code("sVbX"): m.vibrationX = number(0); break;
    case Code("sVbY"): m.vibrationY = number(0); break;
    case Code("gVib"): so::Out(args[0], m.vibrationX, what), so::Out(args[1], m.vibrationY, what); break;
    case Code("sVib"): m.vibrationX = number(0), m.vibrationY = number(1); break;
    case Code("gPhs"): result->SetNumber(m.phasePlate ? m.phasePlate->phaseShift : 0.0f); break;
    case Code("gPhR"): result->SetNumber(m.phasePlate ? m.phasePlate->innerRadius : 0.0f); break;
    case Code("gPR2"): result->SetNumber(m.phasePlate ? m.phasePlate->outerRadius : 0.0f); break;
    case Code("sPhs"): if (m.phasePlate) m.phasePlate->phaseShift = number(0); break;
    case Code("sPhR"): if (m.phasePlate) m.phasePlate->innerRadius = number(0); break;
    case Code("sPR2"): if (m.phasePlate) m.phasePlate->outerRadius = number(0); break;
    case Code("gOAx"): so::Out(args[0], m.opticAxisH, what), so::Out(args[1], m.opticAxisK, what); break;
    case Code("sOAx"): m.opticAxisH = number(0), m.opticAxisK = number(1); break;
    case Code("gAhk"): so::Out(args[0], m.apertureH, what), so::Out(args[1], m.apertureK, what); break;
    case Code("sAhk"): m.apertureH = number(0), m.apertureK = number(1); break;
    case Code("gtOA"):
    case Code("gApC"): {
      const bool axis = code == Code("gtOA");
      const float h = axis ? m.opticAxisH : m.apertureH, k = axis ? m.opticAxisK : m.apertureK;
      so::Out(args[0], 1000.0 * CalculateTiltAngle(h, k, m.wavelength, specimen), what);
      so::Out(args[1], CalculatePositionAngle(h, k, specimen), what);
      break;
    }
    case Code("stOA"):
    case Code("sApC"): {
      float h = 0.0f, k = 0.0f;
      CalculateTiltPosition(number(0), number(1), m.wavelength, specimen, &h, &k);
      if (code == Code("stOA")) m.opticAxisH = h, m.opticAxisK = k;
      else m.apertureH = h, m.apertureK = k;
      break;
    }
    case Code("gMic"): {
      // An independent copy: later changes to it do not reach the simulation.
      result->type = MICROSCOPE;
      result->object = new TScriptMicroscope(&m);
      result->borrowed = 0;
      break;
    }
    case Code("sMic"): {
      // The document and its windows share this microscope: its parameters
      // are replaced in place rather than the object.
      TVariable* source = OutputVariable(args[0], "setmicroscope");
      if (source->type != MICROSCOPE || !source->Microscope())
        so::Fail("setmicroscope must be called with a microscope variable");
      m = *static_cast<const TMicroscope*>(source->Microscope());
      break;
    }
    default: break;
  }
  ret_value.DeAllocate();
}

void InstallSimulationMemberFunctions() {  // declared in ScriptSimulations.h
  RegisterMemberFunction(SIMULATION, call_SimulationMemberFunction, ReportSimulationMemberFunctions);
}
