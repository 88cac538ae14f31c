#pragma once
// Small pieces shared by the dialogs that build their forms in code.

#include <QString>

class QAbstractButton;
class QDialog;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QWidget;

// Sets the widget's font size. The forms give their sizes in points of a
// 72-dpi screen, that is in pixels; as pixel sizes the texts fit the forms'
// fixed geometry on any screen.
void SetFormFontSize(QWidget* widget, int size);

// The horizontal OK and Cancel box "buttonBox" at the given place, wired to
// the dialog's accept and reject.
QDialogButtonBox* AddOkCancelButtons(QDialog* dialog, int x, int y, int width, int height, int fontSize);

// Keeps the field wide enough to show the text whole, with its frame and
// margins, however short of room its row is. Call it once the field has its
// font.
void SetMinimumFieldWidth(QLineEdit* field, const QString& widest);

// Some forms pad their labels with blanks at the end; in a row short of room
// such a label gives the blanks up before its visible text. Labels without
// trailing blanks and word-wrapped ones are left as they are.
void LetTrailingBlanksShrink(QLabel* label);

// Shows the text on the label's one line: a text wider than the label
// gives up its middle to an ellipsis (its beginning says what runs, its end
// how far it is), and the whole text becomes the label's tool tip. The
// message lines of the progress windows show their texts so.
void ShowTextWithin(QLabel* label, const QString& text);

// Gives the form's Tab order the order of its layout: the items of each
// box in turn, a grid row by row and left to right, the widgets inside a
// group box or a button box where the box stands. Widgets the layout does
// not hold keep their place in the chain.
void TabOrderFollowsLayout(QWidget* form);

// A line edit with its object name (Latin-1) and text (UTF-8), read-only
// when asked.
QLineEdit* NamedField(const char* name, const char* text, bool readOnly = false);

// A button, check box or radio button with its object name and caption,
// checkable when asked.
template <class Button>
Button* NamedButton(const char* name, const char* caption, bool checkable = false) {
  auto* button = new Button;
  button->setText(QString::fromUtf8(caption));
  button->setObjectName(QString::fromLatin1(name));
  if (checkable) button->setCheckable(true);
  return button;
}
