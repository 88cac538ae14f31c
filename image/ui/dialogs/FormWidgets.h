#pragma once
// Small pieces shared by the dialogs that build their forms in code.

class QDialog;
class QDialogButtonBox;
class QWidget;

// Sets the widget's font size. The forms give their sizes in points of a
// 72-dpi screen, that is in pixels; as pixel sizes the texts fit the forms'
// fixed geometry on any screen.
void SetFormFontSize(QWidget* widget, int size);

// The horizontal OK and Cancel box "buttonBox" at the given place, wired to
// the dialog's accept and reject.
QDialogButtonBox* AddOkCancelButtons(QDialog* dialog, int x, int y, int width, int height, int fontSize);
