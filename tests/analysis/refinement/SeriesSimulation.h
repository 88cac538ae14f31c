#pragma once
// A small simulation of 3 foci × 2 thicknesses for the comparison tests,
// and the comparison settings held for one test.

#include "analysis/refinement/TMicroscopeRefinement.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "crystal/TCrystal.h"
#include "image/TImage.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CellImageRows.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace comparison_test_support {

// A 32 × 32 simulation of a two-atom cell: foci −300, −200, −100 Å,
// thicknesses 4 and 8 Å, its images and exit waves calculated.
struct SeriesSimulation {
  CapturingMessageSink quiet;  // the engine's log
  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  TVector zone{0, 0, 1, 0};
  std::unique_ptr<TSpecimen> specimen;
  TMicroscope microscope;
  TSimulation s;

  SeriesSimulation() {
    EnsureCrystalResources();
    gAbort = false;
    crystal.reset(MakeCrystal(8.0, 8.0, 2.0, 90, 90, 90, 1, false, {{"Cu", 0.1, 0.2, 0}, {"O", 0.6, 0.4, 0}}));
    specimen = std::make_unique<TSpecimen>(crystal.get(), zone, false);
    microscope.SetVoltage(200.0f);
    microscope.delta = 20.0f;
    s.fSpecimen = specimen.get();
    s.fMicroscope = &microscope;
    s.fZoneAxis = zone;
    s.fNx = s.fNy = 32;
    s.fGMax = 1.5f;
    s.fSliceThickness = 2.0f;
    s.fSlicesPerCell = 1;
    s.fThicknessStart = 4.0f, s.fThicknessEnd = 8.0f, s.fThicknessStep = 4.0f;
    s.fNumThickness = 2;
    s.fTotalSlices = 4;
    s.fFocusStart = -300.0f, s.fFocusStep = 100.0f, s.fNumFocus = 3;
    s.fKinematicalImaging = false;
    s.SetFilePath(dir.filePath("cell.at"));
    TArray potential(32, 32, ComplexArraySpace);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        potential.ComplexData()[y * 32 + x] =
            Cmplx{float(10.0 * std::cos(2 * M_PI * (2 * x + y) / 32) + 4.0 * std::sin(2 * M_PI * 3 * y / 32)), 0.0f};
    EXPECT_TRUE(s.StorePotential(&potential));
    s.fStatus = 3;
    bool handled = false;
    s.DoCommand(MessageId("calc"), &handled);
  }
  // The specimen and the microscope are this fixture's, not the simulation's.
  ~SeriesSimulation() {
    s.fSpecimen = nullptr;
    s.fMicroscope = nullptr;
  }

  // Image k (or exit wave k) as the experimental image: flipped top to
  // bottom as the walks flip the simulated ones (the row order of the
  // shown simulated images), on the simulation's grid.
  std::unique_ptr<TImage> experiment(TArray* loaded) {
    EXPECT_NE(loaded, nullptr);
    if (loaded == nullptr) return nullptr;
    const std::unique_ptr<TArray> array(loaded);
    auto image = std::make_unique<TImage>(array->Width(), array->Height(),
                                          array->IsComplex() ? ComplexFloatData : FloatData, array->data, 90.0f);
    FlipCellRows(*image);
    image->mSimulationSampling = true;
    return image;
  }
};

struct Settings {
  Settings(ComparisonMethod method, bool exact = true, bool estimate = false)
      : method(gComparisonMethod), exact(gCalculateExactFTXCF), estimate(gEstimateImageShift), rect(gComparisonRect) {
    gComparisonMethod = method, gCalculateExactFTXCF = exact, gEstimateImageShift = estimate;
    gComparisonRect.top = gComparisonRect.left = 0.0;
    gComparisonRect.bottom = gComparisonRect.right = 1.0;
  }
  ~Settings() {
    gComparisonMethod = method, gCalculateExactFTXCF = exact, gEstimateImageShift = estimate;
    gComparisonRect = rect;
  }
  ComparisonMethod method;
  bool exact, estimate;
  FRect rect;
};

}  // namespace comparison_test_support
