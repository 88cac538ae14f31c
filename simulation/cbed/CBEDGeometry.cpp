#include "simulation/cbed/CBEDGeometry.h"

#include <algorithm>
#include <cmath>

#include "core/numeric/NumericHelpers.h"
#include "crystal/CBEDRecord.h"
#include "image/microscope/ElectronWavelength.h"
#include "simulation/specimen/TSpecimen.h"

double CBEDConvergenceMilliradians(double diskRadius, double kiloVolts) {
  if (!(diskRadius > 0.0) || !(kiloVolts > 0.0)) return 0.0;
  return 1000.0 * std::asin(std::min(1.0, ElectronWavelength(kiloVolts) * diskRadius));
}

QString CBEDConvergenceText(const CBEDRecord& record) {
  return QString::asprintf("Convergence semi-angle: %.3f mrad (disk radius %.4f 1/A)",
                           CBEDConvergenceMilliradians(double(record.diskRadius), double(record.voltage)),
                           double(record.diskRadius));
}

std::vector<CBEDBeamDirection> CBEDBeamDirections(int64_t radiusPixels) {
  std::vector<CBEDBeamDirection> directions;
  if (radiusPixels < 0) return directions;
  const int r = int(radiusPixels);
  for (int ky = -r; ky <= r; ++ky)
    for (int kx = -r; kx <= r; ++kx)
      if (int64_t(kx) * kx + int64_t(ky) * ky <= int64_t(r) * r) directions.push_back({kx, ky});
  return directions;
}

CBEDFrame::CBEDFrame(const CBEDRecord& record, const TSpecimen& specimen)
    : mHKLToPattern(record.hklToPattern), mGridToHKL(specimen.mLatticeTransform) {
  mPixelSize = record.OutputPixelSize();
  mLeft = record.imageCorners.topLeft[0];
  mTop = record.imageCorners.topLeft[1];
  PatternComponents(record.tiltDirection, 0.0, mTiltX, mTiltY);
  double ax, ay, bx, by;
  PatternComponents(mGridToHKL * TVector{1.0, 0.0, 0.0, 0.0}, 0.0, ax, ay);
  PatternComponents(mGridToHKL * TVector{0.0, 1.0, 0.0, 0.0}, 0.0, bx, by);
  const double determinant = ax * by - ay * bx;
  const double scale = std::hypot(ax, ay) * std::hypot(bx, by);
  mValid = std::isfinite(determinant) && scale > 0.0 && std::fabs(determinant) > 1e-9 * scale;
  if (mValid) {
    mInverse[0][0] = by / determinant;
    mInverse[0][1] = -bx / determinant;
    mInverse[1][0] = -ay / determinant;
    mInverse[1][1] = ax / determinant;
  }
}

void CBEDFrame::PatternComponents(const TVector& hkl, double w, double& x, double& y) const {
  const TMatrix& m = mHKLToPattern;
  x = m(0, 0) * hkl.x + m(0, 1) * hkl.y + m(0, 2) * hkl.z + m(0, 3) * w;
  y = m(1, 0) * hkl.x + m(1, 1) * hkl.y + m(1, 2) * hkl.z + m(1, 3) * w;
}

void CBEDFrame::PatternPosition(const TVector& hkl, double& x, double& y) const { PatternComponents(hkl, 1.0, x, y); }

void CBEDFrame::GridPatternPosition(int column, int row, double& x, double& y) const {
  PatternPosition(mGridToHKL * TVector{double(column), double(row), 0.0, 0.0}, x, y);
}

void CBEDFrame::OutputPixel(double x, double y, int& px, int& py) const {
  px = inear((x - mLeft) / mPixelSize);
  py = inear((mTop - y) / mPixelSize);
}

void CBEDFrame::TangentialWaveVector(int kx, int ky, double& x, double& y) const {
  x = -mTiltX + double(kx) * mPixelSize;
  y = -mTiltY + double(ky) * mPixelSize;
}

void CBEDFrame::GridLaueCentre(int kx, int ky, double& u, double& v) const {
  double x, y;
  TangentialWaveVector(kx, ky, x, y);
  u = -(mInverse[0][0] * x + mInverse[0][1] * y);
  v = -(mInverse[1][0] * x + mInverse[1][1] * y);
}
