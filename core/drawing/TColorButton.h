#pragma once
// A tool button showing a colour swatch; a click opens the colour dialog and
// the chosen colour becomes the button's. The forms that edit drawing
// colours (the line property dialogs and others) put it on their forms.

#include <QColor>
#include <QToolButton>

#include "core/drawing/Colors.h"

class TColorButton : public QToolButton {
  Q_OBJECT

public:
  explicit TColorButton(QWidget* parent = nullptr);
  TColorButton(TRGBColor& color, QWidget* parent);
  TColorButton(QColor color, QWidget* parent);

  // Stores the colour; no repaint, no signal.
  void setColor(TRGBColor& color);
  TRGBColor color();
  QColor qColor() const { return mColor; }

public Q_SLOTS:
  // Runs the colour dialog; whether accepted or not, emits modified with the
  // (possibly unchanged) colour and repaints.
  void doClicked();

Q_SIGNALS:
  void modified(QColor color);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QColor mColor;
};
