#pragma once
// Registers the simulation's document windows with the application: the
// Commands menu's "Draw 2D CTF" opens a TCTF2DWindow; the windows learn of
// the current simulation (gCurrentSimulation). main calls it once.

class TCTF2DWindow;

void InstallSimulationWindows();
// "Draw 2D CTF": a 2-D transfer-function window on the current simulation's
// microscope, or on a default microscope when there is no current
// simulation; shown, not modal. Returns the new window.
TCTF2DWindow* OpenCTF2DWindow();
