#include "gui/TInfoWindow.h"

#include <QCloseEvent>
#include <QFrame>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gui/QuorinGlobals.h"
#include "gui/TWindow.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/TObject.h"
#include "core/drawing/TObjectSurface.h"
#include "core/numeric/EncodeNumber.h"

namespace {

constexpr int kTitleBarHeight = 24;
// The frame's edge at the sides and foot of a panel.
constexpr int kFrameFoot = 4;
constexpr int kTextBytes = 256;
constexpr int kPanelHeight = 110;
constexpr int kMargin = 4;
constexpr int kObjectBaseline = 58;

TInfoWindow* InfoPanel() { return qobject_cast<TInfoWindow*>(gInfoWindow); }

// Copies at most 255 bytes and the terminator.
void CopyText(char* target, const char* source) {
  const size_t n = source ? strnlen(source, kTextBytes - 1) : 0;
  if (n) std::memmove(target, source, n);
  target[n] = '\0';
}

// Breaks each line of the text so that none is wider than width: between
// words where it can, inside a word that is wider than the width alone.
QStringList WrapLines(const QString& text, const QFont& font, int width) {
  const QFontMetrics metrics(font);
  auto fits = [&](const QString& s) { return metrics.horizontalAdvance(s) <= width; };
  QStringList wrapped;
  for (const QString& paragraph : text.split('\n')) {
    if (fits(paragraph)) {
      wrapped << paragraph;
      continue;
    }
    QString line;
    for (QString word : paragraph.split(' ', Qt::SkipEmptyParts)) {
      const QString joined = line.isEmpty() ? word : line + ' ' + word;
      if (fits(joined)) {
        line = joined;
        continue;
      }
      if (!line.isEmpty()) wrapped << line;
      // A word too wide on its own goes out in pieces that fit.
      while (!fits(word)) {
        int n = 1;
        while (n < word.size() && fits(word.left(n + 1))) ++n;
        wrapped << word.left(n);
        word = word.mid(n);
      }
      line = word;
    }
    wrapped << line;
  }
  return wrapped;
}

} // namespace

QRect PanelGeometryBelow(const QWidget* above, int height) {
  const QRect g = above->geometry();
  QRect place(g.left(), g.bottom() + 1 + kTitleBarHeight, g.width(), height);
  const QScreen* screen = above->screen();
  if (!screen) return place;
  // A panel that would run past the foot of the screen starts the next
  // column, level with the top of the first (the tool palette's).
  const QRect area = screen->availableGeometry();
  if (place.bottom() + kFrameFoot <= area.bottom()) return place;
  const int top = gToolWindow && gToolWindow != above ? gToolWindow->geometry().top() : area.top() + kTitleBarHeight;
  const int frameRight = std::max(above->frameGeometry().right(), g.right() + kFrameFoot);
  place.moveTopLeft(QPoint(frameRight + 1 + (g.left() - above->frameGeometry().left()), top));
  return place;
}

TInfoWindow::TInfoWindow(QWidget* parent) : QWidget(parent) {
  setObjectName("TInfoWindow");
  setWindowTitle("Info");
  resize(152, kPanelHeight);
  auto* line = new QFrame(this);
  line->setObjectName("line");
  line->setGeometry(QRect(QPoint(4, 36), QPoint(146, 51)));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
  // Under the simulation control window when there is one, else under the
  // tool palette.
  const QWidget* above = gControlWindow ? gControlWindow : gToolWindow;
  if (above) setGeometry(PanelGeometryBelow(above, kPanelHeight));
  QFont font("Times");
  font.setPointSize(mTextSize);
  setFont(font);
  gInfoWindow = this;
  // Surfaces below the application post object information here.
  SetObjectInfoWriter(&::WriteObjectInfo);
  SetCursorInfoWriters(static_cast<void (*)(int, int, float)>(&::WriteCursorInfo),
                       static_cast<void (*)(int, int, float, float)>(&::WriteCursorInfo));
}

TInfoWindow::~TInfoWindow() {
  if (gInfoWindow == this) {
    gInfoWindow = nullptr;
    SetObjectInfoWriter(nullptr);
    SetCursorInfoWriters(nullptr, nullptr);
  }
}

void TInfoWindow::requestRepaint() {
  ++mRepaintRequests;
  update();
}

void TInfoWindow::describe(Described& block, char* text, const QObject* window) {
  if (block.window == window) return;
  disconnect(block.gone);
  block.window = window;
  if (!window) return;
  block.gone = connect(window, &QObject::destroyed, this, [this, &block, text] {
    block.window = nullptr;
    text[0] = '\0';
    objectTextChanged();
  });
}

