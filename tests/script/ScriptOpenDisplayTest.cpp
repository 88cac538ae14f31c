// Opening files (raw, TIFF and MRC fixtures of fixtures/make_open_fixtures.py,
// structure files), and showing images and finding windows offscreen: test
// windows stand in for image and table windows through the window makers
// of the image model and the script's window hooks.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/drawing/TObjectSurface.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "crystal/CrystalUi.h"
#include "crystal/TCrystal.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TSectionImage.h"
#include "image/formats/ImageImport.h"
#include "core/files/ScriptFolder.h"
#include "script/interpreter/ScriptWindows.h"
#include "script/values/TVariable.h"
#include "tests/script/ScriptHarness.h"
#include "tests/script/StandInImageWindow.h"
#include "tests/support/TestPaths.h"
#include "tests/support/InterfaceEvents.h"

namespace scriptOpenDisplayTest {

QString Fixture(const char* name) { return SourceTreePath(QStringLiteral("tests/script/fixtures/") + name); }

class ScriptFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* name : {"raw.bin", "scan.tiff", "series.mrc"})
      ASSERT_TRUE(QFile::copy(Fixture(name), folder.filePath(name)));
    QFile notes(folder.filePath("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not an image\n");
  }
  TemporaryScriptFolder folder;
};

TEST_F(ScriptFolderTest, OpenImageReadsRawDataTiffAndRefusesWhatItCannot) {
  ScriptHarness harness;
  const std::string absolute = folder.filePath("raw.bin").toStdString();
  const ScriptRunResult r = harness.Run(
      "image raw = OpenImage(\"raw.bin\", 256, 256, 3, 512, 1);\n"
      "image same = OpenImage(\"" + absolute + "\", 256, 256, 3, 512, 1);\n"
      "image scan = OpenImage(\"scan.tiff\");\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  ASSERT_EQ(r["raw"].width, 256);
  ASSERT_EQ(r["raw"].height, 256);
  for (int y : {0, 1, 100, 255})
    for (int x : {0, 3, 128, 255})
      EXPECT_EQ(r["raw"].pixels[size_t(y) * 256 + x], float((37 * x + 11 * y) % 4001 - 2000)) << x << ", " << y;
  EXPECT_EQ(r["same"].pixels, r["raw"].pixels);
  ASSERT_EQ(r["scan"].width, 16);
  EXPECT_EQ(r["scan"].pixels[size_t(7 * 16 + 5)], 705.0f);
  EXPECT_EQ(gTheScriptFilePath, folder.path());

  const ScriptRunResult notes = harness.Run("image n = OpenImage(\"notes.txt\");");
  ASSERT_EQ(notes.messages.size(), 2) << notes.messages.join(" | ").toStdString();
  EXPECT_EQ(notes.messages[0], "Cannot read the image. Invalid Image file extension");
  EXPECT_TRUE(notes.messages[1].startsWith("Error: Image is nullptr"));
  // A missing file is one error naming the file and the line, in the box
  // and in the log.
  const ScriptRunResult missing = harness.Run("number a = 1;\nimage n = OpenImage(\"none.tif\");");
  ASSERT_EQ(missing.messages.size(), 1) << missing.messages.join(" | ").toStdString();
  EXPECT_EQ(missing.messages[0], "Error: The file none.tif was not found in line 2 \nimage n = OpenImage(\"none.tif\");");
  EXPECT_TRUE(missing.log.endsWith("script: " + missing.messages[0] + "\n")) << missing.log.toStdString();
  ExpectScriptOutcome("a number", "image n = OpenImage(5);", "!Error: openimage must be called with a string");
  ExpectScriptOutcome("no string with sizes", "image n; n = OpenImage(5, 1, 2); number goesOn = 1;", "goeson=1");
  ExpectScriptOutcome("no dialog", "image n = OpenImage();", "!Error: No image chosen");
}

TEST_F(ScriptFolderTest, OpenStackReadsTheSeriesAndNothingElse) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "imagestack s = OpenStack(\"series.mrc\"); imagestack t; t = OpenStack(\"scan.tiff\");\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(r["s"].depth, 3);
  EXPECT_TRUE(r["s"].fileBacked);
  EXPECT_EQ(r["s"].imageName, "series.mrc");
  EXPECT_EQ(r["s"].width, 8);
  EXPECT_EQ(r["s"].height, 6);
  // The TIFF is no stack file: OpenStack gives no value and t keeps its empty
  // stack.
  EXPECT_EQ(r["t"].depth, 0);

  // A damaged series: the reader's own report, then the end of the run with
  // the path, and no exception through the interpreter.
  QFile broken(folder.filePath("broken.mrc"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write(QByteArray(100, '\x07'));
  broken.close();
  const ScriptRunResult damaged = harness.Run("imagestack s = OpenStack(\"broken.mrc\");");
  EXPECT_FALSE(damaged.ok);
  ASSERT_FALSE(damaged.messages.isEmpty());
  EXPECT_TRUE(damaged.messages.last().startsWith("Error: Error reading " + folder.filePath("broken.mrc")))
      << damaged.messages.join(" | ").toStdString();
}

// Records the crystals that would open in crystal windows.
class RecordingCrystalUi : public CrystalUiFactory {
public:
  CrystalDialog* MakeBondsDialog(TCrystalObject*, TObjectWindow*) override { return nullptr; }
  CrystalDialog* MakeSiteBrowser(TCrystalObject*, TObjectWindow*) override { return nullptr; }
  TObject* MakeReciprocalLattice(TCrystal*) override { return nullptr; }
  void DisplayCrystal(TCrystal* crystal) override {
    names.push_back(crystal->mName);
    delete crystal;
  }
  void UpdateAtomStyles(TAtom*, int) override {}
  bool HasCrystalWindow() const override { return true; }
  std::vector<std::string> names;
};

TEST_F(ScriptFolderTest, DisplayCrystalFileOpensACrystalWindowForAStructureFile) {
  ASSERT_TRUE(QFile::copy(SourceTreePath("tests/crystal/fixtures/cif/nacl_pycifrw.cif"), folder.filePath("quartz.cif")));
  QFile doc(folder.filePath("x.doc"));
  ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
  doc.close();
  RecordingCrystalUi ui;
  CrystalUiFactory* previous = GetCrystalUiFactory();
  SetCrystalUiFactory(&ui);
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run("DisplayCrystalFile(\"quartz.cif\"); DisplayCrystalFile(\"x.doc\");");
  SetCrystalUiFactory(previous);
  EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  ASSERT_EQ(ui.names.size(), 1u);
  EXPECT_EQ(ui.names[0], "quartz");
}

// ---- windows ----

void EnsureApplication() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_script";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
}

// Stands in for an image or table window: it owns its image, counts its
// redraws and prints.
class TestImageWindow : public StandInImageWindow {
public:
  explicit TestImageWindow(TImage* image) : StandInImageWindow(image) {}

  int redraws = 0;
  int prints = 0;
  int closes = 0;
  bool modifiedWhenClosed = false;
  int displayType = kDisplayRaster;
  int requestedX = -1, requestedY = -1;
};

class ScriptWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureApplication();
    for (int type : {int(kDisplayRaster), int(kDisplayTable)})
      RegisterImageWindowMaker(type, [this, type](TImage* image) -> TObjectWindow* {
        auto* window = new TestImageWindow(image);
        window->displayType = type;
        window->requestedX = image->mWindowPosition[0];
        window->requestedY = image->mWindowPosition[1];
        windows.push_back(window);
        return window;
      });
    ScriptWindowHooks hooks;
    hooks.findImageWithWindowTag = [this](const char* tag) -> TImage* {
      const QString text = QString::fromLatin1(tag).left(7).toUpper();
      for (size_t i = 0; i < windows.size(); ++i)
        if (text == QStringLiteral("A%1").arg(i + 1)) return windows[i]->mImage;
      return nullptr;
    };
    hooks.findImageWithWindowName = [this](const char* name) -> TImage* {
      for (TestImageWindow* w : windows)
        if (w->mImage && w->mImage->GetName().compare(QString::fromLatin1(name), Qt::CaseInsensitive) == 0)
          return w->mImage;
      return nullptr;
    };
    hooks.updateWindow = [this](TImage* image) { Window(image)->redraws++; };
    hooks.printImage = [this](TImage* image) { return ++Window(image)->prints > 0; };
    hooks.closeWindowAsking = [this](TImage* image) {
      TestImageWindow* w = Window(image);
      w->closes++;
      w->modifiedWhenClosed = image->mModified;
    };
    hooks.frontImageWindowImage = [this]() -> TImage* { return windows.empty() ? nullptr : windows.back()->mImage; };
    previous = SetScriptWindowHooks(hooks);
  }
  void TearDown() override {
    SetScriptWindowHooks(previous);
    RegisterImageWindowMaker(kDisplayRaster, nullptr);
    RegisterImageWindowMaker(kDisplayTable, nullptr);
    for (TestImageWindow* w : windows) delete w;
  }
  TestImageWindow* Window(TImage* image) {
    for (TestImageWindow* w : windows)
      if (w->mImage == image) return w;
    ADD_FAILURE() << "no window shows the image";
    static TestImageWindow none(nullptr);
    return &none;
  }
  // A shown image of w x h pixels, the value at pixel 0 and rising by 0.01
  // a pixel, named.
  TImage* Show(const char* name, float value, int w = 4, int h = 4) {
    auto* image = new TImage(w, h, nullptr, 90.0f, FloatData);
    for (int i = 0; i < w * h; ++i) image->GetArray()->data[i] = value + 0.01f * float(i);
    image->SetName(name);
    image->Display(nullptr, nullptr);
    return image;
  }
  InterfaceEvents events;
  std::vector<TestImageWindow*> windows;
  ScriptWindowHooks previous;
};

