#pragma once
// A slice of a volume as an ordinary image, at full resolution whatever the
// view's texture level.

#include <memory>

class TImage;
class TArray3D;

namespace view3d {

enum class SliceAxis { X, Y, Z };

// The slice through plane `position` of the axis: along X an nz x ny image
// with pixel (c, r) = v(position, r, c); along Y nx x nz with v(c, position, r),
// flipped top to bottom; along Z nx x ny with v(c, r, position). A complex
// volume gives the quantity of the view's combo box (modulus, phase, modulus
// square, real, imaginary part). The image is named after the axis, the
// quantity and the position. Null when the position lies outside the volume.
std::unique_ptr<TImage> ExtractVolumeSlice(const TArray3D& volume, SliceAxis axis, int position, int quantity);

}  // namespace view3d
