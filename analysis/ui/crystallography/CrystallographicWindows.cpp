#include "analysis/ui/crystallography/CrystallographicWindows.h"

#include "analysis/ui/crystallography/TCrystallographicFourierAnalysisWindow.h"
#include "image/ui/window/ImageWindows.h"

void InstallCrystallographicWindows() {
  CrystallographicWindowOpeners openers;
  // The window shows itself and closes (deleting itself) with its image.
  openers.fourierAnalysis = [](TImage* copy) { new TCrystallographicFourierAnalysisWindow(copy, nullptr); };
  SetCrystallographicWindowOpeners(openers);
}
