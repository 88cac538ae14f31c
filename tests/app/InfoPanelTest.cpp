// The info panel: its read-outs, when it repaints, and its place under the
// tool palette.

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "gui/QuorinGlobals.h"
#include "gui/TInfoWindow.h"
#include "gui/TToolWindow.h"
#include "gui/TWindow.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/TObject.h"
#include "tests/app/PanelTestSupport.h"

namespace {

class InfoPanelTest : public ::testing::Test {
protected:
  KeepGlobal keepTool{gToolWindow};
  KeepGlobal keepInfo{gInfoWindow};
  KeepGlobal keepControl{gControlWindow};
};

std::string PhaseText(double re, double im, const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, std::atan2(im, re));
  return text;
}

} // namespace

TEST_F(InfoPanelTest, CursorReadOuts) {
  TInfoWindow info;
  struct Case {
    std::string expected;
    void (*write)();
  };
  WriteCursorInfo(2.5f, 7.0f);
  EXPECT_STREQ(info.CursorText(), "x = 2.5000\nval = 7");
  WriteCursorInfo(10, 20, 0.5f);
  EXPECT_STREQ(info.CursorText(), "x = 10, y = 20\nval = 0.500000");
  WriteCursorInfo(1, 2, 12345.6f, 0.25f);
  EXPECT_STREQ(info.CursorText(), "x = 1, y = 2\namp = 12345.6\nphs = 0.2500");

  const Cmplx z{3.0f, 4.0f};
  const std::string amp = "amp = 5,phs = " + PhaseText(3, 4, "%.3f");
  const struct {
    int mode;
    std::string text;
  } complexCases[] = {
      {1, "x = 3, y = 4\nModulus = 5\n" + amp},
      {2, "x = 3, y = 4\nPhase = " + PhaseText(3, 4, "%.4f") + "\n" + amp},
      {3, "x = 3, y = 4\nModulus Square = 25\n" + amp},
      {4, "x = 3, y = 4\nReal Value = 3\n" + amp},
      {5, "x = 3, y = 4\nImaginary Value = 4\n" + amp},
      {9, "x = 3, y = 4\n" + amp},
  };
  for (const auto& c : complexCases) {
    WriteCursorInfo(3, 4, z, c.mode);
    EXPECT_EQ(info.CursorText(), c.text) << c.mode;
  }
}

TEST_F(InfoPanelTest, LineRectAndStatisticsReadOuts) {
  TInfoWindow info;
  const struct {
    int unit;
    float scale;
    const char* text;
  } cases[] = {
      {0, 1.0f, "L=120.0 Angle = 45.00"},
      {2, 0.1f, "L=12.0nm (120.0Px) \nAngle = 45.00"},
      {1, 0.5f, "L=60.0\xC3\x85 (120.0Px) \nAngle = 45.00"},
      {5, 0.01f, "L=1.20 1/nm (120.0Px) \nAngle = 45.00"},
      {3, 0.01f, "L=1.20 1/Px (120.0Px) \nAngle = 45.00"},
  };
  for (const auto& c : cases) {
    WriteLineInfo(120.0f, 45.0f, c.scale, c.unit);
    EXPECT_STREQ(info.ObjectText(), c.text) << c.unit;
  }
  WriteLineInfo(120.0f, 45.0f, 1.0f, 6); // electron volts: no line read-out
  EXPECT_STREQ(info.ObjectText(), "L=1.20 1/Px (120.0Px) \nAngle = 45.00");
  WriteRectInfo(30, 40);
  EXPECT_STREQ(info.ObjectText(), "W=30 H=40");
  WriteImageStatistics("mean = 3");
  EXPECT_STREQ(info.ObjectText(), "mean = 3");
  const std::string longText(400, 'a');
  WriteImageStatistics(longText.c_str());
  EXPECT_EQ(std::string(info.ObjectText()), std::string(255, 'a'));
}

