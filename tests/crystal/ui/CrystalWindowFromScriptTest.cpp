// DisplayCrystalFile from a script opens a real crystal window (offscreen)
// for a structure file, named after the file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <string>

#include "crystal/CrystalUi.h"
#include "crystal/TCrystal.h"
#include "crystal/ui/CrystalWidgets.h"
#include "crystal/ui/TCrystalWindow.h"
#include "core/files/ScriptFolder.h"
#include "script/interpreter/InterpreterState.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

QList<TCrystalWindow*> CrystalWindows() {
  QList<TCrystalWindow*> windows;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<TCrystalWindow*>(widget)) windows.append(window);
  return windows;
}

}  // namespace

TEST(CrystalWindowFromScript, DisplayCrystalFileOpensAWindowNamedAfterTheFile) {
  TestApplication();
  CrystalUiFactory* previous = GetCrystalUiFactory();
  SetCrystalUiFactory(CrystalWidgetFactory());
  QTemporaryDir folder;
  ASSERT_TRUE(QFile::copy(SourceTreePath("tests/crystal/fixtures/cif/nacl_pycifrw.cif"), folder.filePath("quartz.cif")));
  const QString savedFolder = gTheScriptFilePath;
  gTheScriptFilePath = folder.path();
  const int before = int(CrystalWindows().size());
  CapturingMessageSink sink;
  const std::string script = "DisplayCrystalFile(\"quartz.cif\"); DisplayCrystalFile(\"missing.cif\");";
  EXPECT_TRUE(ExecuteScript(script.data(), long(script.size())));
  gTheScriptFilePath = savedFolder;
  SetCrystalUiFactory(previous);
  const QList<TCrystalWindow*> windows = CrystalWindows();
  ASSERT_EQ(int(windows.size()), before + 1);
  TCrystalWindow* window = windows.last();
  ASSERT_NE(window->GetCrystal(), nullptr);
  EXPECT_STREQ(window->GetCrystal()->mName, "quartz");
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages()[0], "The file missing.cif was not found");
  delete window;
}
