// The graph data text file of graph windows and graph widgets, the pictures
// of Save Window, and the clipboard: Copy, Paste with Option, and the
// refusal to paste into a graph that follows a line trace.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <memory>
#include <vector>

#include "core/numeric/TArray.h"
#include "display/ui/TGraphOptionsWindow.h"
#include "display/ui/TGraphWidget.h"
#include "gui/TClipBoard.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/TLineTrace.h"
#include "tests/display/ui/GraphTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

using namespace graphtest;

namespace {

class GraphFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureGraphApplication();
    Tools().tool = kPointerTool;
    if (!gClipBoard) gClipBoard = new TClipBoard(0);
    gClipBoard->Clear();
  }
  void TearDown() override {
    gClipBoard->Clear();
    CloseAllGraphs();
  }
  QTemporaryDir mFolder;
};

QStringList Lines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromLatin1(file.readAll());
  if (text.endsWith('\n')) text.chop(1);
  return text.split('\n');
}

QByteArray Head(const QString& path, int n) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.read(n) : QByteArray();
}

} // namespace

TEST_F(GraphFilesTest, WindowAndWidgetWriteOneSectionPerGraph) {
  TGraphWindow* window = FrontGraph({{1, 2, 3}, {4, 5, 6}});
  const QString windowFile = mFolder.filePath("window.txt");
  ASSERT_TRUE(window->Save(windowFile));
  const QStringList lines = Lines(windowFile);
  ASSERT_EQ(lines.size(), 10);
  EXPECT_EQ(lines[0], "X\tY");
  EXPECT_EQ(lines[1], "0.000000\t1.000000");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "X\tY");
  EXPECT_EQ(lines[8], "2.000000\t6.000000");

  TGraphWidget widget(RowsImage({{1, 2, 3}, {4, 5, 6}}), nullptr);
  const QString widgetFile = mFolder.filePath("widget.txt");
  ASSERT_TRUE(widget.Save(widgetFile));
  EXPECT_EQ(Lines(widgetFile).size(), 8);

  // A running graph writes only its own points.
  TGraphWidget running(RowsImage({{1, 2, 3}, {4, 5, 6}}), nullptr);
  running.addGraphPoint(QPointF(1, 10));
  running.addGraphPoint(QPointF(2, 20));
  ASSERT_TRUE(running.Save(widgetFile));
  EXPECT_EQ(Lines(widgetFile), QStringList({"X\tY", "1.000000\t10.000000", "2.000000\t20.000000"}));
}

TEST_F(GraphFilesTest, EachGraphKeepsItsOwnPointsAndReadsBackInNumpy) {
  TGraphWindow* window = FrontGraph({{1, 2, 3, 4, 5}});
  std::unique_ptr<TImage> shorter(RowsImage({{7, 8, 9}}));
  window->AddGraph(shorter.get());
  ASSERT_EQ(window->NumberOfGraphs(), 2);
  const QString file = mFolder.filePath("two.txt");
  ASSERT_TRUE(window->Save(file));
  EXPECT_EQ(Lines(file).size(), 1 + 5 + 1 + 1 + 3 + 1);

  QProcess python;
  python.start("/usr/bin/python3", {SourceTreePath("tests/display/ui/data/read_graph_sections.py"), file});
  if (!python.waitForStarted() || !python.waitForFinished(30000)) GTEST_SKIP() << "no python3";
  const QStringList sections = QString::fromLatin1(python.readAllStandardOutput()).trimmed().split('\n');
  ASSERT_EQ(sections.size(), 2) << python.readAllStandardError().toStdString();
  for (int g = 0; g < 2; ++g) {
    const QStringList numbers = sections[g].split(' ');
    const int n = numbers[0].toInt();
    ASSERT_EQ(n, window->NumberOfPoints(g));
    for (int i = 0; i < n; ++i) {
      EXPECT_FLOAT_EQ(numbers[1 + 2 * i].toFloat(), window->XValues(g)[i]);
      EXPECT_FLOAT_EQ(numbers[2 + 2 * i].toFloat(), window->YValues(g)[i]);
    }
  }
}

TEST_F(GraphFilesTest, AFileThatCannotBeWrittenIsReportedAndAnExistingOneKept) {
  TGraphWindow* window = FrontGraph({{1, 2, 3}});
  CapturingMessageSink sink;
  EXPECT_FALSE(window->Save(mFolder.filePath("missing/folder/graph.txt")));
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith("Error writing")) << sink.messages()[0].toStdString();
  // A folder in which no file can be made: the file there stays as it was.
  const QByteArray before = Head("/proc/version", 4096);
  if (before.isEmpty()) GTEST_SKIP() << "no /proc";
  EXPECT_FALSE(window->Save("/proc/version"));
  EXPECT_EQ(Head("/proc/version", 4096), before);
}

