#pragma once
// The pattern most image commands of the image window follow: the target is
// the selection's rectangle of the window's image (or the whole image), the
// operation runs on a copy, the copy (or the image the operation returns) is
// named prefix + the image's name and shown in a new window. The window's own
// image, its selection, its objects and its modified flag never change.
//
// Each command states its result prefix and its operations in one
// ImageCommand. The single-image branch is here; the shown image of a stack
// and the section of a 3-D image go to the command's stack and volume
// branches, which the stack and volume code supply (a command without one
// does nothing for such an image, and its menu entry stays off).

#include <QString>
#include <functional>

class TImage;
class TImageStack;
class TImageWindow;
struct TRect;

struct ImageCommand {
  // "Fourier Transform of " and the like, with its trailing blank.
  QString prefix;
  // Which part of the image is copied.
  enum class Region {
    SelectionOrWhole,     // the selection's rectangle, else the whole image
    LargestCentredSquare, // the selection's rectangle, else the largest centred square
    Whole                 // the whole image, whatever the selection
  } region = Region::SelectionOrWhole;
  // Pixels outside an oval or polygon selection are set to zero on the copy
  // (the forward transform only).
  bool zeroOutsideShapedSelection = false;
  // The shown image of a stack and the section of a 3-D image are processed
  // as the single images they are (the stack and volume branches unused).
  bool everyKindAsSingleImage = false;
  // The operation, one of the three: it changes the copy, which is the
  // result; the same, saying whether it could (a transform without a plan:
  // false, reported by the operation, and no result); or it makes a new
  // image from the copy (null: refused, reported by the operation), and the
  // copy is deleted.
  std::function<void(TImage& copy)> changeCopy;
  std::function<bool(TImage& copy)> transformCopy;
  std::function<TImage*(TImage& copy)> makeFromCopy;
  // Where the command takes the whole image as it is (no region, nothing
  // zeroed), the result made from the image itself, read where it lies,
  // with no copy (null: refused, reported by the operation); the
  // operations above otherwise.
  std::function<TImage*(TImage& image)> makeFromWhole;
  // The stack form of the operation (one call over every image). For the
  // shown image of a stack held in memory it runs on a copy of the stack (the
  // selection's rectangle of every image, or the whole stack), which is named
  // and shown; a file-backed stack asks whether to process the whole stack
  // (its own operation writes a derived file, no window opens) or the shown
  // image alone (the single-image branch).
  std::function<void(TImageStack& stack)> stackOperation;
  // File-backed stacks: the shown image only, without asking.
  bool fileBackedShownImageOnly = false;
  // In memory: a copy of the whole stack even when there is a selection.
  bool wholeStackCopy = false;
  // A Fourier transform of the pixels: NaN pixels among those transformed
  // make every value of it NaN, which the log says, naming how many there
  // are and the first.
  bool transformsPixels = false;
  // The branches for the shown image of a stack and the section of a 3-D
  // image, given the window and the result name (a stack branch given here
  // replaces the stack form above).
  std::function<void(TImageWindow& window, const QString& resultName)> stack;
  std::function<void(TImageWindow& window, const QString& resultName)> volume;
};

// Runs the command on the window's image; returns the result image now shown
// in its own window (null when nothing was shown: no image, an image kind the
// command has no branch for, a refusal, or a copy that could not be
// allocated, which is reported as "Out of Memory while making the <result
// name>" with the size asked for).
TImage* RunImageCommand(TImageWindow& window, const ImageCommand& command);

// The volume branch of a command whose operation works on whole volumes:
// the operation on a copy of the section's volume, shown as a new volume
// under the result name.
class TImage3D;
std::function<void(TImageWindow& window, const QString& resultName)> WholeVolume(
    std::function<void(TImage3D& copy)> operation);

// Whether the command has a branch for the kind of the window's image.
bool ImageCommandApplies(const TImageWindow& window, const ImageCommand& command);

// prefix + name, cut to 255 bytes of UTF-8 (never inside a character).
QString ImageResultName(const QString& prefix, const QString& name);

// The rectangle the command copies (pixel coordinates, clamped by the copy
// itself); false for the whole image.
bool ImageCommandRegion(const TImageWindow& window, ImageCommand::Region region, TRect& rect);

// The largest centred square of a w x h image: side 2*(m/2), m = min(w, h).
TRect LargestCentredSquare(int width, int height);
