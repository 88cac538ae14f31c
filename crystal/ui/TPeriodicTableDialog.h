#pragma once
// TPeriodicTableDialog: a modal periodic table of hydrogen to uranium. Each
// element is a clickable TElementFrame over its box of the table's picture
// (drawn here from the element symbols); the chosen element carries a red
// frame and its atomic number is elementNumber, read by the opener after an
// accepted run.

#include <QDialog>
#include <QFrame>
#include <QPixmap>
#include <QRect>

class TElementFrame : public QFrame {
  Q_OBJECT
public:
  explicit TElementFrame(QWidget* parent = nullptr);
  bool selected = false;

Q_SIGNALS:
  void frameClicked();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

class TPeriodicTableDialog : public QDialog {
  Q_OBJECT
public:
  TPeriodicTableDialog(int atomicNumber, QWidget* parent = nullptr);

  int elementNumber = 0;
  TElementFrame* currentFrame() const { return mCurrentFrame; }

  // The place of element z's box in the dialog (24 x 27 pixels); an empty
  // rectangle outside 1..92.
  static QRect ElementBox(int z);
  // The picture of the table: every element's box with its symbol and
  // number, in the label's coordinates.
  static QPixmap TablePicture();

public Q_SLOTS:
  void selectElement();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  TElementFrame* mCurrentFrame = nullptr;
};
