// The four views of the live control window drawn offscreen, and the
// diffraction pattern they show: its reflection list from a known spectrum
// and its compact drawing.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>

#include "core/numeric/TArray.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/transfer/LiveControlSurfaces.h"
#include "simulation/ui/diffraction/TDiffractionPattern.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/crystal/CrystalTestSupport.h"

namespace {

QImage Grab(QWidget& surface, int width, int height) {
  surface.resize(width, height);
  return surface.grab().toImage();
}

bool Is(const QImage& image, int x, int y, QColor colour) {
  const QColor c = image.pixelColor(x, y);
  return std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) <
         60;
}

// Only white, with a black frame at the given inset, nothing else.
void ExpectWhiteFramed(const QImage& image, int inset, const char* name) {
  const int w = image.width(), h = image.height();
  int other = 0;
  for (int y = inset + 1; y < h - inset - 1; ++y)
    for (int x = inset + 1; x < w - inset - 1; ++x) other += !Is(image, x, y, Qt::white);
  EXPECT_EQ(other, 0) << name;
  for (int x = inset; x < w - inset; ++x) {
    EXPECT_TRUE(Is(image, x, inset, Qt::black)) << name << " top " << x;
    EXPECT_TRUE(Is(image, x, h - 1 - inset, Qt::black)) << name << " bottom " << x;
  }
  for (int y = inset; y < h - inset; ++y) {
    EXPECT_TRUE(Is(image, inset, y, Qt::black)) << name << " left " << y;
    EXPECT_TRUE(Is(image, w - 1 - inset, y, Qt::black)) << name << " right " << y;
  }
}

TEST(LiveControlSurfaces, WithoutDataEachShowsAWhiteFramedRectangle) {
  DiffractionPatternDrawingSurface diffraction;
  GeometryDrawingSurface geometry;
  CTFSquareDrawingSurface square;
  CTFDrawingSurface curve;
  ExpectWhiteFramed(Grab(diffraction, 128, 128), 1, "diffraction");
  ExpectWhiteFramed(Grab(geometry, 201, 128), 1, "geometry");
  ExpectWhiteFramed(Grab(square, 128, 128), 0, "square");
  ExpectWhiteFramed(Grab(curve, 164, 128), 1, "curve");
  // Data without being enabled shows nothing of it.
  TMicroscope microscope;
  geometry.microscope = &microscope;
  std::vector<float> values(512, 0.5f), frequencies(512);
  for (int k = 0; k < 512; ++k) frequencies[size_t(k)] = k * 1.2f / 512.0f;
  curve.curveValues = values.data();
  curve.curveFrequencies = frequencies.data();
  ExpectWhiteFramed(Grab(geometry, 201, 128), 1, "geometry disabled");
  ExpectWhiteFramed(Grab(curve, 164, 128), 1, "curve disabled");
  curve.enabled = true;
  const QImage plotted = Grab(curve, 164, 128);
  // The filled curve at 0.5 covers the area between it and the zero line.
  EXPECT_TRUE(Is(plotted, 80, 45, Qt::black));
  EXPECT_TRUE(Is(plotted, 80, 20, Qt::white));
  EXPECT_TRUE(Is(plotted, 80, 100, Qt::white));
}

TEST(LiveControlSurfaces, TheGeometryIsTheEwaldConstructionOfTheTilt) {
  TMicroscope microscope;
  microscope.SetVoltage(300.0f);
  GeometryDrawingSurface geometry;
  geometry.microscope = &microscope;
  geometry.enabled = true;
  GeometryDrawingSurface::Sketch sketch = geometry.SketchFor(0, 0, 200, 127);
  EXPECT_EQ(sketch.cx, 100);
  EXPECT_EQ(sketch.base, 113);
  EXPECT_EQ(sketch.A, 0);
  EXPECT_EQ(sketch.E, 160);
  EXPECT_EQ(sketch.radius, 160);
  geometry.tilt[2] = 0.010;
  // h0, k0 and φ do not shape it.
  geometry.tilt[0] = 3.0, geometry.tilt[1] = -2.0, geometry.tilt[3] = 45.0;
  sketch = geometry.SketchFor(0, 0, 200, 127);
  EXPECT_EQ(sketch.A, 41);
  EXPECT_EQ(sketch.E, 160);

  geometry.tilt[2] = 0.0;
  const QImage image = Grab(geometry, 201, 128);
  SaveScreenshot(&geometry, "live_control_geometry");
  EXPECT_TRUE(Is(image, 30, 113, Qt::black));   // the base line, 3 pixels wide
  EXPECT_TRUE(Is(image, 30, 112, Qt::black));
  EXPECT_TRUE(Is(image, 100, 60, Qt::red));     // the wave vector above the origin
  EXPECT_TRUE(Is(image, 100, 2, Qt::red));      // reaching past the top edge
  // The circle of radius 160 about (100, −47) at 30° from its lowest point.
  const int cx = 100 + int(std::lround(160 * std::sin(M_PI / 6))), cy = -47 + int(std::lround(160 * std::cos(M_PI / 6)));
  bool blue = false;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) blue = blue || Is(image, cx + dx, cy + dy, Qt::blue);
  EXPECT_TRUE(blue);
}

