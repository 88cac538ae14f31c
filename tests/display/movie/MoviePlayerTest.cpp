// The movie players on the recorder's own movies: the decoder's frames,
// rate, length and seeking; the window's title and its player's play,
// pause, slider, end and loop; files that cannot be played.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "display/movie/TMovieDecoder.h"
#include "display/movie/TMovieRecorder.h"
#include "display/ui/TVideoPlayer.h"
#include "display/ui/TVideoWindow.h"
#include "tests/support/CapturingMessageSink.h"

namespace movie_player_test {

class MoviePlayerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_movie";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }

  // Frame k: a grey level that rises with k (so a frame tells its index)
  // beside a coloured ramp.
  static QImage picture(int frame) {
    QImage image(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x)
        image.setPixel(x, y, x < 160 ? qRgb(20 + 7 * frame, 20 + 7 * frame, 20 + 7 * frame)
                                     : qRgb(40 + x / 2, 30, 40 + y * 180 / 240));
    return image;
  }

  // 30 frames of 320 × 240 at 25 frames a second: 1.2 s.
  static QString record(const QString& path) {
    TMovieRecorder recorder(path);
    for (int k = 0; k < 30; ++k) {
      const QImage image = picture(k);
      recorder.AddPictureToMovie(image);
    }
    recorder.stopVideoEncoding();
    return path;
  }

