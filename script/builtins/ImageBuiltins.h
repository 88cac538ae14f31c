#pragma once
// Steps the image builtins share: messages formatted with an argument's
// name, the named look-up, the file-name rule, and showing and refreshing
// images in their windows.

#include <QString>

#include <functional>

class TImage;
class TImage3D;
class TVariable;

namespace imageBuiltins {

// Ends the run with the message, "%s" replaced by the argument's name (at
// most 255 characters).
[[noreturn]] void FailWith(const char* format, const TVariable& argument);
// Shows the message in a message box; the run goes on.
void ReportWith(const char* format, const TVariable& argument);
// The caller's variable an argument names (the argument itself for a
// computed value, or when no variable has that name).
TVariable& NamedArgument(TVariable& argument);
// A text with "/" is a path; any other text names a file of the script
// folder.
QString ScriptFilePath(const char* text);
// Ends the run with "The file <text> was not found" (the text as the script
// gave it) when there is no file at the path.
void RequireExistingFile(const char* text, const QString& path);
// Rebuilds the display of an image shown in a window and redraws the
// window; nothing for an image that is not shown.
void RefreshShownImage(TImage* image);
// Shows the image in a window (a new one, or its own refreshed); a computed
// value lets go of it, so the window keeps it.
void ShowImageOfValue(TVariable& value, TImage* image);
// A new float image of the size with axis angle 90 degrees.
TImage* NewFloatImage(int width, int height, const float* pixels = nullptr);
// Leaves a new object of the kind in ret_value, which owns it; 1.
int ReturnObject(void* object, int kind);
// The same for an image of kind IMAGE (or no image at all).
int ReturnImage(TImage* image);
// Leaves a volume in ret_value, which owns it; a window that shows it and
// closes first leaves it to the value.
int ReturnVolume(TImage3D* volume);

// Runs a transform or filter of an image that no window shows. From
// kPaintedWorkPixels pixels on (a 2048 x 2048 transform takes some 50 ms,
// an 8192 x 8192 one a second and more) it runs while the windows keep
// painting (RunOffInterfaceThread), so the log and the tool bar stay
// drawn through it and a Stop is taken; a smaller one runs at once. From
// kThreadedTransformValues pixels on, where the transforms run on the
// engine's threads, they are planned as a few transforms: measuring such a
// pair takes the planner's limit twice (20 s at 8192 x 8192) and found no
// faster plan than the estimated one; a smaller size is measured, since its
// estimated plan runs 6 to 12 times slower.
constexpr long long kPaintedWorkPixels = 2048LL * 2048LL;
void RunImageWork(const TImage& image, const std::function<void()>& work);

}  // namespace imageBuiltins
