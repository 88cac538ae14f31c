#pragma once
// The application's own clipboard of drawable objects, apart from the
// system clipboard: the windows' copy commands put an object on it, the
// front window's paste makes a new document from it, and it can be shown in
// a window of its own ("Application Clipboard"), which empties it. One
// clipboard, gClipBoard, exists for the whole run. Interface thread only.

#include <QImage>

#include "core/drawing/TObject.h"
#include "core/numeric/Rectangles.h"

class QPainter;
class QPixmap;
class TObjectList;
class TWindow;

// A drawable object showing a raster image, which it owns.
class TImageObject : public TObject {
public:
  explicit TImageObject(QImage* image);
  ~TImageObject() override;
  using TObject::Draw;
  void Draw(QPainter& painter) override;
  const QImage* Image() const { return mImage; }

private:
  QImage* mImage;
};

class TClipBoard {
public:
  explicit TClipBoard(short n);
  ~TClipBoard();
  TClipBoard(const TClipBoard&) = delete;
  TClipBoard& operator=(const TClipBoard&) = delete;

  // Shows the content in a new window, then empties the clipboard; the
  // window, or null when the clipboard was empty.
  TWindow* Display();
  void DrawClipBoard(QPainter& painter);
  // Draws into the cached pixmap (kept while its size fits).
  void DrawClipBoard();
  void GetClipBoardRect(TRect* rect);
  // Drops every object: deletes those the list owns and the stacks and 3-D
  // images whose images it holds.
  void Clear();

  TObjectList* Objects() const { return mObjects; }
  QPixmap* Pixmap() const { return mPixmap; }
  int Count() const;

private:
  QPixmap* mPixmap = nullptr;
  TObjectList* mObjects;
  TRect mBounds;
};

extern TClipBoard* gClipBoard;

// Replaces the clipboard's content by the object, which the clipboard owns
// from then on. An image of a stack or a 3-D image brings its owner along:
// the clipboard deletes that stack or volume (and so the image) when it is
// cleared, so callers hand it a copy made for the clipboard, never the image
// of a stack that a window shows.
void AddObjectToClipBoard(TObject* object);
// Shows the clipboard when it holds anything.
void DisplayClipboard();
// The image the application's Paste would make a new image of: the oldest
// object on the clipboard when it is an image, else null.
TObject* ClipboardImageToPaste();
inline bool ClipboardHoldsImage() { return ClipboardImageToPaste() != nullptr; }
