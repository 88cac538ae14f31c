#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"
#include "image/microscope/TUserMicroscope.h"
#include "image/microscope/TransferFunction.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>

namespace {

struct VoltageReference {
  double wavelength;
  double sigma;
};

struct PixelReference {
  int i, j;
  double chi, temporal, spatial;
};

// The scipy.constants and numpy values written by
// fixtures/make_microscope_references.py.
void ReadReference(std::map<int, VoltageReference>* voltages, std::vector<PixelReference>* pixels) {
  QFile file(SourceTreePath("tests/simulation/fixtures/microscope_reference.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QStringList f = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (f.value(0) == "voltage")
      (*voltages)[f[1].toInt()] = {f[2].toDouble(), f[3].toDouble()};
    else if (f.value(0) == "pixel")
      pixels->push_back({f[1].toInt(), f[2].toInt(), f[3].toDouble(), f[4].toDouble(), f[5].toDouble()});
  }
}

TEST(ElectronWavelength, MatchesRelativisticTextbookValuesAtCommonVoltages) {
  std::map<int, VoltageReference> voltages;
  std::vector<PixelReference> pixels;
  ReadReference(&voltages, &pixels);
  ASSERT_EQ(voltages.size(), 3u);
  for (const auto& [kv, ref] : voltages) {
    SCOPED_TRACE(kv);
    EXPECT_NEAR(ElectronWavelength(kv) / ref.wavelength, 1.0, 1e-7);
    EXPECT_NEAR(InteractionConstant(kv) / ref.sigma, 1.0, 1e-7);
    TMicroscope m;
    m.SetVoltage(float(kv));
    EXPECT_NEAR(m.wavelength / ref.wavelength, 1.0, 1e-7);
    EXPECT_NEAR(m.sigma / ref.sigma, 1.0, 1e-7);
    // A direct write followed by Update gives the same values as SetVoltage.
    TMicroscope direct;
    direct.voltage = float(kv);
    direct.Update();
    EXPECT_EQ(direct.wavelength, m.wavelength);
    EXPECT_EQ(direct.sigma, m.sigma);
  }
  EXPECT_NEAR(ElectronWavelength(300.0), 0.0196875, 5e-8);
}

TEST(Microscope, DefaultsAndStoredMicroscopeUnits) {
  const TMicroscope m;
  EXPECT_EQ(m.name, "CM300");
  EXPECT_EQ(m.voltage, 300.0f);
  EXPECT_FLOAT_EQ(m.wavelength, float(ElectronWavelength(300.0)));
  EXPECT_FLOAT_EQ(m.sigma, float(InteractionConstant(300.0)));
  EXPECT_EQ(m.delta, 20.0f);
  EXPECT_EQ(m.cs, 6.0e6f);
  EXPECT_EQ(m.divergence, 0.00015f);
  EXPECT_EQ(m.outerAperture, 1.5f);
  EXPECT_EQ(m.focus, -600.0f);
  EXPECT_EQ(m.focusEnd, -600.0f);
  EXPECT_EQ(m.focusStep, 0.0f);
  EXPECT_EQ(m.minIntensityExponent, 8.0f);
  EXPECT_EQ(m.phasePlate, nullptr);
  EXPECT_EQ(m.phasePlateRadius1, 0.001f);
  EXPECT_EQ(gMicroscope.voltage, 300.0f);
  EXPECT_EQ(gMicroscope.wavelength, m.wavelength);

  TUserMicroscope stored;
  stored.mName = "ARM";
  stored.mVoltage = 200.0f;
  stored.mCs = 1.2f;
  stored.mCs5 = 2.5f;
  stored.mDelta = 50.0f;
  stored.mTheta = 0.5f;
  stored.mAperture = 0.8f;
  const TMicroscope fromStored(&stored);
  EXPECT_EQ(fromStored.name, "ARM");
  EXPECT_FLOAT_EQ(fromStored.cs, 1.2e7f);
  EXPECT_FLOAT_EQ(fromStored.cs5, 2.5e7f);
  EXPECT_EQ(fromStored.delta, 50.0f);
  EXPECT_FLOAT_EQ(fromStored.divergence, 0.0005f);
  EXPECT_EQ(fromStored.outerAperture, 0.8f);
  EXPECT_FLOAT_EQ(fromStored.wavelength, float(ElectronWavelength(200.0)));
  EXPECT_EQ(fromStored.focus, -600.0f);
}

TEST(Microscope, CopiesAndAssignmentKeepPhasePlateValuesAndNeverShareAPlate) {
  TMicroscope source;
  source.phaseShift = 0.5f;
  source.phasePlateRadius1 = 0.02f;
  source.phasePlateRadius2 = 0.03f;
  source.focus = -350.0f;
  source.astig6 = 7.0f;
  source.beamTilt = 0.004;
  source.phasePlate = new TPhasePlate(0.5f, 0.02f, 0.03f, 2, 0.01f);

  TMicroscope assigned;
  assigned.phasePlate = new TPhasePlate(0.1f, 0.05f, 0.06f, 1, 0.01f);
  assigned = source;
  const TMicroscope copied(source);
  const TMicroscope fromPointer(&source);
  for (const TMicroscope* m : std::initializer_list<const TMicroscope*>{&assigned, &copied, &fromPointer}) {
    EXPECT_EQ(m->phaseShift, 0.5f);
    EXPECT_EQ(m->phasePlateRadius1, 0.02f);
    EXPECT_EQ(m->phasePlateRadius2, 0.03f);
    EXPECT_EQ(m->focus, -350.0f);
    EXPECT_EQ(m->astig6, 7.0f);
    EXPECT_EQ(m->beamTilt, 0.004);
    ASSERT_NE(m->phasePlate, nullptr);
    EXPECT_NE(m->phasePlate, source.phasePlate);
    EXPECT_NE(m->phasePlate->arms, source.phasePlate->arms);
    EXPECT_EQ(m->phasePlate->arms[1].angle, 90.0f);
  }
  assigned.phasePlate->arms[1].angle = 45.0f;
  EXPECT_EQ(source.phasePlate->arms[1].angle, 90.0f);

  TPhasePlate* before = assigned.phasePlate;
  TMicroscope& self = assigned;
  assigned = self;
  ASSERT_NE(assigned.phasePlate, nullptr);
  EXPECT_NE(assigned.phasePlate, before);
  EXPECT_EQ(assigned.phasePlate->arms[1].angle, 45.0f);

  TMicroscope cleared;
  assigned = cleared;
  EXPECT_EQ(assigned.phasePlate, nullptr);
}

TEST(PhasePlate, StoredValuesBuildAPlateOnlyWhenItDoesSomething) {
  const float angles[4] = {10, 20, 30, 40};
  struct Case {
    float shift, inner, outer;
    int arms;
    bool expectPlate;
  };
  const Case cases[] = {
      {0.5f, 0.0f, 0.01f, 2, false},    // no inner radius: nothing, whatever the shift
      {0.0f, 0.01f, 0.01f, 2, false},   // no shift and no annulus: nothing
      {0.0f, 0.01f, 0.02f, 2, true},    // annulus alone blocks
      {0.5f, 0.01f, 0.01f, 0, true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TPhasePlate> plate(PhasePlateFromStoredValues(c.shift, c.inner, c.outer, c.arms, 0.004f, angles, true));
    EXPECT_EQ(plate != nullptr, c.expectPlate) << c.shift << " " << c.inner << " " << c.outer;
  }
  std::unique_ptr<TPhasePlate> three(PhasePlateFromStoredValues(0.5f, 0.01f, 0.02f, 3, 0.004f, angles, false));
  EXPECT_EQ(three->numberArms, 3);
  EXPECT_EQ(three->arms[0].angle, 10.0f);
  EXPECT_EQ(three->arms[2].angle, 30.0f);
  EXPECT_EQ(three->arms[3].angle, 0.0f);
  EXPECT_EQ(three->arms[3].width, 0.004f);
  EXPECT_FALSE(three->active);
  EXPECT_FALSE(three->opaqueInnerDisk);

  CapturingMessageSink sink;
  std::unique_ptr<TPhasePlate> many(PhasePlateFromStoredValues(0.5f, 0.01f, 0.02f, 9, 0.004f, angles, true));
  EXPECT_EQ(many->numberArms, 4);
  EXPECT_EQ(many->arms[3].angle, 40.0f);
  EXPECT_TRUE(sink.log().contains("9 arms")) << sink.log().toStdString();
}

// A microscope with every aberration non-zero; the values match those of the
// fixture script and are exact in single precision.
TMicroscope EveryAberration() {
  TMicroscope m;
  m.SetVoltage(300.0f);
  m.focus = -587.5f;
  m.cs = 1.25e7f;
  m.cs5 = 3.0e7f;
  m.delta = 30.0f;
  m.divergence = 0.0002f;
  m.astig2 = 12.5f, m.astig2Angle = 30.0f;
  m.coma = 450.0f, m.comaAngle = 70.0f;
  m.astig3 = 375.0f, m.astig3Angle = -20.0f;
  m.star3 = 5000.0f, m.star3Angle = 15.0f;
  m.astig4 = 2500.0f, m.astig4Angle = 100.0f;
  m.coma4 = 40000.0f, m.coma4Angle = 10.0f;
  m.threeLobe = 30000.0f, m.threeLobeAngle = 200.0f;
  m.astig5 = 20000.0f, m.astig5Angle = 45.0f;
  m.star5 = 1.0e6f, m.star5Angle = 60.0f;
  m.rosette = 5.0e5f, m.rosetteAngle = 5.0f;
  m.astig6 = 2.5e5f, m.astig6Angle = 80.0f;
  return m;
}

TEST(TransferFunction, EqualsNumpyOnAnObliqueGridWithEveryAberration) {
  std::map<int, VoltageReference> voltages;
  std::vector<PixelReference> pixels;
  ReadReference(&voltages, &pixels);
  ASSERT_EQ(pixels.size(), 32u * 32u);
  const TransferFunction ctf(EveryAberration());
  // Oblique reciprocal basis of the fixture, 1/Å per pixel.
  const double ax = 0.00390625, ay = 0.0, bx = 0.001953125, by = 0.00390625;
  double largestChi = 0.0;
  for (const PixelReference& p : pixels) {
    const int h = p.i - 128, k = p.j - 128;
    const double gx = h * ax + k * bx, gy = h * ay + k * by;
    SCOPED_TRACE(testing::Message() << "pixel " << p.i << ", " << p.j);
    EXPECT_NEAR(ctf.Chi(gx, gy), p.chi, 1e-6 * std::max(1.0, std::abs(p.chi)));
    EXPECT_NEAR(ctf.TemporalEnvelope(gx, gy), p.temporal, 1e-6);
    EXPECT_NEAR(ctf.SpatialEnvelope(gx, gy), p.spatial, 1e-6);
    largestChi = std::max(largestChi, std::abs(p.chi));
  }
  EXPECT_GT(largestChi, 10.0);  // the grid reaches where the high orders matter
}

TEST(TransferFunction, ScherzerFocusGivesTheTextbookPhaseMinimum) {
  // At f = -sqrt(4/3 Cs λ) the round-lens χ has its minimum -2π/3 at
  // g² = -f / (λ² Cs), the Scherzer pass band.
  TMicroscope m;
  m.cs = 1.0e7f;
  const double lambda = ElectronWavelength(300.0);
  TransferFunction ctf(m);
  ctf.SetFocus(-std::sqrt(4.0 / 3.0 * m.cs * lambda));
  const double gMin = std::sqrt(-ctf.Focus() / (lambda * lambda * m.cs));
  EXPECT_NEAR(ctf.Chi(gMin, 0.0), -2.0 * std::numbers::pi / 3.0, 1e-9);
  EXPECT_NEAR(ctf.Chi(0.0, gMin), ctf.Chi(gMin, 0.0), 1e-12);  // round lens: no azimuth
  EXPECT_GT(ctf.Chi(gMin * 1.01, 0.0), ctf.Chi(gMin, 0.0));
  EXPECT_GT(ctf.Chi(gMin * 0.99, 0.0), ctf.Chi(gMin, 0.0));
  // The spatial envelope follows the gradient of χ: no damping at its
  // stationary point.
  EXPECT_NEAR(ctf.SpatialEnvelope(gMin, 0.0), 1.0, 1e-12);
  EXPECT_LT(ctf.SpatialEnvelope(std::sqrt(2.0) * gMin, 0.0), 0.99);
  // Half widths: the temporal envelope at the spread Δ as the focus
  // standard deviation times √(2 ln 2).
  m.delta = 40.0f;
  const TransferFunction spread(m);
  const double g = 0.5, sd = 40.0 / std::sqrt(2.0 * std::log(2.0));
  EXPECT_NEAR(spread.TemporalEnvelope(0.0, g),
              std::exp(-0.5 * std::pow(std::numbers::pi * lambda * sd, 2) * std::pow(g, 4)), 1e-12);
}

TEST(TransferFunction, AzimuthalTermsFollowTheirSymmetry) {
  // A lone two-fold astigmatism: χ changes sign under a 90° turn and is
  // largest along its azimuth; a lone three-fold one is odd under g -> -g.
  TMicroscope m;
  m.focus = 0.0f;
  m.cs = 0.0f;
  m.astig2 = 100.0f;
  m.astig2Angle = 30.0f;
  const TransferFunction a1(m);
  const double r = 0.4, deg = std::numbers::pi / 180.0;
  const double along = a1.Chi(r * std::cos(30 * deg), r * std::sin(30 * deg));
  EXPECT_NEAR(along, std::numbers::pi * ElectronWavelength(300.0) * 100.0 * r * r, 1e-12);
  EXPECT_NEAR(a1.Chi(r * std::cos(120 * deg), r * std::sin(120 * deg)), -along, 1e-12);
  m.astig2 = 0.0f;
  m.astig3 = 200.0f;
  m.astig3Angle = 10.0f;
  const TransferFunction a2(m);
  EXPECT_NEAR(a2.Chi(0.3, 0.2), -a2.Chi(-0.3, -0.2), 1e-12);
  EXPECT_NEAR(a2.Chi(r * std::cos(10 * deg), r * std::sin(10 * deg)),
              2.0 / 3.0 * std::numbers::pi * std::pow(ElectronWavelength(300.0), 2) * 200.0 * std::pow(r, 3), 1e-12);
}

}  // namespace
