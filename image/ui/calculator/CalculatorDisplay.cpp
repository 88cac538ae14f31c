#include "image/ui/calculator/CalculatorDisplay.h"

#include <QPainter>
#include <QPixmap>
#include <cstdio>
#include <cstring>

#include "core/numeric/Rectangles.h"
#include "image/ui/calculator/TImageCalculator.h"
#include "image/ui/calculator/TImageCalculatorStackElement.h"

namespace {

// Picture numbers and layout of the display.
constexpr int kBackground = 1;
constexpr int kFirstLargeDigit = 2;
constexpr int kLargeA = 12;
constexpr int kLargeMinus = 21;
constexpr int kFirstSmallDigit = 22;
constexpr int kSmallMinus = 32;
constexpr int kPoint = 37;
constexpr int kRightmostCell = 315;
constexpr int kCellStep = 19;
constexpr int kPointOffset = 15;
constexpr int kPointWithoutFraction = 330;
constexpr int kExponentSign = 332;
constexpr int kFirstExponentDigit = 341;
constexpr int kExponentStep = 9;

struct PictureSize {
  int first, last, width, height;
};
constexpr PictureSize kPictureSizes[] = {
    {1, 1, 378, 44},   {2, 21, 15, 30}, {22, 32, 7, 14}, {33, 34, 13, 11}, {35, 36, 11, 4},
    {37, 38, 4, 4},    {39, 40, 23, 13}, {41, 42, 3, 2}, {43, 44, 382, 46}, {45, 51, 13, 11},
    {52, 55, 4, 6},    {56, 56, 15, 30},
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

void DrawPicture(QPainter& painter, QPixmap* picture, TRect* rect) {
  if (!picture || !rect) return;
  painter.drawPixmap(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top), *picture);
}

// ---- TCalculatorDisplay ----------------------------------------------------------------------

TCalculatorDisplay::TCalculatorDisplay(QWidget* parent) : QFrame(parent) {
  for (const PictureSize& size : kPictureSizes)
    for (int n = size.first; n <= size.last; ++n) mPictureRect[n - 1] = new TRect(0, 0, size.width, size.height);
  for (int n = 1; n <= kPictureCount; ++n)
    mPicture[n - 1] = new QPixmap(QStringLiteral(":/Images/calculator/calc%1.png").arg(n));
}

TCalculatorDisplay::~TCalculatorDisplay() {
  for (int i = 0; i < kPictureCount; ++i) {
    delete mPicture[i];
    delete mPictureRect[i];
  }
}

void TCalculatorDisplay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintDisplay(painter);
}

void TCalculatorDisplay::place(QPainter& painter, int n, int x, int base) {
  TRect r = *mPictureRect[n - 1];
  OffsetRect(&r, x, base - r.bottom);
  DrawPicture(painter, mPicture[n - 1], &r);
}

void TCalculatorDisplay::PaintDisplay(QPainter& painter) {
  const int w = width(), h = height();
  TRect whole(0, 0, w - 1, h - 1);
  DrawPicture(painter, mPicture[kBackground - 1], &whole);
  if (!mCalculator) return;

  char text[256];
  std::snprintf(text, sizeof text, "%s", mCalculator->mInputText);
  const int largeBase = h - 8, smallBase = h - 24;

  if (mCalculator->mCurrentImage) {
    const TImageCalculatorStackElement* x = mCalculator->mStack.Level(0);
    char caption[64];
    std::snprintf(caption, sizeof caption, "%s.%d", x ? x->mName : "", x ? int(x->mCount) : 0);
    int p = kRightmostCell;
    for (int i = int(std::strlen(caption)) - 1; i >= 0; --i) {
      const char c = caption[i];
      if (isDigit(c)) {
        place(painter, kFirstLargeDigit + (c - '0'), p, largeBase);
        p -= kCellStep;
      } else if (c == 'A') {
        place(painter, kLargeA, p, largeBase);
        p -= kCellStep;
      } else if (c == '.') {
        place(painter, kPoint, p + kPointOffset, largeBase);
      }
    }
    return;
  }

  const char* e = std::strchr(text, 'e');
  if (e) {
    if (!mCalculator->mExponentPositive) place(painter, kSmallMinus, kExponentSign, smallBase);
    int q = kFirstExponentDigit;
    for (const char* c = e + 1; *c; ++c) {
      if (!isDigit(*c)) continue;
      place(painter, kFirstSmallDigit + (*c - '0'), q, smallBase);
      q += kExponentStep;
    }
  }
  if (text[0] == 0) {
    place(painter, kPoint, kPointWithoutFraction, largeBase);
    place(painter, kFirstLargeDigit, kRightmostCell, largeBase);
    return;
  }
  const int mantissaLength = e ? int(e - text) : int(std::strlen(text));
  if (!std::memchr(text, '.', size_t(mantissaLength)) && !std::strchr(text, '.'))
    place(painter, kPoint, kPointWithoutFraction, largeBase);
  int p = kRightmostCell;
  for (int i = mantissaLength - 1; i >= 0; --i) {
    const char c = text[i];
    if (isDigit(c)) {
      place(painter, kFirstLargeDigit + (c - '0'), p, largeBase);
      p -= kCellStep;
    } else if (c == '.') {
      place(painter, kPoint, p + kPointOffset, largeBase);
    }
  }
  if (!mCalculator->mMantissaPositive) place(painter, kLargeMinus, p, largeBase);
}

// ---- TStackElementDisplay --------------------------------------------------------------------

TStackElementDisplay::TStackElementDisplay(QWidget* parent) : QWidget(parent) {}

void TStackElementDisplay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  TRect r(0, 0, width() - 1, height() - 1);
  painter.fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), painter.background().color());
  if (mElement) mElement->Display(painter, &r);
}
