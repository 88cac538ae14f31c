#pragma once
// The view-as commands of the application: the active document window that
// shows an image (an image window or a table window) is replaced by a window
// of another kind on a copy of its image, under the same window tag. The
// copy keeps the image's modified flag, so nothing unsaved is dropped: the
// new window asks before it closes.

class TWindow;

// The window the view-as commands act on: the application's active window
// when it is a document window that shows an image (null for a floating panel
// or dialog), else, with no active window at all, the front window.
TWindow* ViewAsSource();
// Replaces the source by a window of the display type; false when there is
// no source. A line plot of complex data is a complex line plot of the
// modulus square.
bool ViewActiveWindowAs(int displayType);
// True when the source can be viewed as that plot: its kind of graph window
// is part of the program and, for the Argand plot, the data are complex and
// in real space; for the surface plot, real data.
bool ViewAsPlotPossible(int displayType);
// True when the application's Create Surface Plot From Image has an image
// to plot and the surface window is part of the program.
bool SurfacePlotPossible();
