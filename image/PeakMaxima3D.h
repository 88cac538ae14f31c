#pragma once
// The peaks of a volume found with the 2-D peak search. ExperimentalFindMaxima
// searches every plane of the volume in three orientations (XY, XZ and YZ),
// lets every 2-D peak vote for the voxels around it, keeps the voxels with
// enough votes, thins them to local maxima and places each peak at the
// value-weighted centroid of its 5 x 5 x 5 neighbourhood. FindMaxima combines
// the XY search with a search along z and keeps the largest value inside an
// ellipsoid of the given size. Complex volumes are read through the real part
// of each voxel. Progress goes to the log; the planes are searched in
// parallel, and during the XZ and YZ passes the interface handles its
// repaints once per plane. Interface thread.

#include "core/messaging/TListArray.h"

class TImage3D;
class TPeak3D;

// Maxima in the value window [first, second] when first < second, otherwise
// minima in [second, first]. size is a length in the volume's calibrated
// units; divided by the sampling it gives the minimum distance of the 2-D
// searches (at least 8 pixels in the XY planes). The volume's own peak list
// is deleted; the result, in raster order (z slowest, then y, then x), is
// not attached to it. Null, after "Failed to allocate 3D Peak array" (or
// the peak search's out-of-memory message when a plane search could not get
// its memory), only when the working memory cannot be had.
TListArray<TPeak3D>* ExperimentalFindMaxima(TImage3D* volume, float first, float second, float size);

// The second search: XY planes with minimum distance size / sampling x, then
// a search along z at every (x, y) where a plane found a peak, then (for
// size > 0) only the largest value inside each ellipsoid of radius size
// survives. Peaks at whole voxels, in raster order; null when the volume is
// missing.
TListArray<TPeak3D>* FindMaxima(TImage3D* volume, float first, float second, float size);
