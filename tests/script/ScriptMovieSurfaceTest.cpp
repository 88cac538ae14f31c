// Movies recorded by scripts (read back by ffprobe and ffmpeg where they are
// installed), and the surface and iso-surface views scripts open, offscreen:
// stand-in windows take the places of the surface plot and iso-surface
// windows through the makers and hooks of the image model.

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "core/drawing/TObjectSurface.h"
#include "core/messaging/FourCharCode.h"
#include "image/ImagePalette.h"
#include "image/ImageWindowHooks.h"
#include "image/SurfaceViewHooks.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "tests/script/ScriptHarness.h"
#include "tests/script/StandInImageWindow.h"

namespace scriptMovieSurfaceTest {

void EnsureApplication() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_script";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
}

bool HaveFFmpegTools() {
  return !QStandardPaths::findExecutable("ffprobe").isEmpty() && !QStandardPaths::findExecutable("ffmpeg").isEmpty();
}

// ffprobe's key=value lines of the first video stream, counting frames.
QString Probe(const QString& path) {
  QProcess p;
  p.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                      "stream=codec_name,width,height,nb_read_frames", "-of", "default=nw=1", path});
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The number of different decoded pictures (by their MD5 sums).
int DistinctFrames(const QString& path) {
  QProcess p;
  p.start("ffmpeg", {"-v", "error", "-i", path, "-f", "framemd5", "-"});
  p.waitForFinished(30000);
  QSet<QString> sums;
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
    if (!line.startsWith('#') && line.count(',') >= 5) sums.insert(line.section(',', 5).trimmed());
  return int(sums.size());
}

bool EndsWithSequenceEnd(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  return file.readAll().endsWith(QByteArray("\x00\x00\x01\xb7", 4));
}

// A movie left open by an earlier case is finished, so that every case
// starts without one.
void CloseAnyMovie() { ScriptHarness().Run("CloseMovie();"); }

class ScriptMovieTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureApplication();
    CloseAnyMovie();
  }
  void TearDown() override { CloseAnyMovie(); }

  ScriptRunResult RunClean(const std::string& script) {
    const ScriptRunResult r = ScriptHarness().Run(script);
    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
    return r;
  }

  TemporaryScriptFolder folder;
};

// Frames of an image changed in place between them: a bright block moves
// along a ramp, so every picture differs.
const char* kTenChangingFrames =
    "image img = CreateImage(64, 48, icol);\n"
    "number added = 0; number k; number x; number y;\n"
    "for (k = 0; k < 10; k++) {\n"
    "  for (y = 10; y < 20; y++) for (x = 0; x < 6; x++) img[4 * k + x, y] = 500;\n"
    "  if (k % 2 == 0) added = added + AddImageToMovie(img); else added = added + AddWindowToMovie(img);\n"
    "}\n";

TEST_F(ScriptMovieTest, TenFramesInTheScriptFolderMakeACompleteMpeg2Movie) {
  const ScriptRunResult r = RunClean(std::string("number opened = CreateNewMovie(\"clip\");\n") + kTenChangingFrames +
                                     "CloseMovie();\n");
  EXPECT_EQ(r["opened"].text, "1");
  EXPECT_EQ(r["added"].text, "10");
  const QString path = folder.filePath("clip.mpg");
  ASSERT_TRUE(QFile::exists(path));
  EXPECT_TRUE(EndsWithSequenceEnd(path));
  if (!HaveFFmpegTools()) GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
  const QString info = Probe(path);
  for (const char* line : {"codec_name=mpeg2video", "width=64", "height=48", "nb_read_frames=10"})
    EXPECT_TRUE(info.contains(line)) << line << " in\n" << info.toStdString();
  EXPECT_EQ(DistinctFrames(path), 10);
}

TEST_F(ScriptMovieTest, AnyGivenSuffixBecomesMpgAndAPathLeavesTheScriptFolder) {
  QTemporaryDir elsewhere;
  const std::string name = elsewhere.filePath("out.avi").toStdString();
  RunClean("image img = CreateImage(32, 32, irow); CreateNewMovie(\"" + name +
           "\"); AddImageToMovie(img); CloseMovie();\n"
           "CreateNewMovie(\"take.2.avi\"); AddImageToMovie(img); CloseMovie();");
  EXPECT_TRUE(QFile::exists(elsewhere.filePath("out.mpg")));
  EXPECT_FALSE(QFile::exists(elsewhere.filePath("out.avi")));
  EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{"out.mpg"});
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"take.2.mpg"});
}

