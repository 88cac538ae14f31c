// The Simulation class of the script language: its member table and
// dispatcher, and the members on the simulation's parameters: the own
// microscope in script units, the beam tilt and aperture centre as tilts on
// the specimen's reciprocal cell, the microscope handed out as an
// independent copy or taken over by value, the crystal tilt, the focus and
// thickness series, g-max, the counts, the cell and the zone axis.

#include <QFileInfo>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/numeric/Messages.h"
#include "core/progress/RunningCalculations.h"
#include "crystal/StructureFileUtilities.h"
#include "script/builtins/Arguments.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/MemberFunctions.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/objects/MemberTable.h"
#include "script/values/TScriptMicroscope.h"
#include "script/values/TVariable.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "image/microscope/TPhasePlate.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/scripting/ScriptSimulations.h"
#include "simulation/ui/scripting/SimulationMembers.h"
#include "simulation/ui/setup/ParameterRules.h"

namespace scriptSimulationObject {

using scriptMemberTable::Code;
using scriptMemberTable::TMemberRow;

const TMemberRow gSimulationMemberFunctions[] = {
    {"calculateall", Code("cAll"), "\t\tvoid CalculateAll() - Calculates the phasegrating(s), exit wave(s) and image(s)"},
    {"calculatepotential", Code("cPot"), "\t\tnumber CalculatePotential([bool report=false]) - calculates the projected potential(s); 1 on success"},
    {"calculate3dpotential", Code("cP3D"), "\t\timage3D Calculate3DPotential([number gmax] | [image3D im]) - calculates the full 3-D potential of the cell"},
    {"calculateexitwave", Code("cXwf"), "\t\tnumber CalculateExitWave([image start] [, bool report=false]) - calculates the exit wave(s); 1 on success"},
    {"calculateimage", Code("cImg"), "\t\tnumber CalculateImage([bool report=false]) - calculates the image(s); 1 on success"},
    {"calculatepotential", Code("cPot"), "\t\tnumber CalculatePotential([bool report=false]) - calculates the slice potential(s) of the specimen"},
    {"close", Code("clos"), "\t\tvoid Close() - closes the simulation and its structure window"},
    {"createfrequencyimage", Code("crDP"), "\t\timage CreateFrequencyImage(image im [,number size=512] [,number divergence] [,number gmax] [,number minIntensity] [,number x, number y, number z]) - renders the diffraction pattern of the reciprocal-space image im"},
    {"createhkltable", Code("HKTb"), "\t\tvoid CreateHKLTable(image im) - shows the reflection table of the reciprocal-space image im"},
    {"createimage", Code("crIm"), "\t\timage CreateImage(image im [,number size] [,number dx]) - Creates a square image of dimensions size*size and sampling dx from the image im"},
    {"ctf", Code("cCTF"), "\t\timage CTF() - returns the transfer function on the simulation's grid"},
    {"display", Code("Dspl"), "\t\tvoid Display() - shows the structure in a new structure window"},
    {"displayexitwave", Code("dXwf"), "\t\tvoid DisplayExitWave([number which=1] [, number nx=1] [ ,number ny=1] [, number zoom=1]) - Displays a given exit wave"},
    {"displayexitwavephase", Code("dXwP"), "\t\tvoid DisplayExitWavePhase([number which=1] [, number nx=1] [, number ny=1] [, number zoom=1]) - Displays the phase of a given exit wave"},
    {"displayexitwavemodulus", Code("dXwM"), "\t\tvoid DisplayExitWaveModulus([number which=1] [, number nx=1] [, number ny=1] [, number zoom=1]) - Displays the modulus of a given exit wave"},
    {"displayimage", Code("dImg"), "\t\tvoid DisplayImage([number which=1] [, number nx=1, number ny=1] [, number zoom=1]) - Displays a given image"},
    {"displayneighbors", Code("dNgh"), "\t\tvoid DisplayNeighbors([bool show=true]) - draws the connections between neighbouring atoms"},
    {"displaypotential", Code("dPot"), "\t\tvoid DisplayPotential([number which=1] [, number nx=1] [, number ny=1] [, number zoom=1]) - Displays a given projected potential"},
    {"disturb", Code("dStr"), "\t\tvoid Disturb([number maxDisplacement=0.5]) - displaces every atom at random by up to maxDisplacement [Angstrom]"},
    {"exitwave", Code("Xwav"), "\t\timage ExitWave([number which=1]) - returns a given exit wave as calculated"},
    {"focus", Code("gfoc"), "\t\tnumber Focus() - returns the (start) focus [Angstrom]"},
    {"geta", Code("getA"), "\t\tnumber GetA() - returns the specimen cell edge a [Angstrom]"},
    {"getb", Code("getB"), "\t\tnumber GetB() - returns the specimen cell edge b [Angstrom]"},
    {"getc", Code("getC"), "\t\tnumber GetC() - returns the specimen cell edge c [Angstrom]"},
    {"getalpha", Code("gAlp"), "\t\tnumber GetAlpha() - returns the specimen cell angle alpha [deg]"},
    {"getbeta", Code("gBet"), "\t\tnumber GetBeta() - returns the specimen cell angle beta [deg]"},
    {"getgamma", Code("gGam"), "\t\tnumber GetGamma() - returns the specimen cell angle gamma [deg]"},
    {"getxyzposition", Code("gAtX"), "\t\tVector GetXYZPosition(number which) - not available"},
    {"getabcposition", Code("gAtA"), "\t\tVector GetABCPosition(number which) - Gets the fractional position of atom# 'which ( 1-> numAtoms)'"},
    {"getunitcella", Code("geta"), "\t\tnumber GetUnitCellA() - returns the lattice parameter a [Angstrom]"},
    {"getunitcellb", Code("getb"), "\t\tnumber GetUnitCellB() - returns the lattice parameter b [Angstrom]"},
    {"getunitcellc", Code("getc"), "\t\tnumber GetUnitCellC() - returns the lattice parameter c [Angstrom]"},
    {"getunitcellalpha", Code("galp"), "\t\tnumber GetUnitCellAlpha() - returns the lattice angle alpha [deg]"},
    {"getunitcellbeta", Code("gbet"), "\t\tnumber GetUnitCellBeta() - returns the lattice angle beta [deg]"},
    {"getunitcellgamma", Code("ggam"), "\t\tnumber GetUnitCellGamma() - returns the lattice angle gamma [deg]"},
    {"getaperture", Code("gAp2"), "\t\tnumber GetAperture() - returns the objective lens aperture (outer) in 1/A"},
    {"getapertureangle", Code("gApA"), "\t\tnumber GetApertureAngle() - returns the outer aperture as a semi-angle [mrad]"},
    {"getaperturecenter", Code("gApC"), "\t\tvoid GetApertureCenter(number theta, number phi) - gets the aperture centre as a tilt [mrad] and azimuth [deg]"},
    {"getaperturecenterhk", Code("gAhk"), "\t\tvoid GetApertureCenterHK(number h, number k) - gets the aperture centre in reciprocal coordinates"},
    {"getatomposition", Code("gPos"), "\t\tvoid GetAtomPosition(number which, number x, number y, number z)\n\t\tVector GetAtomPosition(number which) - Gets the x,y,z position [Angstrom] of atom# 'which ( 1-> numAtoms)'"},
    {"getfractionalatomposition", Code("gAtA"), "\t\tVector GetFractionalAtomPosition(number which) - Gets the fractional position of atom# 'which ( 1-> numAtoms)'"},
    {"getbeamtilt", Code("gtOA"), "\t\tvoid GetBeamTilt(number theta, number phi) - gets the beam tilt [mrad] and its azimuth [deg]"},
    {"getbeamtilthk", Code("gOAx"), "\t\tvoid GetBeamTiltHK(number h, number k) - gets the beam tilt in reciprocal coordinates"},
    {"getcs", Code("gtCs"), "\t\tnumber GetCs() - returns the spherical aberration in mm"},
    {"getcs5", Code("gCs5"), "\t\tnumber GetCs5() - returns the fifth-order spherical aberration in mm"},
    {"getdelta", Code("gDel"), "\t\tnumber GetDelta() - returns the focus spread in A"},
    {"getdeltafocus", Code("gfcI"), "\t\tnumber GetDeltaFocus() - returns the focus increment [Angstrom]"},
    {"getdeltathickness", Code("gTkI"), "\t\tnumber GetDeltaThickness() - returns the thickness increment [Angstrom]"},
    {"getdivergence", Code("gDiv"), "\t\tnumber GetDivergence() - returns the beam divergence in mrad"},
    {"getendfocus", Code("gfcE"), "\t\tnumber GetEndFocus() - returns the end focus [Angstrom]"},
    {"getendthickness", Code("gTkE"), "\t\tnumber GetEndThickness() - returns the end thickness [Angstrom]"},
    {"getexitwave", Code("gXwf"), "\t\timage GetExitWave([number which=1] [, number nx=1] [, number ny=1] [, number zoom=1]) - returns a given exit wave"},
    {"getexitwavephase", Code("gXwP"), "\t\timage GetExitWavePhase([number which=1] [, number nx=1] [, number ny=1] [, number zoom=1]) - returns the phase of a given exit wave"},
    {"getexitwavemodulus", Code("gXwM"), "\t\timage GetExitWaveModulus([number which=1] [, number nx=1] [, number ny=1] [, number zoom=1]) - returns the modulus of a given exit wave"},
    {"getfocus", Code("gfoc"), "\t\tnumber GetFocus() - returns the (start) focus [Angstrom]"},
    {"getfocusspread", Code("gDel"), "\t\tnumber GetFocusSpread() - returns the focus spread in A"},
    {"getgmax", Code("ggmx"), "\t\tnumber GetGMax() - returns the resolution limit of the calculation [1/A]"},
    {"getimage", Code("gImg"), "\t\timage GetImage([number which=1] [, number nx=1] [, number ny=1] [, number zoom=1]) - returns a given image"},
    {"getinneraperture", Code("gAp1"), "\t\tnumber GetInnerAperture() - returns the inner aperture radius in 1/A"},
    {"getinnerapertureangle", Code("gAA1"), "\t\tnumber GetInnerApertureAngle() - returns the inner aperture as a semi-angle [mrad]"},
    {"getmicroscope", Code("gMic"), "\t\tmicroscope GetMicroscope() - returns a copy of the simulation's microscope"},
    {"getnumatoms", Code("gNat"), "\t\tnumber GetNumAtoms() - returns the number of atoms in the specimen cell"},
    {"getnumberofexitwaves", Code("gNXW"), "\t\tnumber GetNumberOfExitWaves() - returns the number of exit waves (thicknesses)"},
    {"getnumberofimages", Code("gNIm"), "\t\tnumber GetNumberOfImages() - returns the number of images (focus values times thicknesses)"},
    {"getnumberofpotentials", Code("gNPo"), "\t\tnumber GetNumberOfPotentials() - returns the number of slice potentials"},
    {"getinnerapertureangle", Code("gAA1"), "\t\tnumber GetInnerApertureAngle() - returns the inner objective aperture as a semi-angle in mrad"},
    {"getopticaxis", Code("gtOA"), "\t\tvoid GetOpticAxis(number theta, number phi) - gets the optic axis as a tilt [mrad] and azimuth [deg]"},
    {"getopticaxishk", Code("gOAx"), "\t\tvoid GetOpticAxisHK(number h, number k) - gets the optic axis in reciprocal coordinates"},
    {"getouteraperture", Code("gAp2"), "\t\tnumber GetOuterAperture() - returns the outer aperture radius in 1/A"},
    {"getouterapertureangle", Code("gAA2"), "\t\tnumber GetOuterApertureAngle() - returns the outer aperture as a semi-angle [mrad]"},
    {"getphaseshift", Code("gPhs"), "\t\tnumber GetPhaseShift() - returns the phase plate's shift in units of Pi"},
    {"getphaseshiftrad1", Code("gPhR"), "\t\tnumber GetPhaseShiftRad1() - returns the phase plate's inner radius in 1/A"},
    {"getphaseshiftrad2", Code("gPR2"), "\t\tnumber GetPhaseShiftRad2() - returns the phase plate's outer radius in 1/A"},
    {"getpotential", Code("gPot"), "\t\timage GetPotential([number which=1] [, number nx=1] [, number ny=1] [, number zoom=1]) - returns a given projected potential"},
    {"getstartfocus", Code("gfcS"), "\t\tnumber GetStartFocus() - returns the start focus [Angstrom]"},
    {"getstartthickness", Code("gTkS"), "\t\tnumber GetStartThickness() - returns the start thickness [Angstrom]"},
    {"getthickness", Code("gThk"), "\t\tnumber GetThickness() - returns the (start) thickness [Angstrom]"},
    {"gettilt", Code("gTlt"), "\t\tvoid GetTilt(number theta, number phi) - gets the crystal tilt [mrad] and its direction [deg]"},
    {"gettiltangle", Code("gTlA"), "\t\tnumber GetTiltAngle() - returns the crystal tilt [mrad]"},
    {"gettiltdirection", Code("gTlD"), "\t\tnumber GetTiltDirection() - returns the crystal tilt direction [deg from a*]"},
    {"gettilth", Code("gTlH"), "\t\tnumber GetTiltH() - returns h of the centre of the Laue circle"},
    {"gettiltk", Code("gTlK"), "\t\tnumber GetTiltK() - returns k of the centre of the Laue circle"},
    {"gettilthk", Code("gTlB"), "\t\tvoid GetTiltHK(number h, number k) - gets the centre of the Laue circle"},
    {"getvibration", Code("gVib"), "\t\tvoid GetVibration(number x, number y) - gets the specimen vibration in x and y [A]"},
    {"getvibrationx", Code("gVbX"), "\t\tnumber GetVibrationX() - returns the specimen vibration in x [A]"},
    {"getvibrationy", Code("gVbY"), "\t\tnumber GetVibrationY() - returns the specimen vibration in y [A]"},
    {"getvoltage", Code("gVol"), "\t\tnumber GetVoltage() - returns the accelerating voltage in kV"},
    {"image", Code("Imag"), "\t\timage Image([number which=1]) - returns a given image as calculated"},
    {"lennardjonespotential", Code("lnjP"), "\t\tnumber LennardJonesPotential([number which]) - returns the Lennard-Jones energy of the specimen or of atom# which [eV]"},
    {"lens", Code("Lens"), "\t\timage Lens() - returns the lens function on the simulation's grid"},
    {"loadexitwave", Code("lXwf"), "\t\timage LoadExitWave([number which=1] [, number nx=1] [, number ny=1] [, number zoom=1]) - loads a given exit wave"},
    {"loadexitwavephase", Code("lXwP"), "\t\timage LoadExitWavePhase([number which=1] [, number nx=1] [, number ny=1] [, number zoom=1]) - loads the phase of a given exit wave"},
    {"loadexitwavemodulus", Code("lXwM"), "\t\timage LoadExitWaveModulus([number which=1] [, number nx=1] [, number ny=1] [, number zoom=1]) - loads the modulus of a given exit wave"},
    {"loadimage", Code("lImg"), "\t\timage LoadImage([number which=1] [, number nx=1] [, number ny=1] [, number zoom=1]) - loads a given image"},
    {"loadpotential", Code("lPot"), "\t\timage LoadPotential([number which=1]) - loads a given projected potential"},
    {"moveatom", Code("mAtm"), "\t\tvoid MoveAtom(number which, Vector d | number dx, number dy, number dz) - moves atom# which by d [Angstrom]"},
    {"optimizetersoff", Code("trsM"), "\t\tvoid OptimizeTersoff([number forceConstant=10] [, bool save]) - relaxes the specimen in the Tersoff potential"},
    {"optimizerurevi", Code("frch"), "\t\tvoid OptimizeRurevi([number forceConstant=10] [, bool save]) - relaxes the specimen in the Lennard-Jones and Tersoff potentials"},
    {"optimizelennardjones", Code("LnJn"), "\t\tvoid OptimizeLennardJones([bool save]) - relaxes the specimen in the Lennard-Jones potential"},
    {"phasegrating", Code("Phsg"), "\t\timage PhaseGrating([number which=1]) - returns the phase grating of a given potential"},
    {"potential", Code("Pote"), "\t\timage Potential([number which=1]) - returns a given projected potential as calculated"},
    {"printatominfo", Code("pAnf"), "\t\tvoid PrintAtomInfo([number which=0]) - writes atom# which (0: all) to the log"},
    {"printneighborinfo", Code("pNgh"), "\t\tvoid PrintNeighborInfo([number which=0]) - writes the neighbours of atom# which (0: all) to the log"},
    {"propagator", Code("Prop"), "\t\timage Propagator() - returns the propagator of one slice"},
    {"propagatewave", Code("PrpW"), "\t\timage3D PropagateWave([number thickness=end thickness]) - returns the wave after every slice up to the thickness"},
    {"randomize", Code("dStr"), "\t\tvoid Randomize([number maxDisplacement=0.5]) - displaces every atom at random by up to maxDisplacement [Angstrom]"},
    {"save", Code("save"), "\t\tsave([String filename = currentFile]) - Saves the structure as spacegroup 1, using the positions in the specimen unit cell as the basis"},
    {"setatomdebyewallerfactor", Code("sDwI"), "\t\tvoid SetAtomDebyeWallerFactor(number which, number B) - sets the Debye-Waller factor of atom# which [A^2]"},
    {"setatomdebyewallerfactor", Code("sDwI"), "\t\tvoid SetAtomDebyeWallerFactor(string symbol, number B) - sets the Debye-Waller factor of every atom of the element [A^2]"},
    {"setatomoccupancy", Code("sOcI"), "\t\tvoid SetAtomOccupancy(number which, number occ) - sets the occupancy of atom# which"},
    {"setatomoccupancy", Code("sOcI"), "\t\tvoid SetAtomOccupancy(string symbol, number occ) - sets the occupancy of every atom of the element"},
    {"setatommeansquaredisplacement", Code("sR2I"), "\t\tvoid SetAtomMeanSquareDisplacement(number which, number u2) - stores 2/3 of u2 as the Debye-Waller factor B [A^2] of atom# which (not 8 pi^2 u2)"},
    {"setatommeansquaredisplacement", Code("sR2I"), "\t\tvoid SetAtomMeanSquareDisplacement(string symbol, number u2) - stores 2/3 of u2 as the Debye-Waller factor B [A^2] of every atom of the element (not 8 pi^2 u2)"},
    {"setatomposition", Code("sPos"), "\t\tvoid SetAtomPosition(number which, Vector p | number x, number y, number z) - sets the position [Angstrom] of atom# which"},
    {"setaperture", Code("sAp2"), "\t\tvoid SetAperture(number r) - sets the outer aperture radius in 1/A"},
    {"setapertureangle", Code("sApA"), "\t\tvoid SetApertureAngle(number mrad) - not available"},
    {"setaperturecenter", Code("sApC"), "\t\tvoid SetApertureCenter(number theta, number phi) - sets the aperture centre as a tilt [mrad] and azimuth [deg]"},
    {"setaperturecenterhk", Code("sAhk"), "\t\tvoid SetApertureCenterHK(number h, number k) - sets the aperture centre in reciprocal coordinates"},
    {"setfractionalatomposition", Code("sAtA"), "\t\tvoid SetFractionalAtomPosition(number which, Vector p | number x, number y, number z) - sets the fractional position of atom# which"},
    {"setbeamtilt", Code("stOA"), "\t\tvoid SetBeamTilt(number theta, number phi) - sets the beam tilt [mrad] and its azimuth [deg]"},
    {"setbeamtilthk", Code("sOAx"), "\t\tvoid SetBeamTiltHK(number h, number k) - sets the beam tilt in reciprocal coordinates"},
    {"setbondlength", Code("sBLn"), "\t\tvoid SetBondLength(string element1, string element2, number distance [, number value=1]) - sets the optimum bond length of a pair [Angstrom]"},
    {"setcs", Code("stCs"), "\t\tvoid SetCs(number cs) - sets the spherical aberration in mm"},
    {"setcs5", Code("sCs5"), "\t\tvoid SetCs5(number cs5) - sets the fifth-order spherical aberration in mm"},
    {"setdelta", Code("sDel"), "\t\tvoid SetDelta(number delta) - sets the focus spread in A"},
    {"setdeltafocus", Code("sfcI"), "\t\tvoid SetDeltaFocus(number df) - sets the focus increment [Angstrom]"},
    {"setdeltathickness", Code("sTkI"), "\t\tvoid SetDeltaThickness(number dt) - sets the thickness increment [Angstrom]"},
    {"setdivergence", Code("sDiv"), "\t\tvoid SetDivergence(number mrad) - sets the beam divergence in mrad"},
    {"setendfocus", Code("sfcE"), "\t\tvoid SetEndFocus(number f) - sets the end focus [Angstrom]"},
    {"setendthickness", Code("sTkE"), "\t\tvoid SetEndThickness(number t) - sets the end thickness [Angstrom]"},
    {"setexitwave", Code("uXwf"), "\t\tvoid SetExitWave(image wave) - appends a complex wave to the exit waves"},
    {"setfocus", Code("sfoc"), "\t\tvoid SetFocus(number f) - sets a single focus [Angstrom]"},
    {"setfocusspread", Code("sDel"), "\t\tvoid SetFocusSpread(number delta) - sets the focus spread in A"},
    {"setgmax", Code("sgmx"), "\t\tvoid SetGMax(number gmax) - sets the resolution limit of the calculation [1/A]"},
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
    {"setpotential", Code("uPot"), "\t\tvoid SetPotential(image v) - appends a projected potential to the potentials"},
    {"setstartfocus", Code("sfcS"), "\t\tvoid SetStartFocus(number f) - sets the start focus [Angstrom]"},
    {"setstartthickness", Code("sTkS"), "\t\tvoid SetStartThickness(number t) - sets the start thickness [Angstrom]"},
    {"settilt", Code("sTlt"), "\t\tvoid SetTilt(number theta, number phi) - Sets tilt (center of Laue circle) in terms of the magnitude theta [mrad] and azimuthal angle [deg]"},
    {"settiltangle", Code("sTlA"), "\t\tvoid SetTiltAngle(number theta) - sets the crystal tilt [mrad]"},
    {"settiltdirection", Code("sTlD"), "\t\tvoid SetTiltDirection(number phi) - sets the crystal tilt direction [deg from a*]"},
    {"settilth", Code("sTlH"), "\t\tvoid SetTiltH(number h) - sets h of the centre of the Laue circle"},
    {"settiltk", Code("sTlK"), "\t\tvoid SetTiltK(number k) - sets k of the centre of the Laue circle"},
    {"settilthk", Code("sTlB"), "\t\tvoid SetTiltHK(number h, number k) - sets the centre of the Laue circle"},
    {"setthickness", Code("sThk"), "\t\tvoid SetThickness(number t) - sets a single thickness [Angstrom]"},
    {"setunitcella", Code("setA"), "\t\tnumber SetUnitCellA(number a) - sets the lattice parameter a [Angstrom]"},
    {"setunitcellb", Code("setB"), "\t\tnumber SetUnitCellB(number b) - sets the lattice parameter b [Angstrom]"},
    {"setunitcellc", Code("setC"), "\t\tnumber SetUnitCellC(number c) - sets the lattice parameter c [Angstrom]"},
    {"setunitcellalpha", Code("sAlp"), "\t\tnumber SetUnitCellAlpha(number alpha) - sets the lattice angle alpha [deg]"},
    {"setunitcellbeta", Code("sBet"), "\t\tnumber SetUnitCellBeta(number beta) - sets the lattice angle beta [deg]"},
    {"setunitcellgamma", Code("sGam"), "\t\tnumber SetUnitCellGamma(number gamma) - sets the lattice angle gamma [deg]"},
    {"setvibration", Code("sVib"), "\t\tvoid SetVibration(number x, number y) - sets the specimen vibration in x and y [A]"},
    {"setvibrationx", Code("sVbX"), "\t\tvoid SetVibrationX(number x) - sets the specimen vibration in x [A]"},
    {"setvibrationy", Code("sVbY"), "\t\tvoid SetVibrationY(number y) - sets the specimen vibration in y [A]"},
    {"setvoltage", Code("sVol"), "\t\tvoid SetVoltage(number kV) - sets the accelerating voltage in kV"},
    {"setzoneaxis", Code("ZoNe"), "\t\tvoid SetZoneAxis(number u, number v, number w) - sets the zone axis [uvw]"},
    {"show", Code("Dspl"), "\t\tvoid Show() - shows the structure in a new structure window"},
    {"showexitwave", Code("dXwf"), "\t\tvoid ShowExitWave([number which=1] [, number nx=1] [, number ny=1] [, number zoom=1]) - Displays a given exit wave"},
    {"showexitwavephase", Code("dXwP"), "\t\tvoid ShowExitWavePhase([number which=1] [, number nx=1] [, number ny=1] [, number zoom=1]) - Displays the phase of a given exit wave"},
    {"showexitwavemodulus", Code("dXwM"), "\t\tvoid ShowExitWaveModulus([number which=1] [, number nx=1] [, number ny=1] [, number zoom=1]) - Displays the modulus of a given exit wave"},
    {"showimage", Code("dImg"), "\t\tvoid ShowImage([number which=1] [, number nx=1, number ny=1] [, number zoom=1]) - Displays a given image"},
    {"showpotential", Code("dPot"), "\t\tvoid ShowPotential([number which=1] [, number nx=1] [, number ny=1] [, number zoom=1]) - Displays a given projected potential"},
    {"structurefactor", Code("strF"), "\t\tnumber StructureFactor(number h, number k, number l) - returns |F(hkl)| of the specimen"},
    {"tersoff", Code("trsP"), "\t\tnumber Tersoff([number which]) - returns the Tersoff energy of the specimen or of atom# which [eV]"},
    {"tersoffpotential", Code("trsP"), "\t\tnumber TersoffPotential([number which]) - returns the Tersoff energy of the specimen or of atom# which [eV]"},
    {"thickness", Code("gThk"), "\t\tnumber Thickness() - returns the (start) thickness [Angstrom]"},
    {nullptr, Code("    "), nullptr},
};

void Out(TVariable& argument, double value, const char* member) {
  OutputVariable(argument, member)->SetNumber(float(value));
}

void Fail(const char* message) {
  ret_value.DeAllocate();
  ScriptExecutionError(message);
}

void RefuseWhileBeingCalculated(const TSimulation& simulation) {
  const TQuorixDataObject* document = simulation.fDataObject;
  if (!document) return;
  const void* owners[] = {document, document->mCrystal, document->mSpecimen};
  bool calculating = false;
  for (const void* owner : owners) calculating |= owner && CalculationRunning(owner);
  if (!calculating) return;
  const QString title = document->mDisplayWindow ? document->mDisplayWindow->TitleWithoutMark()
                                                 : QFileInfo(document->mFilePath).fileName();
  Failf("\"%s\" is being calculated", title.toUtf8().constData());
}

void Failf(const char* format, ...) {
  char message[512];
  va_list list;
  va_start(list, format);
  std::vsnprintf(message, sizeof message, format, list);
  va_end(list);
  Fail(message);
}

float Number(TSimulationCall& call, int i) { return call.args[i].GetNumber(); }

void ReturnImage(TSimulationCall& call, TImage* image) {
  call.result->DeAllocate();
  call.result->type = IMAGE;
  call.result->object = image;
  call.result->borrowed = 0;
}

void ReturnVolume(TSimulationCall& call, TImage3D* volume) {
  call.result->DeAllocate();
  call.result->type = IMAGE3D;
  call.result->object = volume;
  call.result->borrowed = 0;
}

namespace {

// The focus or thickness series with one part replaced (0 start, 1 end,
// 2 increment; -1 all three by one value, the increment 0).
TVector Series(float start, float end, float step, int part, float value) {
  TVector v{start, end, step, 0.0};
  if (part < 0) v = TVector{value, value, 0.0, 0.0};
  else if (part == 0) v.x = value;
  else if (part == 1) v.y = value;
  else v.z = value;
  return v;
}

// A centre (h, k) the dialogs would refuse is refused by the same rule,
// in the same words, after the member's name.
void RefuseUnreachableCentre(const TSimulationCall& call, const char* message, float h, float k, float wavelength) {
  const CentreRefusal refusal = RefuseCentre(message, h, k, wavelength, *call.specimen);
  if (!refusal.taken()) Failf("%s: %s", call.name, refusal.message.toUtf8().constData());
}

// What a script sets of the tilt and the thickness series is the
// document's: its specimen holds it too, as the parameter dialogs show it
// and as Update takes it back into the simulation.
void KeepTiltInSpecimen(TSimulationCall& call) { call.specimen->mCrystalTilt = call.simulation->fCrystalTilt; }
void KeepThicknessInSpecimen(TSimulationCall& call) {
  const TSimulation& s = *call.simulation;
  call.specimen->mThickness = TVector{s.fThicknessStart, s.fThicknessEnd, s.fThicknessStep, 0.0};
}

// The tilt centre (h, k) stored with the angle (rad) and direction (deg)
// derived from it.
void StoreTiltCentre(TSimulationCall& call, float h, float k) {
  TSimulation& s = *call.simulation;
  const float lambda = s.fMicroscope ? s.fMicroscope->wavelength : s.fWavelength;
  RefuseUnreachableCentre(call, "Improper Value for Center of Ewald Sphere", h, k, lambda);
  const float theta = CalculateTiltAngle(h, k, lambda, s.fSpecimen);
  const float phi = CalculatePositionAngle(h, k, s.fSpecimen);
  s.fCrystalTilt = TVector{h, k, theta, phi};
}

// The optic axis's or the aperture's centre (h, k), in both of the
// microscope's copies, with the tilt and azimuth the dialogs show.
void StoreLensCentre(TSimulationCall& call, bool opticAxis, float h, float k) {
  TMicroscope& m = *call.simulation->fMicroscope;
  RefuseUnreachableCentre(call, opticAxis ? "Improper Value for Center of Optic Axis" : "Improper Value for Center of Aperture",
                          h, k, m.wavelength);
  const double tilt = CalculateTiltAngle(h, k, m.wavelength, call.specimen);
  const double azimuth = CalculatePositionAngle(h, k, call.specimen);
  if (opticAxis) {
    m.opticAxisH = h, m.opticAxisK = k, m.opticAxisCentreH = h, m.opticAxisCentreK = k;
    m.beamTilt = tilt, m.beamTiltAzimuth = azimuth;
  } else {
    m.apertureH = h, m.apertureK = k, m.apertureCentreH = h, m.apertureCentreK = k;
    m.apertureTilt = tilt, m.apertureAzimuth = azimuth;
  }
}

// The microscope members; false when the code is none of them.
bool PerformMicroscopeMember(TSimulationCall& call) {
  TMicroscope& m = *call.simulation->fMicroscope;
  TVariable* args = call.args;
  TVariable* result = call.result;
  TSpecimen* specimen = call.specimen;
  const char* what = call.name;
  const double lambda = m.wavelength;
  // A value refused by value when it is set (QuantityArgument).
  using R = QuantityRange;
  auto value = [&](int i, const char* quantity, R range) { return QuantityArgument(args[i], what, quantity, range); };
  auto finite = [&](int i) { return value(i, "number", R::Finite); };
  auto angle = [&](float radius) { return std::asin(double(radius) * lambda) * 1000.0; };
  auto radius = [&](float mrad) { return float(std::sin(double(mrad) * 0.001) / lambda); };
  const uint32_t code = call.code;
  switch (code) {
    case Code("gVol"): result->SetNumber(m.voltage); break;
    case Code("sVol"): m.SetVoltage(value(0, "voltage", R::Positive)); break;
    case Code("gtCs"): result->SetNumber(float(double(m.cs) * 1e-7)); break;
    case Code("gCs5"): result->SetNumber(float(double(m.cs5) * 1e-7)); break;
    case Code("stCs"): m.cs = finite(0) * 1e7f; break;
    case Code("sCs5"): m.cs5 = finite(0) * 1e7f; break;
    case Code("gDel"): result->SetNumber(m.delta); break;
    case Code("sDel"): m.delta = value(0, "focus spread", R::NotNegative); break;
    case Code("gDiv"): result->SetNumber(float(double(m.divergence) * 1000.0)); break;
    case Code("sDiv"): m.divergence = float(double(value(0, "divergence", R::NotNegative)) * 0.001); break;
    case Code("gAp1"): result->SetNumber(m.innerAperture); break;
    case Code("sAp1"): m.innerAperture = value(0, "aperture radius", R::NotNegative); break;
    case Code("gAp2"): result->SetNumber(m.outerAperture); break;
    case Code("sAp2"): m.outerAperture = value(0, "aperture radius", R::NotNegative); break;
    case Code("gAA1"): result->SetNumber(float(angle(m.innerAperture))); break;
    case Code("gApA"):
    case Code("gAA2"): result->SetNumber(float(angle(m.outerAperture))); break;
    case Code("sAA1"): m.innerAperture = radius(value(0, "aperture angle", R::NotNegative)); break;
    case Code("sAA2"): m.outerAperture = radius(value(0, "aperture angle", R::NotNegative)); break;
    case Code("gVbX"): result->SetNumber(m.vibrationX); break;
    case Code("gVbY"): result->SetNumber(m.vibrationY); break;
    case Code("sVbX"): m.vibrationX = value(0, "vibration", R::NotNegative); break;
    case Code("sVbY"): m.vibrationY = value(0, "vibration", R::NotNegative); break;
    case Code("gVib"): Out(args[0], m.vibrationX, what), Out(args[1], m.vibrationY, what); break;
    case Code("sVib"): {
      const float x = value(0, "vibration", R::NotNegative), y = value(1, "vibration", R::NotNegative);
      m.vibrationX = x, m.vibrationY = y;
      break;
    }
    case Code("gPhs"): result->SetNumber(m.phasePlate ? m.phasePlate->phaseShift : 0.0f); break;
    case Code("gPhR"): result->SetNumber(m.phasePlate ? m.phasePlate->innerRadius : 0.0f); break;
    case Code("gPR2"): result->SetNumber(m.phasePlate ? m.phasePlate->outerRadius : 0.0f); break;
    case Code("sPhs"): if (const float x = finite(0); m.phasePlate) m.phasePlate->phaseShift = x; break;
    case Code("sPhR"): if (const float r = value(0, "radius", R::NotNegative); m.phasePlate) m.phasePlate->innerRadius = r; break;
    case Code("sPR2"): if (const float r = value(0, "radius", R::NotNegative); m.phasePlate) m.phasePlate->outerRadius = r; break;
    case Code("gOAx"): Out(args[0], m.opticAxisH, what), Out(args[1], m.opticAxisK, what); break;
    case Code("sOAx"): {
      const float h = finite(0), k = finite(1);
      StoreLensCentre(call, true, h, k);
      break;
    }
    case Code("gAhk"): Out(args[0], m.apertureH, what), Out(args[1], m.apertureK, what); break;
    case Code("sAhk"): {
      const float h = finite(0), k = finite(1);
      StoreLensCentre(call, false, h, k);
      break;
    }
    case Code("gtOA"):
    case Code("gApC"): {
      const bool axis = code == Code("gtOA");
      const float h = axis ? m.opticAxisH : m.apertureH, k = axis ? m.opticAxisK : m.apertureK;
      Out(args[0], 1000.0 * CalculateTiltAngle(h, k, m.wavelength, specimen), what);
      Out(args[1], CalculatePositionAngle(h, k, specimen), what);
      break;
    }
    case Code("stOA"):
    case Code("sApC"): {
      float h = 0.0f, k = 0.0f;
      const float theta = finite(0), phi = finite(1);
      CalculateTiltPosition(theta, phi, m.wavelength, specimen, &h, &k);
      StoreLensCentre(call, code == Code("stOA"), h, k);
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
        Fail("setmicroscope must be called with a microscope variable");
      m = *static_cast<const TMicroscope*>(source->Microscope());
      break;
    }
    default: return false;
  }
  return true;
}

// Crystal tilt, series, g-max, counts, cell and zone; false when the code
// is none of them.
bool PerformSimulationMember(TSimulationCall& call) {
  TSimulation& s = *call.simulation;
  TSpecimen& specimen = *call.specimen;
  TVariable* args = call.args;
  TVariable* result = call.result;
  const char* what = call.name;
  using R = QuantityRange;
  // A value refused by value when it is set (QuantityArgument).
  auto value = [&](int i, const char* quantity, R range) { return QuantityArgument(args[i], what, quantity, range); };
  auto finite = [&](int i) { return value(i, "number", R::Finite); };
  auto focus = [&](int part) {
    TVector v = Series(s.fFocusStart, s.fFocusEnd, s.fFocusStep, part, value(0, "focus", R::Finite));
    s.ChangeFocus(v);
  };
  // Each setter checks the value it sets: a script sets the two ends one
  // after the other, so a series that ends below its begin on the way is
  // refused by the calculation that would run it.
  auto thickness = [&](int part) {
    const float t = value(0, part == 2 ? "thickness increment" : "thickness", R::NotNegative);
    TVector v = Series(s.fThicknessStart, s.fThicknessEnd, s.fThicknessStep, part, t);
    s.ChangeThickness(v);
    KeepThicknessInSpecimen(call);
  };
  auto edge = [&] { return value(0, "cell edge", R::Positive); };
  // An angle that with the other two closes no cell is refused, the cell
  // kept as it was.
  auto cellAngle = [&](int which) {
    const float angle = value(0, "cell angle", R::CellAngle);
    double cell[6] = {s.GetLatticeParameterA(),     s.GetLatticeParameterB(),    s.GetLatticeParameterC(),
                      s.GetLatticeParameterAlpha(), s.GetLatticeParameterBeta(), s.GetLatticeParameterGamma()};
    cell[3 + which] = angle;
    if (const int entry = RefusedCellEntry(cell); entry >= 3)
      Failf("%s: %s", what, CellRefusalText(cell, entry).toLatin1().constData());
    return angle;
  };
  switch (call.code) {
    // Crystal tilt.
    case Code("gTlA"): result->SetNumber(s.GetCrystalTiltAngle()); break;
    case Code("gTlD"): result->SetNumber(s.GetCrystalTiltDirection()); break;
    case Code("gTlt"):
      Out(args[0], s.GetCrystalTiltAngle(), what), Out(args[1], s.GetCrystalTiltDirection(), what);
      break;
    case Code("gTlH"): result->SetNumber(float(s.fCrystalTilt.x)); break;
    case Code("gTlK"): result->SetNumber(float(s.fCrystalTilt.y)); break;
    case Code("gTlB"): Out(args[0], s.fCrystalTilt.x, what), Out(args[1], s.fCrystalTilt.y, what); break;
    case Code("sTlA"): s.SetCrystalTiltAngle(finite(0)), KeepTiltInSpecimen(call); break;
    case Code("sTlD"): s.SetCrystalTiltDirection(finite(0)), KeepTiltInSpecimen(call); break;
    case Code("sTlt"): {
      const float theta = finite(0), phi = finite(1);
      s.SetCrystalTiltAngle(theta);
      s.SetCrystalTiltDirection(phi);
      KeepTiltInSpecimen(call);
      break;
    }
    case Code("sTlB"): {
      const float h = finite(0), k = finite(1);
      StoreTiltCentre(call, h, k);
      KeepTiltInSpecimen(call);
      break;
    }
    case Code("sTlH"): StoreTiltCentre(call, finite(0), float(s.fCrystalTilt.y)), KeepTiltInSpecimen(call); break;
    case Code("sTlK"): StoreTiltCentre(call, float(s.fCrystalTilt.x), finite(0)), KeepTiltInSpecimen(call); break;
    // Focus and thickness series.
    case Code("gfoc"):
    case Code("gfcS"): result->SetNumber(s.fFocusStart); break;
    case Code("gfcE"): result->SetNumber(s.fFocusEnd); break;
    case Code("gfcI"): result->SetNumber(s.fFocusStep); break;
    case Code("sfoc"): focus(-1); break;
    case Code("sfcS"): focus(0); break;
    case Code("sfcE"): focus(1); break;
    case Code("sfcI"): focus(2); break;
    case Code("gThk"):
    case Code("gTkS"): result->SetNumber(s.fThicknessStart); break;
    case Code("gTkE"): result->SetNumber(s.fThicknessEnd); break;
    case Code("gTkI"): result->SetNumber(s.fThicknessStep); break;
    case Code("sThk"): thickness(-1); break;
    case Code("sTkS"): thickness(0); break;
    case Code("sTkE"): thickness(1); break;
    case Code("sTkI"): thickness(2); break;
    case Code("ggmx"): result->SetNumber(s.fGMax); break;
    case Code("sgmx"): s.fGMax = specimen.mGMax = value(0, "g-max", R::Positive); break;
    // Counts.
    case Code("gNIm"): result->SetNumber(float(s.fNumFocus) * float(s.fNumThickness)); break;
    case Code("gNXW"): result->SetNumber(float(s.fNumThickness)); break;
    case Code("gNPo"): {
      const bool several = s.fUse3DPotential || specimen.mUse3DPotential || specimen.mNumSlices > 1;
      result->SetNumber(several ? float(int16_t(specimen.mNumSlices)) : 1.0f);
      break;
    }
    case Code("gNat"): result->SetNumber(float(specimen.mNumAtoms)); break;
    // Cell and zone.
    case Code("getA"): result->SetNumber(s.GetA()); break;
    case Code("getB"): result->SetNumber(s.GetB()); break;
    case Code("getC"): result->SetNumber(s.GetC()); break;
    case Code("gAlp"): result->SetNumber(s.GetAlpha()); break;
    case Code("gBet"): result->SetNumber(s.GetBeta()); break;
    case Code("gGam"): result->SetNumber(specimen.GetSpecimenGamma()); break;
    case Code("geta"): result->SetNumber(s.GetLatticeParameterA()); break;
    case Code("getb"): result->SetNumber(s.GetLatticeParameterB()); break;
    case Code("getc"): result->SetNumber(s.GetLatticeParameterC()); break;
    case Code("galp"): result->SetNumber(s.GetLatticeParameterAlpha()); break;
    case Code("gbet"): result->SetNumber(s.GetLatticeParameterBeta()); break;
    case Code("ggam"): result->SetNumber(s.GetLatticeParameterGamma()); break;
    case Code("setA"): s.SetLatticeParameterA(edge()); break;
    case Code("setB"): s.SetLatticeParameterB(edge()); break;
    case Code("setC"): s.SetLatticeParameterC(edge()); break;
    case Code("sAlp"): s.SetLatticeParameterAlpha(cellAngle(0)); break;
    case Code("sBet"): s.SetLatticeParameterBeta(cellAngle(1)); break;
    case Code("sGam"): s.SetLatticeParameterGamma(cellAngle(2)); break;
    case Code("ZoNe"): {
      TVector zone{finite(0), finite(1), finite(2), 0.0};
      if (zone.x == 0.0 && zone.y == 0.0 && zone.z == 0.0) Failf("%s: the zone axis cannot be [0 0 0]", what);
      s.SetZoneAxis(zone);
      break;
    }
    // Members without an operation.
    case Code("gAtX"):
    case Code("sApA"): {
      char message[512];
      std::snprintf(message, sizeof message, "Function '%s'not yet implemented", what);
      PutMessage(message);
      break;
    }
    default: return false;
  }
  return true;
}

// The members that run a calculation, which lets the user's events through:
// while one runs, its document counts as calculating, so a close of its
// structure window (which would free the simulation under it) stops the
// calculation and comes once the call has ended.
bool RunsACalculation(uint32_t code) {
  for (const uint32_t calculation :
       {Code("cPot"), Code("cXwf"), Code("cImg"), Code("cAll"), Code("cP3D"), Code("PrpW"), Code("trsM"), Code("frch"),
        Code("LnJn")})
    if (code == calculation) return true;
  return false;
}

}  // namespace

}  // namespace scriptSimulationObject