TEST_F(GraphFilesTest, SavedPicturesCarryTheMagicOfTheirFormatAndEvenSizes) {
  TGraphWindow* window = FrontGraph({{1, 2, 3}});
  window->resize(301, 201);
  const QByteArray png("\x89PNG", 4), jpeg("\xFF\xD8\xFF", 3), tiff("II*\0", 4);
  struct Case {
    const char* name;
    const char* filter;
    const char* written;
    QByteArray magic;
  };
  const Case cases[] = {
      {"plot", "PNG Image (*.png)", "plot.png", png},
      {"plot.jpg", "PNG Image (*.png)", "plot.jpg", jpeg},
      {"plot.tif", "JPEG Image (*.jpg)", "plot.tif", tiff},
      {"other", "TIFF Image (*.tif)", "other.tif", tiff},
      {"other.data", "JPEG Image (*.jpg)", "other.data.jpg", jpeg},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(window->SaveScreenTo(mFolder.filePath(c.name), c.filter)) << c.name;
    const QString written = mFolder.filePath(c.written);
    EXPECT_EQ(Head(written, c.magic.size()), c.magic) << c.written;
    EXPECT_EQ(QImage(written).size(), QSize(300, 200)) << c.written;
  }
}

TEST_F(GraphFilesTest, CopyPutsTheGraphAndItsPictureOnTheClipboards) {
  TGraphWindow* window = FrontGraph({{1, 2, 3}});
  window->resize(320, 240);
  QGuiApplication::clipboard()->clear();
  window->doCommandCopy();
  ASSERT_EQ(gClipBoard->Count(), 1);
  const QImage picture = QGuiApplication::clipboard()->image();
  if (picture.isNull()) GTEST_SKIP() << "no system clipboard on this platform";
  EXPECT_EQ(picture.size(), QSize(320, 240));
}

TEST_F(GraphFilesTest, PasteWithOptionAddsAGraphAndALineTraceGraphRefusesIt) {
  TGraphWindow* source = FrontGraph({{1, 2, 3}});
  source->doCommandCopy();
  TGraphWindow* target = FrontGraph({{4, 5, 6}});
  // Without Option the clipboard graph opens as a document of its own.
  std::vector<std::unique_ptr<TImage>> shown;
  RegisterImageWindowMaker(kDisplayRaster, [&shown](TImage* image) -> TObjectWindow* {
    shown.emplace_back(image);
    return nullptr;
  });
  target->doCommandPaste();
  RegisterImageWindowMaker(kDisplayRaster, {});
  EXPECT_EQ(target->NumberOfGraphs(), 1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->GetName(), QString("untitled"));
  gFrontWindow = target;
  // A click with Option (outside the plot, where the pointer does nothing).
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(300, 200), QPoint(300, 200));
  QApplication::sendEvent(target, &menu);
  ASSERT_NE(target->OptionsWindow(), nullptr);
  QTest::mouseClick(target, Qt::LeftButton, Qt::AltModifier, QPoint(2, 2));
  target->doCommandPaste();
  EXPECT_EQ(target->NumberOfGraphs(), 2);
  // The options window is made anew for both graphs.
  ASSERT_NE(target->OptionsWindow(), nullptr);
  EXPECT_EQ(target->OptionsWindow()->findChild<QComboBox*>("switchGraph")->count(), 2);

  std::vector<float> values(200 * 48, 1.0f);
  TImage image(200, 48, values.data(), 90.0f, FloatData);
  QPoint press(0, 0);
  auto trace = std::make_unique<TLineTrace>(press, &image, nullptr, true);
  trace->mEnd1 = FPoint{10, 20};
  trace->mEnd2 = FPoint{60, 20};
  ASSERT_TRUE(trace->finishCreate());
  auto* traced = new TGraphWindow(trace.get(), nullptr);
  gFrontWindow = traced;
  QTest::mouseClick(traced, Qt::LeftButton, Qt::AltModifier, QPoint(2, 2));
  CapturingMessageSink sink;
  traced->doCommandPaste();
  EXPECT_EQ(traced->NumberOfGraphs(), 1);
  EXPECT_TRUE(sink.log().contains("Cannot Paste Graph into an active line trace"));
  traced->doCommandPasteInto();
  EXPECT_EQ(traced->NumberOfGraphs(), 1);
  delete traced;
}
