#pragma once
// Three small pieces of the widget layer:
// - TFrame, a plain panel painted as a filled, outlined rectangle; dialog
//   forms place it as a colour box and write its fill colour directly;
// - BorderLayout, a layout that puts its items along the four edges of a
//   rectangle and in its centre;
// - createLabel, a framed text label.

#include <QFrame>
#include <QLayout>
#include <QList>

#include "core/drawing/Colors.h"

class QLabel;

class TFrame : public QFrame {
  Q_OBJECT

public:
  explicit TFrame(QWidget* parent = nullptr);

  TRGBColor fillColor = RGBwhite;
  TRGBColor frameColor = RGBblack;
  uint8_t fill = 1;
  uint8_t frame = 1;
  float frameWidth = 2.0f;

protected:
  void paintEvent(QPaintEvent* event) override;
};

class BorderLayout : public QLayout {
public:
  enum Position { West = 0, North = 1, South = 2, East = 3, Center = 4 };
  enum SizeType { MinimumSize = 0, SizeHint = 1 };

  BorderLayout(QWidget* parent, int margin, int spacing);
  explicit BorderLayout(int spacing = -1);
  ~BorderLayout() override;

  void addItem(QLayoutItem* item) override; // at West
  void add(QLayoutItem* item, Position position);
  void addWidget(QWidget* widget, Position position);
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override { return false; }
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

private:
  struct Entry {
    QLayoutItem* item;
    Position position;
  };
  QSize calculateSize(SizeType type) const;
  QList<Entry> mEntries;
};

// A new label with the text in a raised box frame; the caller owns it.
QLabel* createLabel(const QString& text);
