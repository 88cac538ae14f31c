// The application's image commands with real image windows: Open Image on
// every reader fixture, its failure messages, the recent-image list as the
// settings file holds it, New Image and the application's Paste.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QProcess>
#include <QPushButton>
#include <QSettings>

#include <cstring>
#include <memory>

#include "app/CommandDispatch.h"
#include "gui/NewImageDialog.h"
#include "gui/QuorinGlobals.h"
#include "gui/TClipBoard.h"
#include "gui/TLogWindow.h"
#include "app/TQuorinApplication.h"
#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/formats/ImageImport.h"
#include "image/formats/RawReaders.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

class ApplicationImageCommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    app = TestApplication();
    QSettings().remove("recentFileList");
  }
  void TearDown() override {
    CloseAllImageWindows();
    QSettings().remove("recentFileList");
  }
  TQuorinApplication* app = nullptr;
};

QString Fixture(const QString& name) { return SourceTreePath("tests/image/fixtures/" + name); }

QStringList RecentImages() { return QSettings().value("recentFileList").toStringList(); }

// The recent images as another program reads the settings file: Python's
// configparser (Qt writes a string list as comma-separated values). Empty
// with a skip note when there is no python3.
QStringList RecentImagesInSettingsFile(bool* ran) {
  QSettings settings;
  settings.sync();
  QProcess python;
  const QString script = QStringLiteral(
      "import configparser, sys\n"
      "c = configparser.ConfigParser(interpolation=None)\n"
      "c.read(sys.argv[1])\n"
      "print(c.get('General', 'recentFileList', fallback=''))\n");
  python.start("/usr/bin/python3", {"-c", script, settings.fileName()});
  *ran = python.waitForFinished(10000) && python.exitCode() == 0;
  if (!*ran) return {};
  const QString line = QString::fromUtf8(python.readAllStandardOutput()).trimmed();
  QStringList entries;
  for (const QString& entry : line.split(", ", Qt::SkipEmptyParts)) entries << entry.trimmed();
  return entries;
}

// A copy of a fixture under a new name in a fresh folder.
QString CopyOf(const QString& fixture, const QString& name) {
  const QString folder = TestTemporaryFolder() + "/recent";
  QDir().mkpath(folder);
  const QString path = folder + "/" + name;
  QFile::remove(path);
  QFile::copy(Fixture(fixture), path);
  return path;
}

} // namespace