// A second CreateNewMovie finishes the first movie; the second stays open
// after the run for the next script to go on with.
TEST_F(ScriptMovieTest, ASecondMovieFinishesTheFirstAndOutlivesItsScript) {
  RunClean("image img = CreateImage(32, 24, icol); number k;\n"
           "CreateNewMovie(\"first\"); for (k = 0; k < 3; k++) { img = img * 2; AddImageToMovie(img); }\n"
           "CreateNewMovie(\"second\"); AddImageToMovie(img);");
  const QString first = folder.filePath("first.mpg");
  EXPECT_TRUE(EndsWithSequenceEnd(first));
  EXPECT_FALSE(EndsWithSequenceEnd(folder.filePath("second.mpg")));
  const ScriptRunResult more = RunClean("image img = CreateImage(32, 24, irow); number n = AddImageToMovie(img); CloseMovie();");
  EXPECT_EQ(more["n"].text, "1");
  EXPECT_TRUE(EndsWithSequenceEnd(folder.filePath("second.mpg")));
  if (!HaveFFmpegTools()) GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
  EXPECT_TRUE(Probe(first).contains("nb_read_frames=3")) << Probe(first).toStdString();
  EXPECT_TRUE(Probe(folder.filePath("second.mpg")).contains("nb_read_frames=2"));
}

TEST_F(ScriptMovieTest, RefusalsAndTheirMessages) {
  // A file where a folder should be: no one can write below it.
  QFile blocker(folder.filePath("plain.txt"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const std::string unwritable = folder.filePath("plain.txt/clip").toStdString();
  struct Case {
    const char* what;
    std::string script;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"a frame before any movie", "image img = CreateImage(8, 8); AddImageToMovie(img);",
       "!Error: There is no current movie track open"},
      {"a second CloseMovie", "CreateNewMovie(\"c\"); CloseMovie(); CloseMovie();", "!Error: There is no current movie track open"},
      {"a frame rate is not taken",
       "image img = CreateImage(8, 8); CreateNewMovie(\"r\"); number n = AddImageToMovie(img, 30); CloseMovie();", "n=0"},
      {"a name that is not a string", "CreateNewMovie(3);", "!Error: Argument arg to CreateNewMovie is not a string"},
      {"no name", "CreateNewMovie();", "!Error: Argument  to CreateNewMovie is not a string"},
      {"a frame that is not an image", "CreateNewMovie(\"k\"); number q = 2; AddWindowToMovie(q);",
       "!Error: Argument q to AddImageToMovie is not an image"},
      {"an image variable without an image", "CreateNewMovie(\"e\"); image e; AddImageToMovie(e);",
       "!Error: The image e does not exist"},
      {"an unwritable folder", "number opened = CreateNewMovie(\"" + unwritable + "\");",
       "!Error writing " /* checked in full below */},
  };
  for (const Case& c : cases) {
    ExpectScriptOutcome(c.what, c.script.c_str(), c.expected);
    CloseAnyMovie();
  }
  const ScriptRunResult r = ScriptHarness().Run("number opened = CreateNewMovie(\"" + unwritable +
                                                "\"); image img = CreateImage(8, 8); AddImageToMovie(img);");
  ASSERT_EQ(r.messages.size(), 2) << r.messages.join(" | ").toStdString();
  EXPECT_TRUE(r.messages[0].startsWith("Error writing " + folder.filePath("plain.txt/clip.mpg"))) << r.messages[0].toStdString();
  EXPECT_TRUE(r.messages[1].contains("There is no current movie track open")) << r.messages[1].toStdString();
  ExpectScriptOutcome("the value of a failed movie", ("number opened = CreateNewMovie(\"" + unwritable + "\");").c_str(),
                      "!Error writing");
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), (QStringList{"c.mpg", "e.mpg", "k.mpg", "plain.txt", "r.mpg"}));
}

