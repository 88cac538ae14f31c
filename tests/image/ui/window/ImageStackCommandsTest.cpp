// The image commands on the shown image of a stack, the File > Image Stack
// commands, the stack image's context menu and movie recording, in stack
// windows opened the way the program opens them.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QApplication>
#include <QLineEdit>
#include <QThread>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/TIERecord.h"
#include "core/numeric/Abort.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/RunningCalculations.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "gui/QuorinGlobals.h"
#include "image/TSelection.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/TStackImage.h"
#include "image/ui/dialogs/StackDialogs.h"
#include "image/ui/window/ImageContextMenu.h"
#include "image/ui/window/ImageWindowBusy.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "image/ImagePairs.h"
#include "gui/ProgressWindow.h"
#include "tests/image/ui/window/ImageCommandTestSupport.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

class ImageStackCommands : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    QSettings().setValue(QStringLiteral("images/opendirectory"), dir.path());
    dialogs.askToSave = [](QWidget*, const QString&) { return int(QMessageBox::Discard); };
    SetImageWindowDialogs(dialogs);
  }
  void TearDown() override {
    SetImageWindowDialogs({});
    CloseAllImageWindows();
  }

  // A stack of n images of w x h (image k: k * 1000 + the pixel index, plus
  // a ripple so that filters have something to do), shown in its window.
  TImageWindow* stackWindow(int n, int w, int h, const QString& name = QStringLiteral("series.mrc")) {
    auto* stack = new TImageStack();
    for (int k = 0; k < n; ++k) {
      TImage* image = IndexImage(w, h, "img");
      for (int64_t p = 0; p < int64_t(w) * h; ++p)
        image->GetArray()->data[p] = float(k * 1000 + p) + 50.0f * std::sin(0.7f * float(p % w) + k);
      stack->AddImage(image);
    }
    stack->mName = name;
    stack->Display();
    FlushEvents();
    return dynamic_cast<TImageWindow*>(stack->mWindow);
  }

  // Image windows other than the ones given.
  static QList<TImageWindow*> newWindows(const QList<TImageWindow*>& before) {
    QList<TImageWindow*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* iw = dynamic_cast<TImageWindow*>(w); iw && !before.contains(iw) && iw->isVisible()) found << iw;
    return found;
  }
  static QList<TImageWindow*> allWindows() { return newWindows({}); }

  QTemporaryDir dir;
  ImageWindowDialogs dialogs;
};

void expectSamePixels(const TImage& a, const TImage& b, float tolerance, const char* what) {
  ASSERT_EQ(a.GetArray()->FloatCount(), b.GetArray()->FloatCount()) << what;
  for (int64_t i = 0; i < a.GetArray()->FloatCount(); ++i)
    ASSERT_NEAR(a.GetArray()->data[i], b.GetArray()->data[i], tolerance * std::max(1.0f, std::fabs(b.GetArray()->data[i])))
        << what << " at " << i;
}

TEST_F(ImageStackCommands, WindowPagesWithTheArrowKeysAndTheStackKnowsItsWindow) {
  TImageWindow* window = stackWindow(10, 16, 12);
  ASSERT_NE(window, nullptr);
  TImageStack* stack = window->GetImage()->mImageStack;
  EXPECT_EQ(stack->mWindow, window);
  const auto press = [&](Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
    FlushEvents();
  };
  press(Qt::Key_Left);
  EXPECT_EQ(stack->mCurrentPosition, 9);
  EXPECT_EQ(window->GetImage(), stack->GetImage(9));
  SaveWindowScreenshot(*window, "stack_window_image_10");
  press(Qt::Key_Right);
  EXPECT_EQ(window->GetImage(), stack->GetImage(0));
  press(Qt::Key_Up);
  EXPECT_EQ(window->GetImage(), stack->GetImage(1));
  SaveWindowScreenshot(*window, "stack_window_image_2");
  press(Qt::Key_Down);
  EXPECT_EQ(window->GetImage(), stack->GetImage(0));
  char text[256];
  window->GetImage()->GetObjectInfoText(text);
  EXPECT_TRUE(QByteArray(text).startsWith("ImageStack Position 1\n"));
  EXPECT_TRUE(QByteArray(text).endsWith("Depth=10"));
}

