#include "script/ui/editor/TTextEdit.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QCompleter>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>

#include <vector>

#include "core/numeric/Messages.h"
#include "gui/GuiMessageSink.h"
#include "script/ui/editor/TScriptWindow.h"

TLineNumberArea::TLineNumberArea(TTextEdit* editor) : QWidget(editor), mEditor(editor) {}

QSize TLineNumberArea::sizeHint() const { return QSize(mEditor->lineNumberAreaWidth(), 0); }

void TLineNumberArea::paintEvent(QPaintEvent* event) { mEditor->lineNumberAreaPaintEvent(event); }

TTextEdit::TTextEdit(TScriptWindow* window) : TRichTextPane(window), mWindow(window) {
  setAcceptRichText(false);
  mGutter = new TLineNumberArea(this);
  setTabStopDistance(30);
  connect(document(), &QTextDocument::blockCountChanged, this, [this](int n) { updateLineNumberAreaWidth(n); });
  connect(document(), &QTextDocument::contentsChanged, this, [this] { updateLineNumberArea(); });
  connect(this, &QTextEdit::cursorPositionChanged, this, [this] { highlightCurrentLine(); });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, mGutter, [this] { mGutter->update(); });
  placeGutter();
  highlightCurrentLine();
}

void TTextEdit::setCompleter(QCompleter* completer) {
  if (mCompleter) mCompleter->disconnect(this);
  mCompleter = completer;
  if (!mCompleter) return;
  mCompleter->setWidget(this);
  mCompleter->setCompletionMode(QCompleter::PopupCompletion);
  mCompleter->setCaseSensitivity(Qt::CaseInsensitive);
  connect(mCompleter, qOverload<const QString&>(&QCompleter::activated), this,
          [this](const QString& text) { insertCompletion(text); });
}

int TTextEdit::lineNumberAreaWidth() const {
  int digits = 1;
  for (int n = qMax(1, document()->blockCount()); n >= 10; n /= 10) ++digits;
  return 13 + digits * fontMetrics().horizontalAdvance(QLatin1Char('9'));
}

void TTextEdit::placeGutter() {
  const QRect r = contentsRect();
  mGutter->setGeometry(QRect(r.left(), r.top(), lineNumberAreaWidth(), r.height()));
  setViewportMargins(lineNumberAreaWidth() + 2, 0, 0, 0);
}

void TTextEdit::updateLineNumberAreaWidth(int) { placeGutter(); }

void TTextEdit::updateLineNumberArea() {
  placeGutter();
  mGutter->update();
}

void TTextEdit::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  placeGutter();
}

int TTextEdit::getFirstVisibleBlockId() const {
  const int dy = verticalScrollBar()->value();
  const QRect view = viewport()->rect();
  int n = 0;
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next(), ++n) {
    const QRectF r = document()->documentLayout()->blockBoundingRect(b).translated(0, -dy);
    if (r.bottom() > view.top()) return n;
  }
  return 0;
}

void TTextEdit::lineNumberAreaPaintEvent(QPaintEvent* event) {
  QPainter painter(mGutter);
  painter.fillRect(event->rect(), QColor(192, 192, 192));
  painter.setFont(font());
  const int dy = verticalScrollBar()->value();
  const int cursorBlock = textCursor().blockNumber();
  const int lineHeight = fontMetrics().height();
  // The gutter starts at the contents' top, as the viewport does.
  const int offset = viewport()->geometry().top() - contentsRect().top();
  int n = getFirstVisibleBlockId();
  for (QTextBlock b = document()->findBlockByNumber(n); b.isValid(); b = b.next(), ++n) {
    const QRectF r = document()->documentLayout()->blockBoundingRect(b).translated(0, offset - dy);
    if (r.top() > event->rect().bottom()) break;
    if (!b.isVisible() || r.bottom() < event->rect().top()) continue;
    painter.setPen(n == cursorBlock ? QColor(0, 0, 0) : QColor(120, 120, 120));
    painter.drawText(-5, int(r.top()), mGutter->width(), lineHeight,
                     Qt::AlignRight | Qt::AlignVCenter, QString::number(n + 1));
  }
}

void TTextEdit::highlightCurrentLine() {
  if (!isReadOnly()) {
    QTextEdit::ExtraSelection line;
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    line.cursor = textCursor();
    line.cursor.clearSelection();
    setExtraSelections({line});
  }
  mCurrentLine = textCursor().blockNumber();
  mGutter->update();
}

void TTextEdit::updateCurrentIndentLevel() {
  static const QRegularExpression firstWord(QStringLiteral("[A-Za-z{]"));
  mIndentLevel = 0;
  const QTextBlock last = textCursor().block();
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
    const QString text = b.text();
    for (QChar c : text) {
      if (c == '}') {
        --mIndentLevel;
      } else if (c == '{') {
        const qsizetype first = text.indexOf(firstWord);
        mIndentLevel = 1 + int(text.left(first < 0 ? 0 : first).count('\t'));
      }
    }
    if (b == last) break;
  }
}