TEST_F(InfoPanelTest, RepaintsOnlyWhenTheTextChanges) {
  TInfoWindow info;
  info.show();
  // Before the first repaint the drawn texts are a single space, so even an
  // empty text counts as a change.
  WriteCursorInfo(1, 1, 2.0f);
  EXPECT_EQ(info.RepaintRequests(), 1);
  info.grab(); // paints, as the event loop would
  WriteCursorInfo(1, 1, 2.0f); // same position, same value
  EXPECT_EQ(info.RepaintRequests(), 1);
  WriteCursorInfo(1, 2, 2.0f);
  EXPECT_EQ(info.RepaintRequests(), 2);
  WriteCursorInfo(1, 2, 3.0f);
  EXPECT_EQ(info.RepaintRequests(), 3);

  TObject object;
  WriteObjectInfo(&object); // no information record: nothing
  EXPECT_EQ(info.RepaintRequests(), 3);
  object.SetInfo("Ruler 12 nm");
  WriteObjectInfo(&object);
  EXPECT_STREQ(info.ObjectText(), "Ruler 12 nm");
  EXPECT_EQ(info.RepaintRequests(), 4);
  PostObjectInfo(&object); // the surfaces' way in; same text, no repaint
  EXPECT_EQ(info.RepaintRequests(), 4);
  WriteObjectInfo(nullptr);
  EXPECT_EQ(info.RepaintRequests(), 4);
}

TEST_F(InfoPanelTest, StacksUnderThePaletteAndRefusesCloseOutsideQuitting) {
  TToolWindow palette;
  TInfoWindow info;
  info.show();
  EXPECT_EQ(info.windowTitle(), "Info");
  EXPECT_EQ(info.geometry(), QRect(2, 38 + 100 + 24, 152, 110));
  QCloseEvent close;
  QCoreApplication::sendEvent(&info, &close);
  EXPECT_FALSE(close.isAccepted());
  info.WriteCursorInfo(12, 34, 5.25f);
  info.WriteLineInfo(120.0f, 45.0f, 0.1f, 2);
  QCoreApplication::processEvents();
  SaveScreenshot(&info, "info_panel");
}

// Every writer, and the surfaces' way in, while there has never been a
// panel, after the panel has gone and while the global names a widget that
// is not the panel: nothing is written anywhere (the sanitizer step runs this
// too, where a write into a stale or wrongly cast panel is a fault), the
// gone panel clears the global, and the next panel starts blank.
TEST_F(InfoPanelTest, WithoutPanelWritesGoNowhere) {
  TObject object;
  object.SetInfo("Ruler 12 nm");
  const auto writeEverything = [&] {
    WriteCursorInfo(2.5f, 1.0f);
    WriteCursorInfo(1, 1, 1.0f);
    WriteCursorInfo(1, 1, 2.0f, 0.5f);
    WriteCursorInfo(1, 1, Cmplx{3.0f, 4.0f}, 1);
    WriteRectInfo(1, 1);
    WriteLineInfo(1, 1, 1, 0);
    WriteImageStatistics("x");
    WriteObjectInfo(&object);
    WriteObjectInfo(nullptr);
    PostObjectInfo(&object);
    PostCursorInfo(1, 1, 1.0f);
    PostCursorInfo(1, 1, 1.0f, 90.0f);
  };
  writeEverything();
  EXPECT_EQ(gInfoWindow, nullptr);

  { TInfoWindow gone; }
  EXPECT_EQ(gInfoWindow, nullptr);
  writeEverything();

  QWidget notThePanel;
  gInfoWindow = &notThePanel;
  writeEverything();
  EXPECT_EQ(gInfoWindow, &notThePanel);
  gInfoWindow = nullptr;

  TInfoWindow next;
  EXPECT_STREQ(next.CursorText(), "");
  EXPECT_STREQ(next.ObjectText(), "");
  EXPECT_EQ(next.RepaintRequests(), 0);
  // And the new panel is the one written to.
  WriteRectInfo(30, 40);
  EXPECT_STREQ(next.ObjectText(), "W=30 H=40");
}

TEST_F(InfoPanelTest, LongObjectTextsWrapInsideThePanel) {
  TInfoWindow info;
  const QFontMetrics metrics(info.TextFont());
  const char* texts[] = {
      "Display which diffraction pattern (total of 12 patterns in this stack)",
      "Specimen Unit Cell [0, 0, 1] a = 5.4309 b = 5.4309 c = 5.4309\nalpha = 90 beta = 90 gamma = 90",
      "Image: \nAVeryLongFileNameWithoutAnySpacesThatCannotBreakAtWords.tif\nWidth = 1024",
      "W=30 H=40",
  };
  int tallest = 0;
  for (const char* text : texts) {
    WriteImageStatistics(text);
    SaveScreenshot(&info, "info_panel_wrapped");
    tallest = std::max(tallest, info.height());
    const QStringList lines = info.ObjectLines();
    for (const QString& line : lines)
      EXPECT_LE(metrics.horizontalAdvance(line), info.width() - 8) << line.toStdString();
    // Every character shows, in order, with only the breaks moved.
    const QString original = QString::fromUtf8(text);
    EXPECT_EQ(lines.join(QString()).remove(' ').remove('\n'), QString(original).remove(' ').remove('\n')) << text;
    // The last line sits inside the panel.
    EXPECT_LE(58 + (lines.size() - 1) * 14 + metrics.descent(), info.height()) << text;
  }
  EXPECT_GT(tallest, 110); // grew for the unit cell's six lines
  EXPECT_EQ(info.ObjectLines(), QStringList{"W=30 H=40"});
  EXPECT_EQ(info.width(), 152);
  EXPECT_EQ(info.height(), 110); // back to its size once the text is short
}

