#include "core/messaging/FourCharCode.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

struct MonoLayer {
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
};

MonoLayer Make() {
  MonoLayer m{std::unique_ptr<TCrystal>(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false,
                                                    {{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.5}})),
              nullptr};
  m.specimen = std::make_unique<TSpecimen>(m.crystal.get());
  TVector zone{0, 0, 1, 0};
  m.specimen->CreateSpecimenUnitCell(zone);
  m.specimen->mMonoLayer = true;
  m.specimen->DefineMonoLayer();
  return m;
}

std::vector<std::array<double, 3>> Positions(const TSpecimen& s) {
  std::vector<std::array<double, 3>> p;
  for (int i = 0; i < s.mNumAtoms; ++i) p.push_back({s.mAtoms[i].x, s.mAtoms[i].y, s.mAtoms[i].z});
  std::sort(p.begin(), p.end());
  return p;
}

TEST(MonoLayer, FirstUseTakesTwiceTheCellWithTheFaceImages) {
  MonoLayer m = Make();
  const TSpecimen& s = *m.specimen;
  EXPECT_TRUE(s.mMonoLayerBoundsSet);
  EXPECT_EQ(s.mMonoLayerSize[0], 8.0f);
  EXPECT_EQ(s.mMonoLayerSize[2], 8.0f);
  EXPECT_EQ(s.mA, 8.0);
  EXPECT_EQ(s.mNumSymops, 1);
  // Eight corner images of Cu and the O at the centre, in the middle half.
  ASSERT_EQ(s.mNumAtoms, 9);
  const auto p = Positions(s);
  EXPECT_EQ(p.front(), (std::array<double, 3>{0.25, 0.25, 0.25}));
  EXPECT_EQ(p.back(), (std::array<double, 3>{0.75, 0.75, 0.75}));
  EXPECT_EQ(s.mMonoLayerBounds(2, 0), double(0.6f));

  // A larger box keeps the block at the centre, scaled into the new edges.
  m.specimen->mMonoLayerSize[0] = m.specimen->mMonoLayerSize[1] = m.specimen->mMonoLayerSize[2] = 16.0f;
  m.specimen->UpdateMonoLayer();
  EXPECT_EQ(m.specimen->mA, 16.0);
  EXPECT_EQ(Positions(*m.specimen).front(), (std::array<double, 3>{0.375, 0.375, 0.375}));
}

// Si, eight atoms in the cubic cell, as an entire specimen along [001]: a
// cube of Si of edge a with every atom on its faces, in a box of 2a (10.86 Å,
// which is also the thickness). With an atom at the origin the cube holds
// 8 corners, 6 face centres and 4 atoms inside: 18 (counted independently
// with numpy over the closed cell); with the origin shifted by a/8 no atom
// lies on a face and it holds the 8.
TEST(MonoLayer, SiliconAlong001IsTheCubeOfOneCellWithItsFaces) {
  struct Case {
    double shift;
    int atoms;
  };
  for (const Case c : {Case{0.0, 18}, Case{0.125, 8}}) {
    std::vector<BasisSite> atoms;
    for (const auto& p : std::vector<std::array<double, 3>>{{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}})
      for (const double d : {0.0, 0.25})
        atoms.push_back({"Si", p[0] + d + c.shift, p[1] + d + c.shift, p[2] + d + c.shift});
    std::unique_ptr<TCrystal> crystal(MakeCrystal(5.43, 5.43, 5.43, 90, 90, 90, 1, false, atoms));
    TSpecimen specimen(crystal.get());
    TVector zone{0, 0, 1, 0};
    specimen.CreateSpecimenUnitCell(zone);
    ASSERT_EQ(specimen.mNumAtoms, 8) << c.shift;
    specimen.mMonoLayer = true;
    specimen.DefineMonoLayer();
    EXPECT_EQ(specimen.mNumAtoms, c.atoms) << c.shift;
    EXPECT_NEAR(specimen.mC, 10.86, 1e-5);
    EXPECT_NEAR(specimen.mThickness.x, 10.86, 1e-5);
    EXPECT_NEAR(specimen.mThickness.y, 10.86, 1e-5);
    // The cube is the middle half of the box.
    for (int i = 0; i < specimen.mNumAtoms; ++i) {
      EXPECT_GE(specimen.mAtoms[i].z, 0.25 - 1e-6);
      EXPECT_LE(specimen.mAtoms[i].z, 0.75 + 1e-6);
    }
  }
}

