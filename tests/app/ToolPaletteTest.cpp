// The tool palette: the current tool, its buttons and cursors, and its
// close rule.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QToolButton>

#include "gui/QuorinGlobals.h"
#include "gui/TToolWindow.h"
#include "gui/TWindow.h"
#include "tests/app/PanelTestSupport.h"

namespace {

class ToolPaletteTest : public ::testing::Test {
protected:
  ToolPaletteTest() : mHolder(GetCurrentToolHolder()) { SetCurrentToolHolder(nullptr); }
  ~ToolPaletteTest() override { SetCurrentToolHolder(mHolder); }
  KeepGlobal keep{gToolWindow};
  TCurrentToolHolder* mHolder;
};

QAbstractButton* Checked(TToolWindow& palette) {
  for (QToolButton* b : palette.findChildren<QToolButton*>())
    if (b->isChecked()) return b;
  return nullptr;
}

} // namespace

TEST_F(ToolPaletteTest, WithoutPaletteTheToolIsThePointerAndSettingDoesNothing) {
  EXPECT_EQ(GetCurrentTool(), 0);
  SetCurrentTool(kRulerTool);
  EXPECT_EQ(GetCurrentTool(), 0);
  {
    TToolWindow palette;
    SetCurrentTool(kRulerTool);
    EXPECT_EQ(GetCurrentTool(), kRulerTool);
  }
  EXPECT_EQ(gToolWindow, nullptr);
  EXPECT_EQ(GetCurrentTool(), 0);
}

TEST_F(ToolPaletteTest, FormAndStartingState) {
  TToolWindow palette;
  palette.show();
  EXPECT_EQ(gToolWindow, &palette);
  EXPECT_EQ(palette.windowTitle(), "Tools");
  EXPECT_EQ(palette.size(), QSize(152, 100));
  EXPECT_EQ(palette.geometry().topLeft(), QPoint(2, 38));
  EXPECT_TRUE(palette.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(palette.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(palette.findChildren<QToolButton*>().size(), 15);
  QCoreApplication::processEvents();
  // Every button is seen whole.
  for (QToolButton* button : palette.findChildren<QToolButton*>())
    EXPECT_TRUE(palette.rect().contains(QRect(button->mapTo(&palette, QPoint(0, 0)), button->size())))
        << button->objectName().toStdString();
  EXPECT_EQ(GetCurrentTool(), 0);
  EXPECT_EQ(Checked(palette)->objectName(), "pointerButton");

  // Every tool is usable; a tool can be shown unavailable and back.
  for (const char* name : {"pointerButton", "handToolButton", "selectionRectButton", "selectionOvalButton",
                           "selectionPolygonButton", "zoomButton", "lineToolButton", "rulerButton",
                           "latticeToolButton", "spotMaskButton", "latticeMaskButton",
                           "annularMaskButton", "wedgeMaskButton", "lineMaskButton", "lineTraceToolButton"})
    EXPECT_TRUE(palette.findChild<QToolButton*>(name)->isEnabled()) << name;
  palette.SetToolAvailable(kLatticeMaskTool, false);
  EXPECT_FALSE(palette.findChild<QToolButton*>("latticeMaskButton")->isEnabled());
  palette.SetToolAvailable(kLatticeMaskTool, true);
  QCoreApplication::processEvents();
  SaveScreenshot(&palette, "tool_palette");
}

TEST_F(ToolPaletteTest, SelectingToolsChecksTheirButtonsAndSetsTheCursor) {
  TToolWindow palette;
  TWindow image; // stands for an image window: it takes the tool's cursor
  qImageWindowList.append(&image);

  struct Case {
    int tool;
    int current;
    const char* button; // null: no button checked
    Qt::CursorShape cursor;
  };
  const Case cases[] = {
      {kRulerTool, kRulerTool, "rulerButton", Qt::CrossCursor},
      {kRotateTool, kLineTraceTool, "lineTraceToolButton", Qt::CrossCursor},
      {kHandTool, kHandTool, "handToolButton", Qt::OpenHandCursor},
      {kStemInputTool, kStemInputTool, nullptr, Qt::ArrowCursor},
      {kQuestionTool, kQuestionTool, nullptr, Qt::WhatsThisCursor},
      {kPointerTool, kPointerTool, "pointerButton", Qt::ArrowCursor},
      {kZoomTool, kZoomTool, "zoomButton", Qt::BitmapCursor},
  };
  for (const Case& c : cases) {
    SetCurrentTool(c.tool);
    EXPECT_EQ(GetCurrentTool(), c.current) << c.tool;
    QAbstractButton* checked = Checked(palette);
    if (c.button) {
      ASSERT_NE(checked, nullptr) << c.tool;
      EXPECT_EQ(checked->objectName(), c.button);
    } else {
      EXPECT_EQ(checked, nullptr) << c.tool;
    }
    EXPECT_EQ(image.cursor().shape(), c.cursor) << c.tool;
  }

  // The current tool again: the button is checked again, the cursor left alone.
  image.setCursor(Qt::IBeamCursor);
  palette.findChild<QToolButton*>("zoomButton")->setChecked(false);
  SetCurrentTool(kZoomTool);
  EXPECT_TRUE(palette.findChild<QToolButton*>("zoomButton")->isChecked());
  EXPECT_EQ(image.cursor().shape(), Qt::IBeamCursor);

  // A click runs the same path.
  palette.findChild<QToolButton*>("selectionOvalButton")->click();
  EXPECT_EQ(GetCurrentTool(), kOvalSelectionTool);
  EXPECT_EQ(image.cursor().shape(), Qt::CrossCursor);
  EXPECT_EQ(palette.CurrentButton()->objectName(), "selectionOvalButton");
  qImageWindowList.removeOne(&image);
}

TEST_F(ToolPaletteTest, CloseIsRefusedUnlessQuitting) {
  TToolWindow palette;
  palette.show();
  QCloseEvent refused;
  QCoreApplication::sendEvent(&palette, &refused);
  EXPECT_FALSE(refused.isAccepted());
  EXPECT_FALSE(palette.close());
  EXPECT_TRUE(palette.isVisible());
  gIsQuitting = true;
  QCloseEvent accepted;
  QCoreApplication::sendEvent(&palette, &accepted);
  gIsQuitting = false;
  EXPECT_TRUE(accepted.isAccepted());
}

TEST_F(ToolPaletteTest, LineTraceAndRotateLooksOfTheSharedButton) {
  TToolWindow palette;
  auto* button = palette.findChild<QToolButton*>("lineTraceToolButton");
  const qint64 lineTrace = button->icon().cacheKey();
  setRotateIcon();
  EXPECT_NE(button->icon().cacheKey(), lineTrace);
  setLineTraceIcon();
  const QImage shown = button->icon().pixmap(32, 32).toImage();
  EXPECT_EQ(shown, QIcon(":/Images/LineTrace.png").pixmap(32, 32).toImage());
}
