// The movie recorder: the bytes and the frames of the stream it writes (read
// back by ffprobe and ffmpeg where they are installed), its file names, its
// lazy start, and pictures of odd or changing sizes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <cmath>
#include <memory>
#include <vector>

#include "display/movie/TMovieRecorder.h"
#include "display/ui/WindowMovie.h"
#include "image/TImage.h"
#include "tests/support/CapturingMessageSink.h"

namespace movie_recorder_test {

class MovieRecorderTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_movie";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }

  // A picture whose red, green and blue differ, with a square that moves.
  static QImage picture(int width, int height, int frame) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const bool square = x >= 8 * frame % width && x < 8 * frame % width + 40 && y >= 60 && y < 100;
        image.setPixel(x, y, square ? qRgb(250, 250, 250) : qRgb(40 + x * 160 / width, 30, 40 + y * 180 / height));
      }
    return image;
  }

  static QByteArray bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // ffprobe's key=value lines of the first video stream, counting frames.
  static QString probe(const QString& path) {
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                        "stream=codec_name,r_frame_rate,width,height,nb_read_frames", "-of", "default=nw=1", path});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
  }

  // ffmpeg's complaints when it decodes the whole file (empty when clean).
  static QString decodeErrors(const QString& path) {
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"});
    p.waitForFinished(30000);
    return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardError()) : QStringLiteral("exit %1").arg(p.exitCode());
  }

  static bool haveTools() {
    return !QStandardPaths::findExecutable("ffprobe").isEmpty() && !QStandardPaths::findExecutable("ffmpeg").isEmpty();
  }

  QTemporaryDir dir;
};

TEST_F(MovieRecorderTest, ThirtyFramesMakeACompleteMpeg2StreamWithOrWithoutTheStop) {
  for (const bool stop : {true, false}) {
    const QString path = dir.filePath(stop ? "stopped.mpg" : "unstopped.mpg");
    {
      TMovieRecorder recorder(path);
      ASSERT_TRUE(recorder.startVideoEncoding(0, 320, 240));
      for (int k = 0; k < 30; ++k) {
        const QImage frame = picture(320, 240, k);
        EXPECT_TRUE(recorder.nextFrame(frame.constBits()));
      }
      EXPECT_EQ(recorder.FramesWritten(), 30);
      if (stop) recorder.stopVideoEncoding();
    }
    const QByteArray data = bytes(path);
    ASSERT_GT(data.size(), 8);
    EXPECT_EQ(data.left(4), QByteArray::fromHex("000001b3")) << stop;
    EXPECT_EQ(data.right(4), QByteArray::fromHex("000001b7")) << stop;
    if (!haveTools()) continue;
    const QString info = probe(path);
    for (const char* line : {"codec_name=mpeg2video", "r_frame_rate=25/1", "width=320", "height=240", "nb_read_frames=30"})
      EXPECT_TRUE(info.contains(line)) << stop << " " << line << " in\n" << info.toStdString();
    EXPECT_EQ(decodeErrors(path), QString()) << stop;
  }
}

TEST_F(MovieRecorderTest, FirstDecodedFrameIsTheRecordedPictureInItsColours) {
  if (!haveTools()) GTEST_SKIP() << "ffmpeg is not installed";
  const QString path = dir.filePath("colours.mpg");
  const QImage first = picture(320, 240, 0);
  {
    TMovieRecorder recorder(path);
    for (int k = 0; k < 5; ++k) ASSERT_TRUE(recorder.AddPictureToMovie(picture(320, 240, k)));
  }
  const QString raw = dir.filePath("first.rgb");
  QProcess p;
  p.start("ffmpeg", {"-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", raw});
  p.waitForFinished(30000);
  const QByteArray rgb = bytes(raw);
  ASSERT_EQ(rgb.size(), 320 * 240 * 3);
  double difference[3] = {0, 0, 0};
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      const QRgb c = first.pixel(x, y);
      const auto* d = reinterpret_cast<const uint8_t*>(rgb.constData()) + 3 * (y * 320 + x);
      difference[0] += std::abs(int(d[0]) - qRed(c));
      difference[1] += std::abs(int(d[1]) - qGreen(c));
      difference[2] += std::abs(int(d[2]) - qBlue(c));
    }
  // Within the codec's error per channel; red and blue swapped would be off by tens.
  for (double& sum : difference) EXPECT_LT(sum / (320 * 240), 4.0);
}

