#pragma once
// Reconstruction > Aberration Correction... of an image window: the
// microscope settings are asked on gTIERecord, an uncalibrated image is
// calibrated in Å with the record's sampling, the selection is made square
// (or a centred square of at most 256 pixels is selected), and the
// aberration-correction window opens on the window. The dialog and the
// window belong to the analysis widgets above this library, which install
// them here; without them the command is off.

#include <functional>

class QWidget;
class TImage;
class TImageWindow;
class TMicroscope;
struct TIERecord;

struct AberrationCorrectionHooks {
  // The settings dialog on the image and the record: true on Continue.
  std::function<bool(TImage* image, TIERecord* record, QWidget* parent)> askMicroscope;
  // Opens the correction window on the window with the microscope.
  std::function<void(TImageWindow* window, TMicroscope& microscope)> open;
};
void SetAberrationCorrectionHooks(const AberrationCorrectionHooks& hooks);
bool AberrationCorrectionInstalled();
// The command's condition: installed, a complex real-space image that is
// not a section, calibrated in pixels, Å or nm.
bool AberrationCorrectionPossible(TImageWindow& window);

// The selection the command leaves: the rectangle made square around its
// centre (side the smaller of its sides, rounded down to even).
struct TRect;
TRect SquareAroundCentre(const TRect& r);