void ReportSimulationMemberFunctions() {
  scriptMemberTable::ReportMemberRows("Available Simulation Member Functions:\n\n",
                                      scriptSimulationObject::gSimulationMemberFunctions);
}

void call_SimulationMemberFunction(TVariable* object, const char* member, TVariable* result) {
  namespace so = scriptSimulationObject;
  const std::string name = scriptMemberTable::LowerCased(member);
  TVariable args[kMaxBuiltinArguments];
  const int count = GetFunctionParameters(args);
  TSimulationCall call;
  call.object = object;
  call.args = args;
  call.count = count;
  call.result = result;
  call.simulation = static_cast<TSimulation*>(object->object);
  call.specimen = call.simulation->fSpecimen;
  if (!call.specimen) so::Fail("The Specimen Object is nullptr");
  result->DeAllocate();
  call.document = call.simulation->fDataObject;
  if (call.document) call.window = call.document->mDisplayWindow, call.crystal = call.document->mCrystal;
  static const std::unordered_map<std::string, int> map = scriptMemberTable::NameMap(so::gSimulationMemberFunctions);
  const auto it = map.find(name);
  if (it == map.end()) so::Failf("%s is not a member function of class Simulation", name.c_str());
  call.name = name.c_str();
  call.code = so::gSimulationMemberFunctions[it->second].code;
  // Another work's calculation of the document (a menu run whose events
  // gave this statement) is neither changed nor rerun.
  so::RefuseWhileBeingCalculated(*call.simulation);
  std::optional<CalculationScope> calculating;
  if (call.document && so::RunsACalculation(call.code)) calculating.emplace(call.document);
  if (!so::PerformMicroscopeMember(call) && !so::PerformSimulationMember(call) && !so::PerformOutputMember(call))
    so::PerformAtomMember(call);
  ret_value.DeAllocate();
}

void InstallSimulationMemberFunctions() {  // declared in ScriptSimulations.h
  RegisterMemberFunction(SIMULATION, call_SimulationMemberFunction, ReportSimulationMemberFunctions);
}