// The stack branch of each image command gives every image what the command
// gives that image alone.
TEST_F(ImageStackCommands, StackBranchesEqualTheSingleImageResults) {
  struct Case {
    const char* name;
    std::function<void(TImageWindow&)> command;
  };
  const std::vector<Case> cases = {
      {"FFT", [](TImageWindow& w) { w.doCommandFFT(); }},
      {"Power Spectrum", [](TImageWindow& w) { w.doPowerSpectrum(); }},
      {"Wiener", [](TImageWindow& w) { w.doWienerFilterNormal(); }},
      {"Background", [](TImageWindow& w) { w.doBGSFilterStrong(); }},
      {"Smooth", [](TImageWindow& w) { w.doSmooth(); }},
      {"Sharpen", [](TImageWindow& w) { w.doSharpen(); }},
      {"Sobel", [](TImageWindow& w) { w.doSobel(); }},
      {"Hanning FFT", [](TImageWindow& w) { w.doHanning_Masked_FFT(); }},
  };
  for (const Case& c : cases) {
    TImageWindow* window = stackWindow(4, 32, 32);
    ASSERT_NE(window, nullptr);
    TImageStack* stack = window->GetImage()->mImageStack;
    // The single-image results, image by image, shown as the stack's image.
    std::vector<std::unique_ptr<TImage>> singles;
    for (int i = 0; i < 4; ++i) {
      stack->SetCurrentPosition(i);
      const QList<TImageWindow*> before = allWindows();
      auto* shown = window->GetImage();
      // The single-image branch: the shown image as a plain image.
      TImage plain(*shown);
      auto* plainWindow = DisplayInWindow(new TImage(plain));
      c.command(*plainWindow);
      FlushEvents();
      const QList<TImageWindow*> made = newWindows(before + QList<TImageWindow*>{plainWindow});
      ASSERT_EQ(made.size(), 1) << c.name;
      singles.push_back(std::make_unique<TImage>(*made.front()->GetImage()));
      made.front()->close();
      plainWindow->close();
      FlushEvents();
    }
    stack->SetCurrentPosition(0);
    const QList<TImageWindow*> before = allWindows();
    c.command(*window);
    FlushEvents();
    const QList<TImageWindow*> made = newWindows(before);
    ASSERT_EQ(made.size(), 1) << c.name << ": one window for the new stack";
    TImageStack* result = made.front()->GetImage()->mImageStack;
    ASSERT_NE(result, nullptr) << c.name;
    ASSERT_EQ(result->NumberOfImages(), 4);
    for (int i = 0; i < 4; ++i) expectSamePixels(*result->GetImage(i), *singles[size_t(i)], 1e-5f, c.name);
    // The window's own stack is as it was.
    EXPECT_FALSE(stack->GetImage(0)->IsComplex()) << c.name;
    CloseAllImageWindows();
  }
}

TEST_F(ImageStackCommands, FileBackedStackAsksAndWritesADerivedFile) {
  TImageWindow* memory = stackWindow(3, 16, 16);
  const QString path = dir.filePath(QStringLiteral("backed.mrc"));
  ASSERT_TRUE(memory->GetImage()->mImageStack->Save(path));
  CloseAllImageWindows();
  auto* backed = new TImageStack(path, true);
  CapturingMessageSink sink; // the one-time notice of a file-backed stack
  backed->Display();
  FlushEvents();
  auto* window = dynamic_cast<TImageWindow*>(backed->mWindow);
  ASSERT_NE(window, nullptr);
  int answer = -1;
  dialogs.chooseStackProcessing = [&](QWidget*) { return answer; };
  SetImageWindowDialogs(dialogs);
  const QList<TImageWindow*> before = allWindows();
  window->doSmooth(); // Cancel
  answer = 1;         // the whole stack
  window->doSmooth();
  FlushEvents();
  EXPECT_TRUE(newWindows(before).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("backed_Smooth.mrc"))));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("backed_Smooth_2.mrc"))));
  answer = 0; // the shown image
  window->doSmooth();
  FlushEvents();
  EXPECT_EQ(newWindows(before).size(), 1);
}

