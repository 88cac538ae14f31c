// The clickable map and the space-group choosers' symbol maps: every group
// is picked by a click on its cell, typed numbers follow the chooser's
// range, and OK refuses a number outside it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "crystal/ui/SpaceGroupChoosers.h"
#include "crystal/ui/TClickableMap.h"
#include "tests/crystal/ui/CrystalEditorsTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

TEST(ClickableMap, TurnsPressesIntoCellIndices) {
  TClickableMap map;
  map.resize(400, 200);
  QSignalSpy clicks(&map, &TClickableMap::clicked);
  struct Case {
    QPoint at;
    int index;
  };
  const Case cases[] = {
      {{6, 14}, 0},    {{63, 14}, 1},  {{6, 37}, 5},   {{0, 0}, 0},     {{62, 36}, 0},
      {{291, 14}, -1}, {{6, 152}, -1}, {{-50, 14}, 0}, {{-52, 14}, -1}, {{240, 140}, 29},
  };
  for (const Case& c : cases) {
    // Sent directly: QTest takes the point (0, 0) for the widget's centre.
    const Qt::MouseButton button = c.index == 29 ? Qt::RightButton : Qt::LeftButton;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(c.at), map.mapToGlobal(QPointF(c.at)), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(&map, &press);
    ASSERT_EQ(clicks.count(), 1) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(clicks.takeFirst().at(0).toInt(), c.index) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(map.selectedIndex, 0);  // the owner decides
  }
}

TEST(ClickableMap, FramesOnlyAValidSelection) {
  TClickableMap map;
  QPixmap white(300, 160);
  white.fill(Qt::white);
  map.setPixmap(white);
  map.resize(300, 160);
  auto frameAt = [&](int index) {
    map.selectedIndex = index;
    const QImage picture = map.grab().toImage();
    // The left edge of cell 7 (column 2, row 1).
    return picture.pixelColor(6 + 2 * 57, 14 + 23 + 10) == QColor(Qt::darkBlue);
  };
  EXPECT_TRUE(frameAt(7));
  EXPECT_FALSE(frameAt(8));
  EXPECT_FALSE(frameAt(27));  // numItems
  EXPECT_FALSE(frameAt(-1));
}

std::unique_ptr<TSpaceGroupChooser> MakeChooser(int system, int number, bool setting = false) {
  switch (system) {
    case 0: return std::make_unique<TMonoclinicSpacegroupDialog>(number, nullptr);
    case 1: return std::make_unique<TOrthorhombicSpacegroupDialog>(number, setting, nullptr);
    case 2: return std::make_unique<TTetragonalSpacegroupDialog>(number, setting, nullptr);
    case 3: return std::make_unique<TTrigonalSpacegroupDialog>(number, setting, nullptr);
    case 4: return std::make_unique<THexagonalSpacegroupDialog>(number, nullptr);
    default: return std::make_unique<TCubicSpacegroupDialog>(number, setting, nullptr);
  }
}

QPoint CellCentre(const TClickableMap& map, int index) {
  return QPoint(map.originX + (index % map.numColumns) * map.cellWidth + map.cellWidth / 2,
                map.originY + (index / map.numColumns) * map.cellHeight + map.cellHeight / 2);
}

TEST(SpaceGroupChoosers, AClickOnEachCellChoosesItsGroup) {
  const int firsts[6] = {1, 16, 75, 143, 168, 195};
  const int grids[6][3] = {{5, 3, 6}, {10, 6, 6}, {10, 7, 6}, {5, 5, 6}, {5, 6, 6}, {8, 5, 4}};
  const char* names[6] = {"monoclinic", "orthorhombic", "tetragonal", "trigonal", "hexagonal", "cubic"};
  int chosen = 0;
  for (int system = 0; system < 6; ++system) {
    auto chooser = MakeChooser(system, firsts[system]);
    TClickableMap* map = chooser->map();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->objectName(), "mapLabel");
    EXPECT_EQ((std::array{map->numColumns, map->numRows, map->originX, map->originY}),
              (std::array{grids[system][0], grids[system][1], grids[system][2], 6}));
    EXPECT_EQ(map->pixmap().size(), QSize(2 * map->originX + 57 * map->numColumns, 12 + 23 * map->numRows));
    const int count = chooser->NumberCount();
    for (int index = count - 1; index >= 0; --index) {
      QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(*map, index));
      const int number = firsts[system] + index;
      ASSERT_EQ(chooser->spaceGroupNumber, number);
      EXPECT_EQ(map->selectedIndex, index);
      EXPECT_EQ(chooser->findChild<QLineEdit*>("lineEdit")->text(), QString::number(number));
      ++chosen;
    }
    // The empty cells after the last group change nothing.
    for (int index = count; index < map->numColumns * map->numRows; ++index) {
      QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, CellCentre(*map, index));
      EXPECT_EQ(chooser->spaceGroupNumber, firsts[system]);
    }
    chooser->findChild<QLineEdit*>("lineEdit")->setText(QString::number(firsts[system] + count / 2));
    SaveEditorScreenshot(chooser.get(), QString("chooser_%1").arg(names[system]));
  }
  EXPECT_EQ(chosen, 230);
}

TEST(SpaceGroupChoosers, TypedNumbersMoveTheHighlightAndOkRefusesOthers) {
  auto monoclinic = MakeChooser(0, 1);
  monoclinic->findChild<QLineEdit*>("lineEdit")->setText("7");
  EXPECT_EQ(monoclinic->spaceGroupNumber, 7);
  EXPECT_EQ(monoclinic->map()->selectedIndex, 6);

  auto cubic = MakeChooser(5, 227, true);
  auto* field = cubic->findChild<QLineEdit*>("lineEdit");
  field->selectAll();
  QTest::keyClicks(field, "100");
  EXPECT_EQ(field->text(), "100");
  EXPECT_EQ(cubic->spaceGroupNumber, 227);
  EXPECT_EQ(cubic->map()->selectedIndex, 32);
  CapturingMessageSink sink;
  QTest::mouseClick(cubic->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);
  EXPECT_NE(cubic->result(), QDialog::Accepted);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].contains("195 to 230")) << sink.messages()[0].toStdString();
  // A number beyond 230 is typed whole and refused, not cut to its first
  // digits (999 became 99, a tetragonal group, without a word).
  auto tetragonal = MakeChooser(2, 100, false);
  auto* typed = tetragonal->findChild<QLineEdit*>("lineEdit");
  typed->selectAll();
  QTest::keyClicks(typed, "999");
  EXPECT_EQ(typed->text(), "999");
  QTest::mouseClick(tetragonal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok),
                    Qt::LeftButton);
  EXPECT_NE(tetragonal->result(), QDialog::Accepted);
  ASSERT_EQ(sink.messages().size(), 2);
  EXPECT_EQ(sink.messages()[1], "Give a space group number from 75 to 142.");
  field->setText("225");
  QTest::mouseClick(cubic->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);
  EXPECT_EQ(cubic->result(), QDialog::Accepted);
  EXPECT_EQ(cubic->spaceGroupNumber, 225);
  EXPECT_TRUE(cubic->secondSetting());
}

}  // namespace
