// Edit commands, the close question with every branch, saving, Save Screen
// and printing of the image window.

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QPrinter>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QWindow>

#include "gui/QuorinGlobals.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TObject.h"
#include "core/drawing/TScaleMarker.h"
#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/TSectionImage.h"
#include "image/formats/MRCFile.h"
#include "image/TOvalSelection.h"
#include "image/TSelection.h"
#include "image/formats/ImageImport.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

class ImageWindowEditTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    gIsQuitting = false;
    gOptionKeyDown = false;
  }
  void TearDown() override {
    SetImageWindowDialogs(ImageWindowDialogs());
    CloseAllImageWindows();
    gIsQuitting = false;
  }
  QTemporaryDir folder;
};

// The close question's branches; scripts/test runs them under AddressSanitizer.
class ImageWindowCloseTest : public ImageWindowEditTest {};

// Answers the close question with the given button and counts the questions,
// checking that the application knows a question is up while it shows.
struct Answer {
  int button;
  int asked = 0;
};

void AnswerCloseQuestion(Answer& answer) {
  ImageWindowDialogs dialogs;
  dialogs.askToSave = [&answer](QWidget*, const QString&) {
    ++answer.asked;
    EXPECT_TRUE(gShowingOpenFileDialog);
    return answer.button;
  };
  dialogs.chooseSaveAs = [](TImageWindow*, QString&, QString&) { return false; };
  SetImageWindowDialogs(dialogs);
}

bool TryClose(TImageWindow* window) {
  const bool closed = window->close();
  FlushEvents();
  return closed;
}

} // namespace

TEST_F(ImageWindowEditTest, ClearAndCutRemoveTheSelectionOnly) {
  TImageWindow* window = DisplayInWindow(IndexImage(32, 32));
  window->SetSelection(RectSelection(window, 4, 4, 8, 8));
  const float before = window->GetImage()->GetArray()->data[5 * 32 + 5];
  window->handleCommand(int(FourCharCode("cut ")));
  EXPECT_EQ(window->GetSelection(), nullptr);
  EXPECT_EQ(window->GetImage()->GetArray()->data[5 * 32 + 5], before);
}

TEST_F(ImageWindowEditTest, DuplicateOffsetsObjectsByTenAndCopiesRegions) {
  TImageWindow* window = DisplayInWindow(IndexImage(64, 64, "source"));
  auto* object = new TObject();
  object->mRect = QRect(10, 10, 20, 20);
  window->AddObject(object);
  object->Select(true);
  window->handleCommand(int(FourCharCode("dupl")));
  TDisplayObjectList* list = window->GetDisplayList();
  ASSERT_EQ(list->count, 2);
  TObject* copy = list->GetListObject(0) == object ? list->GetListObject(1) : list->GetListObject(0);
  EXPECT_EQ(copy->mRect.topLeft(), QPoint(20, 20));
  EXPECT_TRUE(copy->IsSelected());
  EXPECT_FALSE(object->IsSelected());

  copy->Select(false);
  window->SetSelection(RectSelection(window, 8, 16, 10, 6));
  window->handleCommand(int(FourCharCode("dupl")));
  ASSERT_EQ(ImageWindows().size(), 2);
  TImage* region = ImageWindows().last()->GetImage();
  EXPECT_EQ(region->Width(), 10);
  EXPECT_EQ(region->Height(), 6);
  EXPECT_EQ(region->GetArray()->data[0], 16.0f * 64 + 8);

  // Without objects or a selection: a copy of the whole image, without the
  // source's name (a copy is named by its caller, and Duplicate gives none).
  window->SetSelection(nullptr);
  window->handleCommand(int(FourCharCode("dupl")));
  ASSERT_EQ(ImageWindows().size(), 3);
  TImageWindow* whole = ImageWindows().last();
  EXPECT_EQ(whole->GetImage()->Width(), 64);
  EXPECT_EQ(whole->GetImage()->GetArray()->data[63 * 64 + 63], 63.0f * 64 + 63);
  EXPECT_TRUE(whole->GetImage()->GetName().isEmpty());
  EXPECT_TRUE(whole->windowTitle().contains(" : untitled")) << whole->windowTitle().toStdString();
}

