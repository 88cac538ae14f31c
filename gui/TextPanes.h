#pragma once
// The text panes of the program's windows and dialogs (the log window, the
// text windows, the script editor, the dialogs' texts): Qt's text edits that
// take a paste, from any road (the paste keys, a menu's or the context
// menu's Paste, a middle click, a drop), only of what they can insert. A
// paste with nothing usable on the clipboard changes nothing: Qt 6.4's own
// paste reads the first of the clipboard's formats without looking whether
// there is one, which ends the program when the clipboard holds none (a
// fresh login's X clipboard). Every text pane is made as one of these.

#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

template <class Edit>
class TTextPane : public Edit {
public:
  using Edit::Edit;

protected:
  void insertFromMimeData(const QMimeData* source) override {
    if (source && this->canInsertFromMimeData(source)) Edit::insertFromMimeData(source);
  }
};

using TPlainTextPane = TTextPane<QPlainTextEdit>;
using TRichTextPane = TTextPane<QTextEdit>;
