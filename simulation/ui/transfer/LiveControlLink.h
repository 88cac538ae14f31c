#pragma once
// What a simulated image needs of the live microscope control window, which
// derives from the window framework and so lives above this library
// (simulation/ui/windows/TLiveMicroscopeControlWindow.h). The window
// implements this interface; InstallSimulationWindows installs the maker.
// There is at most one live control window in the program.

class TSImage;

class LiveControlWindowLink {
public:
  // Attaches another image to the open window.
  virtual void SelectImage(TSImage* image) = 0;
  // Detaches the image when it is the attached one; any other is ignored.
  virtual void RemoveImage(TSImage* image) = 0;
  // Shows the window and raises it to the front.
  virtual void ShowAndRaise() = 0;

protected:
  ~LiveControlWindowLink() = default;
};

// The live microscope control window, null when none is open. The window
// clears it when it is destroyed.
extern LiveControlWindowLink* gLiveMicroscopeControlWindow;

// Makes a new live control window on the image; null while no maker is
// installed (headless programs and tests of this library).
using LiveControlWindowMaker = LiveControlWindowLink* (*)(TSImage* image);
void SetLiveControlWindowMaker(LiveControlWindowMaker maker);
LiveControlWindowMaker GetLiveControlWindowMaker();