TEST_F(ImageWindowEditTest, CopyOfAnOvalSelectionIsZeroOutsideTheOval) {
  TImageWindow* window = DisplayInWindow(IndexImage(40, 40, "oval"));
  TRect box(10, 10, 30, 30);
  auto* oval = new TOvalSelection(box, window);
  oval->SetDefined(true, false); // the ellipse inscribed in the box, as the oval tool leaves it
  window->SetSelection(oval);
  window->handleCommand(int(FourCharCode("dupl")));
  ASSERT_EQ(ImageWindows().size(), 2);
  TImage* copy = ImageWindows().last()->GetImage();
  ASSERT_EQ(copy->Width(), 20);
  const float* v = copy->GetArray()->data;
  EXPECT_EQ(v[0], 0.0f);                        // corner outside the oval
  EXPECT_EQ(v[19 * 20 + 19], 0.0f);
  EXPECT_EQ(v[10 * 20 + 10], 20.0f * 40 + 20); // centre kept
  EXPECT_EQ(v[10 * 20 + 3], 20.0f * 40 + 13);  // inside, towards the left edge
}

TEST_F(ImageWindowEditTest, ScaleBarIsOneNanometre) {
  TImage* image = IndexImage(128, 64, "calibrated");
  image->mCalibrationUnit = kAngstrom;
  image->mCalibrationX = image->mCalibrationY = 0.5f;
  TImageWindow* window = DisplayInWindow(image);
  window->handleCommand(int(FourCharCode("SclB")));
  ASSERT_TRUE(window->GetDisplayList());
  auto* bar = dynamic_cast<TScaleMarker*>(window->GetDisplayList()->GetListObject(0));
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->mUnit, kNanometer);
  EXPECT_EQ(bar->mLabel, "1nm");
  EXPECT_NEAR(bar->mEnd2.x - bar->mEnd1.x, 20.0, 1e-9); // 1 nm at 0.5 A per pixel
  EXPECT_NEAR(bar->mEnd1.y, 32.0, 1e-9);
  EXPECT_TRUE(bar->IsSelected());
  EXPECT_EQ(bar->mAnnotationID, 1);
  window->grab();
  SaveWindowScreenshot(*window, "image_window_scale_bar");

  CapturingMessageSink sink;
  TImageWindow* plain = DisplayInWindow(IndexImage(16, 16));
  plain->AddScaleBar();
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages().first(), "Image is not calibrated");
  EXPECT_EQ(plain->GetDisplayList(), nullptr);
}

TEST_F(ImageWindowCloseTest, UnmodifiedAltAndFourierOrderWindowsCloseWithoutAsking) {
  Answer answer{QMessageBox::Cancel};
  AnswerCloseQuestion(answer);
  TImageWindow* clean = DisplayInWindow(IndexImage(16, 16));
  clean->setModified(false);
  EXPECT_TRUE(TryClose(clean));

  TImageWindow* transform = DisplayInWindow(IndexImage(16, 16));
  transform->GetImage()->mRealSpace = false;
  EXPECT_TRUE(TryClose(transform));

  TImageWindow* alt = DisplayInWindow(IndexImage(16, 16));
  alt->SetModifierFlags(false, true);
  TImage* image = alt->GetImage();
  EXPECT_TRUE(alt->AttemptClose());
  EXPECT_FALSE(image->mModified);
  EXPECT_EQ(answer.asked, 0);
}

TEST_F(ImageWindowCloseTest, CancelKeepsTheWindowAndStopsAQuit) {
  Answer answer{QMessageBox::Cancel};
  AnswerCloseQuestion(answer);
  TImageWindow* window = DisplayInWindow(IndexImage(16, 16));
  gIsQuitting = true;
  EXPECT_FALSE(TryClose(window));
  EXPECT_EQ(answer.asked, 1);
  EXPECT_FALSE(gIsQuitting);
  EXPECT_FALSE(gShowingOpenFileDialog);
  EXPECT_TRUE(ImageWindows().contains(window));
}

// The question names the window as its title and Save do: an image without
// a name by the title's name part ("untitled"), not by an empty name.
TEST_F(ImageWindowCloseTest, TheQuestionNamesAnUntitledImageAsItsTitleShowsIt) {
  QStringList questions;
  ImageWindowDialogs dialogs;
  dialogs.askToSave = [&questions](QWidget*, const QString& text) {
    questions << text;
    return int(QMessageBox::Cancel);
  };
  SetImageWindowDialogs(dialogs);
  TImageWindow* window = DisplayInWindow(IndexImage(16, 16, ""));
  ASSERT_TRUE(window->windowTitle().endsWith(" : untitled")) << window->windowTitle().toStdString();
  EXPECT_FALSE(window->AttemptClose());
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions[0].startsWith("The Image 'untitled'\nhas been modified.")) << questions[0].toStdString();
}

