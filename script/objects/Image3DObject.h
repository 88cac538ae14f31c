#pragma once
// The Image3D class of the script language: the member table and the
// member families over the 3-D image a value holds.

#include <cstdint>

#include "script/objects/MemberTable.h"

class TImage3D;
class TVariable;

namespace scriptImage3DObject {

using scriptMemberTable::TMemberRow;

extern const TMemberRow gImage3DFunctions[];

// One member call: the value, its volume, the arguments read and the result.
struct TVolumeCall {
  TVariable* object;
  TImage3D* volume;
  TVariable* args;
  int n;
  TVariable* result;
  // The member's name as the script wrote it, for the messages.
  const char* member = "";
};


}  // namespace scriptImage3DObject