TEST_F(ScriptWindowTest, ShowImageNamesUntitledImagesAndWindowsKeepTemporaries) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image b = ExprSize(4, 4, 3); showimage(b); image s = ExprSize(\"Sample\", 4, 4); show(s);\n"
      "showimage(b * 2); displayat(s, 100.6, 50.4); showimage(b);\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_EQ(windows[0]->mImage->GetName(), "b");
  EXPECT_EQ(windows[1]->mImage->GetName(), "Sample");
  // The temporary a * 2 lives on in its window, under the name arg.
  EXPECT_EQ(windows[2]->mImage->GetName(), "arg");
  EXPECT_EQ(windows[2]->mImage->GetArray()->data[5], 6.0f);
  // A shown image is refreshed, not shown again.
  EXPECT_EQ(windows[1]->mImage->mWindowPosition[0], 101);
  EXPECT_EQ(windows[1]->mImage->mWindowPosition[1], 50);
  EXPECT_GE(windows[0]->redraws, 1);
  ExpectScriptOutcome("no image", "image e; showimage(e);", "!Error: The Image e does not exist");
  ExpectScriptOutcome("no 3-D image", "image3d e; showimage(e);", "!Error: The 3D Image e does not exist");
  ExpectScriptOutcome("a number", "number n = 2; showimage(n);", "!Error: Argument n to showimage is not an image");
}

