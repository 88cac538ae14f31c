#pragma once
// The image class of stacks: every image a TImageStack holds, the cached
// image of a file-backed stack and the working copies of the stack
// operations. Through it the window that shows a stack pages with the arrow
// keys, shows the position in the stack and saves the whole stack as MRC.

#include "image/TImage.h"

class TImageStack;

class TStackImage : public TImage {
public:
  // An image of the stack from data (or zero-filled), axis angle 90.
  TStackImage(TImageStack* stack, int width, int height, const void* data, ImageDataType type);
  TStackImage(TImageStack* stack, int width, int height, ImageDataType type);
  // A copy of the image linked to the stack (which may be null), with its
  // name, file and window placement.
  TStackImage(const TImage* image, TImageStack* stack);
  // A copy of the image, or of the rectangle of it, linked to no stack.
  TStackImage(const TImage* image, const TRect* rect);
  TStackImage(const TArray* array, const TRect* rect);
  // An image of no stack, axis angle 90, info text "StackImage".
  TStackImage(int width, int height, ImageDataType type);
  TStackImage(int width, int height, const void* data, ImageDataType type);
  TStackImage& operator=(const TStackImage& other);

  // Paging: Left and Down show the previous image, Up and Right the next,
  // wrapping at the ends. A selected line trace takes the arrows (moved by
  // one pixel), Backspace and Delete (removed) and Ctrl+X (removed; X alone
  // is taken and does nothing).
  bool keyPressEvent(QKeyEvent* event) override;
  // Shows the image with the stack's survey mode; the window becomes the
  // stack's, and a file-backed stack says once that it reads image by image.
  void Display(TObjectWindow* window, TRect* rect) override;
  using TImage::Display;
  // "ImageStack Position %d\n%s\nWidth=%d, Height=%d\nDepth=%d".
  void GetObjectInfoText(char* buffer) override;
  // The MRC kind writes the whole stack; every other kind the image alone.
  bool DoSaveAs(QString& path, ImageFileType kind, bool adoptWritten) override;
  // The mode becomes the stack's, so that every image it returns has it.
  void SetSurveyMode(SurveyMode mode) override;

private:
  void linkTo(TImageStack* stack);
};

// The text of the notice shown once for a file-backed stack.
extern const char* const kFileBackedStackNotice;