TEST_F(ImageWindowCloseTest, DiscardClosesWithoutWriting) {
  Answer answer{QMessageBox::Discard};
  AnswerCloseQuestion(answer);
  TImageWindow* window = DisplayInWindow(IndexImage(16, 16));
  EXPECT_TRUE(TryClose(window));
  EXPECT_TRUE(ImageWindows().isEmpty());
  EXPECT_FALSE(gShowingOpenFileDialog);
  // The question shows the program's icon.
  EXPECT_EQ(QPixmap(QStringLiteral(":/Images/Quorin48.png")).size(), QSize(48, 48));
}

TEST_F(ImageWindowCloseTest, ASaveThatIsCancelledOrFailsKeepsTheWindow) {
  Answer answer{QMessageBox::Save};
  AnswerCloseQuestion(answer);
  CapturingMessageSink sink;
  // No file: Save runs Save As, whose dialog is cancelled.
  TImageWindow* untitled = DisplayInWindow(IndexImage(16, 16));
  gIsQuitting = true;
  EXPECT_FALSE(TryClose(untitled));
  EXPECT_FALSE(gIsQuitting);
  EXPECT_TRUE(untitled->isModified());

  // A file that cannot be written: the failure is reported, the window stays.
  TImageWindow* broken = DisplayInWindow(IndexImage(16, 16, "broken"));
  QString missing = folder.filePath("no/such/folder/broken.tif");
  broken->GetImage()->SetFilePath(missing);
  broken->GetImage()->mFileType = kFloatTiffFile;
  broken->GetImage()->mFileFormat = 1;
  broken->GetImage()->mModified = true;
  EXPECT_FALSE(TryClose(broken));
  EXPECT_TRUE(broken->isModified());
  EXPECT_FALSE(gShowingOpenFileDialog);
  EXPECT_FALSE(sink.messages().isEmpty());

  // A good save closes.
  TImageWindow* good = DisplayInWindow(IndexImage(16, 16, "good"));
  QString path = folder.filePath("good.tif");
  good->GetImage()->SetFilePath(path);
  good->GetImage()->mFileType = kFloatTiffFile;
  good->GetImage()->mFileFormat = 1;
  good->GetImage()->mModified = true;
  EXPECT_TRUE(TryClose(good));
  EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(ImageWindowCloseTest, ShiftCloseAsksEveryModifiedWindowAndStopsAtCancel) {
  int asked = 0;
  ImageWindowDialogs dialogs;
  // The first question is answered Discard, the second Cancel.
  dialogs.askToSave = [&asked](QWidget*, const QString&) { return ++asked == 1 ? int(QMessageBox::Discard) : int(QMessageBox::Cancel); };
  SetImageWindowDialogs(dialogs);
  TImageWindow* a = DisplayInWindow(IndexImage(16, 16, "a"));
  TImageWindow* b = DisplayInWindow(IndexImage(16, 16, "b"));
  TImageWindow* clicked = DisplayInWindow(IndexImage(16, 16, "clicked"));
  clicked->SetModifierFlags(true, false);
  EXPECT_FALSE(TryClose(clicked));
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(ImageWindows().contains(a));
  EXPECT_TRUE(ImageWindows().contains(b));
  EXPECT_TRUE(ImageWindows().contains(clicked));

  // All answered Discard: every window goes, the clicked one asked too.
  asked = 0;
  dialogs.askToSave = [&asked](QWidget*, const QString&) {
    ++asked;
    return int(QMessageBox::Discard);
  };
  SetImageWindowDialogs(dialogs);
  EXPECT_TRUE(TryClose(clicked));
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(ImageWindows().isEmpty());
}

// Alt+F4 is the window system's close key: its close comes as the close
// box's does, with Alt (Option) still held, and asks as any close from the
// window system does. Option closes without asking through the program's
// own Close.
TEST_F(ImageWindowCloseTest, AltHeldOnTheWindowSystemsCloseStillAsks) {
  Answer answer{QMessageBox::Cancel};
  AnswerCloseQuestion(answer);
  TImageWindow* window = DisplayInWindow(IndexImage(16, 16));
  ASSERT_NE(window->windowHandle(), nullptr);
  const auto closeFromTheWindowSystem = [&] {
    gOptionKeyDown = true;
    window->SetModifierFlags(false, true);
    QCloseEvent close;
    QCoreApplication::sendEvent(window->windowHandle(), &close);
    FlushEvents();
  };
  closeFromTheWindowSystem();
  EXPECT_EQ(answer.asked, 1);
  EXPECT_TRUE(ImageWindows().contains(window));
  EXPECT_TRUE(window->isModified());

  answer.button = QMessageBox::Discard;
  closeFromTheWindowSystem();
  EXPECT_EQ(answer.asked, 2);
  EXPECT_FALSE(ImageWindows().contains(window));

  TImageWindow* other = DisplayInWindow(IndexImage(16, 16));
  gOptionKeyDown = true;
  other->SetModifierFlags(false, true);
  EXPECT_TRUE(TryClose(other));
  EXPECT_EQ(answer.asked, 2);
}

TEST_F(ImageWindowEditTest, SaveAsMRCWithATifNameWritesAnMRCFile) {
  TImageWindow* window = DisplayInWindow(IndexImage(24, 16, "a"));
  window->show();
  const QString chosen = folder.filePath("a.tif");
  ASSERT_TRUE(window->SaveAsChosen(chosen, "MRC File"));
  const QString written = folder.filePath("a.mrc");
  EXPECT_TRUE(QFileInfo::exists(written));
  EXPECT_FALSE(QFileInfo::exists(chosen));
  EXPECT_FALSE(window->isModified());
  EXPECT_EQ(window->windowTitle(), QString::fromLatin1(window->GetWindowTag()) + " : a");
  EXPECT_EQ(window->GetImage()->mFileType, kMRCFile);

  // The same values come back through an independent reader when it exists.
  QProcess python;
  python.start("/usr/bin/python3", {"-c", "import mrcfile,numpy,sys\n"
                                           "d=mrcfile.open(sys.argv[1]).data.squeeze()\n"
                                           "e=numpy.arange(24*16,dtype='float32').reshape(16,24)\n"
                                           "print('ok' if d.shape==(16,24) and (d==e).all() else 'differs')",
                                     written});
  if (!python.waitForFinished(20000) || python.exitCode() != 0)
    GTEST_SKIP() << "python3-mrcfile is not available";
  EXPECT_EQ(python.readAllStandardOutput().trimmed(), "ok");
}

TEST_F(ImageWindowCloseTest, AVolumeSavedAsMRCIsSavedWholeAndItsWindowUnmodified) {
  // A 4-D STEM data set as the simulation shows it: a volume of patterns in
  // its own window. Voxel (x, y, z) holds x + 10 y + 100 z.
  const int w = 6, h = 4, d = 5;
  auto* volume = new TImage3D(w, h, d, RealArraySpace, 90.0f);
  for (int z = 0; z < d; ++z)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) volume->array->data[(size_t(z) * h + y) * w + x] = float(x + 10 * y + 100 * z) + 0.25f;
  volume->SetName(QStringLiteral("4D STEM Diffraction Patterns"));
  volume->Display(nullptr, nullptr);
  ASSERT_NE(volume->currentImage, nullptr);
  auto* window = qobject_cast<TImageWindow*>(volume->currentImage->GetWindow());
  ASSERT_NE(window, nullptr);
  window->setModified(true);
  window->GetImage()->mModified = true;

  ASSERT_TRUE(window->SaveAsChosen(folder.filePath("patterns.mrc"), "MRC File"));
  const QString written = folder.filePath("patterns.mrc");
  auto readBack = [&]() {
    TMRCFileHeader header;
    DecodedImageFile f = DecodeMRCFile(written, &header);
    std::vector<float> all;
    for (const DecodedImage& page : f.images) all.insert(all.end(), page.pixels.begin(), page.pixels.end());
    return std::make_pair(int(f.images.size()), all);
  };
  auto [sections, values] = readBack();
  ASSERT_EQ(sections, d);
  EXPECT_EQ(values, std::vector<float>(volume->array->data, volume->array->data + size_t(w) * h * d));
  // Every value kept: the window is saved, its image carries the file's name.
  EXPECT_FALSE(window->isModified());
  EXPECT_EQ(window->windowTitle(), QString::fromLatin1(window->GetWindowTag()) + " : patterns");
  EXPECT_EQ(window->GetImage()->GetName(), "patterns");

  // Close asks nothing now; after a change it asks under the current name.
  QStringList questions;
  ImageWindowDialogs dialogs;
  dialogs.askToSave = [&questions](QWidget*, const QString& text) {
    questions << text;
    return int(QMessageBox::Cancel);
  };
  dialogs.chooseSaveAs = [](TImageWindow*, QString&, QString&) { return false; };
  SetImageWindowDialogs(dialogs);
  EXPECT_TRUE(window->AttemptClose());
  EXPECT_TRUE(questions.isEmpty()) << questions.join("\n").toStdString();
  volume->array->data[size_t(w) * h * 3] = -7.0f;
  window->GetImage()->mModified = true;
  window->setModified(true);
  EXPECT_FALSE(window->AttemptClose());
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions[0].startsWith("The Image 'patterns'")) << questions[0].toStdString();

  // Save writes the whole volume back to its file, not the section shown.
  ASSERT_TRUE(window->SaveImage());
  EXPECT_FALSE(window->isModified());
  std::tie(sections, values) = readBack();
  ASSERT_EQ(sections, d);
  EXPECT_EQ(values[size_t(w) * h * 3], -7.0f);
  EXPECT_EQ(values.back(), float((w - 1) + 10 * (h - 1) + 100 * (d - 1)) + 0.25f);

  // mrcfile reads the sections, rows and columns with every value.
  QProcess python;
  python.start("/usr/bin/python3", {"-c", "import mrcfile,numpy,sys\n"
                                           "d=mrcfile.open(sys.argv[1]).data\n"
                                           "z,y,x=numpy.mgrid[0:5,0:4,0:6]\n"
                                           "e=(x+10*y+100*z+0.25).astype('float32')\n"
                                           "e[3,0,0]=-7\n"
                                           "print('ok' if d.shape==(5,4,6) and (d==e).all() else 'differs %s' % (d.shape,))",
                                     written});
  if (!python.waitForFinished(20000) || python.exitCode() != 0)
    GTEST_SKIP() << "python3-mrcfile is not available";
  EXPECT_EQ(python.readAllStandardOutput().trimmed(), "ok");
}

