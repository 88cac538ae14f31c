// The colour-table strips: cells by orientation (last entry at the top of a
// vertical strip), picking by click, rotation by drag (half a cell needed,
// no carry-over, indexes kept in range), painting a range with Alt on a
// rotated strip, and reset().
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

#include "gui/TColorTableFrame.h"

namespace {

QList<QRgb> GreyTable(int n) {
  QList<QRgb> table;
  for (int i = 0; i < n; ++i) table.push_back(qRgb(i, i, i));
  return table;
}

void Send(QWidget* w, QEvent::Type type, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, modifiers);
  QApplication::sendEvent(w, &event);
}

QList<int> Identity(int n) {
  QList<int> order;
  for (int i = 0; i < n; ++i) order.push_back(i);
  return order;
}

TEST(ColorTableFrame, VerticalStripShowsAndPicksTheLastEntryAtTheTop) {
  QList<QRgb> table = GreyTable(256);
  TColorTableFrame strip;
  strip.resize(16, 80);
  strip.setColorTable(&table);
  QSignalSpy picked(&strip, &TColorTableFrame::colorPicked);
  Send(&strip, QEvent::MouseButtonPress, QPoint(8, 0));
  ASSERT_EQ(picked.count(), 1);
  EXPECT_EQ(picked.at(0).at(0).value<QRgb>(), table[255]);

  // Eight cells of 10 pixels: entry 7 in the top cell, entry 0 at the bottom;
  // a horizontal strip starts at the left.
  QList<QRgb> eight = GreyTable(8);
  strip.setColorTable(&eight);
  const QImage vertical = strip.grab().toImage();
  EXPECT_EQ(QColor(vertical.pixel(8, 5)).rgb(), eight[7]);
  EXPECT_EQ(QColor(vertical.pixel(8, 75)).rgb(), eight[0]);
  strip.resize(80, 16);
  const QImage horizontal = strip.grab().toImage();
  EXPECT_EQ(QColor(horizontal.pixel(5, 8)).rgb(), eight[0]);
  EXPECT_EQ(QColor(horizontal.pixel(75, 8)).rgb(), eight[7]);

  TColorTableFrame empty;  // without a table a press reports nothing
  QSignalSpy none(&empty, &TColorTableFrame::colorPicked);
  Send(&empty, QEvent::MouseButtonPress, QPoint(0, 0));
  EXPECT_EQ(none.count(), 0);
}

TEST(ColorTableFrame, RotationNeedsHalfACellPerMoveAndStaysInRange) {
  QList<QRgb> table = GreyTable(8);
  const QList<QRgb> original = table;
  TColorTableFrame strip;
  strip.resize(16, 80);  // cells of 10 pixels
  strip.setColorTable(&table);
  strip.mRotatable = true;
  QSignalSpy rotated(&strip, &TColorTableFrame::colorTableEntriesChanged);
  Send(&strip, QEvent::MouseButtonPress, QPoint(8, 40));
  Send(&strip, QEvent::MouseMove, QPoint(8, 44));
  Send(&strip, QEvent::MouseMove, QPoint(8, 48));  // 8 pixels from the press, 4 since the last move
  EXPECT_EQ(rotated.count(), 0);
  EXPECT_EQ(strip.mIndex, Identity(8));

  Send(&strip, QEvent::MouseMove, QPoint(8, 68));  // two cells
  EXPECT_EQ(rotated.count(), 1);
  EXPECT_EQ(strip.mIndex[0], 2);
  EXPECT_EQ(strip.mColors[0], table[2]);

  // Far beyond the strip both ways: still indexes of the table.
  Send(&strip, QEvent::MouseMove, QPoint(8, 68 + 1000));
  Send(&strip, QEvent::MouseMove, QPoint(8, 68 - 3000));
  for (int i = 0; i < 8; ++i) {
    ASSERT_GE(strip.mIndex[i], 0);
    ASSERT_LT(strip.mIndex[i], 8);
    EXPECT_EQ(strip.mColors[i], table[strip.mIndex[i]]);
  }
  EXPECT_EQ(table, original);  // rotating never writes the owner's table

  strip.reset();
  EXPECT_EQ(strip.mIndex, Identity(8));
  EXPECT_EQ(strip.mColors, original);
}

TEST(ColorTableFrame, AltDragPaintsExactlyTheShownEntriesOfARotatedStrip) {
  QList<QRgb> table = GreyTable(8);
  TColorTableDisplayFrame strip;
  strip.resize(16, 80);
  strip.setColorTable(&table);
  strip.mRotatable = true;
  strip.setPickerColor(qRgba(255, 0, 255, 100));
  Send(&strip, QEvent::MouseButtonPress, QPoint(8, 10));
  Send(&strip, QEvent::MouseMove, QPoint(8, 30));  // rotate by two cells
  Send(&strip, QEvent::MouseButtonRelease, QPoint(8, 30));
  ASSERT_EQ(strip.mIndex[0], 2);

  QSignalSpy changed(&strip, &TColorTableFrame::colorTableChanged);
  QSignalSpy rotated(&strip, &TColorTableFrame::colorTableEntriesChanged);
  QSignalSpy picked(&strip, &TColorTableFrame::colorPicked);
  Send(&strip, QEvent::MouseButtonPress, QPoint(8, 15), Qt::AltModifier);
  Send(&strip, QEvent::MouseMove, QPoint(8, 18), Qt::AltModifier);  // under half a cell from the press
  EXPECT_EQ(changed.count(), 0);
  Send(&strip, QEvent::MouseMove, QPoint(8, 45), Qt::AltModifier);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(rotated.count(), 0);
  EXPECT_EQ(picked.count(), 0);

  // Pixels 15..45 of a 10-pixel-cell vertical strip: cells 3..6 from the
  // bottom, which show the entries 5, 6, 7 and 0 after the rotation by two.
  const QRgb paint = qRgb(255, 0, 255);
  for (int i = 0; i < 8; ++i) {
    const bool painted = i >= 3 && i <= 6;
    const int entry = (i + 2) % 8;
    EXPECT_EQ(strip.mColors[i], painted ? paint : qRgb(entry, entry, entry)) << "cell " << i;
  }
  for (int entry = 0; entry < 8; ++entry) {
    const bool painted = entry >= 5 || entry == 0;
    EXPECT_EQ(table[entry], painted ? paint : qRgb(entry, entry, entry)) << "entry " << entry;
  }
  const QImage shown = strip.grab().toImage();
  EXPECT_EQ(QColor(shown.pixel(8, 80 - 1 - 35)).rgb(), paint);  // cell 3 from the bottom

  // An owner that lengthened its table without telling the strip is not
  // written through the old indexes.
  table.push_back(qRgb(1, 2, 3));
  const QList<QRgb> lengthened = table;
  Send(&strip, QEvent::MouseMove, QPoint(8, 75), Qt::AltModifier);
  EXPECT_EQ(table, lengthened);
}

} // namespace