void TInfoWindow::setCursorText(const char* text) {
  describe(mCursorDescribes, mCursorText, gFrontWindow);
  CopyText(mCursorText, text);
  if (std::strcmp(mCursorText, mDrawnCursorText) != 0) requestRepaint();
}

void TInfoWindow::setObjectText(const char* text, const TObject* object) {
  const TObjectWindow* window = object ? object->GetWindow() : nullptr;
  describe(mObjectDescribes, mObjectText, window ? static_cast<const QObject*>(window) : gFrontWindow);
  CopyText(mObjectText, text);
}

void TInfoWindow::WriteCursorInfo(float x, float value) {
  char a[kTextBytes], b[kTextBytes], text[2 * kTextBytes + 16];
  EncodeNumber(a, x);
  EncodeNumber(b, value);
  std::snprintf(text, sizeof text, "x = %s\nval = %s", a, b);
  setCursorText(text);
}

void TInfoWindow::WriteCursorInfo(int x, int y, float value) {
  char v[kTextBytes], text[kTextBytes + 64];
  EncodeNumber(v, value);
  std::snprintf(text, sizeof text, "x = %d, y = %d\nval = %s", x, y, v);
  setCursorText(text);
}

void TInfoWindow::WriteCursorInfo(int x, int y, float amplitude, float phase) {
  char a[kTextBytes], text[kTextBytes + 96];
  EncodeNumber(a, amplitude);
  std::snprintf(text, sizeof text, "x = %d, y = %d\namp = %s\nphs = %.4f", x, y, a, double(phase));
  setCursorText(text);
}

void TInfoWindow::WriteCursorInfo(int x, int y, Cmplx value, int mode) {
  const double re = value.re, im = value.im;
  const float modulus = float(std::sqrt(re * re + im * im));
  const double phase = std::atan2(im, re);
  char position[64], part[kTextBytes + 64] = "", number[kTextBytes], last[kTextBytes + 64];
  std::snprintf(position, sizeof position, "x = %d, y = %d\n", x, y);
  switch (mode) {
  case 1:
    EncodeNumber(number, modulus);
    std::snprintf(part, sizeof part, "Modulus = %s\n", number);
    break;
  case 2: std::snprintf(part, sizeof part, "Phase = %.4f\n", phase); break;
  case 3:
    EncodeNumber(number, float(re * re + im * im));
    std::snprintf(part, sizeof part, "Modulus Square = %s\n", number);
    break;
  case 4:
    EncodeNumber(number, value.re);
    std::snprintf(part, sizeof part, "Real Value = %s\n", number);
    break;
  case 5:
    EncodeNumber(number, value.im);
    std::snprintf(part, sizeof part, "Imaginary Value = %s\n", number);
    break;
  default: break;
  }
  EncodeNumber(number, modulus);
  std::snprintf(last, sizeof last, "amp = %s,phs = %.3f", number, phase);
  char text[3 * kTextBytes];
  std::snprintf(text, sizeof text, "%s%s%s", position, part, last);
  setCursorText(text);
}

void TInfoWindow::WriteObjectInfo(TObject* object) {
  if (object == nullptr || object->GetInfo() == nullptr) return;
  char text[kTextBytes] = {};
  object->GetObjectInfoText(text);
  text[kTextBytes - 1] = '\0';
  if (std::strcmp(text, mObjectText) == 0) return;
  setObjectText(text, object);
  objectTextChanged();
}

void TInfoWindow::WriteRectInfo(int width, int height) {
  char text[64];
  std::snprintf(text, sizeof text, "W=%d H=%d", width, height);
  setObjectText(text);
  objectTextChanged();
}

void TInfoWindow::WriteLineInfo(float length, float angle, float scale, int unit) {
  const double calibrated = double(scale) * length;
  char text[kTextBytes];
  switch (unit) {
  case 0: std::snprintf(text, sizeof text, "L=%.1f Angle = %.2f", double(length), double(angle)); break;
  case 1:
  case 2:
    std::snprintf(text, sizeof text, "L=%.1f%s (%.1fPx) \nAngle = %.2f", calibrated, unit == 1 ? "\xC3\x85" : "nm",
                  double(length), double(angle));
    break;
  case 3:
  case 4:
  case 5: {
    const char* units[] = {"1/Px", "1/\xC3\x85", "1/nm"};
    std::snprintf(text, sizeof text, "L=%.2f %s (%.1fPx) \nAngle = %.2f", calibrated, units[unit - 3], double(length),
                  double(angle));
    break;
  }
  default: return;
  }
  setObjectText(text);
  if (std::strcmp(mObjectText, mDrawnObjectText) != 0) objectTextChanged();
}

