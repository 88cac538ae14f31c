#pragma once
// A bitmap as a drawable object ('pict'): what pasting a picture (or pasting
// an image into a structure window) produces. It moves with the pointer tool
// and is resized by its corners keeping its aspect ratio: the pointer's
// vertical position decides the size. Drag parts: 1 body, 2 top-left,
// 4 top-right, 6 bottom-right, 8 bottom-left.
//
// image/ImagePicture.h makes pictures of images.

#include <QImage>
#include <QMainWindow>

#include "core/drawing/TObject.h"

class TPicture : public TObject {
public:
  TPicture(TPicture* other, QWidget* parent);
  // A snapshot of any drawable object: its rectangle, each side truncated
  // down to an even number of pixels, drawn into a bitmap.
  TPicture(TObject* object, QWidget* parent);
  // The bitmap itself (an image's display bitmap, a picture from the
  // clipboard); the rectangle is the bitmap's size.
  TPicture(const QImage& bitmap, QWidget* parent);
  ~TPicture() override;

  void Draw(QPainter& painter) override;
  bool InObject(QPoint& p) override;
  bool mousePressEvent(QMouseEvent* event, int tool) override;
  bool mouseMoveEvent(QMouseEvent* event, int tool) override;
  // Opens the picture in a window of its own, "Untitled Picture".
  void Display() override;
  bool InHandles(QPoint& p) override;
  TObject* Copy() override;

  QImage* mImage = nullptr;
  QPoint mAnchor{0, 0};
  // Width over height of the rectangle when the picture was made,
  // (right - left + 1) / (bottom - top + 1).
  float mAspect = 1.0f;

private:
  void setSize(int width, int height);
};

// The window that shows a picture on its own; it owns the picture.
class TPictureWindow : public TObjectWindow {
public:
  explicit TPictureWindow(TPicture* picture);
  ~TPictureWindow() override;
  float GetMagnification() const override { return 1.0f; }
  QPointF GetOrigin() const override { return QPointF(0.0, 0.0); }
  TPicture* Picture() const { return mPicture; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  TPicture* mPicture;
};

// Where the next new window opens; the application keeps it up to date.
extern QPoint gPictureWindowPosition;
