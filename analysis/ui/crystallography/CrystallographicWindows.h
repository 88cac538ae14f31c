#pragma once
// Installs the crystallographic windows as the openers of the image
// window's crystallographic processing (the program calls it once at
// start-up).

void InstallCrystallographicWindows();
