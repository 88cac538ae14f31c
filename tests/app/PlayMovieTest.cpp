// The Play Movie command: the file question with its caption and folder, a
// chosen movie opened and playing in its window, a file that cannot be
// imported, and a cancel.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>

#include "app/TQuorinApplication.h"
#include "core/numeric/OpenFileChooser.h"
#include "display/movie/TMovieRecorder.h"
#include "display/ui/TVideoPlayer.h"
#include "display/ui/TVideoWindow.h"
#include "gui/TWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"

namespace {

class PlayMovieTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    mSavedFolder = QSettings().value("moviefile/opendirectory");
    QSettings().setValue("moviefile/opendirectory", mFolder.path());
  }
  void TearDown() override {
    SetOpenFileChooser(mSavedChooser);
    QSettings().setValue("moviefile/opendirectory", mSavedFolder);
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* window = qobject_cast<TVideoWindow*>(widget)) delete window;
  }

  // Answers the question with path and keeps its caption and folder.
  void choose(const QString& path) {
    mSavedChooser = SetOpenFileChooser([this, path](const QString& caption, const QString& folder, const QString&) {
      mCaption = caption;
      mAskedIn = folder;
      return path;
    });
  }

  static QList<TVideoWindow*> movieWindows() {
    QList<TVideoWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* window = qobject_cast<TVideoWindow*>(widget)) windows << window;
    return windows;
  }

  QTemporaryDir mFolder;
  QVariant mSavedFolder;
  OpenFileChooser mSavedChooser;
  QString mCaption, mAskedIn;
};

TEST_F(PlayMovieTest, ChosenMovieOpensAndPlays) {
  const QString path = mFolder.filePath("series_7.mpg");
  {
    TMovieRecorder recorder(path);
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int k = 0; k < 10; ++k) {
      picture.fill(qRgb(20 * k, 100, 200 - 10 * k));
      recorder.AddPictureToMovie(picture);
    }
  }
  choose(path);
  TestApplication()->doCommandPlayMovie();
  EXPECT_EQ(mCaption, "Open Movie");
  EXPECT_EQ(mAskedIn, mFolder.path());
  const QList<TVideoWindow*> windows = movieWindows();
  ASSERT_EQ(windows.size(), 1);
  EXPECT_EQ(windows.first()->windowTitle(), "series_7");
  EXPECT_TRUE(windows.first()->isVisible());
  EXPECT_EQ(windows.first()->player()->mediaPlayer()->playbackState(), TMoviePlayback::PlayingState);
}

// The application has no loop action; where one exists, it changes the
// front movie only.
TEST_F(PlayMovieTest, LoopActionChangesTheFrontMovieOnly) {
  const QString path = mFolder.filePath("loop.mpg");
  {
    TMovieRecorder recorder(path);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(qRgb(90, 120, 30));
    recorder.AddPictureToMovie(picture);
  }
  auto* loop = new QAction(TestApplication());
  loop->setObjectName("actionLoopMovie");
  loop->setCheckable(true);
  TVideoWindow back(path), front(path);
  TWindow* savedFront = gFrontWindow;
  gFrontWindow = &front;
  loop->setChecked(true);
  loop->trigger();  // unchecks
  loop->trigger();  // checks again
  EXPECT_TRUE(front.player()->loop());
  EXPECT_EQ(front.player()->mediaPlayer()->loops(), TMoviePlayback::Infinite);
  EXPECT_FALSE(back.player()->loop());
  EXPECT_EQ(back.player()->mediaPlayer()->loops(), 1);
  front.on_actionDisplayOptionMenuAboutToShow();
  EXPECT_TRUE(loop->isEnabled());
  EXPECT_TRUE(loop->isChecked());
  gFrontWindow = savedFront;
  delete loop;
}

TEST_F(PlayMovieTest, FileThatCannotBeImportedAndCancel) {
  choose(mFolder.filePath("gone.mpg"));
  QString title, text;
  WhenDialogShows([&](QDialog* dialog) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    box->accept();
  });
  TestApplication()->doCommandPlayMovie();
  EXPECT_EQ(title, "Video Import Failed");
  EXPECT_TRUE(text.startsWith("Failure to import video file:\n")) << text.toStdString();
  EXPECT_TRUE(movieWindows().isEmpty());

  choose(QString());
  TestApplication()->doCommandPlayMovie();
  EXPECT_TRUE(movieWindows().isEmpty());
}

}  // namespace
