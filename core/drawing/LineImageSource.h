#pragma once
// What lines, arrows, rulers and line vectors need of the image shown where
// they lie. The image window (and any view that shows one image) implements
// this, so the drawing layer reaches the image without depending on the image
// library. A line finds it by casting the window or drawing area it is shown
// on: dynamic_cast<TLineImageSource*>(surface).

#include <QString>
#include <cstdint>

class TLineImageSource {
public:
  virtual ~TLineImageSource() = default;

  // The calibration of the shown image: its unit code (0 pixels, 1 Å, 2 nm,
  // 3 1/pixel, 4 1/Å, 5 1/nm, 6 eV) and its calibrated units per pixel.
  virtual void GetLineCalibration(int32_t& unit, float& factor) = 0;

  // The name of the shown image.
  virtual QString LineImageName() = 0;

  // "Rotate Image aligning Line": rotates a copy of the shown image clockwise
  // by the angle in degrees, crops it to the largest upright rectangle that
  // holds only pixels of the source (RotatedCroppedCopy in image/RotatedCrop.h
  // does both), names the crop, takes its display limits from around the
  // cross-hair and shows it in a new window. False when no crop was made.
  virtual bool ShowRotatedCrop(float clockwiseDegrees, const QString& name) = 0;
};
