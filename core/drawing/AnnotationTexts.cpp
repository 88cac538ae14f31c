#include "core/drawing/AnnotationTexts.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <cmath>

#include "core/drawing/DrawingFunctions.h"
#include "core/drawing/ObjectMenus.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"

const QStringList kAnnotationTextSizes = {"8", "10", "12", "14", "18", "24", "28", "30", "36", "40"};

namespace {

QFont timesFont(int points) {
  QFont font("Times");
  font.setPointSize(points);
  return font;
}

// The font-metrics box of the text moved by (x, y), each edge truncated.
QRect textBox(const QFont& font, const QString& text, double x, double y) {
  const QRect b = QFontMetrics(font).boundingRect(text);
  return QRect(QPoint(int(b.left() + x), int(b.top() + y)), QPoint(int(b.right() + x), int(b.bottom() + y)));
}

}  // namespace

// ---- TAnnotationText ------------------------------------------------------------------

void TAnnotationText::initText(const char* text, TPoint position, TRGBColor* textColor) {
  mKind = FourCharCode("antx");
  mSelected = false;
  mText = text != nullptr ? QString::fromUtf8(text) : QString();
  mPosition = position;
  mTextColor = textColor != nullptr ? *textColor : RGBblack;
  mTextSize = 12;
  mFont = timesFont(12);
  mRect = textBox(mFont, mText, position.h, position.v);
}

TAnnotationText::TAnnotationText(const char* text, int h, int v, TRGBColor* textColor) : TAnnotation() {
  initText(text, TPoint(h, v), textColor);
}

TAnnotationText::TAnnotationText(const char* text, TPoint& position, TRGBColor* textColor) : TAnnotation() {
  initText(text, position, textColor);
}

TAnnotationText::TAnnotationText(const TAnnotationText* other) : TAnnotation(other) {
  mText = other->mText;
  mPosition = other->mPosition;
  mTextColor = other->mTextColor;
  mTextSize = other->mTextSize;
  mFont = other->mFont;
  mRect = other->mRect;
}

void TAnnotationText::SetColor(TRGBColor& newColor) { mTextColor = newColor; }

void TAnnotationText::SetFontSize(int size) {
  mTextSize = size;
  mFont.setPointSize(std::max(1, size));
  mRect = textBox(mFont, mText, int(mPosition.h), int(mPosition.v));
}

void TAnnotationText::SetFontFamily(const char* family) { mFont.setFamily(QString::fromUtf8(family ? family : "")); }

void TAnnotationTextRect::SetFontFamily(const char* family) {
  mFont.setFamily(QString::fromUtf8(family ? family : ""));
}

bool TAnnotationText::InObject(QPoint& p) { return PtInRect(p, &mRect); }

void TAnnotationText::Draw(QPainter& painter) {
  RGBForeColor(painter, &mColor);
  TPoint at = mPosition;
  ObjectToScreen(at);
  const int points = std::max(1, inear(float(mTextSize) * ObjectZoom(this)));
  // The text keeps its own family ("Times"), whatever the painter last drew.
  mFont.setPointSize(points);
  painter.setFont(mFont);
  TRGBColor colour = mSelected ? InvertedColor(mColor) : mTextColor;
  drawText(painter, float(at.h), float(at.v), mText, &colour, points, false);
  mRect = textBox(mFont, mText, at.h, at.v);
  RGBForeColor(painter, &RGBblack);
}

void TAnnotationText::Shift(int dx, int dy) {
  const FRect bounds = boundsRect();
  FRect b(mRect);
  TPoint at = mPosition;
  ObjectToScreen(at);
  const double oldLeft = b.left, oldBottom = b.bottom;
  const int w = int(b.right - b.left);
  const double ht = b.bottom - b.top;
  OffsetRect(&b, float(dx), float(dy));
  if (b.left < bounds.left) {
    b.left = bounds.left;
    b.right = b.left + w;
  }
  if (b.right > bounds.right) {
    b.right = bounds.right;
    b.left = b.right - w;
  }
  if (b.top < bounds.top) {
    b.top = bounds.top;
    b.bottom = int(b.top + ht);
  }
  if (b.bottom > bounds.bottom) {
    b.bottom = bounds.bottom;
    b.top = int(b.bottom - ht);
  }
  // The text keeps its offset from the box's lower left corner.
  TPoint moved(b.left + int(at.h - oldLeft), b.bottom + int(at.v - oldBottom));
  ScreenToObject(moved);
  mPosition = moved;
}

void TAnnotationText::ShiftInObject(int dx, int dy) {
  // The box, in whichever coordinates it was last placed, follows the anchor on screen.
  TPoint before = mPosition;
  ObjectToScreen(before);
  mPosition = TPoint(mPosition.h + dx, mPosition.v + dy);
  TPoint after = mPosition;
  ObjectToScreen(after);
  mRect.translate(int(std::lround(after.h - before.h)), int(std::lround(after.v - before.v)));
}