// A movie whose file fills the disk (a link to /dev/full): the frames the
// disk refused give 0, the failure is shown once, and the stack's movie
// gives 0 as well.
TEST_F(ScriptMovieTest, FramesThatCannotBeWrittenAreNotCountedAsAdded) {
  if (!QFile::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ASSERT_TRUE(QFile::link("/dev/full", folder.filePath("full.mpg")));
  ASSERT_TRUE(QFile::link("/dev/full", folder.filePath("stack.mpg")));
  const ScriptRunResult r = ScriptHarness().Run(
      "image a; number k; number last; number added = 0; CreateNewMovie(\"full\");\n"
      "for (k = 0; k < 8; k++) { a = ExprSize(128, 128, random()); last = AddImageToMovie(a); added = added + last; }\n"
      "CloseMovie();\n"
      "imagestack s; for (k = 0; k < 6; k++) { a = ExprSize(128, 128, random()); s.addimage(a); }\n"
      "number saved = s.saveasmovie(\"stack\");");
  ASSERT_TRUE(r.ok) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(r["last"].text, "0");
  // The encoder may hold the first picture back before anything is written.
  EXPECT_LE(r["added"].re, 2.0f);
  EXPECT_EQ(r["saved"].text, "0");
  ASSERT_FALSE(r.messages.isEmpty());
  EXPECT_TRUE(r.messages[0].startsWith("Error writing " + folder.filePath("full.mpg"))) << r.messages[0].toStdString();
  EXPECT_EQ(r.messages.filter("full.mpg").size(), 1) << r.messages.join(" | ").toStdString();
}

// ---- surface plots and iso-surfaces ----

// A window of an image that records the gradients it is given.
class TestWindow : public StandInImageWindow {
public:
  using StandInImageWindow::StandInImageWindow;
  std::vector<std::vector<PaletteColor>> gradients;
};

struct IsoSurfaceCall {
  std::unique_ptr<TImage3D> volume;
  float isoValue = 0;
  bool singleColour = false;
  float opacity = 0;
};

class ScriptSurfaceTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureApplication();
    for (int type : {int(kDisplayRaster), int(kDisplaySurface)})
      RegisterImageWindowMaker(type, [this, type](TImage* image) -> TObjectWindow* {
        auto window = std::make_unique<TestWindow>(image, type == kDisplaySurface ? FourCharCode("srfc") : FourCharCode("iwnd"));
        windows.push_back(std::move(window));
        return windows.back().get();
      });
    SetSurfacePaletteSetter([](TObjectWindow* window, TPalette* palette) {
      auto* w = static_cast<TestWindow*>(window);
      w->gradients.emplace_back(palette->entries, palette->entries + palette->count);
    });
    SetIsoSurfaceWindowOpener([this](TImage3D* volume, float iso, bool single, float opacity) {
      isoCalls.push_back({std::unique_ptr<TImage3D>(volume), iso, single, opacity});
      return true;
    });
  }
  void TearDown() override {
    RegisterImageWindowMaker(kDisplayRaster, nullptr);
    RegisterImageWindowMaker(kDisplaySurface, nullptr);
    SetSurfacePaletteSetter(nullptr);
    SetIsoSurfaceWindowOpener(nullptr);
  }

  std::vector<std::unique_ptr<TestWindow>> windows;
  std::vector<IsoSurfaceCall> isoCalls;
};

// The colours of a built-in palette.
std::vector<PaletteColor> PaletteOf(PaletteEntries (*entries)()) {
  const PaletteEntries e = entries();
  return {e.begin(), e.end()};
}

bool SameColours(const std::vector<PaletteColor>& a, const std::vector<PaletteColor>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].red != b[i].red || a[i].green != b[i].green || a[i].blue != b[i].blue) return false;
  return true;
}

TEST_F(ScriptSurfaceTest, SurfaceShowsACopyThatTheWindowKeeps) {
  const ScriptRunResult r = ScriptHarness().Run("image a = CreateImage(6, 4, icol + 10 * irow); SetName(a, \"ramp\"); Surface(a); Surface(a * 2);");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  ASSERT_EQ(windows.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    TImage* shown = windows[k]->mImage;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(windows[k]->GetWindowType(), FourCharCode("srfc"));
    EXPECT_EQ(shown->GetWindow(), windows[k].get());
    ASSERT_EQ(shown->Width(), 6);
    ASSERT_EQ(shown->Height(), 4);
    // The copy outlives the script's image, which the run freed.
    EXPECT_EQ(shown->GetArray()->data[3 * 6 + 5], float(k + 1) * 35.0f);
    EXPECT_EQ(shown->GetName(), k == 0 ? "ramp" : "arg");
  }
}