// The panel placed under the info panel (the image control) moves with its
// bottom edge, so that an image name that wraps does not hide "Height = ";
// one the user moved elsewhere stays.
TEST_F(InfoPanelTest, ThePanelBelowMovesWithTheGrowingPanel) {
  KeepGlobal keepImageControl{gImageControlWindow};
  TInfoWindow info;
  QWidget below;
  below.setGeometry(PanelGeometryBelow(&info, 412));
  gImageControlWindow = &below;
  WriteImageStatistics("Image: \na_rather_long_image_file_name_512\nWidth = 512\nHeight = 512");
  ASSERT_GT(info.height(), 110);
  EXPECT_EQ(below.geometry(), PanelGeometryBelow(&info, 412));
  EXPECT_GT(below.geometry().top(), info.geometry().bottom());
  WriteImageStatistics("W=30 H=40");
  EXPECT_EQ(info.height(), 110);
  EXPECT_EQ(below.geometry(), PanelGeometryBelow(&info, 412));
  below.move(600, 500);
  WriteImageStatistics("Image: \na_rather_long_image_file_name_512\nWidth = 512\nHeight = 512");
  EXPECT_EQ(below.pos(), QPoint(600, 500));
}

// The cursor read-outs of the widest positions and values fit the panel's
// width line by line, in a smaller font where the text font is too wide;
// lines that fit keep the text font.
TEST_F(InfoPanelTest, WidestCursorReadOutsFitThePanel) {
  TInfoWindow info;
  const Cmplx value{-1.23456e+30f, -9.87654e-30f};
  auto check = [&](const char* what) {
    for (const QString& line : QString::fromUtf8(info.CursorText()).split('\n')) {
      const QFont font = info.CursorLineFont(line);
      EXPECT_LE(QFontMetrics(font).horizontalAdvance(line), info.width() - 8) << what << ": " << line.toStdString();
      EXPECT_GE(font.pointSize(), 8) << line.toStdString();
    }
  };
  EXPECT_EQ(info.CursorLineFont("x = 1, y = 2"), info.TextFont());
  info.WriteCursorInfo(-123456.0f, -1.23456e+30f);
  check("profile");
  info.WriteCursorInfo(65535, 65535, -1.23456e+30f);
  check("real image");
  info.WriteCursorInfo(65535, 65535, -1.23456e+30f, -3.14159f);
  check("amplitude and phase");
  for (int mode = 1; mode <= 5; ++mode) {
    info.WriteCursorInfo(65535, 65535, value, mode);
    check("complex image");
  }
}

// The read-outs a window wrote go with the window: closing it clears them,
// and what another window wrote stays.
TEST_F(InfoPanelTest, ClosingAWindowClearsWhatItsReadOutsDescribed) {
  TInfoWindow info;
  TWindow* const keptFront = gFrontWindow;
  auto* closed = new TWindow;
  gFrontWindow = closed;
  WriteCursorInfo(10, 20, 0.5f);
  WriteImageStatistics("Mean = 3");
  auto* other = new TWindow;
  gFrontWindow = other;
  delete closed;
  EXPECT_STREQ(info.CursorText(), "");
  EXPECT_STREQ(info.ObjectText(), "");

  WriteCursorInfo(1, 2, 0.5f);
  WriteRectInfo(4, 5);
  auto* third = new TWindow;
  gFrontWindow = third;
  delete third;
  EXPECT_STREQ(info.CursorText(), "x = 1, y = 2\nval = 0.500000");
  EXPECT_STREQ(info.ObjectText(), "W=4 H=5");
  gFrontWindow = keptFront;
  delete other;
  EXPECT_STREQ(info.ObjectText(), "");
}
