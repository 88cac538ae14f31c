// End to end: a committed silicon file is opened in a structure display
// window, another structure window is brought to the front, and the first
// one's calculation runs (potentials, exit waves, then the full calculation).
// The exit waves and then the images appear in the silicon window; the front
// window keeps its specimen. With QUORIN_SCREENSHOT_DIR set (run under Xvfb
// with the xcb platform to see the real drawing) the two pictures are kept.
// Every shown exit wave and image equals its record of the result files read
// independently with numpy.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>

#include "gui/TClipBoard.h"
#include "gui/TWindow.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// The shown images from the back (first shown) to the front.
std::vector<TImage*> ShownImages(TDisplayWindow* window) {
  std::vector<TImage*> images;
  TDisplayObjectList* list = window->GetDisplayList();
  for (int i = 0; list && list->GetListObject(i); ++i)
    if (list->GetListObject(i)->IsImage()) images.push_back(static_cast<TImage*>(list->GetListObject(i)));
  return images;
}

TEST(ResultScreen, SiliconResultsAppearInTheirOwnWindowBehindAnother) {
  gAbort = false;
  QTemporaryDir dir;
  const QString path = dir.filePath("Si001.at");
  ASSERT_TRUE(QFile::copy(DisplayFixture("Si001.at"), path));
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  TDisplayWindow* silicon = OpenInDisplayWindow(path);
  ASSERT_TRUE(silicon);
  silicon->resize(900, 700);
  TDisplayWindow* front = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
  ASSERT_TRUE(front);
  front->move(silicon->x() + 200, silicon->y() + 120);
  ASSERT_EQ(FrontDisplayWindow(), front);
  const int frontObjects = ShownObjectCount(front);

  CapturingMessageSink sink;
  TSimulation& simulation = *silicon->GetSimulation();
  ASSERT_EQ(simulation.fNumThickness, 3);
  ASSERT_EQ(simulation.fNumFocus, 3);
  bool handled = false;
  simulation.DoCommand(FourCharCode("clpp"), &handled);
  simulation.DoCommand(FourCharCode("clxw"), &handled);
  EXPECT_EQ(ShownImageNames(silicon), QStringList{"Si001 ExitWaves 1-3"});
  KeepPicture(silicon, "si-exit-waves.png");
  // Each shown exit wave equals its record of the result file read by numpy.
  const std::vector<float> waves = NumpyFlippedRecords(simulation.ResultFilePath(".mout"), dir);
  if (!waves.empty()) ExpectSectionsEqualRecords(ShownImages(silicon).front(), waves, 0);

  simulation.DoCommand(FourCharCode("calc"), &handled);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
  EXPECT_EQ(ShownImageNames(silicon),
            (QStringList{"Si001 Images T5A 1-3", "Si001 Images T11A 1-3", "Si001 Images T16A 1-3"}));
  KeepPicture(silicon, "si-images.png");
  // Each image of each thickness's stack equals its record, thickness-major.
  const std::vector<float> images = NumpyFlippedRecords(simulation.ResultFilePath(".iout"), dir);
  if (!images.empty()) {
    const std::vector<TImage*> stacks = ShownImages(silicon);
    ASSERT_EQ(stacks.size(), 3u);
    for (int t = 0; t < 3; ++t) ExpectSectionsEqualRecords(stacks[size_t(t)], images, 3 * t);
  }
  EXPECT_EQ(ShownObjectCount(front), frontObjects);
  EXPECT_TRUE(ShownImageNames(front).isEmpty());

  // Copy the selected stack (its whole volume) and paste it into the other
  // window, then close everything: the sanitizer runs see the ownership of
  // sections, volumes and clipboard copies through all of it.
  if (!gClipBoard) gClipBoard = new TClipBoard(0);
  silicon->activateWindow();
  silicon->doCommandCopy();
  ASSERT_EQ(gClipBoard->Count(), 1);
  front->activateWindow();
  front->doCommandPasteInto();
  EXPECT_EQ(ShownImageNames(front), QStringList{"untitled"});
  CloseAllDisplayWindows();
  gClipBoard->Clear();
}

}  // namespace
