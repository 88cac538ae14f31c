#pragma once
// The "Display Control" dock of the volume view: a fixed panel on the right
// of its window (not movable, floatable or closable) whose content the window
// fills; it carries the look-up-table curve "displayLUT".

#include <QDockWidget>

class TLUTDisplay;

class TImageControlDockWidget : public QDockWidget {
  Q_OBJECT

public:
  explicit TImageControlDockWidget(QWidget* parent = nullptr);

  TLUTDisplay* displayLUT() const { return mDisplayLUT; }

private:
  TLUTDisplay* mDisplayLUT;
};
