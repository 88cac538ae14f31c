#pragma once
// What every potential route of a specimen shares: the voltage its
// absorptive factors use, the grid checks, the band limits and the kernel
// request over the specimen's atoms. Interface thread (the checks report).

#include <fftw3.h>

#include <vector>

#include "simulation/potential/PotentialKernel.h"

class TArray;
class TArray3D;
class TMicroscope;
class TProgressClient;
class TSimulation;
class TSpecimen;

// The simulation a specimen belongs to (TSpecimen::mSimulation) is an object
// of the multislice library above this one. The potentials read two things
// of it, its microscope and its progress counters, through these answers.
// The multislice library installs them as the program starts (TSimulation.cpp
// holds the simulation's virtual table, so every program that makes a
// simulation links it): whenever a specimen has a simulation, they are there.
struct SimulationOfSpecimen {
  const TMicroscope* (*microscope)(const TSimulation* simulation) = nullptr;
  TProgressClient* (*progress)(TSimulation* simulation) = nullptr;
};
void SetSimulationOfSpecimen(const SimulationOfSpecimen& answers);
// The progress counters of the simulation; null without one.
TProgressClient* SimulationProgress(TSimulation* simulation);

struct PotentialVoltage {
  double kiloVolts = 300.0;
  double wavelength = 0.019;
};
// E0 (kV) and lambda (A) of the simulation's microscope; 300 kV and 0.019 A
// without a simulation or microscope. The absorptive factors and the Lenz
// term depend on them.
PotentialVoltage VoltageOf(const TSimulation* simulation);

// Size and cell checks of the 2-D (nz = 0) and 3-D routes; each failure shows
// its message and gives false.
bool CheckPotentialGrid(const TSpecimen& specimen, int nx, int ny, int nz, bool checkWidth);

// |g|^2 limits: in the plane, the circle inside the grid's reciprocal cell,
// min((nx/2 - 1) a* sin gamma*, (ny/2 - 1) b* sin gamma*); in 3-D the sphere
// inside min((nx/2 - 1)/a, (ny/2 - 1)/b, (nz/2 - 1)/c).
double PlaneBandLimit2(const TSpecimen& specimen, int nx, int ny);
double VolumeBandLimit2(const TSpecimen& specimen, int nx, int ny, int nz);

// A kernel request over all the specimen's atoms, with its absorption and the
// voltage given.
PotentialKernelRequest SpecimenKernelRequest(const TSpecimen& specimen, PotentialForm form, int nx, int ny, int nz,
                                             const PotentialVoltage& voltage);

// Brings the specimen's scattering-factor records up to its atom types
// (interface thread, before workers read them).
void EnsureScatteringRecords(TSpecimen& specimen);

// Fills the specimen's reflection table from the reflections a kernel met:
// the 400 of the shortest g (all when fewer); none leaves the table as it was.
void FillReflectionTable(TSpecimen& specimen, std::vector<KernelReflection> found);

// Threads the routes use (the engine hooks' thread count).
int PotentialThreadCount();

// Shares of the atoms: task i of T takes [i*floor(N/T), (i+1)*floor(N/T)),
// the last one up to N.
void AtomShare(int numAtoms, int index, int count, int* begin, int* end);

// The inverse transform of a route's coefficients, in place and on the part threads
// (ParallelTransform); the array is then real-space storage. False, with a
// message, when no plan could be made.
bool TransformToRealSpace(TArray* potential, int threads);
bool TransformToRealSpace(TArray3D* potential, int threads);

// Progress of a potential is counted in kernel rows: one cycle per row (nx
// for the whole kernel), and for the inverse transform that follows as many
// cycles as it is worth in rows by operation count (N log2 N butterflies
// against ny columns x orders x atoms per row), at least one. A count of
// rows alone reaches its end before the transform has begun. nz is 1 for a
// plane; atoms is the number the kernel sums over.
int TransformCycles(int nx, int ny, int nz, int atoms);

// The request's coefficients into the cleared array, then TransformToRealSpace
// at the request's thread count. False when stopped (the array keeps the
// coefficients of the rows finished) or without a plan.
bool KernelThenTransform(const PotentialKernelRequest& request, TArray* potential);
bool KernelThenTransform(const PotentialKernelRequest& request, TArray3D* potential);

// An in-place backward complex 3-D plan (nz x ny x nx) that tasks share.
class FloatVolumePlan {
public:
  FloatVolumePlan(int nx, int ny, int nz);
  ~FloatVolumePlan();
  FloatVolumePlan(const FloatVolumePlan&) = delete;
  FloatVolumePlan& operator=(const FloatVolumePlan&) = delete;
  fftwf_plan backward = nullptr;
};
