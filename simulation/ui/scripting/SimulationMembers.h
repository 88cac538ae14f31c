#pragma once
// The members of the script class Simulation, split by what they work on:
// the parameters (SimulationObject.cpp), the calculations and outputs
// (SimulationOutputs.cpp) and the atoms of the specimen (SimulationAtoms.cpp).
// One call of a member: its simulation, the document's window and crystal
// (null without them), the evaluated arguments and the result value.

#include <cstdint>

class TCrystal;
class TDisplayWindow;
class TQuorixDataObject;
class TSimulation;
class TSpecimen;
class TVariable;

struct TSimulationCall {
  TVariable* object = nullptr;  // the simulation value called
  TVariable* args = nullptr;    // the evaluated arguments
  int count = 0;                // how many were given
  TVariable* result = nullptr;
  TSimulation* simulation = nullptr;
  TSpecimen* specimen = nullptr;
  TQuorixDataObject* document = nullptr;
  TDisplayWindow* window = nullptr;
  TCrystal* crystal = nullptr;
  const char* name = nullptr;  // the member, lower case
  uint32_t code = 0;
};

namespace scriptSimulationObject {

// Ends the run with the message (ret_value emptied first).
[[noreturn]] void Fail(const char* message);
// As Fail, the message formatted into 512 bytes.
[[noreturn]] void Failf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Ends the run with "\"<window>\" is being calculated" when another work
// calculates the simulation's document (or runs on its crystal or
// specimen): a script neither changes nor reruns what that work uses,
// nor reads what it replaces midway.
void RefuseWhileBeingCalculated(const TSimulation& simulation);
// The number of argument i.
float Number(TSimulationCall& call, int i);
// The value the result holds from now on: an image or 3-D image it owns.
void ReturnImage(TSimulationCall& call, class TImage* image);
void ReturnVolume(TSimulationCall& call, class TImage3D* volume);

// False when the code is none of theirs.
bool PerformOutputMember(TSimulationCall& call);
bool PerformAtomMember(TSimulationCall& call);

}  // namespace scriptSimulationObject