void TTextEdit::checkParenthesisClosure() {
  const QTextBlock ended = textCursor().block().previous();
  if (!ended.isValid()) return;
  QString text = ended.text();
  const qsizetype comment = text.indexOf(QStringLiteral("//"));
  if (comment >= 0) text.truncate(comment);
  const QByteArray line = text.toLatin1();
  struct Open {
    char bracket;
    int position;
  };
  std::vector<Open> open;
  for (int i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '(' || c == '[') {
      open.push_back({c, i});
    } else if (c == ')' || c == ']') {
      if (open.empty()) {
        Report("Too Many Parentheseses\n");
        Beep();
        continue;
      }
      const char popped = open.back().bracket;
      open.pop_back();
      if ((c == ')' && popped == '[') || (c == ']' && popped == '(')) {
        const QByteArray expected = line.left(i) + (popped == '[' ? "]" : ")");
        Report(QStringLiteral("Expected \"%1\" instead of \"%2\"\n")
                   .arg(QString::fromLatin1(expected), QString::fromLatin1(line.left(i + 1))));
        Beep();
      }
    }
  }
  if (!open.empty()) {
    Report("Missing Parenthesis\n");
    Beep();
  }
}

void TTextEdit::keyPressEvent(QKeyEvent* event) {
  const bool popupUp = mCompleter && mCompleter->popup()->isVisible();
  switch (event->key()) {
  case Qt::Key_Escape:
  case Qt::Key_Tab:
  case Qt::Key_Backtab:
  case Qt::Key_Return:
  case Qt::Key_Enter:
    if (popupUp) {
      event->ignore();
      return;
    }
    break;
  default: break;
  }
  if (event->key() == Qt::Key_Enter) {
    if (!mWindow->isRunning()) mWindow->start();
    return;
  }
  if (mWindow->isRunning() && (event->modifiers() & Qt::ControlModifier)) {
    switch (event->key()) {
    case Qt::Key_Period: mWindow->stop(); return;
    case Qt::Key_P: mWindow->filePrint(); return;
    case Qt::Key_S: mWindow->fileSave(); return;
    default: break;
    }
  }
  switch (event->key()) {
  case Qt::Key_BraceLeft:
    QTextEdit::keyPressEvent(event);
    update();
    return;
  case Qt::Key_BraceRight: {
    QTextCursor cursor = textCursor();
    const int p = cursor.positionInBlock();
    if (p > 0 && cursor.block().text().at(p - 1) == '\t' && mIndentLevel >= 0) cursor.deletePreviousChar();
    QTextEdit::keyPressEvent(event);
    update();
    return;
  }
  case Qt::Key_Return:
    if (!(event->modifiers() & Qt::KeypadModifier)) {
      QTextEdit::keyPressEvent(event);
      updateCurrentIndentLevel();
      checkParenthesisClosure();
      if (mIndentLevel > 0) insertPlainText(QString(mIndentLevel, '\t'));
      update();
      return;
    }
    break;
  default: break;
  }
  handleCompletion(event);
}

void TTextEdit::handleCompletion(QKeyEvent* event) {
  const bool shortcut = (event->modifiers() & Qt::ControlModifier) && event->key() == Qt::Key_E;
  if (!mCompleter || !shortcut) QTextEdit::keyPressEvent(event);
  if (!mCompleter) return;
  const bool controlOrShift = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
  if (controlOrShift && event->text().isEmpty()) return;

  static const QString endOfWord = QStringLiteral("~!@#$%^&*()_+{}|:\"\u201c\u201d<>?,./;'[]\\-=");
  const bool otherModifier = event->modifiers() != Qt::NoModifier && !controlOrShift &&
                             event->modifiers() != Qt::KeypadModifier;
  const QString prefix = textUnderCursor();
  if (!shortcut && (otherModifier || event->text().isEmpty() || prefix.size() < 3 ||
                    endOfWord.contains(event->text().right(1)))) {
    mCompleter->popup()->hide();
    return;
  }
  if (prefix != mCompleter->completionPrefix()) {
    mCompleter->setCompletionPrefix(prefix);
    mCompleter->popup()->setCurrentIndex(mCompleter->completionModel()->index(0, 0));
  }
  QRect r = cursorRect();
  r.setWidth(mCompleter->popup()->sizeHintForColumn(0) + mCompleter->popup()->verticalScrollBar()->sizeHint().width());
  mCompleter->complete(r);
}

// The part of the word before the cursor: what completion completes (the
// word after a cursor that stands before it is no prefix).
QString TTextEdit::textUnderCursor() const {
  QTextCursor cursor = textCursor();
  cursor.clearSelection();
  cursor.movePosition(QTextCursor::StartOfWord, QTextCursor::KeepAnchor);
  return cursor.selectedText();
}

void TTextEdit::insertCompletion(const QString& completion) {
  if (!mCompleter || mCompleter->widget() != this) return;
  QTextCursor cursor = textCursor();
  const int extra = int(completion.size() - mCompleter->completionPrefix().size());
  cursor.movePosition(QTextCursor::Left);
  cursor.movePosition(QTextCursor::EndOfWord);
  if (extra > 0) cursor.insertText(completion.right(extra));
  setTextCursor(cursor);
}

void TTextEdit::focusInEvent(QFocusEvent* event) {
  if (mCompleter) mCompleter->setWidget(this);
  QTextEdit::focusInEvent(event);
}

void TTextEdit::mousePressEvent(QMouseEvent* event) {
  QTextEdit::mousePressEvent(event);
  updateCurrentIndentLevel();
}
