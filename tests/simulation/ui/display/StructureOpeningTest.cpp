// Structure files opened from the application (File > Open Structure File,
// the recent list, the log window's loader that the command line and
// dropped files use) end in a structure display window showing the
// specimen; a file that gives no document opens no window.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "gui/QuorinGlobals.h"
#include "gui/TLogWindow.h"
#include "app/TQuorinApplication.h"
#include "core/drawing/ObjectLists.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

void SavePicture(QWidget* window, const QString& name) {
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  window->resize(900, 700);
  window->show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  window->grab().save(folder + "/" + name);
}

}  // namespace

TEST(StructureOpening, EveryLoaderOpensADisplayWindowShowingTheSpecimen) {
  EnsureStructureDisplayInstalled();
  if (!gLogWindow) OpenLogWindow();
  struct Case {
    const char* route;
    QString path;
    const char* title;
    const char* picture;
  };
  const Case cases[] = {
      {"application", DisplayFixture("Si.at"), "Simulation: Si", "display_window_si.png"},
      {"application", SourceTreePath("tests/crystal/fixtures/cif/si_gemmi.cif"), "Simulation: si_gemmi",
       "display_window_si_gemmi_cif.png"},
      {"log window", DisplayFixture("NaCl.at"), "Simulation: NaCl", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    CapturingMessageSink sink;
    const int before = TDisplayWindow::numDisplayWindows;
    if (QString(c.route) == "application")
      TestApplication()->loadStructureFile(c.path);
    else
      gLogWindow->loadFile(c.path);
    ASSERT_EQ(TDisplayWindow::numDisplayWindows, before + 1) << sink.messages().join('\n').toStdString();
    TDisplayWindow* window = FrontDisplayWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QString(c.title));
    ASSERT_NE(window->GetDataObject(), nullptr);
    EXPECT_EQ(gCurrentSimulation, window->GetDataObject()->mSimulation);
    // The specimen is shown, selected, as the window's only object.
    ASSERT_EQ(ShownObjectCount(window), 1);
    TObject* shown = window->GetDisplayList()->GetListObject(0);
    EXPECT_EQ(shown->GetType(), FourCharCode("spec"));
    EXPECT_NE(shown, static_cast<TObject*>(reinterpret_cast<void*>(window->GetDataObject()->mSpecimen)));
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
    if (c.picture) SavePicture(window, c.picture);
  }
  CloseAllDisplayWindows();
}

TEST(StructureOpening, AnUnreadableFileOpensNoWindow) {
  EnsureStructureDisplayInstalled();
  const QString path = TestTemporaryFolder() + "/unreadable.at";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("Broken\nnot a space group\n");
  file.close();
  CapturingMessageSink sink;
  const int before = TDisplayWindow::numDisplayWindows;
  QWidget* front = gDisplayWindow;
  TestApplication()->loadStructureFile(path);
  EXPECT_EQ(TDisplayWindow::numDisplayWindows, before);
  EXPECT_EQ(gDisplayWindow, front);
  EXPECT_TRUE(sink.messages().join('\n').contains("Error Reading the input file")) << sink.messages().join('\n').toStdString();
}