TEST_F(ImageStackCommands, AverageOfOneImageIsItsCopy) {
  TImageWindow* window = stackWindow(1, 8, 6, QStringLiteral("one.mrc"));
  const QList<TImageWindow*> before = allWindows();
  window->doAverageStack();
  FlushEvents();
  const QList<TImageWindow*> made = newWindows(before);
  ASSERT_EQ(made.size(), 1);
  EXPECT_EQ(made.front()->GetImage()->GetName(), QStringLiteral("Average Image From one.mrc"));
  expectSamePixels(*made.front()->GetImage(), *window->GetImage(), 0.0f, "average");
}

TEST_F(ImageStackCommands, ExtractionNormalisesTheBoxAndIgnoresTheRangeForASelection) {
  TImageWindow* window = stackWindow(5, 20, 16);
  TImageStack* stack = window->GetImage()->mImageStack;
  ExtractStackRecord answer;
  dialogs.editExtraction = [&](ExtractStackRecord& record, QWidget*) {
    EXPECT_EQ(record.title, QStringLiteral("Extracted Stack From series"));
    EXPECT_EQ(record.x2, 20);
    EXPECT_EQ(record.z2, 5);
    answer.title = record.title;
    record = answer;
    return true;
  };
  SetImageWindowDialogs(dialogs);
  const auto extract = [&]() -> TImageStack* {
    const QList<TImageWindow*> before = allWindows();
    window->doExtractRegionFromStack();
    FlushEvents();
    const QList<TImageWindow*> made = newWindows(before);
    return made.size() == 1 ? made.front()->GetImage()->mImageStack : nullptr;
  };
  // Swapped corners equal ordered ones; z1 0 and 1 both start at image 1.
  answer = {QString(), 12, 10, 0, 4, 2, 3};
  TImageStack* swapped = extract();
  answer = {QString(), 4, 2, 1, 12, 10, 3};
  TImageStack* ordered = extract();
  ASSERT_TRUE(swapped && ordered);
  ASSERT_EQ(swapped->NumberOfImages(), 3);
  ASSERT_EQ(ordered->NumberOfImages(), 3);
  for (int i = 0; i < 3; ++i) {
    expectSamePixels(*swapped->GetImage(i), *ordered->GetImage(i), 0.0f, "swapped corners");
    EXPECT_EQ(swapped->GetImage(i)->Width(), 8);
    EXPECT_EQ(swapped->GetImage(i)->Height(), 8);
  }
  TRect r(4, 2, 12, 10);
  TImage expected(stack->GetImage(2), &r);
  expectSamePixels(*ordered->GetImage(2), expected, 0.0f, "third image");
  // An empty box is refused.
  answer = {QString(), 5, 0, 1, 5, 10, 3};
  CapturingMessageSink sink;
  EXPECT_EQ(extract(), nullptr);
  EXPECT_EQ(sink.messages(), QStringList{QStringLiteral("Width must be greater than zero")});
  // A selection of 101 x 100 takes every image as 100 x 100.
  TImageWindow* big = stackWindow(3, 128, 128);
  window = big;
  big->SetSelection(RectSelection(big, 5, 5, 101, 100));
  TImageStack* selected = extract();
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->NumberOfImages(), 3);
  EXPECT_EQ(selected->GetImage(0)->Width(), 100);
  EXPECT_EQ(selected->GetImage(0)->Height(), 100);
}

TEST_F(ImageStackCommands, ContextMenuOffersTheStackCommands) {
  TImageWindow* window = stackWindow(3, 16, 8);
  std::unique_ptr<QMenu> menu(BuildImageContextMenu(window->GetImage(), window));
  ASSERT_NE(menu, nullptr);
  QStringList texts;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) texts << a->text();
  EXPECT_EQ(texts.front(), QStringLiteral("Align Stack..."));
  for (const char* entry : {"Create Stack Average", "Save Stack...", "Save Stack Images As Raw Data...",
                            "Save Stack Images As TIFF...", "Save Stack Images As Movie...",
                            "Extract New Stack from Volume...", "Get Stack Info"})
    EXPECT_TRUE(texts.contains(QString::fromLatin1(entry))) << entry;
  QAction* phase = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == QStringLiteral("Align Using Fourier Peak Phases...")) phase = a;
  ASSERT_NE(phase, nullptr);
  EXPECT_FALSE(phase->isEnabled());
  menu->popup(window->mapToGlobal(QPoint(10, 10)));
  FlushEvents();
  SaveWindowScreenshot(*menu, "stack_image_context_menu");
  menu->close();
}