TEST_F(ImageWindowCloseTest, AFileOfOneSectionLeavesAVolumeOrStackUnsavedAndCloseAsks) {
  // A volume of 8 sections, voxel (x, y, z) = x + 100 y + 10000 z, shown at
  // section 1, and a stack of 3 of its sections shown at image 2. A TIFF or
  // HDF5 file holds the image shown alone.
  const int w = 32, h = 24, d = 8;
  auto* volume = new TImage3D(w, h, d, RealArraySpace, 90.0f);
  for (int z = 0; z < d; ++z)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) volume->array->data[(size_t(z) * h + y) * w + x] = float(x + 100 * y + 10000 * z);
  auto* three = new TImage3D(w, h, 3, RealArraySpace, 90.0f);
  std::copy(volume->array->data, volume->array->data + size_t(w) * h * 3, three->array->data);
  auto* stack = new TImageStack(three);
  delete three;
  stack->SetName(QStringLiteral("frames"));
  stack->Display();
  stack->SetCurrentPosition(1);
  auto* stackWindow = dynamic_cast<TImageWindow*>(stack->mWindow);
  volume->SetName(QStringLiteral("vol8"));
  volume->Display(nullptr, nullptr);
  auto* volumeWindow = qobject_cast<TImageWindow*>(volume->currentImage->GetWindow());
  ASSERT_TRUE(stackWindow && volumeWindow);

  struct Case {
    TImageWindow* window;
    const char* file;
    const char* filter;
    const char* log;
    int section; // the section the file holds
  };
  const Case cases[] = {
      {volumeWindow, "vol8.tif", "Floating Point TIFF",
       "vol8.tif keeps only section 1 of the 8 sections of the volume; the file cannot hold the image's values, so the "
       "image stays unsaved.\n",
       0},
      {volumeWindow, "vol8.hdf", "HDF File", "vol8.hdf keeps only section 1 of the 8 sections of the volume.\n", 0},
      {stackWindow, "frames.tif", "Floating Point TIFF",
       "frames.tif keeps only image 2 of the 3 images of the stack; the file cannot hold the image's values, so the "
       "image stays unsaved.\n",
       1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    c.window->GetImage()->mModified = true;
    c.window->setModified(true);
    CapturingMessageSink sink;
    ASSERT_TRUE(c.window->SaveAsChosen(folder.filePath(c.file), c.filter));
    EXPECT_TRUE(c.window->isModified());
    EXPECT_EQ(sink.log(), c.log);

    // Close asks, and Save would run Save As rather than write one section again.
    Answer answer{QMessageBox::Cancel};
    AnswerCloseQuestion(answer);
    EXPECT_FALSE(TryClose(c.window));
    EXPECT_EQ(answer.asked, 1);
    ASSERT_TRUE(ImageWindows().contains(c.window));

    // tifffile and h5py read one image: the section shown.
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import sys,numpy\n"
                  "p,z=sys.argv[1],int(sys.argv[2])\n"
                  "y,x=numpy.mgrid[0:24,0:32]\n"
                  "e=(x+100*y+10000*z).astype('float32')\n"
                  "if p.endswith('.tif'):\n"
                  "  import tifffile\n"
                  "  t=tifffile.TiffFile(p); n=len(t.pages); a=t.pages[0].asarray()\n"
                  "else:\n"
                  "  import h5py\n"
                  "  f=h5py.File(p,'r'); n=len(f); a=f['vol8/data'][()]\n"
                  "print('ok' if n==1 and a.shape==e.shape and (a==e).all() else 'differs %d %s' % (n, a.shape))",
                  folder.filePath(c.file), QString::number(c.section)});
    if (!python.waitForFinished(20000) || python.exitCode() != 0) GTEST_SKIP() << "python3-tifffile or h5py is missing";
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), "ok");
  }
}