// Run under AddressSanitizer, these show that neither the window nor the
// value frees a volume the other still uses, and that the last one does.
TEST_F(ScriptWindowTest, AVolumeStaysWithItsWindowOrItsValueWhicheverGoesLast) {
  ScriptHarness harness;
  const ScriptRunResult r =
      harness.Run("image3d v(4, 3, 2); v[1, 2, 1] = 5; v.display(); v.setname(\"Shown\"); number p = v.getvoxel(1, 2, 1);");
  ASSERT_TRUE(r.ok) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(r["p"].re, 5.0f);
  // The run's values are gone; the window still shows the volume.
  ASSERT_EQ(windows.size(), 1u);
  auto* section = dynamic_cast<TSectionImage*>(windows[0]->mImage);
  ASSERT_NE(section, nullptr);
  ASSERT_NE(section->volume, nullptr);
  EXPECT_EQ(section->volume->name, "Shown");
  section->volume->SetCurrentPosition(1);
  EXPECT_EQ(section->GetArray()->data[2 * 4 + 1], 5.0f);

  // The window closes while a value owns its volume: the value keeps it,
  // and goes with it at the end.
  QTimer::singleShot(0, [this] {
    ASSERT_EQ(windows.size(), 2u);
    delete windows.back();  // closed by the user
    windows.pop_back();
  });
  const ScriptRunResult kept = harness.Run(
      "image3d w(4, 3, 2); w[3, 1, 0] = 3; w.display(); doevents(); number p = w.getvoxel(3, 1, 0); w.setname(\"Kept\");");
  ASSERT_TRUE(kept.ok) << kept.messages.join(" | ").toStdString();
  EXPECT_EQ(kept["p"].re, 3.0f);
  EXPECT_EQ(windows.size(), 1u);
}

