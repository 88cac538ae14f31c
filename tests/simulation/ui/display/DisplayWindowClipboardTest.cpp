// The structure display window's clipboard, picture, printing and Save
// Screen: what Copy, Cut, Paste and Paste Into move; a stack section copies
// its whole volume; pictures of even size; the printed page (rendered with
// pdftoppm) at the largest scale that fits; the file names of Save Screen.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include "gui/TClipBoard.h"
#include "gui/TWindow.h"
#include "core/drawing/AnnotationShapes.h"
#include "core/drawing/Colors.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/TSectionImage.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

using display_test::C;

class DisplayClipboard : public ::testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    EnsureStructureDisplayInstalled();
    if (!gClipBoard) gClipBoard = new TClipBoard(0);
    gClipBoard->Clear();
    window = new TDisplayWindow(static_cast<TCommander*>(nullptr));
    window->resize(900, 700);
    window->activateWindow();
    gFrontWindow = window;
  }
  void TearDown() override {
    gClipBoard->Clear();
    CloseAllDisplayWindows();
  }

  // Adds the annotation; the selection is set on all of them at the end
  // (each addition selects only the newest).
  TAnnotation* annotation(int l, int t, int r, int b, bool selected) {
    auto* a = new TAnnotationRect(l, t, r, b, &RGBgreen);
    window->AddObject(a);
    window->DeselectAllObjects();
    chosen.append({a, selected});
    for (const auto& [object, on] : chosen) object->Select(on);
    return a;
  }
  QList<QPair<TAnnotation*, bool>> chosen;
  int clipboardCount() const { return gClipBoard->Count(); }
  TObject* clipboardObject(int i) const { return gClipBoard->Objects()->GetListObject(i); }
  QList<TObject*> shown() const {
    QList<TObject*> objects;
    TDisplayObjectList* list = window->GetDisplayList();
    for (int i = 0; list && list->GetListObject(i); ++i) objects << list->GetListObject(i);
    return objects;
  }

  TDisplayWindow* window = nullptr;
};

TEST_F(DisplayClipboard, CopyTakesTheSelectedAnnotationsAndPicturesOnlyThem) {
  annotation(10, 10, 60, 60, false);
  TAnnotation* b = annotation(100, 100, 200, 150, true);
  TAnnotation* c = annotation(300, 300, 400, 400, true);
  window->doCommandCopy();
  ASSERT_EQ(clipboardCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(clipboardObject(i)->GetType(), C("anot"));
    EXPECT_FALSE(clipboardObject(i)->IsSelected());
  }
  EXPECT_EQ(shown().size(), 3);  // the window is unchanged
  EXPECT_TRUE(b->IsSelected() && c->IsSelected());

  // The picture: transparent but where the two selected frames are drawn.
  const QImage picture = window->qImage();
  EXPECT_EQ(picture.format(), QImage::Format_ARGB32);
  EXPECT_EQ(qAlpha(picture.pixel(35, 10)), 0);    // the unselected frame is left out
  EXPECT_GT(qAlpha(picture.pixel(150, 100)), 0);  // top edge of b
  EXPECT_GT(qAlpha(picture.pixel(350, 300)), 0);  // top edge of c
  EXPECT_EQ(qAlpha(picture.pixel(150, 125)), 0);  // inside b
}

TEST_F(DisplayClipboard, CutThenPasteBringsTheCopiesBackMovedByTwenty) {
  TAnnotation* kept = annotation(10, 10, 60, 60, false);
  annotation(100, 100, 200, 150, true);
  annotation(300, 300, 400, 400, true);
  window->doCommandCut();
  ASSERT_EQ(shown(), QList<TObject*>{kept});
  ASSERT_EQ(clipboardCount(), 2);
  window->doCommandPaste();
  const QList<TObject*> objects = shown();
  ASSERT_EQ(objects.size(), 3);
  QList<QPoint> corners;
  for (TObject* o : objects)
    if (o != kept) corners << o->GetObjectRect()->topLeft();
  EXPECT_TRUE(corners.contains(QPoint(120, 120)));
  EXPECT_TRUE(corners.contains(QPoint(320, 320)));
  // Only the last pasted copy is selected, and it is the current object.
  int selected = 0;
  for (TObject* o : objects) selected += o->IsSelected();
  EXPECT_EQ(selected, 1);
  EXPECT_TRUE(window->GetCurrentObject() && window->GetCurrentObject()->IsSelected());
  EXPECT_EQ(clipboardCount(), 2);  // still there for another paste
}

