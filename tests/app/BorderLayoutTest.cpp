// The border layout, the framed panel and the framed label.

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QSpacerItem>
#include <QWidget>

#include <memory>

#include "gui/BorderLayout.h"
#include "tests/app/PanelTestSupport.h"

namespace {

// A layout item with a fixed size hint.
QLayoutItem* Item(int w, int h) { return new QSpacerItem(w, h, QSizePolicy::Expanding, QSizePolicy::Expanding); }

} // namespace

TEST(BorderLayout, SizesAndGeometry) {
  BorderLayout empty(0);
  EXPECT_EQ(empty.sizeHint(), QSize(-1, -1));

  BorderLayout hint(0);
  hint.add(Item(100, 20), BorderLayout::North);
  hint.add(Item(50, 50), BorderLayout::Center);
  EXPECT_EQ(hint.sizeHint(), QSize(49, 69));

  BorderLayout layout(0);
  QLayoutItem* north = Item(100, 20);
  QLayoutItem* west = Item(30, 40);
  QLayoutItem* center = Item(10, 10);
  layout.add(north, BorderLayout::North);
  layout.add(west, BorderLayout::West);
  layout.add(center, BorderLayout::Center);
  layout.setGeometry(QRect(0, 0, 200, 100));
  EXPECT_EQ(north->geometry(), QRect(0, 0, 200, 20));
  EXPECT_EQ(west->geometry(), QRect(0, 20, 30, 80));
  EXPECT_EQ(center->geometry(), QRect(30, 20, 170, 80));

  BorderLayout edges(0);
  QLayoutItem* south = Item(10, 15);
  QLayoutItem* east = Item(25, 10);
  edges.add(south, BorderLayout::South);
  edges.add(east, BorderLayout::East);
  edges.setGeometry(QRect(0, 0, 200, 100));
  EXPECT_EQ(south->geometry(), QRect(0, 85, 200, 15));
  EXPECT_EQ(east->geometry(), QRect(175, 0, 25, 85));

  EXPECT_EQ(layout.itemAt(5), nullptr);
  EXPECT_EQ(layout.takeAt(-1), nullptr);
  EXPECT_EQ(layout.count(), 3);
  QLayoutItem* taken = layout.takeAt(0);
  EXPECT_EQ(taken, north);
  EXPECT_EQ(layout.count(), 2);
  delete taken;
  EXPECT_EQ(layout.expandingDirections(), Qt::Horizontal | Qt::Vertical);
  EXPECT_FALSE(layout.hasHeightForWidth());
}

TEST(BorderLayout, WidgetsInAWindow) {
  QWidget window;
  auto* layout = new BorderLayout(&window, 0, 0);
  layout->addWidget(createLabel("North"), BorderLayout::North);
  layout->addWidget(createLabel("West"), BorderLayout::West);
  layout->addWidget(createLabel("Center"), BorderLayout::Center);
  layout->addWidget(createLabel("East"), BorderLayout::East);
  layout->addWidget(createLabel("South"), BorderLayout::South);
  window.resize(300, 200);
  window.show();
  auto* label = window.findChildren<QLabel*>().value(0);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->frameShape(), QFrame::Box);
  EXPECT_EQ(label->frameShadow(), QFrame::Raised);
  SaveScreenshot(&window, "border_layout");
}

TEST(TFrame, PaintsFillAndOutline) {
  TFrame frame;
  frame.resize(20, 20);
  frame.fillColor = TRGBColor{1.0f, 0.0f, 0.0f, 1.0f};
  QImage shown = frame.grab().toImage();
  EXPECT_EQ(QColor(shown.pixel(10, 10)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(shown.pixel(0, 10)), QColor(0, 0, 0));

  TFrame bare;
  bare.resize(20, 20);
  bare.fill = 0;
  bare.frame = 0;
  QImage background(20, 20, QImage::Format_ARGB32);
  background.fill(QColor(10, 200, 30));
  bare.render(&background, QPoint(), QRegion(), QWidget::RenderFlags());
  EXPECT_EQ(QColor(background.pixel(10, 10)), QColor(10, 200, 30));
}
