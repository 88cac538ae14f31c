#pragma once
// Small operations on the 3-D peak lists that volumes keep: restricting a
// list to a selection, the average neighbourhood of the peaks in their
// planes (a peak motif), the filtering of peaks by their correlation with
// such a motif, and a sort by value. Complex volumes are read through the
// real part of each voxel. Interface thread.

#include <vector>

#include "core/messaging/TListArray.h"

class TImage;
class TImage3D;
class TPeak3D;
class TSelection;

// Keeps the peaks whose (x, y) lies inside the selection's rectangle, edges
// included (z is not looked at), in their order, as fresh unselected copies.
void RemovePeaksOutsideSelection(TListArray<TPeak3D>* peaks, TSelection* selection);

// The average s x s neighbourhood of the volume's peaks in their z planes,
// s the odd side from size (a length in the volume's calibrated unit, nm
// counted as 10 Å). Peaks whose square does not lie inside the volume (its
// last column or row excluded) or whose z is not a plane of it are skipped;
// the zero image when none is left. A new real image that the caller owns;
// null when the volume has no peak list or size gives no motif.
TImage* ExtractPeakMotif(TImage3D* volume, float size);

// Replaces the volume's peak list by the peaks whose normalised correlation
// with the mean-free motif reaches the threshold (the motif is taken as a x a,
// a its width). Peaks whose square does not lie inside the volume or whose z
// is not a plane of it are dropped. A motif with fewer rows than columns, or
// a complex one, is refused with a message and the list stays as it is.
void ThresholdPeaksUsingPeakMotif(TImage3D* volume, TImage* motif, float threshold);

// Sorts the list by decreasing value; equal values keep their order.
void SortPeaks(TListArray<TPeak3D>* peaks);

// The values' histogram over low..high in bins (TImage::Histogram: bins + 1
// counts of width (high - low) / (bins - 1), the first starting at low) with
// the centre of each count as its abscissa. False, after the histogram's
// message, for fewer than 2 bins or high not above low.
bool HistogramOfValues(const std::vector<float>& values, float low, float high, int bins,
                       std::vector<float>& abscissae, std::vector<float>& counts);