// A volume a builtin gives (here an MRC series read as a volume) is held by
// the value it lands in, as a volume the script makes is: its window closed
// from the script's own event processing leaves it to the value (run under
// AddressSanitizer, neither side frees what the other still uses).
TEST_F(ScriptWindowTest, AVolumeReadFromAFileStaysWithItsValueWhenItsWindowCloses) {
  TemporaryScriptFolder folder;
  ASSERT_TRUE(QFile::copy(Fixture("series.mrc"), folder.filePath("series.mrc")));
  const ImageImportHooks saved = GetImageImportHooks();
  ImageImportHooks hooks = saved;
  hooks.openMRCSeries = [](const QString&) { return 2; };
  SetImageImportHooks(hooks);
  bool closed = false;
  QTimer::singleShot(0, [this, &closed] {
    ASSERT_EQ(windows.size(), 1u);
    auto* section = dynamic_cast<TSectionImage*>(windows.front()->mImage);
    ASSERT_NE(section, nullptr);
    closed = true;
    delete windows.front();
    windows.clear();
  });
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image3d v = openimage(\"series.mrc\"); v.display(); number before = v.getvoxel(1, 2, 1); doevents();"
      " number after = v.getvoxel(1, 2, 1); number depth = v.depth();");
  SetImageImportHooks(saved);
  ASSERT_TRUE(r.ok) << r.messages.join(" | ").toStdString();
  EXPECT_TRUE(closed);
  EXPECT_EQ(r["depth"].re, 3.0f);
  EXPECT_EQ(r["after"].re, r["before"].re);
  EXPECT_TRUE(windows.empty());
}

// A window's volume reached through its tag is the window's: the script
// ending first leaves it shown, and the window closing first (here from the
// script's own event processing) leaves the tag's value empty, never
// pointing at the freed volume (run under AddressSanitizer).
TEST_F(ScriptWindowTest, AVolumeReachedByItsTagGoesWithItsWindow) {
  const auto showVolume = [this] {
    auto* volume = new TImage3D(4, 3, 2, RealArraySpace, 90.0f);
    volume->array->data[2 * 4 + 1 + 12] = 5.0f;
    volume->Display();
    EXPECT_EQ(windows.size(), 1u);
  };
  const auto closeWindow = [this] {
    TestImageWindow* window = windows.front();
    windows.erase(windows.begin());
    delete window;
  };
  ScriptHarness harness;
  showVolume();
  const ScriptRunResult ended = harness.Run("number a = A1[1, 2, 1];");
  ASSERT_TRUE(ended.ok) << ended.messages.join(" | ").toStdString();
  EXPECT_EQ(ScriptValueText(ended["a"]), "5");
  ASSERT_EQ(windows.size(), 1u);
  auto* section = dynamic_cast<TSectionImage*>(windows[0]->mImage);
  ASSERT_NE(section, nullptr);
  ASSERT_NE(section->volume, nullptr);
  closeWindow();

  showVolume();
  QTimer::singleShot(0, closeWindow);
  const ScriptRunResult closed = harness.Run("number a = A1[1, 2, 1]; doevents(); number b = A1[1, 2, 1];");
  ASSERT_EQ(closed.messages.size(), 1) << closed.messages.join(" | ").toStdString();
  EXPECT_TRUE(closed.messages[0].contains("A1")) << closed.messages[0].toStdString();
  EXPECT_TRUE(windows.empty());
}

