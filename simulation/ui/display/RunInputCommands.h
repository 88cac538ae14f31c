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

//
// The commands that start a work (the calculations, Align Stack, the
// reconstructions, template matching, the refinements, the drift
// correction) are refused and shown off while any work runs, a script
// included (RefuseSecondWork, core/progress/RunningCalculations.h); the
// works refuse themselves where they start too, for the windows opened
// before the run whose buttons start them.

// Whether the command is one of those that change what a run uses.
bool ChangesWhatARunUses(unsigned int code);

// Whether the command starts a work.
bool StartsAWork(unsigned int code);

// Whether the menus show the command off now: one of the first while a
// calculation runs, one that starts a work while any work runs.
bool OffWhileWorking(unsigned int code);

// True, after a line in the log that names the command and the running
// work, when the command is off now (OffWhileWorking) and comes from the
// user, or changes what a running calculation uses: the caller then does
// nothing more with it.
bool RefuseWhileCalculating(unsigned int code);
