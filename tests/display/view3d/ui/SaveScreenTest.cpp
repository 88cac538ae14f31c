// Save Window and Copy of the surface plot and volume windows: the suggested name,
// the format by typed suffix or filter, files read back by python3-pil at
// the frame's size (skipped without it), and a folder that cannot be
// written. Without OpenGL the windows save what they show (their note).

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QOpenGLContext>
#include <QPrinter>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <Q3DScatter>
#include <Q3DSurface>

#include "display/view3d/ui/GraphContext.h"
#include "display/view3d/ui/SaveScreen.h"
#include "display/view3d/ui/IsoSurfaceViews.h"
#include "display/view3d/ui/TImage3DSurfaceDisplayWindow.h"
#include "display/view3d/ui/TImage3DVolumeDisplayWindow.h"
#include "display/view3d/ui/TSurfaceDisplay.h"
#include "display/view3d/ui/TSurfaceWindow.h"
#include "gui/QuorinGlobals.h"
#include "gui/TClipBoard.h"
#include "gui/TWindowApplication.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

// What the file dialog answers in the tests.
QString gAnswer, gFilter, gSuggested;
QString Answer(QWidget*, const QString& suggested, QString* filter) {
  gSuggested = suggested;
  *filter = gFilter;
  return gAnswer;
}

// "format width height" of a picture as PIL reads it; empty without PIL.
QString PictureByPil(const QString& path) {
  QProcess python;
  python.start("/usr/bin/python3", {SourceTreePath("tests/display/view3d/ui/image_size.py"), path});
  if (!python.waitForFinished(30000) || python.exitCode() != 0) return {};
  return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

class SaveScreenTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    previous = gSaveScreenQuestion;
    gSaveScreenQuestion = Answer;
    QSettings().setValue("images/opendirectory", folder.path());
  }
  void TearDown() override {
    gSaveScreenQuestion = previous;
    QSettings().remove("images/opendirectory");
    gFrontWindow = nullptr;
  }
  // Saves the front window as each format and checks what PIL reads.
  void ExpectSavedPictures(TWindow* window, const std::function<QSize()>& frameSize) {
    struct Case {
      const char* typed;
      const char* filter;
      const char* file;
      const char* pilFormat;
    };
    const Case cases[] = {
        {"a", "PNG Image (*.png)", "a.png", "PNG"},
        {"b", "TIFF Image (*.tif)", "b.tif", "TIFF"},
        {"c", "JPEG Image (*.jpg)", "c.jpg", "JPEG"},
        {"d.png", "TIFF Image (*.tif)", "d.png", "PNG"},  // the typed suffix decides
        {"e.jpeg", "PNG Image (*.png)", "e.jpeg", "JPEG"},
    };
    bool read = true;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.file);
      gAnswer = folder.filePath(c.typed);
      gFilter = c.filter;
      window->handleCommand(int(FourCharCode("svwn")));
      const QString path = folder.filePath(c.file);
      ASSERT_TRUE(QFile::exists(path));
      const QString pil = PictureByPil(path);
      if (pil.isEmpty()) {
        read = false;
        continue;
      }
      const QSize size = frameSize();
      if (const QString keep = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR"); !keep.isEmpty())
        QFile::copy(path, QDir(keep).filePath(window->metaObject()->className() + QString("-") + c.file));
      EXPECT_EQ(pil, QString("%1 %2 %3").arg(c.pilFormat).arg(size.width()).arg(size.height()));
    }
    if (!read) GTEST_SKIP() << "python3-pil missing: the pictures were not read back";
  }

  QTemporaryDir folder;
  SaveScreenQuestion previous = nullptr;
};

TImage* Picture() {
  std::vector<float> values(12);
  for (int i = 0; i < 12; ++i) values[size_t(i)] = float(i * i);
  auto* image = new TImage(4, 3, values.data(), 1.0f, FloatData);
  image->SetName("ramp");
  return image;
}

}  // namespace

