#pragma once
// Installs the crystallographic windows as the openers of the image
// window's crystallographic processing, and the vector map scripts open
// (the program calls it once at start-up).

void InstallCrystallographicWindows();
