#pragma once
// TAtomTable: the table of the basis-atoms dialog. Columns 0 to 6 hold text,
// column 7 a colour swatch (a QColor in the decoration role, no text). The
// table turns its cell signals into two of its own: textChanged for a
// changed text cell and colorChanged for a colour chosen in the colour
// dialog that a double click on a swatch opens. It never changes a swatch
// itself; the receiver decides whether to store the colour.

#include <QColor>
#include <QTableWidget>

class TAtomTable : public QTableWidget {
  Q_OBJECT
public:
  static constexpr int kColorColumn = 7;

  explicit TAtomTable(QWidget* parent = nullptr);

Q_SIGNALS:
  void colorChanged(int row, QColor color);
  void textChanged(int row, int column, QString text);

public Q_SLOTS:
  void handleCellDoubleClicked(int row, int column);
  void handleCellChanged(int row, int column);
};
