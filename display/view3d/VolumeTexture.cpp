#include "display/view3d/VolumeTexture.h"

#include <QColor>

#include <algorithm>
#include <cmath>

#include "image/TArray3D.h"

namespace view3d {

TextureSize DetailSize(int nx, int ny, int nz, DetailLevel level) {
  const int divisor = level == DetailLevel::Low ? 16 : level == DetailLevel::Medium ? 8 : 4;
  auto side = [divisor](int n) { return n > 0 ? (n / divisor) * 4 : 0; };
  return {side(nx), side(ny), side(nz)};
}

double ComplexQuantityValue(float re, float im, int quantity) {
  const double r = re, i = im;
  switch (quantity) {
    case kShowPhase: return std::atan2(i, r);
    case kShowModulusSquare: return r * r + i * i;
    case kShowReal: return r;
    case kShowImaginary: return i;
    default: return std::sqrt(r * r + i * i);
  }
}

ValueRange DisplayedRange(const TArray3D& volume, int quantity) {
  if (!volume.isComplex) {
    VolumeExtrema e;
    volume.Extrema(e);
    return {e.minValue, e.maxValue};
  }
  ComplexVolumeExtrema e;
  volume.ComplexExtrema(e);
  switch (quantity) {
    case kShowPhase: return {double(e.minPhase), double(e.maxPhase)};
    case kShowModulusSquare: return {e.minModulus * e.minModulus, e.maxModulus * e.maxModulus};
    case kShowReal: return {e.minReal, e.maxReal};
    case kShowImaginary: return {e.minImaginary, e.maxImaginary};
    default: return {e.minModulus, e.maxModulus};
  }
}

double TextureLevels::blackLevel() const {
  return range.minimum + (range.maximum - range.minimum) * blackPercent / 100.0;
}

double TextureLevels::whiteLevel() const {
  return range.minimum + (range.maximum - range.minimum) * whitePercent / 100.0;
}

unsigned char RealTextureIndex(double value, const TextureLevels& levels) {
  const double minimum = levels.range.minimum;
  const double range = levels.range.maximum - minimum;
  // A constant quantity has no scale to place a value on.
  if (!(range > 0.0)) return 0;
  const double thresholdBlack = std::trunc((levels.blackLevel() - minimum) * 255.0 / range);
  const double thresholdWhite = std::trunc((levels.whiteLevel() - minimum) * 255.0 / range);
  const double index = std::trunc((value - minimum) * 256.0 / range);
  if (index < thresholdBlack) return 0;
  if (index > thresholdWhite) return 255;
  return static_cast<unsigned char>(std::clamp(index, 0.0, 255.0));
}

unsigned char ComplexTextureIndex(double value, const TextureLevels& levels) {
  const double black = levels.blackLevel();
  const double span = levels.whiteLevel() - black;
  if (!(span > 0.0)) return 0;
  const double index = std::trunc((value - black) * 256.0 / span);
  return static_cast<unsigned char>(std::clamp(index, 0.0, 255.0));
}

int BuildTexturePlanes(const TArray3D& volume, const TextureSize& size, int zStart, int zCount,
                       const TextureLevels& levels, int quantity, std::vector<unsigned char>& bytes) {
  if (!size.exists() || !volume.data) return zStart;
  const int zEnd = std::min(zStart + zCount, size.depth);
  bytes.resize(size_t(size.texels()), 0);
  auto step = [](int n, int side) { return std::max(1, n / side); };
  const int xStep = step(volume.nx, size.width);
  const int yStep = step(volume.ny, size.height);
  const int zStep = step(volume.nz, size.depth);
  const float* data = volume.data;
  for (int z = std::max(0, zStart); z < zEnd; ++z) {
    const int sz = z * zStep;
    if (sz >= volume.nz) continue;
    for (int y = 0; y < size.height; ++y) {
      const int sy = y * yStep;
      if (sy >= volume.ny) continue;
      unsigned char* out = bytes.data() + (size_t(z) * size.height + y) * size.width;
      for (int x = 0; x < size.width; ++x) {
        const int sx = x * xStep;
        if (sx >= volume.nx) continue;
        const int64_t voxel = VoxelNumber(volume, sx, sy, sz);
        out[x] = volume.isComplex
                     ? ComplexTextureIndex(ComplexQuantityValue(data[2 * voxel], data[2 * voxel + 1], quantity), levels)
                     : RealTextureIndex(data[voxel], levels);
      }
    }
  }
  return zEnd;
}

std::array<int, 256> LookupTable(double contrast, double brightness) {
  std::array<int, 256> table{};
  const double k = contrast, b = brightness;
  for (int i = 0; i < 256; ++i) {
    if (k == 0.0) {
      table[i] = 255;
      continue;
    }
    const double sum = k > 0.0 ? i * k + ((k + 1.0) * b - k) * 255.0 : i * k + (1.0 - k) * (b * 255.0);
    const float narrowed = std::clamp(static_cast<float>(sum), 0.0f, 255.0f);
    table[i] = int(std::lround(narrowed));
  }
  return table;
}

double ContrastOfSlider(int value, double presentContrast) {
  const double contrast = value / (100.001 - value);
  return presentContrast < 0.0 ? -contrast : contrast;
}

static QRgb BaseColor(int table, int i) {
  switch (table) {
    case 2:
      if (i <= 84) return qRgb(i * 255 / 84, 0, 0);
      if (i <= 169) return qRgb(255, (i - 85) * 255 / 84, 0);
      return qRgb(255, 255, std::min(255, (i - 170) * 255 / 84));
    case 3: {
      QColor colour;
      colour.setHsvF(float(i / 255.0), 1.0f, 1.0f, 1.0f);
      float r = 0, g = 0, b = 0;
      colour.getRgbF(&r, &g, &b);
      return qRgb(int(r * 255), int(g * 255), int(b * 255));
    }
    default: return qRgb(i, i, i);
  }
}

std::array<QRgb, 256> BaseColorTable(int table, int firstOpaque, int lastOpaque) {
  std::array<QRgb, 256> colours{};
  for (int i = 0; i < 256; ++i) {
    const int alpha = i >= firstOpaque && i <= lastOpaque ? 255 : 0;
    const QRgb c = BaseColor(table, i);
    colours[i] = qRgba(qRed(c), qGreen(c), qBlue(c), alpha);
  }
  return colours;
}

std::array<QRgb, 256> OutputColorTable(const std::array<QRgb, 256>& shown, const std::array<int, 256>& lookup,
                                       const std::array<QRgb, 256>& base) {
  std::array<QRgb, 256> colours{};
  for (int i = 0; i < 256; ++i) {
    const QRgb c = shown[size_t(std::clamp(lookup[i], 0, 255))];
    colours[i] = qRgba(qRed(c), qGreen(c), qBlue(c), qAlpha(base[i]));
  }
  return colours;
}

int SliceIndex(int sliderValue, int n, int textureSide) {
  if (textureSide <= 0) return -1;
  const int divisor = std::max(1, n / textureSide);
  return std::clamp(sliderValue / divisor, 0, textureSide - 1);
}

BackgroundBuild::BackgroundBuild(TextureSize medium, TextureSize high, int mediumDone, int highDone,
                                 PlaneBuilder build)
    : medium_(medium), high_(high), mediumDone_(mediumDone), highDone_(highDone), build_(std::move(build)) {}

BackgroundBuild::Step BackgroundBuild::Tick() {
  if (!running_) return Step::Idle;
  if (!mediumReady_) {
    if (!medium_.exists()) {
      running_ = false;
      return Step::Stopped;
    }
    if (mediumDone_ < medium_.depth) {
      mediumDone_ = build_(DetailLevel::Medium, mediumDone_, 2);
      return Step::BuiltPlanes;
    }
    mediumReady_ = true;
    return Step::MediumReady;
  }
  if (!highReady_) {
    if (!high_.exists()) {
      running_ = false;
      return Step::Stopped;
    }
    if (highDone_ < high_.depth) {
      highDone_ = build_(DetailLevel::High, highDone_, 1);
      return Step::BuiltPlanes;
    }
    highReady_ = true;
    running_ = false;
    return Step::HighReady;
  }
  return Step::Idle;
}

}  // namespace view3d
