// The Display palette's "->FIle" across documents, driven through its
// buttons as the user does: two structure files are calculated and each
// writes its image; after every Display or "->FIle" the output has to be
// chosen again (the buttons say so); closing one document leaves the other's
// simulation current, so the palette writes its images without the user
// clicking it first; a closed and reopened document writes its images too.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <memory>

#include "core/numeric/Abort.h"
#include "gui/QuorinGlobals.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/ui/display/TControlWindow.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/ui/output/SimulationOutputExport.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

class ControlWindowDocuments : public ::testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    EnsureStructureDisplayInstalled();
    gAbort = false;
    mControl = std::make_unique<TControlWindow>();
    gControlWindow = mControl.get();
    mKeptPrompts = SetControlWindowPrompts({
        [](const char*, const char*, int& index, bool& all) {
          index = 1;
          all = false;
          return true;
        },
        [](const char*, int) { return 1; },
        [](short current) { return current; },
    });
    // The save dialog answers the next name in the folder and counts its questions.
    SimulationExportDialogs dialogs;
    dialogs.imageFile = [this](QString& path, int32_t, SimulationExportFormat&, QWidget*) {
      ++mAsked;
      mProposed = QFileInfo(path).fileName();
      path = mOut.filePath(mNextName);
      return true;
    };
    mKeptDialogs = SetSimulationExportDialogs(dialogs);
  }

  void TearDown() override {
    SetSimulationExportDialogs(mKeptDialogs);
    SetControlWindowPrompts(mKeptPrompts);
    gCurrentSimulation = nullptr;
    CloseAllDisplayWindows();
    mControl.reset();
  }

  // The fixture copied into the folder, opened and calculated (a reopened
  // file whose results are still on disk is calculated already).
  TDisplayWindow* openCalculated(const char* fixture) {
    const QString path = mFiles.filePath(QString::fromLatin1(fixture));
    if (!QFileInfo::exists(path)) {
      EXPECT_TRUE(QFile::copy(DisplayFixture(QString::fromLatin1(fixture)), path));
      QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
    TDisplayWindow* window = OpenInDisplayWindow(path);
    if (!window) return nullptr;
    if (!(window->GetSimulation()->fStatus & kStatusImages)) RunFullCalculation(window);
    EXPECT_TRUE(window->GetSimulation()->fStatus & kStatusImages) << fixture;
    return window;
  }

  QPushButton* button(const char* name) { return mControl->findChild<QPushButton*>(QString::fromLatin1(name)); }

  // Image, then "->FIle", on the palette; true when the file was written.
  bool writeImage(const QString& name) {
    mNextName = name;
    QTest::mousePress(button("image"), Qt::LeftButton);
    QTest::mouseClick(button("file"), Qt::LeftButton);
    return QFileInfo::exists(mOut.filePath(name + "_001.tif"));
  }

  void close(TDisplayWindow* window) {
    QPointer<TDisplayWindow> closing(window);
    window->GetDataObject()->mModified = false;
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(closing.isNull());
    // The window left behind is activated.
    QCoreApplication::processEvents();
  }

  std::unique_ptr<TControlWindow> mControl;
  KeepGlobal mKeepControl{gControlWindow};
  ControlWindowPrompts mKeptPrompts;
  SimulationExportDialogs mKeptDialogs;
  QTemporaryDir mFiles, mOut;
  QString mNextName;
  QString mProposed;
  int mAsked = 0;
};

}  // namespace

TEST_F(ControlWindowDocuments, FileWritesTheImagesOfEachDocumentAndOfAReopenedOne) {
  TDisplayWindow* silicon = openCalculated("Si001.at");
  ASSERT_TRUE(silicon);
  TDisplayWindow* salt = openCalculated("NaCl.at");
  ASSERT_TRUE(salt);
  CapturingMessageSink sink;

  // Each document's image, under its own proposed name.
  gCurrentSimulation = silicon->GetSimulation();
  EXPECT_TRUE(writeImage("silicon"));
  EXPECT_EQ(mProposed, "Si001");
  gCurrentSimulation = salt->GetSimulation();
  EXPECT_TRUE(writeImage("salt"));
  EXPECT_EQ(mProposed, "NaCl");
  EXPECT_EQ(mAsked, 2);

  // "->FIle" ended the choice: pressed again alone it asks nothing, and the
  // buttons tell the user to choose again.
  QTest::mouseClick(button("file"), Qt::LeftButton);
  EXPECT_EQ(mAsked, 2);
  EXPECT_FALSE(button("file")->isChecked());
  for (const char* name : {"file", "display", "fourierTransform"})
    EXPECT_TRUE(button(name)->toolTip().contains("Choose Potential, Exit Wave, Diffr. Patt or Image first")) << name;

  // Closing the front document leaves the other one current.
  close(salt);
  EXPECT_EQ(gCurrentSimulation, silicon->GetSimulation());
  EXPECT_EQ(FrontDisplayWindow(), silicon);
  EXPECT_TRUE(writeImage("silicon-again"));
  EXPECT_EQ(mProposed, "Si001");

  // The closed file reopened.
  salt = openCalculated("NaCl.at");
  ASSERT_TRUE(salt);
  EXPECT_EQ(gCurrentSimulation, salt->GetSimulation());
  EXPECT_TRUE(writeImage("salt-reopened"));
  EXPECT_EQ(mProposed, "NaCl");

  // With the last document closed nothing is current, and the palette says so.
  close(salt);
  close(silicon);
  EXPECT_EQ(gCurrentSimulation, nullptr);
  QTest::mousePress(button("image"), Qt::LeftButton);
  EXPECT_FALSE(button("image")->isChecked());
  EXPECT_EQ(mAsked, 4);
  EXPECT_EQ(sink.messages(), QStringList{"There is no Simulation Object Selected"});
}
