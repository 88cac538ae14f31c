#pragma once
// The windows, dialogs and hooks of every window library, installed before
// the application starts: the program's main calls it, and so does the test
// of the menus' enabled states, so that every item finds the handler it has
// in the program.

void InstallWindowLibraries();
