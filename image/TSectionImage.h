#pragma once
// TSectionImage: the current z section of a volume (TImage3D) shown and
// handled as an ordinary image (kind sect). Its pixel array does not own its
// pixels: it points into the volume's voxels at the current section, so
// stepping to another section moves a pointer and writing a pixel writes the
// volume. The section and its volume own each other: deleting the section
// (closing the window that shows it) deletes the volume, and deleting the
// volume deletes its section. Only a volume makes one. Interface thread.

#include "image/TImage.h"

class TImage3D;

class TSectionImage : public TImage {
public:
  // A section of width x height pixels of the type (float or complex float)
  // with its own zero pixels, which the volume replaces by its section; it
  // takes the volume's x and y calibration.
  TSectionImage(TImage3D* volume, int width, int height, ImageDataType type, float angle);
  ~TSectionImage() override;

  // Points the pixels at the voxels of section z of the volume (nothing
  // outside the volume). The display data is not rebuilt here.
  void ShowSection(int z);
  // Lets go of the volume's voxels and of the volume (the volume does this
  // before it deletes the section).
  void Detach();

  // Copy() (TImage's) gives a plain image holding a copy of the pixels,
  // which stays valid after the volume is gone.
  // "Image3D Section %d\n%s\nWidth=%d, Height=%d\nDepth=%d".
  void GetObjectInfoText(char* buffer) override;
  // The arrow keys step through the sections (Up and Right forward, Left and
  // Down back, wrapping around); a key callback or a selected line trace
  // takes them first.
  bool keyPressEvent(QKeyEvent* event) override;
  // In a structure display window (code 0) the volume opens as an image
  // stack; in an image window a double click does nothing. Always false.
  bool mouseDoubleClickEvent(QMouseEvent* event, int code) override;
  // Shows the section at the volume's current position, in the window or in
  // a new one; the volume learns the window.
  void Display(TObjectWindow* window, TRect* rect) override;
  void Display() override { Display(nullptr, nullptr); }
  // The image, then the volume's peaks when it shows them: a red cross at
  // each (at the current depth only, when so set), a frame around a
  // selected one; the pen is left black and 1 wide. (The whole-image form
  // draws through the first of these.)
  void Draw(QPainter& painter, TRect& destination, bool fit) override;
  void Draw(QPainter& painter, TRect& source, TRect& destination, bool fit) override;
  using TImage::Draw;
  // The MRC kind writes the whole volume (TImage::DoSaveAs); any other kind
  // this section.
  bool DoSaveAs(QString& path, ImageFileType kind, bool adoptWritten) override;

  // The volume whose section this is; cleared by the volume just before it
  // deletes the section.
  TImage3D* volume = nullptr;

private:
  void setSectionInfo();
  void drawVolumePeaks(QPainter& painter);
  // Set once the pixels point into the volume.
  bool mBorrowing = false;
};