TEST_F(SaveScreenTest, SuggestedNamesAndFormats) {
  const QString f = folder.path();
  EXPECT_EQ(SuggestedScreenPath("A3 : Surface Plot of lattice"), f + "/Surface Plot of lattice");
  EXPECT_EQ(SuggestedScreenPath("rho: 3D Volume Display"), f + "/3D Volume Display");
  EXPECT_EQ(SuggestedScreenPath("plain title"), f + "/plain title");
  EXPECT_EQ(SuggestedScreenPath(":"), f + "/");

  struct Case {
    const char* chosen;
    const char* filter;
    const char* path;  // null: no format
    const char* format;
  };
  const Case cases[] = {
      {"x", "TIFF Image (*.tif)", "x.tif", "TIFF"},  {"x", "PNG Image (*.png)", "x.png", "PNG"},
      {"x", "JPEG Image (*.jpg)", "x.jpg", "JPG"},   {"x.png", "TIFF Image (*.tif)", "x.png", "PNG"},
      {"x.TIFF", "", "x.TIFF", "TIFF"},              {"x.jpeg", "", "x.jpeg", "JPG"},
      {"x.bmp", "TIFF Image (*.tif)", "x.bmp", "TIFF"}, {"x", "", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const auto file = ScreenFileFor(c.chosen, c.filter);
    ASSERT_EQ(file.has_value(), c.path != nullptr) << c.chosen;
    if (!file) continue;
    EXPECT_EQ(file->path, c.path);
    EXPECT_EQ(file->format, c.format);
  }
}

TEST_F(SaveScreenTest, AFileThatCannotBeWrittenIsReportedAndLeavesNoFile) {
  CapturingMessageSink sink;
  QImage frame(8, 6, QImage::Format_RGB32);
  frame.fill(Qt::red);
  EXPECT_FALSE(WriteScreenFile(frame, {folder.filePath("missing/x.png"), "PNG"}));
  EXPECT_TRUE(sink.messages().contains("Error writing x.png")) << sink.messages().join('|').toStdString();
  EXPECT_FALSE(QFile::exists(folder.filePath("missing/x.png")));
  // An image that cannot be encoded leaves the earlier file as it was.
  const QString kept = folder.filePath("kept.png");
  ASSERT_TRUE(WriteScreenFile(frame, {kept, "PNG"}));
  const qint64 size = QFileInfo(kept).size();
  EXPECT_FALSE(WriteScreenFile(QImage(), {kept, "PNG"}));
  EXPECT_EQ(QFileInfo(kept).size(), size);
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({"kept.png"}));
}

TEST_F(SaveScreenTest, TheSurfaceWindowSavesItsGraphAtTheWindowsSize) {
  auto* window = new TSurfaceWindow(Picture());
  window->resize(420, 300);
  window->show();
  gFrontWindow = window;
  gAnswer.clear();
  window->handleCommand(int(FourCharCode("svwn")));  // cancelled: nothing
  EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(gSuggested.endsWith("/Surface Plot of ramp")) << gSuggested.toStdString();
  ExpectSavedPictures(window, [window] { return window->size(); });
  // Not in front: nothing.
  gFrontWindow = nullptr;
  gAnswer = folder.filePath("z.png");
  window->handleCommand(int(FourCharCode("svwn")));
  EXPECT_FALSE(QFile::exists(gAnswer));
  delete window;
}

