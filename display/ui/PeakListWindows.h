#pragma once
// Installs the windows, prompts and dialogs that peak lists, peak arrays and
// the peak fits open (image/PeakListHooks.h): table windows linked to their
// list, the histogram graph, the number prompt, the clipboard, the
// selection and lattice of a window, and the peak files' dialogs. Called by
// InstallGraphWindows.
void InstallPeakListWindows();
