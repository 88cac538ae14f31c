#pragma once
// From the two geometric phase images P1 (at g1) and P2 (at g2) of a W x H
// lattice image: the displacement field, the distortion and strain, and the
// local lattice vectors. Images are row-major, row 0 at the top.
//
// Two y conventions meet here, as the analysis window shows them:
//   - displacements ("ux", "uy") and lattice vectors count y upwards;
//   - distortion and strain count y along rows (downwards), so their uy is
//     the opposite of the "uy" image, and the rigid rotation's sign follows.
// Reflections are given relative to the centre of the power spectrum with y
// along rows, as picked.

#include <memory>
#include <vector>

#include "analysis/gpa/GeometricPhase.h"

// Pixel arrays whose new elements are left unset: every function here
// writes each pixel on the part threads, so the pages are first touched there, in
// parallel, rather than zeroed first on the calling thread. Their memory
// comes from AllocatePixelBlock (huge pages for the large ones).
using GPAPixels = std::vector<float, UnsetElementAllocator<float>>;

struct GPAPlaneVector {
  double x = 0, y = 0;
};

// ux = k·(G2y·P1 − G1y·P2), uy = k·(G2x·P1 − G1x·P2), k = −1/(2π·D),
// D = G1x·G2y − G2x·G1y: the solution of Pi = −2π(Gix·ux − Giy·uy). For the
// picture form G1, G2 are the reflections in reciprocal units (ux, uy come
// out in the matching length unit); for the lattice form the Miller indices
// (h, k) of g1 and g2 (ux along a in units of a, uy along −b). False, with
// nothing written, when D is 0.
bool GeometricPhaseDisplacements(const float* p1, const float* p2, int width, int height, GPAPlaneVector g1,
                                 GPAPlaneVector g2, GPAPixels& ux, GPAPixels& uy);
inline bool GeometricPhaseDisplacements(const std::vector<float>& p1, const std::vector<float>& p2, int width,
                                        int height, GPAPlaneVector g1, GPAPlaneVector g2, GPAPixels& ux,
                                        GPAPixels& uy) {
  return GeometricPhaseDisplacements(p1.data(), p2.data(), width, height, g1, g2, ux, uy);
}

// The gradient of a phase image in cycles per pixel along rows (x) and down
// columns (y), sin of the neighbour differences over 2π, so that wraps of 2π
// do not count; the last column (row) repeats the one before it.
void GeometricPhaseGradients(const std::vector<float>& phase, int width, int height, std::vector<float>& dx,
                             std::vector<float>& dy);

struct GPADistortion {
  GPAPixels dxx, dxy, dyx, dyy;
};

// The distortion matrix Dij = δij + ∂ui/∂xj (y along rows) of the field
// u = −G⁻¹P/2π, g1 and g2 in Fourier pixels from the centre, the gradients
// taken per pixel. pixelAspect = sx/sy, the calibrated pixel width over its
// height, brings the off-diagonal terms to physical axes (Dxy·sx/sy,
// Dyx·sy/sx). False, with nothing written, when g1 is parallel to g2.
bool GeometricPhaseDistortion(const float* p1, const float* p2, int width, int height, GPAPlaneVector g1,
                              GPAPlaneVector g2, double pixelAspect, GPADistortion& d);
inline bool GeometricPhaseDistortion(const std::vector<float>& p1, const std::vector<float>& p2, int width,
                                     int height, GPAPlaneVector g1, GPAPlaneVector g2, double pixelAspect,
                                     GPADistortion& d) {
  return GeometricPhaseDistortion(p1.data(), p2.data(), width, height, g1, g2, pixelAspect, d);
}

// The strain outputs of a distortion: exx = Dxx − 1, eyy = Dyy − 1,
// exy = (Dxy + Dyx)/2, the rigid rotation ω = (Dxy − Dyx)/2, the principal
// strain angle θ = atan2(2exy, exx − eyy)/2 and the principal strains
// e1,2 = (exx + eyy)/2 ± √((exx − eyy)²/4 + exy²). The symmetric strain is
// always made, the others as asked (left empty otherwise).
struct GPAStrain {
  GPAPixels exx, exy, eyy, rotation, angle, e1, e2;
};
GPAStrain GeometricPhaseStrain(const GPADistortion& d, bool rotation = true, bool angle = true,
                               bool principal = true);

// The local lattice vectors a and b. The local reciprocal vectors are
// Gi + ∇Pi/2π, the gradients in cycles per pixel divided by the pixel size
// (pixelSize x and y, in the length unit whose reciprocal G1, G2 are given
// in), so a and b come out in that unit; y of G along rows. a = h1·r1 + h2·r2
// and b = k1·r1 + k2·r2 with r1, r2 dual to the local g1, g2; ay and by count
// upwards. Pixels where the local vectors are parallel hold 0. False, with
// nothing written, when g1 ∥ g2 or h1·k2 − k1·h2 = 0.
struct GPALattice {
  GPAPixels ax, ay, bx, by;
};
bool GeometricPhaseLocalLattice(const std::vector<float>& p1, const std::vector<float>& p2, int width, int height,
                                GPAPlaneVector g1, GPAPlaneVector g2, GPAPlaneVector pixelSize, int h1, int k1,
                                int h2, int k2, GPALattice& lattice);
