#pragma once
// One rule for every calculation that lets the interface handle events while
// it works: while one runs (CalculationRunning), the commands that would
// change what it uses are not given (on every route a command takes: the
// program's menus and shortcuts, the simulation window's menus, scripts),
// and the state passes of the menus, run each time a menu opens, show their
// items off. These are the parameter dialogs of the structure
// document (crystal, specimen, microscope, simulation, slicing, scattering
// factors, bounds, live microscope control), the calculations themselves (a
// second run inside the first) with their STEM and CBED set-ups, and the
// result display options. They come back when the run has ended or was
// stopped.

// Whether the command is one of them.
bool ChangesWhatARunUses(unsigned int code);

// True, after a line in the log that names the command and says why, when
// a calculation runs and the command is one of them: the caller then does
// nothing more with it.
bool RefuseWhileCalculating(unsigned int code);