TEST_F(ImageWindowCloseTest, ASaveThatCannotHoldTheComplexValuesLeavesTheWindowUnsavedAndCloseAsks) {
  // New Image, Complex, then Save Image As "16 Bit GrayScale TIFF": the file
  // holds the modulus scaled to 0-65535 only.
  TImageWindow* window = DisplayInWindow(ComplexIndexImage(8, 6, "wave"));
  window->show();
  CapturingMessageSink sink;
  const QString tiff = folder.filePath("wave.tif");
  ASSERT_TRUE(window->SaveAsChosen(tiff, "16 Bit GrayScale TIFF"));
  EXPECT_TRUE(QFileInfo::exists(tiff));
  EXPECT_TRUE(window->isModified());
  EXPECT_TRUE(sink.log().contains("wave.tif keeps only the modulus of the complex values scaled to 0-65535"))
      << sink.log().toStdString();

  // Close asks; its Save would lose the values again, so it runs Save As,
  // whose cancel keeps the window.
  int chosen = 0;
  Answer answer{int(QMessageBox::Save)};
  AnswerCloseQuestion(answer);
  ImageWindowDialogs dialogs;
  dialogs.askToSave = [&answer](QWidget*, const QString&) {
    ++answer.asked;
    return answer.button;
  };
  dialogs.chooseSaveAs = [&chosen](TImageWindow*, QString&, QString&) {
    ++chosen;
    return false;
  };
  SetImageWindowDialogs(dialogs);
  EXPECT_FALSE(TryClose(window));
  EXPECT_EQ(answer.asked, 1);
  EXPECT_EQ(chosen, 1);
  ASSERT_TRUE(ImageWindows().contains(window));

  // A Save As into the 16-bit kind from the close question keeps it open too.
  dialogs.chooseSaveAs = [&](TImageWindow*, QString& path, QString& filter) {
    ++chosen;
    path = tiff;
    filter = "16 Bit GrayScale TIFF";
    return true;
  };
  SetImageWindowDialogs(dialogs);
  EXPECT_FALSE(TryClose(window));
  EXPECT_EQ(chosen, 2);
  ASSERT_TRUE(ImageWindows().contains(window));

  // Floating-point TIFF holds the complex values: saved, and Close asks nothing.
  ASSERT_TRUE(window->SaveAsChosen(folder.filePath("wave.tif"), "Floating Point TIFF"));
  EXPECT_FALSE(window->isModified());
  answer.asked = 0;
  EXPECT_TRUE(TryClose(window));
  EXPECT_EQ(answer.asked, 0);
}

