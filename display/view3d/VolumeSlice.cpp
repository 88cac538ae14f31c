#include "display/view3d/VolumeSlice.h"

#include <QString>

#include <cmath>

#include "display/view3d/VolumeTexture.h"
#include "image/TArray3D.h"
#include "image/TImage.h"

namespace view3d {

namespace {

const char* QuantityName(int quantity) {
  switch (quantity) {
    case kShowPhase: return "Image Phase";
    case kShowModulusSquare: return "Image Modulus Square";
    case kShowReal: return "Image Real";
    case kShowImaginary: return "Image Imaginary";
    default: return "Image Modulus";
  }
}

float VoxelQuantity(const TArray3D& volume, int x, int y, int z, int quantity) {
  const int64_t voxel = VoxelNumber(volume, x, y, z);
  if (!volume.isComplex) return volume.data[voxel];
  const float re = volume.data[2 * voxel], im = volume.data[2 * voxel + 1];
  switch (quantity) {
    case kShowPhase: return std::atan2(im, re);
    case kShowModulusSquare: return re * re + im * im;
    case kShowReal: return re;
    case kShowImaginary: return im;
    default: return std::sqrt(re * re + im * im);
  }
}

}  // namespace

std::unique_ptr<TImage> ExtractVolumeSlice(const TArray3D& volume, SliceAxis axis, int position, int quantity) {
  const int extent = axis == SliceAxis::X ? volume.nx : axis == SliceAxis::Y ? volume.ny : volume.nz;
  if (!volume.data || position < 0 || position >= extent) return nullptr;
  const int width = axis == SliceAxis::X ? volume.nz : volume.nx;
  const int height = axis == SliceAxis::Z ? volume.ny : axis == SliceAxis::X ? volume.ny : volume.nz;
  auto image = std::make_unique<TImage>(width, height, nullptr, 90.0f, FloatData);
  float* pixels = image->mData;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      float value = 0.0f;
      switch (axis) {
        case SliceAxis::X: value = VoxelQuantity(volume, position, r, c, quantity); break;
        case SliceAxis::Y: value = VoxelQuantity(volume, c, position, r, quantity); break;
        case SliceAxis::Z: value = VoxelQuantity(volume, c, r, position, quantity); break;
      }
      pixels[size_t(r) * width + c] = value;
    }
  }
  if (axis == SliceAxis::Y) image->FlipVertical();
  const char* axisName = axis == SliceAxis::X ? "X" : axis == SliceAxis::Y ? "Y" : "Z";
  const QString quantityName = volume.isComplex ? QuantityName(quantity) : "Image";
  image->SetName(QString("%1: Slice at %2 = %3").arg(quantityName, axisName).arg(position));
  return image;
}

}  // namespace view3d
