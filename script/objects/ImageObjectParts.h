#pragma once
// What the Image member families share: the 2-D rule, argument readers and
// the refresh of a changed image.

#include <cstdint>

class TImage;

namespace scriptImageObject {

struct TImageCall;

// Throws "Operation not allowed on 1-D Images" for an image one pixel high.
void RequireTwoDimensions(const TImage& image);
// Ends the run with the message unless the call has count arguments.
void RequireCount(const TImageCall& call, int count, const char* message);
// Argument i as a number, or as a whole number (CheckedScriptInt) truncated
// toward zero or rounded to the nearest integer.
float Number(TImageCall& call, int i);
int Truncated(TImageCall& call, int i);
int Nearest(TImageCall& call, int i);
// Stores into the caller's variable that argument i names.
void StoreNumber(TImageCall& call, int i, float value);
// Display rebuilt and window redrawn when the image has a window.
void Refresh(TImage* image);
// The element-function bookkeeping (statistics, contrast, limits, display),
// then the refresh.
void ElementsChanged(TImage* image);

// The families; each answers whether the code is one of its own.
bool RunValueMember(uint32_t code, TImageCall& call);
bool RunProcessingMember(uint32_t code, TImageCall& call);
bool RunDisplayMember(uint32_t code, TImageCall& call);
bool RunWaveOpticsMember(uint32_t code, TImageCall& call);

}  // namespace scriptImageObject
