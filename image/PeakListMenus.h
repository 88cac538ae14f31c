#pragma once
// The context menus of peak lists and peak arrays, built apart from running
// them so that their entries can be looked at, and the histogram of peak
// heights that the list's "Create Histogram of Peaks..." draws.

#include <vector>

class QMenu;
class QString;
class TPeakArray;
class TPeakList;

// The entries of the list's menu; the complex-fit entries only for a list
// over a complex image, the selection and lattice filters enabled when
// there is a selection or a lattice.
void BuildPeakListMenu(QMenu& menu, TPeakList* list);
// Runs the entry of that text; the editing entries then send EPks.
void RunPeakListMenuEntry(TPeakList* list, const QString& choice);
void BuildPeakArrayMenu(QMenu& menu, TPeakArray* array);
void RunPeakArrayMenuEntry(TPeakArray* array, const QString& choice);

// max(2, n / 5) bins between the smallest and the largest value (a range of
// nothing widened to 0.9..1.1 times the value), counts and bin centres;
// false without values.
bool PeakHistogram(const std::vector<float>& values, std::vector<float>& abscissae, std::vector<float>& counts);
