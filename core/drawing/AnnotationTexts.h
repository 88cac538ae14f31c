#pragma once
// The text annotations ('antx' and 'atxr'):
//   TAnnotationText      a free text whose baseline starts at a point;
//   TAnnotationTextEdit  the same text in a frame (the window's Add Text
//                        command makes this kind), keeping a line edit
//                        child of its window in step with the text;
//   TAnnotationTextRect  a rectangle annotation with a label right of its
//                        lower edge (numbers of picked peaks and the like).
// Text sizes are points at zoom 1 and follow the window's zoom. A selected
// text draws in the inverse of its colour (not of its text colour).

#include <QFont>
#include <QPointer>
#include <QString>

#include "core/drawing/AnnotationShapes.h"
#include "core/drawing/TAnnotation.h"

class QLineEdit;

class TAnnotationText : public TAnnotation {
public:
  TAnnotationText(const char* text, int h, int v, TRGBColor* textColor);
  TAnnotationText(const char* text, TPoint& position, TRGBColor* textColor);

  void Draw(QPainter& painter) override;
  void Shift(int dx, int dy) override;
  void ShiftInObject(int dx, int dy) override;
  bool InObject(QPoint& p) override;
  bool contextMenuEvent(QContextMenuEvent* event) override;
  TObject* Copy() override;
  // Sets the text colour only.
  void SetColor(TRGBColor& newColor) override;
  // The text size in points; the bounding rectangle follows the text at its
  // anchor in the font of that size.
  void SetFontSize(int size);
  // The font family (UTF-8); the bounding rectangle stays.
  void SetFontFamily(const char* family);

  QString mText;
  TPoint mPosition;
  TRGBColor mTextColor{0.0f, 0.0f, 0.0f, 1.0f};
  QFont mFont;
  int32_t mTextSize = 12;

protected:
  explicit TAnnotationText(const TAnnotationText* other);
  // The menu of the texts: "Set Color..." and "Text Size".
  bool runTextMenu(QContextMenuEvent* event);

private:
  void initText(const char* text, TPoint position, TRGBColor* textColor);
};

class TAnnotationTextEdit : public TAnnotationText {
public:
  TAnnotationTextEdit(const char* text, int h, int v, TRGBColor* textColor);
  TAnnotationTextEdit(const char* text, TPoint& position, TRGBColor* textColor);
  ~TAnnotationTextEdit() override;

  void Draw(QPainter& painter) override;
  bool contextMenuEvent(QContextMenuEvent* event) override;
  void SetWindow(TObjectWindow* window) override;

  // Owned; a child of the window once attached (the window may delete it
  // first, hence the guarded pointer).
  QPointer<QLineEdit> mLineEdit;

private:
  void makeLineEdit();
};

class TAnnotationTextRect : public TAnnotationRect {
public:
  TAnnotationTextRect(const char* text, int left, int top, int right, int bottom, TRGBColor* color);

  void Draw(QPainter& painter) override;
  void Shift(int dx, int dy) override;
  bool contextMenuEvent(QContextMenuEvent* event) override;
  TObject* Copy() override;
  // Sets the text colour and the frame colour.
  void SetColor(TRGBColor& newColor) override;
  // The font family (UTF-8); the rectangle stays.
  void SetFontFamily(const char* family);

  QString mText;
  TRGBColor mTextColor{1.0f, 0.0f, 0.0f, 1.0f};
  QFont mFont;
  int32_t mTextSize = 12;

protected:
  explicit TAnnotationTextRect(const TAnnotationTextRect* other);
};

// The sizes the text menus offer.
extern const QStringList kAnnotationTextSizes;
