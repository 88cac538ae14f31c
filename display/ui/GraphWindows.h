#pragma once
// Start-up of the graph windows: images shown in a graph display mode (line,
// Argand, complex line and polar plots) open a graph window, and a line
// trace opens the graph window of its profile.

void InstallGraphWindows();