bool TAnnotationText::runTextMenu(QContextMenuEvent* event) {
  QMenu* menu = new QMenu();
  menu->addAction("Set Color...");
  menu->addSeparator();
  AddCheckedSubmenu(menu, "Text Size", kAnnotationTextSizes, mTextSize);
  QAction* chosen = RunObjectMenu(menu, event->globalPos());
  if (chosen == nullptr) {
    delete menu;
    return true;
  }
  if (chosen->text() == "Set Color...") {
    if (ChooseColor(mTextColor, GetParentWidget(), event->pos())) mColor = mTextColor;
  } else {
    mTextSize = chosen->text().toInt();
  }
  mSelected = false;
  if (mWindow != nullptr) mWindow->UpdateWindow();
  delete menu;
  return true;
}

bool TAnnotationText::contextMenuEvent(QContextMenuEvent* event) { return runTextMenu(event); }

TObject* TAnnotationText::Copy() { return new TAnnotationText(this); }

// ---- TAnnotationTextEdit ----------------------------------------------------------------

TAnnotationTextEdit::TAnnotationTextEdit(const char* text, int h, int v, TRGBColor* textColor)
    : TAnnotationText(text, h, v, textColor) {
  makeLineEdit();
}

TAnnotationTextEdit::TAnnotationTextEdit(const char* text, TPoint& position, TRGBColor* textColor)
    : TAnnotationText(text, position, textColor) {
  makeLineEdit();
}

TAnnotationTextEdit::~TAnnotationTextEdit() { delete mLineEdit.data(); }

void TAnnotationTextEdit::makeLineEdit() {
  QLineEdit* edit = new QLineEdit(mText);
  edit->setFont(mFont);
  edit->setFrame(true);
  mLineEdit = edit;
}

void TAnnotationTextEdit::SetWindow(TObjectWindow* window) {
  TAnnotation::SetWindow(window);
  if (mLineEdit == nullptr) makeLineEdit();
  mLineEdit->setParent(window);
  const QRect b = QFontMetrics(mFont).boundingRect(mText);
  const int x = int(mPosition.h), y = int(mPosition.v);
  mLineEdit->setGeometry(QRect(QPoint(x, y), QPoint(x + b.width() - 1 + 100, y + b.height() - 1 + 8)));
}

void TAnnotationTextEdit::Draw(QPainter& painter) {
  RGBForeColor(painter, &mColor);
  TPoint at = mPosition;
  ObjectToScreen(at);
  const int points = std::max(1, inear(float(mTextSize) * ObjectZoom(this)));
  mFont.setPointSize(points);
  TRGBColor colour = mSelected ? InvertedColor(mColor) : mTextColor;
  if (mLineEdit == nullptr) makeLineEdit();
  mLineEdit->setText(mText);
  const QRect b = QFontMetrics(mFont).boundingRect(mText);
  const double w = b.width(), h = b.height();
  mRect = QRect(QPoint(int(at.h), int(at.v - h)), QPoint(int(w + at.h + 20), int(at.v)));
  mLineEdit->setGeometry(mRect);
  mLineEdit->setFont(mFont);
  mLineEdit->setText(mText);
  mLineEdit->update();
  frameRect(painter, mRect, &colour, 4.0f);
  TAnnotationText::Draw(painter);
  RGBForeColor(painter, &RGBblack);
}

bool TAnnotationTextEdit::contextMenuEvent(QContextMenuEvent* event) { return runTextMenu(event); }

// ---- TAnnotationTextRect ------------------------------------------------------------------

TAnnotationTextRect::TAnnotationTextRect(const char* text, int left, int top, int right, int bottom, TRGBColor* color)
    : TAnnotationRect(left, top, right, bottom, color) {
  mKind = FourCharCode("atxr");
  mSelected = false;
  mText = text != nullptr ? QString::fromUtf8(text) : QString();
  mTextColor = color != nullptr ? *color : RGBred;
  mTextSize = 12;
  mFont = timesFont(12);
}

TAnnotationTextRect::TAnnotationTextRect(const TAnnotationTextRect* other) : TAnnotationRect(other) {
  mText = other->mText;
  mTextColor = other->mTextColor;
  mTextSize = other->mTextSize;
  mFont = other->mFont;
}

void TAnnotationTextRect::SetColor(TRGBColor& newColor) {
  mTextColor = newColor;
  mColor = newColor;
}

void TAnnotationTextRect::Draw(QPainter& painter) {
  mScreenRect = mObjectRect;
  ObjectToScreen(mScreenRect);
  const TRect t = mScreenRect;
  TRGBColor colour = DrawingColor();
  frameRect(painter, t, &colour, 2.0f);
  if (mFilled) paintRect(painter, t, &colour);
  const int points = std::max(1, inear(float(mTextSize) * ObjectZoom(this)));
  if (points != mTextSize) mFont.setPointSize(points);
  painter.setFont(mFont);
  TRGBColor textColour = mSelected ? InvertedColor(mTextColor) : mTextColor;
  drawText(painter, float(t.right + 4), float(t.bottom), mText, &textColour, -1, false);
  mRect = QRect(QPoint(int(mScreenRect.left), int(mScreenRect.top)), QPoint(int(mScreenRect.right), int(mScreenRect.bottom)));
  if (points != mTextSize) mFont.setPointSize(mTextSize);
  RGBForeColor(painter, &RGBblack);
}

void TAnnotationTextRect::Shift(int dx, int dy) { TAnnotationRect::Shift(dx, dy); }

bool TAnnotationTextRect::contextMenuEvent(QContextMenuEvent* event) { return runColorMenu(event); }

TObject* TAnnotationTextRect::Copy() { return new TAnnotationTextRect(this); }