TEST_F(ScriptWindowTest, VolumeDisplayWithOneAdjustsTheSamplingFirst) {
  // Sections sampled at 0.5 and 1 between sections: display(1, 1) resamples
  // all three axes to the finer step, display(1) to the coarser, display(2)
  // only shows.
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image s(8, 8, 1); s.setcalibration(0.5); image3d a(8, 8, 4, 1); a.setimage(s, 0);\n"
      "image3d b = a; image3d c = a; a.display(1, 1); b.display(1); c.display(2);\n"
      "number aw = a.width(); number ad = a.depth(); number bw = b.width(); number bd = b.depth();\n"
      "number cw = c.width(); number cd = c.depth(); number adz; number ady; number adx; a.getcalibration(adx, ady, adz);\n");
  ASSERT_TRUE(r.ok) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(windows.size(), 3u);
  EXPECT_EQ(r["aw"].re, 8.0f);
  EXPECT_EQ(r["ad"].re, 8.0f);
  EXPECT_EQ(r["adz"].re, 0.5f);
  EXPECT_EQ(r["bw"].re, 4.0f);
  EXPECT_EQ(r["bd"].re, 4.0f);
  EXPECT_EQ(r["cw"].re, 8.0f);
  EXPECT_EQ(r["cd"].re, 4.0f);
}

TEST_F(ScriptWindowTest, DisplayAtAsksForTheRoundedPosition) {
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run("image img = ExprSize(4, 4, 1); displayat(img, 100.6, 50.4);");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->requestedX, 101);
  EXPECT_EQ(windows[0]->requestedY, 50);
}

TEST_F(ScriptWindowTest, LookUpsByTagNumberAndNameReferToTheWindowsOwnImages) {
  Show("first", 1.0f);
  Show("second", 2.0f);
  TImage* third = Show("third", 3.0f);
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image t = gettaggedimage(3); image u = GetImageWithTag(\"a3\"); image v; number found = gettaggedimage(v, \"A2\");\n"
      "image x; number named = getnamedimage(x, \"third\"); x[0, 0] = 42; number none = getnamedimage(x, \"fourth\");\n"
      "image n; n = getnumberedimage(7); number zero = getnumberedimage(x, 7); number mode = GetSurveyMode(A1);\n");
  // The message boxes of both numbered look-ups; the empty image value
  // assigned to n adds the interpreter's own.
  ASSERT_GE(r.messages.size(), 2) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(r.messages.first(), "The image 'A7' does not exist");
  EXPECT_EQ(r.messages.last(), "The image 'A7' does not exist");
  EXPECT_EQ(r["t"].pixels[0], 3.0f);
  EXPECT_EQ(r["u"].pixels[0], 3.0f);
  EXPECT_EQ(ScriptValueText(r["found"]), "1");
  EXPECT_EQ(r["v"].pixels[0], 2.0f);
  EXPECT_EQ(ScriptValueText(r["named"]), "1");
  EXPECT_EQ(ScriptValueText(r["none"]), "0");
  EXPECT_EQ(ScriptValueText(r["zero"]), "0");
  EXPECT_FALSE(r["n"].hasObject);
  EXPECT_EQ(ScriptValueText(r["mode"]), "1");
  // x referred to the window's image: the change is the window's.
  EXPECT_EQ(third->GetArray()->data[0], 42.0f);
  ExpectScriptOutcome("no such tag", "image t = gettaggedimage(9);", "!Error: The image 'A9' does not exist");
  ExpectScriptOutcome("no such name", "image t = getnamedimage(\"nine\");", "!Error: The image 'nine' does not exist");
  ExpectScriptOutcome("a tag of the wrong kind", "image e; image t = gettaggedimage(e);",
                      "!Error: Argument e to GetTaggedImage is not a number or a string");
  ExpectScriptOutcome("a name of the wrong kind", "number k = 2; image t = getnamedimage(k);",
                      "!Error: Argument k to GetNamedImage is not a string");
  ExpectScriptOutcome("two arguments need a string", "image t; number f = gettaggedimage(t, 3);",
                      "!Error: Second argument is not of type STRING");
  ExpectScriptOutcome("no image for the survey mode", "image e; number m = 5; m = GetSurveyMode(e);",
                      "!e is not an image");
}

