// The 1-D transfer-function window and its plot: the curve against numpy,
// the automatic and fixed ranges, the g-max text, the reflection bars and
// the controls of the window's own microscope.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <memory>

#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/setup/CurrentSimulationHooks.h"
#include "simulation/ui/transfer/TCTFDrawingWidget.h"
#include "simulation/ui/windows/SimulationWindows.h"
#include "simulation/ui/windows/TCTFWindow.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/simulation/ui/windows/SimulationWindowsTestSupport.h"

namespace {

class CTFWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    window = new TCTFWindow(&microscope, nullptr);
    graph = window->Graph();
  }
  void TearDown() override {
    delete window;
    FlushEvents();
  }
  template <typename W>
  W* child(const char* name) {
    W* w = window->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void typeInto(const char* name, const char* text) {
    QLineEdit* edit = child<QLineEdit>(name);
    edit->clear();
    QTest::keyClicks(edit, text);
  }

  TMicroscope microscope;
  TCTFWindow* window = nullptr;
  TCTFDrawingWidget* graph = nullptr;
};

TEST_F(CTFWindowTest, AutomaticScaleEndsWhereTheSpatialEnvelopeDiesAway) {
  const auto reference = CTFReference();
  const auto end = reference.find("autoend");
  ASSERT_NE(end, reference.end());
  const int kept = int(end->second[0]);
  EXPECT_FLOAT_EQ(graph->PlottedGMax(), float(end->second[1]));
  EXPECT_GT(graph->PlottedGMax(), 1.2f);
  EXPECT_LT(graph->PlottedGMax(), 1.3f);
  // The damped curve and the envelope are 0 from the first failing sample on.
  EXPECT_NE(graph->UpperEnvelope()[size_t(kept - 1)], 0.0f);
  for (int j = kept; j < graph->NumberOfSamples(); ++j) {
    ASSERT_EQ(graph->DampedCurve()[size_t(j)], 0.0f) << j;
    ASSERT_EQ(graph->UpperEnvelope()[size_t(j)], 0.0f) << j;
  }
  EXPECT_NE(graph->UndampedCurve()[size_t(kept + 10)], 0.0f);
}

TEST_F(CTFWindowTest, FixedRangeCurveMatchesNumpy) {
  QTest::mouseClick(child<QCheckBox>("autoScale"), Qt::LeftButton);
  ASSERT_FALSE(child<QCheckBox>("autoScale")->isChecked());
  EXPECT_EQ(graph->NumberOfSamples(), 2048);
  EXPECT_FLOAT_EQ(graph->PlottedGMax(), 1.2f);
  EXPECT_FLOAT_EQ(graph->Frequencies()[2047], float(2047 * 1.2 / 2048));
  const auto reference = CTFReference();
  int compared = 0;
  for (auto [it, end] = reference.equal_range("profile1d"); it != end; ++it, ++compared) {
    const size_t j = size_t(it->second[0]);
    EXPECT_FLOAT_EQ(graph->Frequencies()[j], float(it->second[1]));
    EXPECT_NEAR(graph->DampedCurve()[j], it->second[2], 1e-5) << "sample " << j;
    EXPECT_NEAR(graph->UndampedCurve()[j], it->second[3], 1e-5) << "sample " << j;
  }
  EXPECT_GT(compared, 4);
}

TEST_F(CTFWindowTest, GMaxTextSetsTheFixedRangeOnlyAboveATenth) {
  for (const char* refused : {"0.05", "abc", "0.1"}) {
    typeInto("gMax", refused);
    EXPECT_FLOAT_EQ(graph->FixedGMax(), 1.2f) << refused;
  }
  typeInto("gMax", "0.8");
  EXPECT_FLOAT_EQ(graph->FixedGMax(), 0.8f);
  QTest::mouseClick(child<QCheckBox>("autoScale"), Qt::LeftButton);
  EXPECT_FLOAT_EQ(graph->PlottedGMax(), 0.8f);
}

TEST_F(CTFWindowTest, MicroscopeControlsChangeOnlyTheWindowsCopy) {
  child<QDoubleSpinBox>("voltage")->setValue(200.0);
  child<QDoubleSpinBox>("cs")->setValue(1.0);
  child<QDoubleSpinBox>("divergence")->setValue(0.0);
  child<QDoubleSpinBox>("delta")->setValue(0.0);
  EXPECT_NEAR(window->Microscope().wavelength, 0.025079, 1e-5);
  EXPECT_FLOAT_EQ(window->Microscope().cs, 1.0e7f);
  EXPECT_FLOAT_EQ(microscope.voltage, 300.0f);
  // Without spread and divergence both envelopes are 1: the curves agree.
  for (int j = 0; j < graph->NumberOfSamples(); j += 97) {
    ASSERT_FLOAT_EQ(graph->UpperEnvelope()[size_t(j)], 1.0f) << j;
    ASSERT_FLOAT_EQ(graph->DampedCurve()[size_t(j)], graph->UndampedCurve()[size_t(j)]) << j;
  }
  typeInto("focusStep", "abc");
  EXPECT_EQ(child<QDoubleSpinBox>("focus")->singleStep(), 0.0);
  typeInto("csStep", "0.25");
  EXPECT_EQ(child<QDoubleSpinBox>("cs")->singleStep(), 0.25);
}

