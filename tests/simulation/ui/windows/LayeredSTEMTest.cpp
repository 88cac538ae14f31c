// The 'stem' command of a layered document, as the application runs it: the
// STEM library's runner reads the stacked layers (two layer files of other
// thicknesses, on the layers' own potential grid) and scans through them,
// one image of the whole stack.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/stem/TSTEMSimulation.h"
#include "tests/simulation/ui/windows/LayeredDocumentFixture.h"

namespace {

using layered_fixtures::LayeredSimulationOf;
using layered_fixtures::StackedLayeredDocument;

TEST(LayeredSTEM, TheStemCommandOfALayeredDocumentScansItsStackedLayers) {
  auto document = StackedLayeredDocument("stem_layers", true);
  ASSERT_NE(document, nullptr);
  TLayeredSimulation* simulation = LayeredSimulationOf(document.get());
  ASSERT_NE(simulation, nullptr);

  CalculationOptionDialogs dialogs;
  int opened = 0;
  dialogs.stemInput = [&opened](STEMRecord& record, const QString&) {
    ++opened;
    record.mProbeSize = 64;
    record.mProbeSampling = 0.1f;
    record.mProbeWidth = 6.4f;
    record.mProbeAngle = 20.0f;
    record.mScanIncrement = 4;
    record.mInnerAperture = 30.0f;
    record.mOuterAperture = 100.0f;
    record.mDynamicCalculation = false;
    record.mOversampleImage = false;
    record.mPointSpreadFunction = 0.0f;
    record.mScanMode = AreaScan;
    return true;
  };
  const CalculationOptionDialogs previousDialogs = SetCalculationOptionDialogs(std::move(dialogs));
  InstallSTEMCalculations();
  std::vector<QString> names;
  std::vector<std::vector<float>> pixels;
  SimulationOutputHooks outputs;
  outputs.showImage = [&](TSimulation&, TImage* image) {
    names.push_back(image->GetName());
    const TArray* a = image->GetArray();
    pixels.emplace_back(a->data, a->data + a->Count());
    delete image;
  };
  const SimulationOutputHooks previousOutputs = SetSimulationOutputHooks(outputs);

  bool enabled = false;
  ASSERT_TRUE(simulation->GetCommandStatus(MessageId("stem"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  bool handled = false;
  simulation->DoCommand(MessageId("stem"), &handled);
  SetSimulationOutputHooks(previousOutputs);
  SetCalculationOptionDialogs(previousDialogs);

  EXPECT_EQ(opened, 1);
  ASSERT_EQ(names.size(), 1u);
  // Layers of 2 and 3 Å stacked once: one image at 5 Å.
  EXPECT_TRUE(names[0].contains("at thickness 5.0")) << names[0].toStdString();
  double sum = 0.0;
  for (float v : pixels[0]) {
    ASSERT_TRUE(std::isfinite(v));
    ASSERT_GE(v, 0.0f);
    sum += v;
  }
  EXPECT_GT(sum, 0.0);
}

}  // namespace