TEST_F(DisplayClipboard, CopyOfAStackSectionTakesTheWholeVolume) {
  auto* volume = new TImage3D(8, 6, 4, RealArraySpace, 90.0f);
  for (int i = 0; i < 8 * 6 * 4; ++i) volume->array->data[i] = float(i);
  volume->SetCurrentPosition(2);
  window->AddObject(volume->currentImage);
  window->doCommandCopy();
  ASSERT_EQ(clipboardCount(), 1);
  ASSERT_EQ(clipboardObject(0)->GetType(), C("img3"));
  auto* copied = static_cast<TImage3D*>(clipboardObject(0));
  EXPECT_EQ(copied->depth, 4);
  EXPECT_FLOAT_EQ(copied->array->data[8 * 6 * 3 + 5], float(8 * 6 * 3 + 5));
  // Deleting the shown section takes its volume; the clipboard's copy stays whole.
  window->RemoveAllObjects();
  EXPECT_FLOAT_EQ(copied->array->data[8 * 6 * 4 - 1], float(8 * 6 * 4 - 1));

  // Paste Into shows a copy of it here through its section, named "untitled".
  window->doCommandPasteInto();
  ASSERT_EQ(shown().size(), 1);
  auto* section = dynamic_cast<TSectionImage*>(shown()[0]);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->GetName(), "untitled");
  EXPECT_EQ(section->volume->depth, 4);
}

// A stack pasted into the window is owned through its shown image: each way
// the window lets go of that image (Clear, Cut, closing) takes the stack
// along, which AddressSanitizer checks for leaks and dangling images.
TEST_F(DisplayClipboard, AStackPastedIntoTheWindowGoesWithItsShownImage) {
  TImageStack source;
  for (int k = 0; k < 3; ++k) {
    TArray pixels(8, 6, RealArraySpace);
    pixels.data[0] = float(k + 1);
    source.AddImage(new TImage(&pixels, 90.0f));
  }
  source.SetCurrentPosition(1);
  window->AddObject(source.GetImage(1));  // shown, not owned by the window
  source.GetImage(1)->mOwnedByList = false;
  window->doCommandCopy();
  window->GetDisplayList()->RemoveObject(source.GetImage(1));
  ASSERT_EQ(clipboardCount(), 1);
  ASSERT_EQ(clipboardObject(0)->GetType(), C("stkI"));

  for (const char* release : {"clear", "cut", "close"}) {
    SCOPED_TRACE(release);
    window->doCommandPasteInto();
    ASSERT_EQ(shown().size(), 1);
    auto* pasted = static_cast<TImage*>(shown()[0]);
    ASSERT_EQ(pasted->GetType(), C("stkI"));
    ASSERT_NE(pasted->mImageStack, nullptr);
    EXPECT_EQ(pasted->mImageStack->NumberOfImages(), 3);
    EXPECT_EQ(pasted->mImageStack->mWindow, window);
    EXPECT_EQ(pasted->mImageStack->mName, "untitled");
    if (std::string(release) == "clear") {
      window->doCommandClear();
    } else if (std::string(release) == "cut") {
      pasted->Select(true);
      window->doCommandCut();
      ASSERT_EQ(clipboardCount(), 1);  // the cut image's copy, stack or plain
    } else {
      CloseAllDisplayWindows();
      window = new TDisplayWindow(static_cast<TCommander*>(nullptr));
      gFrontWindow = window;
      continue;
    }
    EXPECT_TRUE(shown().isEmpty());
    // Refill the clipboard with the stack for the next way.
    gClipBoard->Clear();
    window->AddObject(source.GetImage(1));
    source.GetImage(1)->Select(true);
    window->doCommandCopy();
    window->GetDisplayList()->RemoveObject(source.GetImage(1));
  }
  // The source stack is untouched by its copies' fates.
  EXPECT_EQ(source.NumberOfImages(), 3);
  EXPECT_FLOAT_EQ(source.GetImage(2)->GetArray()->data[0], 3.0f);
}