TEST_F(ImageStackCommands, MovieOfThreeImagesHasThreeEvenFrames) {
  TImageWindow* window = stackWindow(3, 37, 23);
  window->resize(161, 123);
  FlushEvents();
  const QString movie = dir.filePath(QStringLiteral("three.mpg"));
  ASSERT_TRUE(window->startRecording(movie));
  for (int i = 0; i < 200 && window->IsRecording(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(20);
  }
  ASSERT_FALSE(window->IsRecording());
  EXPECT_EQ(window->GetImage()->mImageStack->mCurrentPosition, 2);
  QProcess probe;
  probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                                          QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                                          QStringLiteral("-show_entries"),
                                          QStringLiteral("stream=nb_read_frames,width,height"), QStringLiteral("-of"),
                                          QStringLiteral("csv=p=0"), movie});
  if (!probe.waitForStarted(10000)) GTEST_SKIP() << "ffprobe is not available";
  ASSERT_TRUE(probe.waitForFinished(30000));
  const QStringList fields =
      QString::fromUtf8(probe.readAllStandardOutput()).trimmed().split(',', Qt::SkipEmptyParts);
  ASSERT_EQ(fields.size(), 3) << fields.join(',').toStdString();
  const int width = fields[0].toInt(), height = fields[1].toInt();
  EXPECT_EQ(fields[2].toInt(), 3);
  EXPECT_GT(width, 0);
  EXPECT_EQ(width % 2, 0);
  EXPECT_EQ(height % 2, 0);
}

TEST_F(ImageStackCommands, ClosingTheWindowEndsTheMovie) {
  TImageWindow* window = stackWindow(50, 16, 16);
  const QString movie = dir.filePath(QStringLiteral("cut.mpg"));
  ASSERT_TRUE(window->startRecording(movie));
  QCoreApplication::processEvents();
  window->close();
  FlushEvents();
  EXPECT_TRUE(QFileInfo(movie).size() > 0);
}

TEST_F(ImageStackCommands, DialogsLookRight) {
  ExtractStackRecord record{QStringLiteral("Extracted Stack From series"), 0, 0, 0, 512, 512, 12};
  TExtractStackDialog extract(&record, nullptr);
  extract.show();
  FlushEvents();
  SaveWindowScreenshot(extract, "extract_stack_dialog");
  // A field that is not a whole number is refused and the record kept.
  extract.findChild<QLineEdit*>(QStringLiteral("z2"))->setText(QStringLiteral("ab"));
  CapturingMessageSink sink;
  extract.accept();
  EXPECT_EQ(record.z2, 12);
  EXPECT_EQ(sink.messages(), QStringList{QStringLiteral("z2 must be a whole number")});
  extract.findChild<QLineEdit*>(QStringLiteral("z2"))->setText(QStringLiteral("7"));
  extract.accept();
  EXPECT_EQ(record.z2, 7);

  bool asStack = false;
  TOpenMRCFileDialog open(&asStack, nullptr);
  open.show();
  FlushEvents();
  SaveWindowScreenshot(open, "open_mrc_file_dialog");
  open.accept();
  EXPECT_TRUE(asStack);
}

bool progressWindowOpen() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (dynamic_cast<TProgressWindow*>(w) && w->isVisible()) return true;
  return false;
}

