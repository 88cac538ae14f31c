#pragma once
// The doors to the peak search: ask the user for the criteria (through the
// criteria dialogs that the widget library installs) and search an image or
// a volume. Complex data are searched through a real copy made by the
// complex display mode of the image (of the volume's section), so the
// peaks are those of what the user sees; the image itself never changes.
// Interface thread.

#include <QString>

#include <functional>

#include "core/messaging/TListArray.h"
#include "image/peaks/PeakCriteria.h"

class TImage;
class TImage3D;
class TObjectWindow;
class TPeak3D;
class TPeakList;
class TSelection;
struct FRect;

// The criteria dialogs: each shows the question for the (real) image or
// volume, parented to the window (may be null), modally, and answers true
// when the user accepted, the record then holding the criteria. Without
// them no criteria can be asked for and the entry points find nothing.
struct PeakCriteriaDialogs {
  std::function<bool(TImage* image, PeakCriteraRecord* criteria, TObjectWindow* parent)> image;
  std::function<bool(TImage3D* volume, PeakCriteraRecord* criteria, TObjectWindow* parent)> volume;
};
// Installs the dialogs and returns those installed before.
PeakCriteriaDialogs SetPeakCriteriaDialogs(PeakCriteriaDialogs dialogs);

// A new real image (volume) holding what a complex image (volume) shows in
// its complex display mode (modulus, phase, intensity, real or imaginary
// part; the section image's mode for a volume), with the original's name
// and calibration; null, after "Out of Memory while making the real copy for
// the peak search", when it cannot be had. The caller owns it. For real data:
// a plain copy.
TImage* RealPeakSearchCopy(TImage* image);
TImage3D* RealPeakSearchCopy(TImage3D* volume);

// That message without the size, for callers that report the null copy again.
QString PeakSearchCopyRefusedText();

// Asks for the criteria (a fresh record with the image's value range) and
// searches the image inside rect (null: the whole image; each coordinate
// rounded to the nearest whole pixel, halves away from zero). A new list
// bound to the image's window (empty when nothing was found), or null when
// the dialog was cancelled or the search could not run.
TPeakList* FindPeaksInImage(TImage* image, FRect* rect);
// Only the question, for callers that keep their own record.
bool GetPeakCriteria(TImage* image, PeakCriteraRecord* criteria);
bool GetPeakCriteria(TImage3D* volume, PeakCriteraRecord* criteria);

// Asks for the criteria (the default ones with the volume's value range) and
// runs ExperimentalFindMaxima with the thresholds and the minimum distance.
// A new list (not attached to the volume), or null when cancelled or nothing
// was found.
TListArray<TPeak3D>* FindPeaksInImageVolume(TImage3D* volume);

// The volume search without a question: ExperimentalFindMaxima with the two
// thresholds and size 0 on the volume (on its real copy when complex), then
// restricted to the selection when there is one. Null when nothing was
// found; a selection holding none of the peaks leaves an empty list, which
// is returned.
TListArray<TPeak3D>* FindPeaks(TImage3D* volume, float lower, float upper, TSelection* selection);
