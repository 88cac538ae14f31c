#pragma once
// Images for the lattice views and the Fourier analysis window: transforms
// with sharp spots at chosen frequencies, and crystal images summed from the
// plane-group structure factors of tests/analysis/data/lattice_window_images.txt.

#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

class TImage;

// The application object made, and the peak form and the aperture the
// lattice tools set put back after each test.
class LatticeGlobalsTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

private:
  int mPeakForm = 1;
  float mAperture = 1024.0f;
};

// The Fourier transform of 1 + Σ cos 2π(fx·x + fy·y)/n: spots at the centre
// ± (fx, fy). Calibration per pixel and unit as given.
std::unique_ptr<TImage> SpotTransform(int n, const std::vector<std::pair<int, int>>& frequencies,
                                      float calibration = 1.0f, int unit = 3);

// A real n × n image of the 17-group numbering's group, its reflections
// (h, k) placed at h·u + k·v (cycles per image); the reflections listed in
// `dropped` (and their Friedel mates) left out. u and v default to those of
// the data file (for n = 128).
struct CrystalLattice {
  double ux = 0, uy = 0, vx = 0, vy = 0;
};
std::unique_ptr<TImage> PlaneGroupImage(int group, int n, const CrystalLattice* lattice = nullptr,
                                        const std::vector<std::pair<int, int>>& dropped = {}, int maxIndex = 99);
// The lattice vectors of the group in the data file.
CrystalLattice PlaneGroupLattice(int group);

class QWidget;
class TLatticeImageWidget;

// Marks the spots (h1, k1) and (h2, k2) of the lattice (u, v about the
// centre of the view's transform) with tools 1 and 2 of a two-spot window,
// types their indices into the form and refines the lattice. Window: a
// lattice window with View(), setCurrentTool(int) and doRefineLattice().
void MarkTwoSpots(QWidget* form, TLatticeImageWidget* view, const CrystalLattice& l, int h1, int k1, int h2, int k2);
template <class Window>
void MarkAndRefine(Window* window, const CrystalLattice& l, int h1, int k1, int h2, int k2) {
  window->setCurrentTool(1);
  MarkTwoSpots(window, window->View(), l, h1, k1, h2, k2);
  window->doRefineLattice();
}

// Runs python3 with the arguments (a check script and its inputs): fails
// the test with the script's output unless it exits 0; exit 77 (a module
// missing) skips it.
void RunCheckScript(const QStringList& arguments);
