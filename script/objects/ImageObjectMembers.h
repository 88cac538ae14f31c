#pragma once
// The member families of the script Image class: one call carries the
// image, the arguments read, the result value and the statistics region
// (the selection of the image window as fractions of the image size, or
// null for the whole image).

#include <cstdint>

class TImage;
class TVariable;
struct FRect;

namespace scriptImageObject {

struct TImageCall {
  TVariable* object;
  TImage* image;
  TVariable* args;
  int n;
  TVariable* result;
  FRect* region;
  const char* member;
};

// Runs the member of the code; codes without a handler do nothing.
void RunImageMember(uint32_t code, TImageCall& call);

}  // namespace scriptImageObject