// The correlations, convolution and deconvolution of a stack image give
// every image of the new stack what the command gives that image alone, the
// correlations log one line per image, and no progress window is left.
TEST_F(ImageStackCommands, CorrelationStackBranchesEqualTheSingleImageResults) {
  struct Case {
    const char* code;
    const char* prefix;
    bool withSecond;
    bool logsShift;
    const char* nameSuffix;
  };
  const Case cases[] = {{"acrl", "AutoCorrelation Function of ", false, false, ""},
                        {"ccrl", "Correlation of ", true, true, " with ref"},
                        {"PCor", "Phase Correlation of ", true, true, " with ref"},
                        {"Conv", "Convoluted ", true, false, ""},
                        {"DCnv", "De-Convoluted ", true, false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TImageWindow* window = stackWindow(3, 32, 32);
    ASSERT_NE(window, nullptr);
    TImageStack* stack = window->GetImage()->mImageStack;
    // A reference that is not one of the stack's images.
    TImage* reference = IndexImage(32, 32, "ref");
    for (int64_t p = 0; p < 32 * 32; ++p) reference->GetArray()->data[p] = 30.0f * std::cos(0.3f * float(p % 29));
    DisplayInWindow(reference);
    bool enabled = false;
    EXPECT_TRUE(window->GetCommandStatus(CommandCode(c.code), &enabled, nullptr));
    EXPECT_TRUE(enabled);

    std::vector<std::unique_ptr<TImage>> singles;
    for (int i = 0; i < 3; ++i) {
      auto* plain = new TImage(*stack->GetImage(i));
      plain->SetName(QStringLiteral("plain"));
      TImageWindow* plainWindow = DisplayInWindow(plain);
      if (c.withSecond) ChooseImagesByTitle(QStringLiteral("plain"), QStringLiteral("ref"));
      CapturingMessageSink quiet;
      TImage* single = RunWindowCommand(plainWindow, c.code);
      ASSERT_NE(single, nullptr);
      singles.push_back(std::make_unique<TImage>(*single));
      single->GetWindow()->close();
      plainWindow->close();
      FlushEvents();
    }

    CapturingMessageSink sink;
    if (c.withSecond) ChooseImagesByTitle(QStringLiteral("series.mrc"), QStringLiteral("ref"));
    TImage* shown = RunWindowCommand(window, c.code);
    ASSERT_NE(shown, nullptr);
    TImageStack* result = shown->mImageStack;
    ASSERT_NE(result, nullptr);
    EXPECT_NE(result, stack);
    EXPECT_FALSE(progressWindowOpen());
    EXPECT_EQ(result->mName, QString::fromLatin1(c.prefix) + "series.mrc" + c.nameSuffix);
    ASSERT_EQ(result->NumberOfImages(), 3);
    for (int i = 0; i < 3; ++i) expectSamePixels(*result->GetImage(i), *singles[size_t(i)], 1e-6f, c.code);
    if (c.logsShift) {
      EXPECT_EQ(sink.log().count(QStringLiteral(" in stack and image: ")), 3);
      EXPECT_TRUE(sink.log().startsWith(QStringLiteral("Shift between image #0 in stack and image: ")));
    }
    // The source stack is as it was.
    EXPECT_EQ(stack->NumberOfImages(), 3);
    EXPECT_EQ(window->GetImage(), stack->GetImage(0));
    CloseAllImageWindows();
  }
}

// A refusal on any image shows no stack and leaves no progress window; a
// file-backed stack is correlated image by image, also with its own shown
// image, which shows its own pixels again afterwards.
TEST_F(ImageStackCommands, CorrelationStackLoopRefusalsAndFileBackedStacks) {
  TImageWindow* window = stackWindow(3, 32, 32);
  DisplayInWindow(IndexImage(16, 16, "small"));
  for (const char* code : {"ccrl", "PCor"}) {
    SCOPED_TRACE(code);
    CapturingMessageSink sink;
    ChooseImagesByTitle(QStringLiteral("series.mrc"), QStringLiteral("small"));
    const int windows = ImageWindows().size();
    EXPECT_EQ(RunWindowCommand(window, code), nullptr);
    EXPECT_EQ(ImageWindows().size(), windows);
    EXPECT_FALSE(progressWindowOpen());
    EXPECT_TRUE(sink.messages().contains("Images need to have the same dimensions"));
  }

  TImageStack* memory = window->GetImage()->mImageStack;
  const QString path = dir.filePath(QStringLiteral("backed.mrc"));
  ASSERT_TRUE(memory->Save(path));
  std::vector<std::unique_ptr<TImage>> expected;
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<TImage> correlation(Correlate(memory->GetImage(i), memory->GetImage(0)));
    ASSERT_NE(correlation, nullptr);
    expected.push_back(std::move(correlation));
  }
  const std::vector<float> firstPixels = PixelValues(memory->GetImage(0));
  CloseAllImageWindows();

  CapturingMessageSink sink;
  auto* backed = new TImageStack(path, true);
  backed->Display();
  FlushEvents();
  auto* backedWindow = dynamic_cast<TImageWindow*>(backed->mWindow);
  ASSERT_NE(backedWindow, nullptr);
  bool enabled = true;
  EXPECT_TRUE(backedWindow->GetCommandStatus(CommandCode("ccrl"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  // The stack correlated with the image its window shows (image 0).
  ChooseImagesByTitle(QStringLiteral("backed.mrc"), QStringLiteral("backed.mrc"));
  TImage* shown = RunWindowCommand(backedWindow, "ccrl");
  ASSERT_NE(shown, nullptr);
  TImageStack* result = shown->mImageStack;
  ASSERT_NE(result, nullptr);
  EXPECT_FALSE(result->mFileBacked);
  ASSERT_EQ(result->NumberOfImages(), 3);
  for (int i = 0; i < 3; ++i) expectSamePixels(*result->GetImage(i), *expected[size_t(i)], 1e-6f, "file-backed");
  EXPECT_EQ(PixelValues(backedWindow->GetImage()), firstPixels);
  EXPECT_TRUE(sink.log().contains(QStringLiteral("Shift between image #0 in stack and image: 0, 0 (image #0 relative to backed.mrc) , Rotation: 0.00\n")));

  // The autocorrelation takes the shown image of a file-backed stack alone.
  TImage* single = RunWindowCommand(backedWindow, "acrl");
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->GetType(), FourCharCode("imag"));
  EXPECT_EQ(single->mImageStack, nullptr);
}

} // namespace

namespace {

// The stack shifted in place by Align Stack is work to keep: the window is
// modified (its title shows the mark) on every image it pages to, Save is
// offered and closing asks;
// saving the stack as one MRC file clears it.
TEST_F(ImageStackCommands, AnAlignedStackIsModifiedAndClosingAsks) {
  QStringList questions;
  dialogs.askToSave = [&questions](QWidget*, const QString& text) {
    questions << text;
    return int(QMessageBox::Cancel);
  };
  dialogs.editAlignment = [](TIERecord& record, QWidget*) {
    record.alignmentMethod = 0;
    record.useFocusShift = false;
    return true;
  };
  SetImageWindowDialogs(dialogs);
  TImageWindow* window = stackWindow(3, 32, 32);
  ASSERT_NE(window, nullptr);
  TImageStack* stack = window->GetImage()->mImageStack;
  for (int k = 0; k < 3; ++k) stack->GetImage(k)->mModified = false;
  window->setModified(false);
  window->doAlignStack();
  FlushEvents();
  EXPECT_TRUE(window->isModified());
  EXPECT_TRUE(window->ShownTitle().endsWith('*')) << window->ShownTitle().toStdString();
  bool enabled = false, marked = false;
  window->GetCommandStatus(FourCharCode("save"), &enabled, &marked);
  EXPECT_TRUE(enabled) << "Save Image is offered for the aligned stack";
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &right);
  FlushEvents();
  EXPECT_EQ(window->GetImage(), stack->GetImage(1));
  EXPECT_TRUE(window->isModified()) << "paging keeps the stack modified";
  EXPECT_FALSE(window->AttemptClose());
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions[0].contains("has been modified")) << questions[0].toStdString();
  ASSERT_TRUE(stack->Save(dir.filePath(QStringLiteral("aligned.mrc"))));
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(stack->GetImage(k)->mModified) << k;
}

}  // namespace

