#pragma once
// The context menu of an image: in an image window the complex display
// modes and extractions, Copy, Paste, Paste Into and Get Info; for an image
// drawn inside another view the display modes, "Show Image in new Window"
// and Get Info. Entries whose commands are not part of the program are
// shown disabled.

class QMenu;
class QWidget;
class TImage;
class TImageWindow;

// A new menu for the image (the caller runs and deletes it).
QMenu* BuildImageContextMenu(TImage* image, QWidget* parent);

// "Extract Real Part" ... "Extract Phase", each making a new image window
// of that part of the window's complex image.
void AddComplexExtractions(QMenu* menu, TImageWindow* window);