// SetPalette on an image shown as a surface gives its window the palette's
// gradient; an image in an image window is recoloured without it.
TEST_F(ScriptSurfaceTest, SetPaletteRecoloursTheSurfaceOfAShownImage) {
  const ScriptRunResult r = ScriptHarness().Run(
      "image a = CreateImage(8, 8, icol); SetDisplayType(a, \"SurfacePlot\"); ShowImage(a);\n"
      "SetPalette(a, \"Lava\"); SetPalette(a, 2); SetPalette(a, 7);\n"
      "image b = CreateImage(8, 8, irow); ShowImage(b); SetPalette(b, 1);");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  ASSERT_EQ(windows.size(), 2u);
  TestWindow& surface = *windows[0];
  ASSERT_EQ(surface.GetWindowType(), FourCharCode("srfc"));
  // Palette 7 leaves the palette, which the window is given again.
  ASSERT_EQ(surface.gradients.size(), 3u);
  EXPECT_TRUE(SameColours(surface.gradients[0], PaletteOf(BlackBodyEntries)));
  EXPECT_TRUE(SameColours(surface.gradients[1], PaletteOf(RainbowEntries)));
  EXPECT_TRUE(SameColours(surface.gradients[2], PaletteOf(RainbowEntries)));
  EXPECT_FALSE(SameColours(surface.gradients[0], PaletteOf(GrayScaleEntries)));
  EXPECT_TRUE(windows[1]->gradients.empty());
}

TEST_F(ScriptSurfaceTest, IsoSurfaceOpensOnACopyWithItsFlagAndOpacity) {
  const ScriptRunResult r = ScriptHarness().Run(
      "image3d v(4, 3, 2); v[1, 2, 1] = 7;\n"
      "SetName(v, \"cell\"); IsoSurface(v, 0.5); IsoSurface(v, 2, 1, 0.3); SetName(v, \"Untitled 3\"); IsoSurface(v, 3, 0); IsoSurface(v);");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  ASSERT_EQ(isoCalls.size(), 3u);
  const IsoSurfaceCall expected[] = {{nullptr, 0.5f, false, 1.0f}, {nullptr, 2.0f, true, 0.3f}, {nullptr, 3.0f, false, 1.0f}};
  for (size_t k = 0; k < 3; ++k) {
    const IsoSurfaceCall& call = isoCalls[k];
    EXPECT_FLOAT_EQ(call.isoValue, expected[k].isoValue) << k;
    EXPECT_EQ(call.singleColour, expected[k].singleColour) << k;
    EXPECT_FLOAT_EQ(call.opacity, expected[k].opacity) << k;
    ASSERT_NE(call.volume, nullptr);
    const TArray3D& a = *call.volume->array;
    ASSERT_EQ(a.nx * a.ny * a.nz, 24);
    EXPECT_EQ(a.data[(1 * 3 + 2) * 4 + 1], 7.0f);
    // Each window has its own copy, titled after the volume.
    EXPECT_EQ(call.volume->name, k == 2 ? "v" : "cell");
  }
  EXPECT_NE(isoCalls[0].volume.get(), isoCalls[1].volume.get());
}

TEST_F(ScriptSurfaceTest, RefusalsOfTheSurfaceViews) {
  const struct {
    const char* what;
    const char* script;
    const char* expected;
  } cases[] = {
      {"a complex image", "compleximage z(4, 4); Surface(z);", "!Error: Argument z to Surface is not a real image"},
      {"a number", "number n = 3; Surface(n);", "!Error: Argument n to Surface is not a real image"},
      {"an image variable without an image", "image e; Surface(e);", "!The Image e does not exist"},
      {"a plain image for an iso-surface", "image a = CreateImage(4, 4); IsoSurface(a, 1);",
       "!Error: Argument a to Surface is not a real image3D"},
      {"a volume variable without a volume", "image3d w; IsoSurface(w, 1);", "!The Image3D w does not exist"},
      {"an iso value that is not a number", "image3d v(2, 2, 2); IsoSurface(v, \"x\");", "!"},
  };
  for (const auto& c : cases) ExpectScriptOutcome(c.what, c.script, c.expected);
  EXPECT_TRUE(windows.empty());
  EXPECT_TRUE(isoCalls.empty());
}

}  // namespace scriptMovieSurfaceTest
