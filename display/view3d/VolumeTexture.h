#pragma once
// The arithmetic of the 3-D volume view, free of any graph: the texture
// sizes of the three detail levels, the mapping of voxel values to 8-bit
// texture indices through the black and white levels, the brightness and
// contrast look-up table, the three base colour tables, the slice-plane
// index of a slider and the background build of the finer levels. The view
// hands the bytes and colours made here to the toolkit's volume item.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <QRgb>

#include "image/TArray3D.h"

namespace view3d {

// The number of voxel (x, y, z): x fastest, then y, then z.
inline int64_t VoxelNumber(const TArray3D& volume, int x, int y, int z);

enum class DetailLevel { Low, Medium, High };

// Texture width, height and depth of one detail level: each source
// dimension n gives (n / divisor) x 4 with divisor 16, 8 or 4, so every side
// is a multiple of 4. A level with a side of 0 does not exist.
struct TextureSize {
  int width = 0, height = 0, depth = 0;
  bool exists() const { return width > 0 && height > 0 && depth > 0; }
  int64_t texels() const { return int64_t(width) * height * depth; }
};
TextureSize DetailSize(int nx, int ny, int nz, DetailLevel level);

// The quantity shown of a complex volume, in the order of the view's combo box.
enum ComplexQuantity : int { kShowModulus = 0, kShowPhase = 1, kShowModulusSquare = 2, kShowReal = 3, kShowImaginary = 4 };
double ComplexQuantityValue(float re, float im, int quantity);

// The range of the quantity shown: the extrema of a real volume; for a
// complex one those of the chosen quantity (the modulus square uses the
// squares of the modulus extrema).
struct ValueRange {
  double minimum = 0.0, maximum = 0.0;
};
ValueRange DisplayedRange(const TArray3D& volume, int quantity);

// Levels in percent of the range (the view moves them in whole percents).
struct TextureLevels {
  ValueRange range;
  int blackPercent = 0;
  int whitePercent = 100;
  double blackLevel() const;
  double whiteLevel() const;
};

// Real data: the index on the full minimum-to-maximum scale, cut to 0 below
// the black level and 255 above the white level. Complex data: black to
// white stretched over 0 to 255. A range of 0 gives index 0.
unsigned char RealTextureIndex(double value, const TextureLevels& levels);
unsigned char ComplexTextureIndex(double value, const TextureLevels& levels);

// Builds planes zStart .. zStart + zCount - 1 (at most the depth) of a level
// by nearest-sample subsampling of the volume into bytes (x fastest, then y,
// then z; width x height x depth of them). Returns the first plane not built.
int BuildTexturePlanes(const TArray3D& volume, const TextureSize& size, int zStart, int zCount,
                       const TextureLevels& levels, int quantity, std::vector<unsigned char>& bytes);

// The index-to-index map of brightness b (0 to 1) and contrast k (its sign
// the inversion): identity at b = 0.5, k = 1; k = 0 maps everything to 255.
std::array<int, 256> LookupTable(double contrast, double brightness);
// The contrast of a slider value 0 to 100: value / (100.001 - value), negative
// when the present contrast is (an inversion survives).
double ContrastOfSlider(int value, double presentContrast);

// The base colour tables 1 (grey), 2 (black-red-yellow-white) and 3 (hue
// circle); indices outside firstOpaque .. lastOpaque get alpha 0.
std::array<QRgb, 256> BaseColorTable(int table, int firstOpaque = 0, int lastOpaque = 255);
// The table given to the volume: entry i takes the colour shown at
// lookup[i] with the alpha of base entry i.
std::array<QRgb, 256> OutputColorTable(const std::array<QRgb, 256>& shown, const std::array<int, 256>& lookup,
                                       const std::array<QRgb, 256>& base);

// The slice plane of a slider value along an axis of n voxels shown with a
// texture side of textureSide texels; -1 when there is no texture.
int SliceIndex(int sliderValue, int n, int textureSide);

// The background build of the medium and high levels, one step per timer
// tick: two medium planes or one high plane, then the level's "ready" step.
class BackgroundBuild {
public:
  enum class Step { BuiltPlanes, MediumReady, HighReady, Stopped, Idle };
  // build(level, zStart, zCount) builds planes and returns the first not built.
  using PlaneBuilder = std::function<int(DetailLevel, int, int)>;
  BackgroundBuild(TextureSize medium, TextureSize high, int mediumDone, int highDone, PlaneBuilder build);
  Step Tick();
  bool mediumReady() const { return mediumReady_; }
  bool highReady() const { return highReady_; }
  bool running() const { return running_; }

private:
  TextureSize medium_, high_;
  int mediumDone_ = 0, highDone_ = 0;
  bool mediumReady_ = false, highReady_ = false, running_ = true;
  PlaneBuilder build_;
};

inline int64_t VoxelNumber(const TArray3D& volume, int x, int y, int z) {
  return x + int64_t(volume.nx) * (y + int64_t(volume.ny) * z);
}

}  // namespace view3d
