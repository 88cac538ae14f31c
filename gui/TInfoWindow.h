#pragma once
// The info panel "Info": a small floating window with two blocks of text.
// Above its line, the cursor read-out (position and value under the mouse)
// that image, graph, structure and simulation windows write while the mouse
// moves; below, the object read-out (an object's information text, a
// rectangle's size, a line's length and angle, image statistics).
//
// Writers go through the free functions below, which do nothing while the
// panel does not exist (gInfoWindow null). A write stores the text and asks
// for a repaint only when it differs from what is on screen, so a stream of
// mouse moves over equal pixels costs no repaints. Texts are UTF-8, at most
// 255 bytes. Its repaint also tells the program whether the interface is
// dark (gDarkMode). Each block remembers the window it describes (the
// object's window, else the front window) and is cleared when that window
// closes, so the panel never describes a closed image. Interface thread only.

#include <QFont>
#include <QMetaObject>
#include <QStringList>
#include <QWidget>

#include "core/numeric/Vectors.h"

class QPainter;
class TObject;

class TInfoWindow : public QWidget {
  Q_OBJECT

public:
  explicit TInfoWindow(QWidget* parent = nullptr);
  ~TInfoWindow() override;

  void WriteCursorInfo(float x, float value);
  void WriteCursorInfo(int x, int y, float value);
  void WriteCursorInfo(int x, int y, float amplitude, float phase);
  void WriteCursorInfo(int x, int y, Cmplx value, int complexDisplayMode);
  void WriteObjectInfo(TObject* object);
  void WriteRectInfo(int width, int height);
  void WriteLineInfo(float length, float angle, float scale, int unit);
  void WriteImageStatistics(const char* text);

  const char* CursorText() const { return mCursorText; }
  const char* ObjectText() const { return mObjectText; }
  // The object read-out as painted, one entry a line, each no wider than
  // the panel; the panel grows downwards to hold them all.
  QStringList ObjectLines() const;
  // The font the read-outs are painted in.
  QFont TextFont() const;
  // The font a line of the cursor read-out is painted in: the text font, or
  // a smaller size down to 7 points for a line too wide for the panel (the
  // cursor lines keep their places above the object read-out).
  QFont CursorLineFont(const QString& line) const;
  // Repaints asked for since construction (each write that changed the text).
  int RepaintRequests() const { return mRepaintRequests; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  // The window a block of text describes, and the link that clears the
  // block when that window goes.
  struct Described {
    const QObject* window = nullptr;
    QMetaObject::Connection gone;
  };
  void describe(Described& block, char* text, const QObject* window);
  // The object text written for the object (or for the front window).
  void setObjectText(const char* text, const TObject* object = nullptr);
  void WriteCursorString(QPainter& painter);
  void WriteObjectString(QPainter& painter);
  // Draws the zero read-out when it differs from the cursor text last drawn.
  void WriteCursorInfo(QPainter& painter);
  void setCursorText(const char* text);
  void requestRepaint();
  // Fits the panel's height to the object read-out and repaints.
  void objectTextChanged();

  int32_t mTextSize = 12;
  int32_t mLineStep = 14;
  char mCursorText[256] = {};
  char mObjectText[256] = {};
  char mDrawnCursorText[256] = " ";
  char mDrawnObjectText[256] = " ";
  int mRepaintRequests = 0;
  Described mCursorDescribes, mObjectDescribes;
};

void WriteCursorInfo(float x, float value);
void WriteCursorInfo(int x, int y, float value);
void WriteCursorInfo(int x, int y, float amplitude, float phase);
void WriteCursorInfo(int x, int y, Cmplx value, int complexDisplayMode);
void WriteObjectInfo(TObject* object);
void WriteRectInfo(int width, int height);
void WriteLineInfo(float length, float angle, float scale, int unit);
void WriteImageStatistics(const char* text);

// Where a floating panel goes under the one above it: the same left and
// right edges, the top one pixel plus a title bar (24 pixels) below it. A
// panel that would not end on the screen goes to the top of the next column.
QRect PanelGeometryBelow(const QWidget* above, int height);