TEST(MonoLayer, RotationAndBounds) {
  MonoLayer m = Make();
  TSpecimen& s = *m.specimen;
  s.mAtoms[0].x = 1.0, s.mAtoms[0].y = 0.5, s.mAtoms[0].z = 0.5;
  s.RotateMonoLayer(0.0f, zAxis);
  EXPECT_EQ(s.mAtoms[0].x, 1.0);
  s.RotateMonoLayer(90.0f, zAxis);
  EXPECT_NEAR(s.mAtoms[0].x, 0.5, 1e-6);
  EXPECT_NEAR(s.mAtoms[0].y, 0.0, 1e-6);
  EXPECT_NEAR(s.mAtoms[0].z, 0.5, 1e-6);

  s.mMonoLayerBounds(0, 1) = 0.3;
  s.ResetMonoLayerBounds();  // the box was set: kept
  EXPECT_EQ(s.mMonoLayerBounds(0, 1), 0.3);
  s.mMonoLayerBoundsSet = false;
  s.ResetMonoLayerBounds();
  EXPECT_EQ(s.mMonoLayerBounds(0, 1), 1.0);
}

}  // namespace

// "Unit Cell is Entire Specimen" on and off: the layer is simulated through
// its box height and the series typed before (begin, end, step) comes back
// when it is turned off, each change said in the log; again the second time.
// A specimen that was a mono layer from the start (a file saved with the
// option on) has no series to give back: it keeps the layer's height and
// the log says so.
TEST(MonoLayer, TurnedOffGivesTheThicknessSeriesTypedBeforeBack) {
  std::unique_ptr<TCrystal> crystal(MakeCrystal(5.43, 5.43, 5.43, 90, 90, 90, 1, false, {{"Si", 0.125, 0.125, 0.125}}));
  const auto toggle = [](TSpecimen& s) {
    bool handled = false;
    s.DoCommand(MessageId("mono"), &handled);
    EXPECT_TRUE(handled);
  };
  TSpecimen specimen(crystal.get());
  TVector zone{0, 0, 1, 0};
  specimen.CreateSpecimenUnitCell(zone);
  const TVector typed{21.72, 108.6, 5.43, 0.0};
  specimen.mThickness = typed;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    CapturingMessageSink sink;
    toggle(specimen);
    ASSERT_TRUE(specimen.mMonoLayer);
    EXPECT_NEAR(specimen.mThickness.x, 10.86, 1e-5);
    EXPECT_NEAR(specimen.mThickness.y, 10.86, 1e-5);
    EXPECT_EQ(specimen.mThickness.z, 0.0);
    EXPECT_TRUE(sink.log().contains(QString::fromUtf8(
        "The mono layer is simulated through its height of 10.86 \u00c5; the thickness series 21.72, 5.43, "
        "108.60 \u00c5 (begin, step, end) comes back when the unit cell is no longer the entire specimen")))
        << sink.log().toStdString();
    toggle(specimen);
    ASSERT_FALSE(specimen.mMonoLayer);
    EXPECT_EQ(specimen.mThickness.x, typed.x);
    EXPECT_EQ(specimen.mThickness.y, typed.y);
    EXPECT_EQ(specimen.mThickness.z, typed.z);
    EXPECT_TRUE(sink.log().contains(
        QString::fromUtf8("The thickness series 21.72, 5.43, 108.60 \u00c5 (begin, step, end) is back")))
        << sink.log().toStdString();
    EXPECT_TRUE(sink.messages().isEmpty());
  }

  TSpecimen opened(crystal.get());
  opened.CreateSpecimenUnitCell(zone);
  opened.mMonoLayer = true;
  opened.DefineMonoLayer();
  CapturingMessageSink sink;
  toggle(opened);
  ASSERT_FALSE(opened.mMonoLayer);
  EXPECT_NEAR(opened.mThickness.x, 10.86, 1e-5);
  EXPECT_TRUE(sink.log().contains(QString::fromUtf8(
      "The thickness stays 10.86 \u00c5, the mono layer's height: there is no series from before it to give back")))
      << sink.log().toStdString();
}
