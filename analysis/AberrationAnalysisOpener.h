#pragma once
// How the image window opens the aberration analysis window, which lives in a
// widget library above it: the analysis widgets install the opener at
// start-up. Without one the command stays disabled.

class TImage;
class TPeakList;
struct TRect;

// Opens the window on the image, its peaks (or none) and its selection's
// rectangle (or none), titled "Analyze Aberrations for " + the image's name.
using AberrationAnalysisOpener = void (*)(TImage* image, TPeakList* peaks, TRect* area);
void SetAberrationAnalysisOpener(AberrationAnalysisOpener open);
AberrationAnalysisOpener GetAberrationAnalysisOpener();
