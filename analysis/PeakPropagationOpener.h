#pragma once
// How the image window opens the peak propagation window, which lives in a
// widget library above it: the analysis widgets install the opener at
// start-up. Without one the command stays disabled.

class TImage;
class TPeakList;

// Opens and shows the window on a copy of the wave and its peaks (or none).
using PeakPropagationOpener = void (*)(TImage* wave, TPeakList* peaks);
void SetPeakPropagationOpener(PeakPropagationOpener open);
PeakPropagationOpener GetPeakPropagationOpener();
