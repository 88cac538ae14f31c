#pragma once
// The parameters of a weak-phase-object series: the resolution limits the
// series steps through and how its images are shown. A plain record with
// its defaults; the weak-phase-object dialog edits it through the dialog
// hook of the simulation (simulation/multislice/CalculationHooks.h), and a
// caller without that dialog runs on the defaults.

#include <cstdint>

#include "core/numeric/Messages.h"

struct TWPOCalculation {
  int32_t cellsX = 2;            // unit cells shown across each image
  int32_t cellsY = 2;            // unit cells shown down each image
  float zoomFactor = 2.0f;       // display zoom of each image
  float startResolution = 3.0f;  // first (coarsest) resolution limit, Å
  float endResolution = 1.0f;    // last (finest) resolution limit, Å
  float resolutionStep = 0.2f;   // decrement in fixed mode, Å (its magnitude is used)
  float phaseFactor = 10.0f;     // projection length of the weak phase, Å
  bool autoDecrement = false;    // true: each image adds the next shell of reflections
  bool asImageStack = false;     // true: the images go into one stack
  bool accepted = false;         // the dialog was accepted and the values are valid
};

// The checks made after the dialog was accepted: an end resolution above
// the start, fixed steps of zero between different limits, and fewer than
// one unit cell or a zoom that is not positive are refused with a message.
// Sets and returns accepted.
inline bool ValidateWPOCalculation(TWPOCalculation& record) {
  if (record.endResolution > record.startResolution) {
    PutMessage("Error ! EndRes. > StartRes.");
    return record.accepted = false;
  }
  if (!record.autoDecrement && record.startResolution != record.endResolution && record.resolutionStep == 0.0f) {
    PutMessage("Error !, Delta Resolution must be > 0");
    return record.accepted = false;
  }
  if (record.cellsX < 1 || record.cellsY < 1 || !(record.zoomFactor > 0.0f)) {
    PutMessage("Error ! Number of unit cells and zoom must be positive");
    return record.accepted = false;
  }
  return record.accepted = true;
}