TEST_F(DisplayClipboard, PasteAndPasteIntoOfAnImageAndAnAnnotation) {
  TArray pixels(16, 12, RealArraySpace);
  auto* image = new TImage(&pixels, 90.0f);
  image->SetName("source");
  auto* note = new TAnnotationRect(100, 100, 200, 150, &RGBgreen);
  gClipBoard->Objects()->AddObject(image);
  gClipBoard->Objects()->AddObject(note);  // the image was copied first

  // Paste: only the image, in a window of its own; nothing here.
  const int windowsBefore = qWindowList.size();
  window->doCommandPaste();
  EXPECT_TRUE(shown().isEmpty());
  EXPECT_GE(qWindowList.size(), windowsBefore);

  window->doCommandPasteInto();
  const QList<TObject*> objects = shown();
  ASSERT_EQ(objects.size(), 2);
  TObject* pastedImage = objects[0]->IsImage() ? objects[0] : objects[1];
  TObject* pastedNote = objects[0]->IsImage() ? objects[1] : objects[0];
  EXPECT_EQ(static_cast<TImage*>(pastedImage)->GetName(), "untitled");
  EXPECT_EQ(pastedNote->GetObjectRect()->topLeft(), QPoint(120, 120));
  EXPECT_TRUE(pastedNote->IsSelected());  // the last added is the only selected one
  EXPECT_FALSE(pastedImage->IsSelected());
  EXPECT_EQ(clipboardCount(), 2);

  // Lattices, peak lists and masks are never pasted into a window.
  gClipBoard->Clear();
  auto* lattice = new TObject();
  lattice->mType = C("latt");
  gClipBoard->Objects()->AddObject(lattice);
  window->doCommandPasteInto();
  EXPECT_EQ(shown().size(), 2);
}

TEST_F(DisplayClipboard, DuplicateEraseAndRemoveAnnotations) {
  auto* plain = new TObject();
  plain->mType = C("tobj");
  plain->SetObjectRect(500, 500, 550, 550);
  window->AddObject(plain);
  TAnnotation* a = annotation(100, 100, 200, 150, true);
  window->SetCurrentObject(a);
  window->doCommandDuplicate();
  ASSERT_EQ(shown().size(), 3);
  TObject* copy = window->GetCurrentObject();
  ASSERT_NE(copy, a);
  EXPECT_EQ(copy->GetObjectRect()->topLeft(), QPoint(120, 120));
  EXPECT_TRUE(copy->IsSelected());
  EXPECT_FALSE(a->IsSelected());

  // Erase of a rectangle deletes what meets it, with what was selected.
  TRect around(490, 490, 560, 560);
  window->Erase(around);
  EXPECT_EQ(shown(), QList<TObject*>{a});

  window->RemoveAnnotations();
  EXPECT_TRUE(shown().isEmpty());
  EXPECT_EQ(window->GetCurrentObject(), nullptr);
}

TEST_F(DisplayClipboard, PicturesOfAnOddWindowHaveEvenSizes) {
  window->resize(901, 701);
  EXPECT_EQ(window->qImage().size(), QSize(900, 700));
}