// A 16 × 16 spectrum of a 4 Å square cell: the central beam, a reflection
// (1, 0) of intensity 10⁻², one (0, 2) of 10⁻⁶ below the threshold and a
// strong one at |g| = g-max.
class Pattern : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureCrystalResources();
    crystal.reset(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Sr", 0.1, 0.2, 0.1}}));
    specimen = new TSpecimen(crystal.get());
    specimen->CreateSpecimenUnitCell(specimen->mZoneAxis);
    specimen->mGMax = 1.0f;
    simulation = std::make_unique<TSimulation>(specimen);
    simulation->fMicroscope = new TMicroscope;
    simulation->fMicroscope->SetVoltage(300.0f);
    specimen->mGMax = 1.0f;
    const float n = 16 * 16;
    Set(0, 0, n);
    Set(1, 0, 0.1f * n);
    Set(0, 2, 0.001f * n);
    Set(4, 0, n);  // |g| = 1.0 = g-max: left out
  }
  void Set(int h, int k, float amplitude) {
    Cmplx* v = spectrum.ComplexData();
    v[((k + 16) % 16) * 16 + (h + 16) % 16] = Cmplx{amplitude, 0.0f};
  }
  std::unique_ptr<TCrystal> crystal;
  TSpecimen* specimen = nullptr;  // the simulation's (it has a microscope)
  std::unique_ptr<TSimulation> simulation;
  TArray spectrum{16, 16, ComplexArraySpace};
};

TEST_F(Pattern, ReflectionsAboveTheThresholdInsideGMaxSortedByLength) {
  TDiffractionPattern pattern(&spectrum, simulation.get(), 1.0f);
  pattern.mGMax = 1.0f;
  pattern.SetReflections();
  ASSERT_EQ(pattern.ReflectionCount(), 2);
  const DiffractionSpotRecord* r = pattern.Reflections();
  EXPECT_EQ(r[0].mIndex2D.x, 0.0);
  EXPECT_FLOAT_EQ(r[0].mLevel, 4.0f);  // log10(1) + 4
  EXPECT_EQ(r[1].mIndex2D.x, 1.0);
  EXPECT_FLOAT_EQ(r[1].mLevel, 2.0f);  // log10(10⁻²) + 4
  EXPECT_FLOAT_EQ(r[1].mX, 0.25f);
  EXPECT_FLOAT_EQ(pattern.mMinG, 0.25f);
  // The spot size of a new pattern follows the shortest g.
  TDiffractionPattern fresh(&spectrum, simulation.get(), 1.0f);
  EXPECT_NEAR(fresh.mOptions.mDivergence, fresh.mMinG * 0.002f / 2.5f, 1e-7);

  // Drawn into a 128-pixel view: spots about the centre (the pattern's tilt
  // is 0, so the Laue circle shrinks to the central beam).
  auto draw = [&pattern] {
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    TRect rect(1, 1, 126, 126);
    pattern.DrawInWindowRect(painter, &rect, 1.25f);
    return image;
  };
  const QImage spots = draw();
  EXPECT_TRUE(Is(spots, 63, 61, Qt::black));
  EXPECT_TRUE(Is(spots, 63 + 12, 63, Qt::black));  // 0.25 1/Å × 63/1.25
  EXPECT_TRUE(Is(spots, 63, 63 - 25, Qt::white));   // (0, 2) is not listed
  // Tilted to h0 = 0.5: the circle about 0.125 1/Å (6 pixels) to the right
  // through the central beam.
  pattern.mTiltH = 0.5f;
  const QImage tilted = draw();
  bool blue = false;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) blue = blue || Is(tilted, 69 + dx, 57 + dy, Qt::blue);
  EXPECT_TRUE(blue);
}

TEST_F(Pattern, OnlyTheCentralBeamLeavesTheShortestGAtItsSentinel) {
  TArray plain(16, 16, ComplexArraySpace);
  plain.ComplexData()[0] = Cmplx{256.0f, 0.0f};
  TDiffractionPattern pattern(&plain, simulation.get(), 1.0f);
  EXPECT_EQ(pattern.ReflectionCount(), 1);
  EXPECT_FLOAT_EQ(pattern.mMinG, std::sqrt(1000.0f));
}

} // namespace
