#pragma once
// Create Line Plots and Create Argand Plot of the windows that show an image
// (image and table windows): a copy of the image, named "Line Plots of " or
// "Argand Plots of " and the image's name, with a window tag of its own, is
// shown in a graph window (TImage::Display in display type 4, 7 for complex
// data, or 6). The source and its window stay as they are.

class QRect;
class TImage;

// The graph windows for the plot are part of the program and, for the
// Argand plot, the data are complex and in real space.
bool LinePlotsPossible(const TImage& image);
bool ArgandPlotPossible(const TImage& image);
void ShowLinePlotsOfCopy(const TImage& image);
void ShowArgandPlotOfCopy(const TImage& image);
// Create Table: a table window of a copy named "Table from Image " and the
// image's name, with a tag of its own, placed right of the frame given.
void ShowTableOfCopy(const TImage& image, const QRect& besideFrame);
// Create Table ("TBLE", beside the frame given) and Create Line Plots
// ("LPLT") of a window that shows image (null: none yet): whether code is
// one of them; handled then says whether the window took it (line plots
// the image cannot have are not taken).
bool RunImageCopyCommand(unsigned code, const TImage* image, const QRect& frame, bool& handled);
