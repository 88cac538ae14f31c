#include "image/ui/window/STEMDriftCorrectionCommand.h"

#include "gui/TWindowApplication.h"

void doSTEMDriftCorrection() {
  if (CommandOpener open = STEMDriftCorrectionOpener()) open();
}