TEST_F(ImageWindowEditTest, SaveAsChoosesTheFormatAndFixesTheSuffix) {
  struct Case {
    const char* filter;
    const char* suffix;
    int kind;
  };
  const Case kinds[] = {{"Floating Point TIFF", "TIF", kFloatTiffFile}, {"MRC File", "tif", kMRCFile},
                        {"16 Bit GrayScale TIFF", "raw", kBinaryFloatFile}, {"ASCII", "", kTextFile},
                        {"MATLAB mat File", "", kMATLABFile}, {"HDF File", "", kHDFFile},
                        {"MAL Input File", "", kMALFile}, {"nothing", "", 0}};
  for (const Case& c : kinds) EXPECT_EQ(SaveKindForFilter(c.filter, c.suffix), c.kind) << c.filter;

  TImageWindow* window = DisplayInWindow(IndexImage(8, 8, "b"));
  // a.TIF keeps its name: the suffix test ignores case.
  ASSERT_TRUE(window->SaveAsChosen(folder.filePath("b.TIF"), "Floating Point TIFF"));
  EXPECT_TRUE(QFileInfo::exists(folder.filePath("b.TIF")));
  EXPECT_EQ(SaveExtensionForFilter("EBN Binary File"), "ebn");
  EXPECT_EQ(SaveExtensionForFilter("HDF File"), "");
}