namespace {

// While Align Stack or a loop over the stack's images hands out events, the
// stack's window takes none of the commands that would resize, transform or
// replace the images the work holds: each is shown off and refused, and
// afterwards the stack and its window are as the work left them.
TEST_F(ImageStackCommands, CommandsOnAStackUnderWorkAreOffAndRefused) {
  dialogs.editAlignment = [](TIERecord& record, QWidget*) {
    record.alignmentMethod = 0;
    record.useFocusShift = false;
    return true;
  };
  SetImageWindowDialogs(dialogs);
  // Scale and Oversample ask first: their states are looked at, they are not given.
  const char* const changing[] = {"Bin2", "fft ", "InVr", "rccd", "AlnS", "scal", "oSmp"};
  const QStringList asking = {"scal", "oSmp"};
  const struct {
    const char* work;
    std::function<void(TImageWindow&)> run;
  } roads[] = {
      {"Align Stack", [](TImageWindow& w) { w.doAlignStack(); }},
      {"an auto-correlation of every image", [](TImageWindow& w) { w.doAutoCorrelate(); }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.work);
    TImageWindow* window = stackWindow(3, 32, 32);
    ASSERT_NE(window, nullptr);
    TImageStack* stack = window->GetImage()->mImageStack;
    int passes = 0;
    QStringList offered;
    QList<TImageWindow*> opened;
    EngineHooks hooks = SetEngineHooks(EngineHooks{});
    const EngineHooks previous = hooks;
    hooks.handleEvents = [&] {
      if (passes++ > 0) return;
      EXPECT_TRUE(CalculationRunning(window)) << "the window counts as used by the work";
      const QList<TImageWindow*> before = ImageWindows();
      for (const char* code : changing) {
        bool enabled = true, marked = false;
        window->GetCommandStatus(CommandCode(code), &enabled, &marked);
        if (enabled) offered << code;
        if (!asking.contains(code)) window->handleCommand(int(CommandCode(code)));
      }
      for (TImageWindow* w : ImageWindows())
        if (!before.contains(w)) opened << w;
    };
    SetEngineHooks(hooks);
    road.run(*window);
    SetEngineHooks(previous);
    EXPECT_GT(passes, 0) << "the work handed out no events";
    EXPECT_TRUE(offered.isEmpty()) << offered.join(',').toStdString();
    EXPECT_TRUE(opened.isEmpty()) << "a refused command opened a window";
    ASSERT_EQ(stack->NumberOfImages(), 3);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(stack->GetImage(k)->Width(), 32) << k;
      EXPECT_TRUE(stack->GetImage(k)->mRealSpace) << k;
    }
    EXPECT_FALSE(window->IsBusy());
    EXPECT_FALSE(CalculationRunning());
    bool enabled = false, marked = false;
    window->GetCommandStatus(CommandCode("Bin2"), &enabled, &marked);
    EXPECT_TRUE(enabled) << "the commands come back once the work has ended";
    CloseAllImageWindows();
  }
}

}  // namespace