TEST_F(DisplayClipboard, PrintingScalesTheWindowToFitThePage) {
  const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
  if (pdftoppm.isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
  // A black image filling the 900 x 700 window.
  TArray pixels(90, 70, RealArraySpace);
  auto* black = new TImage(&pixels, 90.0f);
  window->AddObject(black);
  black->Select(false);
  black->SetObjectRect(0, 0, 900, 700);
  QTemporaryDir dir;
  const QString pdf = dir.filePath("window.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  printer.setPageSize(QPageSize(QSizeF(4.0, 5.5), QPageSize::Inch));
  printer.setPageMargins(QMarginsF(0, 0, 0, 0));
  ASSERT_EQ(printer.pageRect(QPrinter::DevicePixel).size().toSize(), QSize(4800, 6600));
  window->RenderForPrinting(&printer);
  QProcess render;
  render.start(pdftoppm, {"-png", "-r", "100", "-singlefile", pdf, dir.filePath("page")});
  ASSERT_TRUE(render.waitForFinished(30000));
  const QImage page(dir.filePath("page.png"));
  ASSERT_EQ(page.size(), QSize(400, 550));
  // Scale min(4800/900, 6600/700) = 5.33: the full page width, 3733 of 6600
  // device pixels high (311 of 550 here), centred.
  int top = -1, bottom = -1;
  for (int y = 0; y < page.height(); ++y)
    if (qGray(page.pixel(200, y)) < 64) {
      if (top < 0) top = y;
      bottom = y;
    }
  EXPECT_NEAR(bottom - top + 1, 311, 3);
  EXPECT_NEAR(top, (550 - 311) / 2, 3);
  EXPECT_LT(qGray(page.pixel(2, 275)), 64);
  EXPECT_LT(qGray(page.pixel(397, 275)), 64);
  const QString keep = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (!keep.isEmpty()) {
    QDir().mkpath(keep);
    QFile::remove(keep + "/display-print.png");
    QFile::copy(dir.filePath("page.png"), keep + "/display-print.png");
  }
}

TEST_F(DisplayClipboard, SaveScreenNamesItsFileByTheChosenFilter) {
  QTemporaryDir dir;
  window->SetWindowTitle(QStringLiteral("Simulation: Si110"));
  annotation(10, 10, 60, 60, false);
  struct Case {
    const char* typed;
    const char* filter;
    const char* written;
    const char* magic;  // first bytes of the file
  } cases[] = {{"screen", "PNG Image (*.png)", "screen.png", "\x89PNG"},
               {"shot.tif", "PNG Image (*.png)", "shot.tif", "\x89PNG"},  // kept as typed, PNG data
               {"screen", "TIFF Image (*.tif)", "screen.tif", "II*"},
               {"screen", "JPEG Image (*.jpg)", "screen.jpg", "\xff\xd8"}};
  static QString typed, filter, start;
  auto previous = TDisplayWindow::saveScreenChooser;
  TDisplayWindow::saveScreenChooser = [](QWidget*, const QString& from, QString* chosen) {
    start = from;
    *chosen = filter;
    return typed;
  };
  for (const Case& c : cases) {
    typed = dir.filePath(c.typed);
    filter = c.filter;
    window->doCommandSaveScreen();
    QFile file(dir.filePath(c.written));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.written;
    EXPECT_TRUE(file.read(4).startsWith(c.magic)) << c.written;
    EXPECT_EQ(QImage(dir.filePath(c.written)).size(), QSize(900, 700)) << c.written;
  }
  EXPECT_TRUE(start.endsWith("/Si110")) << start.toStdString();

  // A file that cannot be opened is reported and nothing is written.
  CapturingMessageSink sink;
  typed = dir.filePath("missing-folder/screen");
  filter = "PNG Image (*.png)";
  window->doCommandSaveScreen();
  EXPECT_EQ(sink.messages().size(), 1);
  EXPECT_FALSE(QFile::exists(typed + ".png"));
  TDisplayWindow::saveScreenChooser = previous;
}

}  // namespace
