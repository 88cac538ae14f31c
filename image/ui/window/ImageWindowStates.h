#pragma once
// The facts about an image window that its menu rules read (real space,
// complex, plain image, section, stack, the size of the selection or image,
// the calibration unit, the objects drawn over it), gathered once per rule
// pass so the menu handlers and the command states agree.

class TImageWindow;

struct ImageWindowState {
  bool image = false;          // the window shows an image
  bool realSpace = false;      // R: not a Fourier transform
  bool complex = false;        // CX
  bool plain = false;          // P: kind imag or simg
  bool notSection = false;     // K: kind not sect
  bool stack = false;          // STK: kind stkI
  bool section = false;        // kind sect
  int width = 0, height = 0;   // of the selection, else of the image
  bool square = false;         // Q
  int units = 0;               // calibration unit code
  int paletteKind = 0;
  int complexMode = 0;
  int displayType = 0;
  bool modified = false;
  bool hasFile = false;
  bool fourierOfRealImage = false;
  bool hasSelection = false;
  bool hasSelectedObject = false;
  bool hasMask = false, hasLattice = false, hasPeakList = false;
  bool currentIsMask = false, currentIsRuler = false;
  bool linkedFollower = false; // a listener registered Lfft
  int annotations = 0;
};

ImageWindowState StateOf(TImageWindow& window);

// Save As writes a new file: offered for an image that has a file and for
// the shown image of a stack, whose Save As writes the whole stack (a stack
// read from simulation result files has no file it could be saved back to).
inline bool SaveAsPossible(const ImageWindowState& s) { return s.hasFile || s.stack; }
