#pragma once
// Task functions of the concurrent potential routes. A route makes one work
// array per task, hangs a TPotentialTaskRecord on it (TArray::info,
// TArray3D::taskRecord), runs the task function on every array on the
// engine's part threads with one shared backward plan, and sums or stores the arrays.
// A task zeroes its array, fills the coefficients of its atoms with the
// potential kernel, transforms the array in place (unnormalised) and marks it
// real-space. Tasks read the specimen and write only their own array; the
// creator brings the scattering-factor records up to date before the run.

#include <fftw3.h>

#include <cstdint>

class TArray;
class TArray3D;
class TSimulation;
class TSpecimen;

struct TPotentialTaskRecord {
  TSimulation* simulation = nullptr;  // its microscope gives E0 and lambda (else the specimen's)
  TSpecimen* specimen = nullptr;
  int32_t index = 0;  // the slice, or the share of the atoms
  int32_t count = 1;  // slices, or tasks
  int32_t reserved = 0;
  float cellC = 0.0f;
  float sliceThickness = 0.0f;
};

// The mean potential of slice `index` of `count` equal slabs of the cell,
// from the atoms of that slab (SlabOfHeight), with the specimen's absorption.
void Calculate2DPotential(TArray* array, fftwf_plan plan);
// The projected potential of share `index` of `count` of the atoms.
void CalculateFull2DPotential(TArray* array, fftwf_plan plan);
// The 3-D potential of share `index` of `count` of the atoms (nx x ny x nz);
// a stop (gAbort) leaves the coefficients untransformed.
void CalculateFull3DPotential(TArray3D* array, fftwf_plan plan);

// The atoms of a slice of `count` by height, as the slice task takes them
// (SlabOfHeight, crystal/SlabMembership.h).
bool AtomInSlice(double zFraction, double cellC, int index, int count);
