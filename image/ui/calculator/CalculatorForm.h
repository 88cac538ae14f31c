#pragma once
// The calculator window's form: the widgets, their object names, fixed
// geometry, layouts, fonts and captions, built in code. Missing font
// families ("Symbol", ".SF NS Text", "Lucida Grande") go through Qt's font
// substitution.

class QMainWindow;
class QWidget;

struct TImageCalculatorForm {
  // Builds the form on the window (its central widget and children).
  void setupUi(QMainWindow* window);
  // Sets the captions and the window title "Image Calculator".
  void retranslateUi(QMainWindow* window);
  // Makes the font of each button whose caption is wider than the button
  // smaller until the caption fits. Call it once the captions are final.
  void fitButtonCaptions();

  QWidget* centralwidget = nullptr;
};

// The buttons of the form, in the order of their mapping: object name,
// first caption and command code.
struct CalculatorButtonSpec {
  const char* name;
  const char* caption;
  const char* code;
};
extern const CalculatorButtonSpec kCalculatorButtons[68];
