// Dialogs of the windows placed clear of the floating panels, which stay on
// top of every window and would hide part of a dialog under them.

#include <gtest/gtest.h>

#include <QDialog>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "gui/QuorinGlobals.h"
#include "gui/SaveFileDialog.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"

namespace {

struct Placement {
  const char* name;
  QRect parent;     // the window the dialog belongs to
  QSize dialog;     // the dialog's size before it shows
  bool keepsWidth;  // whether it fits beside the panels as it is
};

} // namespace

TEST(DialogPlacement, DialogsOpenRightOfThePanelsAndInsideTheScreen) {
  TestApplication();
  KeepGlobal keepPalette(gToolWindow);
  KeepGlobal keepControl(gControlWindow);
  QWidget palette;
  palette.setGeometry(0, 30, 150, 200);
  palette.show();
  QWidget control;
  control.setGeometry(0, 240, 190, 120);
  control.show();
  gToolWindow = &palette;
  gControlWindow = &control;
  const QRect area = palette.screen()->availableGeometry();
  const int panelsRight = std::max(palette.frameGeometry().right(), control.frameGeometry().right());
  const Placement cases[] = {
      {"beside the panels", QRect(200, 60, 120, 120), QSize(400, 300), true},
      {"at the right edge", QRect(area.right() - 100, 60, 100, 100), QSize(400, 300), true},
      {"wider than the room", QRect(200, 60, 120, 120), QSize(area.width(), 300), false},
  };
  for (const Placement& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget parent;
    parent.setGeometry(c.parent);
    parent.show();
    QDialog dialog(&parent);
    dialog.resize(c.dialog);
    PlaceClearOfFloatingPanels(&dialog);
    dialog.show();
    const QRect shown = dialog.frameGeometry();
    EXPECT_GT(shown.left(), panelsRight);
    EXPECT_TRUE(area.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
    EXPECT_EQ(dialog.width() == c.dialog.width(), c.keepsWidth) << dialog.width();
  }
}

// A dialog of a window far from the panels stays where the toolkit puts it:
// centred over that window.
TEST(DialogPlacement, DialogsAwayFromThePanelsStayOverTheirWindow) {
  TestApplication();
  KeepGlobal keepPalette(gToolWindow);
  QWidget palette;
  palette.setGeometry(0, 30, 150, 200);
  palette.show();
  gToolWindow = &palette;
  QWidget parent;
  parent.setGeometry(300, 100, 400, 300);
  parent.show();
  QDialog dialog(&parent);
  dialog.resize(200, 100);
  PlaceClearOfFloatingPanels(&dialog);
  dialog.show();
  EXPECT_LE((dialog.frameGeometry().center() - parent.frameGeometry().center()).manhattanLength(), 16);
}
