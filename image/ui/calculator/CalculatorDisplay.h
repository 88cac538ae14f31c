#pragma once
// The calculator's two display widgets. TCalculatorDisplay is the
// liquid-crystal display: it draws the number being typed (mantissa,
// exponent and their signs) from the 56 glyph pictures
// ":/Images/calculator/calc<N>.png", right-aligned in 19-pixel cells whose
// rightmost starts at x = 315, or, when x holds an image, that image's name
// and change count. TStackElementDisplay shows one level of the stack by
// asking its element to draw itself. Both read the calculator's state at
// every paint and keep nothing between paints.

#include <QFrame>
#include <QWidget>

class QPainter;
class QPixmap;
class TImageCalculator;
class TImageCalculatorStackElement;
struct TRect;

// Draws the whole pixmap scaled into the rectangle.
void DrawPicture(QPainter& painter, QPixmap* picture, TRect* rect);

class TCalculatorDisplay : public QFrame {
  Q_OBJECT

public:
  static constexpr int kPictureCount = 56;

  explicit TCalculatorDisplay(QWidget* parent = nullptr);
  ~TCalculatorDisplay() override;

  // Draws the display as paintEvent does (onto any paint device).
  void PaintDisplay(QPainter& painter);
  // Picture n (1..56), or null.
  QPixmap* Picture(int n) const { return n >= 1 && n <= kPictureCount ? mPicture[n - 1] : nullptr; }

  TImageCalculator* mCalculator = nullptr;
  QPixmap* mPicture[kPictureCount] = {};
  TRect* mPictureRect[kPictureCount] = {};

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  // Picture n with its left edge at x, standing on the line base.
  void place(QPainter& painter, int n, int x, int base);
};

class TStackElementDisplay : public QWidget {
  Q_OBJECT

public:
  explicit TStackElementDisplay(QWidget* parent = nullptr);

  TImageCalculator* mCalculator = nullptr;
  TImageCalculatorStackElement* mElement = nullptr;

protected:
  void paintEvent(QPaintEvent* event) override;
};