namespace {

// A stack of 6 images of 64 x 64 with a feature drifting by a pixel an
// image, so that Align Stack shifts every image but the first.
TImageWindow* driftingStackWindow() {
  auto* stack = new TImageStack();
  std::vector<float> values(64 * 64);
  for (int k = 0; k < 6; ++k) {
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const float dx = float(x - 32 - k), dy = float(y - 32 + k);
        values[size_t(y) * 64 + x] = std::exp(-(dx * dx + dy * dy) / 50.0f) + 0.01f * float((x * 7 + y * 3) % 11);
      }
    stack->AddImage(new TImage(64, 64, values.data(), 90.0f, FloatData));
  }
  stack->mName = QStringLiteral("drift");
  stack->Display();
  FlushEvents();
  return dynamic_cast<TImageWindow*>(stack->mWindow);
}

std::vector<float> StackValues(const TImageStack& stack) {
  std::vector<float> values;
  for (int k = 0; k < stack.NumberOfImages(); ++k) {
    const TArray* a = stack.GetImage(k)->GetArray();
    values.insert(values.end(), a->data, a->data + a->FloatCount());
  }
  return values;
}

// The 32-bit float sections of an MRC file, read by the format's layout
// alone: nx, ny, nz and mode in the first words, the extended header's
// length in word 24, the data after the 1024 bytes and that header.
std::vector<float> MRCFloats(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  if (bytes.size() < 1024) return {};
  int32_t words[24];
  std::memcpy(words, bytes.constData(), sizeof words);
  if (words[3] != 2) return {};
  const qsizetype offset = 1024 + words[23];
  const qsizetype count = qsizetype(words[0]) * words[1] * words[2];
  if (bytes.size() < offset + count * 4) return {};
  std::vector<float> values(static_cast<size_t>(count));
  std::memcpy(values.data(), bytes.constData() + offset, size_t(count) * 4);
  return values;
}

}  // namespace

