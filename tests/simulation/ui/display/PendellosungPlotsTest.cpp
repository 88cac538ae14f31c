// Draw Pendellossung Plots... of the structure display window: on only
// while the document's simulation stores beams, and then it opens the
// amplitude window on the beams of the last run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/StoredAmplitudes.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/ui/windows/TAmplitudeWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"

TEST(PendellosungPlots, TheDisplayWindowOpensTheAmplitudeWindowOfItsSimulation) {
  EnsureStructureDisplayInstalled();
  const AmplitudeWindowHook previous = SetAmplitudeWindowHook(
      [](const TAmplitudeDataRecord& record, const QString& title) { OpenAmplitudeWindow(record, title); });
  QTemporaryDir dir;
  const QString path = dir.filePath("NaCl.at");
  ASSERT_TRUE(QFile::copy(DisplayFixture("NaCl.at"), path));
  TDisplayWindow* window = OpenInDisplayWindow(path);
  ASSERT_NE(window, nullptr);
  TSimulation* simulation = window->GetDataObject()->mSimulation;
  ASSERT_NE(simulation, nullptr);
  const unsigned int code = FourCharCode("dppl");

  simulation->fStoreAmplitudes = false;
  bool enabled = true, ticked = false;
  window->GetCommandStatus(code, &enabled, &ticked);
  EXPECT_FALSE(enabled);

  // The beams of a run: 2 reflections over 12 slices.
  simulation->fStoreAmplitudes = true;
  simulation->fTotalSlices = 12;
  simulation->fNumStoredBeams = 2;
  delete[] simulation->fStoredBeamIndices;
  simulation->fStoredBeamIndices = new TStoredBeam[2]{{0, 0, 0, 0}, {2, 0, 0, 0}};
  simulation->fStoredAmplitudes = new TArray(24, ComplexArraySpace);
  for (int s = 0; s < 12; ++s) simulation->fStoredAmplitudes->ComplexData()[2 * s + 1] = Cmplx{0.02f * float(s), 0.0f};
  ASSERT_TRUE(simulation->WriteStoredAmplitudes());
  window->GetCommandStatus(code, &enabled, &ticked);
  EXPECT_TRUE(enabled);

  const QList<QWidget*> before = QApplication::topLevelWidgets();
  EXPECT_TRUE(window->handleCommand(int(code)));
  TAmplitudeWindow* plots = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* a = qobject_cast<TAmplitudeWindow*>(w); a && !before.contains(a)) plots = a;
  ASSERT_NE(plots, nullptr);
  EXPECT_EQ(plots->windowTitle(), "Pendellossung Plots - NaCl");
  ASSERT_EQ(plots->reflectionList()->count(), 2);
  EXPECT_EQ(plots->reflectionList()->item(1)->text(), "   2   0   0");
  delete plots;
  SetAmplitudeWindowHook(previous);
  CloseAllDisplayWindows();
}
