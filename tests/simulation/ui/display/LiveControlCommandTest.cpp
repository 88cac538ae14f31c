// Options > Live Microscope Control of the structure display window: on
// only while a simulated image is the selected object, and run on it.
#include <gtest/gtest.h>

#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/ui/transfer/LiveControlLink.h"
#include "simulation/ui/output/TSImage.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"

namespace {

bool LiveControlEnabled(TDisplayWindow* window) {
  bool enabled = false, ticked = false;
  window->GetCommandStatus(FourCharCode("Live"), &enabled, &ticked);
  return enabled;
}

TEST(DisplayWindowLiveControl, OnlyASelectedSimulatedImageTurnsItOn) {
  EnsureStructureDisplayInstalled();
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(LiveControlEnabled(window));

  TArray pixels(8, 8, RealArraySpace);
  auto* image = new TSImage(&pixels, 90.0f);
  window->AddObject(image);
  image->Select(false);
  EXPECT_FALSE(LiveControlEnabled(window));
  image->Select(true);
  EXPECT_TRUE(LiveControlEnabled(window));

  // Without a current simulation the image has nothing to recompute from:
  // the command runs and opens nothing.
  TSimulation* current = gCurrentSimulation;
  gCurrentSimulation = nullptr;
  EXPECT_TRUE(window->handleCommand(int(FourCharCode("Live"))));
  EXPECT_EQ(gLiveMicroscopeControlWindow, nullptr);
  EXPECT_EQ(image->LiveSimulation(), nullptr);
  gCurrentSimulation = current;
  CloseAllDisplayWindows();
}

}  // namespace