void TInfoWindow::WriteImageStatistics(const char* text) {
  setObjectText(text);
  objectTextChanged();
}

QFont TInfoWindow::TextFont() const {
  QFont f = font();
  f.setPointSize(mTextSize);
  f.setBold(false);
  return f;
}

QStringList TInfoWindow::ObjectLines() const {
  return WrapLines(QString::fromUtf8(mObjectText), TextFont(), width() - 2 * kMargin);
}

void TInfoWindow::objectTextChanged() {
  // Tall enough for every line of the object read-out, never below its
  // usual height.
  const int lines = int(ObjectLines().size());
  const int needed = kObjectBaseline + (lines - 1) * mLineStep + QFontMetrics(TextFont()).descent() + kMargin;
  const int height = std::max(kPanelHeight, needed);
  if (height != this->height()) {
    // The image-control panel, placed under this one, moves with its
    // bottom edge so that it covers no line (a panel the user moved away
    // stays where it is).
    QWidget* below = gImageControlWindow;
    const bool docked = below && below != this && below->geometry().topLeft() ==
                                                      PanelGeometryBelow(this, below->height()).topLeft();
    resize(width(), height);
    if (docked)
      below->move(below->pos() + PanelGeometryBelow(this, below->height()).topLeft() - below->geometry().topLeft());
  }
  requestRepaint();
}

void TInfoWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  gDarkMode = painter.background().color().redF() < 0.4;
  QFont font = painter.font();
  font.setPointSize(mTextSize);
  font.setBold(false);
  painter.setFont(font);
  WriteCursorString(painter);
  WriteObjectString(painter);
}

QFont TInfoWindow::CursorLineFont(const QString& line) const {
  QFont font = TextFont();
  while (font.pointSize() > 7 && QFontMetrics(font).horizontalAdvance(line) > width() - 2 * kMargin)
    font.setPointSize(font.pointSize() - 1);
  return font;
}

void TInfoWindow::WriteCursorString(QPainter& painter) {
  CopyText(mDrawnCursorText, mCursorText);
  const QFont font = painter.font();
  int y = 12;
  for (const QString& line : QString::fromUtf8(mCursorText).split('\n')) {
    painter.setFont(CursorLineFont(line));
    painter.drawText(kMargin, y, line);
    y += mLineStep;
  }
  painter.setFont(font);
}

void TInfoWindow::WriteObjectString(QPainter& painter) {
  CopyText(mDrawnObjectText, mObjectText);
  int y = kObjectBaseline;
  for (const QString& line : ObjectLines()) {
    painter.drawText(kMargin, y, line);
    y += mLineStep;
  }
}

void TInfoWindow::WriteCursorInfo(QPainter& painter) {
  char text[kTextBytes];
  std::snprintf(text, sizeof text, "x = %d, y = %d\nval = %.4f", 0, 0, 0.0);
  if (std::strcmp(text, mDrawnCursorText) == 0) return;
  CopyText(mCursorText, text);
  WriteCursorString(painter);
}

void TInfoWindow::closeEvent(QCloseEvent* event) {
  if (gIsQuitting) event->accept();
  else event->ignore();
}

void WriteCursorInfo(float x, float value) {
  if (InfoPanel()) InfoPanel()->WriteCursorInfo(x, value);
}
void WriteCursorInfo(int x, int y, float value) {
  if (InfoPanel()) InfoPanel()->WriteCursorInfo(x, y, value);
}
void WriteCursorInfo(int x, int y, float amplitude, float phase) {
  if (InfoPanel()) InfoPanel()->WriteCursorInfo(x, y, amplitude, phase);
}
void WriteCursorInfo(int x, int y, Cmplx value, int mode) {
  if (InfoPanel()) InfoPanel()->WriteCursorInfo(x, y, value, mode);
}
void WriteObjectInfo(TObject* object) {
  if (InfoPanel()) InfoPanel()->WriteObjectInfo(object);
}
void WriteRectInfo(int width, int height) {
  if (InfoPanel()) InfoPanel()->WriteRectInfo(width, height);
}
void WriteLineInfo(float length, float angle, float scale, int unit) {
  if (InfoPanel()) InfoPanel()->WriteLineInfo(length, angle, scale, unit);
}
void WriteImageStatistics(const char* text) {
  if (InfoPanel()) InfoPanel()->WriteImageStatistics(text);
}
