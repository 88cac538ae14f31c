#pragma once
// The 3-D maxima of a back-propagated exit wave: a volume whose sections are
// the wave at successive planes. A maximum is a peak of its section, a peak
// along its column through the sections, not below any value within ten
// sections on either side, and the strongest point within a sphere of 1 Å
// (10 voxels for a volume not calibrated in Å or nm). Complex volumes are
// read through their real part. The work runs on the calling thread.

#include "core/messaging/TListArray.h"

class TImage3D;
class TPeak3D;

// The maxima at whole voxels, with their values, ordered by section, row and
// column; never null, empty for a volume without any. The caller owns it.
TListArray<TPeak3D>* AnalyzeBackPropagatedExitWave(TImage3D* volume);
