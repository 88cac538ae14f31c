#pragma once
// The text widget of the script window: plain text with a line-number
// gutter, indentation by tabs after braces, a bracket check of each line
// ended by Return (findings in the log, with a beep), keys that run, stop,
// save and print the script, and word completion from the window's word
// list.

#include <QWidget>

#include "gui/TextPanes.h"

class QCompleter;
class TScriptWindow;
class TTextEdit;

class TLineNumberArea : public QWidget {
public:
  explicit TLineNumberArea(TTextEdit* editor);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  TTextEdit* mEditor;
};

class TTextEdit : public TRichTextPane {
public:
  explicit TTextEdit(TScriptWindow* window);

  // The completer is not owned (the window owns it); null for none.
  void setCompleter(QCompleter* completer);
  QCompleter* completer() const { return mCompleter; }

  // 13 pixels plus the advance of "9" for each digit of the line count.
  int lineNumberAreaWidth() const;
  void lineNumberAreaPaintEvent(QPaintEvent* event);
  int getFirstVisibleBlockId() const;
  TLineNumberArea* lineNumberArea() const { return mGutter; }

  void highlightCurrentLine();
  // The number of tabs a new line gets, from the braces up to the cursor.
  void updateCurrentIndentLevel();
  int indentLevel() const { return mIndentLevel; }
  int currentLine() const { return mCurrentLine; }
  // Checks the brackets of the line just ended (before the cursor's line).
  void checkParenthesisClosure();
  void insertCompletion(const QString& completion);
  QString textUnderCursor() const;

  void updateLineNumberAreaWidth(int blockCount = 0);
  void updateLineNumberArea();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void placeGutter();
  void handleCompletion(QKeyEvent* event);

  QCompleter* mCompleter = nullptr;
  TScriptWindow* mWindow;
  TLineNumberArea* mGutter;
  int mCurrentLine = 0;
  int mIndentLevel = 0;
};