TEST_F(ApplicationImageCommandsTest, OpenImageShowsEveryReaderFixtureInAWindowNamedAfterIt) {
  // The fixtures the readers read by themselves (raw files need the user's
  // description; HDF5 kinds open in the inspector; refused_ and hostile_
  // files are refused on purpose).
  const QStringList fixtures = QDir(SourceTreePath("tests/image/fixtures"))
                                   .entryList({"tiff_*.tif", "mrc_*.mrc", "ser_*.ser", "ebn_*.ebn", "dm3_*.dm3", "dm4_*.dm4"},
                                              QDir::Files, QDir::Name);
  ASSERT_GT(fixtures.size(), 40);
  for (const QString& name : fixtures) {
    SCOPED_TRACE(name.toStdString());
    CapturingMessageSink sink;
    const QString path = Fixture(name);
    const int shown = app->openImageFile(path, true);
    ASSERT_GE(shown, 1) << sink.messages().join("\n").toStdString();
    const QList<TImageWindow*> windows = ImageWindows();
    ASSERT_EQ(windows.size(), shown);
    EXPECT_TRUE(windows.first()->windowTitle().endsWith(" : " + QFileInfo(name).completeBaseName()))
        << windows.first()->windowTitle().toStdString();
    EXPECT_EQ(windows.first()->GetImage()->mFilePath, path);
    EXPECT_FALSE(windows.first()->GetImage()->mModified);
    EXPECT_TRUE(sink.messages().isEmpty());
    EXPECT_EQ(RecentImages().value(0), QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(QSettings().value("images/opendirectory").toString(), QFileInfo(path).absolutePath());
    CloseAllImageWindows();
  }
}

TEST_F(ApplicationImageCommandsTest, OpenImageThroughItsDialogAndWhatAFileWithoutImageSays) {
  // The menu command: the dialog starts in the folder read last.
  QSettings().setValue("images/opendirectory", SourceTreePath("tests/image/fixtures"));
  QString startFolder;
  WhenDialogShows([&](QDialog* d) {
    auto* dialog = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(dialog, nullptr);
    startFolder = dialog->directory().absolutePath();
    ASSERT_TRUE(TypeFileName(dialog, Fixture("tiff_f32_le.tif")));
    static_cast<QDialog*>(dialog)->accept();
  });
  app->doCommandOpenImage();
  EXPECT_EQ(startFolder, QDir(SourceTreePath("tests/image/fixtures")).absolutePath());
  ASSERT_EQ(ImageWindows().size(), 1);
  EXPECT_EQ(RecentImages(), QStringList({Fixture("tiff_f32_le.tif")}));
  CloseAllImageWindows();
  QSettings().remove("recentFileList");

  // A reader that said why gives the one box; the command adds its own only
  // for a file whose reader said nothing. No question comes before a refusal.
  const QString folder = TestTemporaryFolder() + "/unreadable";
  QDir().mkpath(folder);
  auto fixtureBytes = [](const char* name) {
    QFile f(Fixture(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  auto withInt = [](QByteArray bytes, int offset, int32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
  };
  const QByteArray tiff = fixtureBytes("tiff_f32_le.tif");
  const QByteArray series = fixtureBytes("mrc_stack_f32.mrc");
  ASSERT_FALSE(tiff.isEmpty());
  ASSERT_FALSE(series.isEmpty());
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* message; // the start of the one box
  };
  const Case cases[] = {{"broken.tif", QByteArray("II*\0garbage", 11), "Error reading broken.tif"},
                        {"corrupt_trunc.tif", tiff.left(tiff.size() - 8), "Error reading corrupt_trunc.tif: TIFF strip"},
                        {"notes.xyzw", QByteArray("text"), "Quorin does not open automatically files of type xyzw"},
                        {"short.mrc", QByteArray(100, '\0'), "Error reading short.mrc"},
                        {"mode99.mrc", withInt(series, 12, 99), "Error reading mode99.mrc: MRC data mode 99 is not supported"},
                        {"negative.mrc", withInt(withInt(series, 0, -5), 8, 5),
                         "Error reading negative.mrc: invalid MRC size -5 x 5 x 5"}};
  int asked = 0;
  const ImageImportHooks installed = GetImageImportHooks();
  ImageImportHooks counting = installed;
  counting.openMRCSeries = [&asked](const QString&) {
    ++asked;
    return 1;
  };
  SetImageImportHooks(counting);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = folder + "/" + c.name;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    file.close();
    asked = 0;
    CapturingMessageSink sink;
    EXPECT_EQ(app->openImageFile(path, true), 0);
    ASSERT_EQ(sink.messages().size(), 1) << sink.messages().join("\n").toStdString();
    EXPECT_TRUE(sink.messages()[0].startsWith(c.message)) << sink.messages()[0].toStdString();
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(ImageWindows().isEmpty());
    EXPECT_TRUE(RecentImages().isEmpty());
  }
  SetImageImportHooks(installed);
  // An EMD file opens in the HDF5 listing, not as an image: no window, no
  // message of the command (the suffix may be upper case).
  const QString emd = CopyOf("emd_2d.emd", "TREE.EMD");
  CapturingMessageSink sink;
  EXPECT_EQ(app->openImageFile(emd, true), 0);
  for (const QString& message : sink.messages()) EXPECT_FALSE(message.startsWith("Encountered")) << message.toStdString();
  EXPECT_TRUE(ImageWindows().isEmpty());
  EXPECT_TRUE(RecentImages().isEmpty());
}

TEST_F(ApplicationImageCommandsTest, ACancelledQuestionOfOpenImageOpensNothingAndSaysNothing) {
  // Cancel on "Open MRC File as..." and on the raw data's description:
  // nothing failed, so no message; the same file opens once answered.
  const QString folder = TestTemporaryFolder() + "/cancelled";
  QDir().mkpath(folder);
  const QString raw = folder + "/data.raw";
  QFile file(raw);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(64, '\0'));
  file.close();
  const ImageImportHooks installed = GetImageImportHooks();
  const RawImageFileRecord defaults = RawImportDefaults();
  for (const bool answered : {false, true}) {
    ImageImportHooks hooks = installed;
    hooks.openMRCSeries = [answered](const QString&) { return answered ? 1 : 0; };
    hooks.rawImportDialog = [answered](RawImageFileRecord& record) {
      record.imageWidth = record.imageHeight = 4;
      record.dataType = FloatData;
      record.bytesPerPixel = 4;
      record.byteOffset = 0;
      record.swapBytes = false;
      return answered;
    };
    SetImageImportHooks(hooks);
    for (const QString& path : {Fixture("mrc_stack_f32.mrc"), raw}) {
      SCOPED_TRACE(path.toStdString() + (answered ? " answered" : " cancelled"));
      CapturingMessageSink sink;
      EXPECT_EQ(app->openImageFile(path, true), answered ? 1 : 0);
      EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
      EXPECT_EQ(ImageWindows().size(), answered ? 1 : 0);
      CloseAllImageWindows();
    }
  }
  SetImageImportHooks(installed);
  RawImportDefaults() = defaults;
}

TEST_F(ApplicationImageCommandsTest, RecentImagesKeepTheNewestEightOnceEach) {
  QStringList paths;
  for (int i = 1; i <= 9; ++i) paths << CopyOf("tiff_u8_le.tif", QString("image%1.tif").arg(i));
  for (const QString& path : paths) ASSERT_EQ(app->openImageFile(path, false), 1);
  CloseAllImageWindows();
  QStringList newestFirst;
  for (int i = 8; i >= 1; --i) newestFirst << paths[i];
  EXPECT_EQ(RecentImages(), newestFirst); // the ninth dropped the oldest

  // A path stored twice (by another program) ends at the top once; letter
  // case tells paths apart.
  const QString upper = CopyOf("tiff_u8_le.tif", "IMAGE3.tif");
  QSettings().setValue("recentFileList", QStringList({paths[1], paths[2], paths[1]}));
  app->loadImageFile(paths[1]);
  app->loadImageFile(upper);
  CloseAllImageWindows();
  const QStringList expected({upper, paths[1], paths[2]});
  EXPECT_EQ(RecentImages(), expected);
  bool ran = false;
  const QStringList stored = RecentImagesInSettingsFile(&ran);
  if (ran) {
    EXPECT_EQ(stored, expected);
  } else {
    std::printf("python3 not available: settings file not read back\n");
  }
}

TEST_F(ApplicationImageCommandsTest, WindowSetCallsRebuildTheMenuOnlyWithADocumentWindowInFront) {
  QAction* first = app->FindMenu("menuOpen_Recent")->actions().first();
  app->updateRecentImageFileActions(); // the empty list: every entry hidden
  TImageWindow* window = DisplayInWindow(IndexImage(8, 8, "front"));
  // No document window in front: stored, the menu stays as it was.
  gFrontWindow = nullptr;
  window->setCurrentFile("/data/run1/a.tif");
  EXPECT_EQ(RecentImages(), QStringList({"/data/run1/a.tif"}));
  EXPECT_FALSE(first->isVisible());
  gFrontWindow = window;
  window->setCurrentFile("/data/run1/b.tif");
  EXPECT_EQ(first->text(), "&1 b.tif");
  EXPECT_EQ(first->data().toString(), "/data/run1/b.tif");
  gFrontWindow = nullptr;

  // Save As puts the saved file at the top.
  const QString saved = TestTemporaryFolder() + "/saved_as.tif";
  ImageWindowDialogs dialogs;
  dialogs.chooseSaveAs = [&](TImageWindow*, QString& path, QString& filter) {
    path = saved;
    filter = "Floating Point TIFF";
    return true;
  };
  SetImageWindowDialogs(dialogs);
  window->doCommandSaveAs();
  SetImageWindowDialogs({});
  EXPECT_EQ(RecentImages().value(0), QFileInfo(saved).absoluteFilePath());
}

TEST_F(ApplicationImageCommandsTest, NewImageShowsWhatTheDialogDescribes) {
  const CreateNewImageRec saved = gCreateNewImageRec;
  WhenDialogShows([](QDialog* d) {
    d->findChild<QLineEdit*>("imageWidth")->setText("40");
    d->findChild<QLineEdit*>("imageHeight")->setText("20");
    d->findChild<QRadioButton*>("gaussian")->setChecked(true);
    d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
  });
  app->FindAction("actionNew_Image")->trigger();
  ASSERT_EQ(ImageWindows().size(), 1);
  TImage* image = ImageWindows().first()->GetImage();
  EXPECT_EQ(image->mWidth, 40);
  EXPECT_EQ(image->mHeight, 20);
  EXPECT_EQ(image->GetName(), "Gaussian");
  EXPECT_FLOAT_EQ(image->GetArray()->data[10 * 40 + 20], gCreateNewImageRec.heightGaussian);
  EXPECT_EQ(gCreateNewImageRec.width, 40);
  EXPECT_EQ(gCreateNewImageRec.content, 2);
  SaveWindowScreenshot(*ImageWindows().first(), "new_image_window");
  gCreateNewImageRec = saved;
}

TEST_F(ApplicationImageCommandsTest, PasteMakesAnUntitledImageUnlessOneDocumentWindowIsOpen) {
  // With one image window open, and nothing else, the application's Paste
  // does nothing.
  delete gLogWindow;
  TImageWindow* source = DisplayInWindow(IndexImage(16, 12, "copied"));
  AddObjectToClipBoard(new TImage(*source->GetImage()));
  ASSERT_TRUE(ClipboardHoldsImage());
  if (qWindowList.size() == 1) {
    app->doCommandPaste();
    EXPECT_EQ(ImageWindows().size(), 1);
  } else {
    ADD_FAILURE() << "other windows were left open";
  }
  CloseAllImageWindows();

  // With only the log window open it makes an image window "untitled".
  OpenLogWindow();
  gFrontWindow = gLogWindow;
  EXPECT_TRUE(HandleQuorinCommand(FourCharCode("past")));
  gFrontWindow = nullptr;
  ASSERT_EQ(ImageWindows().size(), 1);
  TImage* pasted = ImageWindows().first()->GetImage();
  EXPECT_EQ(pasted->GetName(), "untitled");
  EXPECT_EQ(pasted->mWidth, 16);
  EXPECT_EQ(pasted->GetArray()->data[17], 17.0f);
  EXPECT_TRUE(ImageWindows().first()->windowTitle().endsWith(" : untitled"));
  gClipBoard->Clear();
}