TEST_F(CTFWindowTest, ReflectionBarsTakeOneOfEachLengthAndSkipWeakOnes) {
  struct Reflection {
    int h, k, l;
    float g2, factor;
  } table[] = {{0, 0, 0, 0.0f, 10.0f},   {1, 0, 0, 0.25f, 5.0f}, {0, 1, 0, 0.25f, 6.0f},
               {1, 1, 0, 0.5f, 0.1f},    {2, 0, 0, 1.0f, 2.0f},  {3, 0, 0, 2.25f, 4.0f}};
  gNumGVectors = 0;
  for (const Reflection& r : table) {
    gHKL[gNumGVectors] = TVector{double(r.h), double(r.k), double(r.l), 0.0};
    gVectorsSquared[gNumGVectors] = r.g2;
    gStructureFactor[gNumGVectors++] = r.factor;
  }
  const auto bars = CTFReflectionBars(1.2f);
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_FLOAT_EQ(bars[0].g, 0.5f);
  EXPECT_FLOAT_EQ(bars[0].height, 0.5f);  // the first of the two of length 0.5
  EXPECT_EQ(bars[0].h, 1);
  EXPECT_FLOAT_EQ(bars[1].g, 1.0f);
  EXPECT_EQ(bars[1].h, 2);
  // Factors not computed: no bars.
  gStructureFactor[0] = 0.0f;
  EXPECT_TRUE(CTFReflectionBars(1.2f).empty());
  gNumGVectors = 0;
}

TEST_F(CTFWindowTest, ZoneAxisMarksNeedACurrentSimulation) {
  window->show();
  EXPECT_FALSE(child<QCheckBox>("drawGVectors")->isEnabled());
  EXPECT_FALSE(child<QCheckBox>("labelGVectors")->isEnabled());
  TMicroscope current;
  ScopedCurrentSimulation simulation(&current, false, true);
  window->hide();
  window->show();
  ASSERT_TRUE(child<QCheckBox>("drawGVectors")->isEnabled());
  QTest::mouseClick(child<QCheckBox>("drawGVectors"), Qt::LeftButton);
  EXPECT_TRUE(child<QCheckBox>("labelGVectors")->isEnabled());
}

// Silicon (diamond, a = 5.43 Å) as the current simulation's specimen along
// [110], with the application's hooks installed.
struct CurrentSiliconSimulation {
  CurrentSimulationHooks saved = GetCurrentSimulationHooks();
  std::unique_ptr<TCrystal> crystal{MakeCrystal(5.43, 5.43, 5.43, 90, 90, 90, 227, false, {{"Si", 0, 0, 0}})};
  std::unique_ptr<TSpecimen> specimen;
  std::unique_ptr<TSimulation> simulation;

  explicit CurrentSiliconSimulation(TVector zone) {
    specimen = std::make_unique<TSpecimen>(crystal.get());
    specimen->CreateSpecimenUnitCell(zone);
    simulation = std::make_unique<TSimulation>(specimen.get());
    gCurrentSimulation = simulation.get();
    InstallSimulationWindows();
  }
  ~CurrentSiliconSimulation() {
    simulation.reset();
    SetCurrentSimulationHooks(saved);
  }
};

// Index of reflection (h, k, l) in the zone table, or -1.
int ZoneIndex(int h, int k, int l) {
  for (int i = 0; i < gNumGVectors; ++i)
    if (gHKL[i].x == h && gHKL[i].y == k && gHKL[i].z == l) return i;
  return -1;
}

