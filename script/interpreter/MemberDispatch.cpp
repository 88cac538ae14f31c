#include "script/interpreter/MemberFunctions.h"

#include <QByteArray>

#include <cstdio>

#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"

namespace scriptMembers {

struct TMemberClass {
  TMemberFunction function = nullptr;
  TMemberListing listing = nullptr;
};

constexpr int kKinds = 32;

TMemberClass* Classes() {
  static TMemberClass classes[kKinds] = {};
  static bool initialised = false;
  if (!initialised) {
    initialised = true;
    classes[CMPLX] = {call_ComplexNumberMemberFunction, ReportComplexNumberMemberFunctions};
    classes[VECTOR] = classes[COMPLEXVECTOR] = {call_VectorMemberFunction, ReportVectorMemberFunctions};
    classes[MATRIX] = classes[COMPLEXMATRIX] = {call_MatrixMemberFunction, ReportMatrixMemberFunctions};
    classes[IMAGE] = classes[COMPLEXIMAGE] = {call_ImageMemberFunction, ReportImageMemberFunctions};
    classes[IMAGE3D] = classes[COMPLEXIMAGE3D] = {call_Image3DMemberFunction, ReportImage3DMemberFunctions};
    classes[SCRIPTFILE] = {call_FileMemberFunction, ReportFileMemberFunctions};
    classes[MICROSCOPE] = {call_MicroscopeMemberFunction, ReportMicroscopeMemberFunctions};
    classes[IMAGESTACK] = {call_ImageStackMemberFunction, ReportImageStackMemberFunctions};
  }
  return classes;
}

// The message for a value of the kind that holds no object.
const char* MissingObjectMessage(int kind) {
  switch (kind) {
    case IMAGE:
    case COMPLEXIMAGE: return "The Image %s does not exist";
    case IMAGE3D:
    case COMPLEXIMAGE3D: return "The 3D image %s does not exist";
    case SCRIPTFILE: return "The File %s does not exist";
    case VECTOR:
    case COMPLEXVECTOR: return "The Vector %s does not exist";
    case MATRIX:
    case COMPLEXMATRIX: return "The Matrix %s does not exist";
    case IMAGESTACK: return "The imagestack %s does not exist";
    case SIMULATION: return "The simulation %s does not exist";
    case STRUCTUREREFINEMENT: return "The StructureRefinement %s does not exist";
    case MICROSCOPE: return "The microscope %s does not exist";
    default: return nullptr;
  }
}

}  // namespace scriptMembers

using namespace scriptMembers;

void RegisterMemberFunction(int kind, TMemberFunction function, TMemberListing listing) {
  if (kind < 0 || kind >= kKinds) return;
  Classes()[kind] = {function, listing};
}

TMemberFunction MemberFunction(int kind) { return kind >= 0 && kind < kKinds ? Classes()[kind].function : nullptr; }

TMemberListing MemberListing(int kind) { return kind >= 0 && kind < kKinds ? Classes()[kind].listing : nullptr; }

namespace {

// The members that read or edit the peak list and lattice of the window
// showing an image, and never its pixels: they act on the shown image
// itself, where a private copy would have no window.
bool ActsOnTheWindow(int kind, const char* member) {
  if (kind != IMAGE && kind != COMPLEXIMAGE) return false;
  for (const char* name : {"haspeaklist", "haslattice", "getpeaklist", "getlattice", "addpeaklist"})
    if (QByteArray(member).toLower() == name) return true;
  return false;
}

}  // namespace

void call_memberfunction(TVariable* object, const char* member, TVariable* result) {
  const int kind = object->type;
  const char* missing = MissingObjectMessage(kind);
  if (kind != CMPLX && !missing) {
    // Kinds without members: the argument list is passed over unevaluated.
    get_token();
    const int32_t close = CurrentToken().match;
    if (close >= 0) {
      SetTokenPosition(size_t(close));
      get_token();
    }
    return;
  }
  if (object->borrowed && object->object && kind != SCRIPTFILE && kind != STRUCTUREREFINEMENT &&
      kind != SIMULATION && !ActsOnTheWindow(kind, member))
    object->MakeOwnCopy();
  if (missing && !object->object) {
    char message[256];
    std::snprintf(message, sizeof message, missing, object->name);
    ScriptExecutionError(message);
  }
  const TMemberClass& c = Classes()[kind];
  if (!c.function) {
    char message[256];
    std::snprintf(message, sizeof message, "%s is not a member function of this kind of value", member);
    ScriptExecutionError(message);
  }
  c.function(object, member, result);
}
