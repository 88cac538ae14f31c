#include "crystal/TSurface.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "crystal/TCrystal.h"
#include "image/TArray3D.h"
#include "image/TImage3D.h"

namespace {

std::function<void(TImage3D*)>& SurfaceDisplay() {
  static std::function<void(TImage3D*)> display;
  return display;
}

// Volumes are addressed with 32-bit voxel counts.
constexpr int64_t kMaxVoxels = std::numeric_limits<int32_t>::max() / 2;

struct SurfaceAtom {
  float x, y, z, r;
};

// The atoms binned into cubic cells at least as wide as the farthest reach
// of any shell, so that a voxel needs to test only the atoms listed in its
// own cell. Each atom is listed in every cell its reach touches, in view
// order, so the first atom that claims a voxel is the same as in a plain
// loop over all atoms.
class AtomGrid {
public:
  AtomGrid(const std::vector<SurfaceAtom>& atoms, const float* minimum, const float* maximum) : mAtoms(atoms) {
    float reach = 0.25f;
    for (const SurfaceAtom& a : atoms) reach = std::max(reach, Reach(a));
    mCell = reach;
    for (int k = 0; k < 3; ++k) {
      mOrigin[k] = minimum[k];
      mCount[k] = std::max(1, int(std::ceil((maximum[k] - minimum[k]) / mCell)) + 1);
    }
    mCells.resize(size_t(mCount[0]) * size_t(mCount[1]) * size_t(mCount[2]));
    for (size_t i = 0; i < atoms.size(); ++i) {
      const SurfaceAtom& a = atoms[i];
      const float r = Reach(a);
      const float centre[3] = {a.x, a.y, a.z};
      int lo[3], hi[3];
      for (int k = 0; k < 3; ++k) {
        lo[k] = CellIndex(k, centre[k] - r);
        hi[k] = CellIndex(k, centre[k] + r);
      }
      for (int cz = lo[2]; cz <= hi[2]; ++cz)
        for (int cy = lo[1]; cy <= hi[1]; ++cy)
          for (int cx = lo[0]; cx <= hi[0]; ++cx) mCells[Flat(cx, cy, cz)].push_back(uint32_t(i));
    }
  }

  const std::vector<uint32_t>& AtomsNear(float x, float y, float z) const {
    return mCells[Flat(CellIndex(0, x), CellIndex(1, y), CellIndex(2, z))];
  }

private:
  // The shell condition |p - a|^2 - r^2 < r/2 reaches out to this distance.
  static float Reach(const SurfaceAtom& a) { return std::sqrt(a.r * a.r + 0.5f * a.r) + 0.01f; }
  int CellIndex(int axis, float v) const {
    const int i = int(std::floor((v - mOrigin[axis]) / mCell));
    return std::clamp(i, 0, mCount[axis] - 1);
  }
  size_t Flat(int x, int y, int z) const { return size_t(x) + size_t(mCount[0]) * (size_t(y) + size_t(mCount[1]) * size_t(z)); }

  const std::vector<SurfaceAtom>& mAtoms;
  float mOrigin[3] = {0, 0, 0};
  float mCell = 1.0f;
  int mCount[3] = {1, 1, 1};
  std::vector<std::vector<uint32_t>> mCells;
};

}  // namespace

void SetCrystalSurfaceDisplay(std::function<void(TImage3D*)> display) { SurfaceDisplay() = std::move(display); }

TSurface::TSurface(TCrystal* crystal) : mCrystal(crystal) {
  CreateFromCrystal();
  if (!mVolume) return;
  TImage3D* image = nullptr;
  try {
    image = new TImage3D(mVolume);
  } catch (...) {
    PutOutOfMemory("showing the crystal's surface volume");
    return;
  }
  image->SetName("Crystal Surface");
  if (SurfaceDisplay()) {
    SurfaceDisplay()(image);
  } else {
    Report(QString("Crystal Surface: a volume of %1 x %2 x %3 voxels of %4 A (no volume display to show it)")
               .arg(image->width).arg(image->height).arg(image->depth).arg(mGridStep));
    delete image;
  }
}

TSurface::~TSurface() { delete mVolume; }

void TSurface::CreateFromCrystal() {
  delete mVolume;
  mVolume = nullptr;
  mGridStep = 0.25f;
  const std::span<SAtom> shown = mCrystal ? mCrystal->ScreenAtoms() : std::span<SAtom>();
  const int numAtoms = int(shown.size());
  if (numAtoms <= 0) {
    PutMessage("The crystal view has no atoms, so there is no surface to show.");
    return;
  }
  std::vector<SurfaceAtom> atoms;
  atoms.reserve(size_t(numAtoms));
  for (int i = 0; i < numAtoms; ++i) {
    const SAtom& s = shown[size_t(i)];
    atoms.push_back({float(s.viewX), float(s.viewY), float(s.viewZ), float(s.atom.radius)});
  }
  for (int k = 0; k < 3; ++k) {
    mMinimum[k] = std::numeric_limits<float>::max();
    mMaximum[k] = std::numeric_limits<float>::lowest();
  }
  for (const SurfaceAtom& a : atoms) {
    const float p[3] = {a.x, a.y, a.z};
    for (int k = 0; k < 3; ++k) {
      mMinimum[k] = std::min(mMinimum[k], p[k] - a.r);
      mMaximum[k] = std::max(mMaximum[k], p[k] + a.r);
    }
  }
  int n[3];
  int64_t voxels = 1;
  for (int k = 0; k < 3; ++k) {
    mMinimum[k] -= 1.0f;
    mMaximum[k] += 1.0f;
    const double size = double(mMaximum[k] - mMinimum[k]) * 4.0;
    if (!std::isfinite(size) || size < 1.0 || size > double(kMaxVoxels)) {
      PutMessage("The crystal view is too large (or not finite) to make its surface volume.");
      return;
    }
    n[k] = int(size);
    voxels *= n[k];
    if (voxels > kMaxVoxels) {
      PutMessage("The crystal view is too large to make its surface volume.");
      return;
    }
  }
  try {
    mVolume = new TArray3D(n[0], n[1], n[2], RealArraySpace);
  } catch (...) {
    mVolume = nullptr;
    PutOutOfMemory("making the crystal's surface volume");
    return;
  }
  std::fill(mVolume->data, mVolume->data + mVolume->FloatCount(), 0.0f);

  const AtomGrid grid(atoms, mMinimum, mMaximum);
  float pz = mMinimum[2];
  for (int k = 0; k < n[2]; ++k, pz += mGridStep) {
    float py = mMinimum[1];
    for (int j = 0; j < n[1]; ++j, py += mGridStep) {
      float px = mMinimum[0];
      for (int i = 0; i < n[0]; ++i, px += mGridStep) {
        for (uint32_t index : grid.AtomsNear(px, py, pz)) {
          const SurfaceAtom& a = atoms[index];
          const float dx = px - a.x, dy = py - a.y, dz = pz - a.z;
          const float q = dx * dx + dy * dy + dz * dz - a.r * a.r;
          if (q >= 0.0f && q < 2.0f * a.r * mGridStep) {
            mVolume->data[i + int64_t(n[0]) * (j + int64_t(n[1]) * k)] = a.r;
            break;
          }
        }
      }
    }
  }
}
