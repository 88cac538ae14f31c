#pragma once
// The script ImageStack class: one call carries the stack the value owns,
// the arguments read and the result value; the member families answer
// whether a code is one of theirs.

#include <cstdint>

#include "script/objects/MemberTable.h"

class TImageStack;
class TVariable;

namespace scriptImageStackObject {

extern const scriptMemberTable::TMemberRow gImageStackFunctions[];

struct TStackCall {
  TVariable* object;
  TImageStack* stack;
  TVariable* args;
  int n;
  TVariable* result;
  // The member's name as the script wrote it, for the messages.
  const char* member = "";
};


// Shows the current image again and redraws the window, when the stack
// has one; after a change of size the window is fitted to the image.
void Refresh(TImageStack& stack, bool sizeChanged = false);

// Ends the run for an empty stack ("The Image Stack contains no Images") and
// for images whose sizes differ from the first's.
void RequireSameSizedImages(TImageStack& stack);
// The member saveasmovie (ImageStackMovie.cpp).
void SaveAsMovie(TStackCall& call);

// Operations over every image, with or without numbers, filters and masks.
bool RunOperationMember(uint32_t code, TStackCall& call);
// Transforms, alignment, the images of the stack, naming and saving.
bool RunImageMember(uint32_t code, TStackCall& call);

}  // namespace scriptImageStackObject