TEST_F(CTFWindowTest, ZoneAxisMarksShowTheStrongReflectionsOfTheCurrentSpecimen) {
  // The structure factors of the crystal's own cell: reflections indexed in
  // it need no conversion there.
  std::vector<std::array<int, 3>> reflections = {{1, -1, 1}, {0, 0, 2}, {2, -2, 0}, {0, 0, 4}, {1, -1, 3}, {2, -2, 2}};
  std::vector<float> inOwnCell;
  {
    CurrentSiliconSimulation own(TVector{0, 0, 1, 0});
    for (const auto& r : reflections) {
      TVector hkl{double(r[0]), double(r[1]), double(r[2]), 0.0};
      const float g = float(std::sqrt(double(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]))) / 5.43f;
      inOwnCell.push_back(own.specimen->Structurefactor(g, &hkl));
    }
  }

  CurrentSiliconSimulation current(TVector{1, 1, 0, 0});
  ASSERT_NEAR(current.specimen->mC, 5.43 * std::sqrt(2.0), 1e-3); // the zone cell, not the cubic one
  delete window;
  window = new TCTFWindow(&microscope, nullptr);
  graph = window->Graph();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  ASSERT_TRUE(child<QCheckBox>("drawGVectors")->isEnabled());
  QTest::mouseClick(child<QCheckBox>("drawGVectors"), Qt::LeftButton);
  // On its box: the check box is wider than its short text.
  QCheckBox* label = child<QCheckBox>("labelGVectors");
  QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(6, label->height() / 2));
  ASSERT_TRUE(child<QCheckBox>("labelGVectors")->isChecked());

  ASSERT_GT(gNumGVectors, 100);
  EXPECT_EQ(ZoneIndex(0, 0, 0), 0);
  EXPECT_GT(gStructureFactor[0], 0.0f);
  for (size_t i = 0; i < reflections.size(); ++i) {
    const auto& r = reflections[i];
    const int index = ZoneIndex(r[0], r[1], r[2]);
    ASSERT_GE(index, 0) << i;
    // The same reflection summed over the zone cell's atoms.
    EXPECT_NEAR(gStructureFactor[index], inOwnCell[i], 1e-3f * inOwnCell[0] + 1e-6f) << i;
  }
  // Diamond: 002 is forbidden, 111 and 220 are strong.
  EXPECT_LT(gStructureFactor[ZoneIndex(0, 0, 2)], 1e-4f * gStructureFactor[0]);
  EXPECT_GT(gStructureFactor[ZoneIndex(1, -1, 1)], 0.1f * gStructureFactor[0]);

  // The bars of the plot up to 0.6 1/Å: 111 and 220, not 002.
  const auto bars = CTFReflectionBars(0.6f);
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_NEAR(bars[0].g, std::sqrt(3.0f) / 5.43f, 1e-4f);
  EXPECT_NEAR(bars[1].g, std::sqrt(8.0f) / 5.43f, 1e-4f);
  EXPECT_EQ(std::abs(bars[1].l), 0);
  FlushEvents();
  SaveWindowScreenshot(*window, "ctf1d_zone_reflections");

  // Without a current simulation the factors are not filled.
  gCurrentSimulation = nullptr;
  EXPECT_FALSE(GetCurrentSimulationHooks().zoneStructureFactors(gStructureFactor, kMaxStructureFactors));
}

// The pixels of the plot's picture in the curve colour (dark blue) within a
// part of the plot: g from g0 to g1 as fractions of the plotted g max,
// values from v0 to v1. The plot spans 0.075 to 0.95 of the width and 0.1
// to 0.9 of the height, +1 at its top.
int CurvePixels(const QImage& picture, double g0, double g1, double v0, double v1) {
  const double left = 0.075 * picture.width(), width = 0.875 * picture.width();
  const double top = 0.1 * picture.height(), height = 0.8 * picture.height();
  int count = 0;
  for (int x = int(std::ceil(left + g0 * width)); x < int(left + g1 * width); ++x)
    for (int y = int(std::ceil(top + (1.0 - v1) / 2 * height)); y < int(top + (1.0 - v0) / 2 * height); ++y) {
      const QRgb p = picture.pixel(x, y);
      if (qRed(p) < 40 && qGreen(p) < 40 && std::abs(qBlue(p) - 140) < 40) ++count;
    }
  return count;
}

// The picture shows the damped curve's lobes on both sides of the axis; far
// out it has died away. The check box adds the undamped curve and the
// envelope, which reach out there.
TEST_F(CTFWindowTest, Screenshot) {
  window->show();
  FlushEvents();
  const QImage damped = graph->grab().toImage();
  EXPECT_GT(CurvePixels(damped, 0.0, 1.0, 0.1, 1.0), damped.width() * damped.height() / 50);
  EXPECT_GT(CurvePixels(damped, 0.0, 1.0, -1.0, -0.1), damped.width() * damped.height() / 50);
  EXPECT_EQ(CurvePixels(damped, 0.85, 1.0, 0.5, 0.95), 0);
  EXPECT_EQ(CurvePixels(damped, 0.85, 1.0, -0.95, -0.5), 0);

  QTest::mouseClick(child<QCheckBox>("drawEnvelope"), Qt::LeftButton);
  EXPECT_TRUE(child<QCheckBox>("drawEnvelope")->isChecked());
  FlushEvents();
  const QImage enveloped = graph->grab().toImage();
  EXPECT_GT(CurvePixels(enveloped, 0.85, 1.0, 0.5, 0.95), 100);
  EXPECT_GT(CurvePixels(enveloped, 0.85, 1.0, -0.95, -0.5), 100);
  EXPECT_GT(CurvePixels(enveloped, 0.0, 1.0, -1.0, 1.0), CurvePixels(damped, 0.0, 1.0, -1.0, 1.0));
  SaveWindowScreenshot(*window, "ctf1d_window");
}

} // namespace