TEST_F(ImageWindowEditTest, TheSaveDialogOffersTheFormatsOfTheImage) {
  TImageWindow* window = DisplayInWindow(IndexImage(8, 8, "c"));
  std::unique_ptr<QFileDialog> dialog(window->MakeSaveAsDialog());
  EXPECT_EQ(dialog->nameFilters().size(), 9);
  EXPECT_EQ(dialog->selectedNameFilter(), "Floating Point TIFF");
  EXPECT_EQ(dialog->windowTitle(), "Save Image As");
  SaveWindowScreenshot(*dialog, "image_window_save_as_dialog");

  window->GetImage()->mFourierOfRealImage = true;
  window->GetImage()->mRealSpace = false;
  std::unique_ptr<QFileDialog> fourier(window->MakeSaveAsDialog());
  EXPECT_EQ(fourier->nameFilters(), QStringList({"Floating Point TIFF", "MRC File", "Binary Floating Point"}));
}

TEST_F(ImageWindowEditTest, SaveScreenWritesThePictureOrSaysWhyNot) {
  TImageWindow* window = DisplayInWindow(IndexImage(64, 64, "screen"));
  window->resize(129, 65);
  ASSERT_TRUE(window->SaveScreenTo(folder.filePath("shot"), "PNG Image (*.png)"));
  QImage picture(folder.filePath("shot.png"));
  EXPECT_EQ(picture.size(), QSize(128, 64));
  EXPECT_EQ(window->GetImageRect(), QRect(QPoint(0, 0), QPoint(128, 64)));

  CapturingMessageSink sink;
  EXPECT_FALSE(window->SaveScreenTo(folder.filePath("missing/shot.tif"), "TIFF Image (*.tif)"));
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages().first(), "Error writing shot.tif");
}

// Save As starts in the folder the last save went to, not in the one the
// last image was opened from; a cancelled save changes nothing.
TEST_F(ImageWindowEditTest, SaveAsStartsInTheFolderUsedLast) {
  const QString opened = folder.filePath("opened");
  const QString saved = folder.filePath("results");
  ASSERT_TRUE(QDir().mkpath(opened) && QDir().mkpath(saved));
  QSettings().setValue("images/opendirectory", opened);
  QString chosen = saved + "/first.tif";
  ImageWindowDialogs dialogs;
  dialogs.chooseSaveAs = [&](TImageWindow*, QString& path, QString& filter) {
    path = chosen;
    filter = "Floating Point TIFF";
    return !chosen.isEmpty();
  };
  SetImageWindowDialogs(dialogs);
  ASSERT_TRUE(DisplayInWindow(IndexImage(8, 8, "first"))->SaveImageAs());
  TImageWindow* second = DisplayInWindow(IndexImage(8, 8, "second"));
  std::unique_ptr<QFileDialog> dialog(second->MakeSaveAsDialog());
  const std::string savedFolder = QDir(saved).absolutePath().toStdString();
  EXPECT_EQ(dialog->directory().absolutePath().toStdString(), savedFolder);
  EXPECT_EQ(QSettings().value("images/opendirectory").toString().toStdString(), savedFolder);
  chosen.clear();
  EXPECT_FALSE(second->SaveImageAs());
  EXPECT_EQ(QSettings().value("images/opendirectory").toString().toStdString(), savedFolder);
}