TEST_F(ScriptWindowTest, InPlaceChangesRedrawAndWindowsPrintCloseAndShowTables) {
  TImage* shown = Show("shown", 1.0f, 100, 60);
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "ApplyCircularMask(A1); SetSurveyMode(A1, 0); UpdateImage(A1); number printed = PrintImage(A1);\n"
      "CreateTableFromImage(A1); image front = GetFrontImage();\n");
  ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(windows[0]->redraws, 3);
  EXPECT_EQ(shown->mSurveyMode, 0);
  EXPECT_EQ(windows[0]->prints, 1);
  EXPECT_EQ(ScriptValueText(r["printed"]), "1");
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[1]->displayType, int(kDisplayTable));
  EXPECT_NE(windows[1]->mImage, shown);
  // GetFrontImage hands the front window's image: the table's.
  EXPECT_EQ(r["front"].width, 100);

  // Deleting with askToSave 1 asks (the image is modified when its window
  // closes); without it the window closes without asking.
  Show("asked", 1.0f);
  Show("silent", 1.0f);
  harness.Run("image a = A3; DeleteImage(A3, 1); DeleteImage(A4);");
  EXPECT_EQ(windows[2]->closes, 1);
  EXPECT_TRUE(windows[2]->modifiedWhenClosed);
  EXPECT_EQ(windows[3]->closes, 1);
  EXPECT_FALSE(windows[3]->modifiedWhenClosed);
}

// setdisplaytype on a shown image: "Complex Line Plot" is a line plot (the
// word Line comes first); the old window lets go of the image and a copy
// opens in a window of the new type.
TEST_F(ScriptWindowTest, SetDisplayTypeReopensTheImageInAWindowOfTheType) {
  RegisterImageWindowMaker(kDisplayLinePlot, [this](TImage* image) -> TObjectWindow* {
    auto* window = new TestImageWindow(image);
    window->displayType = image->mDisplayType;
    windows.push_back(window);
    return window;
  });
  ScriptHarness harness;
  const ScriptRunResult r =
      harness.Run("image a = ExprSize(4, 4, 1); a.display(); a.setdisplaytype(\"Complex Line Plot\");");
  RegisterImageWindowMaker(kDisplayLinePlot, nullptr);
  ASSERT_TRUE(r.ended) << r.messages.join(" | ").toStdString();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0]->mImage, nullptr) << "the old window let go of the image";
  EXPECT_EQ(windows[1]->displayType, int(kDisplayLinePlot));
}

}  // namespace scriptOpenDisplayTest

// Image members on a shown image: the statistics that measure the window's
// selection, the sum that does not, and the transform that the window makes
// in a new window while the image stays real.
namespace scriptOpenDisplayTest {

TEST_F(ScriptWindowTest, ImageMembersMeasureTheSelectionAndTransformThroughTheWindow) {
  int transforms = 0;
  ScriptWindowHooks hooks = GetScriptWindowHooks();
  hooks.selectionOfImage = [](TImage*, FRect& selection) {
    selection.left = 0;
    selection.right = 4;
    selection.top = 0;
    selection.bottom = 8;
    return true;
  };
  hooks.transformInWindow = [&transforms](TImage*) { ++transforms; };
  SetScriptWindowHooks(hooks);
  ScriptHarness harness;
  const ScriptRunResult r = harness.Run(
      "image a = ExprSize(8, 8, icol); a.display(); number m = a.mean(); number s = a.sum(); a.fft();"
      " number k = a.iscomplex();");
  ASSERT_TRUE(r.ended) << r.messages.join(" | ").toStdString();
  EXPECT_EQ(ScriptValueText(r["m"]), "1.5000");
  EXPECT_EQ(ScriptValueText(r["s"]), "224");
  EXPECT_EQ(ScriptValueText(r["k"]), "0");
  EXPECT_EQ(transforms, 1);
}

}  // namespace scriptOpenDisplayTest
