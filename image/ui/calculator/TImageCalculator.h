#pragma once
// TImageCalculator: the window of the reverse-Polish calculator whose stack
// holds numbers and images. A fixed 710 x 452 form: the liquid-crystal
// display, five stack views (x, y, 2, 3, 4), 68 buttons, the image selector
// over the open image and graph windows and a "New" button. Every button and
// calculator key sends a four-character code to handleCommand, so buttons,
// keys and the application's commands (Paste) travel one road. At most one
// calculator exists (gImageCalculator); ShowImageCalculator raises it or
// makes it.
//
// Input discipline: while a number is typed x holds it and follows every
// key; an operation leaves its result in x and arms the lift, so the next
// typed number first pushes the result up to y; Enter duplicates x into y and
// disarms the lift, so the next number replaces the copy.
//
// Interface thread only.

#include <QList>

#include "gui/TWindow.h"
#include "image/ui/calculator/TImageCalculatorStack.h"

class QComboBox;
class QPushButton;
class QSignalMapper;
class TCalculatorDisplay;
class TImage;
class TStackElementDisplay;
struct TImageCalculatorForm;

class TImageCalculator : public TWindow {
  Q_OBJECT

public:
  explicit TImageCalculator(QWidget* parent = nullptr);
  ~TImageCalculator() override;

  // Rebuilds the image selector from the window list, leaving out the window
  // that is being destroyed (when given).
  void UpdateImageSelector(TWindow* leaving = nullptr);

  // ---- number entry (CalculatorEntry.cpp) ----
  void StartNewInput();
  // Re-reads x into the input state; the argument arms or disarms the lift.
  void SetNewValue(bool liftStack);
  // Turns the typed text into x's value and text, and refreshes the x view.
  void DrawCurrentValue();
  void UpdateCalculatorStack();
  void EncodeNewValue();

  // Edit > Paste is on while the application clipboard holds something.
  using TWindow::GetCommandStatus;
  bool GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) override;

  // ---- operations (CalculatorOperations.cpp) ----
  void ExecuteCommand(int code);

  // The button with the object name, or null.
  QPushButton* Button(const char* name) const;
  // The windows the selector offers, in selector order.
  const QList<TWindow*>& SelectableWindows() const { return mSelectableWindows; }
  QComboBox* ImageSelector() const { return mImageSelector; }

  // ---- state (read by the display widgets) ----
  TImageCalculatorForm* mForm = nullptr;
  TImageCalculatorStack mStack;
  int mInputKind = 1;
  QSignalMapper* mMapper = nullptr;
  char mInputText[256];
  double mCurrentValue = 0.0;
  TImage* mCurrentImage = nullptr;
  bool mMantissaPositive = true;
  bool mExponentPositive = true;
  bool mStartNewInput = true;
  bool mLiftStack = false;
  QComboBox* mImageSelector = nullptr;
  int16_t mSelectedIndex = 0;
  TCalculatorDisplay* mDisplay = nullptr;
  TStackElementDisplay* mStackViews[TImageCalculatorStack::kDepth] = {};

public Q_SLOTS:
  bool handleCommand(int code) override;
  void selectImage(int index);

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void setupMapping();
  // The key's command code, 0 for none.
  static int keyCode(int key);
  // Lifts the stack (x moves to y) and puts the element into x; without the
  // lift, the element replaces x (freeing the old one).
  void enterIntoX(class TImageCalculatorStackElement* element, bool lift);
  // Repaints the display and points the x view at x.
  void refreshInput();
  // The entry keys.
  void typeDigit(int digit);
  void typePoint();
  void typeExponent();
  void deleteLast();
  void changeSign();
  void enter();
  void drop();
  void enterPi();
  void setAngleMode(int mode);
  // "New", "Show Image in Window" and Paste.
  void newImage();
  void showImage();
  void paste();

  QList<TWindow*> mSelectableWindows; // selector order: entry i is window i
};

// Raises and activates the open calculator, or makes one and shows it.
void ShowImageCalculator();
// Lets the application open the calculator (Processing > Image Calculator)
// and keeps its image selector current as windows open and close. Called
// once by the program before its windows open.
void InstallImageCalculator();