// The Save Window dialog of a window beside the floating panels opens right
// of them (they stay on top and would hide its left part) and inside the
// screen; the picture is written where it says, and its folder is the next
// start.
TEST_F(ImageWindowEditTest, SaveWindowDialogOpensClearOfTheFloatingPanels) {
  QWidget palette;
  palette.setGeometry(0, 30, 150, 300);
  palette.show();
  QWidget info;
  info.setGeometry(0, 340, 170, 200);
  info.show();
  QWidget* const keptPalette = gToolWindow;
  QWidget* const keptInfo = gInfoWindow;
  gToolWindow = &palette;
  gInfoWindow = &info;
  TImageWindow* window = DisplayInWindow(IndexImage(64, 64, "shot"));
  window->setGeometry(180, 60, 120, 120);
  QRect shown;
  WhenDialogShows([&](QDialog* dialog) {
    shown = dialog->frameGeometry();
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr);
    files->selectNameFilter("PNG Image (*.png)");
    ASSERT_TRUE(TypeFileName(files, folder.filePath("shot")));
    dialog->accept();
  });
  window->doCommandSaveScreen();
  gToolWindow = keptPalette;
  gInfoWindow = keptInfo;
  ASSERT_TRUE(shown.isValid());
  EXPECT_GT(shown.left(), info.frameGeometry().right()) << shown.left();
  EXPECT_TRUE(window->screen()->availableGeometry().contains(shown)) << shown.x() << "," << shown.y();
  EXPECT_TRUE(QFileInfo::exists(folder.filePath("shot.png")));
  EXPECT_EQ(QSettings().value("images/opendirectory").toString().toStdString(),
            QDir(folder.path()).absolutePath().toStdString());
}

TEST_F(ImageWindowEditTest, PrintToPDFShowsTheImage) {
  TImageWindow* window = DisplayInWindow(IndexImage(128, 128, "printed"));
  window->resize(256, 256);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const QString pdf = folder.filePath("printed.pdf");
  printer.setOutputFileName(pdf);
  window->PrintTo(&printer);
  ASSERT_TRUE(QFileInfo(pdf).size() > 0);
  QProcess render;
  render.start("pdftoppm", {"-png", "-r", "30", "-singlefile", pdf, folder.filePath("page")});
  if (!render.waitForFinished(20000) || render.exitCode() != 0) GTEST_SKIP() << "pdftoppm is not available";
  QImage page(folder.filePath("page.png"));
  ASSERT_FALSE(page.isNull());
  SaveWindowScreenshot(*window, "image_window_printed_window");
  if (!qEnvironmentVariableIsEmpty("QUORIN_SCREENSHOT_DIR"))
    page.save(QDir(qEnvironmentVariable("QUORIN_SCREENSHOT_DIR")).filePath("image_window_printed_page.png"));
  // The ramp runs dark to bright down the page, centred on it.
  const int cx = page.width() / 2, cy = page.height() / 2;
  const int quarter = page.width() / 4;
  EXPECT_LT(qGray(page.pixel(cx, cy - quarter)), qGray(page.pixel(cx, cy + quarter)) - 60);
}

TEST_F(ImageWindowEditTest, ImagesReadFromFilesOpenInWindows) {
  const QString path = SourceTreePath("tests/image/fixtures/tiff_calibrated_f32.tif");
  ASSERT_TRUE(QFileInfo::exists(path)) << "the fixture is missing: " << path.toStdString();
  ShowImportedImage(ReadImageFromFile(path));
  ASSERT_EQ(ImageWindows().size(), 1);
  TImageWindow* window = ImageWindows().first();
  EXPECT_TRUE(window->windowTitle().startsWith("A0 : "));
  EXPECT_EQ(CurrentFrontImageWindow(), window);
  EXPECT_FALSE(window->isModified());
}
