#pragma once
// The display options of a simulation's output images. An image that shows
// simulation output points to its simulation's record (TImage's
// mDisplaySettings) and takes contrast, brightness and, unless the record
// leaves them free, the black and white limits from it. The montage fields
// say which images of a focus and thickness series a montage shows and how
// they are laid out. A plain record, copied member by member.

#include <cstdint>

struct TDisplaySettings {
  float contrast = 1.0f;
  float brightness = 0.5f;
  bool option3 = false;
  bool limitsFree = true;
  float imageMagnification = 0.2f;  // magnification of the fixed image
  bool createFixedImage = false;
  int32_t imageSize = 512;          // pixel size of the fixed image
  int32_t option7 = 512;
  bool option8 = true;
  float blackLimit = 0.5f;
  float whiteLimit = 0.5f;
  bool option11 = true;
  bool montage = false;             // images shown as a montage
  int32_t montageArrangement = 0;   // 0: focus changes across, 1: thickness
  int32_t option14 = 0;
  int16_t option15 = 0;
  int16_t montageDx = 2, montageDy = 2;          // spacing
  int16_t montageStartX = 2, montageStartY = 2;  // origin
  void* pointer = nullptr;
  // 1-based image indices of the focus and thickness series shown.
  int16_t montageFocusStart = 1, montageFocusStep = 1, montageFocusEnd = 1;
  int16_t montageThicknessStart = 1, montageThicknessStep = 1, montageThicknessEnd = 1;
};
