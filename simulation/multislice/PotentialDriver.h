#pragma once
// The pieces of the simulation's potential driver (TSimulation::
// CalculatePotential, PotentialDriver.cpp) that other code and the tests use.

#include <functional>

class FFTWFloatPlanPair;
class TArray;
class TArray3D;
class TSpecimen;

// The routes of the driver:
//   1  3-D, Shift held: serial full 3-D potential, slab means
//   2  3-D, concurrent: full 3-D potential by shares of the atoms, slab means
//   3  3-D, serial, one plane per slice: serial full 3-D potential, slab means
//   4  3-D, serial, otherwise: each slab mean by the slab kernel
//   5  2-D, concurrent, sub-slices: one task per slab
//   6  2-D, concurrent, whole cell: shares of the atoms, one record
//   7  2-D, serial, sub-slices: the sub-slice sequence, one record per slab
//   8  2-D, serial, whole cell: one record
// Every 3-D route writes the same slab means; 5 equals 7 and 6 equals 8.
enum PotentialRoute : int {
  kRouteSerial3DShift = 1,
  kRouteConcurrent3D = 2,
  kRouteSerial3DPlanes = 3,
  kRouteSlabs3D = 4,
  kRouteConcurrentSubSlices = 5,
  kRouteConcurrent2D = 6,
  kRouteSerialSubSlices = 7,
  kRouteSerial2D = 8
};

// Cells of at least this many atoms show a progress display when the
// driver reports: the whole-cell serial route and the sub-slice routes.
constexpr int kProgressAtomsSingleSlice = 201;
constexpr int kProgressAtomsSubSlices = 501;

// Sub-slices are in force for the full 3-D cell with more than one slice, or
// with the slice option set.
bool SubSlicing(const TSpecimen& specimen);

// The number of planes a full 3-D potential needs along c so that it holds
// every coefficient a slab mean of an nx x ny grid uses: at least nz.
int VolumePlanesForSlabs(const TSpecimen& specimen, int nx, int ny, int nz);

// The means over the `count` slabs of the cell of a real-space 3-D potential
// (complex nx x ny x nz): the coefficients inside the plane band limit of
// the grid, each order l along c weighted by the slab mean of exp(2 pi i l z),
// so they equal the slab kernel's. The volume is left as its coefficients.
// Each mean goes into slab (complex nx x ny, real space) and then to take;
// false when take answered false.
bool VolumeSlabMeans(const TSpecimen& specimen, TArray3D* volume, int count, TArray* slab,
                     const std::function<bool(int index, TArray* slab)>& take);
// The same means of all `count` slabs at once from a volume's coefficients
// as the kernel writes them (complex, FFT order, unnormalised), into
// slabs[0..count) (complex nx x ny, real space) by the grid's plans.
void SlabMeansOfCoefficients(const TSpecimen& specimen, const TArray3D& coefficients, int count, TArray* const* slabs,
                             const FFTWFloatPlanPair& plans);
