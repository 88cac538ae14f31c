#pragma once
// The scans of a STEM run: where the probe goes on the potential grid and
// which output pixel each position fills.
//
// Frame. The potential grid holds the cell at fractional (i/W, j/H) for
// pixel (i, j). An image shows an atom at fractional (x, y) at column x·W
// and at row (1 − y)·H from the top, like the exit-wave images; a scan
// area's top/left/bottom/right are fractions of that image (top from the
// top), a line's ends S and E fractions of the cell. Positions lie a whole
// number of scan steps from the area's corner or from S (E is not scanned).

#include <QString>

#include <vector>

struct STEMScanPosition {
  int probeX = 0, probeY = 0;  // probe centre, pixels of the potential grid
  int output = 0;              // output pixel index (row-major)
};

struct STEMScanLayout {
  int width = 0, height = 0;  // output pixels
  double stepLength = 0.0;    // Å between neighbouring positions along a line
  std::vector<STEMScanPosition> positions;
};

// The area scan of a potential grid of potNx × potNy pixels, step pixels
// apart, over the area (fractions of the image: top, left, bottom, right).
STEMScanLayout STEMAreaScan(int potNx, int potNy, int step, double top, double left, double bottom, double right);

// The line scan from S to E (fractions of the cell) on a grid of pixels dx ×
// dy Å with axes at gamma (radians): its length L from the real-space
// metric, n = trunc(L / d̄) grid steps of d̄ = (dx + dy)/2, positions at
// k·step/n of E − S for k·step < n. Empty when n is 0.
STEMScanLayout STEMLineScan(int potNx, int potNy, double dx, double dy, double gamma, int step, const double start[2],
                            const double end[2]);

// The pixels per cell edge along one axis: a whole number of scan steps,
// the nearest to edge/sampling (at least one step).
int STEMPixelsPerCellEdge(double edge, double sampling, int step);

// The potential grid of one cell (edges a, b in Å) for a probe window of
// `width` Å on `size` pixels and a scan step of `step` pixels: every STEM
// run and the detectors it shows share it.
struct STEMCellSampling {
  int nx = 0, ny = 0;         // pixels per cell edge
  double dx = 0.0, dy = 0.0;  // Å per pixel
};
STEMCellSampling STEMCellGrid(double a, double b, double width, int size, int step);

struct STEMRecord;

// How far the probe reaches from its centre (Å) through a specimen of the
// given thickness: the widest ray of its aperture (defocus, Cs, C5) at the
// entrance and with the focus moved by the thickness either way, plus
// 3.4 λ/α, beyond which an aberration-free probe keeps 3 % of its intensity.
double STEMProbeReach(const STEMRecord& r, double thickness);

// The probe window is periodic; the cell's potential in it continues across
// its edges only when it holds whole cells along both axes. When it does
// not and the probe reaches past half its width, the scan's dark parts come
// out too bright (the probe's tails meet the cell where it breaks off): the
// message saying so, with the least window of this sampling that holds the
// probe; empty otherwise. a and b are the cell edges, step the scan step.
QString STEMProbeWindowWarning(const STEMRecord& r, double a, double b, double thickness, int step);
// The least window of this sampling, in steps of 32 points, that holds the
// probe when the window above is too small for it; 0 when it is not.
int STEMLeastProbeWindowPoints(const STEMRecord& r, double a, double b, double thickness, int step);