TEST_F(MovieRecorderTest, FileNames) {
  const QString base = dir.path() + "/dir";
  ASSERT_TRUE(QDir().mkpath(base));
  struct Case {
    QString given;
    QString expected;
  };
  const Case cases[] = {
      {base + "/clip.avi", QDir(base).absolutePath() + "/clip.mpg"},
      {base + "/clip", base + "/clip.mpg"},
      {base + "/clip.mpg", QDir(base).absolutePath() + "/clip.mpg"},
      {base + "/run.01.avi", QDir(base).absolutePath() + "/run.01.mpg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TMovieRecorder::movieFileName(c.given), c.expected) << c.given.toStdString();
    {
      TMovieRecorder recorder(c.given, 2);
      EXPECT_EQ(recorder.Path(), c.expected);
    }
    EXPECT_TRUE(QFile::exists(c.expected)) << c.expected.toStdString();
  }
  // The name-only form writes exactly the name it is given.
  { TMovieRecorder recorder(base + "/exact.avi"); }
  EXPECT_TRUE(QFile::exists(base + "/exact.avi"));
  EXPECT_FALSE(QFile::exists(base + "/exact.mpg"));
  // A folder that does not exist.
  EXPECT_THROW(TMovieRecorder(base + "/missing/clip.mpg"), std::runtime_error);
}

TEST_F(MovieRecorderTest, NeverStartedWritesTheEndCodeOnlyAndNamesOutsideLatin1Work) {
  const QString path = dir.filePath("é Ω/never.mpg");
  ASSERT_TRUE(QDir().mkpath(dir.filePath("é Ω")));
  { TMovieRecorder recorder(path, 2); }
  EXPECT_EQ(bytes(path), QByteArray::fromHex("000001b7"));
  const QString movie = dir.filePath("é Ω/Ω.mpg");
  {
    TMovieRecorder recorder(movie);
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(recorder.AddPictureToMovie(picture(64, 48, k)));
  }
  EXPECT_TRUE(bytes(movie).startsWith(QByteArray::fromHex("000001b3")));
}

TEST_F(MovieRecorderTest, LazyStartReportsOnceAndFixesTheSize) {
  CapturingMessageSink sink;
  const QString path = dir.filePath("lazy.mpg");
  {
    TMovieRecorder recorder(path);
    recorder.setup(0, 4000000);
    EXPECT_FALSE(recorder.started());
    // Odd sizes are cut to even; later pictures of another size are scaled.
    ASSERT_TRUE(recorder.AddPictureToMovie(picture(321, 241, 0)));
    EXPECT_TRUE(recorder.started());
    EXPECT_EQ(recorder.Width(), 320);
    EXPECT_EQ(recorder.Height(), 240);
    for (int k = 1; k < 30; ++k) ASSERT_TRUE(recorder.AddPictureToMovie(picture(k < 10 ? 321 : 401, k < 10 ? 241 : 299, k)));
    EXPECT_EQ(recorder.FramesWritten(), 30);
    EXPECT_EQ(recorder.bitRate(), 4000000);
    recorder.stopVideoEncoding();
  }
  EXPECT_EQ(sink.log().count("Starting video recorder"), 1);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("|").toStdString();
  if (!haveTools()) return;
  const QString info = probe(path);
  for (const char* line : {"width=320", "height=240", "nb_read_frames=30"})
    EXPECT_TRUE(info.contains(line)) << line << " in\n" << info.toStdString();
  EXPECT_EQ(decodeErrors(path), QString());
}

TEST_F(MovieRecorderTest, WindowGrabsOfOddSizeGiveAnEvenMovie) {
  const QString path = dir.filePath("window.mpg");
  QWidget window;
  window.resize(321, 241);
  window.setStyleSheet("background: rgb(200, 60, 20)");
  {
    TMovieRecorder recorder(path);
    for (int k = 0; k < 12; ++k) {
      if (k == 10) window.resize(300, 200);
      ASSERT_TRUE(AddWindowToMovie(recorder, &window));
    }
    EXPECT_EQ(recorder.Width(), 320);
    EXPECT_EQ(recorder.Height(), 240);
  }
  if (!haveTools()) return;
  const QString info = probe(path);
  for (const char* line : {"width=320", "height=240", "nb_read_frames=12"})
    EXPECT_TRUE(info.contains(line)) << line << " in\n" << info.toStdString();
}

TEST_F(MovieRecorderTest, AnImageIsRecordedAtItsEvenScreenSize) {
  std::vector<float> values(65 * 49);
  for (size_t k = 0; k < values.size(); ++k) values[k] = float(k % 65);
  TImage image(65, 49, FloatData, values.data(), 1.0f);
  const QString path = dir.filePath("image.mpg");
  {
    TMovieRecorder recorder(path);
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(recorder.AddImageToMovie(&image));
    EXPECT_EQ(recorder.Width(), 64);
    EXPECT_EQ(recorder.Height(), 48);
    EXPECT_EQ(recorder.FramesWritten(), 3);
  }
  if (!haveTools()) return;
  const QString info = probe(path);
  for (const char* line : {"width=64", "height=48", "nb_read_frames=3"})
    EXPECT_TRUE(info.contains(line)) << line << " in\n" << info.toStdString();
}

TEST_F(MovieRecorderTest, TooSmallAPictureFailsTheStartAndTheNextTriesAgain) {
  CapturingMessageSink sink;
  TMovieRecorder recorder(dir.filePath("small.mpg"));
  EXPECT_FALSE(recorder.AddPictureToMovie(picture(1, 1, 0)));
  EXPECT_FALSE(recorder.started());
  EXPECT_TRUE(sink.messages().contains("Could not open codec"));
  EXPECT_TRUE(sink.messages().contains("Failed to start the movie recorder\n"));
  EXPECT_TRUE(recorder.AddPictureToMovie(picture(64, 48, 0)));
  EXPECT_TRUE(recorder.started());
  EXPECT_FALSE(recorder.nextFrame(nullptr));
}

} // namespace movie_recorder_test
