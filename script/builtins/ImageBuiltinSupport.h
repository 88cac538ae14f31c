#pragma once
// Further steps of the image builtins (beside ImageBuiltins.h): messages
// formatted with an argument's name, the named look-up of an image argument
// with the missing-image message, images of volumes and stacks, output
// arguments and the refit of a shown image that changed size.

#include "core/numeric/TArray.h"
#include "script/builtins/ImageBuiltins.h"

class TImage;
class TObjectWindow;
class TVariable;

namespace imageBuiltins {

// The argument, or for a variable written alone that holds no object (its
// value comes without a kind) the variable itself, so that a declared image
// without an image is a missing image rather than a wrong kind.
TVariable& Resolve(TVariable& argument);
// A real image: kind IMAGE with real data, or an IMAGE without an image.
bool IsRealImageKind(const TVariable& v);
// Ends the run with format, its "%s" being name.
[[noreturn]] void Fail(const char* format, const char* name);
// Shows format with name in a message box; the run goes on.
void Report(const char* format, const char* name);
// The caller's variable of an image argument (the value itself when it was
// computed); a value that is not of kind IMAGE or COMPLEXIMAGE ends the run
// with kindMessage.
TVariable& NamedImageVariable(TVariable& argument, const char* kindMessage);
// The image of the named look-up, or null after "The Image %s does not exist".
TImage* CallerImage(TVariable& argument, const char* kindMessage);
// As CallerImage, without the look-up of the caller's variable.
TImage* ImageOrReport(TVariable& argument, const char* kindMessage);
// The image of an image, the section image of a 3-D image or the current
// image of a stack; other kinds end the run with kindMessage. Null after
// "The Image %s does not exist".
TImage* ResolvedImage(TVariable& argument, const char* kindMessage);
inline bool IsNumeric(const TVariable& v);
// After a change of size: rebuilds the display of a shown image and fits
// its window to it.
void RefitShownImage(TImage* image);
// Writes x as a NUMBER into the variable an output argument names.
void SetOutput(TVariable& argument, float x, const char* builtin);

}  // namespace imageBuiltins

#include "script/values/TVariable.h"

inline bool imageBuiltins::IsNumeric(const TVariable& v) { return v.type == INT || v.type == NUMBER; }
