#pragma once
// The display options of a simulation's output images. An image that shows
// simulation output points to its simulation's record (TImage's
// mDisplaySettings) and takes contrast, brightness and, unless the record
// leaves them free, the black and white limits from it.

#include <cstdint>

struct TDisplaySettings {
  float contrast = 1.0f;
  float brightness = 0.5f;
  bool option3 = false;
  bool limitsFree = true;
  float imageMagnification = 0.2f;
  bool createFixedImage = false;
  int32_t imageSize = 512;
  int32_t option7 = 512;
  bool option8 = true;
  float blackLimit = 0.5f;
  float whiteLimit = 0.5f;
  bool option11 = true;
  bool montage = false;
  int32_t montageArrangement = 0;
  int32_t option14 = 0;
  int16_t option15 = 0;
};
