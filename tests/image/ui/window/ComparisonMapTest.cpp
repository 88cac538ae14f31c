// The difference image maps of the comparison commands on a small
// simulation of 3 foci × 2 thicknesses: the series comparison shows a map of
// six tiles of its own; the exit-wave comparison's map of two tiles is
// gResidualImageDisplay, shown, and replaced by the next one (the pictures
// are saved to QUORIN_SCREENSHOT_DIR when it is set).

#include "analysis/refinement/ComparisonCommands.h"
#include "analysis/ui/TResidualImageDisplay.h"
#include "tests/analysis/refinement/SeriesSimulation.h"

#include <QApplication>
#include <QDir>
#include <QPointer>

namespace comparison_map_test {

using comparison_test_support::SeriesSimulation;
using comparison_test_support::Settings;

struct AcceptedDialogs {
  ComparisonCommandHooks previous;
  AcceptedDialogs() {
    ComparisonCommandHooks hooks;
    hooks.imageComparisonDialog = [](ExitWaveMode) { return true; };
    hooks.showTable = [](TImage* result, const MatchingTableLayout&) {
      delete result;
      return nullptr;
    };
    previous = SetComparisonCommandHooks(hooks);
    InstallResidualImageDisplay();
  }
  ~AcceptedDialogs() {
    SetComparisonCommandHooks(previous);
    SetResidualImageDisplayMaker({});
  }
};

std::vector<TResidualImageDisplay*> Maps() {
  std::vector<TResidualImageDisplay*> maps;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* map = qobject_cast<TResidualImageDisplay*>(w)) maps.push_back(map);
  return maps;
}

TEST(ComparisonMap, TheCommandsShowTheirMapsAndTheExitWavesMapIsKept) {
  SeriesSimulation sim;
  TSimulation* const previous = gCurrentSimulation;
  gCurrentSimulation = &sim.s;
  AcceptedDialogs dialogs;
  const Settings settings(DifferenceImage);
  CapturingMessageSink sink;

  const auto image = sim.experiment(sim.s.ImageLoadImage(1, kRealSpace));
  gExperimentalImage = image.get();
  ASSERT_TRUE(CompareWithSimulation()) << sink.messages().join("\n").toStdString();
  std::vector<TResidualImageDisplay*> maps = Maps();
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_TRUE(maps[0]->isVisible());
  EXPECT_EQ(maps[0]->tileCount, 6);
  EXPECT_EQ(gResidualImageDisplay, nullptr) << "the series map is not the exit waves'";
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  QApplication::processEvents();
  if (!folder.isEmpty()) maps[0]->grab().toImage().save(QDir(folder).filePath("series_map.png"));
  delete maps[0];

  const auto wave = sim.experiment(sim.s.ImageLoadExitWaveFunction(1, kExitWaveAmplitude, kRealSpace));
  gExperimentalImage = wave.get();
  ASSERT_TRUE(CompareExitWaveWithSimulation(ExitWaveMode::Amplitude)) << sink.messages().join("\n").toStdString();
  QPointer<TResidualImageDisplay> first = gResidualImageDisplay;
  ASSERT_FALSE(first.isNull());
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->tileCount, 2);
  EXPECT_EQ(first->tileColumns, 1);
  EXPECT_EQ(first->tileRows, 2);
  QApplication::processEvents();
  if (!folder.isEmpty()) first->grab().toImage().save(QDir(folder).filePath("exit_wave_map.png"));

  ASSERT_TRUE(CompareExitWaveWithSimulation(ExitWaveMode::Amplitude));
  EXPECT_TRUE(first.isNull()) << "the map before is replaced";
  maps = Maps();
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(maps[0], gResidualImageDisplay);
  delete gResidualImageDisplay;
  EXPECT_EQ(gResidualImageDisplay, nullptr);

  gExperimentalImage = nullptr;
  gCurrentSimulation = previous;
}

}  // namespace comparison_map_test