// Align Stack takes no stop: a close of its window in the middle of it is
// not asked there, where Save would write a half-aligned stack. It waits
// for the alignment's end and asks then, once; Save writes the stack
// aligned throughout (read back from the file as an undisturbed alignment
// leaves it), and only then.
TEST_F(ImageStackCommands, ACloseDuringAlignStackAsksOnceAfterItsEnd) {
  dialogs.editAlignment = [](TIERecord& record, QWidget*) {
    record.alignmentMethod = 0;
    record.useFocusShift = false;
    return true;
  };
  SetImageWindowDialogs(dialogs);
  std::vector<float> unaligned, aligned;
  {
    TImageWindow* window = driftingStackWindow();
    ASSERT_NE(window, nullptr);
    unaligned = StackValues(*window->GetImage()->mImageStack);
    window->doAlignStack();
    aligned = StackValues(*window->GetImage()->mImageStack);
    window->setModified(false);
    CloseAllImageWindows();
  }
  ASSERT_NE(aligned, unaligned);

  const QString path = dir.filePath(QStringLiteral("drift.mrc"));
  QPointer<TImageWindow> window = driftingStackWindow();
  ASSERT_TRUE(window);
  // Modified already, as after a first alignment.
  window->setModified(true);
  struct Question {
    bool duringTheWork, written;
  };
  std::vector<Question> questions;
  dialogs.askToSave = [&](QWidget*, const QString&) {
    questions.push_back({window && window->IsBusy(), QFile::exists(path)});
    return int(QMessageBox::Save);
  };
  dialogs.chooseSaveAs = [&path](TImageWindow*, QString& chosen, QString& filter) {
    chosen = path;
    filter = QStringLiteral("MRC File");
    return true;
  };
  SetImageWindowDialogs(dialogs);
  int passes = 0;
  bool closedAtOnce = true, writtenDuring = false;
  EngineHooks hooks = SetEngineHooks(EngineHooks{});
  const EngineHooks previous = hooks;
  hooks.handleEvents = [&] {
    if (passes++ == 0) closedAtOnce = window->close();
    writtenDuring |= QFile::exists(path);
  };
  SetEngineHooks(hooks);
  window->doAlignStack();
  SetEngineHooks(previous);
  ASSERT_GT(passes, 1) << "the alignment handed out too few events";
  EXPECT_FALSE(closedAtOnce);
  EXPECT_FALSE(writtenDuring);
  EXPECT_TRUE(questions.empty()) << "asked in the middle of the alignment";
  // Back in the event loop, where the held close is done.
  RunHeldWork();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_FALSE(questions[0].duringTheWork);
  EXPECT_FALSE(questions[0].written);
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(MRCFloats(path), aligned);
}

// The rule a busy window's scope carries, for every command that holds one:
// a close in the middle of work that takes a stop asks first and stops it;
// in the middle of work that takes none it neither asks nor stops, and the
// question comes once, after the end.
TEST_F(ImageStackCommands, ACloseAsksFirstOnlyWhenTheWindowsWorkTakesAStop) {
  for (const ImageWindowBusy::Stop stop : {ImageWindowBusy::kTakesAStop, ImageWindowBusy::kTakesNoStop}) {
    const bool takesAStop = stop == ImageWindowBusy::kTakesAStop;
    SCOPED_TRACE(takesAStop ? "work that takes a stop" : "work that takes none");
    QPointer<TImageWindow> window = stackWindow(2, 16, 16);
    ASSERT_TRUE(window);
    window->setModified(true);
    int asked = 0;
    bool askedDuringTheWork = false;
    dialogs.askToSave = [&](QWidget*, const QString&) {
      ++asked;
      askedDuringTheWork = window && window->IsBusy();
      return int(QMessageBox::Discard);
    };
    SetImageWindowDialogs(dialogs);
    bool closedAtOnce = true, stopped = false;
    EngineHooks hooks = SetEngineHooks(EngineHooks{});
    const EngineHooks previous = hooks;
    hooks.handleEvents = [&] {
      closedAtOnce = window->close();
      stopped = gAbort;
    };
    SetEngineHooks(hooks);
    {
      const ImageWindowBusy busy(window, stop, QStringLiteral("the test's work"));
      ProcessEngineEvents();
    }
    SetEngineHooks(previous);
    EXPECT_FALSE(closedAtOnce);
    EXPECT_EQ(stopped, takesAStop);
    EXPECT_EQ(askedDuringTheWork, takesAStop);
    EXPECT_FALSE(gAbort);
    RunHeldWork();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window.isNull());
  }
}
