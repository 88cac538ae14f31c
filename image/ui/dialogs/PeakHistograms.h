#pragma once
// The histograms of a 3-D peak list: the peaks' modulus (their value) and
// their phase, each after the histogram settings dialog, in graph windows.

#include "core/messaging/TListArray.h"

class QWidget;
class TPeak3D;

// For a non-empty list: the modulus histogram, then the phase histogram,
// each only when its values span a range. Each dialog proposes the range
// widened by a tenth on both sides (by 5 % of the values when their
// differences are below the dialog's six digits) and min(peaks, 10) bins (the phase
// dialog the count chosen for the modulus); a cancel of the modulus dialog
// ends the whole command, one of the phase dialog skips the phase.
void CreateHistogram(TListArray<TPeak3D>* peaks, QWidget* parent = nullptr);