  // Mean absolute difference of the bytes of two pictures of one size.
  static double difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 1e9;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
      for (int i = 0; i < 4 * x.width(); i += 4)
        for (int c = 0; c < 3; ++c) sum += std::abs(x.constScanLine(row)[i + c] - y.constScanLine(row)[i + c]);
    return sum / (3.0 * x.width() * x.height());
  }

  // The index of a decoded frame, from the grey of its left half.
  static int indexOf(const QImage& frame) { return static_cast<int>(std::lround((qRed(frame.pixel(40, 120)) - 20) / 7.0)); }

  static void waitFor(const std::function<bool()>& done, int milliseconds = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  static QString damaged(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray noise(4000, '\0');
    for (int i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    file.write(noise);
    return path;
  }

  QTemporaryDir mFolder;
};

TEST_F(MoviePlayerTest, DecoderReadsTheRecordedMovieAndSeeksExactly) {
  const QString path = record(mFolder.filePath("clip.mpg"));
  TMovieDecoder decoder;
  ASSERT_TRUE(decoder.open(path)) << decoder.errorString().toStdString();
  EXPECT_EQ(decoder.frameCount(), 30);
  EXPECT_DOUBLE_EQ(decoder.frameRate(), 25.0);
  EXPECT_EQ(decoder.frameSize(), QSize(320, 240));
  EXPECT_EQ(decoder.duration(), 1200);
  EXPECT_EQ(decoder.frameAt(439), 10);
  EXPECT_EQ(decoder.frameAt(5000), 29);

  QImage frame;
  int frames = 0;
  while (decoder.readFrame(frame)) {
    EXPECT_EQ(indexOf(frame), frames);
    if (frames == 0) EXPECT_LT(difference(frame, picture(0)), 3.0);
    ++frames;
  }
  EXPECT_EQ(frames, 30);
  EXPECT_TRUE(decoder.errorString().isEmpty());

  // Backwards and forwards, the frame asked for comes next.
  for (int index : {17, 3, 29, 0}) {
    ASSERT_TRUE(decoder.seek(index));
    ASSERT_TRUE(decoder.readFrame(frame));
    EXPECT_EQ(indexOf(frame), index);
  }
}

TEST_F(MoviePlayerTest, FilesThatDoNotPlay) {
  QFile empty(mFolder.filePath("empty.mpg"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  for (const QString& path : {damaged(mFolder.filePath("noise.mpg")), empty.fileName(), mFolder.filePath("none.mpg")}) {
    SCOPED_TRACE(path.toStdString());
    TMovieDecoder decoder;
    EXPECT_FALSE(decoder.open(path));
    EXPECT_FALSE(decoder.errorString().isEmpty());
    EXPECT_FALSE(decoder.isOpen());
  }

  // The window: an error line in the log and no play button; no file at all
  // fails the construction.
  CapturingMessageSink sink;
  TVideoWindow window(mFolder.filePath("noise.mpg"));
  EXPECT_FALSE(window.player()->playButton()->isEnabled());
  EXPECT_TRUE(sink.log().startsWith("Error: ")) << sink.log().toStdString();
  EXPECT_TRUE(sink.log().endsWith("\n"));
  EXPECT_THROW(TVideoWindow(mFolder.filePath("none.mpg")), std::runtime_error);

  VideoPlayer simple;
  simple.setSource(mFolder.filePath("noise.mpg"));
  EXPECT_FALSE(simple.playButton()->isEnabled());
  EXPECT_TRUE(simple.errorLabel()->text().startsWith("Error: "));
}

TEST_F(MoviePlayerTest, WindowTitleIsTheNameWithoutItsLastExtension) {
  const struct {
    const char* file;
    const char* title;
  } cases[] = {{"run_01.mpg", "run_01"}, {"archive.tar.mpg", "archive.tar"}, {"Ωmega é.mpg", "Ωmega é"}};
  for (const auto& c : cases) {
    const QString path = record(mFolder.filePath(QString::fromUtf8(c.file)));
    TVideoWindow window(path);
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8(c.title));
    EXPECT_TRUE(window.player()->playButton()->isEnabled()) << c.file;
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.player()->mediaPlayer()->playbackState(), TMoviePlayback::StoppedState);
  }
}

TEST_F(MoviePlayerTest, PlayPauseSliderEndAndLoop) {
  TVideoWindow window(record(mFolder.filePath("clip.mpg")));
  TVideoPlayer* player = window.player();
  TMoviePlayback* media = player->mediaPlayer();
  const auto iconIs = [player](QStyle::StandardPixmap pixmap) {
    return player->playButton()->icon().cacheKey() == player->style()->standardIcon(pixmap).cacheKey() ||
           player->playButton()->icon().pixmap(16).toImage() == player->style()->standardIcon(pixmap).pixmap(16).toImage();
  };
  EXPECT_EQ(player->positionSlider()->maximum(), 1200);
  EXPECT_LT(difference(player->videoWidget()->frame(), picture(0)), 3.0);
  EXPECT_TRUE(iconIs(QStyle::SP_MediaPlay));

  window.show();
  player->play();
  EXPECT_EQ(media->playbackState(), TMoviePlayback::PlayingState);
  EXPECT_TRUE(iconIs(QStyle::SP_MediaPause));
  waitFor([media] { return media->position() >= 400; });
  EXPECT_GE(player->positionSlider()->value(), 400);
  if (const QString keep = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR"); !keep.isEmpty()) {
    QDir().mkpath(keep);
    window.grab().save(QDir(keep).filePath("movie_window_playing.png"));
  }

  // Play on a playing movie pauses it; the position holds.
  player->play();
  EXPECT_EQ(media->playbackState(), TMoviePlayback::PausedState);
  EXPECT_TRUE(iconIs(QStyle::SP_MediaPlay));
  const qint64 held = media->position();
  QApplication::processEvents();
  EXPECT_EQ(media->position(), held);

  // Dragging seeks; the release pauses at the released position.
  player->play();
  player->positionSlider()->setSliderPosition(800);
  player->setPosition(800);
  EXPECT_EQ(indexOf(player->videoWidget()->frame()), 20);
  player->sliderClicked();
  EXPECT_EQ(media->playbackState(), TMoviePlayback::PausedState);
  EXPECT_TRUE(iconIs(QStyle::SP_MediaPlay));
  EXPECT_EQ(media->position(), 800);

  // Played once, the end stops the movie at the start.
  player->play();
  waitFor([media] { return media->playbackState() == TMoviePlayback::StoppedState; });
  EXPECT_EQ(media->playbackState(), TMoviePlayback::StoppedState);
  EXPECT_EQ(player->positionSlider()->value(), 0);
  EXPECT_EQ(indexOf(player->videoWidget()->frame()), 0);
  EXPECT_TRUE(iconIs(QStyle::SP_MediaPlay));

  // With loop on it goes round again.
  player->setLoop(true);
  EXPECT_EQ(media->loops(), TMoviePlayback::Infinite);
  player->setPosition(1100);
  player->play();
  bool wrapped = false;
  waitFor([&] { return (wrapped = media->playbackState() == TMoviePlayback::PlayingState && media->position() < 600); }, 1500);
  EXPECT_TRUE(wrapped);
  player->setLoop(false);
  EXPECT_EQ(media->loops(), 1);
  player->stop();
  EXPECT_EQ(media->playbackState(), TMoviePlayback::PausedState);
}

}  // namespace movie_player_test