TEST_F(SaveScreenTest, TheVolumeWindowSavesItsGraphInDevicePixels) {
  auto volume = std::make_unique<TImage3D>(8, 8, 8, RealArraySpace, 90.0f);
  for (int i = 0; i < 512; ++i) volume->array->data[i] = float(i % 17);
  volume->name = "cube";
  auto window = std::make_unique<TImage3DVolumeDisplayWindow>(volume.get());
  window->show();
  gFrontWindow = window.get();
  bool enabled = false;
  ASSERT_TRUE(window->GetCommandStatus(FourCharCode("svwn"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  Q3DScatter* graph = window->scatter();
  const bool drawn = graph && GraphCanDraw(*graph);
  ExpectSavedPictures(window.get(), [&] {
    if (!drawn) return window->size();
    const qreal r = graph->devicePixelRatio();
    return QSize(int(std::lround(graph->width() * r)), int(std::lround(graph->height() * r)));
  });
}

TEST_F(SaveScreenTest, CopyPutsTheImageOnBothClipboardsAndEnablesPaste) {
  auto* window = new TSurfaceWindow(Picture());
  window->resize(320, 240);
  window->show();
  gFrontWindow = window;
  QAction* paste = gTheApp->FindAction("actionPaste");
  ASSERT_TRUE(paste);
  paste->setEnabled(false);
  QGuiApplication::clipboard()->clear();
  window->handleCommand(int(FourCharCode("copy")));
  EXPECT_TRUE(paste->isEnabled());
  TObject* copied = ClipboardImageToPaste();
  ASSERT_TRUE(copied);
  EXPECT_NE(copied, static_cast<TObject*>(window->image()));
  EXPECT_EQ(static_cast<TImage*>(copied)->Width(), 4);
  const QImage system = QGuiApplication::clipboard()->image();
  EXPECT_FALSE(system.isNull());
  EXPECT_EQ(system.size(), window->qImage().size());
  gClipBoard->Clear();
  delete window;
}

namespace {

QString gPdf;
bool PrintToPdf(QPrinter& printer, QWidget*) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(gPdf);
  return true;
}

// The first page of the PDF as a picture (pdftoppm); null without it.
QImage FirstPage(const QString& pdf) {
  QProcess pdftoppm;
  pdftoppm.start("pdftoppm", {"-png", "-r", "40", "-f", "1", "-l", "1", "-singlefile", pdf, pdf + "-page"});
  if (!pdftoppm.waitForFinished(30000) || pdftoppm.exitCode() != 0) return {};
  return QImage(pdf + "-page.png");
}

// The box of the pixels that are not white.
QRect InkBox(const QImage& page) {
  QRect box;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (qGray(page.pixel(x, y)) < 245) box |= QRect(x, y, 1, 1);
  return box;
}

// Where the ink of a frame printed centred lies across the page: the page's
// middle, moved by the offset of the frame's own ink from the frame's middle
// at the page's scale (a plot's labels need not be symmetric).
double CentredInkX(const QImage& frame, const QRect& pageInk, int pageWidth) {
  const QRect frameInk = InkBox(frame.convertToFormat(QImage::Format_RGB32));
  if (frameInk.isEmpty()) return pageWidth / 2;
  const double scale = double(pageInk.width()) / double(frameInk.width());
  return pageWidth / 2 + (frameInk.center().x() + 0.5 - frame.width() / 2.0) * scale;
}

}  // namespace

TEST_F(SaveScreenTest, PrintingPutsTheFrameCentredOnOnePage) {
  const auto previousPrint = gPrintQuestion;
  gPrintQuestion = PrintToPdf;
  auto* surface = new TSurfaceWindow(Picture());
  surface->resize(400, 300);
  surface->show();
  auto volume = std::make_unique<TImage3D>(8, 8, 8, RealArraySpace, 90.0f);
  for (int i = 0; i < 512; ++i) volume->array->data[i] = float(i % 17);
  auto view = std::make_unique<TImage3DVolumeDisplayWindow>(volume.get());
  view->show();
  bool checked = false;
  for (TWindow* window : {static_cast<TWindow*>(surface), static_cast<TWindow*>(view.get())}) {
    SCOPED_TRACE(window->windowTitle().toStdString());
    gPdf = folder.filePath(QString("print%1.pdf").arg(quintptr(window)));
    gFrontWindow = window;
    window->handleCommand(int(FourCharCode("prnt")));
    ASSERT_TRUE(QFile::exists(gPdf));
    const QImage page = FirstPage(gPdf);
    if (page.isNull()) continue;
    // QUORIN_SCREENSHOT_DIR keeps the pages to look at.
    if (const QString keep = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR"); !keep.isEmpty())
      page.save(QDir(keep).filePath(QString("printed-%1.png").arg(window == surface ? "surface" : "volume")));
    checked = true;
    const QRect ink = InkBox(page);
    ASSERT_FALSE(ink.isEmpty()) << "a blank page";
    // Centred across the page.
    const double centre = window == surface ? CentredInkX(surface->qImage(), ink, page.width()) : page.width() / 2;
    EXPECT_NEAR(ink.center().x(), centre, page.width() / 20);
  }
  gPrintQuestion = previousPrint;
  delete surface;
  if (!checked) GTEST_SKIP() << "pdftoppm missing: the pages were not looked at";
}

namespace {

// A ball of distance values, its centre off the grid.
std::unique_ptr<TImage3D> Ball() {
  const int n = 32;
  auto volume = std::make_unique<TImage3D>(n, n, n, RealArraySpace, 90.0f);
  for (int z = 0; z < n; ++z)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        volume->array->data[(size_t(z) * n + y) * n + x] =
            float(std::sqrt(std::pow(x - 15.3, 2) + std::pow(y - 16.1, 2) + std::pow(z - 15.7, 2)));
  volume->name = "ball";
  return volume;
}

int Half(QWidget*, const QString&, const QString&, int value, int, int) { return value == 50 ? 40 : 2; }


}  // namespace

// The thresholding window writes the view's frame cut to even sides (a
// 301 x 201 view saves as 300 x 200); the thresholded surface window its
// view's frame, grabbed before the question; both print on one page.
TEST_F(SaveScreenTest, TheOpenGLWindowsSaveAndPrintTheirFrames) {
  const auto previousQuestion = GL_Widget::gIntegerQuestion;
  GL_Widget::gIntegerQuestion = Half;
  const auto previousPrint = gPrintQuestion;
  gPrintQuestion = PrintToPdf;
  auto ball = Ball();
  auto thresholding = std::make_unique<TImage3DSurfaceDisplayWindow>(ball.get());
  thresholding->generateIsoSurface();
  auto threshold = std::make_unique<T3DSurfaceWindow>(ball.get());
  threshold->resize(420, 320);
  GL_Widget::gIntegerQuestion = previousQuestion;
  const bool drawn = ViewCanDraw(*thresholding->surfaceWidget()) && ViewCanDraw(*threshold->view());
  if (!drawn) {
    gPrintQuestion = previousPrint;
    GTEST_SKIP() << "no OpenGL context (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
  }
  thresholding->surfaceWidget()->setFixedSize(301, 201);
  QCoreApplication::processEvents();
  EXPECT_EQ(SuggestedScreenPath(thresholding->windowTitle()), folder.path() + "/ball- 3D Surface Thresholding Display");
  EXPECT_EQ(SuggestedScreenPath(threshold->windowTitle()), folder.path() + "/3D Surface of ball");
  struct Case {
    TWindow* window;
    std::function<QSize()> size;
    const char* page;
  };
  const Case windows[] = {{thresholding.get(), [] { return QSize(300, 200); }, "thresholding"},
                          {threshold.get(), [&] { return threshold->view()->grabFramebuffer().size(); }, "threshold"}};
  for (const Case& c : windows) {
    SCOPED_TRACE(c.page);
    gFrontWindow = c.window;
    bool enabled = false;
    ASSERT_TRUE(c.window->GetCommandStatus(FourCharCode("svwn"), &enabled, nullptr));
    EXPECT_TRUE(enabled);
    for (const QString& name : QDir(folder.path()).entryList(QDir::Files)) QFile::remove(folder.filePath(name));
    ExpectSavedPictures(c.window, c.size);
    if (c.window == threshold.get()) continue;  // it prints as every plain window does
    gPdf = folder.filePath(QString("%1.pdf").arg(c.page));
    c.window->handleCommand(int(FourCharCode("prnt")));
    ASSERT_TRUE(QFile::exists(gPdf));
    const QImage page = FirstPage(gPdf);
    if (page.isNull()) continue;
    if (const QString keep = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR"); !keep.isEmpty())
      page.save(QDir(keep).filePath(QString("printed-%1.png").arg(c.page)));
    const QRect ink = InkBox(page);
    ASSERT_FALSE(ink.isEmpty()) << "a blank page";
    EXPECT_NEAR(ink.center().x(), page.width() / 2, page.width() / 20);
  }
  gPrintQuestion = previousPrint;
}

// The plain surface display prints its frame on one page and copies it to both clipboards.
TEST_F(SaveScreenTest, TheSurfaceDisplayPrintsAndCopies) {
  const auto previousPrint = gPrintQuestion;
  gPrintQuestion = PrintToPdf;
  auto display = std::make_unique<TSurfaceDisplay>(Picture());
  display->resize(400, 300);
  display->show();
  gPdf = folder.filePath("display.pdf");
  EXPECT_TRUE(display->handleCommand(FourCharCode("prnt")));
  gPrintQuestion = previousPrint;
  ASSERT_TRUE(QFile::exists(gPdf));
  const QImage page = FirstPage(gPdf);
  if (!page.isNull()) {
    if (const QString keep = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR"); !keep.isEmpty())
      page.save(QDir(keep).filePath("printed-display.png"));
    const QRect ink = InkBox(page);
    ASSERT_FALSE(ink.isEmpty()) << "a blank page";
    EXPECT_NEAR(ink.center().x(), CentredInkX(display->qImage(), ink, page.width()), page.width() / 20);
  }
  QAction* paste = gTheApp->FindAction("actionPaste");
  ASSERT_TRUE(paste);
  paste->setEnabled(false);
  EXPECT_TRUE(display->handleCommand(FourCharCode("copy")));
  EXPECT_TRUE(paste->isEnabled());
  ASSERT_TRUE(ClipboardImageToPaste());
  EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
  gClipBoard->Clear();
}
